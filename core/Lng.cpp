/*
 * Finds interface texts by id and handles the choice of language. SetLanguage fixes the language
 * name and file path, and it needs theProgramDir to be set first. A load then asks the subclass
 * for a section, looks the id up there in the language file and falls back to the built-in string
 * table. LoadFormat additionally checks that a translation takes the same arguments before using
 * it as a printf format. The menu functions list the language files, and choosing one stores the
 * setting, starts a new instance and closes the main window instead of reloading texts in place.
 */
#include "core/Lng.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "core/AppServices.h"
#include "core/FileVersionInfo.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"
#include "platform/Profile.h"
#include "platform/StringFormat.h"
#include "platform/Utf8.h"
#include "resources/StringTable.h"

// Handed to posix_spawn so that the new instance inherits this process's environment.
extern char** environ;

std::string theLanguageName;
std::string theLngFilePath;

namespace {

constexpr const char kMakerName[] = "Quillware";
// A language-file value is read into a buffer of this many characters.
constexpr size_t kValueBuffer = 300;

// The path, not the name, decides whether translations are looked up; SetLanguage clears both when
// the file cannot be read.
bool HaveLanguage() { return !theLngFilePath.empty(); }

// The translation of an id, or "" when the value is missing or too short to be one.
std::string ReadTranslation(unsigned id, const char* section) {
  if (!HaveLanguage() || section == nullptr || *section == '\0') return {};
  std::string value =
      PrivateProfile::GetString(theLngFilePath, section, std::to_string(id), "", kValueBuffer);
  // Counted in bytes before unescaping: a value of one character such as "-" counts as missing,
  // and the caller falls back to the built-in text.
  if (value.size() < 2) return {};
  return UnescapeLngText(value);
}

// A built-in text as shown when a language is set: only the part before the first line break
// (command strings hold a status prompt, a newline, then the tooltip). A line end that closes the
// text, as log lines have, is part of the text and not a second line.
std::string FirstLine(const char* text) {
  std::string s(text);
  // The two-character sequence backslash-n is looked for first and cuts wherever it stands; a real
  // newline cuts only when text follows it. "Open\nOpen a file" with a real newline gives "Open",
  // while "Done\n" stays whole. For an empty text size() - 1 wraps round to npos, so nothing is
  // cut.
  size_t cut = s.find("\\n");
  if (cut == std::string::npos) {
    cut = s.find('\n');
    if (cut == s.size() - 1) cut = std::string::npos;
  }
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

// The conversion specifications of a printf format, in order ("%%" is not one). False when the
// format is malformed (a conversion left open at the end).
bool ConversionSpecs(const std::string& format, std::vector<std::string>& specs) {
  // Flags, width, precision and length characters; the first character outside this set is taken
  // as the conversion letter that ends the specification. "%5.1f of %s" yields "%5.1f" and "%s",
  // and "100%" is malformed. A lone percent sign inside a text counts too: "50 % done" yields "%
  // d".
  static constexpr char kInside[] = "-+ #0'123456789.*$hlLqjzZt";
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    const size_t start = i++;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr(kInside, format[i]) != nullptr) ++i;
    if (i >= format.size()) return false;
    specs.push_back(format.substr(start, i - start + 1));
  }
  return true;
}

// Whether a loaded text may be used as the format of arguments meant for the built-in text.
bool SafeFormat(const std::string& loaded, const char* builtIn) {
  std::vector<std::string> loadedSpecs;
  if (!ConversionSpecs(loaded, loadedSpecs)) return false;
  // Without a built-in text nothing tells which arguments were passed, so only a text that takes
  // none is accepted.
  if (builtIn == nullptr) return loadedSpecs.empty();
  // The first line may hold fewer conversions than the whole built-in text, and would fail the
  // comparison below. It is still usable, because its conversions are the leading ones and printf
  // ignores surplus arguments.
  if (loaded == builtIn || loaded == FirstLine(builtIn)) return true;
  std::vector<std::string> builtInSpecs;
  // Number, order and spelling must all agree: "%s: %d" is refused for a built-in "%d of %s",
  // since the arguments are read by position.
  return ConversionSpecs(builtIn, builtInSpecs) && loadedSpecs == builtInSpecs;
}


