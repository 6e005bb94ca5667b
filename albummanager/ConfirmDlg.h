// The FreeDB Editor's two small questions: a yes/no confirmation that the user can waive for
// the future (the waiver kept in the profile), and the save-changes question when the user
// leaves an edited album.
#pragma once

#include <QDialog>
#include <string>

class CButtonST;
class QCheckBox;
class QLabel;

// Answers of CSaveChangesDlg.
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class CConfirmDlg : public QDialog {
public:
  explicit CConfirmDlg(QWidget* parent = nullptr);
  ~CConfirmDlg() override;

  // With a value name whose "FreeDB" int is not 0 the answer is yes without asking; otherwise
  // the question is shown: true for Yes. After a Yes the check box goes to that value.
  bool Ask(const std::string& question, const char* valueName);

  QLabel* GetQuestionLabel() const { return m_question; }
  QCheckBox* GetCheckBox() const { return m_check; }
  CButtonST* GetYesButton() const { return m_yes; }
  CButtonST* GetNoButton() const { return m_no; }

private:
  void Prepare();

  std::string m_text;
  std::string m_valueName;
  QLabel* m_icon;
  QLabel* m_question;
  QCheckBox* m_check;
  CButtonST* m_yes;
  CButtonST* m_no;
};

class CSaveChangesDlg : public QDialog {
public:
  explicit CSaveChangesDlg(QWidget* parent = nullptr);
  ~CSaveChangesDlg() override;

  CButtonST* GetSaveButton() const { return m_save; }
  CButtonST* GetDiscardButton() const { return m_discard; }
  CButtonST* GetCancelButton() const { return m_cancel; }
  void reject() override;

private:
  CButtonST* m_save;
  CButtonST* m_discard;
  CButtonST* m_cancel;
};
