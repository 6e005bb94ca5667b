/*
 * Gathers a text report about the program, its drives, codecs and settings and the machine, and
 * shows it in a read-only window. BuildSystemInfoReport passes one string through the Append
 * functions, each adding its section at the end, so their order is the order of the report. The
 * dialog builds the report once in its constructor and keeps it with "\r\n" line ends for copying,
 * while the edit gets a version with plain "\n". A part that cannot be found or loaded yields a
 * short note or is left out, and the report goes on.
 */
#include "app/dialogs/DlgSystemInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSizeGrip>
#include <QSysInfo>
#include <QVBoxLayout>
#include <filesystem>
#include <sys/sysinfo.h>
#include <vorbis/codec.h>

#include "app/settings/SettingsCDRomDlg.h"
#include "audio/Mp3Encoder.h"
#include "audio/WmaCodec.h"
#include "audio/lame_enc/BladeEnc.h"
#include "cdrom/CdDrive.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/MenuImages.h"
#include "controls/WindowPlacement.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "freedb/FreedbManager.h"
#include "platform/SharedLibrary.h"
#include "platform/StringFormat.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

// Indexed by the mode number from the settings, so the order matters and the bound of 10 in
// BuildSystemInfoReport must follow the number of entries.
constexpr const char* kModeLines[] = {
    "MODE: \"CD to WAV.\"",  "MODE: \"CD to MP3.\"",  "MODE: \"WAV to MP3.\"", "MODE: \"WAV to OGG.\"",
    "MODE: \"OGG to WAV.\"", "MODE: \"CD to OGG.\"",  "MODE: \"CD to WMA.\"",  "MODE: \"WMA to WAV.\"",
    "MODE: \"WAV to WMA.\"", "MODE: \"MP3 to WAV.\""};
constexpr const char* kOggQualities[] = {"Pure", "Below Normal", "Normal", "Above Normal", "Highest"};

