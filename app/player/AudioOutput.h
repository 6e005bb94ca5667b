// The desktop's sound output (Qt Multimedia) behind the players' output interface. The sink
// lives on a thread of its own with an event loop and pulls from a small buffer that Write
// fills, so the playing thread never waits for the main thread.
#pragma once

#include <memory>

#include "cdrom/CdAudioPlayer.h"

class CQtAudioOutput : public ICdAudioOutput {
public:
  CQtAudioOutput();
  ~CQtAudioOutput() override;
  // false when the desktop has no output device or refuses the format.
  bool Start(int sampleRate, int channels) override;
  size_t Write(const uint8_t* data, size_t bytes, const std::atomic<bool>& cancel) override;
  void Pause() override;
  void Resume() override;
  uint64_t PlayedBytes() const override;
  void Drain(const std::atomic<bool>& cancel) override;
  void Stop() override;
  std::string GetError() const override;

private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// Installs the desktop output as the players' output (at start-up of the program).
void InstallDesktopAudioOutput();
