// CAlbumInfo::Export: one album as plain text, RTF or HTML.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "core/Lng.h"
#include "freedb/AlbumInfo.h"
#include "platform/Utf8.h"
#include "resources/StringIds.h"

namespace {

enum Label : unsigned {
  kLabelArtist = kStrAlbumArtist,
  kLabelTitle = kStrAlbumTitle,
  kLabelYear = kStrAlbumYear,
  kLabelDiscId = kStrAlbumDiscId,
  kLabelCategory = kStrAlbumCategory,
  kLabelDiscLength = kStrAlbumDiscLength,
  kLabelExtraInfo = kStrAlbumExtraInfo,
  kLabelNumber = kStrAlbumTrackNumber,
  kLabelLength = kStrAlbumTrackLength,
  kLabelFrames = kStrAlbumTrackFrames,
};

constexpr int kFormatRtf = 1;
constexpr int kFormatHtml = 2;

std::string Text(unsigned id) { return CFreedbLngString(id).GetText(); }

// An album line's label: the text with ":" added where it has none.
std::string LineLabel(unsigned id) {
  std::string label = Text(id);
  if (label.empty() || label.back() != ':') label += ':';
  return label;
}

// Counts decoded characters instead of bytes, so that columns line up for non-ASCII text: "é"
// takes two bytes in UTF-8 but counts as 1. Each Decode call has to move pos forward, or the loop
// would not end.
size_t Characters(const std::string& s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size();) {
    Utf8::Decode(s, pos);
    ++n;
  }
  return n;
}

// Text that already fills the width comes back uncut. "Year:" padded to 30 gets 25 spaces.
std::string PadRight(const std::string& s, size_t width) {
  const size_t n = Characters(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

// Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
// above and cannot match the ASCII characters replaced here.
std::string EscapeHtml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The document declares the Western code page; every other character goes as a Unicode
// escape with "?" for readers that do not know it.
std::string EscapeRtf(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char16_t u : Utf8::ToUtf16(s)) {
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 0x80) {
      out += static_cast<char>(u);
    } else {
      out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
    }
  }
  return out;
}

// The format must take exactly one unsigned. Track numbers use "%.02u", at least two digits: 3
// gives "03" and 100 gives "100".
std::string Printf(const char* format, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// labels and rtfEdges run in parallel, one entry per column, and each row holds its cells in the
// same column order.
struct Table {
  std::vector<std::string> labels;
  std::vector<const char*> rtfEdges;
  std::vector<std::vector<std::string>> rows;
};

struct Document {
  std::vector<std::pair<std::string, std::string>> lines;  // label, value
  Table table;
};

// Gathers the content once for all three writers. Albums from kOriginCdPlayerIni leave out the
// category, disc length and extra info lines and the two track length columns; the artist column
// is there only for a compilation. That gives between three and six columns.
Document Collect(const CAlbumInfo& album) {
  Document doc;
  const bool full = album.GetOrigin() != kOriginCdPlayerIni;
  doc.lines.emplace_back(LineLabel(kLabelArtist), album.GetArtist());
  doc.lines.emplace_back(LineLabel(kLabelTitle), album.GetTitle());
  doc.lines.emplace_back(LineLabel(kLabelYear), album.GetYear());
  doc.lines.emplace_back(LineLabel(kLabelDiscId), album.GetDiscId());
  if (full) {
    doc.lines.emplace_back(LineLabel(kLabelCategory), album.GetCategory());
    doc.lines.emplace_back(LineLabel(kLabelDiscLength), album.GetLengthText());
    doc.lines.emplace_back(LineLabel(kLabelExtraInfo), album.GetExtraInfo());
  }

  Table& t = doc.table;
  const auto column = [&t](unsigned id, const char* edge) {
    t.labels.push_back(Text(id));
    t.rtfEdges.push_back(edge);
  };
  // In RTF \cellx sets a cell's right edge in twips, so the values must rise: the length column
  // runs from 4000 to 5500. Where length and frames are missing, the extra info column takes the
  // whole span from 4000 to 8000.
  column(kLabelNumber, "\\cellx1000");
  column(kLabelTitle, "\\cellx4000");
  if (full) {
    column(kLabelLength, "\\cellx5500");
    column(kLabelFrames, "\\cellx6500");
  }
  column(kLabelExtraInfo, "\\cellx8000");
  if (album.IsCompilation()) column(kLabelArtist, "\\cellx8500");

  for (int i = 0; i < album.GetTrackCount(); ++i) {
    const CAlbumTrack& track = album.TrackAt(i);
    std::vector<std::string> row;
    // Cells must be pushed in the order in which the columns were added above, under the same
    // conditions; the writers match them by position alone.
    row.push_back(Printf("%.02u", static_cast<unsigned>(i + 1)));
    row.push_back(track.GetTitle());
    if (full) {
      row.push_back(track.GetLengthText());
      row.push_back(Printf("%u", track.GetLengthFrames()));
    }
    row.push_back(track.GetExtraInfo());
    if (album.IsCompilation()) row.push_back(track.GetArtist());
    t.rows.push_back(std::move(row));
  }
  return doc;
}

std::string PlainText(const Document& doc) {
  std::string out;
  for (const auto& [label, value] : doc.lines) out += PadRight(label, 30) + value + "\r\n";
  out += "\r\n\r\n";
  const Table& t = doc.table;
  std::vector<size_t> widths;
  // A column is as wide as its longest cell or label, plus one space. Widths of 2 and 10 give a
  // rule of 3 + 11 = 14 dashes.
  for (const std::string& label : t.labels) widths.push_back(Characters(label));
  for (const auto& row : t.rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Characters(row[c]));
  size_t ruleLength = 0;
  for (size_t w : widths) ruleLength += w + 1;
  const std::string rule = std::string(ruleLength, '-') + "\r\n";
  const auto writeRow = [&](const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c) out += PadRight(cells[c], widths[c] + 1);
    out += "\r\n";
  };
  out += rule;
  writeRow(t.labels);
  out += rule;
  for (const auto& row : t.rows) writeRow(row);
  return out;
}

