// Interface texts from language files written by the tests into a temporary program folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/AppServices.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "platform/PrivateProfile.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ScriptedMessageBox;
using testsupport::TempDir;

namespace {

// Checks how interface texts are found: first in the current language file, in a section chosen by
// the text's id or by the class that loads it, and otherwise in the built-in table. The current
// language, the program folder and the mark that the language menu has been built are global, so
// the LngTest fixture resets them around each test and writes its files under a temporary program
// folder. Further tests cover the language menu, the restart after a change of language,
// translated format strings and the shipped German file. The last two start a real program and
// compare the id header with the built-in table.
const char kRestartQuestion[] =
    "Program should be restarted to set another interface language.\nContinue?";

// Language files are Windows INI files with CR LF line ends.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Gives each test an empty Lng folder and no current language. SetUp remembers the working
// directory and TearDown returns to it before m_dir, a member, is destroyed.
class LngTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(getcwd(m_cwd, sizeof m_cwd), nullptr);
    // A program file that does not exist still fixes the program folder.
    theVersionInfo.Load(m_dir.Str() + "/trackwright", true);
    ASSERT_EQ(std::string(theProgramDir), m_dir.Folder());
    fs::create_directory(m_dir.File("Lng"));
    CLngText::SetLanguage("");
    ClearLanguageMenuMark();
    Profile::DeleteValue("Settings", "Language");
  }
  void TearDown() override {
    CLngText::SetLanguage("");
    ClearLanguageMenuMark();
    ASSERT_EQ(chdir(m_cwd), 0);
  }

  void WriteLng(const std::string& fileName, const std::string& text) {
    testsupport::WriteFile(m_dir.File("Lng/" + fileName), WithCrLf(text));
  }
  // Works only with a name that is not already current, because SetLanguage returns false when
  // nothing changes. Tests that loop over several files therefore give each one a new name.
  void UseLanguage(const std::string& name, const std::string& text) {
    WriteLng(name + ".lng", text);
    ASSERT_TRUE(CLngText::SetLanguage(name));
    ASSERT_EQ(theLanguageName, name);
    ASSERT_EQ(theLngFilePath, m_dir.Folder() + "Lng/" + name + ".lng");
  }

  TempDir m_dir;
  char m_cwd[PATH_MAX] = {};
};

TEST_F(LngTest, WithoutALanguageTextsComeWholeFromTheBuiltInTable) {
  CLngString command(kCmdEject);
  // A command's built-in text holds the status prompt and the button tip, separated by a line
  // break. Without a language a plain load returns both parts, while the section lookups below
  // return only the first.
  EXPECT_EQ(command.GetText(), "Eject/insert CD-ROM drive\nEject/Insert CD");
  EXPECT_STREQ(CLngString(kStrMode), "Mode");
  EXPECT_STREQ(CLngString(kStrCaseInvert), "iNVERT cASE");

  CLngString missing;
  // An id that is in neither place returns 0 and leaves the text empty, so a failed load does not
  // keep an earlier text.
  EXPECT_EQ(missing.Load(1), 0);
  EXPECT_TRUE(missing.IsEmpty());

  // Section lookups give the status prompt of a command string.
  CLngString tip;
  EXPECT_EQ(tip.LoadToolTip(kCmdEject), 1);
  EXPECT_EQ(tip.GetText(), "Eject/insert CD-ROM drive");
  EXPECT_EQ(tip.LoadStatusBarMessage(kCmdRewind), 1);
  EXPECT_EQ(tip.GetText(), "Rewind");
  EXPECT_EQ(tip.LoadFromSection(1, "ToolTips"), 0);
  EXPECT_TRUE(tip.IsEmpty());

  EXPECT_EQ(GetLngAuthor(), "Quillware");
  EXPECT_STREQ(CLngString("kept as it is"), "kept as it is");
}

