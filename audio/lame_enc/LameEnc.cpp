// "lame_enc.so": the BladeEnc entry points over libmp3lame.
//
// Every field of the configuration record that the program fills is passed on to the encoder;
// a combination the encoder would silently change (a CBR bitrate the MPEG version does not
// have, a sample rate of the other MPEG version) or refuses makes beInitStream fail instead.
// The Xing/LAME header frame of a VBR stream can only be computed after the last frame, so the
// encoder leaves an empty frame at the start of the stream; beDeinitStream keeps the final frame
// and beWriteVBRHeader puts it in place once the caller has closed the file.
#include "audio/lame_enc/BladeEnc.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#define TW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Stream {
  lame_global_flags* lame = nullptr;
  int channels = 2;
  uint32_t maxSamples = 0;  // 16-bit values per chunk, all channels
  uint32_t bufferSize = 0;
  bool vbrHeader = false;
  bool flushed = false;
  std::vector<unsigned char> headerFrame;

  ~Stream() {
    if (lame) lame_close(lame);
  }
};

std::mutex theLock;
std::unordered_map<HBE_STREAM, std::shared_ptr<Stream>> theStreams;
HBE_STREAM theNextHandle = 1;
// The VBR header frame of the stream closed last (empty when it had none).
std::vector<unsigned char> theLastHeaderFrame;

void Quiet(const char*, va_list) {}

std::shared_ptr<Stream> FindStream(HBE_STREAM handle) {
  std::lock_guard lock(theLock);
  const auto it = theStreams.find(handle);
  return it == theStreams.end() ? nullptr : it->second;
}

enum class MpegFamily { None, Mpeg1, Mpeg2 };

// MPEG-1 rates, and the MPEG-2 rates (with those of MPEG-2.5).
MpegFamily FamilyOf(uint32_t rate) {
  switch (rate) {
    case 32000: case 44100: case 48000: return MpegFamily::Mpeg1;
    case 16000: case 22050: case 24000: case 8000: case 11025: case 12000: return MpegFamily::Mpeg2;
    default: return MpegFamily::None;
  }
}

// The rate of the requested MPEG version that corresponds to an MP3 rate of the other one.
uint32_t MoveRateToFamily(uint32_t rate, MpegFamily wanted) {
  const MpegFamily family = FamilyOf(rate);
  if (family == MpegFamily::None || family == wanted) return rate;
  if (wanted == MpegFamily::Mpeg2) return rate / 2;
  return rate <= 12000 ? rate * 4 : rate * 2;
}

// LAME's algorithm quality from the record's nQuality, which counts only with its check byte.
bool QualityFromRecord(uint16_t nQuality, int& quality) {
  const unsigned low = nQuality & 0xFF;
  const unsigned high = (nQuality >> 8) & 0xFF;
  if (high != (~low & 0xFF) || low > 9) return false;
  quality = static_cast<int>(low);
  return true;
}

// The named presets that stand for complete settings.
int NamedPreset(int32_t preset) {
  switch (preset) {
    case LQP_R3MIX: return R3MIX;
    case LQP_STANDARD: return STANDARD;
    case LQP_FAST_STANDARD: return STANDARD_FAST;
    case LQP_EXTREME: return EXTREME;
    case LQP_FAST_EXTREME: return EXTREME_FAST;
    case LQP_INSANE: return INSANE;
    case LQP_MEDIUM: return MEDIUM;
    case LQP_FAST_MEDIUM: return MEDIUM_FAST;
    default: return 0;
  }
}

