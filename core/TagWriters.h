// Helpers of the tag writers: the Vorbis comment of an encoder being set up, and ID3v2 text
// frames through id3lib. The writers themselves are CTrackItem::WriteId3v1Tag, WriteId3v2Tag and
// AddVorbisComments (core/TrackItem.h).
//
// ID3v2 texts: id3lib writes ID3v2.3, whose text frames are Latin-1 or UTF-16 with a byte-order
// mark (its UTF-8 and UTF-16BE writers produce broken frames). A text that is pure Latin-1 is
// written as Latin-1, any other as UTF-16. id3lib keeps UTF-16 text in memory as big-endian
// bytes (each unicode_t's bytes are high byte, low byte, whatever the host's order) and writes
// a correct little-endian frame from that; it reads every correct UTF-16 frame back into the
// same form. Id3v2FieldText decodes both forms of a field back to UTF-8. An empty UTF-16 string
// (the description of a comment) id3lib writes without its byte-order mark; the writer puts the
// mark into the written tag, since readers drop the frame without it. Comments are in "eng".
#pragma once

#include <id3/globals.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/Str.h"

class ID3_Field;
class ID3_Tag;
struct vorbis_comment;

// Adds "name=value" to the comment record when the value is neither null nor empty; the value
// is made valid UTF-8 first (bytes that are not UTF-8 are read as Latin-1). True when added.
bool AddVorbisComment(vorbis_comment* comments, const char* name, const char* value);

// Removes every frame with the id from the tag; then, when the text is not empty, attaches a new
// frame of that id whose given field holds the text. False only when the new frame cannot be
// allocated or has no such field; true otherwise (also for an empty text).
bool WriteId3v2TextFrame(ID3_Tag& tag, ID3_FrameID frameId, ID3_FieldID fieldId,
                         const CStr& text);

// UTF-8 text as id3lib's in-memory UTF-16 (big-endian bytes per unit), ending with a zero unit.
std::vector<unicode_t> Utf8ToId3Unicode(std::string_view text);
// The text of an id3lib field as UTF-8: Latin-1 fields converted, UTF-16 fields decoded.
std::string Id3v2FieldText(const ID3_Field* field);
