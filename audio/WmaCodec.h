// The WMA codec: encoding and decoding through our media-format run-time library
// ("WMVCORE.DLL", that is "wmvcore.so" next to the program), reached through the codec
// interface CAudioCodec. The application owns one CWmaCodec for the program's life; the WMA
// converters, the WMA settings page, the WMA input probe and the System Information report use it.
//
// Without the library the codec is unavailable: IsAvailable is false, every operation fails
// with its "WMA Error" box and the WMA modes are not offered.
//
// Threads: one thread at a time (the worker during a run, the main thread otherwise).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Str.h"
#include "core/WmaSettings.h"

struct WmWriter;
struct WmSyncReader;
struct WmaRuntime;

// What the settings page offers; the page itself lives in the user interface, which installs a
// factory for it (SetWmaSettingsPageFactory).
class CWmaSettingsPageBase {
public:
  virtual ~CWmaSettingsPageBase() = default;
  // Enables or disables every choice of the page (disabled during a run and outside the modes
  // that write WMA).
  virtual void EnableControls(bool enable) = 0;
};

class CAudioCodec {
public:
  explicit CAudioCodec(WmaEncoderSettings* settings) : m_settings(settings) {}
  virtual ~CAudioCodec() = default;
  CAudioCodec(const CAudioCodec&) = delete;
  CAudioCodec& operator=(const CAudioCodec&) = delete;

  virtual bool IsAvailable() { return true; }
  virtual CWmaSettingsPageBase* GetSettingsPage() = 0;
  virtual WmaEncoderSettings* GetSettings() { return m_settings; }
  virtual bool BeginWriting(const CStr& path) = 0;
  virtual bool WriteSamples(const void* pcm, size_t bytes) = 0;
  virtual bool EndWriting() = 0;
  virtual bool OpenReader(const CStr& path) = 0;
  // The next decoded block (owned by the codec, valid until the next call); at the end of the
  // file true with a null buffer and 0 bytes.
  virtual bool ReadSamples(const uint8_t** buffer, size_t* bytes) = 0;
  virtual bool CloseReader() = 0;

private:
  WmaEncoderSettings* m_settings;
};

// One format the runtime offers: what the settings page lists and the codec writes with.
struct WmaFormatRecord {
  uint32_t codecIndex = 0;
  uint32_t formatIndex = 0;
  uint32_t value = 0;  // kbit/s of a constant-bitrate format, the quality of a VBR one
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t bitsPerSample = 0;
  uint32_t vbr = 0;
  uint32_t passes = 0;
};
static_assert(sizeof(WmaFormatRecord) == 32);

class CWmaCodec : public CAudioCodec {
public:
  CWmaCodec();
  ~CWmaCodec() override;

  bool IsAvailable() override;
  CWmaSettingsPageBase* GetSettingsPage() override;
  // Destroys the page (it stores its choices); the next GetSettingsPage creates a new one. Its
  // host calls this before the page's window would go with the host's.
  void DestroySettingsPage() { m_page.reset(); }
  bool BeginWriting(const CStr& path) override;
  bool WriteSamples(const void* pcm, size_t bytes) override;
  bool EndWriting() override;
  // Stops writing and deletes what was written (a stop or a failed write).
  void AbandonWriting();
  bool OpenReader(const CStr& path) override;
  bool ReadSamples(const uint8_t** buffer, size_t* bytes) override;
  bool CloseReader() override;
  // Fills the settings with the file's tags, play time, bitrate, VBR flag and PCM format.
  virtual bool ReadInfo(const CStr& path);

  // The formats for one bitrate mode (passes 1 or 2, VBR off or on), in the runtime's order,
  // and the codec names by codec index. False with the reason when the runtime refuses the
  // enumeration; a mode the runtime has no formats for gives true and no records.
  bool EnumerateFormats(uint32_t passes, bool vbr, std::vector<WmaFormatRecord>& records,
                        std::vector<CStr>& codecNames, std::string& error);

  // Whether the runtime is there and offers any format to write with.
  bool CanWrite();

  // For the System Information report.
  CStr GetInfoText();

  // When no error box has been shown in the current operation, shows "WMA Error".
  void ReportError(const char* message, int32_t code);

private:
  bool Fail(const char* message, int32_t code);
  bool SetStringAttribute(const char* name, const CStr& text);
  bool GetStringAttribute(const char* name, CStr& text);
  bool GetNumberAttribute(const char* name, uint64_t& value);
  bool ReadFileInfo();
  bool OpenSyncReader(const CStr& path);

  WmaEncoderSettings m_settingsRecord;
  std::unique_ptr<CWmaSettingsPageBase> m_page;
  const WmaRuntime* m_runtime = nullptr;
  WmWriter* m_writer = nullptr;
  CStr m_outputPath;
  uint64_t m_framesWritten = 0;
  WmSyncReader* m_reader = nullptr;
  std::vector<uint8_t> m_decoded;
  std::vector<uint8_t> m_converted;
  bool m_errorShown = false;
  CStr m_infoText;
};

// Why no WMA file can be written here: the WMA page shows it in place of its choices, and a
// run that would write one fails with it.
extern const char kWmaNotWritableText[];

// Where the run-time library is looked for: empty (the default) next to the program and then
// on the library path; a folder means that folder only (tests point it at an empty folder to
// stand for a machine without the runtime). The library is loaded on first use.
void SetWmaRuntimeFolder(const std::string& folder);

// Installed by the user interface; the codec creates its page through it on first request.
void SetWmaSettingsPageFactory(std::function<std::unique_ptr<CWmaSettingsPageBase>(CWmaCodec&)>);

// The application's codec (created on first use, lives until the program ends).
CWmaCodec& GetApplicationWmaCodec();

// Channel converters: (source, destination, bytes per sample, source bytes) -> bytes written.
// Two channels to one are averaged; one to two duplicated; two to 5.1 and 7.1 repeated.
using WmaChannelConverter = size_t (*)(const uint8_t*, uint8_t*, int, size_t);
WmaChannelConverter FindWmaChannelConverter(int from, int to);