void ReplaceAll(std::string& s, const char* search, char replacement) {
  const size_t n = std::strlen(search);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  // The search goes on behind each hit in the source text, so a replacement is never scanned again
  // within the same pass. The search text must not be empty, or pos would stop advancing.
  for (size_t hit; (hit = s.find(search, pos)) != std::string::npos; pos = hit + n) {
    out.append(s, pos, hit - pos);
    out += replacement;
  }
  out.append(s, pos, std::string::npos);
  s.swap(out);
}

bool IsReadableFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Opening a directory for reading succeeds as well, so the file type has to be checked
  // separately.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

// ---- Sections of the main program's texts ------------------------------------------------------

struct SectionRange {
  unsigned first;
  unsigned last;
  const char* section;
};

// Inclusive id ranges, searched by CLngString::GetSectionName. Ids in the gaps belong to
// "MenuItems", so a new id that lives in another section needs an entry here, placed in ascending
// order.
constexpr SectionRange kSections[] = {
    {3043, 3044, "TabTrackList"},       {3050, 3059, "TabTrackList"},
    {3062, 3063, "BarMain"},            {3064, 3064, "TabCD"},
    {3068, 3068, "DlgMessages"},        {3069, 3069, "TabID3"},
    {3070, 3070, "MenuChang"},          {3073, 3076, "DlgMessages"},
    {3077, 3077, "TabID3"},             {3078, 3090, "TabMP3"},
    {3098, 3100, "TabTrackList"},       {3104, 3106, "TabTrackList"},
    {3110, 3116, "DlgRipSegment"},      {3118, 3120, "DlgRipSegment"},
    {3121, 3121, "SettingsDialog"},     {3124, 3125, "SettingsDialog"},
    {3126, 3127, "DlgRipSegment"},      {3129, 3131, "DlgSelectDir"},
    {3132, 3133, "SettingsDialog"},     {3134, 3134, "TabTrackList"},
    {3141, 3147, "DlgOverwrite"},       {3148, 3148, "DlgRipSegment"},
    {3149, 3150, "DlgItemInfo"},        {3151, 3160, "MP3Presets"},
    {3161, 3161, "StatusBarIndicators"}, {3162, 3162, "DlgItemInfo"},
    {3163, 3163, "DlgSelectDir"},       {3164, 3164, "TabTrackList"},
    {4532, 4534, "DlgSkipFiles"},       {6018, 6023, "TabCD"},
    {6024, 6026, "TabID3"},             {6058, 6059, "TabCD"},
    {6062, 6062, "TabID3"},             {6074, 6074, "SettingsDialog"},
    {6119, 6120, "DlgAbout"},           {6132, 6134, "DlgItemInfo"},
    {6136, 6138, "DlgItemInfo"},        {6141, 6146, "DlgItemInfo"},
    {6148, 6150, "DlgItemInfo"},        {6152, 6164, "DlgItemInfo"},
    {6168, 6168, "DlgSysInfo"},         {6170, 6170, "DlgSysInfo"},
    {6171, 6171, "TabCD"},              {32930, 32932, "StatusBarIndicators"},
    {32934, 32934, "StatusBarIndicators"}, {32936, 32937, "StatusBarIndicators"},
    {32940, 32940, "DlgRipSegment"},    {32941, 32941, "StatusBarIndicators"},
    {59409, 59409, "DlgAbout"},         {59411, 59412, "DlgAbout"},
    {59430, 59430, "TabNames"},         {59434, 59435, "DlgMessages"},
    {59439, 59439, "DlgMessages"},      {59448, 59448, "TabNames"},
    {59449, 59450, "TabID3"},           {59453, 59453, "TabID3"},
    {59456, 59456, "TabFileFormat"},    {59462, 59462, "DlgAbout"},
    {59468, 59468, "DlgRipSegment"},    {59491, 59493, "DlgMessages"},
    {59506, 59506, "SettingsDialog"},   {59533, 59533, "DlgRipSegment"},
    {59539, 59539, "SettingsDialog"},   {59552, 59560, "TabMP3"},
    {59562, 59562, "TabNames"},         {59569, 59571, "TabFileFormat"},
    {59573, 59579, "TabFileFormat"},    {60481, 60488, "MenusHeads"},
    {60489, 60492, "MenuChang"},        {60493, 60498, "BarInfo"},
    {60499, 60499, "SettingsDialog"},   {60500, 60506, "TabTrackList"},
    {60521, 60522, "DlgSelectDir"},     {60525, 60525, "DlgSelectDir"},
    {60526, 60526, "DlgMessages"},      {60527, 60527, "DlgSelectDir"},
    {60531, 60532, "TabID3"},           {60534, 60534, "TabTrackList"},
    {60535, 60536, "BarInfo"},          {60540, 60542, "DTLM"},
    {60543, 60544, "TabTrackList"},     {60548, 60548, "SettingsDialog"},
    {60553, 60553, "DTLM"},             {60555, 60557, "DTLM"},
    {60564, 60569, "BarInfo"},          {60570, 60572, "MenuChang"},
    {60573, 60575, "TabID3"},           {60577, 60578, "SettingsDialog"},
    {60581, 60584, "SettingsDialog"},   {60585, 60585, "DlgMessages"},
    {60586, 60588, "MenuChang"},        {60589, 60591, "DTLM"},
    {60592, 60592, "DlgSelectDir"},     {60593, 60598, "BarInfo"},
    {60599, 60599, "MenuChang"},        {60650, 60659, "TabNames"},
};

