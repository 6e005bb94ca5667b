/*
 * Supplies the settings pages with pictures from ThemeIcon, chosen by resource id, source number
 * or theme name. MakeIconButton combines two of them into a button that sends its own id as a
 * command. Ids and source numbers without a picture yield a null pixmap or icon, not an error.
 */
#include "albummanager/SettingsPageIcons.h"

#include <QPainter>

#include "albummanager/AlbumIcons.h"
#include "controls/ButtonST.h"
#include "controls/Commands.h"

QPixmap SettingsButtonIcon(unsigned id) {
  const char* name = nullptr;
  switch (id) {
    case IconDown:
    case IconDownHover: name = "go-down"; break;
    case IconUp:
    case IconUpHover: name = "go-up"; break;
    case IconVisible: name = "visibility"; break;
    case IconHidden: name = "hint"; break;
    case IconBrowseHover:
    case IconBrowse: name = "folder-open"; break;
    default: return {};
  }
  QPixmap pixmap = ThemeIcon(name).pixmap(16, 16);
  // The hover variants are the plain picture; the resting ones a little lighter.
  if (id == IconDown || id == IconUp || id == IconBrowse) {
    QPixmap faded(pixmap.size());
    // A new pixmap has undefined contents; clearing it first leaves only the picture, drawn at
    // three quarters of its opacity.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.75);
    painter.drawPixmap(0, 0, pixmap);
    return faded;
  }
  return pixmap;
}

CButtonST* MakeIconButton(QWidget* parent, unsigned id, unsigned normalIcon, unsigned hoverIcon,
                          const QString& tooltip) {
  auto* button = new CButtonST(parent);
  button->setObjectName(QString::number(id));
  button->SetIcon(SettingsButtonIcon(normalIcon), SettingsButtonIcon(hoverIcon));
  button->SetShowText(false);
  button->SetTooltipText(&tooltip);
  button->setFixedSize(28, 26);
  // With the button as context object, the connection ends when the button is destroyed. The id is
  // captured by value and is also the object name.
  QObject::connect(button, &QPushButton::clicked, button, [button, id] { SendCommand(button, id); });
  return button;
}

QIcon SourceIcon(int source) {
  const char* name = nullptr;
  switch (source) {
    case 0: name = "text-x-generic"; break;
    case 1: name = "server-database"; break;
    case 2: name = "network-server"; break;
    default: return {};
  }
  // The selected row shows the picture as it is: the style's tint for selected icons washes the
  // grey file picture out against the highlight.
  const QPixmap picture = ThemeIcon(name).pixmap(16, 16);
  QIcon icon;
  // Setting the same picture for both modes keeps Qt from deriving a tinted one for the selected
  // row.
  icon.addPixmap(picture, QIcon::Normal);
  icon.addPixmap(picture, QIcon::Selected);
  return icon;
}

std::vector<QPixmap> PageSelectorImages(std::initializer_list<const char*> themeNames) {
  constexpr int kSize = 36;
  std::vector<QPixmap> images;
  for (const char* name : themeNames) {
    const QIcon icon = ThemeIcon(name);
    // Three images for each page, in this order, so page p starts at index 3 * p: the selected
    // image of page 2 is at 8.
    images.push_back(icon.pixmap(kSize, kSize, QIcon::Normal));
    images.push_back(icon.pixmap(kSize, kSize, QIcon::Active));
    images.push_back(icon.pixmap(kSize, kSize, QIcon::Selected));
  }
  return images;
}
