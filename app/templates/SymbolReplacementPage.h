// The symbol replacement page of the mask editor: the ordered pairs (text to search, replacement)
// of one rule set, edited as a working copy and written when the dialog closes with OK; and the
// small dialog in which one pair is entered or changed.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

#include "app/templates/MaskEditorPage.h"

class CButtonST;
class CEnhancedListCtrl;
class QLineEdit;

// Blanks are shown as "[space]" so that a pair of blanks stays visible.
std::string BlanksToMarker(const std::string& text);
std::string MarkerToBlanks(const std::string& text);

// The profile section of the rule set the page edits.
std::string GetSymbolReplacementSection();

class CReplacementRuleDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int kMaxLength = 50;

  explicit CReplacementRuleDlg(QWidget* parent = nullptr);
  int exec() override;
  void OnOK();

  QString m_before;
  QString m_after;
  bool m_create = false;

  QLineEdit* GetBeforeEdit() const { return m_beforeEdit; }
  QLineEdit* GetAfterEdit() const { return m_afterEdit; }
  CButtonST* GetOkButton() const { return m_ok; }

private:
  void UpdateOk();

  QLineEdit* m_beforeEdit;
  QLineEdit* m_afterEdit;
  CButtonST* m_ok;
  CButtonST* m_cancel;
};

class CSymbolReplacementPage : public CMaskEditorPage {
  Q_OBJECT
public:
  explicit CSymbolReplacementPage(QDialog* dialog);
  void Create() override;
  bool CanClose() override { return true; }
  void ApplyState() override { SaveList(); }

  void FillList();
  void SaveList();
  void OnAddNew();
  void OnDelete();
  // Row -1 (beside the rows) opens the dialog empty and changes nothing.
  void OnEditRow(int row);

  CEnhancedListCtrl* GetList() const { return m_list; }
  CButtonST* GetDeleteButton() const { return m_delete; }
  CButtonST* GetAddButton() const { return m_add; }
  const std::string& GetSection() const { return m_section; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void UpdateDelete();

  CEnhancedListCtrl* m_list = nullptr;
  CButtonST* m_delete = nullptr;
  CButtonST* m_add = nullptr;
  std::string m_section;
};
