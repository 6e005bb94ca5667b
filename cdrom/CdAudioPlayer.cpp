/*
 * Plays CD audio in software: a play runs on its own thread, which reads sectors as PCM in chunks
 * and feeds them to an audio output. The position comes from the bytes the output reports as
 * played, not from what has been read. Commands look the device up in a table and hold its command
 * mutex; those that change playback first end the running play and join its thread. Flags shared
 * by that thread and the commands keep each play to at most one notification. Without an output
 * from the factory, a silent one takes the data.
 */
#include "cdrom/CdAudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "cdrom/CdAccess.h"
#include "cdrom/CdDrive.h"
#include "cdrom/MmcCommands.h"
#include "platform/ScsiDevice.h"

namespace {

// The steady clock keeps a change of the system time from moving the playback position.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---- null output ----

bool CNullAudioOutput::Start(int, int) {
  std::lock_guard lock(m_mutex);
  m_written = 0;
  m_paused = false;
  m_playedBeforeNs = 0;
  m_resumedAtNs = NowNs();
  return true;
}

// The caller holds m_mutex. m_rate is in bytes per second, and 0 means that whatever is written
// counts as played at once. Otherwise the time run before the last pause plus the current stretch
// is turned into bytes: 500 ms at 176400 gives 88200. The cap is needed because the clock runs on
// when the data has run out.
uint64_t CNullAudioOutput::PlayedLocked() const {
  const uint64_t written = m_written.load();
  if (m_rate == 0) return written;
  const int64_t ns = m_playedBeforeNs + (m_paused ? 0 : NowNs() - m_resumedAtNs);
  const auto clock = static_cast<uint64_t>(static_cast<long double>(ns) * m_rate / 1e9L);
  return std::min(clock, written);
}

uint64_t CNullAudioOutput::PlayedBytes() const {
  std::lock_guard lock(m_mutex);
  return PlayedLocked();
}

size_t CNullAudioOutput::Write(const uint8_t*, size_t bytes, const std::atomic<bool>& cancel) {
  // The limit grows to the block size, or a large block could never fit. At 176400 bytes per
  // second a quarter second is 44100 bytes, so a block of 89376 waits until everything before it
  // has been played.
  if (m_rate > 0) {
    // Keep at most a quarter of a second queued, as a sound device's buffer would.
    const uint64_t queueLimit = std::max<uint64_t>(m_rate / 4, bytes);
    for (;;) {
      {
        std::lock_guard lock(m_mutex);
        const uint64_t written = m_written.load();
        const uint64_t played = PlayedLocked();
        // Without this restart the idle time would count as playing time, and the next block would
        // seem played as soon as it was written.
        if (!m_paused && played >= written) {
          // Ran dry: the clock starts again from what was played.
          m_playedBeforeNs = static_cast<int64_t>(static_cast<long double>(written) * 1e9L / m_rate);
          m_resumedAtNs = NowNs();
        }
        if (written - PlayedLocked() + bytes <= queueLimit) break;
      }
      // While paused the queue does not shrink, so only a resume or a cancel ends the wait.
      if (cancel.load()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  m_written += bytes;
  return bytes;
}

void CNullAudioOutput::Pause() {
  std::lock_guard lock(m_mutex);
  if (m_paused) return;
  m_playedBeforeNs += NowNs() - m_resumedAtNs;
  m_paused = true;
}

void CNullAudioOutput::Resume() {
  std::lock_guard lock(m_mutex);
  if (!m_paused) return;
  m_resumedAtNs = NowNs();
  m_paused = false;
}

void CNullAudioOutput::Drain(const std::atomic<bool>& cancel) {
  while (!cancel.load() && PlayedBytes() < m_written.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Freezing the clock keeps PlayedBytes readable after the stop; the counters go back to zero in
// Start.
void CNullAudioOutput::Stop() { Pause(); }

// ---- devices ----

namespace {

std::mutex g_factoryMutex;
std::function<std::unique_ptr<ICdAudioOutput>()> g_factory;
std::atomic<ICdPlaybackListener*> g_listener{nullptr};

// The factory runs under g_factoryMutex, which is not recursive, so it must not call
// CreateCdAudioOutput or SetCdAudioOutputFactory itself.
std::unique_ptr<ICdAudioOutput> MakeOutput() {
  std::lock_guard lock(g_factoryMutex);
  if (g_factory) {
    if (auto out = g_factory()) return out;
  }
  return std::make_unique<CNullAudioOutput>();
}

// Runs on the play thread when a play ends by itself, else on the thread of the command. On the
// play thread a listener must not call or wait for commands of the same device: EndPlay may hold
// the command mutex while it joins this thread.
void Notify(unsigned flags, uint32_t id) {
  if (ICdPlaybackListener* l = g_listener.load()) l->OnCdPlaybackNotify(flags, id);
}

// 38 sectors of 2352 bytes are 89376 bytes; at 75 sectors a second that is 0.51 s.
constexpr int kChunkSectors = 38;  // about half a second per read

struct PlayState {
  int startLba = 0;
  int endLba = 0;
  bool notify = false;
  std::unique_ptr<ICdAudioOutput> output;
  std::thread thread;
  // `cancel` ends the play loop and the waits in the output; `stop` is the separate flag handed to
  // the drive read.
  std::atomic<bool> cancel{false};
  CdStopFlag stop{0};
  // Whoever sets it first (the thread at the end, or a command that interrupts) sends the
  // notification.
  std::atomic<bool> settled{false};
  // Set after reachedLba and outputError, so a reader must see it true before using either of
  // them.
  std::atomic<bool> finished{false};
  std::atomic<int> reachedLba{0};  // where a finished play stopped
  std::string outputError;         // written by the thread before `finished`

  // The thread works on a raw pointer to this object, so it must be joined before the members go.
  ~PlayState() {
    cancel = true;
    stop = 1;
    if (thread.joinable()) thread.join();
  }
};

struct Device {
  std::recursive_mutex commands;  // one command at a time on a device
  uint32_t id = 0;
  char letter = 0;
  bool shareable = true;
  // Borrowed, not owned: it must outlive the device, since the play thread reads through it.
  CCdDrive* drive = nullptr;
  CdDeviceDescriptor descriptor;
  std::vector<int> trackStarts;  // the table of contents when the last command read it
  int leadOut = 0;
  int positionLba = 0;  // where the device stands while nothing plays
  bool paused = false;
  // A play that ended by itself stays here, marked finished, until the next command that calls
  // EndPlay.
  std::unique_ptr<PlayState> play;
  std::string outputError;  // of the last play that ended
};

std::mutex g_devicesMutex;
std::map<uint32_t, std::shared_ptr<Device>> g_devices;
uint32_t g_nextId = 1;

// The returned share keeps the device alive for a running command even if Close takes it out of
// the table meanwhile.
std::shared_ptr<Device> Find(uint32_t id) {
  std::lock_guard lock(g_devicesMutex);
  auto it = g_devices.find(id);
  return it == g_devices.end() ? nullptr : it->second;
}

void ReadToc(Device& d) {
  d.trackStarts.clear();
  d.leadOut = 0;
  if (!d.drive) return;
  const int n = d.drive->GetTrackCount();
  for (int t = 1; t <= n && t <= 100; ++t) d.trackStarts.push_back(d.drive->GetTrackStart(t));
  d.leadOut = n > 0 ? d.drive->GetTrackEnd(n) : 0;
}

// With track 2 starting at sector 15000, track 2 1:02.10 gives 15000 + 62 * 75 + 10 = 19660. An
// unknown track gives -1; the time is not checked against the track's length.
int TmsfToLba(const Device& d, uint32_t tmsf) {
  const int track = TmsfTrack(tmsf);
  if (track < 1 || track > static_cast<int>(d.trackStarts.size())) return -1;
  return d.trackStarts[track - 1] +
         (TmsfMinutes(tmsf) * 60 + TmsfSeconds(tmsf)) * 75 + TmsfFrames(tmsf);
}

// Takes the last track that starts at or before the sector, and track 1 at 0:00.00 for a sector
// before the first. With track 2 at 15000, sector 19660 is 4660 sectors in: 1 minute, 2 seconds,
// 10 frames. Without a table of contents the result is 0.
uint32_t LbaToTmsf(const Device& d, int lba) {
  if (d.trackStarts.empty()) return 0;
  int track = 1;
  for (size_t i = 0; i < d.trackStarts.size(); ++i) {
    if (lba >= d.trackStarts[i]) track = static_cast<int>(i) + 1;
  }
  const int rel = std::max(0, lba - d.trackStarts[track - 1]);
  return MakeTmsf(track, rel / 4500, (rel / 75) % 60, rel % 75);
}

// Called while the play thread is writing, so an output must allow PlayedBytes alongside Write.
// Only whole sectors count.
int CurrentLba(const Device& d) {
  if (!d.play) return d.positionLba;
  if (d.play->finished.load()) return d.play->reachedLba.load();
  const uint64_t played = d.play->output ? d.play->output->PlayedBytes() : 0;
  return std::min(d.play->endLba, d.play->startLba + static_cast<int>(played / kCdSectorBytes));
}

// The output's reason, or a general one when it gives none.
std::string OutputError(const ICdAudioOutput& output) {
  const std::string reason = output.GetError();
  return reason.empty() ? "the audio output gives no reason" : reason;
}

void RunPlay(uint32_t id, CCdDrive* drive, PlayState* p) {
  bool failed = false;
  int lba = p->startLba;
  if (!p->output->Start(44100, 2)) {
    // Nothing would take the sound: the play ends at once instead of waiting for ever.
    p->outputError = OutputError(*p->output);
    failed = true;
  }
  while (!failed && lba < p->endLba && !p->cancel.load()) {
    const int n = std::min(kChunkSectors, p->endLba - lba);
    size_t size = static_cast<size_t>(n) * kCdSectorBytes;
    std::unique_ptr<uint8_t[]> pcm =
        drive ? drive->ReadToMemory(lba, lba + n, nullptr, &p->stop, false, 1, &size) : nullptr;
    if (!pcm) {
      // A read that was broken off by a command is not a failure.
      failed = !p->cancel.load();
      break;
    }
    if (p->output->Write(pcm.get(), size, p->cancel) < size && !p->cancel.load()) {
      p->outputError = OutputError(*p->output);
      failed = true;
      break;
    }
    lba += n;
  }
  if (!failed && !p->cancel.load()) p->output->Drain(p->cancel);
  if (p->cancel.load()) return;  // the command that cancelled settles the play
  // After a failure this is the start of the chunk that was not delivered. A play from 1000 to
  // 1100 goes in chunks of 38, 38 and 24 sectors; if the third fails, the position is 1076.
  p->reachedLba = failed ? lba : p->endLba;
  p->finished = true;
  if (!p->settled.exchange(true) && p->notify) {
    Notify(failed ? kCdNotifyFailure : kCdNotifySuccessful, id);
  }
}

// Ends what plays; the pending notification, if any, gets `flags`.
void EndPlay(Device& d, unsigned flags) {
  if (!d.play) return;
  PlayState& p = *d.play;
  // Taken before the cancel, because a cancelled thread leaves no reachedLba. If the thread still
  // finished by itself, its own figure is used below.
  const int at = CurrentLba(d);
  p.cancel = true;
  p.stop = 1;
  if (p.thread.joinable()) p.thread.join();
  if (p.output) p.output->Stop();
  d.positionLba = p.finished.load() ? p.reachedLba.load() : at;
  d.outputError = p.finished.load() ? p.outputError : std::string();
  if (!p.settled.exchange(true) && p.notify) Notify(flags, d.id);
  d.play.reset();
}

}  // namespace

std::unique_ptr<ICdAudioOutput> CreateCdAudioOutput() { return MakeOutput(); }

void SetCdAudioOutputFactory(std::function<std::unique_ptr<ICdAudioOutput>()> factory) {
  std::lock_guard lock(g_factoryMutex);
  g_factory = std::move(factory);
}

ICdPlaybackListener* SetCdPlaybackListener(ICdPlaybackListener* listener) {
  // The exchange does not wait for a call in progress, so the old listener must stay alive until
  // that call has returned.
  return g_listener.exchange(listener);
}

namespace CdPlayer {

uint32_t Open(char letter, bool shareable, CCdDrive* drive) {
  const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
  CdDeviceDescriptor found;
  bool exists = false;
  for (const CdDeviceDescriptor& c : EnumerateCdDevices()) {
    if (c.letter == upper) {
      found = c;
      exists = true;
      break;
    }
  }
  if (!exists) return 0;
  std::lock_guard lock(g_devicesMutex);
  for (const auto& [id, d] : g_devices) {
    // One exclusive opening, the old or the new, is enough to refuse a second one of the same
    // drive.
    if (d->letter == upper && (!shareable || !d->shareable)) return 0;
  }
  auto d = std::make_shared<Device>();
  d->id = g_nextId++;
  // 0 is the failure result, so it is not given out as an id.
  if (g_nextId == 0) g_nextId = 1;
  d->letter = upper;
  d->shareable = shareable;
  d->drive = drive;
  d->descriptor = found;
  g_devices[d->id] = d;
  return d->id;
}

bool Close(uint32_t id) {
  std::shared_ptr<Device> d;
  {
    std::lock_guard lock(g_devicesMutex);
    auto it = g_devices.find(id);
    if (it == g_devices.end()) return false;
    d = it->second;
    g_devices.erase(it);
  }
  // The table mutex is already released here, as EndPlay may wait for the thread and call the
  // listener.
  std::lock_guard commands(d->commands);
  EndPlay(*d, kCdNotifyAborted);
  return true;
}

bool SetTimeFormatTmsf(uint32_t id) { return Find(id) != nullptr; }

// The old play is superseded even when the new range then proves invalid. The end is exclusive and
// cut to the lead-out. Without a start the play goes on from the current position, or from the
// first track when that lies outside the disc, as after a play to the lead-out.
bool Play(uint32_t id, std::optional<uint32_t> from, std::optional<uint32_t> to, bool notify) {
  std::shared_ptr<Device> d = Find(id);
  if (!d) return false;
  std::lock_guard commands(d->commands);
  const int here = CurrentLba(*d);
  EndPlay(*d, kCdNotifySuperseded);
  ReadToc(*d);
  if (d->trackStarts.empty()) return false;
  int start = here;
  if (from) start = TmsfToLba(*d, *from);
  if (!from && (start < d->trackStarts.front() || start >= d->leadOut)) start = d->trackStarts.front();
  int end = to ? TmsfToLba(*d, *to) : d->leadOut;
  if (start < 0 || end < 0) return false;
  end = std::min(end, d->leadOut);
  d->paused = false;
  // An empty range succeeds without a thread; the notification goes out before the call returns.
  if (start >= end) {
    d->positionLba = start;
    if (notify) Notify(kCdNotifySuccessful, id);
    return true;
  }
  auto p = std::make_unique<PlayState>();
  p->startLba = start;
  p->endLba = end;
  p->notify = notify;
  p->output = MakeOutput();
  // Moving the unique_ptr leaves the object where it is, so the thread's pointer stays valid. The
  // id and drive are copied so that the thread needs nothing from Device.
  PlayState* raw = p.get();
  CCdDrive* drive = d->drive;
  p->thread = std::thread([id, drive, raw] { RunPlay(id, drive, raw); });
  d->play = std::move(p);
  return true;
}

bool Pause(uint32_t id) {
  std::shared_ptr<Device> d = Find(id);
  if (!d) return false;
  std::lock_guard commands(d->commands);
  // The position is kept; a play without a start position goes on from it.
  EndPlay(*d, kCdNotifyAborted);
  // The old end is not kept: a later play without an end runs to the lead-out.
  d->paused = true;
  return true;
}

bool Stop(uint32_t id) {
  std::shared_ptr<Device> d = Find(id);
  if (!d) return false;
  std::lock_guard commands(d->commands);
  // The position is kept here too; only the paused flag differs from Pause.
  EndPlay(*d, kCdNotifyAborted);
  d->paused = false;
  return true;
}

bool GetPosition(uint32_t id, uint32_t* tmsf) {
  std::shared_ptr<Device> d = Find(id);
  if (!d || !tmsf) return false;
  std::lock_guard commands(d->commands);
  // Play refreshes the table, so it is read here only when still empty.
  if (d->trackStarts.empty()) ReadToc(*d);
  *tmsf = LbaToTmsf(*d, CurrentLba(*d));
  return true;
}

bool IsPlaying(uint32_t id) {
  std::shared_ptr<Device> d = Find(id);
  if (!d) return false;
  std::lock_guard commands(d->commands);
  return d->play && !d->play->finished.load();
}

std::string GetOutputError(uint32_t id) {
  std::shared_ptr<Device> d = Find(id);
  if (!d) return {};
  std::lock_guard commands(d->commands);
  // The thread may still be writing the text until `finished` is set, so a running play reports
  // none.
  if (d->play) return d->play->finished.load() ? d->play->outputError : std::string();
  return d->outputError;
}

bool IsPaused(uint32_t id) {
  std::shared_ptr<Device> d = Find(id);
  if (!d) return false;
  std::lock_guard commands(d->commands);
  return d->paused;
}

bool SetDoorOpen(uint32_t id, bool open) {
  std::shared_ptr<Device> d = Find(id);
  if (!d) return false;
  std::lock_guard commands(d->commands);
  // The play thread must be off the drive before the tray command is sent.
  EndPlay(*d, kCdNotifyAborted);
  int error = 0;
  std::unique_ptr<ScsiDevice> device = OpenScsiDevice(d->descriptor, &error);
  if (!device) return false;
  // START STOP UNIT with the eject bit: start 0 opens the tray, start 1 closes it.
  const uint8_t loadEject = open ? 0x02 : 0x03;
  const uint8_t cdb[6] = {mmc::kStartStopUnit, 0, 0, 0, loadEject, 0};
  return device->Execute(cdb, ScsiDirection::None, nullptr, 0, 20000).Ok();
}

int OpenCount() {
  std::lock_guard lock(g_devicesMutex);
  return static_cast<int>(g_devices.size());
}

}  // namespace CdPlayer
