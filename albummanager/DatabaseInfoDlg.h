// The "Database Info" window: one tab per album store (CDPLAYER.INI, the local album database,
// the freedb server), each gathering its figures on a thread of its own. Closing asks every
// running page to stop and waits, with the window responsive, until all have ended.
#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "freedb/AlbumSource.h"

class CButtonST;
class QPlainTextEdit;
class QTabWidget;

// "%u bytes", "%.02f Kbytes (%u bytes)" or "%.02f Mbytes (%u bytes)".
std::string FormatSize(uint64_t bytes);

class CDatabaseInfoPage : public QWidget {
public:
  // What a page thread shares with the window; it outlives the page when the thread does.
  struct Work {
    std::atomic<int> stop{0};
    std::atomic<bool> running{false};
  };
  // Gathers the figures as text on the page's thread, with sources of its own.
  using Gatherer = std::string (*)(Work& work);

  CDatabaseInfoPage(Gatherer gather, QWidget* parent);
  ~CDatabaseInfoPage() override;

  // Starts the page's thread unless it runs.
  void Refresh();
  // While the thread runs it is asked to stop and false answered.
  bool CanClose();
  bool IsRunning() const;
  QPlainTextEdit* GetEdit() const { return m_edit; }

private:
  Gatherer m_gather;
  std::shared_ptr<Work> m_work = std::make_shared<Work>();
  QPlainTextEdit* m_edit;
};

class CCdPlayerInfoPage : public CDatabaseInfoPage {
public:
  explicit CCdPlayerInfoPage(QWidget* parent = nullptr);
  static std::string Gather(Work& work);
};

class CLocalDbInfoPage : public CDatabaseInfoPage {
public:
  explicit CLocalDbInfoPage(QWidget* parent = nullptr);
  static std::string Gather(Work& work);
};

class CServerStatsPage : public CDatabaseInfoPage {
public:
  explicit CServerStatsPage(QWidget* parent = nullptr);
  static std::string Gather(Work& work);
};

class CDatabaseInfoDlg : public QDialog {
public:
  explicit CDatabaseInfoDlg(QWidget* parent = nullptr);
  ~CDatabaseInfoDlg() override;

  CDatabaseInfoPage* GetPage(int index) const { return m_pages[index]; }
  QTabWidget* GetTabs() const { return m_tabs; }
  CButtonST* GetRefreshButton() const { return m_refresh; }
  CButtonST* GetOkButton() const { return m_ok; }

  void done(int result) override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void OnCloseTimer();
  void SavePlacement();

  QTabWidget* m_tabs;
  CDatabaseInfoPage* m_pages[3];
  CButtonST* m_ok;
  CButtonST* m_refresh;
  QTimer m_closeTimer;  // 998
  bool m_closing = false;
  bool m_finished = false;
};
