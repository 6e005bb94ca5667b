// What a mask combo carries for the mask editor: the drop-down of its masks, the tags with their
// labels, descriptions, example values and button ids, the tag-set rows, the tag-button panel
// template, the pages, and the title, help topic, counter and case options. The editor and its
// pages work on this part only, so they need not know the combo that opens them.
#pragma once

#include <QPixmap>

#include <string>
#include <vector>

#include "app/templates/MaskTokens.h"

class QComboBox;
class QWidget;

// Pages of the mask editor dialog (the pages mask).
enum MaskEditorPages : int {
  MaskPageEditor = 1,
  MaskPageSymbols = 2,
  MaskPageCase = 4,
  MaskPagesAll = 7,
};

struct MaskTagEntry {
  std::string tag;          // "<artist>"
  std::string label;        // caption of the tag's button
  std::string description;  // its tooltip
  std::string example;      // replaces the tag in the example line
  unsigned commandId = 0;   // id of the tag's button on the panel; 0 = no button
};

class CMaskSetup {
public:
  virtual ~CMaskSetup() = default;

  // The drop-down with the masks; the editor reads them from it and puts them back on OK.
  virtual QComboBox* GetComboBox() const = 0;
  // The window the editor opens over.
  virtual QWidget* GetEditorParent() = 0;

  const std::vector<MaskTagEntry>& GetTags() const { return m_tags; }
  const TagSetRow& GetFolderRow() const { return m_folderRow; }
  const TagSetRow& GetFileRow() const { return m_fileRow; }
  unsigned GetPanelTemplateId() const { return m_panelTemplateId; }
  int GetPagesMask() const { return m_pagesMask; }

  std::string m_title = "Unknown";
  std::string m_helpTopic;
  int m_counterStartAt = 0;
  int m_counterLength = 1;
  int m_caseConversion = 0;

protected:
  std::vector<MaskTagEntry> m_tags;
  TagSetRow m_folderRow{};
  TagSetRow m_fileRow{};
  unsigned m_panelTemplateId = 0;
  int m_pagesMask = 0;
};

// Icons of the template windows by resource id (normal and hover icon of each button).
QPixmap LoadTemplateIcon(unsigned id);
