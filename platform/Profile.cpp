#include "platform/Profile.h"

#include "platform/ConfigFolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <unistd.h>

#include "platform/Utf8.h"

namespace Profile {
namespace {

// QSettings posts itself a deferred sync whenever a value changes; with an event loop running,
// that sync would run on the object's thread outside our lock. Syncing is ours (under the
// lock), so that event is dropped.
class Store : public QSettings {
public:
  explicit Store(const QString& path) : QSettings(path, QSettings::IniFormat) {}

protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::UpdateRequest) return true;
    return QSettings::event(e);
  }
};

// Writes change the values in memory at once, as the registry does; the file is written a
// moment later by a background thread, so that a burst of writes (a settings page, the list
// layouts at exit) costs one file save instead of one each. Flush, SetFile and the end of the
// program write at once.
constexpr auto kSyncDelay = std::chrono::milliseconds(300);

struct State {
  std::mutex mutex;
  std::condition_variable wake;
  std::string file;  // empty until the first use picks the default
  std::unique_ptr<Store> settings;
  bool dirty = false;    // values changed since the last save
  bool pending = false;  // a write asked the background thread for a save
  bool stopping = false;
  std::thread saver;
};

// Never destroyed: the last save runs from an exit handler, and destroying a QSettings after
// Qt's own globals at exit is not safe.
State& TheState() {
  static State* state = new State;
  return *state;
}

std::string DefaultFile() { return GetConfigFolder() + "Trackwright.ini"; }

