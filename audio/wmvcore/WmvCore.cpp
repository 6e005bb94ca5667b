// Our media-format run-time library over FFmpeg: the WMA encoders (wmav1, wmav2) into the ASF
// container, the WMA decoders out of it, and codec information that lists exactly the formats
// the encoders open with.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/wmvcore/WmFormat.h"
#include "audio/wmvcore/WmText.h"

// PCM goes in and an ASF/WMA file comes out, or the reverse, with FFmpeg doing the coding. Codec
// and format numbers are indexes into one table, built on first use by opening the encoders on
// trial. A writer copies its format from that table; BeginWriting then builds a chain that
// resamples the PCM, queues it, cuts it into encoder-sized frames, encodes and muxes it. A reader
// demuxes, decodes and converts to 16-bit PCM, one block per call. The writer needs a profile and
// a filename before BeginWriting and ends with EndWriting; the reader needs Open first. Calls out
// of that order return WM_E_INVALID_STATE.
#define WM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---- codecs and their formats ----

struct CodecFormat {
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t bitrate;  // bits per second
};

// The position in the table is the codec number callers pass, and the position in formats the
// format number, so reordering either changes what those numbers mean.
struct CodecEntry {
  AVCodecID id;
  const char* name;
  std::vector<CodecFormat> formats;
};

// The candidates tried; a format is listed only when the encoder opens with it and keeps its
// bitrate (the encoder cuts a superframe that would be too large, changing the bitrate).
constexpr uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr uint32_t kKbps[] = {16, 20, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256, 320};

// Tries the format on a throwaway encoder context. The settings must match those BeginWriting
// uses, or a listed format could fail to open there.
bool EncoderAccepts(const AVCodec* codec, const CodecFormat& f) {
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return false;
  // Uses the encoder's first listed sample format; FLTP is the fallback when it lists none.
  ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  ctx->sample_rate = static_cast<int>(f.sampleRate);
  av_channel_layout_default(&ctx->ch_layout, f.channels);
  ctx->bit_rate = f.bitrate;
  bool ok = false;
  // Rejected candidates are expected here and would fill the log. The level is global to FFmpeg in
  // the process, not tied to this context.
  av_log_set_level(AV_LOG_QUIET);
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    const double real = static_cast<double>(ctx->bit_rate);
    // Opening may change bit_rate, so the value is read back: for 64000 it must lie between 62720
    // and 65280. A frame size of 0 is refused too, because Drain would then find a "whole frame"
    // in an empty queue and never stop.
    ok = real > 0.98 * f.bitrate && real < 1.02 * f.bitrate && ctx->frame_size > 0;
  }
  avcodec_free_context(&ctx);
  return ok;
}

// call_once makes concurrent first callers wait for a single build. The table is not changed after
// that, so references into it stay valid and are read without a lock.
const std::vector<CodecEntry>& Codecs() {
  static std::once_flag once;
  static std::vector<CodecEntry> codecs;
  std::call_once(once, [] {
    const std::pair<AVCodecID, const char*> known[] = {
        {AV_CODEC_ID_WMAV1, "Windows Media Audio 1"}, {AV_CODEC_ID_WMAV2, "Windows Media Audio 2"}};
    for (const auto& [id, name] : known) {
      // An encoder that this FFmpeg build lacks is left out, and the codecs after it move up:
      // without wmav1, wmav2 is codec 0.
      const AVCodec* codec = avcodec_find_encoder(id);
      if (!codec) continue;
      CodecEntry entry{id, name, {}};
      // The nesting fixes the format numbers: mono before stereo, then rising rate, then rising
      // bitrate. Each codec costs 2 x 7 x 14 = 196 trial openings, which is why the result is
      // kept.
      for (uint16_t channels : {1, 2})
        for (uint32_t rate : kRates)
          for (uint32_t kbps : kKbps) {
            // A kilobit is 1000 bits here, so 64 becomes 64000.
            const CodecFormat f{channels, rate, kbps * 1000};
            if (EncoderAccepts(codec, f)) entry.formats.push_back(f);
          }
      // A codec with no accepted format is not listed, so every listed codec has at least format
      // 0.
      if (!entry.formats.empty()) codecs.push_back(std::move(entry));
    }
  });
  return codecs;
}

// Works out the dependent fields so that they agree: 2 channels, 44100 Hz and 16 bits give a
// blockAlign of 4 and 176400 bytes per second.
WmWaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  WmWaveFormat w{};
  w.formatTag = WM_FORMAT_PCM;
  w.channels = channels;
  w.samplesPerSec = rate;
  w.bitsPerSample = bits;
  w.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  w.avgBytesPerSec = rate * w.blockAlign;
  return w;
}

