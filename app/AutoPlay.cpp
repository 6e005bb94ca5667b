/*
 * Overrides the desktop's reaction to audio CDs and undoes it later, using a small record in the
 * profile as the memory of what was changed. The override functions read a setting through the
 * installed backend, record the change and only then write it; the restore functions act on the
 * record and drop it once the write succeeded. The gsettings backend converts between text and
 * string lists and runs each command through the runner. Without a backend the override functions
 * do nothing.
 */
#include "app/AutoPlay.h"

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <atomic>

#include "platform/Profile.h"

namespace {

constexpr const char* kSchema = "org.gnome.desktop.media-handling";
constexpr const char* kAudioCd = "x-content/audio-cdda";
// What the program changed, kept until it is undone.
constexpr const char* kRecord = "Settings\\AutoPlayOverride";

std::atomic<IMediaHandling*> g_backend{nullptr};

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void Record(const char* name, int value) {
  Profile::WriteInt(kRecord, name, value);
  Profile::Flush();  // a crash before exit must still find the record
}

void Forget(const char* name) {
  Profile::DeleteValue(kRecord, name);
  Profile::Flush();
}

}  // namespace

// ---- gsettings ----

std::optional<std::vector<std::string>> CGSettingsMediaHandling::ParseStringArray(
    const std::string& text) {
  std::string s = Trim(text);
  // An empty array arrives with its type in front, as "@as []"; the three characters are cut so
  // that only the brackets remain.
  if (s.rfind("@as", 0) == 0) s = Trim(s.substr(3));
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
  std::vector<std::string> items;
  size_t i = 1;
  const size_t end = s.size() - 1;
  while (i < end) {
    const char c = s[i];
    if (c == ' ' || c == ',') {
      ++i;
      continue;
    }
    // Either quote may open an item and the same one must close it, so "it's" in double quotes
    // keeps its apostrophe.
    if (c != '\'' && c != '"') return std::nullopt;
    std::string item;
    size_t j = i + 1;
    for (; j < end && s[j] != c; ++j) {
      // A backslash is dropped and the character after it taken as it is: 'a\'b' gives a'b.
      if (s[j] == '\\' && j + 1 < end) ++j;
      item += s[j];
    }
    // An item without its closing quote fails the whole parse. A shortened list would otherwise be
    // written back by the callers and lose the user's entries.
    if (j >= end) return std::nullopt;
    items.push_back(item);
    i = j + 1;
  }
  return items;
}

std::string CGSettingsMediaHandling::FormatStringArray(const std::vector<std::string>& items) {
  // A bare [] gives GVariant no element type to infer, so the empty list carries it explicitly.
  if (items.empty()) return "@as []";
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '\'';
    for (char c : items[i]) {
      // Escapes the two characters that ParseStringArray treats specially inside single quotes, so
      // a formatted list parses back to the same items.
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    out += '\'';
  }
  return out + "]";
}

std::optional<std::string> CGSettingsMediaHandling::Get(const char* key) {
  std::string out;
  if (m_runner.Run("gsettings", {"get", kSchema, key}, &out) != 0) return std::nullopt;
  return Trim(out);
}

bool CGSettingsMediaHandling::Set(const char* key, const std::string& value) {
  return m_runner.Run("gsettings", {"set", kSchema, key, value}, nullptr) == 0;
}

std::optional<bool> CGSettingsMediaHandling::GetAutorunNever() {
  const auto v = Get("autorun-never");
  if (!v) return std::nullopt;
  if (*v == "true") return true;
  if (*v == "false") return false;
  return std::nullopt;
}

bool CGSettingsMediaHandling::SetAutorunNever(bool value) {
  return Set("autorun-never", value ? "true" : "false");
}

std::optional<std::vector<std::string>> CGSettingsMediaHandling::GetStartApp() {
  const auto v = Get("autorun-x-content-start-app");
  return v ? ParseStringArray(*v) : std::nullopt;
}

bool CGSettingsMediaHandling::SetStartApp(const std::vector<std::string>& types) {
  return Set("autorun-x-content-start-app", FormatStringArray(types));
}

