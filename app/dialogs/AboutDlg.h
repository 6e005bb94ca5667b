// The About dialog: product name and version, the translator of the interface language, the
// maker's web site and support address, the MP3 encoder's note, and the Sys. Info and Check for
// New Versions buttons. It is the program's About dialog service.
#pragma once

#include <QDialog>

#include "core/SystemUtils.h"

class CButtonST;
class CHyperLink;
class IApplicationControl;
class QLabel;

class CAboutDlg : public QDialog {
public:
  // app: whose link texts to show; without one, those of the settings.
  explicit CAboutDlg(const IApplicationControl* app = nullptr, QWidget* parent = nullptr);
  ~CAboutDlg() override;

  QLabel* GetProductLine() const { return m_productLine; }
  QLabel* GetTranslatorLine() const { return m_translatorLine; }
  CHyperLink* GetWebLink() const { return m_webLink; }
  CHyperLink* GetMailLink() const { return m_mailLink; }

  // Shows the dialog modally until it is closed; its result.
  int RunModal();
  // The main window's Check for New Versions command; the dialog stays open.
  void OnCheckForNewVersions();
  // Hides this dialog while the System Information dialog runs.
  void OnSysInfo();

private:
  CButtonST* m_newVersions;
  CButtonST* m_sysInfo;
  CHyperLink* m_encoderLink;
  CButtonST* m_ok;
  QLabel* m_productLine;
  CHyperLink* m_webLink;
  CHyperLink* m_mailLink;
  QLabel* m_translatorLine;
};

// Runs CAboutDlg modally without a parent; installed by the application at start-up.
class CAboutDialogService : public IAboutDialogService {
public:
  void SetApplication(const IApplicationControl* app) { m_app = app; }
  void ShowAboutDialog() override;

private:
  const IApplicationControl* m_app = nullptr;
};
extern CAboutDialogService theAboutDialogService;
