#include "app/templates/MaskSetup.h"

#include <QIcon>

#include <map>

#include "controls/MenuImages.h"

QPixmap LoadTemplateIcon(unsigned id) {
  static const std::map<unsigned, const char*> kNames = {
      {24704, "document-edit"}, {24705, "document-edit"}, {24708, "go-down"},
      {24709, "go-down"},       {24710, "go-up"},         {24711, "go-up"},
      {24712, "edit-delete"},   {24707, "edit-delete"},   {24714, "list-add"},
      {24715, "list-add"},      {24721, "edit-copy"},     {24720, "edit-copy"},
      {24716, "document-save"}, {24713, "document-save"}, {24719, "arrow-down"},
      {24718, "arrow-down"},
  };
  const auto it = kNames.find(id);
  if (it == kNames.end()) return {};
  QIcon icon = ThemeIcon(it->second);
  if (icon.isNull() && id == 24719) icon = ThemeIcon("go-down");
  return icon.isNull() ? QPixmap() : icon.pixmap(16, 16);
}
