// The track list of the album form: number, title, length, frame count, extra information and
// artist of each track of one album, in two column layouts (with and without the timing
// columns), with a column menu on the header, a context menu that starts editing a cell, and a
// large message over the empty list. The column state is kept in "FreeDB\TrackList".
#pragma once

#include <QTreeWidget>
#include <array>
#include <functional>
#include <string>

#include "controls/Commands.h"

class CAlbumInfo;
class CFreedbMenu;
class QLabel;

// Column indexes.
enum TrackColumn : int {
  kColTitle = 0,
  kColNumber = 1,
  kColArtist = 2,
  kColLength = 3,
  kColFrames = 4,
  kColExtra = 5,
  kTrackColumnCount = 6,
};

class CAlbumTrackListCtrl : public QTreeWidget, public ICommandTarget {
public:
  explicit CAlbumTrackListCtrl(QWidget* parent = nullptr);
  ~CAlbumTrackListCtrl() override;

  // Builds the columns and reads the saved layouts; runs once.
  void Initialize();
  // Fills the list; null shows "No album selected", an album without tracks "No tracklist
  // found".
  void ShowAlbum(const CAlbumInfo* album);

  // Layout 0 has every column, layout 1 only Title, # and Artist (albums without timing).
  int GetCurrentLayout() const { return m_layout; }
  bool IsColumnInLayout(int column) const;
  bool IsColumnVisible(int column) const;
  void ToggleColumn(int column);
  void SaveLayouts() const;

  int GetSelectedRow() const;
  // The track index of a row, whatever the sort order; -1 for a bad row.
  int GetRowOriginalIndex(int row) const;
  bool CanEditTitle() const;
  bool CanEditExtraInfo() const;
  bool CanEditArtist() const;
  // Opens the cell editor on the selected row (nothing while the column is hidden).
  void EditSubItem(int row, int column);

  void PrepareContextMenu(CFreedbMenu& menu) const;
  // The header's column menu; the chosen column is toggled.
  void ShowHeaderMenu(const QPoint& globalPos);

  bool OnCommand(unsigned id) override;

  // The end of a cell edit: track index, column and the new text. The owner decides what
  // changes and shows the album again.
  std::function<void(int track, int column, const std::string& text)> onEndLabelEdit;

  QLabel* GetOverlay() const { return m_overlay; }

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct ColumnState {
    bool visible;
    int width;
  };
  void ApplyLayout(int layout);
  void LoadLayouts();
  void ShowOverlay(unsigned textId);

  bool m_initialized = false;
  bool m_loading = false;
  bool m_compilation = false;
  int m_layout = 0;
  std::array<std::array<ColumnState, kTrackColumnCount>, 2> m_states{};
  QLabel* m_overlay = nullptr;
};
