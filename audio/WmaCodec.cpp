/*
 * Encodes and decodes WMA through a media-format library loaded at run time, so every runtime call
 * goes through the function table LoadRuntime fills on first use. Writing runs BeginWriting,
 * WriteSamples, then EndWriting or AbandonWriting; reading runs OpenReader, ReadSamples, then
 * CloseReader, while ReadInfo opens and closes a reader of its own. Both directions share one
 * settings record: channels describes the PCM on the caller's side, codecChannels the PCM on the
 * runtime's side, and a channel converter bridges the two where they differ. Failures go through
 * ReportError, which shows one box per operation.
 */
#include "audio/WmaCodec.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/wmvcore/WmFormat.h"
#include "audio/wmvcore/WmText.h"
#include "core/FileVersionInfo.h"
#include "platform/MessageBox.h"
#include "platform/SharedLibrary.h"

// The runtime's entry points.
struct WmaRuntime {
  SharedLibrary library;
// The pointer type is taken from the global declaration of the same name, so a changed signature
// is followed here. A new entry must also be added to the WMA_RESOLVE list in LoadRuntime, or its
// pointer stays null and the first call through it crashes.
#define WMA_ENTRY(name) decltype(&::name) name = nullptr;
  WMA_ENTRY(WMCreateProfileManager)
  WMA_ENTRY(WmProfileManagerRelease)
  WMA_ENTRY(WmCodecInfoGetCodecCount)
  WMA_ENTRY(WmCodecInfoGetCodecName)
  WMA_ENTRY(WmCodecInfoSetEnumerationSetting)
  WMA_ENTRY(WmCodecInfoGetFormatCount)
  WMA_ENTRY(WmCodecInfoGetFormat)
  WMA_ENTRY(WMCreateWriter)
  WMA_ENTRY(WmWriterRelease)
  WMA_ENTRY(WmWriterSetOutputFilename)
  WMA_ENTRY(WmWriterSetProfile)
  WMA_ENTRY(WmWriterGetInputFormat)
  WMA_ENTRY(WmWriterSetInputFormat)
  WMA_ENTRY(WmWriterSetAttribute)
  WMA_ENTRY(WmWriterBeginWriting)
  WMA_ENTRY(WmWriterWriteSample)
  WMA_ENTRY(WmWriterEndWriting)
  WMA_ENTRY(WMCreateSyncReader)
  WMA_ENTRY(WmSyncReaderRelease)
  WMA_ENTRY(WmSyncReaderOpen)
  WMA_ENTRY(WmSyncReaderGetAttributeByName)
  WMA_ENTRY(WmSyncReaderGetOutputFormat)
  WMA_ENTRY(WmSyncReaderSetOutputFormat)
  WMA_ENTRY(WmSyncReaderSetRange)
  WMA_ENTRY(WmSyncReaderGetNextSample)
  WMA_ENTRY(WmSyncReaderClose)
#undef WMA_ENTRY
};

const char kWmaNotWritableText[] =
    "WMA files cannot be written on this computer: the media-format library (wmvcore.so) is "
    "missing or offers no WMA encoder. The WMA modes stay unavailable until it is installed.";