// Attribute names and the metadata keys the ASF muxer and demuxer use for them.
struct NameKey {
  const char* attribute;
  const char* key;
};
constexpr NameKey kNameKeys[] = {
    {"Title", "title"},           {"Author", "artist"},       {"Description", "comment"},
    {"Copyright", "copyright"},   {"WM/AlbumTitle", "album"}, {"WM/Genre", "genre"},
    {"WM/TrackNumber", "track"},  {"WM/Composer", "composer"}, {"WM/EncodedBy", "encoded_by"},
};

// The comparison is case-sensitive. A name not in the table is its own key; the result is then the
// caller's pointer and lives only as long as that text.
const char* KeyFor(const char* attribute) {
  for (const NameKey& nk : kNameKeys)
    if (std::strcmp(nk.attribute, attribute) == 0) return nk.key;
  return attribute;
}

}  // namespace

// ---- profile manager ----

struct WmProfileManager {
  // Per codec: VBR on, passes.
  std::vector<std::pair<bool, uint32_t>> settings;
};

WM_EXPORT WMRESULT WMCreateProfileManager(WmProfileManager** manager) {
  if (!manager) return WM_E_INVALIDARG;
  *manager = new (std::nothrow) WmProfileManager;
  if (!*manager) return WM_E_OUTOFMEMORY;
  (*manager)->settings.assign(Codecs().size(), {false, 1});
  return WM_OK;
}

// A null manager is accepted, as delete ignores it.
WM_EXPORT void WmProfileManagerRelease(WmProfileManager* manager) { delete manager; }

WM_EXPORT WMRESULT WmCodecInfoGetCodecCount(WmProfileManager* manager, uint32_t* count) {
  if (!manager || !count) return WM_E_INVALIDARG;
  *count = static_cast<uint32_t>(Codecs().size());
  return WM_OK;
}

// Meant to be called twice: first with a null name to learn the size, then with a buffer. "Windows
// Media Audio 1" needs 22 bytes with its zero.
WM_EXPORT WMRESULT WmCodecInfoGetCodecName(WmProfileManager* manager, uint32_t codec, char* name,
                                           uint32_t* length) {
  if (!manager || !length || codec >= Codecs().size()) return WM_E_INVALIDARG;
  const char* text = Codecs()[codec].name;
  const auto needed = static_cast<uint32_t>(std::strlen(text) + 1);
  if (name) {
    if (*length < needed) return WM_E_INVALIDARG;
    std::memcpy(name, text, needed);
  }
  *length = needed;
  return WM_OK;
}

// Accepts only the values that describe what the encoders do, VBR off and one pass, so a codec's
// stored pair can't differ from the initial {false, 1}.
WM_EXPORT WMRESULT WmCodecInfoSetEnumerationSetting(WmProfileManager* manager, uint32_t codec,
                                                    const char* setting, uint32_t value) {
  if (!manager || !setting || codec >= manager->settings.size()) return WM_E_INVALIDARG;
  // The encoders have one constant-bitrate pass only.
  if (std::strcmp(setting, WM_SETTING_VBR_ENABLED) == 0) {
    if (value != 0) return WM_E_UNSUPPORTED_PROPERTY;
    manager->settings[codec].first = false;
    return WM_OK;
  }
  if (std::strcmp(setting, WM_SETTING_PASSES_USED) == 0) {
    if (value != 1) return WM_E_UNSUPPORTED_PROPERTY;
    manager->settings[codec].second = 1;
    return WM_OK;
  }
  return WM_E_UNSUPPORTED_PROPERTY;
}

WM_EXPORT WMRESULT WmCodecInfoGetFormatCount(WmProfileManager* manager, uint32_t codec,
                                             uint32_t* count) {
  if (!manager || !count || codec >= Codecs().size()) return WM_E_INVALIDARG;
  *count = static_cast<uint32_t>(Codecs()[codec].formats.size());
  return WM_OK;
}

WM_EXPORT WMRESULT WmCodecInfoGetFormat(WmProfileManager* manager, uint32_t codec,
                                        uint32_t format, WmWaveFormat* wave) {
  if (!manager || !wave || codec >= Codecs().size() || format >= Codecs()[codec].formats.size())
    return WM_E_INVALIDARG;
  const CodecFormat& f = Codecs()[codec].formats[format];
  *wave = WmWaveFormat{};
  // The tag tells the two codecs apart: 0x160 for wmav1, 0x161 for wmav2.
  wave->formatTag = static_cast<uint16_t>(Codecs()[codec].id == AV_CODEC_ID_WMAV1 ? 0x160 : 0x161);
  wave->channels = f.channels;
  wave->samplesPerSec = f.sampleRate;
  // Bits to bytes: 64000 bits per second are reported as 8000.
  wave->avgBytesPerSec = f.bitrate / 8;
  wave->bitsPerSample = 16;
  return WM_OK;
}

// ---- writer ----

