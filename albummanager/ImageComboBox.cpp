/*
 * Keeps an image index as the data of each combo box item and derives the item's icon from it, so
 * the images and the items can be set in either order.
 */
#include "albummanager/ImageComboBox.h"

CImageComboBox::CImageComboBox(QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(16, 16));
}

CImageComboBox::~CImageComboBox() = default;

bool CImageComboBox::SetImageList(std::vector<QPixmap> images) {
  m_images = std::move(images);
  // Setting each stored index again makes the existing items take their icons from the new list.
  for (int i = 0; i < count(); ++i) SetItemImage(i, GetItemImage(i));
  return !m_images.empty();
}

int CImageComboBox::AddItem(const std::string& text, int imageIndex) {
  addItem(QString::fromStdString(text));
  const int index = count() - 1;
  SetItemImage(index, imageIndex);
  return index;
}

int CImageComboBox::GetItemImage(int index) const {
  if (index < 0 || index >= count()) return -1;
  bool ok = false;
  const int image = itemData(index).toInt(&ok);
  // Item data that is not a number also gives -1.
  return ok ? image : -1;
}

void CImageComboBox::SetItemImage(int index, int imageIndex) {
  if (index < 0 || index >= count()) return;
  setItemData(index, imageIndex);
  // An index outside the list is still stored but shows an empty icon.
  const bool known = imageIndex >= 0 && static_cast<size_t>(imageIndex) < m_images.size();
  setItemIcon(index, known ? QIcon(m_images[static_cast<size_t>(imageIndex)]) : QIcon());
}
