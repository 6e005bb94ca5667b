/*
 * Provides what album sources share: a lock taken and given back by Open and Close, log output,
 * and conversion between xmcd text and a CAlbumInfo. Writing escapes each value and cuts long ones
 * into several lines of the same key. Parsing pulls lines from ReadLine, unescapes each by itself
 * and joins repeated keys, so a cut must not fall inside an escape pair. Only after the last line
 * are track titles split into artist and title, and then the disc title. Trace lines wait in a
 * buffer until Log next completes a line.
 */
#include "freedb/AlbumSource.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "freedb/FreedbServices.h"
#include "platform/Profile.h"
#include "platform/StringFormat.h"
#include "platform/Utf8.h"
#include "resources/StringIds.h"

namespace {

constexpr unsigned kUserBreak = 105;


bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.pop_back();
  return s;
}

std::string Trim(const std::string& s) {
  size_t first = 0;
  while (first < s.size() && (s[first] == ' ' || s[first] == '\t')) ++first;
  return TrimRight(s.substr(first));
}

// The number after "#" in a frame-offset line ("#\t150"); false when there is none.
bool ParseOffsetLine(const std::string& line, uint32_t& value) {
  // Starts behind the "#", which the caller has already checked.
  size_t i = 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
  uint64_t n = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint64_t>(line[i] - '0');
    // Capping after each digit keeps n far below the 64-bit limit, however many digits the line
    // holds.
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
  }
  value = static_cast<uint32_t>(n);
  return true;
}

// The track number after a key ("TTITLE12=..."): the one digit when "=" follows it, else two
// digits. -1 when the digits are missing.
int TrackNumberAfter(const std::string& line, size_t keyLength) {
  // The bounds check is part of the test, so a line that ends right after the key counts as having
  // no digit.
  const auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
  if (!digit(keyLength)) return -1;
  if (keyLength + 1 < line.size() && line[keyLength + 1] == '=') return line[keyLength] - '0';
  if (!digit(keyLength + 1)) return -1;
  return (line[keyLength] - '0') * 10 + (line[keyLength + 1] - '0');
}

// Bytes of the next unit that must stay on one line: an escape pair or one UTF-8 character.
size_t UnitLength(const std::string& s, size_t pos) {
  const unsigned char c = static_cast<unsigned char>(s[pos]);
  size_t n = 1;
  if (c == '\\') {
    n = 2;
  } else if (c >= 0xC0) {
    n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // A broken sequence ends at the first byte that does not continue it.
    for (size_t k = 1; k < n; ++k)
      if (pos + k >= s.size() || (static_cast<unsigned char>(s[pos + k]) & 0xC0) != 0x80) {
        n = k;
        break;
      }
  }
  // Only a lone backslash at the very end still reaches past the text here; it counts as one byte.
  return pos + n <= s.size() ? n : s.size() - pos;
}

}  // namespace

// The qualified name settles on this class's version; an override in a derived class would not run
// during base construction anyway.
CAlbumSource::CAlbumSource() { CAlbumSource::LoadSettings(); }

CAlbumSource::~CAlbumSource() = default;

bool CAlbumSource::Open(bool wait) {
  if (wait) {
    // Acquires even when this thread already holds the lock, so each waiting Open needs its Close
    // before the next one.
    m_lock.acquire();
    m_lockOwner.store(std::this_thread::get_id());
  }
  return true;
}

bool CAlbumSource::Close() {
  // Only the thread that took the lock gives it back, so Close does nothing after Open(false) or
  // when called twice.
  if (m_lockOwner.load() == std::this_thread::get_id()) {
    // The owner is cleared before the release; afterwards the next holder may already have stored
    // its own id, which this would wipe out.
    m_lockOwner.store(std::thread::id());
    m_lock.release();
  }
  return true;
}

bool CAlbumSource::DeleteAlbum(CAlbumInfo&) { return false; }

bool CAlbumSource::EnumerateAlbums(CAlbumList&) { return false; }

void CAlbumSource::LoadSettings() { m_logging = Profile::GetInt("FreeDB", "Logging", 0); }

bool CAlbumSource::IsStopped() const {
  return m_stopFlag != nullptr && m_stopFlag->load(std::memory_order_acquire) != 0;
}