namespace {

constexpr const char* kLibraryName = "WMVCORE.DLL";
// The result reported for every runtime call when the library is not there.
constexpr int32_t kRuntimeMissing = static_cast<int32_t>(0x8007007E);

// Guards g_runtime and g_runtimeFolder only; the page factory is set and read without it.
std::mutex g_runtimeLock;
std::unique_ptr<WmaRuntime> g_runtime;
std::string g_runtimeFolder;
std::function<std::unique_ptr<CWmaSettingsPageBase>(CWmaCodec&)> g_pageFactory;

// F is deduced from the table's member, so the looked-up address gets exactly the type declared
// for that entry. A name the library lacks leaves the member null and gives false.
template <class F>
bool Resolve(const SharedLibrary& library, F& f, const char* name) {
  f = library.Function<F>(name);
  return f != nullptr;
}

// Loads the library unless it is loaded; a failed load is tried again on the next call.
const WmaRuntime* LoadRuntime() {
  std::lock_guard lock(g_runtimeLock);
  if (g_runtime) return g_runtime.get();
  auto rt = std::make_unique<WmaRuntime>();
  // With a folder set, the name becomes a full path, which keeps the search to that folder;
  // without one the bare library name is passed on.
  const std::string name = g_runtimeFolder.empty()
                               ? std::string(kLibraryName)
                               : g_runtimeFolder + SharedLibrary::FileNameFor(kLibraryName);
  if (!rt->library.Load(name)) return nullptr;
  const SharedLibrary& l = rt->library;
#define WMA_RESOLVE(name) Resolve(l, rt->name, #name) &&
  // Each macro use ends in "&&" and the closing "true" completes the chain, so the look-up stops
  // at the first missing entry.
  const bool all = WMA_RESOLVE(WMCreateProfileManager) WMA_RESOLVE(WmProfileManagerRelease)
      WMA_RESOLVE(WmCodecInfoGetCodecCount) WMA_RESOLVE(WmCodecInfoGetCodecName)
      WMA_RESOLVE(WmCodecInfoSetEnumerationSetting) WMA_RESOLVE(WmCodecInfoGetFormatCount)
      WMA_RESOLVE(WmCodecInfoGetFormat) WMA_RESOLVE(WMCreateWriter) WMA_RESOLVE(WmWriterRelease)
      WMA_RESOLVE(WmWriterSetOutputFilename) WMA_RESOLVE(WmWriterSetProfile)
      WMA_RESOLVE(WmWriterGetInputFormat) WMA_RESOLVE(WmWriterSetInputFormat)
      WMA_RESOLVE(WmWriterSetAttribute) WMA_RESOLVE(WmWriterBeginWriting)
      WMA_RESOLVE(WmWriterWriteSample) WMA_RESOLVE(WmWriterEndWriting)
      WMA_RESOLVE(WMCreateSyncReader) WMA_RESOLVE(WmSyncReaderRelease)
      WMA_RESOLVE(WmSyncReaderOpen) WMA_RESOLVE(WmSyncReaderGetAttributeByName)
      WMA_RESOLVE(WmSyncReaderGetOutputFormat) WMA_RESOLVE(WmSyncReaderSetOutputFormat)
      WMA_RESOLVE(WmSyncReaderSetRange) WMA_RESOLVE(WmSyncReaderGetNextSample)
      WMA_RESOLVE(WmSyncReaderClose) true;
#undef WMA_RESOLVE
  // The table is kept only when complete, so callers test the one pointer to the runtime and never
  // a single entry. A partial table is destroyed here together with its library object.
  if (!all) return nullptr;
  g_runtime = std::move(rt);
  return g_runtime.get();
}

// The profile manager for the length of one set-up.
class ProfileManager {
public:
  // Accepts a null runtime and turns it into kRuntimeMissing, so a caller needs to check Result
  // only.
  explicit ProfileManager(const WmaRuntime* rt) : m_rt(rt) {
    m_result = rt ? rt->WMCreateProfileManager(&m_manager) : kRuntimeMissing;
  }
  // A manager can exist only when the runtime pointer was not null, so m_rt needs no test of its
  // own. Since this runs at the end of the scope, early returns release the manager too.
  ~ProfileManager() {
    if (m_manager) m_rt->WmProfileManagerRelease(m_manager);
  }
  int32_t Result() const { return m_result; }
  WmProfileManager* Get() const { return m_manager; }

private:
  const WmaRuntime* m_rt;
  WmProfileManager* m_manager = nullptr;
  int32_t m_result = WM_OK;
};

// ---- channel converters ----

int Sample(const uint8_t* p, int bytesPerSample) {
  // One-byte samples are unsigned, 0 to 255; otherwise two bytes are read as a signed
  // little-endian number. The cast to int16_t restores the sign: the bytes 0xFE 0xFF give -2, not
  // 65534.
  return bytesPerSample == 1 ? p[0] : static_cast<int16_t>(p[0] | (p[1] << 8));
}
void PutSample(uint8_t* p, int value, int bytesPerSample) {
  if (bytesPerSample == 1) {
    p[0] = static_cast<uint8_t>(value);
  } else {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  }
}

// The source size is in bytes and an incomplete frame at its end is dropped; the answer is the
// number of bytes written. bps must not be 0, as it is part of the divisor, and both callers check
// that first.
size_t StereoToMono(const uint8_t* src, uint8_t* dst, int bps, size_t bytes) {
  const size_t frames = bytes / (2 * bps);
  for (size_t f = 0; f < frames; ++f, src += 2 * bps, dst += bps) {
    // The sum is formed in int, so two 16-bit samples cannot overflow it. Samples -3 and 0 give
    // -3, and the rounding below makes that -((3 + 1) / 2) = -2, where a plain division would give
    // -1.
    const int sum = Sample(src, bps) + Sample(src + bps, bps);
    // Rounded toward minus infinity, so that a constant level keeps its value.
    PutSample(dst, sum >= 0 ? sum / 2 : -((-sum + 1) / 2), bps);
  }
  return frames * bps;
}

// The destination must hold twice the source bytes: 100 mono frames of 16 bits are 200 bytes in
// and 400 bytes out.
size_t MonoToStereo(const uint8_t* src, uint8_t* dst, int bps, size_t bytes) {
  const size_t frames = bytes / bps;
  for (size_t f = 0; f < frames; ++f, src += bps) {
    std::memcpy(dst, src, bps);
    std::memcpy(dst + bps, src, bps);
    dst += 2 * bps;
  }
  return frames * 2 * bps;
}

// Writes each left/right pair Copies times in a row, so the output has 2 * Copies channels. With 3
// copies a 4-byte frame of 16-bit stereo becomes 12 bytes ordered L R L R L R.
template <int Copies>
size_t StereoRepeated(const uint8_t* src, uint8_t* dst, int bps, size_t bytes) {
  const size_t frame = 2 * static_cast<size_t>(bps);
  const size_t frames = bytes / frame;
  for (size_t f = 0; f < frames; ++f, src += frame)
    for (int k = 0; k < Copies; ++k, dst += frame) std::memcpy(dst, src, frame);
  return frames * frame * Copies;
}

}  // namespace

