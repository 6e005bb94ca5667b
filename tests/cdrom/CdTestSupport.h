// Fixtures of the CD tests: virtual drives over generated images, kernel objects private to the
// test process, child processes of the same test program, and an independent PCM conversion.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cdrom/CdAccess.h"
#include "cdrom/CdDrive.h"
#include "cdrom/CdDriveNative.h"
#include "platform/ScsiDevice.h"
#include "platform/VirtualCdDrive.h"
#include "tests/support/CdImage.h"

namespace cdtest {

// Kernel objects of this test process (and of the children it starts) stay apart from those of
// other test processes running at the same time.
inline void UsePrivateKernelObjects() {
  if (!std::getenv("TRACKWRIGHT_KOBJ_PREFIX")) {
    const std::string prefix = "cdt" + std::to_string(::getpid()) + "_";
    ::setenv("TRACKWRIGHT_KOBJ_PREFIX", prefix.c_str(), 1);
  }
}

// Sets the virtual drive list for the scope.
class ScopedVirtualDrives {
public:
  explicit ScopedVirtualDrives(const std::vector<std::string>& images) {
    const char* old = std::getenv("TRACKWRIGHT_VIRTUAL_CD");
    if (old) m_old = old;
    m_had = old != nullptr;
    std::string list;
    for (const std::string& p : images) list += (list.empty() ? "" : ":") + p;
    ::setenv("TRACKWRIGHT_VIRTUAL_CD", list.c_str(), 1);
  }
  ~ScopedVirtualDrives() {
    if (m_had) ::setenv("TRACKWRIGHT_VIRTUAL_CD", m_old.c_str(), 1);
    else ::unsetenv("TRACKWRIGHT_VIRTUAL_CD");
  }

private:
  std::string m_old;
  bool m_had = false;
};

// The enumeration entry of an image's virtual drive.
inline CdDeviceDescriptor DescriptorOf(const std::string& cuePath) {
  for (const CdDeviceDescriptor& d : EnumerateCdDevices()) {
    if (d.kind == CdDeviceDescriptor::Kind::Virtual && d.path == cuePath) return d;
  }
  ADD_FAILURE() << "no virtual drive for " << cuePath;
  return {};
}

// The index of the image's drive among all drives (real drives of the machine come first).
inline int DriveIndexOf(const std::string& cuePath) {
  int i = 0;
  for (const CdDeviceDescriptor& d : EnumerateCdDevices()) {
    if (d.kind == CdDeviceDescriptor::Kind::Virtual && d.path == cuePath) return i;
    ++i;
  }
  return -1;
}

// One virtual drive over a generated image, with the drive in its power-on state.
class VirtualDisc {
public:
  explicit VirtualDisc(const testsupport::CdImageSpec& spec,
                       const VirtualCdPersonality& personality = VirtualCdPersonality::Generic())
      : image(spec), env({image.CuePath()}) {
    drive = VirtualCdDrive::ForImage(image.CuePath());
    drive->SetPersonality(personality);
    drive->Reset();
  }
  testsupport::CdImage image;
  ScopedVirtualDrives env;
  std::shared_ptr<VirtualCdDrive> drive;
};

// Runs this test program again with one test and extra environment; the child's role is read
// from TW_CD_CHILD. Returns the child's pid (for Kill/Wait) and a pipe to read its output.
struct Child {
  pid_t pid = -1;
  int readFd = -1;

  // Reads one line the child wrote to its status pipe (fd 3); empty at end of file.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(readFd, &c, 1) == 1) {
      if (c == '\n') break;
      line += c;
    }
    return line;
  }
  // Exit status, or -signal when it was killed.
  int Wait() {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1000;
    if (readFd >= 0) ::close(readFd);
    readFd = -1;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
  }
  void Kill() { ::kill(pid, SIGKILL); }
};

inline Child StartChild(const std::string& test, const std::string& role,
                        const std::vector<std::string>& env = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 3);
    // The child's own test report would only mix with the parent's.
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 1);
    ::setenv("TW_CD_CHILD", role.c_str(), 1);
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    const std::string filter = "--gtest_filter=" + test;
    ::execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  c.readFd = fds[0];
  return c;
}

// In a child: its role, or empty in the parent.
inline std::string ChildRole() {
  const char* r = std::getenv("TW_CD_CHILD");
  return r ? r : "";
}
// In a child: a line to the parent.
inline void TellParent(const std::string& line) {
  const std::string l = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(3, l.data(), l.size());
}

// The CD samples converted the plain way, frame by frame, at the CD rate (44100 Hz, or rate 1:
// as they are, where the mono flag changes nothing). Averages truncate toward zero.
inline std::vector<uint8_t> ReferenceConversion(const std::vector<uint8_t>& in, bool mono, int rate,
                                                bool swap) {
  auto sample = [&](size_t i) { return int(int16_t(in[2 * i] | (in[2 * i + 1] << 8))); };
  std::vector<int> out;
  const size_t frames = in.size() / 4;
  const bool mix = mono && rate == 44100;
  for (size_t f = 0; f < frames; ++f) {
    if (mix) {
      out.push_back((sample(2 * f) + sample(2 * f + 1)) / 2);
    } else {
      out.push_back(swap ? sample(2 * f + 1) : sample(2 * f));
      out.push_back(swap ? sample(2 * f) : sample(2 * f + 1));
    }
  }
  std::vector<uint8_t> b;
  b.reserve(out.size() * 2);
  for (int v : out) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    b.push_back(static_cast<uint8_t>(u));
    b.push_back(static_cast<uint8_t>(u >> 8));
  }
  return b;
}