// Text beyond 511 characters is cut off, not written past the buffer. The arguments go to a C
// format function, so strings must be passed as char pointers.
std::string Format(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

const char* YesNo(bool on) { return on ? "Yes" : "No"; }

// With no drive the section ends at "None."; the settings further down describe the selected drive
// and would have no subject.
void AppendDrives(std::string& r) {
  r += "\r\n\r\nCD-DRIVES:\r\n";
  CCdDrive* drive = GetCdDrive();
  const int count = drive->GetDriveCount();
  if (count <= 0) {
    r += "None.\r\n";
    return;
  }
  for (int i = 0; i < count; ++i) {
    r += drive->GetDriveName(i).ToStdString();
    if (i == drive->m_currentDrive) r += " (selected)";
    r += "\r\n";
  }
  r += "\r\nSELECTED CD-DRIVE:\r\n";
  r += Format("Speed: %d\r\n", drive->GetSpeed());
  r += Format("Speed max: %d\r\n", drive->GetMaxSpeed());
  r += std::string("Read method: ") + CSettingsCDRomDlg::GetReadMethodName(drive->GetReadMethod()) + "\r\n";
  r += Format("Read sectors: %d\r\n", drive->GetReadSectors());
  r += Format("Retries: %d\r\n", drive->GetReadRetries());
  r += std::string("Enable Jitter: ") + YesNo(drive->GetUseJitter() != 0) + "\r\n";
  r += Format("Compare sectors: %d\r\n", drive->GetJitterCompareSectors());
  r += Format("Overlap sectors: %d\r\n", drive->GetJitterOverlapSectors());
}

// The ASPI manager next to the program, else where the library path finds it.
std::string FindAspiManager() {
  const std::string file = SharedLibrary::FileNameFor("WNASPI32_.DLL");
  const std::string beside = SharedLibrary::ProgramDirectory() + file;
  if (std::filesystem::exists(beside)) return beside;
  // Not beside the program: the library is loaded just to learn which path the search found. An
  // empty result means that neither place has it.
  SharedLibrary library;
  return library.Load(file) ? library.Path() : std::string();
}

void AppendAspi(std::string& r) {
  r += "\r\nWNASPI:\r\n";
  const std::string path = FindAspiManager();
  CFileVersionInfo version;
  // A library that is absent and one whose version cannot be read are reported alike.
  if (path.empty() || !version.Load(path, false)) {
    r += "Not installed.\r\n\r\n";
    return;
  }
  r += "Product version: " + version.GetFixedProductVersion().ToStdString() + "\r\nFile version: " +
       version.GetFileVersion().ToStdString() + "\r\n\r\n";
}

void AppendWav(std::string& r) {
  // The index pairs a rate with a channel count: 0 and 1 are 22050 Hz, 2 and 3 are 44100 Hz, 4 and
  // 5 are 48000 Hz, the even one mono and the odd one stereo. Index 4 thus gives mono at 48000 Hz.
  // Any other value reads as stereo at 44100 Hz.
  const int format = theSettings.GetWavFormatIndex();
  const bool mono = format == 0 || format == 2 || format == 4;
  const long rate = format == 0 || format == 1 ? 22050 : format == 4 || format == 5 ? 48000 : 44100;
  r += std::string("WAV:\r\nChannels\t\t: ") + (mono ? "Mono" : "Stereo") +
       Format(".\r\nSample rate\t: %ld Hz.\r\n", rate);
}

void AppendMp3(std::string& r) {
  r += "\r\nMP3:\r\n";
  SharedLibrary lame;
  using VersionFunction = void (*)(BladeEncVersion*);
  // Stays null when the library does not load and when it lacks beVersion, so both cases end in
  // the same message below.
  VersionFunction version = lame.Load(GetMp3EncoderLibraryName()) ? lame.Function<VersionFunction>("beVersion") : nullptr;
  if (version != nullptr) {
    // Zeroed first, so a field that the library leaves alone prints as 0.
    BladeEncVersion v{};
    version(&v);
    r += Format("LAME: BladeEnc DLL v.%d.%d, BladeEnc Engine v.%d.%d, Release date is %d.%d.%d.",
                v.byDLLMajorVersion, v.byDLLMinorVersion, v.byMajorVersion, v.byMinorVersion, v.byDay,
                v.byMonth, v.wYear);
  } else {
    r += "LAME: Unable to load <lame_enc.so> module.";
  }
  const Mp3EncoderSettings mp3 = theSettings.GetMp3();
  static const unsigned kChannelTexts[] = {kStrMono, kStrJointStereo, kStrStereo, kStrDualChannel};
  // A channel mode outside the table gives an empty text instead of reading past its end.
  const std::string channels = mp3.ChannelMode >= 0 && mp3.ChannelMode < 4
                                   ? CLngString(kChannelTexts[mp3.ChannelMode]).GetText()
                                   : std::string();
  const std::string bitrate =
      mp3.VBR != 0 ? Format("VBR, %d - %d kbps. (quality is %d)", mp3.VBRMinBitrate, mp3.VBRMaxBitrate,
                            mp3.VBRQuality)
                   : Format("CBR, %d kbps", mp3.Bitrate);
  r += "\r\n\r\nMP3 format:\r\n";
  r += Format("Format\t\t: MPEG %d, %d Hz, %s\r\nBitrate\t\t: %s\r\nCopyright\t\t: %s\r\nPrivate\t\t: "
              "%s\r\nOriginal\t\t: %s\r\nCRC\t\t: %s\r\n",
              mp3.MPEGVersion != 0 ? 2 : 1, mp3.SampleRate, channels.c_str(), bitrate.c_str(),
              YesNo(mp3.Copyright), YesNo(mp3.Private), YesNo(mp3.Original), YesNo(mp3.CRC));
}

void AppendOgg(std::string& r) {
  const OggEncoderSettings ogg = theSettings.GetOgg();
  r += "\r\nOGG:\r\nVersion\t\t: " + std::string(vorbis_version_string()) + "\r\n\r\nOGG format:\r\n";
  // Modes 0 and 1 have a single bitrate and take it from minBitrate; only mode 2 shows a range.
  // Mode 3 has no bitrate here and gets its quality line further down.
  switch (ogg.bitrateMode) {
    case 0: r += Format("CBR %d kbps", ogg.minBitrate); break;
    case 1: r += Format("ABR %d kbps", ogg.minBitrate); break;
    case 2: r += Format("ABR %d - %d kbps", ogg.minBitrate, ogg.maxBitrate); break;
    case 3: r += "VBR"; break;
    default: r += "Unsupported."; break;
  }
  r += std::string(", ") + (ogg.channels == 1 ? "Mono" : "Stereo");
  if (ogg.bitrateMode == 3) {
    // Scales the 32-bit quality value down to a table index by whole division: 2147483646 gives 2,
    // "Normal", and anything below 1073741823 gives 0, "Pure".
    const unsigned index = static_cast<uint32_t>(ogg.quality) / 1073741823u;
    r += std::string("\r\nVBR Quality: ") + (index < 5 ? kOggQualities[index] : "");
  }
}

std::string FreeSpaceText(const CStr& folder) {
  const double bytes = GetFreeDiskSpace(folder);
  return Format("%.1f MB", bytes / (1024.0 * 1024.0));
}

void AppendSystem(std::string& r) {
  r += "OS AND HARDWARE:\r\n" + QSysInfo::prettyProductName().toStdString() + " (" +
       QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString() + ").\r\n";
  struct sysinfo info {};
  if (sysinfo(&info) == 0 && info.totalram > 0) {
    // The kernel counts memory in units of mem_unit bytes; a unit of 0 is taken as 1. The 64-bit
    // type keeps the products below from overflowing where long has 32 bits.
    const unsigned long long unit = info.mem_unit != 0 ? info.mem_unit : 1;
    const unsigned long long total = info.totalram * unit / 1024;
    // Buffers count as available along with free memory. With 8000000 KB in total and 2000000 KB
    // available the line below yields 100 - 25 = 75 percent in use.
    const unsigned long long available = (info.freeram + info.bufferram) * unit / 1024;
    const long percent = static_cast<long>(100 - available * 100 / total);
    r += Format("%ld percent of memory is in use.", percent) + "\r\n";
    r += Format("Physical memory total: %llu  KB .", total) + "\r\n";
    r += Format("Physical memory free: %llu KB.", available) + "\r\n";
  }
  const CStr output = theSettings.GetOutputDir();
  // Leaves the whole function, which is fine only while the folder line is the last one; a line
  // added after it would be lost without an output folder.
  if (output.ToStdString().empty()) return;
  r += "Free space in the output folder (" + output.ToStdString() + "): " + FreeSpaceText(output) + "\r\n";
}

}  // namespace

