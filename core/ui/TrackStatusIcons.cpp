#include "core/ui/TrackStatusIcons.h"

#include "controls/MenuImages.h"

const std::vector<QIcon>& TrackStatusIcons() {
  // Desktop theme names, first found wins; by status image index.
  static const char* const kNames[15][3] = {
      {"media-optical-audio", "media-optical", nullptr},    // CD track
      {"media-record", nullptr, nullptr},                   // extracting
      {"audio-x-wav", "audio-x-generic", nullptr},          // WAV
      {"system-run", "gtk-execute", nullptr},               // encoding
      {"audio-mpeg", "audio-x-mpeg", "audio-x-generic"},    // MP3
      {"document-import", "go-down", nullptr},              // decoding MP3
      {"emblem-error", "dialog-error", nullptr},            // CD track not on the disc
      {"edit-cut", nullptr, nullptr},                       // segment
      {"edit-delete-remove", "emblem-error", nullptr},      // segment not on the disc
      {"audio-x-vorbis+ogg", "audio-ogg", "audio-x-generic"},  // OGG
      {"document-import", "go-down", nullptr},              // decoding OGG
      {"media-optical-data", "media-optical", nullptr},     // data track
      {"emblem-important", "dialog-warning", nullptr},      // data track not on the disc
      {"audio-x-ms-wma", "video-x-ms-wmv", "audio-x-generic"},  // WMA
      {"document-import", "go-down", nullptr},              // decoding WMA
  };
  static const std::vector<QIcon> icons = [] {
    std::vector<QIcon> list;
    for (const auto& names : kNames) {
      QIcon icon;
      for (const char* name : names)
        if (name && icon.isNull()) icon = ThemeIcon(name);
      list.push_back(icon);
    }
    return list;
  }();
  return icons;
}
