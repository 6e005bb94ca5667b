// The shipped German language file against the program's own texts: it translates every id the
// program has, takes the same printf arguments, and gives each menu unique mnemonics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/PrivateProfile.h"
#include "platform/Utf8.h"
#include "resources/FreedbMenus.h"
#include "resources/MenuResources.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

namespace {

const std::string kGerman = std::string(TW_PROGRAM_DIR) + "/Lng/Deutsch.lng";

// The main menus number their popups' captions from 60481 on; the FreeDB Editor's menu bar
// numbers them 100 + position.
constexpr unsigned kFirstMainPopupText = kStrMenuAction;
constexpr unsigned kFirstFreedbPopupText = 100;

bool IsFreedbMenu(unsigned id) {
  for (const auto& [menuId, items] : FreedbMenus())
    if (menuId == id) return true;
  return false;
}

bool IsMainMenu(unsigned id) {
  for (int mode = 0; mode < 10; ++mode)
    if (MainMenuOfMode(mode) == id) return true;
  return false;
}

// The English menu caption of a command, from the first menu that has it.
std::map<unsigned, std::string> MenuCaptions() {
  std::map<unsigned, std::string> captions;
  for (const MenuResource& menu : AllMenuResources())
    for (int i = 0; i < menu.count; ++i)
      if (menu.items[i].command != 0) captions.emplace(menu.items[i].command, menu.items[i].text);
  return captions;
}

// Every id a language file can translate: the string table, the menu commands, the popup
// captions of the menu bars.
std::set<unsigned> ProgramIds() {
  std::set<unsigned> ids;
  for (unsigned id : ResourceStringIds()) ids.insert(id);
  for (const auto& [command, caption] : MenuCaptions()) ids.insert(command);
  const MenuResource* freedb = FindMenuResource(IDR_FREEDB_MAIN);
  unsigned position = 0;
  for (int i = 0; i < freedb->count; ++i)
    if (freedb->items[i].flags & MenuPopup) {
      ids.insert(kFirstFreedbPopupText + position++);
      // Skip the popup's own items: its level ends with the item marked as the end.
      while (!(freedb->items[++i].flags & MenuEnd)) {}
    }
  return ids;
}

std::vector<std::string> TranslatedSections() {
  std::vector<std::string> sections = PrivateProfile::GetSectionNames(kGerman);
  std::erase(sections, "Description");
  return sections;
}

std::string Translation(const std::string& section, unsigned id) {
  return PrivateProfile::GetString(kGerman, section, std::to_string(id), "");
}

// The printf conversions of a text in order ("%%" is none).
std::vector<std::string> Conversions(const std::string& text) {
  std::vector<std::string> specs;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    const size_t start = i++;
    if (i < text.size() && text[i] == '%') continue;
    while (i < text.size() && std::strchr("-+ #0123456789.*hlLqjzt", text[i])) ++i;
    specs.push_back(text.substr(start, i - start + 1));
  }
  return specs;
}

// The mnemonic of a caption, lower case: the letter after a single '&' before any tab.
std::string Mnemonic(const std::string& caption) {
  const std::string shown = caption.substr(0, caption.find('\t'));
  for (size_t i = 0; i + 1 < shown.size(); ++i) {
    if (shown[i] != '&') continue;
    if (shown[i + 1] == '&') {
      ++i;
      continue;
    }
    size_t end = i + 1;
    Utf8::Decode(shown, end);
    return Utf8::ToLower(std::string_view(shown).substr(i + 1, end - i - 1));
  }
  return {};
}

TEST(GermanLanguageFile, TranslatesExactlyTheIdsOfTheProgram) {
  ASSERT_TRUE(PrivateProfile::FileExists(kGerman)) << kGerman;
  std::set<unsigned> translated;
  for (const std::string& section : TranslatedSections())
    for (const std::string& key : PrivateProfile::GetKeyNames(kGerman, section)) {
      EXPECT_FALSE(Translation(section, std::stoul(key)).empty()) << "[" << section << "] " << key;
      translated.insert(std::stoul(key));
    }
  const std::set<unsigned> program = ProgramIds();
  std::vector<unsigned> untranslated, unknown;
  std::set_difference(program.begin(), program.end(), translated.begin(), translated.end(),
                      std::back_inserter(untranslated));
  std::set_difference(translated.begin(), translated.end(), program.begin(), program.end(),
                      std::back_inserter(unknown));
  EXPECT_EQ(untranslated, std::vector<unsigned>{}) << "ids Deutsch.lng does not translate";
  EXPECT_EQ(unknown, std::vector<unsigned>{}) << "ids the program does not have";
}

TEST(GermanLanguageFile, KeepsThePrintfArgumentsOfEveryText) {
  const std::map<unsigned, std::string> captions = MenuCaptions();
  for (const std::string& section : TranslatedSections())
    for (const std::string& key : PrivateProfile::GetKeyNames(kGerman, section)) {
      const unsigned id = std::stoul(key);
      std::string english;
      if (const char* builtIn = LoadResourceString(id)) {
        english = builtIn;
        // A command's built-in text is its status-bar prompt, a line break, then its tooltip.
        const size_t lineBreak = english.find('\n');
        if (section == "StatusBarMessages" && lineBreak != std::string::npos)
          english.resize(lineBreak);
        else if (section == "ToolTips" && lineBreak != std::string::npos && lineBreak > 0)
          english.erase(0, lineBreak + 1);
      } else if (auto it = captions.find(id); it != captions.end()) {
        english = it->second;
      }
      const std::string german = Translation(section, id);
      EXPECT_EQ(Conversions(german), Conversions(english))
          << "[" << section << "] " << id << ": \"" << german << "\" for \"" << english << "\"";
    }
}

// Within one menu level no two captions share a mnemonic, so each letter reaches one item.
TEST(GermanLanguageFile, GivesEveryMenuLevelUniqueMnemonics) {
  for (const MenuResource& menu : AllMenuResources()) {
    const bool freedb = IsFreedbMenu(menu.id);
    const char* section = freedb ? "FreeDBMenu" : "MenuItems";
    unsigned nextPopupText = kFirstMainPopupText;
    int next = 0;
    const std::function<void(int, const std::string&)> level = [&](int depth,
                                                                   const std::string& path) {
      std::map<std::string, std::string> seen;  // mnemonic -> caption
      unsigned position = 0;
      while (next < menu.count) {
        const MenuResourceItem& item = menu.items[next++];
        std::string caption;
        if (item.flags & MenuPopup) {
          if (IsMainMenu(menu.id))
            caption = PrivateProfile::GetString(kGerman, "MenusHeads",
                                                std::to_string(nextPopupText++), "");
          else if (menu.id == IDR_FREEDB_MAIN && depth == 0)
            caption = Translation("FreeDBMenu", kFirstFreedbPopupText + position);
          level(depth + 1, path + " > " + item.text);
        } else if (item.command != 0) {
          caption = Translation(section, item.command);
        }
        ++position;
        if (const std::string m = Mnemonic(caption); !m.empty()) {
          const auto [it, fresh] = seen.emplace(m, caption);
          EXPECT_TRUE(fresh) << "menu " << menu.id << path << ": \"" << caption << "\" and \""
                             << it->second << "\" share '" << m << "'";
        }
        if (item.flags & MenuEnd) return;
      }
    };
    level(0, "");
  }
}

}  // namespace
