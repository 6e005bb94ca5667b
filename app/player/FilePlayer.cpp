/*
 * Plays an audio file by pulling 16-bit PCM from a decoder chosen by extension and pushing it to
 * an audio output. Play opens both on the caller's thread, then hands the decoder to Run on a
 * worker thread, which loops until the data ends or m_cancel is set. The two threads share
 * m_output and the atomic flags m_cancel and m_done. The worker must be joined before the output
 * is released or the format fields change, so Play, Seek and the destructor all go through Stop.
 */
#include "app/player/FilePlayer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "audio/AudioSource.h"
#include "audio/WmaCodec.h"
#include "cdrom/CdAudioPlayer.h"
#include "core/Str.h"

namespace {

// WAV through libsndfile and MP3 (or anything an input plug-in takes) through the audio sources.
class CSourceDecoder : public IPcmDecoder {
public:
  bool Open(const std::string& path, std::string& error) override {
    m_source = CreateAudioSource(CStr(path.c_str()));
    if (!m_source || !m_source->Open(CStr(path.c_str()))) {
      error = m_source && !m_source->Error().empty() ? m_source->Error() : "the file cannot be decoded";
      return false;
    }
    // Run and PositionMs count two bytes per sample, so any other width is refused here.
    if (m_source->bitsPerSample != 16) {
      error = "the decoder delivers no 16-bit samples";
      return false;
    }
    return true;
  }
  int SampleRate() const override { return m_source->sampleRate; }
  int Channels() const override { return m_source->channels; }
  uint64_t TotalFrames() const override {
    // Milliseconds to frames: 2500 ms at 44100 Hz give 110250. A negative duration becomes 0, the
    // value for an unknown length.
    return static_cast<uint64_t>(std::max(0, m_source->GetDurationMs())) * static_cast<uint64_t>(SampleRate()) / 1000;
  }
  size_t Read(uint8_t* buffer, size_t bytes) override {
    const long n = m_source->Read(buffer, static_cast<int>(bytes));
    // An error and the end of the data both come back as 0, which ends the loop in Run.
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  ~CSourceDecoder() override {
    if (m_source) m_source->Close();
  }

private:
  std::unique_ptr<CAudioSource> m_source;
};

// What the decoders that read a format themselves know of the stream once it is open.
class CStreamDecoder : public IPcmDecoder {
public:
  int SampleRate() const override { return m_rate; }
  int Channels() const override { return m_channels; }
  uint64_t TotalFrames() const override { return m_frames; }

protected:
  bool m_open = false;
  int m_rate = 0;
  int m_channels = 0;
  uint64_t m_frames = 0;
};

class COggDecoder : public CStreamDecoder {
public:
  ~COggDecoder() override {
    if (m_open) ov_clear(&m_file);
  }
  bool Open(const std::string& path, std::string& error) override {
    if (ov_fopen(path.c_str(), &m_file) != 0) {
      error = "the file is no Ogg Vorbis stream";
      return false;
    }
    m_open = true;
    const vorbis_info* info = ov_info(&m_file, -1);
    m_rate = info ? static_cast<int>(info->rate) : 0;
    m_channels = info ? info->channels : 0;
    const ogg_int64_t total = ov_pcm_total(&m_file, -1);
    // vorbisfile reports a negative total for a stream it cannot seek; that becomes 0, unknown.
    m_frames = total > 0 ? static_cast<uint64_t>(total) : 0;
    return true;
  }
  size_t Read(uint8_t* buffer, size_t bytes) override {
    size_t done = 0;
    while (done < bytes) {
      int section = 0;
      // ov_read usually returns far less than asked, hence the loop. The arguments 0, 2, 1 ask for
      // little-endian, 16-bit, signed samples.
      const long n = ov_read(&m_file, reinterpret_cast<char*>(buffer + done), static_cast<int>(bytes - done), 0, 2, 1, &section);
      // A hole is a gap in the data that decoding can go on after; any other negative result ends
      // the read.
      if (n == OV_HOLE) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

private:
  OggVorbis_File m_file{};
};

// WMA through a reader of its own (the application's codec may be writing).
class CWmaDecoder : public CStreamDecoder {
public:
  ~CWmaDecoder() override {
    if (m_open) m_codec.CloseReader();
  }
  bool Open(const std::string& path, std::string& error) override {
    if (!m_codec.IsAvailable() || !m_codec.OpenReader(CStr(path.c_str()))) {
      error = "the WMA reader cannot open the file";
      return false;
    }
    m_open = true;
    const WmaEncoderSettings& s = *m_codec.GetSettings();
    m_rate = s.sampleRate;
    m_channels = s.channels;
    // playTime counts as whole seconds here: 180 at 44100 Hz give 7938000 frames.
    m_frames = static_cast<uint64_t>(std::max(0, s.playTime)) * static_cast<uint64_t>(m_rate);
    return true;
  }
  size_t Read(uint8_t* buffer, size_t bytes) override {
    size_t done = 0;
    while (done < bytes) {
      // A codec block rarely fits the request, so the rest waits in m_pending. With blocks of
      // 10000 bytes and a request of 16384, the second block gives 6384 bytes and keeps 3616 for
      // the next call.
      if (m_pending.empty()) {
        const uint8_t* block = nullptr;
        size_t n = 0;
        if (!m_codec.ReadSamples(&block, &n) || !block || n == 0) break;
        m_pending.assign(block, block + n);
        m_offset = 0;
      }
      const size_t n = std::min(bytes - done, m_pending.size() - m_offset);
      std::memcpy(buffer + done, m_pending.data() + m_offset, n);
      done += n;
      m_offset += n;
      if (m_offset == m_pending.size()) m_pending.clear();
    }
    return done;
  }

private:
  CWmaCodec m_codec;
  std::vector<uint8_t> m_pending;
  size_t m_offset = 0;
};

std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "/a.b/song" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  CStr ext(path.substr(dot + 1).c_str());
  ext.MakeLower();
  return ext.GetText();
}

constexpr size_t kChunkBytes = 16384;

}  // namespace

std::unique_ptr<IPcmDecoder> CreatePcmDecoder(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "wav" || ext == "mp3" || ext == "mp2") return std::make_unique<CSourceDecoder>();
  if (ext == "ogg") return std::make_unique<COggDecoder>();
  if (ext == "wma") return std::make_unique<CWmaDecoder>();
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
  // 441000 frames at 44100 Hz give 10000 ms. An unknown total gives length 0, and the clamp below
  // then starts the file at 0.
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
  // Stop left m_cancel set, so it must be cleared before the thread starts or Run would leave at
  // its first check.
  m_cancel = false;
  m_done = false;
  const uint64_t skip = static_cast<uint64_t>(fromMs) * static_cast<uint64_t>(m_rate) / 1000;
  m_thread = std::thread(&CFilePlayer::Run, this, std::move(decoder), skip);
  return true;
}

// Runs on the worker thread and owns the decoder, which is closed when this returns.
void CFilePlayer::Run(std::unique_ptr<IPcmDecoder> decoder, uint64_t skipFrames) {
  std::vector<uint8_t> buffer(kChunkBytes);
  const size_t frameBytes = static_cast<size_t>(m_channels) * 2;
  uint64_t skipBytes = skipFrames * frameBytes;
  while (!m_cancel) {
    const size_t n = decoder->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    size_t offset = 0;
    if (skipBytes > 0) {
      // The decoder is not asked to seek: it reads from the start and the skipped part is dropped.
      // Starting at 1500 ms in 44100 Hz stereo skips 264600 bytes, that is 16 full chunks and 2456
      // bytes of the next.
      offset = static_cast<size_t>(std::min<uint64_t>(skipBytes, n));
      skipBytes -= offset;
    }
    if (offset < n) m_output->Write(buffer.data() + offset, n - offset, m_cancel);
  }
  // At a natural end m_done waits for Drain, so IsPlaying stays true until then; a cancelled run
  // skips it.
  if (!m_cancel) m_output->Drain(m_cancel);
  m_done = true;
}

void CFilePlayer::TogglePause() {
  if (!m_output || m_done) return;
  m_paused = !m_paused;
  if (m_paused) m_output->Pause(); else m_output->Resume();
}

// The order matters: cancel, wake the writer, join, and only then stop and free the output that
// the worker writes to. Calling it with nothing playing does no harm.
void CFilePlayer::Stop() {
  m_cancel = true;
  if (m_output) m_output->Resume();  // a paused output must not hold the writer
  if (m_thread.joinable()) m_thread.join();
  if (m_output) m_output->Stop();
  m_output.reset();
  m_done = true;
  m_paused = false;
}

// A seek is a fresh Play of the same file from the new position. Play clears the pause through
// Stop, so it is noted first and set again afterwards.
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
  // The output counts from where this Play began, so m_startMs is added: 176400 bytes of 44100 Hz
  // stereo are 1000 ms, and after a start at 30000 the position is 31000.
  const uint64_t frames = m_output->PlayedBytes() / (static_cast<uint64_t>(m_channels) * 2);
  return std::min<int64_t>(m_lengthMs, m_startMs + static_cast<int64_t>(frames * 1000 / static_cast<uint64_t>(m_rate)));
}
