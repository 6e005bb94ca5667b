// The MP3 converter: the encode sequence (record, stream, feeder, last frames, ID3v1 block, VBR
// header, ID3v2 tag) and the item's steps around it (library, existing file, playlist, deleting
// the input).
//
// Whatever goes wrong after the MP3 file was created (a failed read, encode or write, a full
// disk showing only when the file is closed, a tag that cannot be written) deletes the file:
// the item never counts as converted with a partial MP3.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "audio/ConversionRun.h"
#include "audio/ExistingFiles.h"
#include "audio/Mp3Encoder.h"
#include "core/WavReader.h"
#include "core/Playlists.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "platform/MainThreadInvoker.h"
#include "platform/MessageBox.h"

namespace {

constexpr size_t kWriteBufferBytes = 64 * 1024;

void ShowBox(const std::string& text, unsigned style) { MsgBox::Show(text, {}, style); }

// Closes the stream on every way out of the encode sequence.
class StreamGuard {
public:
  StreamGuard(const BladeEncFunctions& encoder, HBE_STREAM stream)
      : m_encoder(encoder), m_stream(stream) {}
  ~StreamGuard() { Close(); }
  BE_ERR Close() {
    if (!m_open) return BE_ERR_SUCCESSFUL;
    m_open = false;
    return m_encoder.closeStream(m_stream);
  }

private:
  const BladeEncFunctions& m_encoder;
  HBE_STREAM m_stream;
  bool m_open = true;
};

// The MP3 could not be made: no file is left behind.
bool FailEncoding(CTrackItem* item, std::FILE*& mp3, const CStr& mp3Path) {
  if (mp3) std::fclose(mp3);
  mp3 = nullptr;
  ::unlink(mp3Path.GetText());
  item->mp3.present = false;
  item->percent = 0;
  item->busy = false;
  item->checked = false;
  if (!IsConversionRunEnding())
    ShowBox("Error occurs during encoding of the audio stream.", MsgBox::IconError);
  return false;
}

// The file's length and its first and last bytes, to compare a rewritten file with.
struct FileEnds {
  bool ok = false;
  off_t size = 0;
  std::string head, tail;
};

FileEnds ReadFileEnds(const char* path, off_t headAt = 0) {
  FileEnds ends;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return ends;
  if (::fseeko(f, 0, SEEK_END) == 0 && (ends.size = ::ftello(f)) >= headAt) {
    const size_t tailBytes = static_cast<size_t>(std::min<off_t>(ends.size - headAt, 128));
    const size_t headBytes = std::min<size_t>(tailBytes, 4);
    ends.head.resize(headBytes);
    ends.tail.resize(tailBytes);
    ends.ok = ::fseeko(f, headAt, SEEK_SET) == 0 &&
              std::fread(ends.head.data(), 1, headBytes, f) == headBytes &&
              ::fseeko(f, ends.size - static_cast<off_t>(tailBytes), SEEK_SET) == 0 &&
              std::fread(ends.tail.data(), 1, tailBytes, f) == tailBytes;
  }
  std::fclose(f);
  return ends;
}

// The ID3v2 tag goes in front of the finished file. id3lib rewrites the file to make room and
// does not notice when that fails (a full disk cuts the copy short and the tag still counts as
// written), so the file must still end as it did, with the old file behind the new tag.
bool WriteId3v2TagChecked(CTrackItem* item, const CStr& mp3Path) {
  const FileEnds before = ReadFileEnds(mp3Path.GetText());
  bool tagged = false;
  bool wanted = false;
  MainThread::Invoke([&] {
    wanted = item->tags.writeId3v2 != 0;
    tagged = item->WriteId3v2Tag();
  });
  if (!tagged) return false;
  if (!wanted) return true;
  if (!before.ok) return false;
  const FileEnds size = ReadFileEnds(mp3Path.GetText());
  if (!size.ok || size.size < before.size) return false;
  const FileEnds after = ReadFileEnds(mp3Path.GetText(), size.size - before.size);
  return after.ok && after.size == size.size && after.head == before.head &&
         after.tail == before.tail;
}

}  // namespace

