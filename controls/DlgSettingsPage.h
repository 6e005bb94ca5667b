// The base of every settings page and of the Settings dialogs themselves: a child window with
// its own accelerator table and tooltips, created, saved and reset by the owning dialog.
#pragma once

#include <QWidget>
#include <string>

#include "controls/Commands.h"

class CDlgSettingsPage : public QWidget, public ICommandTarget {
public:
  // Accelerator table 0: none.
  CDlgSettingsPage(unsigned templateId, unsigned acceleratorTableId, QWidget* parent = nullptr);
  ~CDlgSettingsPage() override;

  // Writes the page's controls into the settings.
  virtual void Save() {}
  // Puts the page's controls back to the factory values, without saving.
  virtual void SetDefaults() {}
  // Makes the page a child of the parent and builds it once; false when it could not be made.
  virtual bool CreatePage(QWidget* parent);

  // A tooltip for one child control; shown while "Settings" "ShowToolTips" (default 1) is on.
  void AddToolTip(QWidget* control, const std::string& text);

  // Commands of the page's accelerators; none handled in the base.
  bool OnCommand(unsigned id) override { return false; }

  unsigned GetTemplateId() const { return m_templateId; }
  bool HasAccelerators() const { return !m_accelerators.empty(); }

protected:
  // Builds the controls; runs once, from CreatePage.
  virtual void OnInitDialog() {}
  // An accelerator key gives its command to the page; Enter and Escape go to the owning window as
  // its OK and Cancel commands (a page never ends itself).
  void keyPressEvent(QKeyEvent* event) override;

private:
  unsigned m_templateId;
  const AcceleratorTable& m_accelerators;
  bool m_created = false;
};
