// The WMA encoder page (kDlgWmaTab), tab 3 in CD to WMA, WMA to WAV and WAV to WMA. The encoder's
// choices are the codec's own settings page, which this page hosts; it adds the drive and WAV
// combos and hands the codec's settings to the items after each change there.
#pragma once

#include "app/tabs/EncoderTabPage.h"
#include "audio/ui/WmaSettingsPage.h"

class QGroupBox;
class QLabel;

class CTABWma : public CEncoderTabPage, public WmaSettingsChangedHandler {
  Q_OBJECT
public:
  explicit CTABWma(IFrameServices* frame = nullptr, QWidget* parent = nullptr);
  // The codec's page goes back to the codec, which stores its choices.
  ~CTABWma() override;
  void LoadFromSettings() override;
  // The codec page's kCmdWmaSettingsChanged.
  void OnCodecSettingsChanged() override;

  // The codec's page, or null when the codec cannot write (the explanation shows instead).
  CWmaSettingsPage* GetCodecPage() const { return m_codecPage; }

protected:
  void AddToolTips() override { AddDriveToolTip(); }

private:
  CWmaSettingsPage* m_codecPage = nullptr;
  QLabel* m_noCodec = nullptr;
};
