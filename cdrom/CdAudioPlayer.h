// The CD audio player that stands in for the system's CD audio device: a device per drive letter
// that plays a sector range by reading it through the CD drive object and writing the PCM to an
// audio output, with pause, resume, position (track, minutes, seconds, frames), an end
// notification, and the drive door.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CCdDrive;

// Where the player's PCM goes (16-bit little-endian). The user interface installs one over the
// desktop's sound output; tests use the null output.
class ICdAudioOutput {
public:
  virtual ~ICdAudioOutput() = default;
  virtual bool Start(int sampleRate, int channels) = 0;
  // Blocks until the output has taken the bytes or `cancel` is set; returns the bytes taken.
  virtual size_t Write(const uint8_t* data, size_t bytes, const std::atomic<bool>& cancel) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Bytes played since Start.
  virtual uint64_t PlayedBytes() const = 0;
  // Waits until everything written has been played or `cancel` is set.
  virtual void Drain(const std::atomic<bool>& cancel) = 0;
  virtual void Stop() = 0;
  // Why the last Start failed, or why the output stopped taking sound; empty when it did not.
  virtual std::string GetError() const { return {}; }
};

// Plays nothing, at the pace of a real output: `bytesPerSecond` (0 = as fast as written).
class CNullAudioOutput : public ICdAudioOutput {
public:
  explicit CNullAudioOutput(uint64_t bytesPerSecond = 176400) : m_rate(bytesPerSecond) {}
  bool Start(int sampleRate, int channels) override;
  size_t Write(const uint8_t* data, size_t bytes, const std::atomic<bool>& cancel) override;
  void Pause() override;
  void Resume() override;
  uint64_t PlayedBytes() const override;
  void Drain(const std::atomic<bool>& cancel) override;
  void Stop() override;
  uint64_t WrittenBytes() const { return m_written.load(); }

private:
  uint64_t PlayedLocked() const;
  const uint64_t m_rate;
  mutable std::mutex m_mutex;
  std::atomic<uint64_t> m_written{0};
  // Play clock: nanoseconds played before the last resume, and when it resumed.
  bool m_paused = false;
  int64_t m_playedBeforeNs = 0;
  int64_t m_resumedAtNs = 0;
};

// An output that cannot be opened, for the reason given: what a machine without a sound device
// gives the players.
class CFailingAudioOutput : public ICdAudioOutput {
public:
  explicit CFailingAudioOutput(std::string reason) : m_reason(std::move(reason)) {}
  bool Start(int, int) override { return false; }
  size_t Write(const uint8_t*, size_t, const std::atomic<bool>&) override { return 0; }
  void Pause() override {}
  void Resume() override {}
  uint64_t PlayedBytes() const override { return 0; }
  void Drain(const std::atomic<bool>&) override {}
  void Stop() override {}
  std::string GetError() const override { return m_reason; }

private:
  const std::string m_reason;
};

// Installs the factory of the player's output (nullptr: the null output at the CD rate).
void SetCdAudioOutputFactory(std::function<std::unique_ptr<ICdAudioOutput>()> factory);
// A new output from the installed factory; the program's file player plays through it as well.
std::unique_ptr<ICdAudioOutput> CreateCdAudioOutput();

// End-of-play notifications, as the main window receives them.
enum : unsigned {
  kCdNotifySuccessful = 0x01,
  kCdNotifySuperseded = 0x02,
  kCdNotifyAborted = 0x04,
  kCdNotifyFailure = 0x08,
};
// Called on the player's thread: the receiver queues what it needs to its own thread.
class ICdPlaybackListener {
public:
  virtual ~ICdPlaybackListener() = default;
  virtual void OnCdPlaybackNotify(unsigned flags, uint32_t deviceId) = 0;
};
ICdPlaybackListener* SetCdPlaybackListener(ICdPlaybackListener* listener);

// Positions in TMSF: track in the lowest byte, then minutes, seconds and frames.
constexpr uint32_t MakeTmsf(int track, int minutes, int seconds, int frames) {
  return static_cast<uint32_t>(track & 0xFF) | (static_cast<uint32_t>(minutes & 0xFF) << 8) |
         (static_cast<uint32_t>(seconds & 0xFF) << 16) | (static_cast<uint32_t>(frames & 0xFF) << 24);
}
constexpr int TmsfTrack(uint32_t v) { return static_cast<int>(v & 0xFF); }
constexpr int TmsfMinutes(uint32_t v) { return static_cast<int>((v >> 8) & 0xFF); }
constexpr int TmsfSeconds(uint32_t v) { return static_cast<int>((v >> 16) & 0xFF); }
constexpr int TmsfFrames(uint32_t v) { return static_cast<int>((v >> 24) & 0xFF); }

// The player devices, by id (0 is no device).
namespace CdPlayer {

// Opens the device of a drive letter: false when no CD drive has the letter, or when a device
// of the letter is open and either open is not shareable. `drive` reads the audio.
uint32_t Open(char letter, bool shareable, CCdDrive* drive);
// Stops what plays (the pending notification is aborted) and forgets the device.
bool Close(uint32_t id);
bool SetTimeFormatTmsf(uint32_t id);
// Plays from `from` (none: from where it stands) to `to` (none: the end of the disc). With
// `notify` the listener hears how the play ended.
bool Play(uint32_t id, std::optional<uint32_t> from, std::optional<uint32_t> to, bool notify);
bool Pause(uint32_t id);
bool Stop(uint32_t id);
// The position in TMSF; false for an unknown device.
bool GetPosition(uint32_t id, uint32_t* tmsf);
bool IsPlaying(uint32_t id);
// Why the device's last play failed in its audio output (empty when it did not); kept after
// the play has ended, until the next one starts.
std::string GetOutputError(uint32_t id);
bool IsPaused(uint32_t id);
// Opens or closes the door of the device's drive.
bool SetDoorOpen(uint32_t id, bool open);
// Number of open devices (for tests).
int OpenCount();

}  // namespace CdPlayer