TEST_F(LngTest, TextsComeFromTheSectionOfTheirId) {
  UseLanguage("Deutsch", R"([MenuChang]
60489=Modus
60490=X
[MenuItems]
24811="Unverändert"
24812=Line1\nLine2
24813=C:\\x
24814=It\'s \"q\"\tT\r\b\v.
60492=wrong section
[StatusBarMessages]
32780=Laufwerk
[ToolTips]
32781=Schnell zurück
[FreeDB]
30008=fertig.\r\n
[FreeDBMenu]
30008=Menü
[CommonButtons]
24811=&Abbrechen
[DlgTemplate]
24811=Vorlage
)");

  // All texts are loaded while Deutsch is current, and each pair holds the loaded and the expected
  // text. A value counts only if it stands in the section belonging to its id: 60492 is listed
  // under MenuItems but belongs to MenuChang, so the built-in text is used. A one-character value
  // such as X is treated as missing. With a language set, the fallback for a command is only its
  // first line, not the whole text as without one.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
      {"translated", {CLngString(kStrMode).GetText(), "Modus"}},
      {"one character is ignored", {CLngString(kStrModeCdToWav).GetText(), "CD to WAV"}},
      {"missing id: first line", {CLngString(kCmdEject).GetText(), "Eject/insert CD-ROM drive"}},
      {"paired quotes stripped", {CLngString(kStrCaseAsIs).GetText(), "Unverändert"}},
      {"escaped newline", {CLngString(kStrCaseUpperFirstLetter).GetText(), "Line1\nLine2"}},
      {"backslashes stay", {CLngString(kStrCaseUpperAllFirstLetters).GetText(), "C:\\\\x"}},
      {"other escapes", {CLngString(kStrCaseLowerAll).GetText(), "It's \"q\"\tT\r\b\v."}},
      {"key in another section", {CLngString(kStrModeWavToMp3).GetText(), "WAV to MP3"}},
      {"missing in its section", {CLngString(kStrModeCdToMp3).GetText(), "CD to MP3"}},
      {"freedb", {CFreedbLngString(kStrLogDone).GetText(), "fertig.\r\n"}},
      {"freedb menu", {CFreedbLngString(kStrLogDone, true).GetText(), "Menü"}},
      // A line end that closes a log text is not a second line.
      {"freedb fallback", {CFreedbLngString(kStrLogFailed).GetText(), "failed.\r\n"}},
      {"common buttons", {CCommonButtonsText(kStrCaseAsIs).GetText(), "&Abbrechen"}},
      {"template editor", {CTemplateLngString(kStrCaseAsIs).GetText(), "Vorlage"}},
  };
  for (const auto& [what, texts] : cases) EXPECT_EQ(texts.first, texts.second) << what;

  CLngString text;
  EXPECT_EQ(text.Load(1), 0);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.LoadStatusBarMessage(kCmdEject), 1);
  EXPECT_EQ(text.GetText(), "Laufwerk");
  EXPECT_EQ(text.LoadToolTip(kCmdRewind), 1);
  EXPECT_EQ(text.GetText(), "Schnell zurück");
  EXPECT_EQ(text.LoadToolTip(kCmdEject), 1);
  // 32780 is translated under StatusBarMessages only, so its tool tip falls back to the first line
  // of the built-in text.
  EXPECT_EQ(text.GetText(), "Eject/insert CD-ROM drive");
  EXPECT_EQ(text.LoadFromSection(1, "ToolTips"), 0);
}