void CAlbumSource::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StringPrintfV(format, args);
  va_end(args);

  // Text without a line end is kept as the start of a line: "Reading " followed by "done\r\n"
  // reaches the sink as "Reading done".
  if (text.find("\r\n") == std::string::npos) {
    m_partialLine += text;
    return;
  }
  // After a stop, an error is most likely just its consequence, so the user break is reported in
  // its place. Text gathered earlier in m_partialLine still goes in front.
  if (IsStopped() && text.find("[ERR]") != std::string::npos) {
    CFreedbLngString error;
    error.LoadFormat(kStrLogError, kUserBreak, "User break.");
    text = error.GetText();
  }
  if (!m_partialLine.empty()) {
    text.insert(0, m_partialLine);
    m_partialLine.clear();
  }
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '\t')
      line += "     ";
    else
      line += c;
  }
  // Trace lines collected so far go out first, so that they stand before the line that completes
  // now.
  if (!m_debugBuffer.empty() && m_logging) {
    size_t start = 0;
    for (size_t end; (end = m_debugBuffer.find("\r\n", start)) != std::string::npos; start = end + 2)
      if (m_logSink) m_logSink->AddLogLine(m_debugBuffer.substr(start, end - start));
    // Delivered lines are dropped, with or without a sink; an unfinished rest would stay.
    m_debugBuffer.erase(0, start);
  }
  if (m_logSink) m_logSink->AddLogLine(line);
}

void CAlbumSource::DebugTrace(int direction, const std::string& text) {
  // Lines that will never be shown are not collected.
  if (!m_logging) return;
  m_debugBuffer += "[DBG]";
  // All three markers are four characters wide, which keeps the texts aligned.
  m_debugBuffer += direction == -1 ? " <- " : direction == 1 ? " -> " : "    ";
  m_debugBuffer += text;
  m_debugBuffer += "\r\n";
}

bool CAlbumSource::ReadLine(std::string&) { return false; }

// ---- xmcd ---------------------------------------------------------------------------------------

std::string CAlbumSource::EscapeXmcd(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      // Doubling the backslash keeps a literal backslash followed by "n" apart from an escaped
      // line break.
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      // Carriage returns are dropped, so a CR LF pair becomes a single "\n" escape.
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

std::string CAlbumSource::UnescapeXmcd(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    // Pairs are consumed whole from the left: two backslashes and an "n" give one backslash and an
    // "n", not a line break. A single backslash at the end is copied as it is.
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char next = line[i + 1];
      if (next == 'n' || next == 't' || next == '\\') {
        out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
      // Any other pair stays as it is, both characters.
      out += line[i];
      out += next;
      ++i;
      continue;
    }
    out += line[i];
  }
  return out;
}

void CAlbumSource::WriteXmcdKey(std::string& out, const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return;
  const std::string escaped = EscapeXmcd(value);
  const size_t keyLength = std::strlen(key);
  // An empty value also takes this path and still writes its "KEY=" line. The line feed is not
  // counted in the limit.
  if (keyLength + 1 + escaped.size() <= kXmcdMaxLine) {
    out.append(key).append("=").append(escaped).append("\n");
    return;
  }
  // Long values go on several lines of the same key, each cut before an escape pair or a
  // character that would not fit whole.
  const size_t room = kXmcdMaxLine - 1 - keyLength;
  // The key and its "=" must fit the limit, as room is unsigned. With a limit of 20, for example,
  // the key EXTD would leave 20 - 1 - 4 = 15 bytes of value per line.
  size_t pos = 0;
  while (pos < escaped.size()) {
    size_t end = pos;
    if (keyLength + 1 + (escaped.size() - pos) <= kXmcdMaxLine) {
      end = escaped.size();
    } else {
      while (end < escaped.size()) {
        const size_t n = UnitLength(escaped, end);
        if (end + n - pos > room) break;
        end += n;
      }
      // When not even one unit fits, it is written anyway; otherwise pos would stand still and the
      // loop would never end.
      if (end == pos) end = pos + UnitLength(escaped, pos);
    }
    out.append(key).append("=").append(escaped, pos, end - pos).append("\n");
    pos = end;
  }
}

