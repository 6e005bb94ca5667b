#include "app/tabs/Pages.h"

CTrackListPanel::CTrackListPanel(QWidget* parent) : CTABPage(102, parent) {}
void CTrackListPanel::LoadFromSettings() {}


CTABFileFormat::CTABFileFormat(QWidget* parent) : CTABPage(276, parent) {
  m_helpTopic = "00_tab_filename.htm";
}
void CTABFileFormat::LoadFromSettings() {}



