/*
 * Encodes PCM to Ogg Vorbis, decodes Ogg Vorbis to a WAV file and reads the details of an OGG
 * file. To encode, a source is opened, then the encoder at the source's rate, then comments are
 * added and EncodeOggStream passes samples through libvorbis into packets, pages and the file. To
 * decode, OpenOggDecoder reads the three headers, CreateOggWavOutput sets up the conversion, and
 * DecodeOggStream turns pages back into samples. Both directions share m_info, m_comment, their
 * ready flags and the format members, so one engine must not do both at a time.
 */
#include "audio/OggVorbis.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

#include "core/SystemUtils.h"
#include "core/TrackFormatInfo.h"
#include "platform/MessageBox.h"

namespace {

constexpr size_t kDecodeReadBytes = 4096;

long TimesThousand(int32_t kbps) { return kbps == -1 ? -1 : static_cast<long>(kbps) * 1000; }

// Half the input done gives 51, or 76 as the second half (50 / 2 + 51). At the end both sums reach
// 101, hence the cap at 100. A total of 0 counts as no progress and avoids the division.
uint8_t Percent(uint64_t done, uint64_t total, bool secondHalf) {
  uint64_t p = total == 0 ? 0 : done * 100 / total;
  p = secondHalf ? p / 2 + 51 : p + 1;
  return static_cast<uint8_t>(std::min<uint64_t>(p, 100));
}

}  // namespace

VorbisEncoderSetup GetVorbisEncoderSetup(const OggEncoderSettings& s) {
  VorbisEncoderSetup setup;
  switch (s.bitrateMode) {
    case 3:
      setup.quality = true;
      // The stored quality is the numerator of a fraction of 2^32, read as unsigned: 2147483648
      // gives 0.5.
      setup.qualityValue =
          static_cast<float>(static_cast<double>(static_cast<uint32_t>(s.quality)) / 4294967296.0);
      break;
    case 0: {
      // Constant bitrate: the same rate as the least, the nominal and the most.
      const int32_t b = s.minBitrate != -1 ? s.minBitrate : s.maxBitrate != -1 ? s.maxBitrate : 128;
      // With no minimum and a maximum of 192, all three become 192000; with neither set, 128000.
      setup.maxBitrate = setup.nominalBitrate = setup.minBitrate = TimesThousand(b);
      break;
    }
    case 1:
      setup.maxBitrate = 0;
      setup.nominalBitrate = TimesThousand(s.nominalBitrate);
      setup.minBitrate = TimesThousand(s.minBitrate);
      break;
    default:
      setup.maxBitrate = TimesThousand(s.maxBitrate);
      setup.nominalBitrate = TimesThousand(s.nominalBitrate);
      setup.minBitrate = TimesThousand(s.minBitrate);
      break;
  }
  return setup;
}

COggVorbisEngine::COggVorbisEngine() {
  std::memset(&m_info, 0, sizeof m_info);
  std::memset(&m_comment, 0, sizeof m_comment);
  std::memset(&m_sync, 0, sizeof m_sync);
  std::memset(&m_stream, 0, sizeof m_stream);
}

COggVorbisEngine::~COggVorbisEngine() {
  // Each close resets the ready flags it acted on, so the records both directions share are
  // cleared once. An output still open here was never completed and is deleted.
  CloseEncoder(true);
  CloseDecoder();
}

bool COggVorbisEngine::Fail(const std::string& error) {
  m_error = error;
  return false;
}

// ---- encoding ----

bool COggVorbisEngine::OpenWavSource(const char* path) {
  // ReadBlock takes memory whenever m_memory is set, so an earlier buffer has to be forgotten
  // here.
  m_memory = m_memoryEnd = nullptr;
  switch (m_wav.Open(path)) {
    case CWavReader::OpenResult::Ok: break;
    case CWavReader::OpenResult::CannotOpen: return Fail("Unable to open source file.");
    default: return Fail(m_wav.Error());
  }
  const WavLayout& l = m_wav.Layout();
  m_channels = l.channels;
  m_sampleRate = static_cast<int>(l.sampleRate);
  // Samples of 9 to 15 bits sit in 16-bit containers, of fewer than 8 in 8-bit ones.
  m_bits = l.bitsPerSample <= 8 ? 8 : 16;
  m_totalBytes = l.dataSize;
  return true;
}

