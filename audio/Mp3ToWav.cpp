/*
 * Decodes an MP3 item block by block through an audio source into a WAV file and keeps the item's
 * state in step. The source is opened first because the writer copies its format; blocks then pass
 * from Read to Write until the end, an error or a stop. The WAV counts as present only after the
 * writer has closed without error, and the input is deleted only after that.
 */
#include "audio/Mp3ToWav.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "audio/AudioSource.h"
#include "audio/ConversionRun.h"
#include "audio/ExistingFiles.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "platform/MessageBox.h"

namespace {

void Finish(CTrackItem* item) {
  item->busy = false;
  item->checked = false;
}

}  // namespace

void ConvertMp3ToWav(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteWav(item)) return;

  const CStr input = item->GetInputFilePath();
  const CStr output = item->GetOutputFilePath();
  std::unique_ptr<CAudioSource> source = CreateAudioSource(input);
  if (!source || !source->Open(input)) {
    if (!IsConversionRunEnding()) MsgBox::Show("Error 1394", {}, MsgBox::OkOnly);
    Finish(item);
    return;
  }

  // Both files are closed before the unlink. Callers pass null when the writer never opened or is
  // closed already. While the run is ending the message is left out, but the item is still
  // finished.
  const auto fail = [&](const std::string& why, CSndFileWriter* writer) {
    source->Close();
    if (writer) writer->Close();
    ::unlink(output.GetText());
    item->wav.present = false;
    item->percent = 0;
    if (!IsConversionRunEnding())
      MsgBox::Show(why + "\n\nFile: " + output.ToStdString(), {}, MsgBox::IconError);
    Finish(item);
  };

  CSndFileWriter writer;
  writer.CopyFormatFrom(*source);
  // The output folder is created level by level on demand.
  std::FILE* created = OpenFileCreatingFolders(output, "wb");
  if (created) std::fclose(created);
  if (!created || !writer.Open(output)) {
    fail("Unable to create the WAV file.", nullptr);
    return;
  }
  const int blockBytes = source->bufferSize;
  std::unique_ptr<char[]> block(new (std::nothrow) char[static_cast<size_t>(blockBytes)]);
  if (!block) {
    fail("Not enough memory to convert the file.", &writer);
    return;
  }

  while (!IsConversionStopRequested()) {
    const long n = source->Read(block.get(), blockBytes);
    if (n == 0) break;
    if (n < 0) {
      fail("Unable to decode the file " + input.ToStdString() + ":\n" + source->Error(), &writer);
      return;
    }
    if (!writer.Write(block.get(), static_cast<size_t>(n))) {
      fail("Unable to write the WAV file.", &writer);
      return;
    }
    const int duration = source->GetDurationMs();
    // Position 90000 of 240000 ms gives 37. The product is 64-bit because 100 times the position
    // outgrows an int after about six hours; 99 is the cap until the file is closed.
    item->percent = static_cast<uint8_t>(
        duration > 0 ? std::min<int64_t>(int64_t{source->GetPositionMs()} * 100 / duration, 99)
                     : 0);
  }
  block.reset();
  source->Close();
  const bool closed = writer.Close() == 1;
  // The loop ends alike for a stop and for the end of the input, so the flag is asked again; a
  // stop seen only now also discards the finished WAV.
  if (IsConversionStopRequested()) {
    ::unlink(output.GetText());
    item->wav.present = false;
    item->percent = 0;
    Finish(item);
    return;
  }
  if (!closed) {
    fail("Unable to write the WAV file.", nullptr);
    return;
  }
  item->wav.present = true;
  item->wav.RefreshSize();
  item->percent = 100;

  if (item->mp3.deleteAfter) {
    if (::unlink(input.GetText()) != 0)
      MsgBox::Show("Unable to delete file: " + input.ToStdString(), {}, MsgBox::IconWarning);
    else
      item->mp3.present = false;
  }
  Finish(item);
}