// Checks the data of a conversion of the CD samples `in`: at 44100 Hz the bytes of the plain
// conversion, at 22050 and 48000 Hz as many frames as the rate ratio gives (the samples
// themselves are checked by the rip output's tests, which measure them).
inline void ExpectConvertedFrom(const std::vector<uint8_t>& data, const std::vector<uint8_t>& in,
                                bool mono, int rate, bool swap) {
  if (rate == 44100 || rate == 1) {
    EXPECT_TRUE(data == ReferenceConversion(in, mono, rate, swap));
    return;
  }
  const size_t frameBytes = mono ? 2 : 4;
  EXPECT_EQ(data.size() % frameBytes, 0u);
  EXPECT_NEAR(double(data.size() / frameBytes), double(in.size() / 4) * rate / 44100, 2);
}

// A WAV file as written: the header fields and the data.
struct WavFile {
  bool valid = false;
  uint32_t riffSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
  uint16_t channels = 0, blockAlign = 0, bits = 0;
  std::vector<uint8_t> data;
};

inline WavFile ReadWav(const std::string& path) {
  WavFile w;
  const std::string bytes = testsupport::ReadFile(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
      bytes.compare(12, 4, "fmt ") != 0 || bytes.compare(36, 4, "data") != 0) {
    return w;
  }
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  w.riffSize = u32(4);
  w.channels = u16(22);
  w.sampleRate = u32(24);
  w.byteRate = u32(28);
  w.blockAlign = u16(32);
  w.bits = u16(34);
  w.dataSize = u32(40);
  w.data.assign(bytes.begin() + 44, bytes.end());
  w.valid = true;
  return w;
}

// Three audio tracks, the second with a pregap and the third with an index 0, then a data track.
inline testsupport::CdImageSpec ThreeTracksAndData() {
  auto spec = testsupport::CdImage::AudioTracks({301, 77, 1});
  spec.tracks[1].pregapSectors = 30;
  spec.tracks[2].index0Sectors = 10;
  testsupport::CdImageTrack data;
  data.sectors = 60;
  data.data = true;
  spec.tracks.push_back(data);
  return spec;
}

// What the drive tests keep around their rips: the disc, the output folder, the progress and
// stop flags of the rip, and whether the last rip of each kind succeeded.
struct DriveRips {
  // The rip of a sector range into memory, with room for 48000 Hz output as well.
  std::vector<uint8_t> RipToMemory(CCdDrive& drive, int first, int end, bool mono = false, int rate = 1) {
    size_t size = static_cast<size_t>(std::max(0, end - first)) * 2352 * 11 / 10 + 20000;
    lastMemoryOk = false;
    auto pcm = drive.ExtractToMemory(first, end, &progress, &stop, mono, rate, &size);
    if (!pcm) return {};
    lastMemoryOk = true;
    return {pcm.get(), pcm.get() + size};
  }
  // Rips to a WAV file; the data of the file (or nothing when the rip failed).
  WavFile RipToWav(CCdDrive& drive, int first, int end, bool mono = false, int rate = 44100) {
    const std::string path = dir.File("out/rip.wav");
    lastWavOk = drive.ExtractToWavFile(CStr(path.c_str()), first, end, &progress, &stop, mono, rate);
    return ReadWav(path);
  }
  // The image's bytes of a track.
  std::vector<uint8_t> Expected(int track) const {
    return disc->image.ExpectedBytes(disc->image.TrackStart(track), disc->image.TrackEnd(track));
  }

  testsupport::TempDir dir;
  std::unique_ptr<VirtualDisc> disc;
  CdProgress progress{0};
  CdStopFlag stop{0};
  bool lastWavOk = false;
  bool lastMemoryOk = false;
};

// A native drive, initialised, with the image's drive selected; null (and a test failure) when
// the drive is not in its table.
inline std::unique_ptr<CCdDriveNative> OpenNativeDrive(const std::string& cuePath) {
  auto drive = std::make_unique<CCdDriveNative>();
  drive->Init();
  const CdDeviceDescriptor d = DescriptorOf(cuePath);
  for (int i = 0; i < drive->GetDriveCount(); ++i) {
    const CdDriveEnumEntry& e = drive->DriveTable().entries[i];
    if (e.adapter == d.host && e.target == d.target && e.lun == d.lun) {
      drive->SelectDrive(i);
      return drive;
    }
  }
  ADD_FAILURE() << "the drive of " << cuePath << " is not in the table";
  drive->Shutdown();
  return nullptr;
}

}  // namespace cdtest
