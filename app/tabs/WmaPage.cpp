/*
 * Hosts the codec's settings page inside the WMA group, or a label saying that WMA cannot be
 * written. The constructor borrows the page and registers this object as its change handler; later
 * changes come back through OnCodecSettingsChanged, which applies them to the items. m_loading
 * blocks that path while the controls are being filled.
 */
#include "app/tabs/WmaPage.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "audio/WmaCodec.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/ui/WindowHelpers.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

CTABWma::CTABWma(IFrameServices* frame, QWidget* parent) : CEncoderTabPage(kDlgWmaTab, 6, frame, parent) {
  m_helpTopic = "00_tab_wma.htm";
  auto* layout = new QVBoxLayout(Body());
  layout->addLayout(DriveAndWavRow());
  auto* group = new QGroupBox(QStringLiteral("WMA"), this);
  SetControlId(group, kIdcWmaGroup);
  auto* groupLayout = new QVBoxLayout(group);
  layout->addWidget(group);
  layout->addStretch(1);

  m_loading = true;
  GetWavCombo()->setCurrentIndex(theSettings.GetWavFormat());
  // Without a codec that can write, the page says why instead of offering choices that fail.
  InstallWmaSettingsPage();
  CWmaCodec& codec = GetApplicationWmaCodec();
  // The cast also gives null for a settings page of another class, which then leads to the
  // explanation label as well.
  if (codec.CanWrite())
    m_codecPage = dynamic_cast<CWmaSettingsPage*>(codec.GetSettingsPage());
  if (m_codecPage) {
    m_codecPage->setParent(group);
    groupLayout->addWidget(m_codecPage);
    m_codecPage->SetChangedHandler(this);
    const std::pair<unsigned, unsigned> texts[] = {
        {kIdcWmaSettingsChannels, kStrChannelMode}, {kIdcWmaSettingsRates, kStrSampleRate},
        {kIdcWmaSettingsMono, kStrChannelMono},      {kIdcWmaSettingsStereo, kStrChannelStereo},
        {kIdcWmaSettingsCodecLabel, kStrCodec}};
    for (const auto& [id, text] : texts) {
      QWidget* control = FindControl(m_codecPage, id);
      if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(LngText(text));
      if (auto* radio = qobject_cast<QRadioButton*>(control)) radio->setText(LngText(text));
      if (auto* label = qobject_cast<QLabel*>(control)) label->setText(LngText(text));
    }
    m_codecPage->show();
  } else {
    m_noCodec = new QLabel(LngText(kStrWmaCannotBeWritten), group);
    SetControlId(m_noCodec, kIdcWmaNoCodec);
    m_noCodec->setWordWrap(true);
    groupLayout->addWidget(m_noCodec);
  }
  m_loading = false;
}

CTABWma::~CTABWma() {
  // This runs before the QWidget base deletes its children, so the codec gets its page back while
  // the page still exists.
  if (m_codecPage) GetApplicationWmaCodec().DestroySettingsPage();
}

void CTABWma::LoadFromSettings() {
  m_loading = true;
  LoadDriveAndWav();
  // WMA to WAV disables the choices, WAV to WMA enables them unless a run is active, and modes
  // without WMA leave them as they were.
  if (m_codecPage && (theSettings.IsSourceWma() || theSettings.IsTargetWma()))
    m_codecPage->EnableControls(!IsBusy() && theSettings.IsTargetWma());
  m_loading = false;
}

void CTABWma::OnCodecSettingsChanged() {
  if (m_loading || !theSettings.IsTargetWma()) return;
  ApplyToItems([](CTrackItem& item) { item.ApplyWmaSettings(); });
}