std::optional<std::vector<std::string>> CGSettingsMediaHandling::GetIgnore() {
  const auto v = Get("autorun-x-content-ignore");
  return v ? ParseStringArray(*v) : std::nullopt;
}

bool CGSettingsMediaHandling::SetIgnore(const std::vector<std::string>& types) {
  return Set("autorun-x-content-ignore", FormatStringArray(types));
}

int CProcessCommandRunner::Run(const std::string& program, const std::vector<std::string>& args,
                               std::string* output) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  QProcess process;
  process.start(QString::fromStdString(program), list);
  // Blocks the calling thread: up to 3 seconds for the start, 5 for the end and 1 more after a
  // kill.
  if (!process.waitForStarted(3000)) return -1;
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(1000);
    return -1;
  }
  if (output) *output = process.readAllStandardOutput().toStdString();
  // A crashed program has no meaningful exit code and counts as -1, like one that never started.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// ---- the overrides ----

IMediaHandling* SetMediaHandling(IMediaHandling* backend) { return g_backend.exchange(backend); }

void SuppressAutoPlay(bool restore) {
  IMediaHandling* media = g_backend.load();
  if (!media) return;
  if (restore) {
    if (Profile::GetInt(kRecord, "IgnoreAudioCd", 0) != 1) return;
    // A failure keeps the record, so the next start tries again.
    auto ignore = media->GetIgnore();
    if (!ignore) return;
    // The list was read afresh, so entries added by others during the run survive; only the audio
    // CD type goes.
    ignore->erase(std::remove(ignore->begin(), ignore->end(), kAudioCd), ignore->end());
    if (media->SetIgnore(*ignore)) Forget("IgnoreAudioCd");
    return;
  }
  if (Profile::GetInt("Settings", "DisableAutoCD", 0) != 1) return;
  auto ignore = media->GetIgnore();
  // A type that is already on the list is the user's own choice. It is not recorded, so the
  // restore leaves it there.
  if (!ignore || Contains(*ignore, kAudioCd)) return;
  // Recorded before the write: a crash in between leaves a record without a change, and undoing
  // that removes nothing. The other order could leave a change nobody knows of.
  Record("IgnoreAudioCd", 1);
  ignore->push_back(kAudioCd);
  if (!media->SetIgnore(*ignore)) Forget("IgnoreAudioCd");
}

void DisableAutoRun() {
  IMediaHandling* media = g_backend.load();
  if (!media) return;
  // Only a setting that was read as false is overridden; one that is unreadable or already true
  // stays untouched and unrecorded.
  if (const auto never = media->GetAutorunNever(); never && !*never) {
    Record("AutorunNever", 0);
    if (!media->SetAutorunNever(true)) Forget("AutorunNever");
  }
  if (auto start = media->GetStartApp(); start && Contains(*start, kAudioCd)) {
    Record("StartAppAudioCd", 1);
    start->erase(std::remove(start->begin(), start->end(), kAudioCd), start->end());
    if (!media->SetStartApp(*start)) Forget("StartAppAudioCd");
  }
}

void RestoreAutoRun() {
  IMediaHandling* media = g_backend.load();
  if (!media) return;
  // Presence has to be tested separately, because the recorded old value is 0, the same as the
  // default GetInt would give for a missing record.
  if (Profile::HasValue(kRecord, "AutorunNever")) {
    if (media->SetAutorunNever(Profile::GetInt(kRecord, "AutorunNever", 0) != 0))
      Forget("AutorunNever");
  }
  if (Profile::GetInt(kRecord, "StartAppAudioCd", 0) == 1) {
    if (auto start = media->GetStartApp()) {
      // The type may have been put back in the meantime; the check avoids a duplicate. Otherwise
      // it returns at the end of the list, not at its former place.
      if (!Contains(*start, kAudioCd)) start->push_back(kAudioCd);
      if (media->SetStartApp(*start)) Forget("StartAppAudioCd");
    }
  }
}

// Both calls do nothing without a record. Run after the overrides it would undo them too, since
// their records look just like leftover ones.
void RepairLeftoverAutoPlayOverride() {
  SuppressAutoPlay(true);
  RestoreAutoRun();
}