TEST_F(LngTest, SectionsOfIds) {
  // The ids lie mostly at the edges of ranges: 3043 and 3044 belong to TabTrackList while 3042 and
  // 3045 do not, and 60489 to 60599 belong to MenuChang while 60600 does not. Ids outside the
  // special ranges fall to MenuItems.
  const struct {
    unsigned id;
    const char* section;
  } cases[] = {
      {0, "MenuItems"},          {3042, "MenuItems"},        {3043, "TabTrackList"},
      {3044, "TabTrackList"},    {3045, "MenuItems"},        {3068, "DlgMessages"},
      {3070, "MenuChang"},       {3090, "TabMP3"},           {3117, "MenuItems"},
      {3161, "StatusBarIndicators"}, {4534, "DlgSkipFiles"}, {6120, "DlgAbout"},
      {6135, "MenuItems"},       {6171, "TabCD"},            {32049, "MenuItems"},
      {32933, "MenuItems"},      {32941, "StatusBarIndicators"}, {59462, "DlgAbout"},
      {59572, "MenuItems"},      {60480, "MenuItems"},       {60481, "MenusHeads"},
      {60488, "MenusHeads"},     {60489, "MenuChang"},       {60492, "MenuChang"},
      {60586, "MenuChang"},      {60588, "MenuChang"},       {60599, "MenuChang"},
      {60600, "MenuItems"},      {60659, "TabNames"},        {60660, "MenuItems"},
  };
  CLngString text;
  for (const auto& c : cases) EXPECT_STREQ(text.GetSectionName(c.id), c.section) << c.id;
  // These classes answer with one section whatever the id, which is how the same id can have
  // different texts in the menu, FreeDB and template sections.
  EXPECT_STREQ(CFreedbLngString().GetSectionName(kStrMode), "FreeDB");
  EXPECT_STREQ(CCommonButtonsText().GetSectionName(kStrMode), "CommonButtons");
  EXPECT_STREQ(CTemplateLngString().GetSectionName(kStrMode), "DlgTemplate");
}

TEST_F(LngTest, LongValuesAreCutOnACharacterBoundary) {
  std::string value;
  // Each ä takes two bytes in UTF-8, so the value has 400 bytes. A cut at 299 would split a
  // character, and 298 bytes, or 149 characters, is the longest whole result.
  for (int i = 0; i < 200; ++i) value += "ä";
  UseLanguage("Lang", "[MenuChang]\n60489=" + value + "\n");
  const CLngString text(kStrMode);
  EXPECT_LE(text.GetText().size(), 299u);
  EXPECT_GE(text.GetText().size(), 298u);
  EXPECT_TRUE(Utf8::IsValid(text.GetText()));
}

TEST_F(LngTest, SetLanguage) {
  WriteLng("Deutsch.lng", "[MenuChang]\n60489=Modus\n");
  // The return value tells whether the request differs from the current language, so asking for
  // the empty name at the start, or for Deutsch twice, gives false.
  EXPECT_FALSE(CLngText::SetLanguage(""));
  EXPECT_TRUE(CLngText::SetLanguage("Deutsch"));
  EXPECT_STREQ(CLngString(kStrMode), "Modus");
  EXPECT_FALSE(CLngText::SetLanguage("Deutsch"));

  // Back to the built-in texts: name and file both cleared.
  EXPECT_TRUE(CLngText::SetLanguage(""));
  EXPECT_TRUE(theLanguageName.empty());
  EXPECT_TRUE(theLngFilePath.empty());
  EXPECT_STREQ(CLngString(kStrMode), "Mode");

  // A language without a readable file is the built-in English; no menu item is checked.
  fs::create_directory(m_dir.File("Lng/Folder.lng"));
  for (const char* name : {"Klingon", "Folder"}) {
    // The request differs from the current empty name, so it returns true, although the language
    // ends up empty again because there is no file to read.
    EXPECT_TRUE(CLngText::SetLanguage(name));
    EXPECT_TRUE(theLanguageName.empty()) << name;
    EXPECT_TRUE(theLngFilePath.empty()) << name;
    EXPECT_EQ(CLngString(kCmdEject).GetText(), "Eject/insert CD-ROM drive\nEject/Insert CD");
  }
  ClearLanguageMenuMark();
  const auto items = BuildLanguageMenuItems();
  ASSERT_TRUE(items);
  // Lng/Folder.lng is a directory and is left out of the menu as well.
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].caption, "Deutsch");
  EXPECT_FALSE((*items)[0].checked);
}