// Equal channel counts give null just like an unsupported pair, so callers must compare the counts
// first and ask for a converter only when they differ.
WmaChannelConverter FindWmaChannelConverter(int from, int to) {
  if (from == 2 && to == 1) return &StereoToMono;
  if (from == 1 && to == 2) return &MonoToStereo;
  if (from == 2 && to == 6) return &StereoRepeated<3>;
  if (from == 2 && to == 8) return &StereoRepeated<4>;
  return nullptr;
}

// Dropping the loaded runtime makes the next LoadRuntime search the new folder. Table pointers
// handed out before end with it, so call this only while no codec has a writer or reader open.
void SetWmaRuntimeFolder(const std::string& folder) {
  std::lock_guard lock(g_runtimeLock);
  g_runtimeFolder = folder;
  if (!g_runtimeFolder.empty() && g_runtimeFolder.back() != '/') g_runtimeFolder += '/';
  g_runtime.reset();
}

// Affects only pages created later: GetSettingsPage keeps a page it already has.
void SetWmaSettingsPageFactory(
    std::function<std::unique_ptr<CWmaSettingsPageBase>(CWmaCodec&)> factory) {
  g_pageFactory = std::move(factory);
}

CWmaCodec& GetApplicationWmaCodec() {
  // g_runtime is constant-initialised, so it exists before this object and is destroyed after it.
  // The codec's destructor can therefore still call the runtime at program end.
  static CWmaCodec codec;
  return codec;
}

// ---- the codec ----

CWmaCodec::CWmaCodec() : CAudioCodec(&m_settingsRecord) {
  // One pass until the settings page chooses: the record never asks for zero passes.
  m_settingsRecord.passes = 1;
}

// A writer still open here means the file was never finished, so it is abandoned and its output
// deleted. The reader is closed without looking at the result, so no error box appears during
// destruction.
CWmaCodec::~CWmaCodec() {
  if (m_writer) AbandonWriting();
  if (m_reader) {
    m_runtime->WmSyncReaderClose(m_reader);
    m_runtime->WmSyncReaderRelease(m_reader);
  }
}

// Tests by really creating a writer and releasing it again, so a library that loads but cannot
// create a writer counts as unavailable. The reading methods do not ask this; they need only the
// loaded runtime.
bool CWmaCodec::IsAvailable() {
  const WmaRuntime* rt = LoadRuntime();
  WmWriter* writer = nullptr;
  if (!rt || rt->WMCreateWriter(&writer) != WM_OK || !writer) return false;
  rt->WmWriterRelease(writer);
  return true;
}

CWmaSettingsPageBase* CWmaCodec::GetSettingsPage() {
  // Without a factory the answer is null and nothing is remembered, so a later call can still
  // create the page.
  if (!m_page && g_pageFactory) m_page = g_pageFactory(*this);
  return m_page.get();
}

void CWmaCodec::ReportError(const char* message, int32_t code) {
  // Only the first error since the flag was cleared is shown. BeginWriting, OpenReader and
  // ReadInfo clear it, so a helper's precise message wins over the general one its caller reports
  // afterwards.
  if (m_errorShown) return;
  char text[1024];
  // The cast prints the code as its 32-bit pattern: kRuntimeMissing, negative as an int32_t,
  // appears as 0x8007007E.
  std::snprintf(text, sizeof text, "%s\n\nError code: 0x%X", message, static_cast<unsigned>(code));
  MsgBox::Show(text, "WMA Error", MsgBox::IconError);
  m_errorShown = true;
}

bool CWmaCodec::Fail(const char* message, int32_t code) {
  ReportError(message, code);
  return false;
}

bool CWmaCodec::SetStringAttribute(const char* name, const CStr& text) {
  if (!m_writer) return false;
  // The runtime gets the text as UTF-16 bytes, and the length passed with it counts bytes, not
  // characters.
  const std::vector<uint8_t> value = wmtext::Utf8ToUtf16(text.ToStdString());
  return m_runtime->WmWriterSetAttribute(m_writer, 0, name, WM_TYPE_STRING, value.data(),
                                         static_cast<uint32_t>(value.size())) == WM_OK;
}

