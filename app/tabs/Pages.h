// The Track List panel of the main view's tab control; the other pages have their own files.
#pragma once

#include "app/tabs/TabPage.h"

// Tab 0: the Track List and, in the file modes, the input folder tree.
class CTrackListPanel : public CTABPage {
  Q_OBJECT
public:
  explicit CTrackListPanel(QWidget* parent = nullptr);
  void LoadFromSettings() override;
};
