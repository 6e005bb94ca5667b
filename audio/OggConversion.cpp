// The converters of the OGG modes: WAV to OGG, CD to OGG and OGG to WAV over the Ogg Vorbis
// engine. Whatever fails, or a stop, leaves no output file behind.
#include <new>

#include "audio/ConversionRun.h"
#include "audio/ConverterSteps.h"
#include "audio/ExistingFiles.h"
#include "audio/OggVorbis.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "platform/MainThreadInvoker.h"

namespace {

constexpr const char* kEncoderNotStarted = "Error: Unable to initialize OGG Encoder";

// Comments from the tags (which belong to the main thread), the encode, and the item's end.
void EncodeToOgg(CTrackItem* item, COggVorbisEngine& engine, bool secondHalf) {
  // The comments must be in the record before EncodeOggStream starts, since it writes them into
  // the stream's header packets.
  MainThread::Invoke([&] { item->AddVorbisComments(engine.Comments()); });
  bool ok = false;
  try {
    ok = engine.EncodeOggStream(item->percent, GetConversionStopFlag(), secondHalf);
  } catch (const std::bad_alloc&) {
    // If the output is still open at the throw, the engine's destructor closes and deletes it when
    // the calling converter returns.
    item->ogg.present = false;
    item->checked = false;
    item->busy = false;
    ShowConversionError("Error: Unable to encode wav file into ogg file.", {});
    return;
  }
  if (ok) {
    // The engine has closed the file by now, so the size is taken from a complete file.
    item->ogg.present = true;
    item->ogg.RefreshSize();
    item->checked = false;
    item->busy = false;
    MainThread::Invoke([&] { AppendToPlaylist(item); });
    return;
  }
  item->ogg.present = false;
  // A false result covers both a failure and a stop. The engine sets no error text for a stop, so
  // the flag decides whether a message is shown.
  if (IsConversionStopRequested()) {
    EndItemOnStop(item);
    return;
  }
  item->checked = false;
  item->busy = false;
  item->percent = 0;
  ShowConversionError("Error: Unable to convert specified stream into OGG audio file",
                      engine.LastError());
}

}  // namespace

void ConvertWavToOgg(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteOgg(item)) return;
  COggVorbisEngine engine;
  // The source has to come first: OpenOggEncoder sets the encoder up at the sample rate the source
  // left in the engine. If the source fails, the || keeps the output file from being created.
  if (!engine.OpenWavSource(item->GetWavPath().GetText()) ||
      !engine.OpenOggEncoder(item->GetOggPath(), item->ogg.settings)) {
    item->checked = false;
    ShowConversionError(kEncoderNotStarted, engine.LastError());
    item->busy = false;
    return;
  }
  EncodeToOgg(item, engine, false);
}

void ConvertCdToOgg(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteOgg(item)) return;
  size_t size = 0;
  // Declared before the engine and so destroyed after it: the engine reads straight from this
  // memory during the encode.
  std::unique_ptr<uint8_t[]> buffer = ReadCdTrackForEncoding(item, &size);
  if (!buffer) return;
  item->percent = 51;
  COggVorbisEngine engine;
  if (!engine.OpenOggMemorySource(buffer.get(), size, 2, 16, 44100) ||
      !engine.OpenOggEncoder(item->GetOggPath(), item->ogg.settings)) {
    item->checked = false;
    ShowConversionError(kEncoderNotStarted, engine.LastError());
    item->busy = false;
    item->percent = 0;
    return;
  }
  EncodeToOgg(item, engine, true);
}

void ConvertOggToWav(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteWav(item)) return;
  // The "WAVFormat" choice: the decoded stream is converted to it.
  const int channels = item->wav.header.channels == 1 ? 1 : 2;
  // A header without a sample rate falls back to 44100, and any channel count but 1 becomes 2: 6
  // channels at rate 0 give stereo at 44100.
  const int rate = item->wav.header.sampleRate > 0 ? static_cast<int>(item->wav.header.sampleRate)
                                                   : 44100;
  COggVorbisEngine engine;
  if (!engine.OpenOggDecoder(item->GetOggPath().GetText())) {
    item->checked = false;
    ShowConversionError("Error: OGG file corrupted!", engine.LastError());
    item->busy = false;
    return;
  }
  // Needs the opened decoder: the resampler is set up from the stream's channels and rate, which
  // OpenOggDecoder took from the headers.
  if (!engine.CreateOggWavOutput(item->GetWavPath(), channels, rate)) {
    item->checked = false;
    ShowConversionError("Error: Unable to initialize OGG Decoder", engine.LastError());
    item->busy = false;
    return;
  }
  if (engine.DecodeOggStream(item->percent, GetConversionStopFlag())) {
    item->wav.present = true;
    item->wav.RefreshSize();
    item->checked = false;
    item->busy = false;
    MainThread::Invoke([&] { AppendToPlaylist(item); });
    return;
  }
  item->wav.present = false;
  if (IsConversionStopRequested()) {
    EndItemOnStop(item);
    return;
  }
  item->checked = false;
  item->busy = false;
  ShowConversionError("Error: Unable to convert specified stream into WAV audio file",
                      engine.LastError());
}