bool CWmaCodec::GetStringAttribute(const char* name, CStr& text) {
  // Cleared first, so whatever the outcome no text of an earlier file stays behind.
  text = CStr("");
  if (!m_reader) return false;
  WmAttributeType type = WM_TYPE_STRING;
  uint32_t length = 0;
  // The first call passes no buffer and only asks for the length; the second fetches the value
  // into a buffer of that size.
  if (m_runtime->WmSyncReaderGetAttributeByName(m_reader, 0, name, &type, nullptr, &length) !=
      WM_OK)
    return true;  // no such attribute: an empty text
  // The value is read whole, however long it is.
  std::vector<uint8_t> value(length);
  if (m_runtime->WmSyncReaderGetAttributeByName(m_reader, 0, name, &type, value.data(),
                                                &length) != WM_OK)
    return false;
  // An attribute of another type leaves the text empty but still counts as success.
  if (type == WM_TYPE_STRING) text = CStr(wmtext::Utf16ToUtf8(value.data(), length).c_str());
  return true;
}

// Needs an open reader, which it does not check. On failure the caller's number is left as it was.
bool CWmaCodec::GetNumberAttribute(const char* name, uint64_t& number) {
  WmAttributeType type = WM_TYPE_QWORD;
  uint8_t value[8] = {};
  uint32_t length = sizeof value;
  if (m_runtime->WmSyncReaderGetAttributeByName(m_reader, 0, name, &type, value, &length) != WM_OK ||
      length > sizeof value)
    return false;
  number = 0;
  // Puts the value together from its lowest byte up, so shorter integers work as well as 8-byte
  // ones: the four bytes 00 FA 00 00 give 250 * 256 = 64000.
  for (uint32_t i = 0; i < length; ++i) number |= static_cast<uint64_t>(value[i]) << (8 * i);
  return true;
}

bool CWmaCodec::CanWrite() {
  if (!IsAvailable()) return false;
  std::vector<WmaFormatRecord> records;
  std::vector<CStr> names;
  std::string error;
  // Tries one pass before two, and constant bitrate before VBR for each, and stops at the first
  // mode that yields a format.
  for (const uint32_t passes : {1u, 2u})
    for (const bool vbr : {false, true})
      if (EnumerateFormats(passes, vbr, records, names, error) && !records.empty()) return true;
  return false;
}

// Sets the writer up in a fixed order: output name, profile, input format, texts, start. The
// settings record must already hold the codec and format index, VBR flag, pass count and the PCM
// format the caller will deliver.
bool CWmaCodec::BeginWriting(const CStr& path) {
  m_errorShown = false;
  m_framesWritten = 0;
  WmaEncoderSettings& s = m_settingsRecord;
  if (!CanWrite()) {
    MsgBox::Show(kWmaNotWritableText, "WMA Error", MsgBox::IconError);
    // This box is shown directly rather than through ReportError, so the flag is set by hand to
    // keep a second box from following.
    m_errorShown = true;
    return false;
  }
  m_runtime = LoadRuntime();
  if (!m_runtime) return Fail("WMCreateWriter() falied!", kRuntimeMissing);
  if (m_writer) AbandonWriting();
  int32_t r = m_runtime->WMCreateWriter(&m_writer);
  if (r != WM_OK || !m_writer) {
    m_writer = nullptr;
    return Fail("WMCreateWriter() falied!", r);
  }
  // From here on a writer exists, so each failure has to release it as well as report; plain Fail
  // would leave it open.
  auto failed = [&](const char* message, int32_t code) {
    ReportError(message, code);
    AbandonWriting();
    return false;
  };
  // The whole path: the runtime takes any length.
  r = m_runtime->WmWriterSetOutputFilename(m_writer, path.GetText());
  if (r != WM_OK) return failed("Can't set output filename!", r);
  {
    // The block limits the manager's life to choosing the profile; it is released before the input
    // format is set up.
    ProfileManager manager(m_runtime);
    if (manager.Result() != WM_OK) return failed("Can't access profiles manager", manager.Result());
    const uint32_t codec = static_cast<uint32_t>(s.codecIndex);
    r = m_runtime->WmCodecInfoSetEnumerationSetting(manager.Get(), codec, WM_SETTING_VBR_ENABLED,
                                                    s.vbr != 0);
    // A codec that does not know the property can still serve the default. With s.vbr 0 an
    // unsupported property is passed over, with s.vbr 1 it is an error; the pass count below is
    // treated alike, with 1 as its default.
    if (r != WM_OK && (r != WM_E_UNSUPPORTED_PROPERTY || s.vbr != 0))
      return failed("Can't set requested codec type!", r);
    r = m_runtime->WmCodecInfoSetEnumerationSetting(manager.Get(), codec, WM_SETTING_PASSES_USED,
                                                    static_cast<uint32_t>(s.passes));
    if (r != WM_OK && (r != WM_E_UNSUPPORTED_PROPERTY || s.passes != 1))
      return failed("Can't set requested passes count!", r);
    // formatIndex counts within the list the two enumeration settings select. EnumerateFormats
    // applies the same settings before it numbers the formats, so they must be made before this
    // call for the index to mean the same format.
    r = m_runtime->WmWriterSetProfile(m_writer, manager.Get(), codec,
                                      static_cast<uint32_t>(s.formatIndex));
    if (r != WM_OK) return failed("Can't get requested codec stream configuration!", r);
  }
  WmWaveFormat input{};
  r = m_runtime->WmWriterGetInputFormat(m_writer, &input);
  if (r != WM_OK) return failed("Can't get IWMInputMediaProps interface!", r);
  if (input.formatTag != WM_FORMAT_PCM)
    return failed("This profile requires unsupported input format", WM_E_INVALID_INPUT_FORMAT);
  // The profile decides the channel count and it is not changed here; WriteSamples converts to it
  // when the caller's count differs.
  s.codecChannels = input.channels;
  input.bitsPerSample = static_cast<uint16_t>(s.bitsPerSample);
  input.samplesPerSec = static_cast<uint32_t>(s.sampleRate);
  // blockAlign and avgBytesPerSec must follow the changed depth and rate: 2 channels of 16 bits at
  // 44100 Hz give 2 * 2 = 4 bytes per frame and 4 * 44100 = 176400 bytes per second.
  input.blockAlign = static_cast<uint16_t>(input.channels * (s.bitsPerSample / 8));
  input.avgBytesPerSec = input.blockAlign * input.samplesPerSec;
  r = m_runtime->WmWriterSetInputFormat(m_writer, &input);
  if (r != WM_OK) return failed("Can't set input media type!", r);

  // Empty texts are left out, and the results are ignored, so a text the runtime refuses does not
  // stop the encoding.
  for (int i = 0; i < WmaTextCount; ++i)
    if (!s.texts[i].IsEmpty()) SetStringAttribute(kWmaAttributeNames[i], s.texts[i]);
  SetStringAttribute("WM/ToolName", theVersionInfo.GetProductName());
  SetStringAttribute("WM/ToolVersion", theVersionInfo.GetFileVersion());

  // Stored before the runtime starts writing, so that if the start fails AbandonWriting removes
  // what may have been created at this path.
  m_outputPath = path;
  r = m_runtime->WmWriterBeginWriting(m_writer);
  if (r != WM_OK) return failed("Can't begin writing!", r);
  return true;
}

