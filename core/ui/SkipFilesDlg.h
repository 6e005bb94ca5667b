// The Skip Files window: the files refused while loading the Track List, with a check box that
// hides the window (and stops collecting) for the rest of the session.
#pragma once

#include <QDialog>

#include "core/StrPtrVector.h"

class CButtonST;
class QCheckBox;
class QLabel;
class QTreeWidget;

class CSkipFilesDlg : public QDialog {
public:
  explicit CSkipFilesDlg(QWidget* parent = nullptr);
  ~CSkipFilesDlg() override;

  // The names to show; copied.
  void SetSkippedFiles(const CStrPtrVector& names);
  const CStrPtrVector& GetSkippedFiles() const { return m_skipped; }
  // Builds the controls' contents; run when the window opens.
  void OnInitDialog();

  QTreeWidget* GetList() const { return m_list; }
  QCheckBox* GetHideBox() const { return m_hide; }
  CButtonST* GetOkButton() const { return m_ok; }

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  CStrPtrVector m_skipped;
  QLabel* m_icon;
  QLabel* m_text;
  QTreeWidget* m_list;
  QCheckBox* m_hide;
  CButtonST* m_ok;
  bool m_initialised = false;
};
