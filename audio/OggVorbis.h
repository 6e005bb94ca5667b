// The Ogg Vorbis engine of the three OGG modes: a PCM source (a WAV file read through the RIFF
// chunk walker, or a buffer in memory), the encoder set up in quality or managed-bitrate mode
// with the item's Vorbis comments, the decoder into a WAV file, and the read-only stream
// information the Track List shows for OGG input files. Then the converters WAV to OGG, CD to
// OGG and OGG to WAV.
//
// One engine object serves one encode or one decode; every failure leaves a detail text in
// LastError() and no output file.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/PcmResampler.h"
#include "audio/WavOutput.h"
#include "audio/WavReader.h"
#include "core/AppSettings.h"
#include "core/Str.h"

class CTrackItem;
class COggInfo;

// The arguments the encoder is set up with, from an item's OGG record.
struct VorbisEncoderSetup {
  bool quality = false;  // vorbis_encode_init_vbr with qualityValue; else vorbis_encode_init
  float qualityValue = 0;
  long maxBitrate = -1, nominalBitrate = -1, minBitrate = -1;  // bits per second, -1 unset
};
VorbisEncoderSetup GetVorbisEncoderSetup(const OggEncoderSettings& settings);

class COggVorbisEngine {
public:
  // Frames per block handed to the encoder.
  static constexpr int kBlockFrames = 1024;

  COggVorbisEngine();
  ~COggVorbisEngine();
  COggVorbisEngine(const COggVorbisEngine&) = delete;
  COggVorbisEngine& operator=(const COggVorbisEngine&) = delete;

  // ---- encoding ----
  bool OpenWavSource(const char* path);
  // 16-bit or 8-bit PCM with one or two channels; the buffer must outlive the encode.
  bool OpenOggMemorySource(const uint8_t* buffer, size_t length, int channels, int bits,
                           int sampleRate);
  bool OpenOggEncoder(const CStr& path, const OggEncoderSettings& settings);
  // The comment record of the stream being set up (after OpenOggEncoder, before encoding).
  vorbis_comment* Comments() { return m_commentsReady ? &m_comment : nullptr; }
  bool AddVorbisComment(const char* name, const char* value);
  // Encodes the source into the file. percent runs 1..100, or 51..100 with secondHalf; a stop
  // leaves percent 0. Both streams are closed on every way out; a failed or stopped encode
  // deletes the output.
  bool EncodeOggStream(std::atomic<uint8_t>& percent, const std::atomic<int>& stop,
                       bool secondHalf);

  // ---- decoding ----
  bool OpenOggDecoder(const char* path);
  // The WAV the stream is decoded into, in the format the output needs (resampled and mixed
  // when it differs from the stream's).
  bool CreateOggWavOutput(const CStr& path, int channels, int sampleRate);
  bool DecodeOggStream(std::atomic<uint8_t>& percent, const std::atomic<int>& stop);

  // Of the PCM fed to the encoder, or of the stream being decoded.
  int Channels() const { return m_channels; }
  int SampleRate() const { return m_sampleRate; }
  const std::string& LastError() const { return m_error; }

private:
  bool Fail(const std::string& error);
  size_t ReadBlock(uint8_t* buffer, size_t bytes);
  bool WritePage(const ogg_page& page);
  void CloseEncoder(bool deleteOutput);
  void CloseDecoder();
  bool FeedSync();
  bool NextHeaderPage(ogg_page& page);

  std::string m_error;
  // source
  CWavReader m_wav;
  const uint8_t* m_memory = nullptr;
  const uint8_t* m_memoryEnd = nullptr;
  uint64_t m_totalBytes = 0;
  int m_channels = 0;
  int m_sampleRate = 0;
  int m_bits = 0;
  // encoder
  std::FILE* m_output = nullptr;
  CStr m_outputPath;
  vorbis_info m_info;
  vorbis_comment m_comment;
  bool m_infoReady = false;
  bool m_commentsReady = false;
  // decoder
  std::FILE* m_input = nullptr;
  uint64_t m_inputBytes = 0;
  ogg_sync_state m_sync;
  ogg_stream_state m_stream;
  bool m_syncReady = false;
  bool m_streamReady = false;
  bool m_inputEnded = false;
  CWavFileOutput m_wavOut;
  CPcmResampler m_resampler;
};

// The message box of a failed OGG conversion: the message, and the detail in parentheses.
void ShowConversionError(const std::string& message, const std::string& detail);

// ---- stream information of OGG input files ----
class COggStreamInfo {
public:
  COggStreamInfo() = default;
  ~COggStreamInfo() { Close(); }
  COggStreamInfo(const COggStreamInfo&) = delete;
  COggStreamInfo& operator=(const COggStreamInfo&) = delete;

  // Playing time in whole seconds (1 for a stream shorter than a second); 0 when the file cannot
  // be opened or holds no Ogg Vorbis stream. Fills the part's record, pcmTotal and size. The file
  // stays open until Close.
  int Read(const char* path, COggInfo& part);
  // The text of the first comment named exactly `name` (letter case ignored).
  bool FindComment(const char* name, size_t nameLength, std::string& text) const;
  void Close();

private:
  OggVorbis_File m_file{};
  bool m_open = false;
};

// ---- the converters ----
void ConvertWavToOgg(CTrackItem* item);
void ConvertCdToOgg(CTrackItem* item);
void ConvertOggToWav(CTrackItem* item);
