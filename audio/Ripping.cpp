#include "audio/Ripping.h"

#include <unistd.h>

#include <cstdio>

#include "audio/ConversionRun.h"
#include "audio/ExistingFiles.h"
#include "cdrom/CdDrive.h"
#include "core/AppSettings.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "core/WavHeader.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"

namespace {

// Reads the header of the WAV just written into the WAV part.
void ReadWavHeader(CWavInfo& wav, const CStr& path) {
  FILE* file = std::fopen(path.GetText(), "rb");
  if (!file) return;
  uint8_t bytes[WavHeader::kSize];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  if (wav.header.FromBytes(bytes, got)) wav.ComputeSampleCounts();
}

}  // namespace

void RipCdToWav(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteWav(item)) return;

  const CStr path = item->GetWavPath();
  const bool mono = item->wav.header.channels == 1;
  const int rate = static_cast<int>(item->wav.header.sampleRate);
  const bool cdToMp3 = theSettings.GetMode() == ModeCdToMp3;
  std::atomic<int>& stop = GetConversionStopFlag();

  CCdDrive* drive = GetCdDrive();
  const bool ok = drive && drive->ExtractToWavFile(path, static_cast<int>(item->cd.startSector),
                                                   static_cast<int>(item->cd.endSector),
                                                   &item->percent, &stop, mono, rate);
  if (ok) {
    // The sizes and the header are shown by the main thread, so they change there.
    MainThread::Invoke([&] {
      item->wav.present = true;
      item->checked = cdToMp3;  // CD to MP3: the encode step follows
      item->EstimateWavSize();
      ReadWavHeader(item->wav, path);
      item->EstimateMp3Size();
    });
    // The entry's title comes from the tags, which belong to the main thread.
    if (!cdToMp3) MainThread::Invoke([&] { AppendToPlaylist(item); });
  } else {
    item->wav.present = false;
    // The drive reports a file it cannot create; a read or a write that fails after that (a
    // full disk) would otherwise go unnoticed.
    const bool created = PathExists(path);
    ::unlink(path.GetText());
    item->checked = false;
    if (created && stop.load() == 0) {
      char text[4096];
      std::snprintf(text, sizeof text,
                    "Unable to extract the \"%s\" track into the file:\n\n%s\n\nThe disc could "
                    "not be read, or the file could not be written (the disk may be full).",
                    GetItemTitle(item).GetText(), path.GetText());
      MsgBox::Show(text, {}, MsgBox::IconError);
    }
  }
  item->busy = false;
  item->percent = 0;
  // Not busy any more: what reads the item's paths now runs on the main thread.
  MainThread::Invoke([&] { item->EstimateMp3Size(); });
  if (stop.load() != 0) {
    item->checked = true;
    StopConversionWorker();
  }
}

std::unique_ptr<uint8_t[]> ReadCdTrackToMemory(CTrackItem* item, size_t* size) {
  *size = static_cast<size_t>(item->cd.byteLength) + 20000;
  CCdDrive* drive = GetCdDrive();
  if (!drive) {
    *size = 0;
    return nullptr;
  }
  // Rate 1: the CD's own samples, channels exchanged when the drive's "LRSwap" asks.
  return drive->ExtractToMemory(static_cast<int>(item->cd.startSector),
                                static_cast<int>(item->cd.endSector), &item->percent,
                                &GetConversionStopFlag(), false, 1, size);
}
