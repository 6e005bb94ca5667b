// The CUE sheet reader of the emulated drive's disc, and reads of its bytes.
#include "platform/VirtualCdDisc.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSector = VirtualCdDisc::kSectorBytes;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits at white space and keeps quoted text together, so FILE "my disc.bin" BINARY gives three
// tokens. Quotes are dropped and have no escape, "" gives an empty token, and an unclosed quote
// runs to the end of the line.
std::vector<std::string> CueTokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string tok;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') tok += line[i++];
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) tok += line[i++];
    }
    out.push_back(std::move(tok));
  }
  return out;
}

// mm:ss:ff within what a disc can address (99:59:74), so that a sheet's gaps and indexes can
// never add up past the 32-bit sector numbers of the layout.
bool ParseCueTime(const std::string& s, uint32_t* sectors) {
  unsigned m, sec, f;
  char tail;
  // The extra %c catches trailing text: "02:03:04x" converts four items, not three, and is
  // refused. A valid "00:02:10" becomes (0 * 60 + 2) * 75 + 10 = 160 sectors.
  if (std::sscanf(s.c_str(), "%u:%u:%u%c", &m, &sec, &f, &tail) != 3 || m > 99 || sec >= 60 ||
      f >= 75)
    return false;
  *sectors = (m * 60 + sec) * 75 + f;
  return true;
}

}  // namespace

// Also runs when Load gives up halfway, and so closes the files the sheet had opened up to then.
VirtualCdDisc::~VirtualCdDisc() {
  for (const File& f : m_files)
    if (f.fd >= 0) ::close(f.fd);
}

