// The BladeEnc interface of the MP3 encoder library "lame_enc.so": the configuration record, the
// version record and the entry points, as the library exports them and the program resolves
// them by name at run time. Plain C types, byte-packed, little-endian (the host's order on every
// platform the program is built for).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t BE_ERR;
// An open encode stream; 0 is never a valid handle.
typedef uintptr_t HBE_STREAM;

enum {
  BE_ERR_SUCCESSFUL = 0,
  BE_ERR_INVALID_FORMAT = 1,             // the record is not one this library reads
  BE_ERR_INVALID_FORMAT_PARAMETERS = 2,  // the encoder refuses the settings
  BE_ERR_NO_MORE_HANDLES = 3,
  BE_ERR_INVALID_HANDLE = 4,
  BE_ERR_BUFFER_TOO_SMALL = 5,
  BE_ERR_WRITE_FAILED = 6  // beWriteVBRHeader: the file could not be updated
};

enum { BE_CONFIG_MP3 = 0, BE_CONFIG_LAME = 256 };

// nMode
enum { BE_MP3_MODE_STEREO = 0, BE_MP3_MODE_JSTEREO = 1, BE_MP3_MODE_DUALCHANNEL = 2, BE_MP3_MODE_MONO = 3 };

// dwMpegVersion
enum { MPEG2 = 0, MPEG1 = 1 };

// nVbrMethod (with bEnableVBR)
enum {
  VBR_METHOD_NONE = -1,
  VBR_METHOD_DEFAULT = 0,
  VBR_METHOD_OLD = 1,
  VBR_METHOD_NEW = 2,
  VBR_METHOD_MTRH = 3,
  VBR_METHOD_ABR = 4
};

// nPreset. The quality presets choose how hard the encoder works and keep the record's bitrates;
// the named presets (R3MIX, STANDARD, ..., MEDIUM_FAST) are complete settings of their own that
// replace the record's bitrate and VBR fields. VOICE, ABR, CBR and 15 are not offered.
enum {
  LQP_NOPRESET = -1,
  LQP_NORMAL_QUALITY = 0,
  LQP_LOW_QUALITY = 1,
  LQP_HIGH_QUALITY = 2,
  LQP_VOICE_QUALITY = 3,
  LQP_R3MIX = 4,
  LQP_VERYHIGH_QUALITY = 5,
  LQP_STANDARD = 6,
  LQP_FAST_STANDARD = 7,
  LQP_EXTREME = 8,
  LQP_FAST_EXTREME = 9,
  LQP_INSANE = 10,
  LQP_ABR = 11,
  LQP_CBR = 12,
  LQP_MEDIUM = 13,
  LQP_FAST_MEDIUM = 14
};

#pragma pack(push, 1)

// BE_CONFIG in its LHV1 form (dwConfig = BE_CONFIG_LAME), 331 bytes.
typedef struct BladeEncConfig {
  uint32_t dwConfig;         // BE_CONFIG_LAME
  uint32_t dwStructVersion;  // 1
  uint32_t dwStructSize;     // 331
  uint32_t dwSampleRate;     // of the PCM handed to beEncodeChunk
  uint32_t dwReSampleRate;   // of the MP3; 0: as dwSampleRate (moved to the MPEG version's range)
  int32_t nMode;             // BE_MP3_MODE_*; mono takes one input channel, the others two
  uint32_t dwBitrate;        // CBR bitrate, or the VBR minimum, kbit/s
  uint32_t dwMaxBitrate;     // VBR maximum, kbit/s (0: the encoder's own)
  int32_t nPreset;           // LQP_*
  uint32_t dwMpegVersion;    // MPEG1 or MPEG2 (which includes the MPEG-2.5 rates)
  uint32_t dwPsyModel;       // not used
  uint32_t dwEmphasis;       // 0 none, 1 50/15 ms, 3 CCITT J.17
  uint32_t bPrivate;
  uint32_t bCRC;
  uint32_t bCopyright;
  uint32_t bOriginal;
  uint32_t bWriteVBRHeader;  // leave room for the Xing/LAME frame that beWriteVBRHeader writes
  uint32_t bEnableVBR;
  int32_t nVBRQuality;       // 0 (smallest files) to 9 (best quality)
  uint32_t dwVbrAbr_bps;     // ABR mean bitrate in bit/s (VBR_METHOD_ABR)
  int32_t nVbrMethod;        // VBR_METHOD_*
  uint32_t bNoRes;           // no bit reservoir
  uint32_t bStrictIso;
  uint16_t nQuality;         // low byte 0-9 (0 best) when the high byte is its complement; else unused
  uint8_t btReserved[237];
} BladeEncConfig;

typedef struct BladeEncVersion {
  uint8_t byDLLMajorVersion;  // of this interface
  uint8_t byDLLMinorVersion;
  uint8_t byMajorVersion;     // of the encoder engine
  uint8_t byMinorVersion;
  uint8_t byDay;              // the library's build date
  uint8_t byMonth;
  uint16_t wYear;
  char zHomepage[129];        // the engine's home page, ending with a zero byte
  uint8_t byAlphaLevel;
  uint8_t byBetaLevel;
  uint8_t byMMXEnabled;
  uint8_t btReserved[125];
} BladeEncVersion;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(BladeEncConfig) == 331, "BladeEncConfig is 331 bytes");
static_assert(offsetof(BladeEncConfig, dwReSampleRate) == 16, "BladeEncConfig layout");
static_assert(offsetof(BladeEncConfig, nPreset) == 32, "BladeEncConfig layout");
static_assert(offsetof(BladeEncConfig, bWriteVBRHeader) == 64, "BladeEncConfig layout");
static_assert(offsetof(BladeEncConfig, nQuality) == 92, "BladeEncConfig layout");
static_assert(offsetof(BladeEncConfig, btReserved) == 94, "BladeEncConfig layout");
static_assert(sizeof(BladeEncVersion) == 265, "BladeEncVersion layout");
#endif

// Opens a stream for the record. dwSamples: the number of 16-bit values (all channels,
// interleaved) that one beEncodeChunk takes at most; dwBufferSize: the output buffer every call
// needs.
BE_ERR beInitStream(BladeEncConfig* config, uint32_t* dwSamples, uint32_t* dwBufferSize,
                    HBE_STREAM* stream);
// Encodes nSamples 16-bit values (at most dwSamples) into output (dwBufferSize bytes).
BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t nSamples, const int16_t* samples, uint8_t* output,
                     uint32_t* outputBytes);
// Flushes the encoder's last frames into output (dwBufferSize bytes).
BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes);
// Releases the stream; its VBR header frame is kept for beWriteVBRHeader.
BE_ERR beCloseStream(HBE_STREAM stream);
// Writes the VBR header frame of the last closed stream into the file it was written to, at the
// frame the encoder left for it (the file's first frame, after an ID3v2 tag if there is one).
BE_ERR beWriteVBRHeader(const char* mp3Path);
void beVersion(BladeEncVersion* version);

typedef BE_ERR (*BEINITSTREAM)(BladeEncConfig*, uint32_t*, uint32_t*, HBE_STREAM*);
typedef BE_ERR (*BEENCODECHUNK)(HBE_STREAM, uint32_t, const int16_t*, uint8_t*, uint32_t*);
typedef BE_ERR (*BEDEINITSTREAM)(HBE_STREAM, uint8_t*, uint32_t*);
typedef BE_ERR (*BECLOSESTREAM)(HBE_STREAM);
typedef BE_ERR (*BEWRITEVBRHEADER)(const char*);
typedef void (*BEVERSION)(BladeEncVersion*);

#ifdef __cplusplus
}
#endif