struct WmWriter {
  // The fields from here to attributes are the caller's setup. Free leaves them alone, so after
  // EndWriting the same writer can begin again with them.
  std::string path;
  bool haveProfile = false;
  AVCodecID codecId = AV_CODEC_ID_NONE;
  CodecFormat format{};
  WmWaveFormat input{};
  std::vector<std::pair<std::string, std::string>> attributes;

  // The pipeline, from here to planeCapacity, is built by BeginWriting and owned by the writer
  // until Free.
  AVFormatContext* oc = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* enc = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // One pointer per plane, but a single allocation holds them all and planes[0] owns it, so only
  // that one is freed.
  std::vector<uint8_t*> planes;
  // Counted in samples per channel, not bytes.
  int planeCapacity = 0;
  // Start of the next frame in samples at the encoder's rate, which is its time base.
  int64_t pts = 0;
  // True from a successful BeginWriting until Free; it locks the setup calls and admits
  // WriteSample and EndWriting.
  bool writing = false;

  ~WmWriter() { Free(); }

  // Must cope with a half-built pipeline, because BeginWriting calls it on its failure paths.
  // Every pointer ends up null, so a second call does nothing.
  void Free() {
    if (oc) {
      // avformat_free_context does not close the output file, so it has to be closed first.
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
      oc = nullptr;
    }
    avcodec_free_context(&enc);
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    // av_audio_fifo_free takes the pointer by value and can't clear it, unlike the free calls
    // around it.
    fifo = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (!planes.empty()) av_freep(&planes[0]);
    planes.clear();
    planeCapacity = 0;
    writing = false;
  }

  // Output is buffered, so a write error can surface later than the call that caused it. It stays
  // in the I/O context, which is why callers check here after muxing steps.
  bool Failed() const { return oc && oc->pb && oc->pb->error < 0; }

  // Sends one frame (null flushes) and writes the packets that come out.
  WMRESULT Encode(AVFrame* f) {
    // The loop below empties the encoder after each frame, so it has room for the next one.
    if (avcodec_send_frame(enc, f) < 0) return WM_E_FAIL;
    for (;;) {
      const int r = avcodec_receive_packet(enc, packet);
      // EAGAIN means the encoder wants another frame; EOF comes once a flush has delivered
      // everything. Both are normal ends.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
      if (r < 0) return WM_E_FAIL;
      // Timestamps leave the encoder in samples and the muxer wants its own units: at 44100 Hz and
      // a 1/1000 time base, 44100 becomes 1000.
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int w = av_interleaved_write_frame(oc, packet);
      // The muxer has already taken over the packet's data, also on failure; this only leaves the
      // packet blank for the next round.
      av_packet_unref(packet);
      if (w < 0 || Failed()) return WM_E_FILE_WRITE;
    }
    return Failed() ? WM_E_FILE_WRITE : WM_OK;
  }

  // Encodes every whole frame in the queue; with `all` also the rest, padded with silence.
  WMRESULT Drain(bool all) {
    // With a frame size of 2048 and 5000 samples queued, two frames go out and 904 samples wait
    // for more input. With `all`, a third frame carries those 904 and 1144 of silence.
    while (av_audio_fifo_size(fifo) >= enc->frame_size ||
           (all && av_audio_fifo_size(fifo) > 0)) {
      // The encoder may still hold a reference to the previous frame's buffer. Writing into it
      // without this would alter audio already handed over.
      if (av_frame_make_writable(frame) < 0) return WM_E_OUTOFMEMORY;
      const int n = av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), enc->frame_size);
      if (n < enc->frame_size)
        av_samples_set_silence(frame->data, n, enc->frame_size - n, enc->ch_layout.nb_channels,
                               enc->sample_fmt);
      frame->pts = pts;
      // Advances by the full frame even when the last one is padded, since the silence is encoded
      // as well.
      pts += enc->frame_size;
      const WMRESULT r = Encode(frame);
      if (r != WM_OK) return r;
    }
    return WM_OK;
  }

  // Resamples into the queue (null data flushes the resampler).
  WMRESULT Queue(const uint8_t* data, int frames) {
    // An upper bound that also counts samples the resampler still holds from earlier calls.
    const int room = swr_get_out_samples(swr, frames);
    // The planes only grow, so blocks of similar size reuse one allocation.
    if (room > planeCapacity) {
      if (!planes.empty()) av_freep(&planes[0]);
      planes.assign(enc->ch_layout.nb_channels, nullptr);
      if (av_samples_alloc(planes.data(), nullptr, enc->ch_layout.nb_channels, room,
                           enc->sample_fmt, 0) < 0)
        return WM_E_OUTOFMEMORY;
      planeCapacity = room;
    }
    // The input PCM is interleaved, so one pointer covers all channels; the output may be planar
    // and needs one per plane.
    const uint8_t* in[1] = {data};
    const int got = swr_convert(swr, planes.data(), planeCapacity, data ? in : nullptr, frames);
    if (got < 0) return WM_E_FAIL;
    // The queue enlarges itself as needed, so a short write means that memory ran out.
    if (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes.data()), got) < got)
      return WM_E_OUTOFMEMORY;
    return WM_OK;
  }
};

