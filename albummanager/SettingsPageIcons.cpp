#include "albummanager/SettingsPageIcons.h"

#include <QPainter>

#include "albummanager/AlbumIcons.h"
#include "controls/ButtonST.h"
#include "controls/Commands.h"

QPixmap SettingsButtonIcon(unsigned id) {
  const char* name = nullptr;
  switch (id) {
    case 1030:
    case 1031: name = "go-down"; break;
    case 1032:
    case 1033: name = "go-up"; break;
    case 1034: name = "visibility"; break;
    case 1035: name = "hint"; break;
    case 1100:
    case 1101: name = "folder-open"; break;
    default: return {};
  }
  QPixmap pixmap = ThemeIcon(name).pixmap(16, 16);
  // The hover variants are the plain picture; the resting ones a little lighter.
  if (id == 1030 || id == 1032 || id == 1101) {
    QPixmap faded(pixmap.size());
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
  icon.addPixmap(picture, QIcon::Normal);
  icon.addPixmap(picture, QIcon::Selected);
  return icon;
}

std::vector<QPixmap> PageSelectorImages(std::initializer_list<const char*> themeNames) {
  constexpr int kSize = 36;
  std::vector<QPixmap> images;
  for (const char* name : themeNames) {
    const QIcon icon = ThemeIcon(name);
    images.push_back(icon.pixmap(kSize, kSize, QIcon::Normal));
    images.push_back(icon.pixmap(kSize, kSize, QIcon::Active));
    images.push_back(icon.pixmap(kSize, kSize, QIcon::Selected));
  }
  return images;
}
