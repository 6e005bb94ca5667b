// The Track Information window: a small modeless window that describes the Track List item of
// the selected row page by page (its state and files, its tags with title, artist and comment
// editable, the CD track, and each audio file the mode reads or writes) and follows the
// selection. One window for the process, created and destroyed through the track list's
// window services.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <array>

#include "core/AppServices.h"

class CMp3Info;
class CTrackItem;
class IFrameServices;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QTabBar;

// The pane that shows a page's text, painted as the texts are laid out: tab stops every eight
// average characters, wrapped at words.
class CTrackInfoTextPane : public QWidget {
public:
  explicit CTrackInfoTextPane(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return m_text; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  static constexpr int kMargin = 8;
  QString m_text;
};

class CTrackInfoDlg : public QDialog {
  Q_OBJECT
public:
  enum Page { PageGeneral, PageAlbum, PageCdTrack, PageCdData, PageWav, PageMp3, PageOgg, PageWma, PageCount };

  explicit CTrackInfoDlg(IFrameServices& frame);
  ~CTrackInfoDlg() override;

  // Shows one item, or the "Info" page when there is none; false then.
  bool ShowTrack(CTrackItem* item);
  // The item shown; null when none (or when it has left the list).
  CTrackItem* GetShownItem() const;
  QTabBar* GetTabs() const { return m_tabs; }
  const QString& PageText(Page page) const { return m_texts[page]; }
  QString PaneText() const;
  // The page of a tab, as added.
  Page PageOfTab(int tab) const { return m_tabPages[static_cast<size_t>(tab)]; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FillTabs(CTrackItem* item);
  void AddTab(Page page, bool exists, unsigned captionId);
  void FillTagFields(const CTrackItem* item);
  void ShowTagFields(bool on);
  void ShowText(const QString& text);
  void SelectPage(int tab, bool fromUser);
  void OnTagEdited(int field);
  void PlaceInsideScreen();
  QString BuildGeneralText(const CTrackItem& item) const;
  QString BuildAlbumText(const CTrackItem& item) const;
  QString BuildCdTrackText(const CTrackItem& item) const;
  QString BuildCdDataText(const CTrackItem& item) const;
  QString BuildWavText(const CTrackItem& item) const;
  QString BuildFileText(const CTrackItem& item, int kind) const;
  QString BuildMp3Text(const CMp3Info& mp3, int mode) const;
  // The status line of the WAV page: its string id.
  static unsigned WavStatusId(const CTrackItem& item, int mode);

  IFrameServices& m_frame;
  QTabBar* m_tabs;
  QStackedWidget* m_stack;
  bool m_closing = false;
  CTrackInfoTextPane* m_pane;
  QWidget* m_tagForm;
  QLineEdit* m_title;
  QLineEdit* m_number;
  QLineEdit* m_artist;
  QLineEdit* m_year;
  QLineEdit* m_album;
  QLineEdit* m_comment;
  QComboBox* m_genre;
  std::array<QString, PageCount> m_texts;
  std::vector<Page> m_tabPages;
  CTrackItem* m_item = nullptr;
  bool m_filling = false;
  bool m_placed = false;
};

// The window services the track list drives, installed by the main frame.
class CTrackInfoWindowServices : public ITrackInfoWindowServices {
public:
  explicit CTrackInfoWindowServices(IFrameServices& frame) : m_frame(frame) {}
  void CreateTrackInfoWindow() override;
  void ShowTrack(CTrackItem* item, bool justCreated) override;
  void DestroyTrackInfoWindow() override;
  CTrackInfoDlg* GetWindow() const { return m_window; }

private:
  IFrameServices& m_frame;
  CTrackInfoDlg* m_window = nullptr;
};