BE_ERR Configure(const BladeEncConfig& c, Stream& s) {
  lame_global_flags* gf = s.lame;
  lame_set_errorf(gf, Quiet);
  lame_set_debugf(gf, Quiet);
  lame_set_msgf(gf, Quiet);

  if (c.dwSampleRate == 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  MPEG_mode mode;
  switch (c.nMode) {
    case BE_MP3_MODE_STEREO: mode = STEREO; break;
    case BE_MP3_MODE_JSTEREO: mode = JOINT_STEREO; break;
    case BE_MP3_MODE_DUALCHANNEL: mode = DUAL_CHANNEL; break;
    case BE_MP3_MODE_MONO: mode = MONO; break;
    default: return BE_ERR_INVALID_FORMAT_PARAMETERS;
  }
  s.channels = mode == MONO ? 1 : 2;
  if (c.dwMpegVersion != MPEG1 && c.dwMpegVersion != MPEG2) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const MpegFamily family = c.dwMpegVersion == MPEG1 ? MpegFamily::Mpeg1 : MpegFamily::Mpeg2;

  uint32_t outRate = c.dwReSampleRate;
  if (outRate == 0) {
    outRate = MoveRateToFamily(c.dwSampleRate, family);
    // An input rate that no MPEG version has: the encoder picks one, checked below.
    if (FamilyOf(outRate) == MpegFamily::None) outRate = 0;
  } else if (FamilyOf(outRate) != family) {
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  }

  lame_set_num_channels(gf, s.channels);
  lame_set_in_samplerate(gf, static_cast<int>(c.dwSampleRate));
  lame_set_out_samplerate(gf, static_cast<int>(outRate));
  lame_set_mode(gf, mode);

  lame_set_copyright(gf, c.bCopyright ? 1 : 0);
  lame_set_original(gf, c.bOriginal ? 1 : 0);
  lame_set_error_protection(gf, c.bCRC ? 1 : 0);
  lame_set_extension(gf, c.bPrivate ? 1 : 0);
  if (c.dwEmphasis != 0 && c.dwEmphasis != 1 && c.dwEmphasis != 3)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  lame_set_emphasis(gf, static_cast<int>(c.dwEmphasis));
  // Off means the encoder's own default, which already keeps frames within the ISO limits.
  if (c.bStrictIso) lame_set_strict_ISO(gf, 1);
  if (c.bNoRes) lame_set_disable_reservoir(gf, 1);
  s.vbrHeader = c.bWriteVBRHeader != 0;
  lame_set_bWriteVbrTag(gf, s.vbrHeader ? 1 : 0);

  const int named = NamedPreset(c.nPreset);
  if (named != 0) {
    // LAME answers with the preset it maps the old name to.
    if (lame_set_preset(gf, named) <= 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  } else {
    switch (c.nPreset) {
      case LQP_NOPRESET: case LQP_NORMAL_QUALITY: case LQP_CBR: break;
      case LQP_LOW_QUALITY: lame_set_quality(gf, 7); break;
      case LQP_HIGH_QUALITY: lame_set_quality(gf, 2); break;
      case LQP_VERYHIGH_QUALITY: lame_set_quality(gf, 0); break;
      default: return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    if (c.bEnableVBR) {
      if (c.nVBRQuality < 0 || c.nVBRQuality > 9) return BE_ERR_INVALID_FORMAT_PARAMETERS;
      switch (c.nVbrMethod) {
        case VBR_METHOD_NONE: case VBR_METHOD_DEFAULT: lame_set_VBR(gf, vbr_default); break;
        case VBR_METHOD_OLD: lame_set_VBR(gf, vbr_rh); break;
        case VBR_METHOD_NEW: case VBR_METHOD_MTRH: lame_set_VBR(gf, vbr_mtrh); break;
        case VBR_METHOD_ABR:
          if (c.dwVbrAbr_bps < 8000) return BE_ERR_INVALID_FORMAT_PARAMETERS;
          lame_set_VBR(gf, vbr_abr);
          lame_set_VBR_mean_bitrate_kbps(gf, static_cast<int>(c.dwVbrAbr_bps / 1000));
          break;
        default: return BE_ERR_INVALID_FORMAT_PARAMETERS;
      }
      // The record counts up to the best quality; LAME's scale counts down to it.
      lame_set_VBR_q(gf, 9 - c.nVBRQuality);
      if (c.dwMaxBitrate != 0 && c.dwBitrate > c.dwMaxBitrate) return BE_ERR_INVALID_FORMAT_PARAMETERS;
      if (c.dwBitrate != 0) lame_set_VBR_min_bitrate_kbps(gf, static_cast<int>(c.dwBitrate));
      if (c.dwMaxBitrate != 0) lame_set_VBR_max_bitrate_kbps(gf, static_cast<int>(c.dwMaxBitrate));
    } else {
      if (c.dwBitrate == 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
      lame_set_VBR(gf, vbr_off);
      lame_set_brate(gf, static_cast<int>(c.dwBitrate));
    }
  }
  int quality = 0;
  if (QualityFromRecord(c.nQuality, quality)) lame_set_quality(gf, quality);

  if (lame_init_params(gf) < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  // What the encoder made of the settings must be what was asked for.
  const int version = lame_get_version(gf);  // 0 MPEG-2, 1 MPEG-1, 2 MPEG-2.5
  if ((version == 1) != (family == MpegFamily::Mpeg1)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (named == 0 && !c.bEnableVBR && lame_get_brate(gf) != static_cast<int>(c.dwBitrate))
    return BE_ERR_INVALID_FORMAT_PARAMETERS;

  const int frameSize = lame_get_framesize(gf);
  if (frameSize <= 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  s.maxSamples = static_cast<uint32_t>(frameSize * s.channels);
  // LAME's worst case for one call: 1.25 bytes per sample and 7200 bytes.
  s.bufferSize = static_cast<uint32_t>(frameSize + frameSize / 4 + 1 + 7200);
  return BE_ERR_SUCCESSFUL;
}

}  // namespace

TW_EXPORT BE_ERR beInitStream(BladeEncConfig* config, uint32_t* dwSamples, uint32_t* dwBufferSize,
                              HBE_STREAM* stream) {
  if (!config || !dwSamples || !dwBufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *stream = 0;
  if (config->dwConfig != BE_CONFIG_LAME || config->dwStructVersion != 1 ||
      config->dwStructSize != sizeof(BladeEncConfig))
    return BE_ERR_INVALID_FORMAT;

  auto s = std::make_shared<Stream>();
  s->lame = lame_init();
  if (!s->lame) return BE_ERR_NO_MORE_HANDLES;
  const BE_ERR result = Configure(*config, *s);
  if (result != BE_ERR_SUCCESSFUL) return result;

  *dwSamples = s->maxSamples;
  *dwBufferSize = s->bufferSize;
  std::lock_guard lock(theLock);
  const HBE_STREAM handle = theNextHandle++;
  theStreams.emplace(handle, std::move(s));
  *stream = handle;
  return BE_ERR_SUCCESSFUL;
}

TW_EXPORT BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t nSamples, const int16_t* samples,
                               uint8_t* output, uint32_t* outputBytes) {
  if (outputBytes) *outputBytes = 0;
  const std::shared_ptr<Stream> s = FindStream(stream);
  if (!s || s->flushed) return BE_ERR_INVALID_HANDLE;
  if (!output || !outputBytes || (nSamples > 0 && !samples)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (nSamples > s->maxSamples) return BE_ERR_BUFFER_TOO_SMALL;
  // A value that does not complete a stereo frame is dropped.
  const int frames = static_cast<int>(nSamples / static_cast<uint32_t>(s->channels));
  if (frames == 0) return BE_ERR_SUCCESSFUL;
  int produced;
  if (s->channels == 2) {
    produced = lame_encode_buffer_interleaved(s->lame, const_cast<short*>(samples), frames, output,
                                              static_cast<int>(s->bufferSize));
  } else {
    produced = lame_encode_buffer(s->lame, samples, samples, frames, output,
                                  static_cast<int>(s->bufferSize));
  }
  if (produced < 0) return produced == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
  *outputBytes = static_cast<uint32_t>(produced);
  return BE_ERR_SUCCESSFUL;
}

TW_EXPORT BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes) {
  if (outputBytes) *outputBytes = 0;
  const std::shared_ptr<Stream> s = FindStream(stream);
  if (!s || s->flushed) return BE_ERR_INVALID_HANDLE;
  if (!output || !outputBytes) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const int produced = lame_encode_flush(s->lame, output, static_cast<int>(s->bufferSize));
  if (produced < 0) return produced == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
  s->flushed = true;
  *outputBytes = static_cast<uint32_t>(produced);
  if (s->vbrHeader) {
    const size_t needed = lame_get_lametag_frame(s->lame, nullptr, 0);
    s->headerFrame.resize(needed);
    if (needed == 0 ||
        lame_get_lametag_frame(s->lame, s->headerFrame.data(), s->headerFrame.size()) != needed)
      s->headerFrame.clear();
  }
  return BE_ERR_SUCCESSFUL;
}

TW_EXPORT BE_ERR beCloseStream(HBE_STREAM stream) {
  std::shared_ptr<Stream> s;
  {
    std::lock_guard lock(theLock);
    const auto it = theStreams.find(stream);
    if (it == theStreams.end()) return BE_ERR_INVALID_HANDLE;
    s = std::move(it->second);
    theStreams.erase(it);
    theLastHeaderFrame = std::move(s->headerFrame);
  }
  return BE_ERR_SUCCESSFUL;  // the encoder is released with the last reference
}

TW_EXPORT BE_ERR beWriteVBRHeader(const char* mp3Path) {
  std::vector<unsigned char> frame;
  {
    std::lock_guard lock(theLock);
    frame = theLastHeaderFrame;
  }
  if (frame.size() < 4) return BE_ERR_INVALID_HANDLE;
  if (!mp3Path) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  std::FILE* f = std::fopen(mp3Path, "r+b");
  if (!f) return BE_ERR_WRITE_FAILED;
  // The empty frame follows an ID3v2 tag when one was put in front of the stream.
  long offset = 0;
  unsigned char head[10];
  if (std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "ID3", 3) == 0 &&
      head[3] != 0xFF && head[4] != 0xFF && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0) {
    offset = 10 + ((long{head[6]} << 21) | (long{head[7]} << 14) | (long{head[8]} << 7) | head[9]);
    if (head[5] & 0x10) offset += 10;  // footer
  }
  // The frame in the file must be the one the encoder left: the same header, so the same length.
  unsigned char header[3];
  BE_ERR result = BE_ERR_SUCCESSFUL;
  if (std::fseek(f, offset, SEEK_SET) != 0 || std::fread(header, 1, 3, f) != 3 ||
      std::memcmp(header, frame.data(), 3) != 0) {
    result = BE_ERR_INVALID_FORMAT_PARAMETERS;
  } else if (std::fseek(f, offset, SEEK_SET) != 0 ||
             std::fwrite(frame.data(), 1, frame.size(), f) != frame.size() || std::fflush(f) != 0) {
    result = BE_ERR_WRITE_FAILED;
  }
  if (std::fclose(f) != 0 && result == BE_ERR_SUCCESSFUL) result = BE_ERR_WRITE_FAILED;
  return result;
}

TW_EXPORT void beVersion(BladeEncVersion* version) {
  if (!version) return;
  std::memset(version, 0, sizeof *version);
  version->byDLLMajorVersion = 1;
  version->byDLLMinorVersion = 0;
  lame_version_t engine{};
  get_lame_version_numerical(&engine);
  version->byMajorVersion = static_cast<uint8_t>(engine.major);
  version->byMinorVersion = static_cast<uint8_t>(engine.minor);
  version->byAlphaLevel = static_cast<uint8_t>(engine.alpha);
  version->byBetaLevel = static_cast<uint8_t>(engine.beta);

  // __DATE__ is "Mmm dd yyyy".
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* date = __DATE__;
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(kMonths + 3 * i, date, 3) == 0) version->byMonth = static_cast<uint8_t>(i + 1);
  version->byDay = static_cast<uint8_t>(std::atoi(date + 4));
  version->wYear = static_cast<uint16_t>(std::atoi(date + 7));

  const char* url = get_lame_url();
  std::snprintf(version->zHomepage, sizeof version->zHomepage, "%s", url ? url : "");
}
