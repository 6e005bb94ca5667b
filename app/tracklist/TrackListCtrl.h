// The Track List control: one row per item of theTrackList, in list order, with a check box per
// row; a column layout per conversion mode (saved under "TLTKWR"), row colours from the items'
// state, a sort that moves the rows and the items together, and the header and row menus.
#pragma once

#include <vector>

#include "controls/EnhancedListCtrl.h"
#include "resources/CommandIds.h"

struct CCmdUI;
class CTrackItem;
class IFrameServices;

class CTrackListCtrl : public CEnhancedListCtrl {
  Q_OBJECT
public:
  static constexpr const char* kLayoutSection = "TLTKWR";

  // Column keys: the command ids of the column menu.
  enum ColumnKey : int {
    KeyTitle = kCmdColumnTitle, KeyArtist = kCmdColumnArtist, KeyNumber = kCmdColumnNumber,
    KeyStartTime = kCmdColumnStartTime, KeyPlayTime = kCmdColumnPlayTime, KeySize = kCmdColumnSize,
    KeyStatus = kCmdColumnStatus, KeyMp3Size = kCmdColumnMp3Size, KeyOggSize = kCmdColumnOggSize,
    KeyWmaSize = kCmdColumnWmaSize, KeyInputDir = kCmdColumnInputDirectory,
    KeyOutputDir = kCmdColumnOutputDirectory, KeyFileName = kCmdColumnFilename,
    KeyOutputFileName = kCmdColumnOutputFilename, KeyWavFormat = kCmdColumnWavFormat,
    KeyOggFormat = kCmdColumnOggFormat, KeyWmaFormat = kCmdColumnWmaFormat,
    KeyMp3Format = kCmdColumnMp3Format,
  };
  static const int kColumnKeys[18];

  // frame: none for a list shown on its own.
  CTrackListCtrl(IFrameServices* frame, QWidget* parent);

  void DefineLayouts();
  void CreateImageLists();

  // Writes a cell of the current layout; false when the key is not in it or nothing changed.
  bool SetCellText(int row, int key, const CStr& text);
  bool SetSizeCell(int row, int key, uint64_t bytes);
  static CStr FormatSize(uint64_t bytes);
  int FindColumn(int key) const;

  void ShowColumn(int key, bool show);
  void ToggleColumn(int key);
  void UpdateColumnCommand(CCmdUI& ui);
  void EditSelectedTitle();

  ListRowStyle GetRowStyle(int row, int subItem) const override;
  // Sorts the rows and theTrackList together by the column's key (stable).
  void Sort(int column, bool ascending) override;
  // Out of order for the key: a > b ascending, a < b descending; -1 for an unsortable key.
  static int CompareItems(const CTrackItem& a, const CTrackItem& b, int key);

  // Menu of the header (the layout's columns) or of the rows, at a global point.
  void ShowHeaderMenu(const QPoint& globalPos);
  void ShowRowMenu(const QPoint& globalPos);

  // Set by the owner: whether the list may be reordered now (not during a run).
  std::function<bool()> canReorder;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

  // The item of a row (rows and items are in the same order); null past the end.
  CTrackItem* ItemOfRow(int row) const;

private:
  void DefineColumn(ListColumnLayout& layout, int index, int key, bool visible);

  IFrameServices* m_frame;
  mutable std::vector<CTrackItem*> m_items;
  mutable unsigned m_itemsGeneration = ~0u;
};