QString ToQ(std::string_view text) {
  const std::string utf8 = Utf8::FromExternal(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQ(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

Store& Open(State& st) {
  if (st.file.empty()) st.file = DefaultFile();
  if (!st.settings) st.settings = std::make_unique<Store>(QString::fromStdString(st.file));
  return *st.settings;
}

// A QSettings object keeps the first error it met for good. A fresh object takes over with the
// same values (the unsaved ones too), so that the next save reports its own result.
void Replace(State& st) {
  std::vector<std::pair<QString, QVariant>> values;
  for (const QString& key : st.settings->allKeys()) values.emplace_back(key, st.settings->value(key));
  st.settings.reset();
  Store& fresh = Open(st);
  fresh.clear();
  for (const auto& [key, value] : values) fresh.setValue(key, value);
  st.dirty = true;
}

// Saves the changed values to the file; caller holds the lock.
bool SaveLocked(State& st) {
  if (!st.settings || !st.dirty) return true;
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(st.file).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  st.settings->sync();
  // The deferred sync QSettings posted is moot now; in a thread without an event loop it would
  // only pile up.
  QCoreApplication::removePostedEvents(st.settings.get(), QEvent::UpdateRequest);
  st.dirty = false;
  const QSettings::Status status = st.settings->status();
  if (status == QSettings::NoError) return true;
  // Kept for the next write, flush or the end of the program.
  Replace(st);
  // A format error is about what was read; the file was still written (in proper form).
  return status != QSettings::AccessError;
}

void SaveAtExit() {
  State& st = TheState();
  std::unique_lock lock(st.mutex);
  st.stopping = true;
  st.wake.notify_all();
  if (st.saver.joinable()) {
    lock.unlock();
    st.saver.join();
    lock.lock();
  }
  SaveLocked(st);
}

void SaverLoop(State& st) {
  std::unique_lock lock(st.mutex);
  while (!st.stopping) {
    st.wake.wait(lock, [&] { return st.pending || st.stopping; });
    if (st.stopping) break;
    // Let the rest of a burst of writes come in first.
    st.wake.wait_for(lock, kSyncDelay, [&] { return st.stopping; });
    st.pending = false;
    SaveLocked(st);
  }
}

// Records a change; caller holds the lock.
void Changed(State& st) {
  st.dirty = true;
  if (!st.saver.joinable() && !st.stopping) {
    // The first change is saved at once, so that every Qt global a save uses exists before the
    // exit handler is registered; it then runs before they are destroyed.
    SaveLocked(st);
    std::atexit(SaveAtExit);
    st.saver = std::thread(SaverLoop, std::ref(st));
    return;
  }
  st.pending = true;
  st.wake.notify_all();
}

// "Sect\Sub" plus the value name: the path components, empty ones dropped. A '/' in a name
// separates as well, since QSettings cannot hold it inside a name.
std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

// The stored spelling of the name among the given ones (compared ignoring case), or a null
// string when there is none.
QString FindName(const QStringList& names, std::string_view want) {
  for (const QString& n : names)
    if (Utf8::EqualsNoCase(FromQ(n), want)) return n;
  return {};
}

// Opens the groups of a section on the settings object, reusing the stored spelling of each
// existing group; closes them again when it goes.
class GroupPath {
public:
  explicit GroupPath(QSettings& s) : m_settings(s) {}
  ~GroupPath() {
    while (m_depth-- > 0) m_settings.endGroup();
  }
  GroupPath(const GroupPath&) = delete;
  GroupPath& operator=(const GroupPath&) = delete;

  // Enters every component; with create false, stops (false) at the first missing one.
  bool Enter(const std::vector<std::string>& components, bool create) {
    for (const std::string& c : components) {
      QString name = FindName(m_settings.childGroups(), c);
      if (name.isNull()) {
        if (!create) return false;
        name = ToQ(c);
      }
      m_settings.beginGroup(name);
      ++m_depth;
    }
    return true;
  }

private:
  QSettings& m_settings;
  int m_depth = 0;
};

// Runs f inside every group path whose names match the components ignoring case (a damaged or
// hand-edited file may spell a section in two ways); true when any f answered true.
template <class F>
bool InEverySpelling(QSettings& s, const std::vector<std::string>& components, size_t depth, F&& f) {
  if (depth == components.size()) return f();
  bool any = false;
  for (const QString& group : s.childGroups()) {
    if (!Utf8::EqualsNoCase(FromQ(group), components[depth])) continue;
    s.beginGroup(group);
    any = InEverySpelling(s, components, depth + 1, f) || any;
    s.endGroup();
  }
  return any;
}

// Removes every entry of the names that matches want ignoring case.
bool RemoveEverySpelling(QSettings& s, const QStringList& names, std::string_view want) {
  bool any = false;
  for (const QString& n : names)
    if (Utf8::EqualsNoCase(FromQ(n), want)) {
      s.remove(n);
      any = true;
    }
  return any;
}

struct Path {
  std::vector<std::string> groups;
  std::string name;
  bool valid = false;
};

Path MakePath(const std::string& section, const std::string& name) {
  Path p;
  p.groups = Split(section);
  std::vector<std::string> nameParts = Split(name);
  if (nameParts.empty()) return p;
  p.name = nameParts.back();
  nameParts.pop_back();
  p.groups.insert(p.groups.end(), nameParts.begin(), nameParts.end());
  p.valid = true;
  return p;
}

std::optional<QVariant> Read(const std::string& section, const std::string& name) {
  const Path p = MakePath(section, name);
  if (!p.valid) return std::nullopt;
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  Store& s = Open(st);
  GroupPath g(s);
  if (!g.Enter(p.groups, false)) return std::nullopt;
  const QString key = FindName(s.childKeys(), p.name);
  if (key.isNull()) return std::nullopt;
  return s.value(key);
}

bool Write(const std::string& section, const std::string& name, const QVariant& value) {
  const Path p = MakePath(section, name);
  if (!p.valid) return false;
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  Store& s = Open(st);
  {
    GroupPath g(s);
    g.Enter(p.groups, true);
    QString key = FindName(s.childKeys(), p.name);
    if (key.isNull()) key = ToQ(p.name);
    s.setValue(key, value);
  }
  Changed(st);
  return true;
}

// Plain decimal text, optional sign, within the range of int.
std::optional<int> ParseInt(const QString& text) {
  const std::string s = FromQ(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  long long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    n = n * 10 + (s[i] - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) n = -n;
  if (n < INT_MIN || n > INT_MAX) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace

void SetFile(const std::string& path) {
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  SaveLocked(st);
  st.settings.reset();
  st.dirty = false;
  st.file = path;
}

std::string GetFile() {
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  if (st.file.empty()) st.file = DefaultFile();
  return st.file;
}

int GetInt(const std::string& section, const std::string& name, int defaultValue) {
  const std::optional<QVariant> v = Read(section, name);
  if (!v) return defaultValue;
  switch (v->typeId()) {
  case QMetaType::QString: {
    const std::optional<int> n = ParseInt(v->toString());
    return n ? *n : defaultValue;
  }
  case QMetaType::Int:  // a value written in this process, not yet read back as text
    return v->toInt();
  default:  // binary, lists and anything else is not an integer
    return defaultValue;
  }
}

bool WriteInt(const std::string& section, const std::string& name, int value) {
  return Write(section, name, QVariant(value));
}

std::string GetString(const std::string& section, const std::string& name,
                      const std::string& defaultValue) {
  const std::optional<QVariant> v = Read(section, name);
  if (!v) return defaultValue;
  switch (v->typeId()) {
  case QMetaType::QString:
    return FromQ(v->toString());
  case QMetaType::Int:
    return std::to_string(v->toInt());
  case QMetaType::QStringList:  // a hand-written value with bare commas
    return FromQ(v->toStringList().join(QStringLiteral(", ")));
  default:  // binary values are not texts
    return defaultValue;
  }
}

bool WriteString(const std::string& section, const std::string& name, const std::string& value) {
  // QSettings writes a QString with commas quoted, so it reads back as one text, not a list.
  return Write(section, name, QVariant(ToQ(value)));
}

std::optional<std::vector<uint8_t>> GetBinary(const std::string& section, const std::string& name) {
  const std::optional<QVariant> v = Read(section, name);
  if (!v || v->typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray bytes = v->toByteArray();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  return std::vector<uint8_t>(data, data + bytes.size());
}

bool WriteBinary(const std::string& section, const std::string& name, const void* data,
                 size_t size) {
  const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  return Write(section, name, QVariant(bytes));
}

bool HasValue(const std::string& section, const std::string& name) {
  return Read(section, name).has_value();
}

bool DeleteValue(const std::string& section, const std::string& name) {
  const Path p = MakePath(section, name);
  if (!p.valid) return false;
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  Store& s = Open(st);
  // Every spelling goes: one left behind would be read in its place.
  if (!InEverySpelling(s, p.groups, 0, [&] { return RemoveEverySpelling(s, s.childKeys(), p.name); }))
    return false;
  Changed(st);
  return true;
}

bool DeleteSection(const std::string& section) {
  std::vector<std::string> groups = Split(section);
  if (groups.empty()) return false;
  const std::string last = groups.back();
  groups.pop_back();
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  Store& s = Open(st);
  // Every spelling goes, with its values and sub-sections: one left behind would be read in its
  // place.
  if (!InEverySpelling(s, groups, 0, [&] { return RemoveEverySpelling(s, s.childGroups(), last); }))
    return false;
  Changed(st);
  return true;
}

std::vector<std::string> GetValueNames(const std::string& section) {
  std::vector<std::string> names;
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  Store& s = Open(st);
  GroupPath g(s);
  if (!g.Enter(Split(section), false)) return names;
  for (const QString& k : s.childKeys()) names.push_back(FromQ(k));
  return names;
}

bool Flush() {
  State& st = TheState();
  std::lock_guard lock(st.mutex);
  return SaveLocked(st);
}

}  // namespace Profile