WM_EXPORT WMRESULT WMCreateWriter(WmWriter** writer) {
  if (!writer) return WM_E_INVALIDARG;
  *writer = new (std::nothrow) WmWriter;
  return *writer ? WM_OK : WM_E_OUTOFMEMORY;
}

// Releasing while writing closes the file without flushing or a trailer; only EndWriting completes
// it.
WM_EXPORT void WmWriterRelease(WmWriter* writer) { delete writer; }

WM_EXPORT WMRESULT WmWriterSetOutputFilename(WmWriter* writer, const char* path) {
  if (!writer || !path || !*path) return WM_E_INVALIDARG;
  if (writer->writing) return WM_E_INVALID_STATE;
  writer->path = path;
  return WM_OK;
}

// Copies the codec id and format, so the manager may be released afterwards. It also resets the
// input format to the codec's rate at 16 bits, so SetInputFormat has to come after it.
WM_EXPORT WMRESULT WmWriterSetProfile(WmWriter* writer, WmProfileManager* manager, uint32_t codec,
                                      uint32_t format) {
  if (!writer || !manager || codec >= Codecs().size() ||
      format >= Codecs()[codec].formats.size())
    return WM_E_INVALIDARG;
  if (writer->writing) return WM_E_INVALID_STATE;
  writer->codecId = Codecs()[codec].id;
  writer->format = Codecs()[codec].formats[format];
  writer->input = PcmFormat(writer->format.channels, writer->format.sampleRate, 16);
  writer->haveProfile = true;
  return WM_OK;
}

WM_EXPORT WMRESULT WmWriterGetInputFormat(WmWriter* writer, WmWaveFormat* wave) {
  if (!writer || !wave) return WM_E_INVALIDARG;
  if (!writer->haveProfile) return WM_E_INVALID_STATE;
  *wave = writer->input;
  return WM_OK;
}

WM_EXPORT WMRESULT WmWriterSetInputFormat(WmWriter* writer, const WmWaveFormat* wave) {
  if (!writer || !wave) return WM_E_INVALIDARG;
  if (!writer->haveProfile || writer->writing) return WM_E_INVALID_STATE;
  if (wave->formatTag != WM_FORMAT_PCM || wave->channels != writer->format.channels ||
      (wave->bitsPerSample != 8 && wave->bitsPerSample != 16) || wave->samplesPerSec == 0 ||
      wave->samplesPerSec > 384000)
    return WM_E_INVALID_INPUT_FORMAT;
  // Rebuilt from three fields, ignoring the caller's blockAlign and byte rate. WriteSample divides
  // by blockAlign, which is thus at least 1 (8-bit mono).
  writer->input = PcmFormat(wave->channels, wave->samplesPerSec, wave->bitsPerSample);
  return WM_OK;
}

WM_EXPORT WMRESULT WmWriterSetAttribute(WmWriter* writer, uint16_t stream, const char* name,
                                        WmAttributeType type, const void* value,
                                        uint32_t bytes) {
  if (!writer || !name || !*name || (!value && bytes > 0)) return WM_E_INVALIDARG;
  if (stream != 0 || type != WM_TYPE_STRING) return WM_E_UNSUPPORTED_PROPERTY;
  if (writer->writing) return WM_E_INVALID_STATE;
  // Two bytes make one unit, so an odd last byte is dropped: 5 bytes give 2 units.
  std::string text = wmtext::Utf16ToUtf8(static_cast<const uint8_t*>(value), bytes);
  for (auto& attribute : writer->attributes)
    if (attribute.first == name) {
      // Setting a name again replaces its text instead of adding a second entry.
      attribute.second = std::move(text);
      return WM_OK;
    }
  writer->attributes.emplace_back(name, std::move(text));
  return WM_OK;
}

