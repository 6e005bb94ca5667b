// Interface texts by string-resource id: from the chosen language file ("Lng/<name>.lng" next to
// the program), else from the built-in English string table. The language is fixed at start-up;
// choosing another one writes the setting and restarts the program.
#pragma once

#include <cstdarg>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "resources/CommandIds.h"

// Name of the current language; empty while the built-in English texts are used.
extern std::string theLanguageName;
// Full path of the current language file; empty when none is in use.
extern std::string theLngFilePath;

class CLngText {
public:
  virtual ~CLngText();

  // Load(id), then the loaded text is the printf format of the further arguments. A translation
  // whose conversions differ from the built-in text's is not used as a format: the built-in text
  // is used instead. Returns what Load returned.
  virtual int LoadFormat(unsigned id, ...);
  // Formats the arguments with the given format into the text.
  virtual void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Loads the text of an id; non-zero on success.
  virtual int Load(unsigned id);
  // From the section "ToolTips"; non-zero when found.
  virtual int LoadToolTip(unsigned id);
  // From the section "StatusBarMessages".
  virtual int LoadStatusBarMessage(unsigned id);
  // From the given section, else the first line of the built-in text; 0 when neither exists.
  virtual int LoadFromSection(unsigned id, const char* section);
  // The language-file section that holds the text of an id ("" or nullptr: none).
  virtual const char* GetSectionName(unsigned id) const = 0;

  int LoadFormatV(unsigned id, va_list args);
  void FormatV(const char* format, va_list args);

  const std::string& GetText() const { return m_text; }
  operator const char*() const { return m_text.c_str(); }
  bool IsEmpty() const { return m_text.empty(); }

  // Called once at start-up with the "Settings" "Language" value. Returns whether the name
  // differed from the current one. A file that cannot be read means built-in English.
  static bool SetLanguage(const std::string& name);

protected:
  CLngText() = default;
  explicit CLngText(std::string text) : m_text(std::move(text)) {}

  std::string m_text;
};

// The texts of the main program; the section follows from the id.
class CLngString : public CLngText {
public:
  CLngString() = default;
  // The text as it is.
  explicit CLngString(const char* text) : CLngText(text ? text : "") {}
  // Loads the text of the id at once.
  explicit CLngString(unsigned id) { Load(id); }
  ~CLngString() override;
  const char* GetSectionName(unsigned id) const override;
};

// Captions of the standard buttons.
class CCommonButtonsText : public CLngText {
public:
  CCommonButtonsText() = default;
  explicit CCommonButtonsText(unsigned id) { Load(id); }
  ~CCommonButtonsText() override;
  const char* GetSectionName(unsigned id) const override;
};

// Texts of the freedb windows, log lines and messages ("FreeDBMenu" with the menu flag).
class CFreedbLngString : public CLngText {
public:
  CFreedbLngString() = default;
  explicit CFreedbLngString(unsigned id, bool menu = false) : m_menu(menu) { Load(id); }
  ~CFreedbLngString() override;
  const char* GetSectionName(unsigned id) const override;

private:
  bool m_menu = false;
};

// Texts of the template editor.
class CTemplateLngString : public CLngText {
public:
  CTemplateLngString() = default;
  explicit CTemplateLngString(unsigned id) { Load(id); }
  ~CTemplateLngString() override;
  const char* GetSectionName(unsigned id) const override;
};

// Decodes \n \t \r \b \v \' \" (in that order, each everywhere); other backslashes stay.
std::string UnescapeLngText(const std::string& value);

// The translator credit of the current language file, else the maker's name.
std::string GetLngAuthor();

// ---- The Interface Language menu ----------------------------------------------------------------

constexpr size_t kMaxLanguageMenuItems = 39;

struct LanguageMenuItem {
  unsigned commandId;   // kCmdLanguageFirst upwards
  std::string caption;  // file name up to its first '.', first letter upper-cased
  bool checked;         // caption equals theLanguageName (case-sensitive)
};

// The "*.lng" file names of the program's "Lng" folder, at most 39, in name order (compared
// without regard to letter case, as the Windows folders list them).
std::vector<std::string> ListLanguageFiles();

// The items that BuildLanguageMenu appends. Once per run: later calls give nullopt until
// ClearLanguageMenuMark (the main menu being rebuilt) allows the list to be built again.
std::optional<std::vector<LanguageMenuItem>> BuildLanguageMenuItems();
void ClearLanguageMenuMark();

// Command kCmdLanguageFirst + n - 1 (n 1-based): switches to the n-th listed language file; 0 when there is none.
int SelectLanguageMenuItem(int n);

// Asks for a restart; on Yes writes "Settings" "Language", starts the program again and closes the
// main window. An empty name is the built-in English. Returns 1 when the switch was made.
int SwitchInterfaceLanguage(const std::string& name);

// Starts the program's executable as a new process without waiting; true when it started.
using ProgramStarter = std::function<bool(const std::string& programPath)>;
// Installs the starter SwitchInterfaceLanguage uses (empty: the default, which spawns the file
// directly, without a shell). Returns the previous one.
ProgramStarter SetProgramStarter(ProgramStarter starter);
bool StartProgramDetached(const std::string& programPath);