TEST_F(LngTest, LanguageMenuListsTheLanguageFiles) {
  WriteLng("english.lng", "");
  WriteLng("Deutsch.lng", "");
  WriteLng("pt.br.lng", "");
  WriteLng("élan.lng", "");
  WriteLng("readme.txt", "");
  WriteLng(".hidden.lng", "");
  WriteLng("upper.LNG", "");
  fs::create_directory(m_dir.File("Lng/dir.lng"));

  ASSERT_TRUE(CLngText::SetLanguage("Deutsch"));
  auto items = BuildLanguageMenuItems();
  ASSERT_TRUE(items);
  // Of the eight entries four are left out: another extension, a hidden file, an extension in
  // capitals and a directory. Captions end at the first dot and start with a capital, so pt.br.lng
  // becomes Pt.
  ASSERT_EQ(items->size(), 4u);
  const struct {
    unsigned id;
    const char* caption;
    bool checked;
  } expected[] = {
      {kCmdLanguageFirst, "Deutsch", true},
      {kCmdLanguageFirst + 1, "English", false},
      {kCmdLanguageFirst + 2, "Pt", false},
      {kCmdLanguageFirst + 3, "Élan", false}};
  for (size_t i = 0; i < items->size(); ++i) {
    EXPECT_EQ((*items)[i].commandId, expected[i].id);
    EXPECT_EQ((*items)[i].caption, expected[i].caption);
    EXPECT_EQ((*items)[i].checked, expected[i].checked) << expected[i].caption;
  }

  // Once per run, until the main menu is rebuilt.
  EXPECT_FALSE(BuildLanguageMenuItems());
  ClearLanguageMenuMark();

  // The stored name is the file's, so 'english' is not shown as checked after the restart.
  ASSERT_TRUE(CLngText::SetLanguage("english"));
  items = BuildLanguageMenuItems();
  ASSERT_TRUE(items);
  for (const auto& item : *items) EXPECT_FALSE(item.checked) << item.caption;
}