// The binary search over the table relies on this order; checking it at compile time turns a
// misplaced or overlapping range into a build error.
constexpr bool SectionsSorted() {
  for (size_t i = 0; i < std::size(kSections); ++i) {
    if (kSections[i].first > kSections[i].last) return false;
    if (i > 0 && kSections[i - 1].last >= kSections[i].first) return false;
  }
  return true;
}
static_assert(SectionsSorted(), "section ranges must be ascending and disjoint");

// ---- Language menu ------------------------------------------------------------------------------

std::atomic<bool> g_languageMenuBuilt{false};

// Guards g_starter, which SetProgramStarter may swap while a language switch is reading it.
std::mutex g_starterMutex;
ProgramStarter g_starter;

std::string NameBeforeFirstDot(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.'));
}

std::string MenuCaption(const std::string& fileName) {
  std::string name = NameBeforeFirstDot(fileName);
  if (name.empty()) return name;
  size_t pos = 0;
  // Decode moves pos past the first character, which may take several bytes, so the upper-casing
  // covers a whole character and the rest is appended unchanged: "german.lng" gives "German".
  Utf8::Decode(name, pos);
  return Utf8::ToUpper(std::string_view(name).substr(0, pos)) + name.substr(pos);
}

}  // namespace

// ---- CLngText -----------------------------------------------------------------------------------

CLngText::~CLngText() = default;

int CLngText::LoadFormat(unsigned id, ...) {
  va_list args;
  va_start(args, id);
  const int result = LoadFormatV(id, args);
  va_end(args);
  return result;
}

int CLngText::LoadFormatV(unsigned id, va_list args) {
  // The result tells whether a text was found, even when the translation is then rejected as a
  // format and replaced below.
  const int result = Load(id);
  const char* builtIn = LoadResourceString(id);
  // A copy, because m_text is overwritten with the formatted result.
  std::string format = m_text;
  if (!SafeFormat(format, builtIn)) {
    // A translation that does not take the same arguments would read arguments that were never
    // passed; the built-in text does. Without one there is nothing safe to format.
    format = builtIn == nullptr ? std::string() : HaveLanguage() ? FirstLine(builtIn) : builtIn;
  }
  m_text = StringPrintfV(format.c_str(), args);
  return result;
}

void CLngText::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CLngText::FormatV(const char* format, va_list args) {
  m_text = format == nullptr ? std::string() : StringPrintfV(format, args);
}

int CLngText::Load(unsigned id) {
  const char* builtIn = LoadResourceString(id);
  const char* section = HaveLanguage() ? GetSectionName(id) : nullptr;
  // Without a language or a section the built-in text is kept whole, including the tooltip part
  // after its line break. Once a section applies, the fallback further down gives only the first
  // line.
  if (section == nullptr || *section == '\0') {
    m_text = builtIn ? builtIn : "";
    return builtIn != nullptr;
  }
  std::string translation = ReadTranslation(id, section);
  if (!translation.empty()) {
    m_text = std::move(translation);
    return 1;
  }
  m_text = builtIn ? FirstLine(builtIn) : std::string();
  return builtIn != nullptr;
}

