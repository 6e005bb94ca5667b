// The FreeDB Editor's album tabs (Search, CDPlayer.ini, Local Database), each an album tree, with
// the filter switches against the reference album, the count of shown albums and the progress of
// a long filter run; and the small two-state icon switch of the search bar.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "albummanager/AlbumsTreeCtrl.h"
#include "controls/ButtonST.h"
#include "controls/Commands.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QTabBar;

// Tree notification codes passed on to the owner.
constexpr int TVN_SELCHANGING = -450;
constexpr int TVN_SELCHANGED = -451;
constexpr int NM_DBLCLK = -3;

enum AlbumTab : int { kTabSearch = 0, kTabCdPlayer = 1, kTabLocalDb = 2 };

class CToggleIconButton : public CButtonST {
public:
  explicit CToggleIconButton(const QString& caption, QWidget* parent = nullptr);
  void SetState(int state);
  int m_state = 0;

  std::function<void(const QPoint&)> onRButtonUp;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class CAlbumsTabCtrl : public QWidget, public ICommandTarget {
public:
  static constexpr int kProgressThreshold = 50;

  explicit CAlbumsTabCtrl(QWidget* parent = nullptr);
  ~CAlbumsTabCtrl() override;

  void Init();
  // The current tree; the Search tree before the first tab change.
  CAlbumsTreeCtrl* GetCurrentTree() const;
  CAlbumsTreeCtrl* GetTree(int tab) const { return m_trees[tab]; }
  // Which of the three trees a tree is; -1 for none.
  int TabOfTree(const CAlbumsTreeCtrl* tree) const;
  void ShowSearchTab(bool show) { ShowTab(kTabSearch, show); }
  void ShowCdPlayerTab(bool show) { ShowTab(kTabCdPlayer, show); }
  void ShowLocalDbTab(bool show) { ShowTab(kTabLocalDb, show); }
  void ShowTab(int tab, bool show);
  bool IsTabShown(int tab) const { return m_shown[tab]; }
  void SelectTree(CAlbumsTreeCtrl* tree);
  // Asks every running filter to stop; true when no stop is pending.
  bool StopFilters();

  QTabBar* GetTabBar() const { return m_tabBar; }
  QCheckBox* GetCountButton() const { return m_countButton; }
  QCheckBox* GetLengthButton() const { return m_lengthButton; }
  QLabel* GetCountLabel() const { return m_countLabel; }
  QProgressBar* GetFilterProgress() const { return m_progress; }
  QLabel* GetFilterLabel() const { return m_filterLabel; }
  CButtonST* GetCancelButton() const { return m_cancel; }

  // The owner's side: the tree notifications (-450 answers whether the change is allowed: 0
  // allowed), tab switches and a right click at a point of the owner.
  std::function<int(CAlbumsTreeCtrl& tree, int code)> onTreeNotify;
  std::function<void()> onTabChanged;

  bool OnCommand(unsigned id) override;

private:
  int PositionOf(int tab) const;
  void OnSelChange();
  void OnContentChanged(CAlbumsTreeCtrl& tree);
  void OnFilterOption();
  void OnFilterDone(CAlbumsTreeCtrl& tree);
  void OnTimer();
  void EnableFilterButtons(bool enable);
  void ShowFilterProgress(bool show);
  int ForwardNotify(CAlbumsTreeCtrl& tree, int code);

  CAlbumsTreeCtrl* m_current = nullptr;
  CAlbumsTreeCtrl* m_trees[3];
  QTabBar* m_tabBar;
  QWidget* m_pane;
  QCheckBox* m_countButton;
  QCheckBox* m_lengthButton;
  QLabel* m_countLabel;
  QProgressBar* m_progress;
  CButtonST* m_cancel;
  QLabel* m_filterLabel;
  QWidget* m_filterPanel;
  bool m_shown[3] = {false, false, false};
  bool m_notify = true;
  bool m_initialised = false;
  QTimer m_timer;  // 999
};