bool CWmaCodec::WriteSamples(const void* pcm, size_t bytes) {
  if (!m_writer) return false;
  const WmaEncoderSettings& s = m_settingsRecord;
  const int bps = s.bitsPerSample / 8;
  // These values are divisors or size factors below; a zero would divide by zero or leave an empty
  // buffer.
  if (bps < 1 || s.channels < 1 || s.codecChannels < 1 || s.sampleRate <= 0)
    return Fail("Can't write sample!", WM_E_INVALID_INPUT_FORMAT);
  // Only whole frames are passed on. Bytes of an incomplete last frame are dropped, not kept for
  // the next call, so callers should deliver blocks that end on a frame boundary.
  const size_t frames = bytes / (static_cast<size_t>(s.channels) * bps);
  if (frames == 0) return true;
  const uint8_t* data = static_cast<const uint8_t*>(pcm);
  size_t size = frames * s.channels * bps;
  if (s.channels != s.codecChannels) {
    const WmaChannelConverter convert = FindWmaChannelConverter(s.channels, s.codecChannels);
    if (!convert) return Fail("No suitable stream convertor found!", WM_E_INVALID_INPUT_FORMAT);
    // Sized exactly for the converter's output, as the converters do no bounds checks: 1000 frames
    // of 16-bit mono for a stereo codec need 1000 * 2 * 2 = 4000 bytes.
    m_converted.resize(frames * s.codecChannels * bps);
    size = convert(data, m_converted.data(), bps, size);
    data = m_converted.data();
  }
  // The time of the block's first sample, from the samples written before it: no rounding
  // error adds up.
  const int64_t time =
      static_cast<int64_t>(m_framesWritten * 10000000ull / static_cast<uint64_t>(s.sampleRate));
  const int32_t r =
      m_runtime->WmWriterWriteSample(m_writer, time, data, static_cast<uint32_t>(size));
  // The writer stays open after a failure; the caller ends the job with AbandonWriting.
  if (r != WM_OK) return Fail("Can't write sample!", r);
  // Counts frames, not samples per channel count or bytes, and only after a successful write.
  // Times are in units of 100 ns: after 22050 frames at 44100 Hz the next block starts at 5000000,
  // half a second.
  m_framesWritten += frames;
  return true;
}

bool CWmaCodec::EndWriting() {
  if (!m_writer) return false;
  const int32_t r = m_runtime->WmWriterEndWriting(m_writer);
  if (r != WM_OK) {
    // The file is not complete: nothing of it is kept.
    ReportError("Can't end writing", r);
    // AbandonWriting releases the writer on this path, so it must not be released again here.
    AbandonWriting();
    return false;
  }
  m_runtime->WmWriterRelease(m_writer);
  m_writer = nullptr;
  return true;
}