int CLngText::LoadToolTip(unsigned id) { return LoadFromSection(id, "ToolTips"); }

int CLngText::LoadStatusBarMessage(unsigned id) { return LoadFromSection(id, "StatusBarMessages"); }

int CLngText::LoadFromSection(unsigned id, const char* section) {
  // Without a language this yields "", so the built-in text is used; unlike in Load, it is cut to
  // its first line in that case too.
  std::string translation = ReadTranslation(id, section);
  if (!translation.empty()) {
    m_text = std::move(translation);
    return 1;
  }
  const char* builtIn = LoadResourceString(id);
  m_text = builtIn ? FirstLine(builtIn) : std::string();
  return builtIn != nullptr;
}

bool CLngText::SetLanguage(const std::string& name) {
  // Compared with the name in effect: after a failed attempt that name is empty, so asking for the
  // same language again tries the file again.
  if (name == theLanguageName) return false;
  theLanguageName = name;
  theLngFilePath.clear();
  if (name.empty()) return true;
  theLngFilePath = std::string(theProgramDir) + "Lng/" + name + ".lng";
  // An unreadable file falls back to English by clearing both globals together; the result is
  // still true, because it reports only that a different name was asked for.
  if (!IsReadableFile(theLngFilePath)) {
    theLanguageName.clear();
    theLngFilePath.clear();
  }
  return true;
}

// ---- Subclasses ---------------------------------------------------------------------------------

CLngString::~CLngString() = default;

const char* CLngString::GetSectionName(unsigned id) const {
  const SectionRange* end = std::end(kSections);
  // Finds the first range whose end is not below the id, then checks that the range also starts at
  // or before it. Id 3055 lands in 3050-3059 and gives "TabTrackList"; id 3046 lands on the same
  // range but lies before its start, so it gives "MenuItems".
  const SectionRange* it = std::lower_bound(
      std::begin(kSections), end, id, [](const SectionRange& r, unsigned v) { return r.last < v; });
  return it != end && it->first <= id ? it->section : "MenuItems";
}

CCommonButtonsText::~CCommonButtonsText() = default;
const char* CCommonButtonsText::GetSectionName(unsigned) const { return "CommonButtons"; }

CFreedbLngString::~CFreedbLngString() = default;
const char* CFreedbLngString::GetSectionName(unsigned) const {
  return m_menu ? "FreeDBMenu" : "FreeDB";
}

CTemplateLngString::~CTemplateLngString() = default;
const char* CTemplateLngString::GetSectionName(unsigned) const { return "DlgTemplate"; }

// ---- Free functions -----------------------------------------------------------------------------

std::string UnescapeLngText(const std::string& value) {
  std::string s = value;
  ReplaceAll(s, "\\n", '\n');
  ReplaceAll(s, "\\t", '\t');
  ReplaceAll(s, "\\r", '\r');
  ReplaceAll(s, "\\b", '\b');
  ReplaceAll(s, "\\v", '\v');
  ReplaceAll(s, "\\'", '\'');
  ReplaceAll(s, "\\\"", '"');
  return s;
}

std::string GetLngAuthor() {
  if (!HaveLanguage()) return kMakerName;
  const std::string author =
      PrivateProfile::GetString(theLngFilePath, "Description", "author", kMakerName, kValueBuffer);
  // A credit of one or two bytes counts as missing and gives the maker's name.
  return author.size() > 2 ? UnescapeLngText(author) : std::string(kMakerName);
}

