/*
 * Builds and tears down what the tests borrow from their surroundings: a temporary folder, the
 * settings file and the message box handler. The two scoped fixtures save the current global value
 * when made and put it back when destroyed, so nested ones must end in reverse order.
 */
#include "tests/support/TestSupport.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace testsupport {

Mp3EncoderSettings Mp3SettingsWithEveryField() {
  Mp3EncoderSettings s;
  s.SampleRate = 22050;
  s.ChannelMode = 0;
  s.Bitrate = 64;
  s.MPEGVersion = 1;
  s.VBR = 1;
  s.VBRMinBitrate = 32;
  s.VBRMaxBitrate = 128;
  s.VBRQuality = 7;
  s.Private = 1;
  s.CRC = 0x301;
  s.Copyright = 1;
  s.Original = 1;
  return s;
}

// The process id and the counter keep names apart between and within processes; create_directory
// returns false for a folder that exists, which leads to another try under a new name.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() /
                 ("tw-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                  std::to_string(rd() % 100000));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      m_path = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// m_dir is declared before m_previous and so exists when File() builds its path; it is removed
// after the destructor has switched back.
ScopedProfile::ScopedProfile() : m_previous(Profile::GetFile()) { Profile::SetFile(File()); }
ScopedProfile::~ScopedProfile() { Profile::SetFile(m_previous); }

ScriptedMessageBox::ScriptedMessageBox() : m_previous(MsgBox::Install(this)) {}
ScriptedMessageBox::~ScriptedMessageBox() { MsgBox::Install(m_previous); }

void ScriptedMessageBox::Answer(int answer) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(answer);
}

int ScriptedMessageBox::Show(const std::string& text, const std::string& caption, unsigned style) {
  std::lock_guard lock(m_mutex);
  m_boxes.push_back({text, caption, style});
  if (!m_answers.empty()) {
    const int a = m_answers.front();
    m_answers.pop_front();
    return a;
  }
  return MsgBox::DefaultAnswer(style);
}

std::vector<ScriptedMessageBox::Box> ScriptedMessageBox::Boxes() const {
  std::lock_guard lock(m_mutex);
  return m_boxes;
}

}  // namespace testsupport