bool EncodeWavToMp3(CTrackItem* item) {
  const CStr wavPath = item->GetWavPath();
  const CStr mp3Path = item->GetMp3Path();
  const BladeEncFunctions& encoder = GetMp3EncoderFunctions();

  // The WAV first: the record takes the rate of the samples the file really holds.
  CWavReader wav;
  switch (wav.Open(wavPath.GetText())) {
    case CWavReader::OpenResult::Ok:
      break;
    case CWavReader::OpenResult::CannotOpen:
      ShowBox("Unable to open wav file for read.\n\nFile: " + wavPath.ToStdString() +
                  "\n\nThis audio file will be skipped during encode process.",
              MsgBox::IconWarning);
      item->busy = false;
      item->checked = false;
      return false;
    case CWavReader::OpenResult::Unreadable:
    case CWavReader::OpenResult::Unsupported:
      ShowBox("Unable to read wav file.\n\nFile: " + wavPath.ToStdString() + "\n\n" + wav.Error() +
                  "\n\nThis audio file will be skipped during encode process.",
              MsgBox::IconWarning);
      item->busy = false;
      item->checked = false;
      return false;
  }

  const Mp3EncoderSettings settings = item->mp3.settings;
  BladeEncConfig config;
  FillBladeEncConfig(config, settings, wav.Layout().sampleRate);
  uint32_t dwSamples = 0;
  uint32_t dwBufferSize = 0;
  HBE_STREAM stream = 0;
  if (encoder.initStream(&config, &dwSamples, &dwBufferSize, &stream) != BE_ERR_SUCCESSFUL) {
    ShowBox("Unable to initialize Lame encoder.", MsgBox::IconError);
    item->busy = false;
    item->checked = false;
    return false;
  }
  StreamGuard guard(encoder, stream);

  std::FILE* mp3 = OpenFileCreatingFolders(mp3Path, "wb");
  // The encoder hands out a frame at a time; the file is written in larger pieces.
  std::unique_ptr<char[]> mp3Buffer(new (std::nothrow) char[kWriteBufferBytes]);
  if (mp3 && mp3Buffer) std::setvbuf(mp3, mp3Buffer.get(), _IOFBF, kWriteBufferBytes);
  if (!mp3) {
    ShowBox("Unable to create an output file for encoded audio stream.\n\nFile: " +
                mp3Path.ToStdString(),
            MsgBox::IconError);
    item->busy = false;
    item->checked = false;
    return false;
  }

  const FeedResult fed = EncodePcmChunks(encoder, stream, dwSamples, wav, mp3, dwBufferSize,
                                         settings.ChannelMode == 0, item->percent);
  wav.Close();
  if (fed != FeedResult::Done) return FailEncoding(item, mp3, mp3Path);

  // The encoder's last frames.
  std::unique_ptr<uint8_t[]> last(new (std::nothrow) uint8_t[dwBufferSize]);
  uint32_t lastBytes = 0;
  if (!last || encoder.deinitStream(stream, last.get(), &lastBytes) != BE_ERR_SUCCESSFUL ||
      (lastBytes > 0 && std::fwrite(last.get(), 1, lastBytes, mp3) != lastBytes))
    return FailEncoding(item, mp3, mp3Path);
  item->percent = 98;
  if (guard.Close() != BE_ERR_SUCCESSFUL) ShowBox("Error CloseStream", MsgBox::IconError);

  // The tag texts belong to the main thread, which may be editing them.
  bool tagged = false;
  MainThread::Invoke([&] { tagged = item->WriteId3v1Tag(mp3); });
  if (!tagged) return FailEncoding(item, mp3, mp3Path);
  item->percent = 99;
  const bool closed = std::fclose(mp3) == 0;
  mp3 = nullptr;
  if (!closed) return FailEncoding(item, mp3, mp3Path);
  item->mp3.present = true;

  if (settings.VBR && encoder.writeVbrHeader(mp3Path.GetText()) != BE_ERR_SUCCESSFUL) {
    char text[4096];
    std::snprintf(text, sizeof text,
                  "Error: Unable to write VBR Header into the following file: \n\n%s",
                  mp3Path.GetText());
    ShowBox(text, MsgBox::IconError);
  }

  item->percent = 99;
  if (!WriteId3v2TagChecked(item, mp3Path)) return FailEncoding(item, mp3, mp3Path);
  item->percent = 100;
  return true;
}

void ConvertWavToMp3(CTrackItem* item) {
  item->busy = true;
  item->percent = 0;

  switch (LoadMp3EncoderLibrary()) {
    case Mp3LibraryStatus::Loaded:
      break;
    case Mp3LibraryStatus::NotFound:
      item->busy = false;
      item->checked = false;
      ShowBox("Error at loading <lame_enc.dll> dynamic library!", MsgBox::OkOnly);
      return;
    case Mp3LibraryStatus::MissingEntries:
      item->busy = false;
      item->checked = false;
      return;
  }

  if (!ConfirmOverwriteMp3(item)) return;

  if (!EncodeWavToMp3(item)) {
    item->busy = false;
    // Stopped in the middle: the item is still pending for the next run.
    item->checked = IsConversionRunEnding();
    return;
  }

  item->mp3.RefreshSize();
  MainThread::Invoke([&] { AppendToPlaylist(item); });

  if (item->wav.deleteAfter) {
    const CStr input = item->GetInputFilePath();
    if (::unlink(input.GetText()) != 0) {
      ShowBox("Unable to delete file: " + input.ToStdString(), MsgBox::IconWarning);
      item->busy = false;
      item->checked = false;
      return;
    }
    item->wav.present = false;
  }
  item->busy = false;
  item->checked = false;
}