bool CAlbumSource::WriteXmcd(std::string& out, const CAlbumInfo& album) {
  out.clear();
  out += "# xmcd\n#\n#\n# Track frame offsets:\n";
  char line[64];
  for (int i = 0; i < album.GetTrackCount(); ++i) {
    // An unknown start frame of -1 is written as 4294967295, which ParseXmcd converts back to -1.
    std::snprintf(line, sizeof line, "#\t%u\n", static_cast<uint32_t>(album.TrackAt(i).GetStartFrame()));
    out += line;
  }
  // The bare "#" is needed: ParseXmcd uses up the first line without a number to leave the offset
  // list, and would lose the disc length if that line came next.
  out += "#\n#\n";
  std::snprintf(line, sizeof line, "# Disc length: %u seconds\n",
                static_cast<uint32_t>(album.GetDiscLength()));
  out += line;
  out += "#\n# Revision: 0\n";
  out += "# Submitted via: " + theVersionInfo.GetProductName().ToStdString() + " " +
         theVersionInfo.GetFileVersion().ToStdString() + "\n";

  WriteXmcdKey(out, "DISCID", FullDiscId(album.GetDiscId()).c_str());
  const std::string& artist = album.GetArtist();
  const std::string& title = album.GetTitle();
  // Equal artist and title are written once; ParseXmcd gives a title without " / " to both fields.
  const std::string dtitle = artist == title ? artist : artist + " / " + title;
  WriteXmcdKey(out, "DTITLE", dtitle.c_str());
  WriteXmcdKey(out, "DYEAR", album.GetYear().c_str());
  WriteXmcdKey(out, "DGENRE", album.GetCategory().c_str());
  char key[32];
  for (int i = 0; i < album.GetTrackCount(); ++i) {
    const CAlbumTrack& track = album.TrackAt(i);
    std::snprintf(key, sizeof key, "TTITLE%u", static_cast<unsigned>(i));
    // Uses " / " whatever delimiter the album was split with, since that is the one ParseXmcd
    // tries first.
    const std::string text =
        album.IsCompilation() ? track.GetArtist() + " / " + track.GetTitle() : track.GetTitle();
    WriteXmcdKey(out, key, text.c_str());
  }
  WriteXmcdKey(out, "EXTD", album.GetExtraInfo().c_str());
  for (int i = 0; i < album.GetTrackCount(); ++i) {
    std::snprintf(key, sizeof key, "EXTT%u", static_cast<unsigned>(i));
    WriteXmcdKey(out, key, album.TrackAt(i).GetExtraInfo().c_str());
  }
  WriteXmcdKey(out, "PLAYORDER", "");
  return true;
}

