// The mask editor dialog that the Edit button of a mask combo opens: up to three pages in a tab
// control (the masks, the symbol replacement rules, the case option). Nothing is applied before
// OK, and OK first lets every page refuse to close.
#pragma once

#include <QDialog>
#include <QWidget>

#include <array>

#include "app/templates/MaskEditorPage.h"

class CButtonST;
class CMaskSetup;
class QTabWidget;

class CTemplateEditorDlg;
class CSymbolReplacementPage;
class CCaseOptionsDlg;

class CMaskEditorDlg : public QDialog {
  Q_OBJECT
public:
  explicit CMaskEditorDlg(CMaskSetup* owner);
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
  CMaskSetup* m_owner;
  QTabWidget* m_tabs;
  CButtonST* m_ok;
  CButtonST* m_cancel;
  CButtonST* m_help;
  CTemplateEditorDlg* m_templateEditor;
  CSymbolReplacementPage* m_symbols;
  CCaseOptionsDlg* m_case;
  std::array<CMaskEditorPage*, 3> m_slots{};
};
