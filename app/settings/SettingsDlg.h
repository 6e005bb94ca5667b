// The program's Settings dialog: five pages (Misc, CD-ROM Drive and the three freedb pages)
// beside the icon page selector. OK saves every page; closing it otherwise saves nothing.
#pragma once

#include <QDialog>
#include <memory>

#include "controls/Commands.h"

class CDlgSettingsPage;
class CSettingsPageFrame;
class IApplicationControl;
class IFrameServices;

class CSettingsDlg : public QDialog, public ICommandTarget {
public:
  static constexpr int kPageCount = 5;

  explicit CSettingsDlg(IApplicationControl& app, QWidget* parent = nullptr);
  ~CSettingsDlg() override;

  void accept() override;
  void reject() override;
  bool OnCommand(unsigned id) override;

  // The frame's Settings command: runs the dialog; after OK a changed CD back end is started
  // (unless a run uses the drive) and the CD refreshed; otherwise the back end stays as it was.
  // frame: the window that opened it; none when there is no main window.
  static void Run(IApplicationControl& app, IFrameServices* frame);

  CSettingsPageFrame* GetFrame() const { return m_frame; }
  CDlgSettingsPage* GetPage(int index) const;
  // The page that was current when the dialog last closed (0 at program start).
  static int GetLastPage();

private:
  void RememberPage();
  void OnPageChanged(int index);
  void OnHelp();
  void OnDefault();

  CSettingsPageFrame* m_frame;
  std::unique_ptr<CDlgSettingsPage> m_pages[kPageCount];
};