// Works in two passes. The sheet is first read into PTrack entries whose times count from the
// start of their file; then the files are laid end to end, and sector numbers on the disc are
// assigned. The second pass needs the whole sheet, since a track ends where the next one begins
// and its gaps may be given after its indexes.
std::unique_ptr<VirtualCdDisc> VirtualCdDisc::Load(const std::string& cuePath, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<VirtualCdDisc> {
    if (error) *error = why;
    return nullptr;
  };
  std::ifstream in(cuePath, std::ios::binary);
  if (!in) return fail("cannot open " + cuePath);
  const fs::path dir = fs::path(cuePath).parent_path();

  struct PTrack {
    int number = 0;
    bool audio = true;
    uint8_t control = 0;
    int file = -1;
    // Optional, because a missing index must differ from one at 00:00:00.
    std::optional<uint32_t> index0, index1;
    uint32_t pregap = 0, postgap = 0;
    std::string title, performer;
  };
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<VirtualCdDisc> disc(new VirtualCdDisc);
  std::vector<PTrack> tracks;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A UTF-8 byte order mark would otherwise become part of the first command's name.
    if (lineNo == 1 && line.size() >= 3 && uint8_t(line[0]) == 0xEF && uint8_t(line[1]) == 0xBB &&
        uint8_t(line[2]) == 0xBF)
      line.erase(0, 3);
    const auto tok = CueTokens(line);
    if (tok.empty()) continue;
    const std::string cmd = Upper(tok[0]);
    const std::string where = " (line " + std::to_string(lineNo) + ")";
    if (cmd == "FILE") {
      if (tok.size() < 3 || Upper(tok[2]) != "BINARY") return fail("only BINARY files are supported" + where);
      fs::path p = tok[1];
      // Relative names count from the sheet's folder, not from the working directory.
      if (p.is_relative()) p = dir / p;
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return fail("cannot open " + p.string() + where);
      struct stat st {};
      ::fstat(fd, &st);
      disc->m_files.push_back({fd, static_cast<uint64_t>(st.st_size)});
    } else if (cmd == "TRACK") {
      if (disc->m_files.empty()) return fail("TRACK before FILE" + where);
      if (tok.size() < 3) return fail("bad TRACK" + where);
      PTrack t;
      t.number = std::atoi(tok[1].c_str());
      const std::string mode = Upper(tok[2]);
      if (mode == "AUDIO") {
        t.audio = true;
      } else if (mode == "MODE1/2352") {
        t.audio = false;
        t.control = 0x04;
      } else {
        return fail("unsupported track mode " + tok[2] + where);
      }
      // The first track may have any number from 1 to 99, and later ones must follow without a
      // gap: 3, 4, 5 is accepted, 3, 5 is not.
      const int expected = tracks.empty() ? t.number : tracks.back().number + 1;
      if (t.number < 1 || t.number > 99 || t.number != expected) return fail("bad track number" + where);
      // A track belongs to the latest FILE, so tracks stay grouped in file order, which the layout
      // loop relies on.
      t.file = static_cast<int>(disc->m_files.size()) - 1;
      tracks.push_back(std::move(t));
    } else if (cmd == "INDEX") {
      if (tracks.empty() || tok.size() < 3) return fail("bad INDEX" + where);
      uint32_t pos;
      if (!ParseCueTime(tok[2], &pos)) return fail("bad time" + where);
      const int n = std::atoi(tok[1].c_str());
      if (n == 0) tracks.back().index0 = pos;
      else if (n == 1) tracks.back().index1 = pos;
      // Higher indexes do not change the layout.
    } else if (cmd == "PREGAP" || cmd == "POSTGAP") {
      uint32_t len;
      if (tracks.empty() || tok.size() < 2 || !ParseCueTime(tok[1], &len)) return fail("bad " + cmd + where);
      (cmd == "PREGAP" ? tracks.back().pregap : tracks.back().postgap) = len;
    } else if (cmd == "TITLE" || cmd == "PERFORMER") {
      // Before the first TRACK these texts describe the disc, afterwards the latest track.
      const std::string text = tok.size() > 1 ? tok[1] : std::string();
      if (tracks.empty()) (cmd == "TITLE" ? disc->m_title : disc->m_performer) = text;
      else (cmd == "TITLE" ? tracks.back().title : tracks.back().performer) = text;
    } else if (cmd == "FLAGS") {
      if (tracks.empty()) return fail("FLAGS before TRACK" + where);
      for (size_t i = 1; i < tok.size(); ++i) {
        const std::string f = Upper(tok[i]);
        if (f == "DCP") tracks.back().control |= 0x02;
        else if (f == "4CH") tracks.back().control |= 0x08;
        else if (f == "PRE") tracks.back().control |= 0x01;
      }
    }
    // REM, CATALOG, ISRC, SONGWRITER, ... do not change what the drive answers.
  }
  if (tracks.empty()) return fail("no tracks");

  // Lay the files out on the disc, inserting the generated silence.
  auto addExtent = [&](uint32_t lba, uint32_t count, int file, uint64_t offset) {
    // Leaving out empty runs gives extents strictly rising start sectors, which the binary search
    // in ReadBytes needs.
    if (count) disc->m_extents.push_back({lba, count, file, offset});
  };
  uint32_t lba = 0;
  size_t ti = 0;
  for (int f = 0; f < static_cast<int>(disc->m_files.size()); ++f) {
    // Rounds up, so 2353 bytes count as two sectors; ReadBytes fills the rest of the second with
    // zeros.
    const uint32_t fileSectors = static_cast<uint32_t>((disc->m_files[f].size + kSector - 1) / kSector);
    uint32_t cursor = 0;  // file sector laid out so far
    const PTrack* previous = nullptr;
    // ti carries on from file to file. A file without tracks skips this loop and is laid out whole
    // by the call after it.
    for (; ti < tracks.size() && tracks[ti].file == f; ++ti) {
      const PTrack& t = tracks[ti];
      if (!t.index1) return fail("track " + std::to_string(t.number) + " has no INDEX 01");
      const uint32_t first = t.index0 ? *t.index0 : *t.index1;
      if (first > *t.index1 || first < cursor || *t.index1 >= fileSectors)
        return fail("bad indexes in track " + std::to_string(t.number));
      // The file's sectors up to this track come first. If track 1 starts at 0 and track 2 has
      // INDEX 00 at sector 1000 and INDEX 01 at 1150, this adds sectors 0 to 999; without gaps,
      // track 2 gets firstLba 1000 and startLba 1150.
      addExtent(lba, first - cursor, f, uint64_t(cursor) * kSector);
      lba += first - cursor;
      cursor = first;
      // The previous track's postgap can be placed now that the last of its file data has been
      // laid out.
      if (previous && previous->postgap) {
        addExtent(lba, previous->postgap, -1, 0);
        lba += previous->postgap;
      }
      Track out;
      out.number = t.number;
      out.audio = t.audio;
      out.control = t.control;
      out.title = t.title;
      out.performer = t.performer;
      // Taken before the pregap is added, so that silence belongs to this track, while startLba
      // lies behind it.
      out.firstLba = lba;
      addExtent(lba, t.pregap, -1, 0);
      lba += t.pregap;
      out.startLba = lba + (*t.index1 - first);
      disc->m_tracks.push_back(std::move(out));
      previous = &t;
    }
    addExtent(lba, fileSectors - cursor, f, uint64_t(cursor) * kSector);
    lba += fileSectors - cursor;
    // The last track of a file has no successor in the loop to place its postgap.
    if (previous && previous->postgap) {
      addExtent(lba, previous->postgap, -1, 0);
      lba += previous->postgap;
    }
  }
  disc->m_leadOut = lba;
  if (lba <= disc->m_tracks.back().startLba) return fail("the last track is empty");
  if (error) error->clear();
  return disc;
}

