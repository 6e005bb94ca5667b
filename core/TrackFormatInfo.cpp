/*
 * Splits and rejoins the path of a format's file, looks that file up on disk, and turns the
 * format's settings into description and bitrate texts. The file-format constructors decide
 * `deleteAfter`, for most formats from the mode in theSettings, so a part belongs to the mode it
 * was created in. `size` has two sources: RefreshSize reads the real length of a present file,
 * while the OGG and WMA estimates derive a value from the WAV size before encoding. Each stores
 * one finished value, so a reader on another thread sees no intermediate result.
 */
#include "core/TrackFormatInfo.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Lng.h"
#include "resources/StringIds.h"

namespace {

// The channel words of the descriptions, fetched once per process through the language layer.
struct ChannelTexts {
  CStr stereo, mono, jointStereo, dualChannel;

  // An empty resource text falls back to the English word, so a missing translation leaves no gap
  // in a description.
  ChannelTexts() {
    auto load = [](unsigned id, const char* english) {
      const CLngString text(id);
      return text.IsEmpty() ? CStr(english) : CStr(text.GetText());
    };
    stereo = load(kStrStereo, "Stereo");
    mono = load(kStrMono, "Mono");
    jointStereo = load(kStrJointStereo, "Joint Stereo");
    dualChannel = load(kStrDualChannel, "Dual channel");
  }
};

// Each description kind keeps its own copies, loaded the first time that kind is described.
template <int Kind>
const ChannelTexts& Texts() {
  // Built on the first call, thread-safe as a local static is; a language change after that call
  // does not reach these texts.
  static const ChannelTexts texts;
  return texts;
}

int ModeNow() { return theSettings.GetMode(); }

}  // namespace

// ---- base ----

void CTrackFormatInfo::SetPath(const CStr& path) {
  const int slash = path.ReverseFind('/');
  if (slash < 0) {
    // The folder set earlier stays in place, so the full path still points into it.
    fileName = path;
    return;
  }
  folder = path.Left(slash + 1);
  fileName = path.Mid(slash + 1);
}

// Joins first, then splits again at the last '/', so the folder must end with one: "/out" and
// "a.wav" would become folder "/" and name "outa.wav".
void CTrackFormatInfo::SetPathParts(const CStr& folderPart, const CStr& name) {
  SetPath(folderPart + name);
}

CStr CTrackFormatInfo::GetFullPath() const { return folder + fileName; }