TEST_F(LngTest, AtMost39LanguagesAreListed) {
  // Written in reverse order: the listing is by name, whatever the folder's order.
  for (int i = 44; i >= 0; --i)
    WriteLng((i < 10 ? "L0" : "L") + std::to_string(i) + ".lng", "");
  const auto items = BuildLanguageMenuItems();
  ASSERT_TRUE(items);
  // Of the 45 files the first 39 by name are kept, L00 to L38. Command ids run on from the first,
  // so the last is 61001 + 38 = 61039.
  ASSERT_EQ(items->size(), 39u);
  EXPECT_EQ(items->front().caption, "L00");
  EXPECT_EQ(items->back().caption, "L38");
  EXPECT_EQ(items->back().commandId, 61039u);

  ScriptedMessageBox boxes;
  // Items count from 1, so with 39 languages both 40 and 0 are out of range and return before any
  // question is asked. Item 39 is L38, which does ask.
  EXPECT_EQ(SelectLanguageMenuItem(40), 0);
  EXPECT_EQ(SelectLanguageMenuItem(0), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  boxes.Answer(MsgBox::No);
  EXPECT_EQ(SelectLanguageMenuItem(39), 0);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Counts requests to close the program, which is how the tests see whether a restart went through.
class FakeMainWindow : public IMainWindowServices {
public:
  void RefreshAll() override {}
  void RedrawInfoBar() override {}
  int GetSelectedTrackIndex() override { return 0; }
  void CloseMainWindow() override { ++closes; }
  int closes = 0;
};

// Replaces the main window and the program starter, so that a restart is only recorded and no
// process starts. The starter captures this fixture, so TearDown must put the previous one back
// before the fixture is destroyed. The base SetUp runs first and the base TearDown last.
class SwitchLanguageTest : public LngTest {
protected:
  void SetUp() override {
    LngTest::SetUp();
    m_previousWindow = SetMainWindowServices(&m_window);
    m_previousStarter = SetProgramStarter([this](const std::string& path) {
      m_started.push_back(path);
      return m_startSucceeds;
    });
  }
  void TearDown() override {
    SetProgramStarter(m_previousStarter);
    SetMainWindowServices(m_previousWindow);
    LngTest::TearDown();
  }

  FakeMainWindow m_window;
  IMainWindowServices* m_previousWindow = nullptr;
  ProgramStarter m_previousStarter;
  std::vector<std::string> m_started;
  bool m_startSucceeds = true;
  ScriptedMessageBox m_boxes;
};

TEST_F(SwitchLanguageTest, AnsweringNoChangesNothing) {
  m_boxes.Answer(MsgBox::No);
  EXPECT_EQ(SwitchInterfaceLanguage("Deutsch"), 0);
  const auto boxes = m_boxes.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kRestartQuestion);
  EXPECT_EQ(boxes[0].style & MsgBox::ButtonMask, static_cast<unsigned>(MsgBox::YesNo));
  // The question comes before anything is stored, so No leaves the setting, the starter and the
  // window untouched.
  EXPECT_FALSE(Profile::HasValue("Settings", "Language"));
  EXPECT_TRUE(m_started.empty());
  EXPECT_EQ(m_window.closes, 0);

  // The current language asks nothing.
  EXPECT_EQ(SwitchInterfaceLanguage(""), 0);
  EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(SwitchLanguageTest, AnsweringYesRestartsWithTheNewLanguage) {
  WriteLng("Deutsch.lng", "");
  WriteLng("english.lng", "");
  m_boxes.Answer(MsgBox::Yes);
  // Item 2 is english.lng; the name is stored as the file has it.
  EXPECT_EQ(SelectLanguageMenuItem(2), 1);
  // The menu shows English, but the setting gets the file's own name, since that name is used to
  // find the file at the next start.
  EXPECT_EQ(Profile::GetString("Settings", "Language"), "english");
  ASSERT_EQ(m_started.size(), 1u);
  EXPECT_EQ(m_started[0], GetProgramFilePath());
  EXPECT_EQ(m_window.closes, 1);

  // Back to English from a language: the empty name is stored.
  UseLanguage("Deutsch", "");
  m_boxes.Answer(MsgBox::Yes);
  EXPECT_EQ(SwitchInterfaceLanguage(""), 1);
  // An empty setting has to be told apart from a missing one: HasValue shows that it exists, and
  // the default "x" below would appear if it did not.
  EXPECT_TRUE(Profile::HasValue("Settings", "Language"));
  EXPECT_EQ(Profile::GetString("Settings", "Language", "x"), "");
  EXPECT_EQ(m_window.closes, 2);
}

TEST_F(SwitchLanguageTest, AFailedRestartKeepsTheProgramOpen) {
  m_startSucceeds = false;
  m_boxes.Answer(MsgBox::Yes);
  // The order is store, start, close. When the start fails the function returns 0 and the window
  // is not asked to close, so the user is not left without a program.
  EXPECT_EQ(SwitchInterfaceLanguage("Deutsch"), 0);
  // The choice is kept for the next start.
  EXPECT_EQ(Profile::GetString("Settings", "Language"), "Deutsch");
  EXPECT_EQ(m_started.size(), 1u);
  EXPECT_EQ(m_window.closes, 0);
}

TEST_F(LngTest, LoadFormatUsesTranslationsOnlyWithTheSameConversions) {
  CFreedbLngString log;
  // The precision in %.03u pads the number to three digits, so 4 becomes 004.
  EXPECT_EQ(log.LoadFormat(kStrLogError, 4u, "Not found"), 1);
  EXPECT_EQ(log.GetText(), "[ERR]Error 004: Not found\r\n");

  const std::string builtIn = log.GetText();
  // A translation is used as a format only if it takes the same arguments in the same order as the
  // built-in text, since a mismatch would read arguments of the wrong type. Swapped, extra,
  // missing or differently typed conversions, %n, numbered arguments and a lone % at the end all
  // fall back to the built-in result. A doubled %% takes no argument and is allowed.
  const struct {
    const char* translation;
    const char* expected;  // nullptr: the built-in result
  } cases[] = {
      {"[ERR]Fehler %.03u: %s\\r\\n", "[ERR]Fehler 004: Not found\r\n"},
      {"%s: Fehler %.03u\\r\\n", nullptr},
      {"%s %s %s", nullptr},
      {"%d: %s", nullptr},
      {"Fehler %.03u", nullptr},
      {"Fehler %.03u: %s %n", nullptr},
      {"Fehler %2$s %1$.03u", nullptr},
      {"Fehler %.03u: %s %", nullptr},
      {"100%% Fehler %.03u: %s", "100% Fehler 004: Not found"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.translation);
    const std::string name = "Bad" + std::to_string(n++);
    UseLanguage(name, std::string("[FreeDB]\n30009=") + c.translation + "\n");
    CFreedbLngString text;
    EXPECT_EQ(text.LoadFormat(kStrLogError, 4u, "Not found"), 1);
    EXPECT_EQ(text.GetText(), c.expected ? c.expected : builtIn);
  }

  // Texts without conversions; an id without a built-in text is formatted only when it takes no
  // arguments.
  UseLanguage("Plain", R"([FreeDB]
30008=100%% fertig
30007=%s fertig
[MenuItems]
59998=Nur Text %%
59999=Gefährlich %s %s
[DlgAbout]
6119=Übersetzt von %s
)");
  CFreedbLngString plain;
  plain.LoadFormat(kStrLogDone);
  // Text without arguments still goes through formatting, which turns %% into a single %.
  EXPECT_EQ(plain.GetText(), "100% fertig");
  plain.LoadFormat(kStrLogFailed);
  // The built-in text takes no arguments, so a translation containing %s is rejected.
  EXPECT_EQ(plain.GetText(), "failed.\r\n");
  CLngString text;
  EXPECT_EQ(text.LoadFormat(59998), 1);
  EXPECT_EQ(text.GetText(), "Nur Text %");
  // With no built-in text there is nothing to compare the two %s with, so the result is left
  // empty. The return value is still 1, so a caller cannot recognise this case by it.
  EXPECT_EQ(text.LoadFormat(59999, "a"), 1);
  EXPECT_TRUE(text.IsEmpty());
  text.LoadFormat(kStrTranslatedBy, GetLngAuthor().c_str());
  EXPECT_EQ(text.GetText(), "Übersetzt von Quillware");
}

TEST_F(LngTest, FormatWritesTheWholeResult) {
  CLngString text;
  text.Format("%d-%s", 5, "x");
  EXPECT_EQ(text.GetText(), "5-x");
  // Far longer than the 299 bytes kept of a language file value, which shows that formatted
  // results do not share that limit.
  const std::string big(5000, 'z');
  text.Format("<%s>", big.c_str());
  EXPECT_EQ(text.GetText(), "<" + big + ">");
}

TEST_F(LngTest, TranslatorCredit) {
  // An author needs at least three characters: ab is ignored and the built-in credit is used,
  // while abc is accepted. Escapes are resolved here too, so the backslash and t in the last case
  // become a tab.
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"[MenuChang]\n60489=Modus\n", "Quillware"},
      {"[Description]\nauthor=ab\n", "Quillware"},
      {"[Description]\nauthor=abc\n", "abc"},
      {"[Description]\nauthor=Hans Müller\\tBerlin\n", "Hans Müller\tBerlin"},
  };
  int n = 0;
  for (const auto& c : cases) {
    UseLanguage("Credit" + std::to_string(n++), c.file);
    EXPECT_EQ(GetLngAuthor(), c.expected) << c.file;
  }
}

