// The file-name page (kDlgFileFormatTab): the base output folder with its history and quick buttons, the disc
// type, the file-name template of the mode (with the example of the names it gives) and the
// playlist. Changes reach the settings and the items' output names at once; the history and
// the template lists are stored by the page itself.
#pragma once

#include "app/tabs/TabPage.h"
#include "resources/ControlIds.h"

class CButtonST;
class CMaskCombo;
class QCheckBox;
class QComboBox;
class QLabel;

class CTABFileFormat : public CTABPage {
  Q_OBJECT
public:
  // The history is read back up to this many entries and stored with no more.
  static constexpr int kHistoryMax = 10;

  explicit CTABFileFormat(IFrameServices* frame = nullptr, QWidget* parent = nullptr);
  // Stores the folder history.
  ~CTABFileFormat() override;
  void LoadFromSettings() override;

  // The index of the item equal to the path ignoring case; added (sorted) when missing.
  int AddDirToHistory(const QString& path);
  void ApplyOutputDirSelection();
  void UpdatePlaylistControls();
  void OnTemplateChanged();

  // Where the quick buttons lead; empty when the desktop has no such folder.
  static QString MyMusicFolder();
  static QString SharedMusicFolder();

  CMaskCombo* GetFileMaskCombo() const { return m_fileMask; }
  CMaskCombo* GetPlaylistMaskCombo() const { return m_playlistMask; }
  QComboBox* GetHistoryCombo() const { return m_history; }

protected:
  void AddToolTips() override;

private:
  void LoadHistory();
  void SaveHistory();
  void ChooseQuickFolder(const QString& folder);
  void OnDiscType();
  void OnPlaylistSwitch();
  void OnPlaylistType();

  QComboBox* m_discType;
  QComboBox* m_history;
  CButtonST* m_browse;
  CButtonST* m_myMusic;
  CButtonST* m_sharedMusic;
  CButtonST* m_inputDir;
  CMaskCombo* m_fileMask;
  QCheckBox* m_playlist;
  QLabel* m_createAs;
  QComboBox* m_playlistType;
  CMaskCombo* m_playlistMask;
  QCheckBox* m_absolute;
  bool m_loading = false;
};