// Releases the writer without WmWriterEndWriting, so the file is not completed, and then deletes
// it. Without a writer nothing happens, which makes repeated calls harmless.
void CWmaCodec::AbandonWriting() {
  if (!m_writer) return;
  m_runtime->WmWriterRelease(m_writer);
  m_writer = nullptr;
  if (!m_outputPath.IsEmpty()) ::unlink(m_outputPath.GetText());
  m_outputPath = CStr("");
}

bool CWmaCodec::OpenSyncReader(const CStr& path) {
  // An open reader is refused without a box, before m_runtime or m_reader is touched, so the
  // running decode goes on undisturbed.
  if (m_reader) return false;
  m_runtime = LoadRuntime();
  if (!m_runtime) return Fail("WMCreateReader() falied!", kRuntimeMissing);
  int32_t r = m_runtime->WMCreateSyncReader(&m_reader);
  if (r != WM_OK || !m_reader) {
    m_reader = nullptr;
    return Fail("WMCreateReader() falied!", r);
  }
  r = m_runtime->WmSyncReaderOpen(m_reader, path.GetText());
  if (r != WM_OK) {
    ReportError(r == WM_E_NO_AUDIO_STREAM ? "The file holds no audio stream that can be decoded."
                                          : "Can't open file",
                r);
    // The open failed, so the reader is only released, not closed. Resetting the pointer keeps the
    // rule that m_reader is set only while a file is open.
    m_runtime->WmSyncReaderRelease(m_reader);
    m_reader = nullptr;
    return false;
  }
  return true;
}

// Overwrites the shared settings record with the file's values, including channels, depth and
// rate, so a caller that still needs its own values must save them first.
bool CWmaCodec::ReadFileInfo() {
  WmaEncoderSettings& s = m_settingsRecord;
  uint64_t duration = 0;
  // If the duration cannot be read, one more try follows after 250 ms; if that fails too, the play
  // time becomes 0 and the file is still accepted.
  if (!GetNumberAttribute("Duration", duration)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!GetNumberAttribute("Duration", duration)) duration = 0;
  }
  // The duration is in units of 100 ns and the play time in whole seconds, rounded down:
  // 1234567890 gives 123.
  s.playTime = static_cast<int32_t>(duration / 10000000);
  for (int i = 0; i < WmaTextCount; ++i) GetStringAttribute(kWmaAttributeNames[i], s.texts[i]);
  // Falls back to a second attribute name when the first gave no track number.
  if (s.texts[WmaTextTrackNumber].IsEmpty())
    GetStringAttribute("WM/Track", s.texts[WmaTextTrackNumber]);
  uint64_t number = 0;
  // Bits per second become kbit/s, so 128000 is stored as 128; a missing attribute gives 0.
  s.bitrate = GetNumberAttribute("Bitrate", number) ? static_cast<int32_t>(number / 1000) : 0;
  s.vbr = GetNumberAttribute("IsVBR", number) && number != 0 ? 1 : 0;
  WmWaveFormat output{};
  const int32_t r = m_runtime->WmSyncReaderGetOutputFormat(m_reader, 0, &output);
  if (r != WM_OK) return Fail("Can't get IWMOutputMediaProps interface!", r);
  if (output.formatTag != WM_FORMAT_PCM)
    return Fail("This file requires unsupported output format", WM_E_INVALID_INPUT_FORMAT);
  s.channels = output.channels;
  s.bitsPerSample = output.bitsPerSample;
  s.sampleRate = static_cast<int32_t>(output.samplesPerSec);
  return true;
}

bool CWmaCodec::OpenReader(const CStr& path) {
  m_errorShown = false;
  WmaEncoderSettings& s = m_settingsRecord;
  if (!OpenSyncReader(path)) return false;
  // Values above 0 ask for that output format, others take the file's own. They are saved now
  // because ReadFileInfo replaces them. The record later holds the resulting format, so the caller
  // must set both fields again before opening another file, or this file's values become the wish
  // for the next.
  const int32_t wantedChannels = s.channels;
  const int32_t wantedRate = s.sampleRate;
  auto failed = [&](const char* message, int32_t code) {
    ReportError(message, code);
    CloseReader();
    return false;
  };
  if (!ReadFileInfo()) return failed("Can't get file info!", WM_E_FAIL);
  WmWaveFormat output{};
  int32_t r = m_runtime->WmSyncReaderGetOutputFormat(m_reader, 0, &output);
  if (r != WM_OK) return failed("Can't get IWMOutputMediaProps interface!", r);
  // Only the rate is requested from the runtime. A different channel count is handled by
  // ReadSamples, and the sample depth stays as the runtime reports it.
  if (wantedRate > 0) output.samplesPerSec = static_cast<uint32_t>(wantedRate);
  output.avgBytesPerSec = output.bitsPerSample * output.channels * output.samplesPerSec / 8;
  s.sampleRate = static_cast<int32_t>(output.samplesPerSec);
  // For a stereo file wanted as mono this gives codecChannels 2 and channels 1, and ReadSamples
  // then averages each pair.
  s.codecChannels = output.channels;
  s.channels = wantedChannels > 0 ? wantedChannels : output.channels;
  r = m_runtime->WmSyncReaderSetOutputFormat(m_reader, 0, &output);
  if (r != WM_OK) return failed("SetOutputProps failed!", r);
  r = m_runtime->WmSyncReaderSetRange(m_reader, 0, 0);
  if (r != WM_OK) return failed("Can't open file", r);
  return true;
}