bool COggVorbisEngine::OpenOggMemorySource(const uint8_t* buffer, size_t length, int channels,
                                           int bits, int sampleRate) {
  m_wav.Close();
  if (length == 0 || !buffer || channels < 1 || channels > 2 || (bits != 8 && bits != 16) ||
      sampleRate <= 0)
    return Fail("Unsupported format of the input audio stream.");
  m_memory = buffer;
  m_memoryEnd = buffer + length;
  m_totalBytes = length;
  m_channels = channels;
  m_bits = bits;
  m_sampleRate = sampleRate;
  return true;
}

bool COggVorbisEngine::OpenOggEncoder(const CStr& path, const OggEncoderSettings& settings) {
  CloseEncoder(true);
  m_output = OpenFileCreatingFolders(path, "wb");
  if (!m_output) {
    m_wav.Close();
    m_memory = m_memoryEnd = nullptr;
    return Fail(
        "Unable to create destination audio file.\n\nPlease, check destination directory access "
        "rights.");
  }
  m_outputPath = path;
  vorbis_info_init(&m_info);
  m_infoReady = true;
  // The source goes to the encoder as two channels: a mono source fills both.
  const VorbisEncoderSetup setup = GetVorbisEncoderSetup(settings);
  const int result =
      setup.quality
          ? vorbis_encode_init_vbr(&m_info, 2, m_sampleRate, setup.qualityValue)
          : vorbis_encode_init(&m_info, 2, m_sampleRate, setup.maxBitrate, setup.nominalBitrate,
                               setup.minBitrate);
  if (result != 0) {
    CloseEncoder(true);
    m_wav.Close();
    m_memory = m_memoryEnd = nullptr;
    char text[96];
    std::snprintf(text, sizeof text,
                  setup.quality ? "Unable to initialize Vorbis VBR Encoder, %d."
                                : "Unable to initialize Vorbis Encoder, %d.",
                  result);
    return Fail(text);
  }
  vorbis_comment_init(&m_comment);
  m_commentsReady = true;
  return true;
}

bool COggVorbisEngine::AddVorbisComment(const char* name, const char* value) {
  if (!m_commentsReady || !name || !value || !*value) return false;
  vorbis_comment_add_tag(&m_comment, name, value);
  return true;
}

void COggVorbisEngine::CloseEncoder(bool deleteOutput) {
  if (m_commentsReady) vorbis_comment_clear(&m_comment);
  if (m_infoReady) vorbis_info_clear(&m_info);
  m_commentsReady = m_infoReady = false;
  if (m_output) {
    std::fclose(m_output);
    m_output = nullptr;
    if (deleteOutput) ::unlink(m_outputPath.GetText());
  }
}

size_t COggVorbisEngine::ReadBlock(uint8_t* buffer, size_t bytes) {
  if (!m_memory) return m_wav.Read(buffer, bytes);
  // At the end of the buffer n is 0 while m_memory stays non-null, so ReadBlock does not turn to
  // the WAV reader.
  const size_t n = std::min<size_t>(bytes, static_cast<size_t>(m_memoryEnd - m_memory));
  std::memcpy(buffer, m_memory, n);
  m_memory += n;
  return n;
}

bool COggVorbisEngine::WritePage(const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), m_output) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), m_output) ==
             static_cast<size_t>(page.body_len);
}

