// The main window's view: the tab control with the Track List panel, the ID3 tag page, the
// file-name page and the encoder page of the current mode. It turns the disc in the drive into
// the Track List (Refresh CD), owns the mode, start, stop, eject and list commands, and offers
// the Track List loaders of the core what they need of the view.
#pragma once

#include <QWidget>
#include <memory>

#include "core/TrackListLoader.h"

class CCommandTable;
class CMarkerSliderCtrl;
class CPlayer;
class CSettingsTabCtrl;
class CTrackListLoadUi;
class CTABPage;
class CTrackItem;
class CTrackListPanel;
class CTABID3Tag;
class CTABFileFormat;
class CTABMp3;
class CTABOgg;
class CTABWma;
class IFrameServices;

class CTrackwrightView : public QWidget, public ITrackListViewServices {
  Q_OBJECT
public:
  CTrackwrightView(IFrameServices& frame, QWidget* parent);
  ~CTrackwrightView() override;

  // Creates the pages and the player, which follows the frame's position slider; shows the
  // Track List panel and the encoder page of the mode.
  void OnInitialUpdate(CMarkerSliderCtrl* slider);
  // Tab 3 gets the encoder page of the current mode and its caption.
  void SelectEncoderPage(bool showNow);
  void RefreshCurrentTab() override;
  void RefreshTabAndRows();
  void RefreshTabAfterLookup();
  int GetCurrentTab() override;
  void ReloadFileNamePage() override;
  bool IsRefreshingCd() const { return m_refreshing; }
  bool IsCdDoorOpen() const { return m_doorOpen; }

  // ---- the disc ----
  void OnRefreshCd();
  void RefreshCdTrackList();
  void SetCdDoor(bool open, bool reload, bool refreshAll);
  void OnEjectCd();
  void OnStop();
  void OnStartConversion();

  // ---- list commands ----
  void OnCheckAll() { ApplyChecks(0); }
  void OnUncheckAll() { ApplyChecks(1); }
  void OnInvertAll() { ApplyChecks(2); }
  CTrackItem* GetSelectedOrFirstItem() const;
  void OnPlayFile(unsigned command);
  void OnDirectoryTree();
  // Output folder (kCmdOutputDirectory), Add Files (kCmdOpenFile), input folder (kCmdOpenDirectory).
  void OnSelectOutputDir();
  void OnAddFiles();
  void OnOpenInputDir();
  // 0-based first selected row of the Track List; 0 when none.
  int GetSelectedTrackIndex() const;

  // ---- for the loaders ----
  void ResortTrackList() override;
  void SelectInputFolderQuietly(const std::string& path) override;
  void ShowArtistColumn(bool show) override;
  void SetAlbumArtistLocked(bool locked, bool caseButtonEnabled) override;

  CSettingsTabCtrl* GetTabCtrl() const { return m_tabs; }
  CTrackListPanel* GetTrackListPanel() const { return m_trackList; }
  CTABPage* GetEncoderPage(int mode) const;
  CPlayer* GetPlayer() const { return m_player; }

private:
  void RegisterCommands(CCommandTable& commands);
  // 0 check, 1 uncheck, 2 invert the rows that still need work.
  void ApplyChecks(int how);
  // Stops CD playback before the disc or the list changes under it.
  void StopCdPlayback();
  // Whatever the player plays stops (Refresh CD, a run's start).
  void StopPlayback();

  IFrameServices& m_frame;
  CSettingsTabCtrl* m_tabs;
  CTrackListPanel* m_trackList = nullptr;
  CTABID3Tag* m_id3 = nullptr;
  CTABFileFormat* m_fileName = nullptr;
  CTABMp3* m_mp3 = nullptr;
  CTABOgg* m_ogg = nullptr;
  CTABWma* m_wma = nullptr;
  std::unique_ptr<CTrackListLoadUi> m_loadUi;
  CPlayer* m_player = nullptr;
  bool m_doorOpen = false;
  bool m_refreshing = false;
};
