/*
 * Converts one list item per call through the codec object shared by the whole application. A
 * converter marks the item busy, lets the overwrite check end the job, fills the codec's settings
 * and only then opens the codec, because the settings give the sample format. It then moves blocks
 * in a loop, raising the item's percent and polling the stop request. Once the codec is open, each
 * way out ends, abandons or closes it, since the next item uses the same one. Success marks the
 * new file present and adds it to the playlist.
 */
#include "audio/WmaConversion.h"

#include <algorithm>
#include <vector>

#include "audio/ConversionRun.h"
#include "audio/ConverterSteps.h"
#include "audio/ExistingFiles.h"
#include "audio/WavOutput.h"
#include "audio/WavReader.h"
#include "audio/WmaCodec.h"
#include "core/Playlists.h"
#include "core/TrackItem.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"

namespace {

constexpr size_t kBlockBytes = 65536;
constexpr const char* kEncoderNotStarted = "Encoding: ERROR: Can't initialize encoder!";
constexpr const char* kCannotReadWav = "Encoding: ERROR: Can't read WAV file data!";

void ShowErrorBox(const std::string& text) { MsgBox::Show(text, {}, MsgBox::IconError); }

// Unchecks the item just as success does; percent 0 instead of 100 tells the two ends apart.
void FailItem(CTrackItem* item) {
  item->busy = false;
  item->checked = false;
  item->percent = 0;
}

// The WMA is complete: the item is done.
void FinishWmaItem(CTrackItem* item) {
  item->percent = 99;
  item->wma.present = true;
  item->wma.RefreshSize();
  // The lambda holds item by reference, so this counts on Invoke returning only after the playlist
  // call is done.
  MainThread::Invoke([&] { AppendToPlaylist(item); });
  item->percent = 100;
  item->busy = false;
  item->checked = false;
}

}  // namespace

void SetWmaAttributesFromTags(CTrackItem* item, CWmaCodec& codec) {
  WmaEncoderSettings& s = *codec.GetSettings();
  // The tags belong to the main thread, which may be editing them.
  MainThread::Invoke([&] {
    const CTrackTags& t = item->tags;
    // Cleared before the switch is looked at, because the settings outlive an item and would pass
    // the previous track's texts on to this one.
    for (CStr& text : s.texts) text = CStr("");
    if (!t.writeWma) return;
    s.texts[WmaTextArtist] = t.artist;
    s.texts[WmaTextComment] = t.comment;
    s.texts[WmaTextTitle] = t.title;
    s.texts[WmaTextAlbum] = t.album;
    s.texts[WmaTextGenre] = t.GetGenreName();
    s.texts[WmaTextTrackNumber] = t.FormatTrackNumber();
    s.texts[WmaTextYear] = t.year;
    s.texts[WmaTextUrl] = t.url;
    s.texts[WmaTextCopyright] = t.copyright;
    s.texts[WmaTextComposer] = t.composer;
    s.texts[WmaTextOrigArtist] = t.origArtist;
    s.texts[WmaTextEncodedBy] = t.encodedBy;
  });
}

void ConvertCdToWma(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteWma(item)) return;
  CWmaCodec& codec = GetApplicationWmaCodec();
  SetWmaAttributesFromTags(item, codec);
  WmaEncoderSettings& s = *codec.GetSettings();
  // The track comes as the disc holds it.
  s.channels = 2;
  s.bitsPerSample = 16;
  s.sampleRate = 44100;
  item->wav.present = false;

  size_t size = 0;
  std::unique_ptr<uint8_t[]> buffer = ReadCdTrackForEncoding(item, &size);
  if (!buffer) return;
  item->wav.present = true;  // the list shows the second half of the progress
  if (!codec.BeginWriting(item->GetWmaPath())) {
    ShowErrorBox(kEncoderNotStarted);
    item->wav.present = false;
    FailItem(item);
    return;
  }
  for (size_t offset = 0; offset < size; offset += kBlockBytes) {
    if (IsConversionStopRequested()) {
      codec.AbandonWriting();
      item->wav.present = false;
      EndItemOnStop(item);
      return;
    }
    if (!codec.WriteSamples(buffer.get() + offset, std::min(kBlockBytes, size - offset))) {
      codec.AbandonWriting();
      item->wav.present = false;
      FailItem(item);
      return;
    }
    // offset is where the block just written began, so the value stays below 98: with 1,000,000
    // bytes the last block starts at 983,040 and gives 96.
    item->percent = static_cast<uint8_t>(offset * 98 / size);
  }
  buffer.reset();
  const bool ended = codec.EndWriting();
  item->wav.present = false;
  if (!ended) {
    FailItem(item);
    return;
  }
  FinishWmaItem(item);
}

