/*
 * Loads Qt's own translation, for texts such as standard button labels, to match the program's
 * language. The language name is mapped to a locale code, and at most one translator is kept
 * installed; calling the installer again replaces it.
 */
#include "controls/QtTranslations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "core/Lng.h"
#include "platform/Utf8.h"

namespace {

struct LanguageLocale {
  const char* name;  // lower case
  const char* locale;
};

// Language files are named after the language in its own words.
constexpr LanguageLocale kLocales[] = {
    {"deutsch", "de"},     {"german", "de"},      {"français", "fr"},  {"francais", "fr"},
    {"french", "fr"},      {"español", "es"},     {"espanol", "es"},   {"spanish", "es"},
    {"italiano", "it"},    {"italian", "it"},     {"nederlands", "nl"}, {"dutch", "nl"},
    {"polski", "pl"},      {"polish", "pl"},      {"português", "pt"}, {"portugues", "pt"},
    {"русский", "ru"},     {"russian", "ru"},     {"čeština", "cs"},   {"czech", "cs"},
    {"magyar", "hu"},      {"hungarian", "hu"},   {"dansk", "da"},     {"danish", "da"},
    {"svenska", "sv"},     {"swedish", "sv"},     {"suomi", "fi"},     {"finnish", "fi"},
    {"українська", "uk"},  {"ukrainian", "uk"},   {"türkçe", "tr"},    {"turkish", "tr"},
};

// Holds ownership, because installTranslator does not take it and the object must outlive its
// installation.
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

std::string QtLocaleOfLanguage(const std::string& languageName) {
  // The table is lower case and matched whole, so "Deutsch" finds "de", while an unlisted name
  // gives an empty string.
  const std::string lower = Utf8::ToLower(languageName);
  for (const LanguageLocale& l : kLocales)
    if (lower == l.name) return l.locale;
  return {};
}

bool InstallQtTranslations() {
  std::unique_ptr<QTranslator>& installed = Installed();
  // The old translator goes first, so if the new language has no entry or file, none stays behind
  // and Qt shows its built-in texts.
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const std::string locale = QtLocaleOfLanguage(theLanguageName);
  if (locale.empty()) return false;
  auto translator = std::make_unique<QTranslator>();
  // For "de" this looks for qtbase_de in Qt's translations directory.
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(locale),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(translator.get());
  // Moving the pointer leaves the translator at the same address, so the installed one stays
  // valid.
  installed = std::move(translator);
  return true;
}