bool COggVorbisEngine::EncodeOggStream(std::atomic<uint8_t>& percent, const std::atomic<int>& stop,
                                       bool secondHalf) {
  percent = secondHalf ? 51 : 0;
  if (!m_output || !m_commentsReady || (!m_wav.IsOpen() && !m_memory)) {
    CloseEncoder(true);
    m_wav.Close();
    return Fail("Unable to start OGG encoder.");
  }
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state os;
  vorbis_analysis_init(&dsp, &m_info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_init(&os, 1);

  const char* failure = nullptr;
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&dsp, &m_comment, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  constexpr const char* kWriteFailed =
      "Unable to write data into specified file.\n\nPlease, check destination folder capacity.";
  // Flush, unlike pageout, also puts out pages that are not full. That keeps the three headers on
  // pages of their own, as Vorbis requires the audio to begin on a fresh page.
  while (!failure && ogg_stream_flush(&os, &page) != 0)
    if (!WritePage(page)) failure = kWriteFailed;

  // 16-bit stereo gives 4 bytes per frame and a buffer of 4096 bytes for 1024 frames.
  const size_t frameBytes = static_cast<size_t>(m_bits / 8 * m_channels);
  std::vector<uint8_t> buffer(frameBytes * kBlockFrames);
  uint64_t consumed = 0;
  bool eos = false;
  while (!failure && !eos && stop.load() == 0) {
    const size_t got = ReadBlock(buffer.data(), buffer.size());
    // A read of 0 bytes is the end of the input unless the reader reports a failure; without this
    // test a read error would pass for a finished, shorter file.
    if (got == 0 && m_wav.Failed()) {
      failure = "Unable to read the source audio file.";
      break;
    }
    const int frames = static_cast<int>(got / frameBytes);
    if (frames == 0) {
      // Writing 0 samples tells libvorbis that the input has ended. It marks its last packet, and
      // the page carrying that mark sets eos and ends the loop. A remainder smaller than one frame
      // gets here too and is dropped.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** out = vorbis_analysis_buffer(&dsp, kBlockFrames);
      const uint8_t* p = buffer.data();
      const bool stereo = m_channels == 2;
      for (int f = 0; f < frames; ++f) {
        float l, r;
        if (m_bits == 16) {
          // The bytes are joined low byte first: 0x00 0x80 is -32768 and gives -1.0. A mono sample
          // is copied to the right channel.
          l = static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.f;
          r = stereo ? static_cast<int16_t>(p[2] | (p[3] << 8)) / 32768.f : l;
        } else {
          // 8-bit PCM is unsigned around 128: 0 gives -1.0, 128 gives 0 and 255 about 0.992.
          l = (static_cast<int>(p[0]) - 128) / 128.f;
          r = stereo ? (static_cast<int>(p[1]) - 128) / 128.f : l;
        }
        out[0][f] = l;
        out[1][f] = r;
        p += frameBytes;
      }
      vorbis_analysis_wrote(&dsp, frames);
    }
    // One write may yield no block or several, so the blocks are drained here. Each goes through
    // the bitrate manager, which may hold packets back, and packets in turn gather until a page is
    // full.
    while (!failure && vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (!failure && vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (!failure && !eos && ogg_stream_pageout(&os, &page) != 0) {
          if (!WritePage(page)) failure = kWriteFailed;
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    consumed += got;
    percent = Percent(consumed, m_totalBytes, secondHalf);
  }

  // The block and then the dsp state must be cleared before the vorbis_info they were made from,
  // which CloseEncoder clears further down.
  ogg_stream_clear(&os);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  m_wav.Close();
  m_memory = m_memoryEnd = nullptr;
  if (!failure && eos) {
    // A full disk may show only when the last bytes go out.
    const bool closed = std::fclose(m_output) == 0;
    m_output = nullptr;
    if (!closed) {
      ::unlink(m_outputPath.GetText());
      failure = kWriteFailed;
    }
  }
  // After a complete encode m_output is already null, so this only frees the Vorbis records; after
  // a failure or a stop it also closes and deletes the partial file.
  CloseEncoder(true);
  if (failure) {
    percent = 0;
    return Fail(failure);
  }
  if (!eos) {  // stopped
    percent = 0;
    return false;
  }
  percent = 100;
  return true;
}

// ---- decoding ----

void COggVorbisEngine::CloseDecoder() {
  if (m_streamReady) ogg_stream_clear(&m_stream);
  if (m_syncReady) ogg_sync_clear(&m_sync);
  if (m_commentsReady) vorbis_comment_clear(&m_comment);
  if (m_infoReady) vorbis_info_clear(&m_info);
  m_streamReady = m_syncReady = m_commentsReady = m_infoReady = false;
  if (m_input) std::fclose(m_input);
  m_input = nullptr;
  m_resampler.Close();
}

// Reads the next piece of the file into the sync layer; false at the end of the file.
bool COggVorbisEngine::FeedSync() {
  if (m_inputEnded) return false;
  char* buffer = ogg_sync_buffer(&m_sync, kDecodeReadBytes);
  const size_t got = std::fread(buffer, 1, kDecodeReadBytes, m_input);
  ogg_sync_wrote(&m_sync, static_cast<long>(got));
  // fread returns 0 for the end and for a read error alike; DecodeOggStream tells them apart with
  // ferror. The flag makes later calls return false without reading again.
  if (got == 0) m_inputEnded = true;
  return got > 0;
}

bool COggVorbisEngine::NextHeaderPage(ogg_page& page) {
  for (;;) {
    // 1 is a whole page, 0 asks for more bytes, and a negative result means bytes were skipped to
    // find a page boundary, so the loop tries again.
    const int r = ogg_sync_pageout(&m_sync, &page);
    if (r == 1) return true;
    if (r == 0 && !FeedSync()) return false;
  }
}

bool COggVorbisEngine::OpenOggDecoder(const char* path) {
  CloseDecoder();
  m_inputEnded = false;
  m_input = std::fopen(path, "rb");
  if (!m_input) return Fail("Unable to open source OGG audio file.");
  struct stat st;
  m_inputBytes = ::fstat(::fileno(m_input), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  ogg_sync_init(&m_sync);
  m_syncReady = true;

  ogg_page page;
  if (!NextHeaderPage(page)) {
    CloseDecoder();
    return Fail("Specified OGG format is not supported by current program version.");
  }
  // The decoder is bound to the serial number of the file's first page, so a file whose first
  // stream is of another codec is refused below.
  ogg_stream_init(&m_stream, ogg_page_serialno(&page));
  m_streamReady = true;
  vorbis_info_init(&m_info);
  vorbis_comment_init(&m_comment);
  m_infoReady = m_commentsReady = true;
  ogg_packet packet;
  const char* error = nullptr;
  if (ogg_stream_pagein(&m_stream, &page) < 0)
    error = "Specified OGG file is corrupted.\nError in first page of stream";
  else if (ogg_stream_packetout(&m_stream, &packet) != 1)
    error = "Specified OGG file is corrupted.\nFirst page is absent.";
  else if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) < 0)
    error = "Unable to decode non-vorbis OGG files.";
  // The first packet was the identification header; the comment and codebook headers remain. They
  // may span pages, so a result of 0 fetches another page without counting a header.
  for (int headers = 0; !error && headers < 2;) {
    const int r = ogg_stream_packetout(&m_stream, &packet);
    if (r == 0) {
      if (!NextHeaderPage(page)) error = "Unable to decode OGG files: header is truncated.";
      else ogg_stream_pagein(&m_stream, &page);  // pages of other streams are passed over
    } else if (r < 0 || vorbis_synthesis_headerin(&m_info, &m_comment, &packet) < 0) {
      error = "Unable to decode OGG files: header is brocken.";
    } else {
      ++headers;
    }
  }
  if (error) {
    CloseDecoder();
    return Fail(error);
  }
  m_channels = m_info.channels;
  m_sampleRate = static_cast<int>(m_info.rate);
  return true;
}

bool COggVorbisEngine::CreateOggWavOutput(const CStr& path, int channels, int sampleRate) {
  // OpenOggDecoder must have run before: it sets the stream's format that the resampler converts
  // from, and it closes the resampler on entry.
  if (!m_wavOut.Create(path, static_cast<uint16_t>(channels), static_cast<uint32_t>(sampleRate)) ||
      !m_resampler.Open(m_channels, m_sampleRate, channels, sampleRate)) {
    m_wavOut.Abandon();
    CloseDecoder();
    return Fail("Unable to create output audio file.");
  }
  return true;
}

bool COggVorbisEngine::DecodeOggStream(std::atomic<uint8_t>& percent,
                                       const std::atomic<int>& stop) {
  percent = 0;
  if (!m_input || !m_infoReady || !m_wavOut.IsOpen()) {
    m_wavOut.Abandon();
    CloseDecoder();
    return Fail("Unable to start OGG decoder.");
  }
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_synthesis_init(&dsp, &m_info);
  vorbis_block_init(&dsp, &block);

  constexpr const char* kWriteFailed =
      "Unable to save decoded audio stream into specified audio file.\nPlease, check destination "
      "directory capacity.";
  const char* failure = nullptr;
  std::vector<int16_t> pcm;
  uint64_t decodedFrames = 0;
  bool eos = false;
  bool stopped = false;
  while (!failure && !eos) {
    if (stop.load() != 0) {
      stopped = true;
      break;
    }
    ogg_page page;
    const int r = ogg_sync_pageout(&m_sync, &page);
    if (r == 0) {
      if (!FeedSync()) {
        // A file that ends without a closing page is no failure: what was decoded up to there is
        // kept. Only a read error fails.
        if (std::ferror(m_input)) failure = "Unable to read source OGG audio file.";
        break;
      }
      // Progress follows the file position: 40960 of 102400 bytes gives 40. An input size of 0, as
      // after a failed fstat, leaves percent alone.
      const long pos = std::ftell(m_input);
      if (m_inputBytes > 0 && pos > 0)
        percent = static_cast<uint8_t>(std::min<uint64_t>(static_cast<uint64_t>(pos) * 100 / m_inputBytes, 99));
      continue;
    }
    // Pages with a foreign serial number are refused by ogg_stream_pagein and skipped here, so an
    // end mark on one of them does not end the decode.
    if (r < 0 || ogg_stream_pagein(&m_stream, &page) < 0) continue;
    ogg_packet packet;
    int p;
    while (!failure && (p = ogg_stream_packetout(&m_stream, &packet)) != 0) {
      if (p < 0) continue;
      if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
      float** samples;
      int n;
      while (!failure && (n = vorbis_synthesis_pcmout(&dsp, &samples)) > 0) {
        pcm.clear();
        if (!m_resampler.Convert(samples, n, pcm))
          failure = "Unable to convert the decoded audio stream.";
        else if (!m_wavOut.Write(pcm.data(), pcm.size() * sizeof(int16_t)))
          failure = kWriteFailed;
        decodedFrames += static_cast<uint64_t>(n);
        // Tells libvorbis that the n samples were taken; without it pcmout would offer the same
        // ones again and the loop would not end.
        vorbis_synthesis_read(&dsp, n);
      }
    }
    if (ogg_page_eos(&page)) eos = true;
  }
  // The samples Flush delivers must be written before Finish. A stream without a single decoded
  // frame is a failure, so no empty WAV is left.
  if (!failure && !stopped) {
    pcm.clear();
    if (!m_resampler.Flush(pcm) || !m_wavOut.Write(pcm.data(), pcm.size() * sizeof(int16_t)))
      failure = kWriteFailed;
    else if (decodedFrames == 0)
      failure = "The OGG file holds no audio.";
  }
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  CloseDecoder();
  if (stopped || failure) {
    m_wavOut.Abandon();
    percent = 0;
    return failure ? Fail(failure) : false;
  }
  if (!m_wavOut.Finish()) {
    percent = 0;
    return Fail(kWriteFailed);
  }
  percent = 100;
  return true;
}

void ShowConversionError(const std::string& message, const std::string& detail) {
  std::string text = message;
  if (!detail.empty()) text += "\n\n(" + detail + ")";
  MsgBox::Show(text, {}, MsgBox::IconError);
}

// ---- stream information ----

int COggStreamInfo::Read(const char* path, COggInfo& part) {
  Close();
  if (!path || ov_fopen(path, &m_file) != 0) return 0;
  m_open = true;
  const vorbis_info* info = ov_info(&m_file, -1);
  if (!info) return 0;
  FillOggSettingsFromVorbisInfo(part.settings, *info);
  const ogg_int64_t pcm = ov_pcm_total(&m_file, -1);
  // A negative total is an error code: pcmTotal then becomes 0, while size keeps its earlier
  // value.
  part.pcmTotal = pcm > 0 ? static_cast<uint64_t>(pcm) : 0;
  const ogg_int64_t raw = ov_raw_total(&m_file, -1);
  if (raw > 0) part.size = static_cast<uint64_t>(raw);
  const double t = ov_time_total(&m_file, -1);
  // 0.4 seconds gives 1, 183.9 gives 183, and an error code or an empty stream gives 0.
  if (t > 0 && t < 1) return 1;
  return t > 0 ? static_cast<int>(t) : 0;
}

bool COggStreamInfo::FindComment(const char* name, size_t nameLength, std::string& text) const {
  if (!m_open) return false;
  const vorbis_comment* vc = ov_comment(const_cast<OggVorbis_File*>(&m_file), -1);
  if (!vc) return false;
  for (int i = 0; i < vc->comments; ++i) {
    const char* entry = vc->user_comments[i];
    const size_t length = static_cast<size_t>(vc->comment_lengths[i]);
    // The first '=' splits name from text: TITLE=A=B has the name TITLE and the text A=B. Entries
    // without one are skipped. The name lengths must agree too, so TITLE does not match TITLESORT.
    const void* eq = std::memchr(entry, '=', length);
    if (!eq) continue;
    const size_t keyLength = static_cast<size_t>(static_cast<const char*>(eq) - entry);
    if (keyLength != nameLength || ::strncasecmp(entry, name, nameLength) != 0) continue;
    text.assign(entry + keyLength + 1, length - keyLength - 1);
    return true;
  }
  return false;
}

void COggStreamInfo::Close() {
  // ov_clear also closes the file ov_fopen opened, so no fclose is needed; m_open lets Close run
  // again without effect.
  if (m_open) ov_clear(&m_file);
  m_open = false;
}
