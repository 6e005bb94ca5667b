// Qt's own texts (the buttons of message boxes, the file and input dialogs) in the interface
// language: the translation of the desktop's Qt for the chosen language file.
#pragma once

#include <string>

// The locale of a language file's name ("Deutsch" -> "de"); empty when none is known.
std::string QtLocaleOfLanguage(const std::string& languageName);

// Replaces the installed Qt translation by the one of the current interface language (none for
// the built-in English). True when a translation is installed.
bool InstallQtTranslations();