std::vector<std::string> ListLanguageFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // If the folder cannot be opened, ec is set and the loop never runs, giving an empty list. An
  // error while advancing ends the listing with the names found so far.
  for (fs::directory_iterator it(std::string(theProgramDir) + "Lng", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Hidden files are not languages; the extension is matched exactly because the language is
    // later opened as <name>.lng.
    if (name.empty() || name[0] == '.' || name.size() < 4 ||
        name.compare(name.size() - 4, 4, ".lng") != 0)
      continue;
    // Kept apart from ec so that one entry whose type cannot be read is skipped without ending the
    // whole listing.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    names.push_back(name);
  }
  // Folders list in no fixed order here; name order keeps the menu and its commands stable.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Names that differ only in letter case compare equal without case, so the exact comparison
    // decides between them and the order stays the same on every run.
    const int c = Utf8::CompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  // Cut only after sorting, so the first 39 names in order remain, not whichever the folder
  // happened to list first.
  if (names.size() > kMaxLanguageMenuItems) names.resize(kMaxLanguageMenuItems);
  return names;
}

std::optional<std::vector<LanguageMenuItem>> BuildLanguageMenuItems() {
  // exchange sets the mark and returns its old value in one step, so of two simultaneous callers
  // only one builds the list.
  if (g_languageMenuBuilt.exchange(true)) return std::nullopt;
  std::vector<LanguageMenuItem> items;
  unsigned command = kCmdLanguageFirst;
  for (const std::string& file : ListLanguageFiles()) {
    std::string caption = MenuCaption(file);
    const bool checked = caption == theLanguageName;
    // Commands are numbered without gaps in list order, which is what lets SelectLanguageMenuItem
    // turn a position back into a file.
    items.push_back({command++, std::move(caption), checked});
  }
  return items;
}

void ClearLanguageMenuMark() { g_languageMenuBuilt = false; }

int SelectLanguageMenuItem(int n) {
  // Zero and negative numbers have to be refused before the casts to size_t below, where they
  // would become huge values.
  if (n < 1 || n > static_cast<int>(kMaxLanguageMenuItems)) return 0;
  // The folder is listed again with the same filter and order as for the menu; n = 1 is the first
  // file.
  const std::vector<std::string> files = ListLanguageFiles();
  if (static_cast<size_t>(n) > files.size()) return 0;
  return SwitchInterfaceLanguage(NameBeforeFirstDot(files[static_cast<size_t>(n) - 1]));
}

int SwitchInterfaceLanguage(const std::string& name) {
  // Choosing the current language ends here, without a question or a restart.
  if (name == theLanguageName) return 0;
  if (MsgBox::Show("Program should be restarted to set another interface language.\nContinue?",
                   {}, MsgBox::YesNo) != MsgBox::Yes)
    return 0;
  Profile::WriteString("Settings", "Language", name);
  // The new instance reads the setting at once.
  Profile::Flush();

  std::string program = GetProgramFilePath();
  if (program.empty()) program = std::string(theProgramDir) + "trackwright";
  ProgramStarter starter;
  {
    std::lock_guard lock(g_starterMutex);
    // Copied under the lock and called after its release, so a starter may itself call
    // SetProgramStarter without deadlock.
    starter = g_starter;
  }
  const bool started = starter ? starter(program) : StartProgramDetached(program);
  // When no new instance runs, closing would just end the program; the setting is written and
  // takes effect at the next start.
  if (!started) return 0;
  // Reached only once the new instance has started. Without a main window there is nothing to
  // close, and the switch still counts as made.
  if (IMainWindowServices* window = GetMainWindowServices()) window->CloseMainWindow();
  return 1;
}

ProgramStarter SetProgramStarter(ProgramStarter starter) {
  std::lock_guard lock(g_starterMutex);
  // After the swap the parameter holds the former starter, which the caller can pass back later to
  // restore it.
  std::swap(g_starter, starter);
  return starter;
}

bool StartProgramDetached(const std::string& programPath) {
  // The new instance waits for this one to end and release the one-instance lock.
  char restarted[] = "--restarted";
  // argv takes pointers to non-const char, hence the cast and the local array; by convention the
  // first entry is the program path, and the null pointer ends the list.
  char* argv[] = {const_cast<char*>(programPath.c_str()), restarted, nullptr};
  pid_t pid = 0;
  // posix_spawn returns 0 on success and an error number otherwise. It does not wait for the new
  // process to finish.
  return ::posix_spawn(&pid, programPath.c_str(), nullptr, nullptr, argv, environ) == 0;
}
