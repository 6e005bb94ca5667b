#include "app/player/FilePlayer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/WavReader.h"
#include "cdrom/CdAudioPlayer.h"
#include "core/Str.h"

namespace {

class CWavDecoder : public IPcmDecoder {
public:
  bool Open(const std::string& path, std::string& error) override {
    switch (m_reader.Open(path.c_str())) {
      case CWavReader::OpenResult::Ok: break;
      case CWavReader::OpenResult::CannotOpen: error = "the file cannot be opened"; return false;
      default: error = m_reader.Error(); return false;
    }
    const WavLayout& l = m_reader.Layout();
    m_eight = l.bitsPerSample == 8;
    return true;
  }
  int SampleRate() const override { return static_cast<int>(m_reader.Layout().sampleRate); }
  int Channels() const override { return m_reader.Layout().channels; }
  uint64_t TotalFrames() const override {
    const WavLayout& l = m_reader.Layout();
    return l.blockAlign ? l.dataSize / l.blockAlign : 0;
  }
  size_t Read(uint8_t* buffer, size_t bytes) override {
    if (!m_eight) return m_reader.Read(buffer, bytes & ~size_t{1});
    // 8-bit samples are unsigned; the output takes signed 16-bit ones.
    std::vector<uint8_t> raw(bytes / 2);
    const size_t n = m_reader.Read(raw.data(), raw.size());
    for (size_t i = 0; i < n; ++i) {
      const int16_t v = static_cast<int16_t>((raw[i] - 128) << 8);
      buffer[2 * i] = static_cast<uint8_t>(v & 0xFF);
      buffer[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    return n * 2;
  }

private:
  CWavReader m_reader;
  bool m_eight = false;
};

std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  CStr ext(path.substr(dot + 1).c_str());
  ext.MakeLower();
  return ext.GetText();
}

constexpr size_t kChunkBytes = 16384;

}  // namespace

std::unique_ptr<IPcmDecoder> CreatePcmDecoder(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "wav") return std::make_unique<CWavDecoder>();
  return nullptr;
}

CFilePlayer::CFilePlayer() = default;

CFilePlayer::~CFilePlayer() { Stop(); }

bool CFilePlayer::Play(const std::string& path, int64_t fromMs) {
  Stop();
  m_error.clear();
  std::unique_ptr<IPcmDecoder> decoder = CreatePcmDecoder(path);
  if (!decoder) {
    m_error = "the player does not know this kind of file";
    return false;
  }
  if (!decoder->Open(path, m_error)) return false;
  m_rate = decoder->SampleRate();
  m_channels = decoder->Channels();
  if (m_rate <= 0 || m_channels <= 0) {
    m_error = "the file holds no audio";
    return false;
  }
  m_lengthMs = static_cast<int64_t>(decoder->TotalFrames() * 1000 / static_cast<uint64_t>(m_rate));
  fromMs = std::clamp<int64_t>(fromMs, 0, std::max<int64_t>(0, m_lengthMs));
  m_output = CreateCdAudioOutput();
  if (!m_output || !m_output->Start(m_rate, m_channels)) {
    m_output.reset();
    m_error = "no audio output device is available";
    return false;
  }
  m_path = path;
  m_startMs = fromMs;
  m_paused = false;
  m_cancel = false;
  m_done = false;
  const uint64_t skip = static_cast<uint64_t>(fromMs) * static_cast<uint64_t>(m_rate) / 1000;
  m_thread = std::thread(&CFilePlayer::Run, this, std::move(decoder), skip);
  return true;
}

void CFilePlayer::Run(std::unique_ptr<IPcmDecoder> decoder, uint64_t skipFrames) {
  std::vector<uint8_t> buffer(kChunkBytes);
  const size_t frameBytes = static_cast<size_t>(m_channels) * 2;
  uint64_t skipBytes = skipFrames * frameBytes;
  while (!m_cancel) {
    const size_t n = decoder->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    size_t offset = 0;
    if (skipBytes > 0) {
      offset = static_cast<size_t>(std::min<uint64_t>(skipBytes, n));
      skipBytes -= offset;
    }
    if (offset < n) m_output->Write(buffer.data() + offset, n - offset, m_cancel);
  }
  if (!m_cancel) m_output->Drain(m_cancel);
  m_done = true;
}

void CFilePlayer::TogglePause() {
  if (!m_output || m_done) return;
  m_paused = !m_paused;
  if (m_paused) m_output->Pause(); else m_output->Resume();
}

void CFilePlayer::Stop() {
  m_cancel = true;
  if (m_output) m_output->Resume();  // a paused output must not hold the writer
  if (m_thread.joinable()) m_thread.join();
  if (m_output) m_output->Stop();
  m_output.reset();
  m_done = true;
  m_paused = false;
}

bool CFilePlayer::Seek(int64_t ms) {
  if (m_path.empty()) return false;
  const bool paused = m_paused;
  const std::string path = m_path;
  if (!Play(path, ms)) return false;
  if (paused) TogglePause();
  return true;
}

bool CFilePlayer::IsPlaying() const { return m_output && !m_done; }

int64_t CFilePlayer::PositionMs() const {
  if (!m_output || m_rate <= 0 || m_channels <= 0) return 0;
  const uint64_t frames = m_output->PlayedBytes() / (static_cast<uint64_t>(m_channels) * 2);
  return std::min<int64_t>(m_lengthMs, m_startMs + static_cast<int64_t>(frames * 1000 / static_cast<uint64_t>(m_rate)));
}
