// CEnhancedListCtrl: the report list of the program's tables (the Track List, the album
// manager's track lists, the symbol-replacement table). It has no program logic; on top of a
// plain list it adds numbered column layouts saved in the settings as "LCM2-<n>", sorting by a
// header click, rows that keep the index they were inserted at, striped rows with a per-row style
// that derived classes override, the enhanced header, in-place cell editing and dragging rows to a
// new place.
//
// It is a model/view list over its own model, so that tens of thousands of rows stay cheap.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/EnhancedListCtrlHeader.h"
#include "core/Str.h"

// List column format bits, with the platform's values.
enum ListColumnFormat : int {
  LVCFMT_LEFT = 0x0000,
  LVCFMT_RIGHT = 0x0001,
  LVCFMT_CENTER = 0x0002,
  LVCFMT_JUSTIFYMASK = 0x0003,
  LVCFMT_IMAGE = 0x0800,
};

struct ListColumnInfo {
  int32_t key = 0;
  bool visible = false;
  bool fixedWidth = false;
  bool fitToContent = false;
  bool editable = false;
  int32_t format = LVCFMT_LEFT;
  int32_t width = 100;
  int32_t maximumWidth = 0xFFFF;
  int32_t minimumWidth = 0;
  int32_t order = -1;  // display position; -1 leaves it to the header
  int32_t image = -1;
  CStr caption;
  int32_t sortKind = 0;  // low byte 1: numeric (shorter texts first), else text
  // Kept for the code that defines the columns; the control only copies them.
  int32_t defaultWidth = 0;
  int32_t defaultOrder = -1;
  bool defaultVisible = false;

  static constexpr int kSortNumeric = 1;
};

struct ListColumnLayout {
  explicit ListColumnLayout(int columnCount = 0) : columns(static_cast<size_t>(columnCount)) {}
  // Column i, growing the layout with default (hidden) columns up to it.
  // A negative index throws std::out_of_range.
  ListColumnInfo& GetColumn(int i);

  // The stored form: sorted column, ascending flag, then width, order and visibility of every
  // column (5 + 12 * n bytes, little-endian).
  std::vector<uint8_t> Serialize() const;
  // Takes a stored value; false (nothing changed) unless it is a complete, consistent record.
  bool Deserialize(const std::vector<uint8_t>& value);

  int32_t sortedColumn = -1;
  bool ascending = false;
  std::vector<ListColumnInfo> columns;
};

struct ListRowStyle {
  QColor background = Qt::white;
  QColor text = Qt::black;
  bool bold = false;
  bool italic = false;
};

// What the in-place editor reports when it closes.
struct ListEditResult {
  int row = -1;
  int column = -1;
  bool cancelled = false;  // Escape: no text
  QString text;
};

class CEnhancedListModel;
class CInPlaceEdit;

class CEnhancedListCtrl : public QTreeView {
public:
  explicit CEnhancedListCtrl(QWidget* parent = nullptr);
  ~CEnhancedListCtrl() override;

  CEnhancedListCtrlHeader* GetHeader() const { return m_header; }

  // --- Layouts
  // Layout n, creating layouts of columnCount default columns up to it.
  ListColumnLayout& GetLayout(int n, int columnCount);
  int GetLayoutCount() const { return static_cast<int>(m_layouts.size()); }
  int GetCurrentLayout() const { return m_current; }
  bool SelectLayout(int n);
  void RebuildColumns();
  void SaveLayouts(const std::string& section);
  void LoadLayouts(const std::string& section);
  void SetColumnVisible(int column, bool visible);
  bool IsColumnVisible(int column);
  // Sorts again by the header's sort mark (after the rows were refilled).
  void Resort();
  int GetColumnCount() const;
  int GetColumnWidth(int column) const;

  void StoreColumnState(int column);
  void StoreCurrentLayout();
  void ApplyColumn(int column);
  void RestoreSortOrder();
  void OnColumnClick(int column);