// Builds the chain from encoder to queue and opens the file only when all of that has worked, so a
// bad setup doesn't touch an existing file. Each failure frees what was built and leaves the setup
// in place for another try.
WM_EXPORT WMRESULT WmWriterBeginWriting(WmWriter* writer) {
  if (!writer) return WM_E_INVALIDARG;
  if (!writer->haveProfile || writer->path.empty() || writer->writing) return WM_E_INVALID_STATE;
  WmWriter& w = *writer;
  w.Free();
  const AVCodec* codec = avcodec_find_encoder(w.codecId);
  if (!codec) return WM_E_FAIL;
  // The container is named explicitly, so the path's extension doesn't choose it.
  if (avformat_alloc_output_context2(&w.oc, nullptr, "asf", w.path.c_str()) < 0 || !w.oc)
    return WM_E_FAIL;
  // No library version written into the file: the file carries the program's own tool name.
  w.oc->flags |= AVFMT_FLAG_BITEXACT;
  w.enc = avcodec_alloc_context3(codec);
  w.stream = avformat_new_stream(w.oc, nullptr);
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  // One check serves all four allocations, since Free accepts any of them being null.
  if (!w.enc || !w.stream || !w.frame || !w.packet) {
    w.Free();
    return WM_E_OUTOFMEMORY;
  }
  w.enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  w.enc->sample_rate = static_cast<int>(w.format.sampleRate);
  av_channel_layout_default(&w.enc->ch_layout, w.format.channels);
  w.enc->bit_rate = w.format.bitrate;
  // Makes one tick one sample, the unit Drain counts pts in.
  w.enc->time_base = AVRational{1, w.enc->sample_rate};
  w.enc->flags |= AV_CODEC_FLAG_BITEXACT;
  // Has to be set before the encoder opens, because the codec's extra data is then made for the
  // file header rather than the packets.
  if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) w.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The parameters are copied after opening, when the encoder has filled in its extra data and
  // block size.
  if (avcodec_open2(w.enc, codec, nullptr) < 0 ||
      avcodec_parameters_from_context(w.stream->codecpar, w.enc) < 0) {
    w.Free();
    return WM_E_FAIL;
  }
  // Only a proposal: avformat_write_header may replace it, so Encode reads the stream's time base
  // afresh for each packet.
  w.stream->time_base = w.enc->time_base;
  // Names that share a key overwrite each other: with "Author" and then "artist" set, the later
  // text remains.
  for (const auto& [name, text] : w.attributes)
    av_dict_set(&w.oc->metadata, KeyFor(name.c_str()), text.c_str(), 0);

  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, w.input.channels);
  const AVSampleFormat inFormat = w.input.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  if (swr_alloc_set_opts2(&w.swr, &w.enc->ch_layout, w.enc->sample_fmt, w.enc->sample_rate,
                          &inLayout, inFormat, static_cast<int>(w.input.samplesPerSec), 0,
                          nullptr) < 0 ||
      swr_init(w.swr) < 0) {
    w.Free();
    return WM_E_FAIL;
  }
  // Room for one frame to start with; writes enlarge it.
  w.fifo = av_audio_fifo_alloc(w.enc->sample_fmt, w.enc->ch_layout.nb_channels, w.enc->frame_size);
  // av_frame_get_buffer sizes the buffer from the sample count, format and layout, so these are
  // set before it.
  w.frame->nb_samples = w.enc->frame_size;
  w.frame->format = w.enc->sample_fmt;
  w.frame->sample_rate = w.enc->sample_rate;
  if (!w.fifo || av_channel_layout_copy(&w.frame->ch_layout, &w.enc->ch_layout) < 0 ||
      av_frame_get_buffer(w.frame, 0) < 0) {
    w.Free();
    return WM_E_OUTOFMEMORY;
  }
  if (avio_open(&w.oc->pb, w.path.c_str(), AVIO_FLAG_WRITE) < 0) {
    w.Free();
    return WM_E_FILE_OPEN_FAILED;
  }
  if (avformat_write_header(w.oc, nullptr) < 0 || w.Failed()) {
    w.Free();
    return WM_E_FILE_WRITE;
  }
  w.pts = 0;
  // Set last, so that a failed start leaves the writer out of the writing state.
  w.writing = true;
  return WM_OK;
}

WM_EXPORT WMRESULT WmWriterWriteSample(WmWriter* writer, int64_t time, const void* data,
                                       uint32_t bytes) {
  if (!writer || (!data && bytes > 0)) return WM_E_INVALIDARG;
  if (!writer->writing) return WM_E_INVALID_STATE;
  // Only whole sample frames are taken: 10 bytes of 16-bit stereo are 2 frames, and the last 2
  // bytes are not used.
  const int frames = static_cast<int>(bytes / writer->input.blockAlign);
  if (frames == 0) return WM_OK;
  WMRESULT r = writer->Queue(static_cast<const uint8_t*>(data), frames);
  // Encodes what fills whole frames; the remainder stays queued for the next call or EndWriting.
  if (r == WM_OK) r = writer->Drain(false);
  return r;
}

