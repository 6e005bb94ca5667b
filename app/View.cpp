#include "app/View.h"

#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "app/freedb/FreedbLookup.h"
#include "app/tabs/Pages.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "core/AppSettings.h"
#include "core/Lng.h"

namespace {
QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }
}  // namespace

CTrackwrightView::CTrackwrightView(QWidget* parent) : QWidget(parent) {
  m_tabs = new CSettingsTabCtrl(this);
  CTABPage::SetControlId(m_tabs, kTabControlId);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 2);
  layout->addWidget(m_tabs);
}

// Encoder pages out of tab 3 stay children of the tab control and go with it.
CTrackwrightView::~CTrackwrightView() = default;

CTABPage* CTrackwrightView::GetEncoderPage(int mode) const {
  switch (mode) {
    case ModeWavToOgg: case ModeOggToWav: case ModeCdToOgg: return m_ogg;
    case ModeCdToWma: case ModeWmaToWav: case ModeWavToWma: return m_wma;
    default: return m_mp3;
  }
}

void CTrackwrightView::OnInitialUpdate() {
  m_trackList = new CTrackListPanel;
  m_id3 = new CTABID3Tag;
  m_fileName = new CTABFileFormat;
  m_mp3 = new CTABMp3;
  m_ogg = new CTABOgg;
  m_wma = new CTABWma;
  for (CTABPage* page : std::initializer_list<CTABPage*>{m_trackList, m_id3, m_fileName, m_mp3, m_ogg, m_wma}) {
    page->setParent(m_tabs);
    page->hide();
    page->InitPage();
  }
  SelectEncoderPage(false);
  m_tabs->SetTabCaptions({Lng(59430), Lng(59562), Lng(59448), Lng(60650 + theSettings.GetMode())});
  m_trackList->LoadFromSettings();
  if (auto* frame = dynamic_cast<CTrackwrightMainFrame*>(window())) RegisterFreedbLookupCommand(frame->Commands());
}

void CTrackwrightView::SelectEncoderPage(bool showNow) {
  CTABPage* page = GetEncoderPage(theSettings.GetMode());
  if (showNow && m_tabs->currentIndex() == 3) page->LoadFromSettings();
  m_tabs->SetPages(m_trackList, m_id3, m_fileName, page);
  m_tabs->SetEncoderTabCaption(Lng(60650 + theSettings.GetMode()));
  m_tabs->RedrawCurrentHelpPane();
}

void CTrackwrightView::RefreshCurrentTab() { m_tabs->RefreshCurrentPage(); }

void CTrackwrightView::RefreshTabAndRows() { m_tabs->RefreshCurrentPage(); }

int CTrackwrightView::GetCurrentTab() const { return m_tabs->GetCurrentPageIndex(); }

void CTrackwrightView::ReloadFileNamePage() {
  if (m_fileName) m_fileName->LoadFromSettings();
}
