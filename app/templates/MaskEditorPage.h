// A page of the mask editor dialog, working on the mask setup of the combo that opened it.
#pragma once

#include <QWidget>

class CMaskSetup;
class QDialog;

class CMaskEditorPage : public QWidget {
  Q_OBJECT
public:
  explicit CMaskEditorPage(QDialog* dialog);
  void SetOwner(CMaskSetup* owner) { m_owner = owner; }
  CMaskSetup* GetOwner() const { return m_owner; }

  // Builds the page's controls and fills them (once, when the dialog opens).
  virtual void Create() = 0;
  // Asked by the dialog's OK; false keeps the dialog open.
  virtual bool CanClose() = 0;
  // What the page applies when the dialog closes with OK.
  virtual void ApplyState() {}
  // Enter on the page closes the whole dialog with OK; Escape cancels it.
  void OnOK();
  void OnCancel();

signals:
  // The dialog's OK, which every page may still refuse.
  void OkRequested();

protected:
  void keyPressEvent(QKeyEvent* event) override;

  QDialog* m_dialog;
  CMaskSetup* m_owner = nullptr;
};
