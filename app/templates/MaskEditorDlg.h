// The mask editor dialog that the Edit button of a mask combo opens: up to three pages in a tab
// control (the masks, the symbol replacement rules, the case option). Nothing is applied before
// OK, and OK first lets every page refuse to close.
#pragma once

#include <QDialog>
#include <QWidget>

#include <array>

class CButtonST;
class CMaskCombo;
class CMaskEditorDlg;
class QTabWidget;

// A page of the dialog, working on the owning mask combo.
class CMaskEditorPage : public QWidget {
  Q_OBJECT
public:
  explicit CMaskEditorPage(CMaskEditorDlg* dialog);
  void SetOwner(CMaskCombo* owner) { m_owner = owner; }
  CMaskCombo* GetOwner() const { return m_owner; }

  // Builds the page's controls and fills them (once, when the dialog opens).
  virtual void Create() = 0;
  // Asked by the dialog's OK; false keeps the dialog open.
  virtual bool CanClose() = 0;
  // What the page applies when the dialog closes with OK.
  virtual void ApplyState() {}
  // Enter on the page closes the whole dialog with OK; Escape cancels it.
  void OnOK();
  void OnCancel();

protected:
  void keyPressEvent(QKeyEvent* event) override;

  CMaskEditorDlg* m_dialog;
  CMaskCombo* m_owner = nullptr;
};

class CTemplateEditorDlg;
class CSymbolReplacementPage;
class CCaseOptionsDlg;

class CMaskEditorDlg : public QDialog {
  Q_OBJECT
public:
  explicit CMaskEditorDlg(CMaskCombo* owner);
  ~CMaskEditorDlg() override;

  void OnOK();
  void OnHelp();

  QTabWidget* GetTabs() const { return m_tabs; }
  CTemplateEditorDlg* GetTemplateEditorPage() const { return m_templateEditor; }
  CSymbolReplacementPage* GetSymbolPage() const { return m_symbols; }
  CCaseOptionsDlg* GetCasePage() const { return m_case; }
  CButtonST* GetOkButton() const { return m_ok; }
  CButtonST* GetCancelButton() const { return m_cancel; }
  // The pages in their slots (none where the pages mask leaves one out), in page order.
  const std::array<CMaskEditorPage*, 3>& Slots() const { return m_slots; }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  CMaskCombo* m_owner;
  QTabWidget* m_tabs;
  CButtonST* m_ok;
  CButtonST* m_cancel;
  CButtonST* m_help;
  CTemplateEditorDlg* m_templateEditor;
  CSymbolReplacementPage* m_symbols;
  CCaseOptionsDlg* m_case;
  std::array<CMaskEditorPage*, 3> m_slots{};
};