// The language files shipped with the program.
TEST_F(LngTest, ShippedGermanFile) {
  const std::string programDir = TW_PROGRAM_DIR;
  ASSERT_TRUE(fs::exists(programDir + "/Lng/Deutsch.lng")) << programDir;
  // Replaces the temporary program folder chosen in SetUp, so that SetLanguage finds the shipped
  // files.
  theVersionInfo.Load(programDir + "/trackwright", true);
  ASSERT_TRUE(CLngText::SetLanguage("Deutsch"));
  ASSERT_FALSE(theLngFilePath.empty());

  EXPECT_STREQ(CLngString(kStrMode), "Modus");
  EXPECT_STREQ(CTemplateLngString(kStrCaseAsIs), "Unverändert");
  CFreedbLngString log;
  log.LoadFormat(kStrLogError, 404u, "x");
  EXPECT_EQ(log.GetText(), "[ERR]Fehler 404: x\r\n");
  log.LoadFormat(kStrLogConnectingTo, "host", "8880", 20u);
  EXPECT_EQ(log.GetText(), "[INF]Verbinde mit host:8880, Zeitlimit 20\r\n");
  log.LoadFormat(kStrLogCompilationFound, "A", "/");
  EXPECT_EQ(log.GetText(), "[INF]\tAlbum A wird als Sampler mit dem Trennzeichen '/' gelesen\r\n");
  EXPECT_GT(GetLngAuthor().size(), 2u);

  // Every translated text has a built-in one, and is really used (not rejected or too short).
  for (const char* section : {"MenuChang", "MenuItems", "DlgAbout"}) {
    // Walks the keys actually present in the file, so new translations are covered without
    // changing the test. The keys must be numbers, because std::stoul throws on anything else.
    for (const std::string& key : PrivateProfile::GetKeyNames(theLngFilePath, section)) {
      const unsigned id = static_cast<unsigned>(std::stoul(key));
      // Menu captions are keyed by their command, which has no built-in text of its own.
      if (std::string(section) != "MenuItems") {
        EXPECT_NE(LoadResourceString(id), nullptr) << key;
      }
      // A one-character value ("#") is too short to count: the resource's own caption stands.
      const std::string stored =
          UnescapeLngText(PrivateProfile::GetString(theLngFilePath, section, key, ""));
      if (stored.size() >= 2) {
        EXPECT_EQ(CLngString(id).GetText(), stored) << key;
      }
      EXPECT_TRUE(Utf8::IsValid(CLngString(id).GetText())) << key;
    }
  }
  for (const std::string& key : PrivateProfile::GetKeyNames(theLngFilePath, "FreeDB")) {
    const unsigned id = static_cast<unsigned>(std::stoul(key));
    // Every key in this section needs a built-in text, without the exception made for menu items,
    // because LoadFormat can check a translation's conversions only against one.
    ASSERT_NE(LoadResourceString(id), nullptr) << key;
    EXPECT_EQ(CFreedbLngString(id).GetText(),
              UnescapeLngText(PrivateProfile::GetString(theLngFilePath, "FreeDB", key, "")))
        << key;
  }
}

}  // namespace