bool CTrackFormatInfo::FileExists() const {
  const CStr path = GetFullPath();
  if (path.IsEmpty()) return false;
  // Opening tests read permission as well as existence, and fstat on the descriptor then describes
  // the very file that was opened.
  const int fd = ::open(path.GetText(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A directory can be opened read-only too, so it is ruled out here; other file types pass.
  const bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return regular;
}

void CTrackFormatInfo::RefreshSize() {
  // An absent file may have an estimate in `size`, which a leftover file on disk must not replace.
  if (!present) return;
  const CStr path = GetFullPath();
  const int fd = ::open(path.GetText(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) size = static_cast<uint64_t>(st.st_size);
  ::close(fd);
}

// ---- CD ----

CStr CCDTrackInfo::GetDescription() const { return CStr(); }
CStr CCDTrackInfo::GetBitrateText() const { return CStr(); }
CStr CCDTrackInfo::GetFileFilter() const { return CStr(); }

// ---- WAV ----

CWavInfo::CWavInfo() {
  // The WAV plays a different role in each mode: from CD to MP3 it is an intermediate file with
  // its own setting, in the other CD modes it is kept, and elsewhere the input-file setting
  // applies.
  switch (ModeNow()) {
    case ModeCdToMp3: deleteAfter = theSettings.GetDeleteTempWav(); break;
    case ModeCdToWav: case ModeCdToOgg: case ModeCdToWma: deleteAfter = false; break;
    default: deleteAfter = theSettings.GetDeleteInput(); break;
  }
}

CStr CWavInfo::GetDescription() const {
  const ChannelTexts& t = Texts<0>();
  CStr text;
  text.Format("%d Hz %s, %d bits", static_cast<int>(header.sampleRate),
              (header.channels == 1 ? t.mono : t.stereo).GetText(),
              static_cast<int>(header.bitsPerSample));
  return text;
}

CStr CWavInfo::GetBitrateText() const { return CStr(); }
CStr CWavInfo::GetFileFilter() const { return CStr("WAV Files (*.wav)|*.wav||"); }

// Needs `size` and the header filled in first. A 176444-byte file with 16-bit samples gives
// (1411552 - 352) / 16 = 88200 values, and 88200 / 75 = 1176 for the second count. Without the
// length check the unsigned subtraction would wrap to a huge number.
void CWavInfo::ComputeSampleCounts() {
  const uint64_t bits = header.bitsPerSample;
  const uint64_t bytes = size;
  // A file shorter than its header, or a header without a sample size, holds no samples.
  sampleCount = bits == 0 || bytes < WavHeader::kSize ? 0 : (bytes * 8 - 352) / bits;
  sampleCount75 = sampleCount / 75;
}

// ---- MP3 ----

CMp3Info::CMp3Info() {
  settings = Mp3EncoderSettings{};
  // Zeroes these fields whatever the struct's own initialisation gave them.
  for (int32_t* v : {&settings.SampleRate, &settings.ChannelMode, &settings.Bitrate,
                     &settings.MPEGVersion, &settings.VBR, &settings.VBRMinBitrate,
                     &settings.VBRMaxBitrate, &settings.VBRQuality, &settings.Private,
                     &settings.CRC, &settings.Copyright, &settings.Original})
    *v = 0;
  deleteAfter = ModeNow() == ModeMp3ToWav && theSettings.GetDeleteInput();
}

CStr CMp3Info::GetBitrateSummary() const {
  CStr text;
  if (!settings.VBR)
    text.Format("CBR, %d kbps", settings.Bitrate);
  else if (ModeNow() == ModeMp3ToWav)
    text.Format("VBR, %d kbps", settings.Bitrate);  // an input file: its average bitrate
  else
    text.Format("VBR, %d - %d kbps. (%d)", settings.VBRMinBitrate, settings.VBRMaxBitrate,
                settings.VBRQuality);
  return text;
}

CStr CMp3Info::GetChannelModeName() const {
  const ChannelTexts& t = Texts<1>();
  switch (settings.ChannelMode) {
    case 0: return t.mono;
    case 1: return t.jointStereo;
    case 2: return t.stereo;
    case 3: return t.dualChannel;
    default: return CStr();
  }
}

CStr CMp3Info::GetDescription() const { return GetBitrateSummary() + ", " + GetChannelModeName(); }

CStr CMp3Info::GetBitrateText() const {
  if (settings.VBR) return CStr("VBR");
  CStr text;
  text.Format("%d", settings.Bitrate);
  return text;
}

CStr CMp3Info::GetFileFilter() const { return CStr("MP3 Files (*.mp3)|*.mp3||"); }

// ---- OGG ----

COggInfo::COggInfo() {
  settings = OggEncoderSettings{};
  deleteAfter = ModeNow() == ModeOggToWav && theSettings.GetDeleteInput();
}

CStr COggInfo::GetDescription() const {
  static const char* const kSteps[5] = {"Pure", "Below Normal", "Normal", "Above Normal",
                                        "Highest"};
  const ChannelTexts& t = Texts<2>();
  CStr text;
  switch (settings.bitrateMode) {
    case 0: text.Format("CBR %d kbps", settings.minBitrate); break;
    case 1: text.Format("ABR %d kbps", settings.nominalBitrate); break;
    case 2: text.Format("ABR %d - %d kbps", settings.minBitrate, settings.maxBitrate); break;
    case 3: text = "VBR"; break;
    // An unknown mode returns before the channel word is added, so the text is empty rather than
    // half built.
    default: return CStr();
  }
  text += ", ";
  text += settings.channels == 1 ? t.mono : t.stereo;
  if (settings.bitrateMode == 3) {
    // Undoes the k * kQualityStep storage: 0x7FFFFFFE / 0x3FFFFFFF = 2, "Normal". The unsigned
    // cast matters for steps 3 and 4, which use the top bit.
    const uint32_t step = static_cast<uint32_t>(settings.quality) / kQualityStep;
    text += "\r\nQuality\t\t: ";
    if (step < 5) text += kSteps[step];
  }
  return text;
}

CStr COggInfo::GetBitrateText() const {
  CStr text;
  switch (settings.bitrateMode) {
    case 0: text.Format("%d", settings.minBitrate); break;
    case 1: text.Format("%d", settings.nominalBitrate); break;
    // A bitrate range has no single number, so the tag gets the word instead.
    case 2: text = "ABR"; break;
    case 3: text = "VBR"; break;
    default: break;
  }
  return text;
}

CStr COggInfo::GetFileFilter() const { return CStr("OGG Files (*.ogg)|*.ogg||"); }

// Scales the WAV size by a factor per mode. At 128 kbps CBR stereo the factor is 128 * 0.00064 -
// 0.00084 = 0.08108, so 10,000,000 bytes give about 810,800.
void COggInfo::EstimateOutputSize(uint64_t wavBytes) {
  double factor;
  switch (settings.bitrateMode) {
    case 0:
      factor = settings.minBitrate * 0.00064 - 0.00084;
      if (settings.channels == 1) factor *= 1.9;
      break;
    case 1: case 2:
      factor = settings.nominalBitrate * 0.0007059 + 0.0004706;
      if (settings.channels == 1) factor *= 2;
      break;
    case 3: {
      // Maps the stored quality to 0..1; step 2 is about 0.5, giving 0.25 * 0.26 + 0.05 = 0.115.
      const double q = static_cast<uint32_t>(settings.quality) / 4294967295.0;
      factor = q * q * 0.26 + 0.05;
      break;
    }
    default:
      return;
  }
  const double estimate = static_cast<double>(wavBytes) * factor;
  // A CBR bitrate of 0 makes the factor negative, and converting a negative double to an unsigned
  // integer is undefined, hence the test.
  uint64_t bytes = estimate <= 0 ? 0 : static_cast<uint64_t>(estimate);
  bytes = std::max<uint64_t>(bytes, 4096);
  // The upper limit comes last and wins: a 1000-byte WAV gives 1000, not 4096.
  size = std::min(bytes, wavBytes);
}

// ---- WMA ----

CWmaInfo::CWmaInfo() { deleteAfter = false; }

CStr CWmaInfo::GetDescription() const {
  const ChannelTexts& t = Texts<3>();
  CStr text;
  if (settings.vbr)
    text.Format("VBR, Quality %d", settings.vbrQuality);
  else
    text.Format("CBR %d kbps", settings.bitrate);
  text += ", ";
  switch (settings.channels) {
    case 1: text += t.mono; break;
    case 2: text += t.stereo; break;
    case 6: text += "5.1"; break;
    case 8: text += "7"; break;
    default: break;
  }
  text += ", ";
  text.AppendFormat("%d", settings.sampleRate);
  text += " Hz";
  return text;
}

CStr CWmaInfo::GetBitrateText() const {
  if (settings.vbr) return CStr("VBR");
  CStr text;
  text.Format("%d", settings.bitrate);
  return text;
}

CStr CWmaInfo::GetFileFilter() const { return CStr("WMA Files (*.wma)|*.wma||"); }

// Independent of the settings, rounded down: 31,752,000 bytes give 3,528,000.
void CWmaInfo::EstimateFromWavSize(uint64_t wavBytes) { size = wavBytes / 9; }