void ConvertWavToWma(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteWma(item)) return;
  CWmaCodec& codec = GetApplicationWmaCodec();
  SetWmaAttributesFromTags(item, codec);
  // Only the data chunk is encoded, wherever the chunk walker finds it.
  CWavReader wav;
  switch (wav.Open(item->GetWavPath().GetText())) {
    case CWavReader::OpenResult::Ok: break;
    case CWavReader::OpenResult::CannotOpen:
      ShowErrorBox("Encoding: ERROR: Can't open input file!");
      FailItem(item);
      return;
    default:
      ShowErrorBox(std::string(kCannotReadWav) + "\n\n" + wav.Error());
      FailItem(item);
      return;
  }
  item->percent = 1;
  const WavLayout& layout = wav.Layout();
  WmaEncoderSettings& s = *codec.GetSettings();
  // The codec mixes or duplicates the channels into the format's.
  s.channels = layout.channels;
  s.bitsPerSample = layout.bitsPerSample <= 8 ? 8 : 16;
  s.sampleRate = static_cast<int32_t>(layout.sampleRate);
  // At least 1, so that progress doesn't divide by zero when the layout gives a data size of 0.
  const double total = static_cast<double>(std::max<uint64_t>(layout.dataSize, 1));

  item->percent = 2;
  if (!codec.BeginWriting(item->GetWmaPath())) {
    ShowErrorBox(kEncoderNotStarted);
    FailItem(item);
    return;
  }
  item->percent = 4;
  std::vector<uint8_t> block(kBlockBytes);
  uint64_t read = 0;
  uint64_t encoded = 0;
  // Reading and encoding count for half each. With 131,072 bytes, the first block gives 27 once
  // read and 51 once encoded, the second 75 and then 99, which is capped at 97 to leave 98 for the
  // closing step.
  auto progress = [&] {
    item->percent = static_cast<uint8_t>(
        std::min(97.0, 4 + 47.5 * static_cast<double>(read) / total +
                           47.5 * static_cast<double>(encoded) / total));
  };
  for (size_t got = wav.Read(block.data(), block.size()); got > 0;
       got = wav.Read(block.data(), block.size())) {
    read += got;
    progress();
    if (IsConversionStopRequested()) {
      codec.AbandonWriting();
      EndItemOnStop(item);
      return;
    }
    if (!codec.WriteSamples(block.data(), got)) {
      codec.AbandonWriting();
      FailItem(item);
      return;
    }
    encoded += got;
    progress();
  }
  // Read returns 0 both at the end and on an error, so only this check keeps a half-read WAV from
  // being finished as a complete WMA.
  if (wav.Failed()) {
    codec.AbandonWriting();
    ShowErrorBox(kCannotReadWav);
    FailItem(item);
    return;
  }
  wav.Close();
  item->percent = 98;
  if (!codec.EndWriting()) {
    FailItem(item);
    return;
  }
  FinishWmaItem(item);
}

// Pulls decoded blocks from the codec until it hands out none. The reader opens before the output
// is created, so a WMA that can't be opened creates no WAV.
void ConvertWmaToWav(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;
  if (!ConfirmOverwriteWav(item)) return;
  CWmaCodec& codec = GetApplicationWmaCodec();
  WmaEncoderSettings& s = *codec.GetSettings();
  // The "WAVFormat" choice: the runtime delivers its rate, the codec its channels.
  s.channels = item->wav.header.channels == 1 ? 1 : 2;
  s.bitsPerSample = 16;
  s.sampleRate = item->wav.header.sampleRate > 0 ? static_cast<int32_t>(item->wav.header.sampleRate)
                                                 : 44100;
  if (!codec.OpenReader(item->GetWmaPath())) {
    FailItem(item);
    return;
  }
  const CStr path = item->GetWavPath();
  CWavFileOutput wav;
  if (!wav.Create(path, static_cast<uint16_t>(s.channels), static_cast<uint32_t>(s.sampleRate))) {
    codec.CloseReader();
    MsgBox::Show("Decoding: ERROR! Can't create output file!\n" + path.ToStdString());
    FailItem(item);
    return;
  }
  item->percent = 2;
  // The last factor is the 2 bytes of a 16-bit sample: stereo at 44,100 Hz gives 176,400.
  const double bytesPerSecond = static_cast<double>(s.channels) * s.sampleRate * 2;
  const int playTime = s.playTime;
  double seconds = 0;
  for (;;) {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    if (!codec.ReadSamples(&data, &bytes)) {
      // A damaged file: a cut WAV would pass for the whole track.
      codec.CloseReader();
      wav.Abandon();
      FailItem(item);
      return;
    }
    if (!data) break;
    if (!wav.Write(data, bytes)) {
      codec.CloseReader();
      wav.Abandon();
      ShowErrorBox(
          "Unable to save decoded audio stream into specified audio file.\nPlease, check "
          "destination directory capacity.");
      FailItem(item);
      return;
    }
    seconds += static_cast<double>(bytes) / bytesPerSecond;
    // Without a known play time percent stays at 2. With 200 seconds, 100 decoded give 100 * 97 /
    // 200 + 2 = 50.
    if (playTime > 0)
      item->percent = static_cast<uint8_t>(std::min(98.0, seconds * 97 / playTime + 2));
    if (IsConversionStopRequested()) {
      codec.CloseReader();
      wav.Abandon();
      EndItemOnStop(item);
      return;
    }
  }
  codec.CloseReader();
  // Kept in a variable because Abandon comes before the message that depends on it. An empty file
  // skips Finish and goes straight to Abandon.
  const bool empty = wav.DataBytes() == 0;
  if (empty || !wav.Finish()) {
    wav.Abandon();
    ShowErrorBox(empty ? "Decoding: ERROR! The file holds no audio.\n" + item->GetWmaPath().ToStdString()
                       : "Unable to save decoded audio stream into specified audio file.\n"
                         "Please, check destination directory capacity.");
    FailItem(item);
    return;
  }
  item->percent = 99;
  item->wav.present = true;
  item->wav.RefreshSize();
  MainThread::Invoke([&] { AppendToPlaylist(item); });
  item->percent = 100;
  item->busy = false;
  item->checked = false;
}
