// The genre table: 128 names sorted by name. Every genre the program stores is a position in it
// (or -1 for none); ID3 genre numbers exist only inside the tag writers and the MP3 probe.
#pragma once

#include <cstdint>

struct GenreRecord {
  uint8_t id3;        // ID3 genre number of the name
  char name[31];      // NUL-terminated, NUL-padded
  uint8_t lookup;     // in record i: position of the record whose ID3 number is i (0 for 126, 127)
};
static_assert(sizeof(GenreRecord) == 33);

constexpr int kGenreCount = 128;
extern const GenreRecord* const theGenreTable;

bool IsGenrePosition(int position);
// The name at a position; "" for a position outside the table (including -1).
const char* GetGenreNameAt(int position);
// ID3 number at a position; 255 (not set) for a position outside the table.
int GetGenreId3At(int position);
// Position of an ID3 genre number 0-125; -1 for any other number.
int GetGenrePositionOfId3(int id3);
// Position of a name compared case-insensitively; -1 when unknown.
int FindGenreByName(const char* name);
