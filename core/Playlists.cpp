/*
 * Turns a converted item into a playlist entry and writes it out. AppendToPlaylist reads the
 * settings, derives the playlist path and picks the full or the relative form. Both forms meet in
 * AppendEntryOfItem, which reads the settings again for the kind and builds entry and title for
 * AppendPlaylistEntry. That function alone touches the playlist file: PLS goes key by key through
 * PrivateProfile, the other kinds as one block of bytes in append mode. No state is kept between
 * calls, so the numbering and the need for a header come from the file itself.
 */
#include "core/Playlists.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "platform/PrivateProfile.h"
#include "platform/Utf8.h"

namespace {

constexpr const char* kPlsSection = "Playlist";

// Empty parts are kept: "/a/b/" gives "", "a", "b", "", and an empty path gives one empty part, so
// the result is never empty.
std::vector<std::string> SplitPath(const std::string& path, const char* separators = "/") {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(separators, start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Keeps the trailing '/', so a name can be added directly; a path without '/' gives an empty
// string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A title on one line of a playlist, in UTF-8: control characters (line breaks above all)
// become blanks, bytes that are not UTF-8 are read as Latin-1.
std::string OneLine(const CStr& text) {
  std::string line = Utf8::FromExternal(text.ToStdString());
  // The cast matters where char is signed: the bytes of a UTF-8 sequence, 0x80 and up, would be
  // negative there and be blanked as control characters.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

bool HoldsLineBreak(const CStr& text) { return text.Find('\n') >= 0 || text.Find('\r') >= 0; }

// Takes over the file and closes it even after a short write. The result of fclose counts too,
// since buffered bytes may fail only when they are flushed.
bool WriteAll(FILE* file, const std::string& bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool AppendEntryOfItem(CTrackItem* item, const CStr& playlistPath, bool absolute) {
  if (!item || playlistPath.IsEmpty()) return false;
  const CPlaylistOptions options = theSettings.GetPlaylistOptions();
  const int kind = options.disabled ? PlaylistNone : options.type;
  const CStr outputPath = item->GetOutputFilePath();
  if (outputPath.IsEmpty()) return false;
  return AppendPlaylistEntry(kind, playlistPath,
                             MakePlaylistEntry(outputPath, playlistPath, absolute),
                             MakePlaylistTitle(item->tags.artist, item->tags.title),
                             item->seconds);
}

}  // namespace

CStr BuildPlaylistPath(const CStr& outputPath, const CStr& outputPartFolder, const CStr& name,
                       bool sameFolder) {
  const std::string outputFolder = FolderOf(outputPath.ToStdString());
  if (outputFolder.empty()) return CStr();

  // The name's components that stay below the folder; the last one is the file name.
  std::vector<std::string> parts;
  // '\' is the templates' sub-folder token.
  for (std::string& part : SplitPath(name.ToStdString(), "\\/"))
    if (!part.empty() && part != "." && part != "..") parts.push_back(std::move(part));
  if (parts.empty()) return CStr();

  std::string path;
  if (sameFolder) {
    path = outputPartFolder.IsEmpty() ? outputFolder : outputPartFolder.ToStdString();
    // Only a folder passed in can lack the '/'; path is not empty in either case, so back() is
    // valid.
    if (path.back() != '/') path += '/';
    path += parts.back();
  } else {
    path = outputFolder;
    for (size_t i = 0; i < parts.size(); ++i) path += (i ? "/" : "") + parts[i];
  }
  return CStr(path.c_str());
}

// Compares whole components as text. For "/m/b/x.mp3" and a playlist "/m/a/l.m3u", the folders "",
// "m", "b" and "", "m", "a" share two, which gives "../b/x.mp3".
CStr MakePlaylistEntry(const CStr& filePath, const CStr& playlistPath, bool absolute) {
  if (absolute) return filePath;
  const std::string file = filePath.ToStdString();
  std::vector<std::string> from = SplitPath(FolderOf(playlistPath.ToStdString()));
  std::vector<std::string> to = SplitPath(file);
  // Both end in the folder's trailing '/' or the file name; drop the empty ends and names.
  if (!from.empty()) from.pop_back();
  const std::string fileName = to.empty() ? std::string() : to.back();
  if (!to.empty()) to.pop_back();

  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string entry;
  for (size_t i = common; i < from.size(); ++i) entry += "../";
  for (size_t i = common; i < to.size(); ++i) entry += to[i] + "/";
  entry += fileName;
  return CStr(entry.c_str());
}

CStr MakePlaylistTitle(const CStr& artist, const CStr& title) {
  if (artist.IsEmpty()) return title;
  CStr text;
  text.Format("%s - %s", artist.GetText(), title.GetText());
  return text;
}

bool AppendPlaylistEntry(int kind, const CStr& playlistPath, const CStr& entry,
                         const CStr& title, int seconds) {
  // Tested before the paths, so an unwanted playlist is a success even with empty arguments.
  if (kind < PlaylistPlain || kind > PlaylistPls) return true;
  if (playlistPath.IsEmpty() || entry.IsEmpty()) return false;
  // An entry is one line; a path holding a line break cannot be one.
  if (HoldsLineBreak(entry)) return false;

  const std::string folder = FolderOf(playlistPath.ToStdString());
  if (!folder.empty()) CreateFolderPath(CStr(folder.c_str()));

  if (kind == PlaylistPls) {
    const std::string file = playlistPath.ToStdString();
    int count = PrivateProfile::GetInt(file, kPlsSection, "NumberOfEntries", 0);
    if (count < 0) count = 0;
    // Entries count from 1: a stored count of 2 makes this one File3, Title3 and Length3. The
    // unsigned sum cannot overflow at the largest int.
    const std::string n = std::to_string(static_cast<unsigned>(count) + 1);
    return PrivateProfile::WriteString(file, kPlsSection, "NumberOfEntries", n) &&
           PrivateProfile::WriteString(file, kPlsSection, "Version", "2") &&
           PrivateProfile::WriteString(file, kPlsSection, "File" + n, entry.ToStdString()) &&
           PrivateProfile::WriteString(file, kPlsSection, "Title" + n, OneLine(title)) &&
           PrivateProfile::WriteString(file, kPlsSection, "Length" + n, std::to_string(seconds));
  }

  std::string bytes;
  bool isNew = false;
  if (kind == PlaylistM3u) {
    // The probe must come before the append below, which creates the file; otherwise the #EXTM3U
    // line would never be written.
    FILE* existing = std::fopen(playlistPath.GetText(), "rb");
    isNew = existing == nullptr;
    if (existing) std::fclose(existing);
    if (isNew) bytes += "#EXTM3U\r\n";
    bytes += "#EXTINF:" + std::to_string(seconds) + "," + OneLine(title) + "\r\n";
  }
  bytes += entry.ToStdString() + "\r\n";

  // Binary append keeps the earlier entries and leaves the CR LF pairs as they are.
  FILE* file = OpenFileCreatingFolders(playlistPath, "ab");
  if (!file) return false;
  return WriteAll(file, bytes);
}

bool AppendPlaylistEntryFullPath(CTrackItem* item, const CStr& playlistPath) {
  return AppendEntryOfItem(item, playlistPath, true);
}

bool AppendPlaylistEntryFileName(CTrackItem* item, const CStr& playlistPath) {
  return AppendEntryOfItem(item, playlistPath, false);
}

bool AppendToPlaylist(CTrackItem* item) {
  if (!item) return true;
  const CPlaylistOptions options = theSettings.GetPlaylistOptions();
  const int kind = options.disabled ? PlaylistNone : options.type;
  // Leaves before any path is built, so an item without an output path still gives true when no
  // playlist is wanted.
  if (kind < PlaylistPlain || kind > PlaylistPls) return true;

  const CStr playlistPath = BuildPlaylistPath(item->GetOutputFilePath(),
                                              item->GetTargetPart().folder,
                                              theSettings.BuildPlaylistFileName(),
                                              options.sameFolder != 0);
  if (playlistPath.IsEmpty()) return false;
  return options.fullPaths ? AppendPlaylistEntryFullPath(item, playlistPath)
                           : AppendPlaylistEntryFileName(item, playlistPath);
}
