// Output-name templates: text with tags in angle brackets ("<artist>", "<number>") expanded into
// file, folder and playlist names. Tag values never carry a path out of the output folder.
#pragma once

#include <string>

#include "core/Str.h"

struct CAlbumTagDefaults;
class CTrackTags;

// Replaces every occurrence of tag by value. With a backslash replacement, the value's '\' (and
// '/', and control characters) are neutralised first, so a value can never add path separators.
// Adds the replacements to *counter when given. Returns whether the text still holds '<'.
bool ReplaceTemplateTag(CStr& text, const char* tag, const CStr& value,
                        const char* backslashReplacement, int* counter);

// The replacement of the section's "\" pair ("" when it has none), or "-" without such a pair.
std::string GetBackslashReplacement(const std::string& section);

// The text after theSettings' symbol table.
CStr SanitizePath(const CStr& text);

// Expands the 19 file tags of one track item into one file name (never a path): tag values and
// whatever the symbol table made of them cannot add separators or control characters. Sets
// `identified` when "<title>", "<genre>", "<number>", "<counter>" or "<filenumber>" occurred.
// The counter is the mask's counter start + position, zero-padded to the mask's counter length.
CStr ExpandFileTemplate(const CStr& templ, const CTrackTags& tags, bool& identified,
                        const CStr& playTime, const CStr& bitrateText, const CStr& fileName,
                        int position);

// One file name: '\' and '/' become the replacement (itself cleaned of separators), control
// characters are dropped, and a name that is "." or ".." becomes empty.
CStr MakeSafeFileName(const CStr& name, const char* separatorReplacement);

// Expands the 13 album tags, sanitises and converts the case.
CStr ExpandAlbumTemplate(const CStr& templ, const CAlbumTagDefaults& tags, int caseMode);

// The Track List's total play time: "%02u:%02u.%02u" from an hour on, else "%02u.%02u".
CStr FormatPlayTimeAll();
CStr FormatPlayTime(unsigned totalSeconds);
// A track's length: "%02d:%02d:%02d" from one hour on, else "%02d:%02d".
void FormatTrackTime(int seconds, CStr& text);
// "0%d" below 10, "%d" otherwise.
CStr FormatNumberTwoDigits(int number);

// A folder part ("A\B\") made safe: empty, "." and ".." components and leading separators are
// removed, so the part stays below the folder it is appended to.
CStr MakeSafeFolderPart(const CStr& folderPart);
