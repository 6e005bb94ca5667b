// Fakes for the freedb tests: a log window that records its lines, an album source that reads
// an entry from a text, and album comparison.
#pragma once

#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "freedb/AlbumSource.h"
#include "freedb/FreedbServices.h"

namespace testsupport {

class RecordingLogWindow : public IFreedbLogWindow {
public:
  void AddLogLine(const std::string& line) override {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
  }
  bool AskProxyPassword(std::string& user, std::string& password) override {
    std::lock_guard lock(m_mutex);
    ++m_asked;
    if (!m_answer) return false;
    user = m_user;
    password = m_password;
    return true;
  }
  bool AskEmailAddress(std::string& address) override {
    std::lock_guard lock(m_mutex);
    m_addressShown.push_back(address);
    if (!m_addressAnswer) return false;
    address = *m_addressAnswer;
    return true;
  }
  // The address the e-mail question answers with; none: Cancel.
  void AnswerAddress(std::optional<std::string> address) {
    std::lock_guard lock(m_mutex);
    m_addressAnswer = std::move(address);
  }
  // What each e-mail question showed in its field.
  std::vector<std::string> AddressQuestions() const {
    std::lock_guard lock(m_mutex);
    return m_addressShown;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }
  void Answer(bool ok, std::string user = {}, std::string password = {}) {
    std::lock_guard lock(m_mutex);
    m_answer = ok;
    m_user = std::move(user);
    m_password = std::move(password);
  }
  int Asked() const {
    std::lock_guard lock(m_mutex);
    return m_asked;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
  bool m_answer = false;
  std::string m_user, m_password;
  int m_asked = 0;
  std::optional<std::string> m_addressAnswer;
  std::vector<std::string> m_addressShown;
};

// An album source whose lines come from a text (LF or CR LF line ends). With dotTerminated it
// reads as a server answer, which ends with a line ".".
class TextAlbumSource : public CAlbumSource {
public:
  explicit TextAlbumSource(const std::string& text = {}, bool dotTerminated = false)
      : m_dotTerminated(dotTerminated) {
    SetText(text);
  }
  void SetText(const std::string& text) {
    m_lines.clear();
    m_next = 0;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      m_lines.push_back(line);
    }
  }
  bool ReadLine(std::string& out) override {
    if (m_next >= m_lines.size()) return false;
    out = m_lines[m_next++];
    return true;
  }
  bool Query(CAlbumInfo&, CAlbumList&) override { return false; }
  bool ReadAlbum(CAlbumInfo&) override { return false; }
  bool WriteAlbum(CAlbumInfo&) override { return false; }
  size_t LinesLeft() const { return m_lines.size() - m_next; }

protected:
  bool EntryEndsWithDot() const override { return m_dotTerminated; }

private:
  std::vector<std::string> m_lines;
  size_t m_next = 0;
  bool m_dotTerminated;
};

// Everything an entry stores, for comparing albums (not the album manager's flags, the
// conflict marks, the compilation delimiter or the cached texts).
inline std::string Describe(const CAlbumInfo& album) {
  std::ostringstream s;
  s << "valid=" << album.IsValid() << " compilation=" << album.IsCompilation()
    << " id=" << album.GetDiscId() << " length=" << album.GetDiscLength() << "\n"
    << "artist=[" << album.GetArtist() << "] title=[" << album.GetTitle() << "] year=["
    << album.GetYear() << "] category=[" << album.GetCategory() << "]\n"
    << "extd=[" << album.GetExtraInfo() << "]\n";
  for (int i = 0; i < album.GetTrackCount(); ++i) {
    const CAlbumTrack& t = album.TrackAt(i);
    s << i << ": start=" << t.GetStartFrame() << " artist=[" << t.GetArtist() << "] title=["
      << t.GetTitle() << "] extt=[" << t.GetExtraInfo() << "]\n";
  }
  return s.str();
}

// An album with the given track start frames and disc length.
inline CAlbumInfo MakeAlbum(const std::string& artist, const std::string& title,
                            const std::vector<int>& frames, int discLength) {
  CAlbumInfo album;
  album.SetArtist(artist);
  album.SetTitle(title);
  for (size_t i = 0; i < frames.size(); ++i) {
    CAlbumTrack& t = album.GetTrack(static_cast<int>(i));
    t.SetStartFrame(frames[i]);
    t.SetTitle("Track " + std::to_string(i + 1));
  }
  album.SetDiscLength(discLength);
  return album;
}

}  // namespace testsupport
