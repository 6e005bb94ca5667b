// The Overwrite File dialog (kDlgOverwrite): asks what to do with an output file that already exists.
// Six buttons answer Overwrite, Overwrite All, Rename..., Skip, Skip All or Cancel; the all-answers
// hold for the rest of the run, Cancel ends the run. The conversion worker reaches it through the
// IOverwriteDialogService that InstallOverwriteDialogService installs.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "audio/ExistingFiles.h"

class CButtonST;
class QLabel;

class COverwriteDlg : public QDialog {
public:
  enum : int { IDOK = ::IDOK, IDCANCEL = ::IDCANCEL };

  explicit COverwriteDlg(QWidget* parent = nullptr);
  ~COverwriteDlg() override;

  void SetText(const QString& question);
  QString GetText() const { return m_strText; }
  // IDOK with the answer in GetAnswer, or IDCANCEL.
  int DoModal();
  int GetAnswer() const { return m_nAnswer; }

  CButtonST* GetButton(int id) const;

protected:
  // Texts from the language file, the standard Cancel button, the window icon and the sound.
  void OnInitDialog();
  void showEvent(QShowEvent* event) override;

private:
  void OnAnswer(int id);

  QString m_strText;
  int m_nAnswer = 0;
  bool m_bInitialized = false;
  QLabel* m_question = nullptr;
  QLabel* m_icon = nullptr;
  CButtonST* m_btnSkipAll = nullptr;
  CButtonST* m_btnOverwriteAll = nullptr;
  CButtonST* m_btnCancel = nullptr;
  CButtonST* m_btnOverwrite = nullptr;
  CButtonST* m_btnRename = nullptr;
  CButtonST* m_btnSkip = nullptr;
};

// "Desc|pattern|Desc|pattern||" as the Qt file dialogs take it: "Desc (pattern);;Desc (pattern)".
QString ConvertFileDialogFilter(const std::string& filter);

// The worker's questions on the main thread: the dialog, and a save-as dialog for Rename.
class CQtOverwriteDialogService : public IOverwriteDialogService {
public:
  int AskOverwrite(const std::string& question) override;
  bool AskRenamedPath(const std::string& initialPath, const std::string& filter,
                      std::string& chosenPath) override;
};

// Installs one CQtOverwriteDialogService for the program's life.
void InstallOverwriteDialogService();
