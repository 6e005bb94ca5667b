// The program's own file player: decodes a WAV, MP3, OGG or WMA file on a thread of its own and
// writes the PCM to the audio output, with pause, seek, position and length.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ICdAudioOutput;

// 16-bit PCM of a file, read from its start.
class IPcmDecoder {
public:
  virtual ~IPcmDecoder() = default;
  // false with the reason when the file cannot be played.
  virtual bool Open(const std::string& path, std::string& error) = 0;
  virtual int SampleRate() const = 0;
  virtual int Channels() const = 0;
  // Sample frames in the file; 0 when unknown.
  virtual uint64_t TotalFrames() const = 0;
  // Up to `bytes` of interleaved 16-bit little-endian PCM; 0 at the end.
  virtual size_t Read(uint8_t* buffer, size_t bytes) = 0;
};

// The decoder for the file's extension; null for a kind the player does not know.
std::unique_ptr<IPcmDecoder> CreatePcmDecoder(const std::string& path);

class CFilePlayer {
public:
  CFilePlayer();
  ~CFilePlayer();
  CFilePlayer(const CFilePlayer&) = delete;
  CFilePlayer& operator=(const CFilePlayer&) = delete;

  // Plays the file from `fromMs`; false with the reason (Error()) when it cannot.
  bool Play(const std::string& path, int64_t fromMs = 0);
  void TogglePause();
  void Stop();
  bool Seek(int64_t ms);
  bool IsPlaying() const;
  bool IsPaused() const { return m_paused; }
  int64_t PositionMs() const;
  int64_t LengthMs() const { return m_lengthMs; }
  int SampleRate() const { return m_rate; }
  int Channels() const { return m_channels; }
  const std::string& Error() const { return m_error; }

private:
  void Run(std::unique_ptr<IPcmDecoder> decoder, uint64_t skipFrames);

  std::string m_path;
  std::string m_error;
  std::unique_ptr<ICdAudioOutput> m_output;
  std::thread m_thread;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_done{true};
  bool m_paused = false;
  int m_rate = 0;
  int m_channels = 0;
  int64_t m_lengthMs = 0;
  int64_t m_startMs = 0;
};
