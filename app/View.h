// The main window's view: the tab control with the Track List panel, the ID3 tag page, the
// file-name page and the encoder page of the current mode.
#pragma once

#include <QWidget>

class CPlayer;
class CSettingsTabCtrl;
class CTABPage;
class CTrackListPanel;
class CTABID3Tag;
class CTABFileFormat;
class CTABMp3;
class CTABOgg;
class CTABWma;

class CTrackwrightView : public QWidget {
  Q_OBJECT
public:
  static constexpr unsigned kTabControlId = 1000;

  explicit CTrackwrightView(QWidget* parent = nullptr);
  ~CTrackwrightView() override;

  // Creates the pages, shows the Track List panel and the encoder page of the mode.
  void OnInitialUpdate();
  // Tab 3 gets the encoder page of the current mode and its caption.
  void SelectEncoderPage(bool showNow);
  void RefreshCurrentTab();
  void RefreshTabAndRows();
  int GetCurrentTab() const;
  void ReloadFileNamePage();
  bool IsRefreshingCd() const { return m_refreshing; }
  bool IsCdDoorOpen() const { return m_doorOpen; }

  CSettingsTabCtrl* GetTabCtrl() const { return m_tabs; }
  CTrackListPanel* GetTrackListPanel() const { return m_trackList; }
  CTABPage* GetEncoderPage(int mode) const;
  CPlayer* GetPlayer() const { return m_player; }

private:
  CSettingsTabCtrl* m_tabs;
  CTrackListPanel* m_trackList = nullptr;
  CTABID3Tag* m_id3 = nullptr;
  CTABFileFormat* m_fileName = nullptr;
  CTABMp3* m_mp3 = nullptr;
  CTABOgg* m_ogg = nullptr;
  CTABWma* m_wma = nullptr;
  CPlayer* m_player = nullptr;
  bool m_doorOpen = false;
  bool m_refreshing = false;
};
