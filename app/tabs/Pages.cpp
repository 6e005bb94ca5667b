/*
 * Gives the five pages their template numbers and help topics. Their LoadFromSettings bodies are
 * empty, so activating one changes no controls, and the null frame they pass on leaves m_frame
 * unset for the page's life.
 */
#include "app/tabs/Pages.h"

CTABID3Tag::CTABID3Tag(QWidget* parent) : CTABPage(3038, parent) { m_helpTopic = "00_tab_id3_tag.htm"; }
void CTABID3Tag::LoadFromSettings() {}

CTABFileFormat::CTABFileFormat(QWidget* parent) : CTABPage(276, parent) {
  m_helpTopic = "00_tab_filename.htm";
}
void CTABFileFormat::LoadFromSettings() {}

CTABMp3::CTABMp3(QWidget* parent) : CTABPage(3057, parent) { m_helpTopic = "00_tab_mp3.htm"; }
void CTABMp3::LoadFromSettings() {}

CTABOgg::CTABOgg(QWidget* parent) : CTABPage(3058, parent) { m_helpTopic = "00_tab_ogg.htm"; }
void CTABOgg::LoadFromSettings() {}

CTABWma::CTABWma(QWidget* parent) : CTABPage(3060, parent) { m_helpTopic = "00_tab_wma.htm"; }
void CTABWma::LoadFromSettings() {}