  // --- Rows
  int InsertItem(int row, const CStr& text);
  int InsertItemWithImage(int row, const CStr& text, int image);
  bool DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const;
  CStr GetItemText(int row, int column) const;
  bool SetItemText(int row, int column, const CStr& text);
  bool SetCellTextByKey(int row, int key, const CStr& text);
  int GetRowOriginalIndex(int row) const;
  void SetItemData(int row, quintptr data);
  quintptr GetItemData(int row) const;
  bool GetCheck(int row) const;
  void SetCheck(int row, bool checked);
  void SetCheckBoxes(bool on);
  bool HasCheckBoxes() const { return m_checkBoxes; }
  void SetImageList(std::vector<QIcon> images);
  int GetItemImage(int row) const;
  bool SetItemImage(int row, int image);
  std::vector<int> GetSelectedRows() const;
  // Batch changes: no repaint until switched on again.
  void SetRedraw(bool on);

  virtual bool CanEditCells() const { return true; }
  virtual void Sort(int column, bool ascending);
  virtual void SwapRows(int a, int b, int rowCount, int columnCount);
  virtual ListRowStyle GetRowStyle(int row, int subItem) const;

  // --- Cell editing
  // The row and display position of the cell under a viewport point; remembers its offset.
  bool HitTestEx(QPoint point, int* row, int* position);
  CInPlaceEdit* EditSubItem(int row, int column, bool computeOffset);
  CInPlaceEdit* EditSelectedItem();
  bool IsEditing() const { return m_editing; }
  CInPlaceEdit* GetEditor() const { return m_editor; }
  // The owner decides what an edited text means; the list does not change the cell.
  std::function<void(const ListEditResult&)> onEndLabelEdit;

  // --- Row dragging (options set by the owner)
  bool dragEnabled = false;
  bool fullWidthDragImage = true;
  QColor dragBarColour{128, 128, 128};

  bool IsDraggingRows() const { return m_rowDrag; }
  int GetDropTarget() const { return m_dropTarget; }
  int GetScrollDirection() const { return m_scrollDirection; }
  QWidget* GetDragImage() const { return m_dragImage; }
  void DropRows();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  friend class CEnhancedListModel;
  friend class CInPlaceEdit;
  ListColumnLayout& Layout();
  void ApplyColumn(int column, bool withOrder);
  void ApplyOrders();
  void EditFinished(const ListEditResult& result);
  void BeginRowDrag();
  void TrackRowDrag(QPoint pos);
  void SetDropTarget(int row);
  void StartEdgeScroll(int direction);
  void StopEdgeScroll();
  void EndRowDrag();

  CEnhancedListModel* m_model;
  CEnhancedListCtrlHeader* m_header;
  std::vector<ListColumnLayout> m_layouts;
  int m_current = -1;
  bool m_checkBoxes = false;

  bool m_editing = false;
  int m_columnOffset = 0;
  QPointer<CInPlaceEdit> m_editor;
  int m_currentAtPress = -1;
  int m_currentAtPreviousPress = -1;

  bool m_dragCandidate = false;
  bool m_deferredSelect = false;
  QPoint m_pressPos;
  bool m_rowDrag = false;
  std::vector<int> m_draggedRows;
  QPointer<QWidget> m_dragImage;
  QPoint m_hotSpot;
  int m_dropTarget = -1;
  int m_scrollDirection = 0;  // 0 none, 1 up, 2 down
  QBasicTimer m_scrollTimer;
};

// The editor laid over a cell: Enter or a click elsewhere reports the text, Escape reports none.
class CInPlaceEdit : public QLineEdit {
public:
  CInPlaceEdit(CEnhancedListCtrl* list, int row, int column, const QString& text);
  int Row() const { return m_row; }
  int Column() const { return m_column; }
  // The list goes away first: report nothing.
  void Abandon() { m_finished = true; }

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void Widen();
  CEnhancedListCtrl* m_list;
  int m_row;
  int m_column;
  bool m_cancelled = false;
  bool m_finished = false;
};