// Finds the first track that starts after lba and steps back one, which relies on firstLba rising
// from track to track. Sectors past the lead-out give the last track.
const VirtualCdDisc::Track& VirtualCdDisc::TrackOfSector(uint32_t lba) const {
  auto it = std::upper_bound(m_tracks.begin(), m_tracks.end(), lba,
                             [](uint32_t v, const Track& t) { return v < t.firstLba; });
  return it == m_tracks.begin() ? m_tracks.front() : *(it - 1);
}

// Fills the range piece by piece, with each piece ending at a disc edge, an extent boundary or the
// end of the request.
bool VirtualCdDisc::ReadBytes(int64_t position, uint8_t* out, size_t length) const {
  const int64_t discEnd = int64_t(m_leadOut) * kSector;
  while (length > 0) {
    if (position < 0 || position >= discEnd) {
      // Before the disc the zeros stop at position 0 and reading goes on from there: 20 bytes from
      // -8 are 8 zeros and 12 disc bytes. Past the end, the whole remainder is zeros.
      const size_t n = position < 0 ? static_cast<size_t>(std::min<int64_t>(int64_t(length), -position)) : length;
      std::memset(out, 0, n);
      out += n, length -= n, position += int64_t(n);
      continue;
    }
    const uint32_t sector = static_cast<uint32_t>(position / kSector);
    auto it = std::upper_bound(m_extents.begin(), m_extents.end(), sector,
                               [](uint32_t v, const Extent& e) { return v < e.lba; });
    // Extents cover the disc from sector 0 to the lead-out without holes, so there is one to step
    // back to.
    const Extent& e = *(it - 1);
    const int64_t extentEnd = int64_t(e.lba + e.count) * kSector;
    const size_t n = static_cast<size_t>(std::min<int64_t>(int64_t(length), extentEnd - position));
    if (e.file < 0) {
      std::memset(out, 0, n);
    } else {
      const File& f = m_files[e.file];
      const uint64_t offset = e.fileOffset + uint64_t(position - int64_t(e.lba) * kSector);
      size_t got = 0;
      while (got < n && offset + got < f.size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n - got, f.size - (offset + got)));
        const ssize_t r = ::pread(f.fd, out + got, want, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        // Reads stay within the size taken at load time, so zero bytes here means the file has
        // shrunk since.
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
      }
      std::memset(out + got, 0, n - got);  // the unfilled end of a last partial sector
    }
    out += n, length -= n, position += int64_t(n);
  }
  return true;
}