// Fills the album from the lines of ReadLine. Texts are appended to what the album already holds,
// so it should come in new. On false it may be partly filled.
bool CAlbumSource::ParseXmcd(CAlbumInfo& album) {
  bool isXmcd = false;
  bool inOffsets = false;
  bool terminated = false;
  int nextOffsetTrack = 0;
  std::string dtitle;
  size_t extdLength = 0;
  std::string raw;
  m_entryTerminated = m_entryTooLarge = false;
  const auto tooLarge = [&](size_t length) {
    if (length <= kXmcdMaxField) return false;
    m_entryTooLarge = true;
    return true;
  };
  while (ReadLine(raw)) {
    // Compared before unescaping, as the dot is a mark of the transfer and not part of the entry.
    if (raw == ".") {
      terminated = m_entryTerminated = true;
      break;
    }
    // The next entry of a multi-entry file, in any letter case.
    if (raw.size() >= 10 && Utf8::EqualsNoCase(std::string_view(raw).substr(0, 10), "#FILENAME=")) break;
    const std::string line = UnescapeXmcd(raw);

    if (StartsWith(line, "# xmcd")) isXmcd = true;
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (inOffsets) {
        uint32_t frame = 0;
        if (ParseOffsetLine(line, frame)) {
          // Entries from outside may list any number of offsets; a disc holds at most 99.
          if (nextOffsetTrack < kXmcdMaxTracks)
            album.GetTrack(nextOffsetTrack).SetStartFrame(static_cast<int32_t>(frame));
          ++nextOffsetTrack;
        } else {
          inOffsets = false;
        }
      } else if (StartsWith(line, "# Track frame offsets:")) {
        inOffsets = true;
      } else if (StartsWith(line, "# Disc length:")) {
        unsigned seconds = 0;
        if (std::sscanf(line.c_str(), "# Disc length: %u seconds", &seconds) == 1)
          album.SetDiscLength(static_cast<int32_t>(seconds));
      }
      continue;
    }

    const size_t eq = line.find('=');
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (StartsWith(line, "DYEAR")) {
      if (eq == std::string::npos) return false;
      album.SetYear(value);
    } else if (StartsWith(line, "DTITLE")) {
      // The parts are joined first and split after the loop, because a cut may fall inside the " /
      // ".
      dtitle += eq == std::string::npos ? line : value;
      if (tooLarge(dtitle.size())) return false;
    } else if (StartsWith(line, "EXTD")) {
      const std::string& text = eq == std::string::npos ? line : value;
      // Counted separately because GetExtraInfo answers empty until the album becomes valid, which
      // happens only at the end when artist and title are set.
      extdLength += text.size();
      if (tooLarge(extdLength)) return false;
      album.AppendExtraInfo(text);
    } else if (StartsWith(line, "TTITLE") || StartsWith(line, "EXTT")) {
      const bool title = line[0] == 'T';
      if (eq == std::string::npos) return false;
      const int track = TrackNumberAfter(line, title ? 6 : 4);
      // A missing or too large track number skips the line without failing the entry, and keeps
      // GetTrack from appending tracks without limit.
      if (track < 0 || track >= kXmcdMaxTracks) continue;
      CAlbumTrack& target = album.GetTrack(track);
      const std::string& current = title ? target.GetTitle() : target.GetExtraInfo();
      if (tooLarge(current.size() + value.size())) return false;
      if (title)
        target.SetTitle(value, true);
      else
        target.SetExtraInfo(value, true);
    }
  }

  // The order matters: "--" must come before "-", which would also match "A--B" but leave "-B" as
  // the title.
  static const char* const kFallbackDelimiters[] = {"/", "--", "-", "=", "_"};
  if (!SplitCompilation(album, " / ")) {
    for (const char* delimiter : kFallbackDelimiters) {
      if (SplitCompilation(album, delimiter)) {
        CFreedbLngString text;
        text.LoadFormat(kStrLogCompilationFound, album.GetDiscId().c_str(), delimiter);
        // Passing the text as an argument keeps a percent sign in it from being read as a format.
        Log("%s", text.GetText().c_str());
        break;
      }
    }
  }

  // The first " / " decides, so "A/B / C / D" gives artist "A/B" and title "C / D". A separator at
  // the very start leaves no artist, and the whole text goes to both fields.
  const size_t split = dtitle.find(" / ");
  if (split != std::string::npos && split > 0) {
    album.SetArtist(TrimRight(dtitle.substr(0, split)));
    album.SetTitle(TrimRight(dtitle.substr(split + 3)));
  } else {
    const std::string both = TrimRight(dtitle);
    album.SetArtist(both);
    album.SetTitle(both);
  }
  // A missing final dot means a cut-off entry, but only for sources whose entries end with one.
  return isXmcd && (terminated || !EntryEndsWithDot());
}

bool CAlbumSource::SplitCompilation(CAlbumInfo& album, const std::string& delimiter) {
  // Without tracks there is no title to split: that is no compilation.
  if (delimiter.empty() || album.GetTrackCount() == 0) return false;
  for (int i = 0; i < album.GetTrackCount(); ++i)
    if (album.TrackAt(i).GetTitle().find(delimiter) == std::string::npos) return false;
  // Nothing is changed until all titles have passed, so a delimiter that fails leaves the album
  // intact for the next one.
  album.SetCompilation(true);
  album.SetCompilationDelimiter(delimiter);
  for (int i = 0; i < album.GetTrackCount(); ++i) {
    CAlbumTrack& track = album.GetTrack(i);
    // A copy is needed, as the track's own title is emptied before the parts are taken from it.
    const std::string title = track.GetTitle();
    const size_t at = title.find(delimiter);
    // Emptied first, because replacing a different non-empty title would mark a conflict.
    track.SetTitle(nullptr);
    track.SetArtist(Trim(title.substr(0, at)));
    track.SetTitle(Trim(title.substr(at + delimiter.size())));
  }
  return true;
}