bool CWmaCodec::ReadSamples(const uint8_t** buffer, size_t* bytes) {
  *buffer = nullptr;
  *bytes = 0;
  if (!m_reader) return false;
  const void* data = nullptr;
  uint32_t length = 0;
  const int32_t r = m_runtime->WmSyncReaderGetNextSample(m_reader, &data, &length, nullptr);
  if (r == WM_E_NO_MORE_SAMPLES) return true;
  if (r != WM_OK) return Fail("Can't decode sample!", r);
  if (!data) return Fail("Can't get decoded buffer!", WM_E_FAIL);
  const WmaEncoderSettings& s = m_settingsRecord;
  const int bps = s.bitsPerSample / 8;
  const auto* in = static_cast<const uint8_t*>(data);
  if (s.codecChannels == s.channels) {
    // Copied into the codec's own buffer, so the caller's pointer does not depend on how long the
    // runtime keeps its block.
    m_decoded.assign(in, in + length);
  } else {
    // A depth below 8 bits makes bps 0, which the converters would divide by, so it counts as
    // having no converter.
    const WmaChannelConverter convert =
        bps > 0 ? FindWmaChannelConverter(s.codecChannels, s.channels) : nullptr;
    if (!convert) {
      ReportError("No suitable stream convertor found!", WM_E_INVALID_INPUT_FORMAT);
      // No later block could be converted either, so the reader is closed at once; after the
      // decode errors above it stays open until CloseReader.
      CloseReader();
      return false;
    }
    // Sized first for the largest possible output plus 8 spare bytes, then cut to what the
    // converter wrote: 4096 bytes of mono for stereo reserve 8200 and end as 8192. The divisor is
    // not 0, as a converter exists only for 1 or 2 source channels.
    m_decoded.resize(static_cast<size_t>(length) * s.channels / s.codecChannels + 8);
    m_decoded.resize(convert(in, m_decoded.data(), bps, length));
  }
  *buffer = m_decoded.data();
  *bytes = m_decoded.size();
  return true;
}

// The reader is released even when closing it reports an error, and the answer is still true;
// false means only that none was open. The last buffer from ReadSamples is no longer valid
// afterwards.
bool CWmaCodec::CloseReader() {
  if (!m_reader) return false;
  m_decoded.clear();
  const int32_t r = m_runtime->WmSyncReaderClose(m_reader);
  if (r != WM_OK) ReportError("Can't close reader!", r);
  m_runtime->WmSyncReaderRelease(m_reader);
  m_reader = nullptr;
  return true;
}

bool CWmaCodec::ReadInfo(const CStr& path) {
  m_errorShown = false;
  if (!OpenSyncReader(path)) return false;
  bool ok = ReadFileInfo();
  if (!ok) ReportError("Can't get file info!", WM_E_FAIL);
  // Reached whether or not the info could be read, so no reader stays open. Unlike in CloseReader,
  // a failed close makes the result false.
  const int32_t r = m_runtime->WmSyncReaderClose(m_reader);
  if (r != WM_OK) {
    ReportError("Can't close reader!", r);
    ok = false;
  }
  m_runtime->WmSyncReaderRelease(m_reader);
  m_reader = nullptr;
  return ok;
}

