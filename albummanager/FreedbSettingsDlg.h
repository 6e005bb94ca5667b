// The FreeDB Settings dialog of the FreeDB Editor: the three freedb settings pages (Retrieving
// Order, Connection, Advanced) in a window of their own, with the icon page selector.
#pragma once

#include <QDialog>

#include "albummanager/FreedbConnectionPage.h"
#include "albummanager/FreedbRetrievePage.h"
#include "albummanager/FreedbTreeViewPage.h"
#include "controls/Commands.h"

class CSettingsPageFrame;

class CFreedbSettingsDlg : public QDialog, public ICommandTarget {
public:
  explicit CFreedbSettingsDlg(QWidget* parent = nullptr);
  ~CFreedbSettingsDlg() override;

  // Saves the three pages in order, then ends with OK.
  void accept() override;
  bool OnCommand(unsigned id) override;

  CSettingsPageFrame* GetFrame() const { return m_frame; }
  CFreedbRetrievePage& GetRetrievePage() { return m_retrieve; }
  CFreedbConnectionPage& GetConnectionPage() { return m_connection; }
  CFreedbTreeViewPage& GetTreeViewPage() { return m_treeView; }

private:
  void OnSetDefaults();
  void OnHelp();

  CFreedbRetrievePage m_retrieve;
  CFreedbConnectionPage m_connection;
  CFreedbTreeViewPage m_treeView;
  CSettingsPageFrame* m_frame;
};