std::string Rtf(const Document& doc, const std::string& discId) {
  static const std::string kNoBorders =
      "\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone\\clbrdrb\\brdrnone\\clbrdrr\\brdrnone";
  static const std::string kBorders =
      "\\clbrdrt\\brdrs\\brdrw15\\brdrcf11\\clbrdrl\\brdrs\\brdrw15\\brdrcf11"
      "\\clbrdrb\\brdrs\\brdrw15\\brdrcf11\\clbrdrr\\brdrs\\brdrw15\\brdrcf11";
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
      "{\\colortbl ;\\red0\\green0\\blue255;\\red0\\green0\\blue0;}"
      "\\viewkind4\\uc1\\pard\\cf1\\lang1049\\f0\\fs26\\qc " +
      EscapeRtf(discId) + "\\cf2\\i0\\par\\par\\fs20\r\n";
  for (const auto& [label, value] : doc.lines) {
    out += "{\\pard\\intbl " + EscapeRtf(label) + " \\cell\\pard\\intbl\\b " + EscapeRtf(value) +
           " \\b0\\cell\\trowd\\trhdr\\trgaph30\\trleft0\\trrh100" + kNoBorders + "\\cellx3000" +
           kNoBorders + "\\cellx9000\\row}\\pard\r\n";
  }
  out += "\\par\\par\r\r\r\n";
  std::string rowEnd = "\r\n\\trowd\\trhdr\\trautofit1\\trgaph90\\trleft0\\trrh100";
  // The borders go before each \cellx, because RTF applies them to the cell whose edge follows.
  // The row end is the same for the headings and the tracks, so it is built once.
  for (const char* edge : doc.table.rtfEdges) rowEnd += kBorders + edge;
  rowEnd += "\\row\\pard\r\n";
  for (const std::string& label : doc.table.labels) out += "\\pard\\intbl " + EscapeRtf(label) + "\\cell";
  out += rowEnd;
  for (const auto& row : doc.table.rows) {
    for (const std::string& cell : row) out += "\\pard\\intbl " + EscapeRtf(cell) + "\\cell";
    out += rowEnd;
  }
  out += "\\par";
  out += "\\par }";
  return out;
}

std::string Html(const Document& doc, const CAlbumInfo& album) {
  std::string out = "<HTML>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n";
  out += "<TITLE>Album " + EscapeHtml(album.GetDiscId()) + "</TITLE>\r\n<BODY>\r\n";
  out += "<TABLE ALIGN=CENTER CELLSPACING=0 CELLPADDING=5>\r\n";
  for (const auto& [label, value] : doc.lines)
    out += "<TR><TD>" + EscapeHtml(label) + "</TD><TD><B>" + EscapeHtml(value) + "</B></TD>\r\n";
  out += "</TABLE>\r\n";
  out += "<TABLE ALIGN=CENTER BORDER=1 CELLSPACING=0 CELLPADDING=2>\r\n<TR>";
  for (const std::string& label : doc.table.labels) out += "<TH>" + EscapeHtml(label) + "</TH>";
  out += "</TR>\r\n";
  // Must be the same test as in Collect: the cells are taken by position, and a different answer
  // would shift the later ones into wrong columns.
  const bool full = album.GetOrigin() != kOriginCdPlayerIni;
  for (const auto& row : doc.table.rows) {
    out += "<TR>";
    size_t c = 0;
    out += "<TD>" + EscapeHtml(row[c++]) + "</TD>";
    out += "<TD>" + EscapeHtml(row[c++]) + "</TD>";
    if (full) {
      out += "<TD>" + EscapeHtml(row[c++]) + "</TD>";
      out += "<TD>" + EscapeHtml(row[c++]) + "</TD>";
    }
    out += "<TD>&nbsp;" + EscapeHtml(row[c++]) + "</TD>";
    // A cell is left only for a compilation: with the length columns c is 5 here, against 6 cells
    // with an artist and 5 without.
    if (c < row.size()) out += "<TD>" + EscapeHtml(row[c++]) + "</TD>";
    out += "</TR>\r\n";
  }
  out += "</TABLE>\r\n</BODY>\r\n</HTML>";
  return out;
}

}  // namespace

// Opening empties an existing file before the text is built, so a false result can leave it empty
// or incomplete. Binary mode keeps each "\r\n" as the writers put it.
bool CAlbumInfo::Export(const char* path, int format) const {
  if (path == nullptr) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  try {
    const Document doc = Collect(*this);
    std::string text;
    if (format == kFormatRtf)
      text = Rtf(doc, GetDiscId());
    else if (format == kFormatHtml)
      text = Html(doc, *this);
    else
      text = PlainText(doc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing writes out what is still buffered, so fail() also reports an error at that last
    // step.
    file.close();
    return !file.fail();
  } catch (const std::exception&) {
    return false;
  }
}
