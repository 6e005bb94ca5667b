// Tab 0 of the main view: the Track List control and, in the file modes, the input folder tree
// beside it in a splitter. The panel keeps the rows in step with theTrackList: it fills them,
// updates single rows while a run progresses, writes in-place edits of title and artist back into
// the items, mirrors the check boxes into the items and shows a hint over an empty list.
#pragma once

#include <QPointer>

#include "app/tabs/TabPage.h"
#include "controls/Splitter.h"

class CButtonST;
class CFolderTreeCtrl;
class CTrackItem;
class CTrackListCtrl;
class QLabel;
struct ListEditResult;

// The input folder panel (kDlgFolderTreePanel): a caption, a close button and the folder tree.
class CFolderTreePanel : public CTABPage {
  Q_OBJECT
public:
  CFolderTreePanel(IFrameServices* frame, QWidget* parent);
  void LoadFromSettings() override {}
  void OnInitDialog();

  CFolderTreeCtrl* GetTree() const { return m_tree; }
  CButtonST* GetCloseButton() const { return m_close; }
  bool GetReloadFlag() const { return m_reload; }
  void SetReloadFlag(bool reload) { m_reload = reload; }

protected:
  void AddToolTips() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void OnTreeSelChanged();

  CFolderTreeCtrl* m_tree;
  CButtonST* m_close;
  CButtonST* m_caption;
  bool m_reload = false;
};

class CTrackListPanel : public CTABPage {
  Q_OBJECT
public:
  static constexpr const char* kAdvancedTrackList = "AdvancedTrackList";
  static constexpr const char* kTreeSplitter = "TreeSplitter";

  explicit CTrackListPanel(IFrameServices* frame = nullptr, QWidget* parent = nullptr);
  ~CTrackListPanel() override;

  void LoadFromSettings() override;
  void OnLeavePage() override;
  bool InitToolTips(bool) override { return false; }

  void FillList(bool rebuild);
  void FillRow(int row, CTrackItem* item, bool insert);
  void RefillRows() { FillList(false); }
  void UpdateRow(int row, CTrackItem* item);
  void ResetLastUpdatedRow() { UpdateRow(0, nullptr); }
  void UpdateActiveRows();
  bool SetRowImage(int row, int image);
  void RefreshRow(int row, CTrackItem* item);
  void RefreshAllRows();
  void UpdateSelectedRow(CTrackItem* item);
  void SyncChecksFromList();
  void UpdateEmptyHint();
  void RestoreSelection(int row, bool repaint);
  static bool IsFolderTreeShown();
  void ToggleFolderTree();
  // The first selected row; -1 when none.
  int GetSelectedRow() const;
  // The splitter's divider position and the layouts go to the settings.
  void SaveState();

  CTrackListCtrl* GetList() const { return m_list; }
  CFolderTreePanel* GetFolderPanel() const { return m_folderPanel; }
  CSplitterCtrl& GetSplitter() { return m_splitter; }
  QLabel* GetHint() const { return m_hint; }

  static int theListSelectionRow;
  static CTrackItem* theLastUpdatedItem;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OnInitDialog();
  void OnEndLabelEdit(const ListEditResult& result);
  void OnCheckChanged(int row);
  void WriteSizeCells(int row, const CTrackItem& item);

  CTrackListCtrl* m_list;
  CFolderTreePanel* m_folderPanel;
  QLabel* m_hint;
  CSplitterCtrl m_splitter;
  int m_dividerWidth = -1;  // the stored divider, until the panel is large enough for it
  bool m_filling = false;
  bool m_saved = false;
};