// Empties the chain from front to back: the resampler's tail goes into the queue, the queue with
// its padded last frame into the encoder, the encoder's last packets into the file, then the
// trailer. Another order would lose audio. After the first failure the remaining steps are
// skipped, but the file is still closed and the pipeline freed.
WM_EXPORT WMRESULT WmWriterEndWriting(WmWriter* writer) {
  if (!writer) return WM_E_INVALIDARG;
  if (!writer->writing) return WM_E_INVALID_STATE;
  WmWriter& w = *writer;
  WMRESULT r = w.Queue(nullptr, 0);
  if (r == WM_OK) r = w.Drain(true);
  if (r == WM_OK) r = w.Encode(nullptr);
  if (r == WM_OK && (av_write_trailer(w.oc) < 0 || w.Failed())) r = WM_E_FILE_WRITE;
  if (w.oc->pb) {
    // Pushes out buffered bytes while the error can still be read, before closing discards the I/O
    // context.
    avio_flush(w.oc->pb);
    if (w.Failed()) r = WM_E_FILE_WRITE;
    // Also sets pb to null, so Free doesn't close it again.
    if (avio_closep(&w.oc->pb) < 0 && r == WM_OK) r = WM_E_FILE_WRITE;
  }
  w.Free();
  return r;
}

// ---- synchronous reader ----

struct WmSyncReader {
  // Non-null means a file is open; the calls that need one test this.
  AVFormatContext* ic = nullptr;
  int streamIndex = -1;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Holds the PCM that GetNextSample hands out, and is overwritten by the next conversion.
  std::vector<uint8_t> block;
  std::vector<uint8_t> attribute;
  int outRate = 0;
  int channels = 0;
  // Samples per channel at outRate delivered since Open or the last SetRange.
  int64_t samplesOut = 0;
  int64_t limit = -1;  // samples to deliver, -1 all
  // The end is reached in three stages, each with its flag: the file has no more packets, the
  // decoder has given its last frame, the resampler has given its tail.
  bool inputEnded = false;
  bool decoderEnded = false;
  bool flushed = false;

  ~WmSyncReader() { Free(); }
  void Free() {
    avcodec_free_context(&dec);
    if (ic) avformat_close_input(&ic);
    swr_free(&swr);
    av_packet_free(&packet);
    av_frame_free(&frame);
    streamIndex = -1;
    channels = outRate = 0;
    samplesOut = 0;
    limit = -1;
    inputEnded = decoderEnded = flushed = false;
  }

  // Always starts a new resampler, so samples held in the old one are discarded. Needs dec,
  // channels and outRate to be set.
  bool MakeResampler() {
    swr_free(&swr);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    return swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &dec->ch_layout,
                               dec->sample_fmt, dec->sample_rate, 0, nullptr) == 0 &&
           swr_init(swr) == 0;
  }

  // Converts the frame (null flushes the resampler) into the block; the frames made.
  int Convert(const AVFrame* f) {
    const int inFrames = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(swr, inFrames) + 32;
    // Two bytes per sample and channel; resized to the exact amount after conversion, so 1000
    // stereo samples leave 4000 bytes.
    block.resize(static_cast<size_t>(room) * channels * 2);
    uint8_t* out[1] = {block.data()};
    const int got = swr_convert(swr, out, room, f ? const_cast<const uint8_t**>(f->extended_data)
                                                  : nullptr, inFrames);
    // Negative is kept for failure, as 0 is a valid result while the resampler is still filling
    // up.
    if (got < 0) return -1;
    block.resize(static_cast<size_t>(got) * channels * 2);
    return got;
  }
};

WM_EXPORT WMRESULT WMCreateSyncReader(WmSyncReader** reader) {
  if (!reader) return WM_E_INVALIDARG;
  *reader = new (std::nothrow) WmSyncReader;
  return *reader ? WM_OK : WM_E_OUTOFMEMORY;
}

WM_EXPORT void WmSyncReaderRelease(WmSyncReader* reader) { delete reader; }

