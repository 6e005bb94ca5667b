// The entry points of our media-format run-time library ("wmvcore.so", loaded at run time by the
// WMA codec): codec information, a writer that encodes PCM into an ASF/WMA file, and a
// synchronous reader that decodes one as PCM. Plain C functions over opaque objects, so that the
// program and the library need share nothing but this header.
//
// Results: 0 is success; failures are negative codes (below). Texts are UTF-8, attribute values
// UTF-16LE. The library lists only formats its encoder really accepts; what it has none of
// (VBR, two-pass encoding) it refuses with WM_E_UNSUPPORTED_PROPERTY.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t WMRESULT;

#define WM_OK 0
#define WM_E_FAIL ((WMRESULT)0x80004005)
#define WM_E_INVALIDARG ((WMRESULT)0x80070057)
#define WM_E_OUTOFMEMORY ((WMRESULT)0x8007000E)
#define WM_E_NO_MORE_SAMPLES ((WMRESULT)0xC00D0BCF)
#define WM_E_UNSUPPORTED_PROPERTY ((WMRESULT)0xC00D1B7E)
#define WM_E_INVALID_STATE ((WMRESULT)0xC00D002F)
#define WM_E_FILE_OPEN_FAILED ((WMRESULT)0xC00D001D)
#define WM_E_FILE_WRITE ((WMRESULT)0xC00D0BB9)
#define WM_E_INVALID_INPUT_FORMAT ((WMRESULT)0xC00D0BB8)
#define WM_E_NO_AUDIO_STREAM ((WMRESULT)0xC00D0BBA)
#define WM_E_ATTRIBUTE_NOT_FOUND ((WMRESULT)0xC00D07F0)

#define WM_FORMAT_PCM 1

// The fields of a wave format that the codec reads and sets.
typedef struct WmWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
} WmWaveFormat;

typedef enum WmAttributeType {
  WM_TYPE_DWORD = 0,
  WM_TYPE_STRING = 1,
  WM_TYPE_BINARY = 2,
  WM_TYPE_BOOL = 3,
  WM_TYPE_QWORD = 4,
  WM_TYPE_WORD = 5,
} WmAttributeType;

// Enumeration settings of the codec information.
#define WM_SETTING_VBR_ENABLED "_VBRENABLED"
#define WM_SETTING_PASSES_USED "_PASSESUSED"

typedef struct WmProfileManager WmProfileManager;
typedef struct WmWriter WmWriter;
typedef struct WmSyncReader WmSyncReader;

// ---- profile manager and codec information ----
WMRESULT WMCreateProfileManager(WmProfileManager** manager);
void WmProfileManagerRelease(WmProfileManager* manager);
WMRESULT WmCodecInfoGetCodecCount(WmProfileManager* manager, uint32_t* count);
// length: in, the buffer's size; out, the bytes the name needs with its terminating zero. A null
// name asks for the length only.
WMRESULT WmCodecInfoGetCodecName(WmProfileManager* manager, uint32_t codec, char* name,
                                 uint32_t* length);
// The settings the following format queries of the codec (and a profile made from them) use.
WMRESULT WmCodecInfoSetEnumerationSetting(WmProfileManager* manager, uint32_t codec,
                                          const char* setting, uint32_t value);
WMRESULT WmCodecInfoGetFormatCount(WmProfileManager* manager, uint32_t codec, uint32_t* count);
WMRESULT WmCodecInfoGetFormat(WmProfileManager* manager, uint32_t codec, uint32_t format,
                              WmWaveFormat* wave);

// ---- writer ----
WMRESULT WMCreateWriter(WmWriter** writer);
void WmWriterRelease(WmWriter* writer);
WMRESULT WmWriterSetOutputFilename(WmWriter* writer, const char* path);
// One audio stream of the codec's format, under the manager's current enumeration settings.
WMRESULT WmWriterSetProfile(WmWriter* writer, WmProfileManager* manager, uint32_t codec,
                            uint32_t format);
// The PCM the writer takes: the format's channel count; rate and bits (8 or 16) may be changed
// by SetInputFormat, the writer resamples to the format's rate.
WMRESULT WmWriterGetInputFormat(WmWriter* writer, WmWaveFormat* wave);
WMRESULT WmWriterSetInputFormat(WmWriter* writer, const WmWaveFormat* wave);
// A string attribute of the file (stream 0): UTF-16LE text of `bytes` bytes.
WMRESULT WmWriterSetAttribute(WmWriter* writer, uint16_t stream, const char* name,
                              WmAttributeType type, const void* value, uint32_t bytes);
WMRESULT WmWriterBeginWriting(WmWriter* writer);
// PCM in the input format; the time (100-ns units) is that of its first sample.
WMRESULT WmWriterWriteSample(WmWriter* writer, int64_t time, const void* data, uint32_t bytes);
// Flushes the encoder and finishes the file; a failure means the file is not complete.
WMRESULT WmWriterEndWriting(WmWriter* writer);

// ---- synchronous reader ----
WMRESULT WMCreateSyncReader(WmSyncReader** reader);
void WmSyncReaderRelease(WmSyncReader* reader);
// WM_E_NO_AUDIO_STREAM when the file holds no audio stream that can be decoded.
WMRESULT WmSyncReaderOpen(WmSyncReader* reader, const char* path);
// "Duration" (QWORD, 100-ns units), "Bitrate" (DWORD, bits per second), "IsVBR" (BOOL) and the
// file's text attributes by their names (STRING, UTF-16LE with a terminating zero). length: in,
// the buffer's size; out, the bytes the value needs; a null value asks for the length only.
WMRESULT WmSyncReaderGetAttributeByName(WmSyncReader* reader, uint16_t stream, const char* name,
                                        WmAttributeType* type, void* value, uint32_t* length);
// 16-bit PCM with the file's channels; SetOutputFormat may change the rate only.
WMRESULT WmSyncReaderGetOutputFormat(WmSyncReader* reader, uint32_t output, WmWaveFormat* wave);
WMRESULT WmSyncReaderSetOutputFormat(WmSyncReader* reader, uint32_t output,
                                     const WmWaveFormat* wave);
// From start for duration (100-ns units); duration 0 reads to the end.
WMRESULT WmSyncReaderSetRange(WmSyncReader* reader, int64_t start, int64_t duration);
// The next block of PCM, valid until the next call; WM_E_NO_MORE_SAMPLES at the end.
WMRESULT WmSyncReaderGetNextSample(WmSyncReader* reader, const void** data, uint32_t* bytes,
                                   int64_t* time);
WMRESULT WmSyncReaderClose(WmSyncReader* reader);

#ifdef __cplusplus
}
#endif