// Records are appended and the lists are not cleared, so a caller can collect several modes in one
// list and must pass empty ones to get a single mode.
bool CWmaCodec::EnumerateFormats(uint32_t passes, bool vbr, std::vector<WmaFormatRecord>& records,
                                 std::vector<CStr>& codecNames, std::string& error) {
  const WmaRuntime* rt = LoadRuntime();
  ProfileManager manager(rt);
  // Also catches a missing runtime, which ProfileManager reports as an error, so rt is not null
  // below.
  if (manager.Result() != WM_OK) {
    error = "Error: Can't access profiles manager";
    return false;
  }
  uint32_t count = 0;
  if (rt->WmCodecInfoGetCodecCount(manager.Get(), &count) != WM_OK) {
    error = "Error: Can't get codecs count!";
    return false;
  }
  for (uint32_t c = 0; c < count; ++c) {
    int32_t r = rt->WmCodecInfoSetEnumerationSetting(manager.Get(), c, WM_SETTING_VBR_ENABLED, vbr);
    if (r == WM_E_UNSUPPORTED_PROPERTY && vbr) continue;  // no VBR formats in this codec
    if (r != WM_OK && r != WM_E_UNSUPPORTED_PROPERTY) {
      error = "Can't set required codec type";
      return false;
    }
    r = rt->WmCodecInfoSetEnumerationSetting(manager.Get(), c, WM_SETTING_PASSES_USED, passes);
    // A codec without a pass setting still serves one pass, so it is skipped only when more are
    // asked for. A skipped codec adds neither records nor a name.
    if (r == WM_E_UNSUPPORTED_PROPERTY && passes > 1) continue;
    if (r != WM_OK && r != WM_E_UNSUPPORTED_PROPERTY) {
      error = "Can't set required codec type";
      return false;
    }
    uint32_t length = 0;
    if (rt->WmCodecInfoGetCodecName(manager.Get(), c, nullptr, &length) != WM_OK) {
      error = "Can't get codec name!";
      return false;
    }
    std::string name(length, '\0');
    uint32_t formats = 0;
    if (rt->WmCodecInfoGetCodecName(manager.Get(), c, name.data(), &length) != WM_OK) {
      error = "Can't get codec name!";
      return false;
    }
    if (rt->WmCodecInfoGetFormatCount(manager.Get(), c, &formats) != WM_OK) {
      error = "Can't get codec formats count!";
      return false;
    }
    for (uint32_t f = 0; f < formats; ++f) {
      WmWaveFormat w{};
      if (rt->WmCodecInfoGetFormat(manager.Get(), c, f, &w) != WM_OK) {
        error = "Can't get codec format description!";
        break;
      }
      WmaFormatRecord rec;
      rec.codecIndex = c;
      rec.formatIndex = f;
      // The byte rate doubles as a marker: from 0x7FFF0000 up it means VBR with the quality in the
      // lowest byte, so 0x7FFFFF62 is quality 98. Below that it is a real rate, and dividing by
      // 125 turns bytes per second into kbit/s: 16000 gives 128.
      if (w.avgBytesPerSec < 0x7FFF0000) {
        rec.value = (w.avgBytesPerSec & 0x1FFFFFFF) / 125;
      } else {
        rec.vbr = 1;
        rec.value = w.avgBytesPerSec & 0xFF;
      }
      rec.channels = w.channels;
      rec.sampleRate = w.samplesPerSec;
      rec.bitsPerSample = w.bitsPerSample;
      rec.passes = passes;
      records.push_back(rec);
    }
    // Names are stored at the codec's index, with empty entries for skipped codecs: if codec 0 is
    // skipped, codec 1 makes the list two long and entry 0 stays empty. A name found by an earlier
    // call is kept.
    if (codecNames.size() <= c) codecNames.resize(c + 1);
    if (codecNames[c].IsEmpty()) codecNames[c] = CStr(name.c_str());
  }
  return true;
}

CStr CWmaCodec::GetInfoText() {
  if (!IsAvailable()) {
    m_infoText = CStr("WMA Codec not installed\r\n");
    return m_infoText;
  }
  m_infoText = CStr("");
  // Without a settings page the text stays empty, although the codec is available.
  if (!m_page) return m_infoText;
  const WmaEncoderSettings& s = m_settingsRecord;
  std::vector<WmaFormatRecord> records;
  std::vector<CStr> names;
  std::string error;
  // The result is not checked: with no matching record the text ends after the codec line. A pass
  // count of 0 or less is asked for as one pass.
  EnumerateFormats(s.passes > 0 ? static_cast<uint32_t>(s.passes) : 1, s.vbr != 0, records, names,
                   error);
  // A negative index becomes a huge one here, so the bounds check below simply leaves the name
  // out.
  const size_t codec = static_cast<size_t>(s.codecIndex);
  std::string text = "Codec: ";
  if (codec < names.size()) text += names[codec].ToStdString();
  text += "\r\n";
  for (const WmaFormatRecord& r : records) {
    if (r.codecIndex != codec || r.formatIndex != static_cast<uint32_t>(s.formatIndex) ||
        r.vbr != static_cast<uint32_t>(s.vbr != 0))
      continue;
    char line[256];
    // Each of the two format strings takes exactly one %u, as r.value is the only argument for
    // both.
    std::snprintf(line, sizeof line,
                  r.vbr ? "Mode: VBR\r\nQuality: %u\r\n" : "Mode: CBR\r\nBitrate: %u kbps\r\n",
                  r.value);
    text += line;
    std::snprintf(line, sizeof line, "Channels: %u\r\nSample Rate: %u Hz\r\nBits Per Sample: %u\r\n",
                  r.channels, r.sampleRate, r.bitsPerSample);
    text += line;
    break;
  }
  m_infoText = CStr(text.c_str());
  return m_infoText;
}
