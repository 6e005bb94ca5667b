#include "app/tabs/Pages.h"

CTrackListPanel::CTrackListPanel(QWidget* parent) : CTABPage(102, parent) {}
void CTrackListPanel::LoadFromSettings() {}