namespace {

// The default starter runs the file itself: a path with blanks and shell characters works.
TEST(ProgramStarterTest, StartsTheFileWithoutAShell) {
  TempDir dir;
  // In a shell the blank and the semicolon would split this path and $(x) would run a command, so
  // the script runs only if the path is passed on as it is.
  const std::string folder = dir.File("my programs; $(x)");
  fs::create_directory(folder);
  const std::string program = folder + "/tw start";
  // The script writes its mark next to itself through $0, which also shows that it was started
  // under its full path.
  testsupport::WriteFile(program, "#!/bin/sh\necho started > \"$0.ran\"\n");
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(StartProgramDetached(program));
  // The program runs detached, so a successful start does not mean that it has finished, and the
  // test waits up to a minute for the file.
  testsupport::WaitFor([&] { return fs::exists(program + ".ran"); }, 60000);
  EXPECT_EQ(testsupport::ReadFile(program + ".ran"), "started\n");

  EXPECT_FALSE(StartProgramDetached(dir.File("no such program")));
}

}  // namespace

namespace {

// The names the code uses for texts: each must have a text in the built-in table, and one id has
// one name.
TEST(StringIdsTest, EveryNamedIdHasABuiltInText) {
  // Reads the header as text, because C++ offers no way to list constants by name at run time.
  std::ifstream header(std::string(TW_SOURCE_DIR) + "/resources/StringIds.h");
  ASSERT_TRUE(header.is_open());
  // Matches only definitions that stand on one line with a decimal number. Anything written
  // differently is skipped without a failure.
  const std::regex definition(R"(constexpr unsigned (kStr\w+) = (\d+);)");
  std::map<unsigned, std::string> names;
  for (std::string line; std::getline(header, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, definition)) continue;
    const unsigned id = static_cast<unsigned>(std::stoul(m[2]));
    EXPECT_NE(LoadResourceString(id), nullptr) << m[1] << " = " << id;
    // When the id is already present, emplace leaves the map alone and returns the existing entry,
    // so the message can give both names.
    const auto [named, added] = names.emplace(id, m[1]);
    EXPECT_TRUE(added) << m[1] << " and " << named->second << " name " << id;
  }
  // Guards against a pattern that no longer fits the header, since the loop would then check
  // nothing and pass.
  EXPECT_GT(names.size(), 500u);
  EXPECT_STREQ(LoadResourceString(kStrTrackOfTotal), "Track %d of %d");
}

}  // namespace
