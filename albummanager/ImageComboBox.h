// A combo box that shows an image from its image list beside each item; an item's image is the
// image-list index stored as its data.
#pragma once

#include <QComboBox>
#include <QPixmap>
#include <string>
#include <vector>

class CImageComboBox : public QComboBox {
public:
  explicit CImageComboBox(QWidget* parent = nullptr);
  ~CImageComboBox() override;

  // True when the list holds at least one image.
  bool SetImageList(std::vector<QPixmap> images);
  // Appends an item; its position.
  int AddItem(const std::string& text, int imageIndex);
  // The image index stored with an item; -1 for a bad position.
  int GetItemImage(int index) const;
  void SetItemImage(int index, int imageIndex);

private:
  std::vector<QPixmap> m_images;
};
