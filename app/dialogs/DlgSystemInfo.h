// The System Information dialog: a plain-text report of the program's configuration and of the
// machine, which the user can copy to the clipboard. Resizable; remembers its placement.
#pragma once

#include <QDialog>
#include <string>

class CButtonST;
class QPlainTextEdit;

// The report, "\r\n" ending its lines.
std::string BuildSystemInfoReport();

class CDlgSystemInfo : public QDialog {
public:
  explicit CDlgSystemInfo(QWidget* parent = nullptr);
  ~CDlgSystemInfo() override;

  const std::string& GetReport() const { return m_report; }
  // Puts the report on the clipboard as plain text.
  void OnCopy();

protected:
  void done(int result) override;

private:
  std::string m_report;
  CButtonST* m_copy;
  CButtonST* m_ok;
  QPlainTextEdit* m_edit;
};