WM_EXPORT WMRESULT WmSyncReaderOpen(WmSyncReader* reader, const char* path) {
  if (!reader || !path) return WM_E_INVALIDARG;
  if (reader->ic) return WM_E_INVALID_STATE;
  WmSyncReader& r = *reader;
  av_log_set_level(AV_LOG_QUIET);
  // Only the ASF demuxer is tried, whatever the extension. On failure FFmpeg frees the context
  // itself.
  if (avformat_open_input(&r.ic, path, av_find_input_format("asf"), nullptr) < 0) {
    r.ic = nullptr;
    return WM_E_FILE_OPEN_FAILED;
  }
  if (avformat_find_stream_info(r.ic, nullptr) < 0) {
    r.Free();
    return WM_E_FILE_OPEN_FAILED;
  }
  const AVCodec* codec = nullptr;
  // Chooses the stream and finds its decoder in one step; the -1 values express no preference.
  r.streamIndex = av_find_best_stream(r.ic, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (r.streamIndex < 0 || !codec) {
    r.Free();
    return WM_E_NO_AUDIO_STREAM;
  }
  r.dec = avcodec_alloc_context3(codec);
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  if (!r.dec || !r.packet || !r.frame ||
      avcodec_parameters_to_context(r.dec, r.ic->streams[r.streamIndex]->codecpar) < 0 ||
      avcodec_open2(r.dec, codec, nullptr) < 0 || r.dec->ch_layout.nb_channels < 1 ||
      r.dec->sample_rate <= 0) {
    r.Free();
    return WM_E_NO_AUDIO_STREAM;
  }
  r.channels = r.dec->ch_layout.nb_channels;
  // Output starts at the file's own rate until SetOutputFormat changes it.
  r.outRate = r.dec->sample_rate;
  if (!r.MakeResampler()) {
    r.Free();
    return WM_E_FAIL;
  }
  return WM_OK;
}

WM_EXPORT WMRESULT WmSyncReaderGetAttributeByName(WmSyncReader* reader, uint16_t stream,
                                                  const char* name, WmAttributeType* type,
                                                  void* value, uint32_t* length) {
  if (!reader || !name || !type || !length) return WM_E_INVALIDARG;
  if (!reader->ic) return WM_E_INVALID_STATE;
  WmSyncReader& r = *reader;
  std::vector<uint8_t> bytes;
  // Writes the number low byte first on any host: 0x1234 in 4 bytes is 34 12 00 00.
  auto number = [&](uint64_t v, size_t size) {
    bytes.resize(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  if (std::strcmp(name, "Duration") == 0) {
    if (r.ic->duration == AV_NOPTS_VALUE || r.ic->duration < 0) return WM_E_ATTRIBUTE_NOT_FOUND;
    *type = WM_TYPE_QWORD;
    // FFmpeg counts microseconds, so the factor is 10: 3 seconds are 3000000 there and 30000000
    // here.
    number(static_cast<uint64_t>(r.ic->duration) * (10000000 / AV_TIME_BASE), 8);
  } else if (std::strcmp(name, "Bitrate") == 0) {
    int64_t rate = r.ic->streams[r.streamIndex]->codecpar->bit_rate;
    // The audio stream's own rate is preferred; the whole file's stands in when the stream has
    // none.
    if (rate <= 0) rate = r.ic->bit_rate;
    if (rate <= 0) return WM_E_ATTRIBUTE_NOT_FOUND;
    *type = WM_TYPE_DWORD;
    number(static_cast<uint64_t>(rate), 4);
  } else if (std::strcmp(name, "IsVBR") == 0) {
    *type = WM_TYPE_BOOL;  // the WMA encoders write constant-bitrate streams only
    number(0, 4);
  } else {
    const AVDictionaryEntry* e = av_dict_get(r.ic->metadata, KeyFor(name), nullptr, 0);
    // A mapped name missing under its key is looked up once more as given. For unmapped names both
    // are the same, so the second search is skipped.
    if (!e && std::strcmp(KeyFor(name), name) != 0) e = av_dict_get(r.ic->metadata, name, nullptr, 0);
    if (!e) return WM_E_ATTRIBUTE_NOT_FOUND;
    *type = WM_TYPE_STRING;
    // The size includes the terminating zero: "Abc" takes 8 bytes.
    bytes = wmtext::Utf8ToUtf16(e->value);
  }
  const auto needed = static_cast<uint32_t>(bytes.size());
  if (value) {
    // On a short buffer nothing is copied, but length reports the size to retry with.
    if (*length < needed) {
      *length = needed;
      return WM_E_INVALIDARG;
    }
    std::memcpy(value, bytes.data(), needed);
  }
  *length = needed;
  return WM_OK;
}

WM_EXPORT WMRESULT WmSyncReaderGetOutputFormat(WmSyncReader* reader, uint32_t output,
                                               WmWaveFormat* wave) {
  if (!reader || !wave || output != 0) return WM_E_INVALIDARG;
  if (!reader->ic) return WM_E_INVALID_STATE;
  *wave = PcmFormat(static_cast<uint16_t>(reader->channels), static_cast<uint32_t>(reader->outRate),
                    16);
  return WM_OK;
}

WM_EXPORT WMRESULT WmSyncReaderSetOutputFormat(WmSyncReader* reader, uint32_t output,
                                               const WmWaveFormat* wave) {
  if (!reader || !wave || output != 0) return WM_E_INVALIDARG;
  if (!reader->ic) return WM_E_INVALID_STATE;
  if (wave->formatTag != WM_FORMAT_PCM || wave->bitsPerSample != 16 ||
      wave->channels != reader->channels || wave->samplesPerSec < 1000 ||
      wave->samplesPerSec > 384000)
    return WM_E_INVALID_INPUT_FORMAT;
  // Kept so that a rate the resampler refuses can be undone and the reader goes on at the old one.
  const int old = reader->outRate;
  reader->outRate = static_cast<int>(wave->samplesPerSec);
  if (!reader->MakeResampler()) {
    reader->outRate = old;
    reader->MakeResampler();
    return WM_E_FAIL;
  }
  return WM_OK;
}

WM_EXPORT WMRESULT WmSyncReaderSetRange(WmSyncReader* reader, int64_t start, int64_t duration) {
  if (!reader || start < 0 || duration < 0) return WM_E_INVALIDARG;
  if (!reader->ic) return WM_E_INVALID_STATE;
  WmSyncReader& r = *reader;
  if (start > 0) {
    // From 100-ns units to FFmpeg's microseconds: 15000000 (1.5 s) becomes 1500000.
    const int64_t ts = start / (10000000 / AV_TIME_BASE);
    // The target is also the upper bound, so the seek lands at or before it, not after.
    if (avformat_seek_file(r.ic, -1, INT64_MIN, ts, ts, 0) < 0) return WM_E_FAIL;
    // Drops what the decoder holds from the old position, and lets one that had reached its end
    // take packets again.
    avcodec_flush_buffers(r.dec);
  }
  r.inputEnded = r.decoderEnded = r.flushed = false;
  r.samplesOut = 0;
  // Duration becomes a sample count at the current output rate: 2 s at 44100 Hz is 20000000 *
  // 44100 / 10000000 = 88200.
  r.limit = duration > 0 ? duration * r.outRate / 10000000 : -1;
  return r.MakeResampler() ? WM_OK : WM_E_FAIL;
}

// Loops until it has a non-empty block, an error or the end. Each pass asks the decoder first and
// reads a packet only when it wants input, since one packet may give several frames. Data and
// bytes are cleared at the start, so they stay null and 0 on failure or at the end.
WM_EXPORT WMRESULT WmSyncReaderGetNextSample(WmSyncReader* reader, const void** data,
                                             uint32_t* bytes, int64_t* time) {
  if (!reader || !data || !bytes) return WM_E_INVALIDARG;
  if (!reader->ic) return WM_E_INVALID_STATE;
  WmSyncReader& r = *reader;
  *data = nullptr;
  *bytes = 0;
  for (;;) {
    if (r.limit >= 0 && r.samplesOut >= r.limit) return WM_E_NO_MORE_SAMPLES;
    int got = 0;
    if (!r.decoderEnded) {
      const int d = avcodec_receive_frame(r.dec, r.frame);
      if (d == 0) {
        got = r.Convert(r.frame);
        av_frame_unref(r.frame);
        if (got < 0) return WM_E_FAIL;
      } else if (d == AVERROR_EOF) {
        r.decoderEnded = true;
        continue;
      } else if (d != AVERROR(EAGAIN)) {
        return WM_E_FAIL;
      } else if (r.inputEnded) {
        // A decoder that asks for input after being told there is none would loop forever, so this
        // counts as a failure.
        return WM_E_FAIL;
      } else {
        const int p = av_read_frame(r.ic, r.packet);
        if (p == AVERROR_EOF) {
          r.inputEnded = true;
          // A null packet tells the decoder to hand out its remaining frames and then report EOF.
          if (avcodec_send_packet(r.dec, nullptr) < 0) return WM_E_FAIL;
        } else if (p < 0) {
          return WM_E_FAIL;
        } else {
          // A damaged packet is passed over, as a player would.
          if (r.packet->stream_index == r.streamIndex) avcodec_send_packet(r.dec, r.packet);
          av_packet_unref(r.packet);
        }
        continue;
      }
    } else if (!r.flushed) {
      // Set before converting, so the tail is fetched once and the next pass reaches the end.
      r.flushed = true;
      got = r.Convert(nullptr);
      if (got < 0) return WM_E_FAIL;
    } else {
      return WM_E_NO_MORE_SAMPLES;
    }
    // The resampler can take a frame in and give nothing back yet; callers don't get empty blocks.
    if (got == 0) continue;
    // Cuts the last block to the range: with a limit of 88200, 87040 delivered and 2048 new
    // samples, 1160 are kept.
    if (r.limit >= 0 && r.samplesOut + got > r.limit) {
      got = static_cast<int>(r.limit - r.samplesOut);
      r.block.resize(static_cast<size_t>(got) * r.channels * 2);
    }
    // Time of the block's first sample, so it is taken before samplesOut grows: 22050 samples at
    // 44100 Hz give 5000000.
    if (time) *time = r.samplesOut * 10000000 / r.outRate;
    r.samplesOut += got;
    *data = r.block.data();
    *bytes = static_cast<uint32_t>(r.block.size());
    return WM_OK;
  }
}

// Frees the file's state but keeps the reader, which can then open another file.
WM_EXPORT WMRESULT WmSyncReaderClose(WmSyncReader* reader) {
  if (!reader) return WM_E_INVALIDARG;
  if (!reader->ic) return WM_E_INVALID_STATE;
  reader->Free();
  return WM_OK;
}
