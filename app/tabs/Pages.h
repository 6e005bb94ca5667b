// The pages of the main view's tab control. Each page fills itself from the settings when it
// becomes current.
#pragma once

#include "app/tabs/TabPage.h"

// Tab 0: the Track List and, in the file modes, the input folder tree.
class CTrackListPanel : public CTABPage {
  Q_OBJECT
public:
  explicit CTrackListPanel(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};

// Tab 2: output folder, file-name template, disc type and playlist.
class CTABFileFormat : public CTABPage {
  Q_OBJECT
public:
  explicit CTABFileFormat(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};

