/*
 * Translates the icon ids of the template windows into theme icon names and returns the icon as a
 * 16 by 16 pixmap.
 */
#include "app/templates/MaskSetup.h"

#include <QIcon>

#include <map>

#include "controls/MenuImages.h"
#include "resources/ImageIds.h"

QPixmap LoadTemplateIcon(unsigned id) {
  // Built once, on the first call. The normal and the hover id of a button share one name and so
  // look up the same icon.
  static const std::map<unsigned, const char*> kNames = {
      {IconMaskEditHover, "document-edit"},       {IconMaskEdit, "document-edit"},
      {IconTemplateMoveDown, "go-down"},          {IconTemplateMoveDownHover, "go-down"},
      {IconTemplateMoveUp, "go-up"},              {IconTemplateMoveUpHover, "go-up"},
      {IconTemplateDelete, "edit-delete"},        {IconTemplateDeleteHover, "edit-delete"},
      {IconTemplateAdd, "list-add"},              {IconTemplateAddHover, "list-add"},
      {IconTemplateClone, "edit-copy"},           {IconTemplateCloneHover, "edit-copy"},
      {IconTemplateSave, "document-save"},        {IconTemplateSaveHover, "document-save"},
      {IconTemplateSaveMenu, "arrow-down"},       {IconTemplateSaveMenuHover, "arrow-down"},
  };
  const auto it = kNames.find(id);
  // An id that is not in the table gives a null pixmap, as does an icon the theme lacks.
  if (it == kNames.end()) return {};
  QIcon icon = ThemeIcon(it->second);
  if (icon.isNull() && id == IconTemplateSaveMenu) icon = ThemeIcon("go-down");
  return icon.isNull() ? QPixmap() : icon.pixmap(16, 16);
}
