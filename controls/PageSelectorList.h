// The column of large page icons on the left of the settings dialogs: one item per page, hot
// under the mouse, one selected; a click or the arrow keys select a page and tell the owner.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class CPageSelectorList : public QWidget {
public:
  explicit CPageSelectorList(QWidget* parent = nullptr);
  ~CPageSelectorList() override;

  // Appends a page's caption; items show in the order of the calls.
  bool AddPage(const std::string& caption);
  // Three images per page: 3i normal, 3i + 1 hot, 3i + 2 selected.
  void SetPageIcons(std::vector<QPixmap> icons);
  // Makes the index (-1: none) the selected item, repaints and notifies the owner.
  void SelectPage(int index);

  // Called with the selected index after every selection, also when it did not change.
  std::function<void(int)> onSelectionChanged;

  int GetSelectedItem() const { return m_selected; }
  int GetHotItem() const { return m_hot; }
  int GetPageCount() const { return static_cast<int>(m_captions.size()); }
  QRect GetItemRect(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int ItemAt(const QPoint& point) const;
  void SetHot(int index);
  void Notify();
  int ItemWidth() const;

  int m_hot = -1;
  int m_selected = -1;
  int m_topMargin = 2;
  int m_itemGap = 0;
  int m_itemWidth = 79;
  int m_itemHeight = 52;
  std::vector<std::string> m_captions;
  std::vector<QPixmap> m_icons;
};
