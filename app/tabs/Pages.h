// The pages of the main view's tab control. Each page fills itself from the settings when it
// becomes current.
#pragma once

#include "app/tabs/TabPage.h"
#include "app/tracklist/TrackListPanel.h"

// Tab 1: the album-wide tags and the tag switches.
class CTABID3Tag : public CTABPage {
  Q_OBJECT
public:
  explicit CTABID3Tag(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};

// Tab 2: output folder, file-name template, disc type and playlist.
class CTABFileFormat : public CTABPage {
  Q_OBJECT
public:
  explicit CTABFileFormat(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};

// Tab 3 of the MP3 modes (and CD to WAV, MP3 to WAV).
class CTABMp3 : public CTABPage {
  Q_OBJECT
public:
  explicit CTABMp3(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};

// Tab 3 of the Ogg Vorbis modes.
class CTABOgg : public CTABPage {
  Q_OBJECT
public:
  explicit CTABOgg(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};

// Tab 3 of the WMA modes.
class CTABWma : public CTABPage {
  Q_OBJECT
public:
  explicit CTABWma(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};
