// The "Advanced" settings page: which levels (category, artist, album title, disc id) group the
// albums of the album trees and in which order ("FreeDB" "TreeFormat"), shown as a live preview
// of one sample album with a switch on every level.
#pragma once

#include <array>

#include "controls/DlgSettingsPage.h"

class CAlbumsTreeCtrl;
class CButtonST;
class QModelIndex;

class CFreedbTreeViewPage : public CDlgSettingsPage {
public:
  explicit CFreedbTreeViewPage(QWidget* parent = nullptr);
  ~CFreedbTreeViewPage() override;

  bool CreatePage(QWidget* parent) override;
  void Save() override;
  void SetDefaults() override;
  bool OnCommand(unsigned id) override;

  CAlbumsTreeCtrl* GetTree() const { return m_tree; }
  // The format Save would write: the levels that are on, in chain order, -1 after them.
  std::array<int, 4> GetChosenFormat() const;

protected:
  void OnInitDialog() override;

private:
  void RefreshPreview();
  void OnTreeSelChanged();
  void Swap(int a, int b);
  void OnToggle();
  // The level nodes from the root down, each the first child of the one above.
  std::vector<QModelIndex> Chain() const;
  static int LevelCode(const QString& text);

  CAlbumsTreeCtrl* m_tree = nullptr;
  CButtonST* m_up = nullptr;
  CButtonST* m_down = nullptr;
  CButtonST* m_toggle = nullptr;
};
