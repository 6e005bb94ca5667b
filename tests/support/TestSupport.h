// Fixtures shared by the tests: temporary folders, the settings file, a scripted message box.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/AppSettings.h"
#include "core/Str.h"
#include "platform/MessageBox.h"

// Test failures show a CStr as its text.
inline void PrintTo(const CStr& s, std::ostream* os) { *os << '"' << s.GetText() << '"'; }

namespace testsupport {

// What should end at once or after a short budget (a stop, a reply already sent, a one-second
// silence) is given this long: generous for a loaded machine under the sanitizers, and still half
// the 30 s budgets and server delays the tests tell it from.
constexpr int kPromptMs = 15000;

// Waits until the predicate holds or the time is up; its last value.
template <class Predicate>
bool WaitFor(Predicate predicate, int ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }
  std::string Str() const { return m_path.string(); }
  // Folder path with a final '/', as the settings hold folders.
  std::string Folder() const { return m_path.string() + "/"; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
  std::filesystem::path m_path;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// An MP3 encoder record with every field away from its default and within what the MP3 page can
// show: MPEG2 at 22050 Hz, mono, VBR 32-128 kbit/s (CBR 64) at quality 7, every header flag
// set, CRC with encoder preset 3.
Mp3EncoderSettings Mp3SettingsWithEveryField();

// Points the settings store at an empty file of its own for the object's lifetime.
class ScopedProfile {
public:
  ScopedProfile();
  ~ScopedProfile();
  std::string File() const { return m_dir.File("Trackwright.ini"); }

private:
  TempDir m_dir;
  std::string m_previous;
};

// Records every message box and answers from a script (default: the box's default answer).
class ScriptedMessageBox : public MsgBox::Handler {
public:
  struct Box {
    std::string text;
    std::string caption;
    unsigned style;
  };
  ScriptedMessageBox();
  ~ScriptedMessageBox() override;
  void Answer(int answer);  // queue the next answer
  int Show(const std::string& text, const std::string& caption, unsigned style) override;
  std::vector<Box> Boxes() const;

private:
  mutable std::mutex m_mutex;
  std::deque<int> m_answers;
  std::vector<Box> m_boxes;
  MsgBox::Handler* m_previous;
};

}  // namespace testsupport