std::string BuildSystemInfoReport() {
  std::string r = theVersionInfo.GetProductName().ToStdString() + " " +
                  theVersionInfo.GetProductVersion().ToStdString() + "\r\n\r\n";
  const int mode = theSettings.GetMode();
  // The range check keeps an unknown mode number from indexing past the table.
  r += mode >= 0 && mode < 10 ? kModeLines[mode]
                              : "MODE: \"Unsupported mode: Possible there is an error.\"";
  AppendDrives(r);
  AppendAspi(r);
  AppendWav(r);
  AppendMp3(r);
  AppendOgg(r);
  // AppendOgg ends without a line break, so the first of these three ends its line.
  r += "\r\n\r\nWMA:\r\n" + GetApplicationWmaCodec().GetInfoText().ToStdString();
  CFreedbManager freedb;
  r += "\r\nFREEDB:\r\n" + freedb.GetServerSummary() + "\r\n\r\n";
  AppendSystem(r);
  return r;
}

CDlgSystemInfo::CDlgSystemInfo(QWidget* parent) : QDialog(parent) {
  // The report comes before the widgets because querying drives and loading libraries can take a
  // while. Override cursors are stacked, so each set needs its restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_report = BuildSystemInfoReport();
  QApplication::restoreOverrideCursor();

  setWindowTitle(QString::fromStdString(CLngString(kStrSystemInformation).GetText()));
  setWindowIcon(ThemeIcon("computer"));
  setSizeGripEnabled(true);
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName(QString::number(kIdcSystemInfoEdit));
  m_edit->setReadOnly(true);
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed = m_edit->font();
  // The style hint picks another fixed-width font where no family called Monospace is installed.
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFamily("Monospace");
  m_edit->setFont(fixed);
  // The report lines up its columns with tabs, so the stop is eight characters wide, measured
  // after the fixed font is set.
  m_edit->setTabStopDistance(m_edit->fontMetrics().horizontalAdvance(' ') * 8);
  QString shown = QString::fromStdString(m_report);
  shown.replace("\r\n", "\n");
  m_edit->setPlainText(shown);
  m_ok = CreateOkButton(*this);
  m_copy = new CButtonST(this);
  m_copy->setObjectName(QString::number(kIdcSystemInfoCopy));
  m_copy->setText(QString::fromStdString(CLngString(kStrCopy).GetText()));
  m_copy->SetIcon(ThemeIcon("edit-copy").pixmap(16, 16), ThemeIcon("edit-copy").pixmap(16, 16));
  connect(m_copy, &QPushButton::clicked, this, [this] { OnCopy(); });
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_ok);
  buttons->addWidget(m_copy);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_edit, 1);
  layout->addLayout(buttons);
  // The default size must come before the restore, which would otherwise be overwritten by it.
  resize(720, 480);
  RestoreWindowPlacement(*this, "DlgSystemInfo", "Position");
}

CDlgSystemInfo::~CDlgSystemInfo() = default;

void CDlgSystemInfo::OnCopy() {
  // Copies m_report rather than the edit's text, so the clipboard keeps the "\r\n" line ends.
  QApplication::clipboard()->setText(QString::fromStdString(m_report));
}

// Accepting, rejecting and closing the window all pass through here, so the placement is saved on
// each of these ways out. It is saved first, while the window is still on screen, under the same
// names that the constructor restores from.
void CDlgSystemInfo::done(int result) {
  SaveWindowPlacement(*this, "DlgSystemInfo", "Position");
  QDialog::done(result);
}
