/*
 * Puts five settings pages into one dialog and turns its buttons into calls on them. A page's
 * index ties everything together: m_pages, the selector entries, the icons, the help topics and
 * the remembered page all use the same order. OK saves each page and then closes, while closing
 * otherwise only remembers the page. Run wraps the dialog and compares the stored CD back end
 * before and after, so that a change takes effect once the dialog is gone.
 */
#include "app/settings/SettingsDlg.h"

#include <QVBoxLayout>

#include "albummanager/FreedbConnectionPage.h"
#include "albummanager/FreedbRetrievePage.h"
#include "albummanager/FreedbTreeViewPage.h"
#include "albummanager/SettingsPageIcons.h"
#include "app/AppIcons.h"
#include "app/CommandTable.h"
#include "app/FrameServices.h"
#include "app/settings/SettingsCDRomDlg.h"
#include "app/settings/SettingsGeneralDlg.h"
#include "cdrom/CdDrive.h"
#include "controls/SettingsPageFrame.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

// Indexed by page, in the order of m_pages; a new or moved page needs its topic moved too.
constexpr const char* kHelpTopics[] = {"05_misc.htm", "05_cd-rom_drive.htm",
                                       "05_retrieving_order.htm", "05_connection.htm",
                                       "05_advanced.htm"};

// Shared by all dialogs of this process, so the next one opens on the same page. RememberPage
// keeps it from going below 0.
int lastSettingsPage = 0;

// With noAmpersand each '&' is dropped, so "&Drive" becomes "Drive"; the mark for a shortcut key
// would otherwise stay in the selector and caption texts.
std::string ProgramText(unsigned id, bool noAmpersand = false) {
  std::string text = CLngString(id).GetText();
  if (noAmpersand) std::erase(text, '&');
  return text;
}
std::string FreedbText(unsigned id) { return CFreedbLngString(id).GetText(); }

}  // namespace

int CSettingsDlg::GetLastPage() { return lastSettingsPage; }

CSettingsDlg::CSettingsDlg(IApplicationControl& app, QWidget* parent)
    : QDialog(parent),
      m_frame(new CSettingsPageFrame(kIdcSettingsSelector, kIdcSettingsCaption, kIdcSettingsPlaceholder, this)) {
  setWindowIcon(LoadAppIcon(IconProgram));
  CLngString title;
  title.LoadFormat(kStrSettings, theVersionInfo.GetProductVersion().GetText());
  setWindowTitle(QString::fromStdString(title.GetText()));

  // The order fixes the page numbers that GetPage, OnHelp and OnDefault use.
  m_pages[0] = std::make_unique<CSettingsGeneralDlg>(this);
  m_pages[1] = std::make_unique<CSettingsCDRomDlg>(app, this);
  m_pages[2] = std::make_unique<CFreedbRetrievePage>();
  m_pages[3] = std::make_unique<CFreedbConnectionPage>();
  m_pages[4] = std::make_unique<CFreedbTreeViewPage>();
  m_frame->AddPage(m_pages[0].get(), ProgramText(kStrMisc), ProgramText(kStrMiscSettings));
  m_frame->AddPage(m_pages[1].get(), ProgramText(kStrCdRomDrive, true), ProgramText(kStrCdRomDriveSettings, true));
  m_frame->AddPage(m_pages[2].get(), FreedbText(kStrRetrievingOrder), FreedbText(kStrRetrievingOrderSettings));
  m_frame->AddPage(m_pages[3].get(), FreedbText(kStrConnection), FreedbText(kStrConnectionSettings));
  m_frame->AddPage(m_pages[4].get(), FreedbText(kStrAdvanced), FreedbText(kStrAdvancedSettings));
  m_frame->SetPageIcons(PageSelectorImages({"preferences-other", "drive-optical",
                                            "view-sort-ascending", "network-connect",
                                            "view-list-tree"}));
  // Set before SelectPage below makes the first selection.
  m_frame->onPageChanged = [this](int index) { OnPageChanged(index); };

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_frame, 1);
  layout->addLayout(m_frame->CreateButtons(this, kIdcSettingsHelp, kIdcSettingsDefault));
  m_frame->SelectPage(lastSettingsPage);
}

CSettingsDlg::~CSettingsDlg() {
  // The pages are owned here: take them from the window tree before it deletes its children.
  for (auto& page : m_pages)
    if (page) page->setParent(nullptr);
}

CDlgSettingsPage* CSettingsDlg::GetPage(int index) const {
  return index >= 0 && index < kPageCount ? m_pages[index].get() : nullptr;
}

// A negative page number, meaning no selection, is remembered as page 0.
void CSettingsDlg::RememberPage() { lastSettingsPage = std::max(0, m_frame->GetSelectedPage()); }

// When the selection is lost, the first page is shown so that the page area does not stay empty.
void CSettingsDlg::OnPageChanged(int index) {
  if (index < 0) m_frame->ShowPage(0);
}

// Pages are saved in index order before the dialog closes, while their controls still exist.
void CSettingsDlg::accept() {
  RememberPage();
  for (auto& page : m_pages) page->Save();
  QDialog::accept();
}

// Qt also comes here for Escape and the window's close button, so the page is remembered then too.
void CSettingsDlg::reject() {
  RememberPage();
  QDialog::reject();
}

bool CSettingsDlg::OnCommand(unsigned id) {
  switch (id) {
    case IDOK: accept(); return true;
    case IDCANCEL: reject(); return true;
    case kIdcSettingsHelp:
    case kCmdHelp: OnHelp(); return true;
    case kIdcSettingsDefault: OnDefault(); return true;
    default: return false;
  }
}

void CSettingsDlg::OnHelp() {
  RememberPage();
  // RememberPage has just set the index to the page on show and excludes negative values, so only
  // the upper end is tested.
  OpenHelpTopic(kHelpTopics[lastSettingsPage < kPageCount ? lastSettingsPage : 0]);
}

void CSettingsDlg::OnDefault() {
  if (MsgBox::Show(ProgramText(kStrSetPageDefaults), windowTitle().toStdString(),
                   MsgBox::IconQuestion | MsgBox::YesNo) != MsgBox::Yes)
    return;
  const int selected = m_frame->GetSelectedPage();
  // Without a selection the defaults go to page 0, the page that OnPageChanged shows in that case.
  m_pages[selected >= 1 && selected <= 4 ? selected : 0]->SetDefaults();
}

void CSettingsDlg::Run(IApplicationControl& app, IFrameServices* frame) {
  const int before = Profile::GetInt("Settings", "CDDrvInterface", 1);
  bool ok = false;
  try {
    // The dialog lives only inside the try block. It is destroyed before the code below runs, and
    // with it the CD-ROM page, whose destructor may still select the initial drive.
    CSettingsDlg dialog(app, frame ? frame->GetWindow() : nullptr);
    ok = dialog.exec() == QDialog::Accepted;
  } catch (...) {
    MsgBox::Show("Error: Unable to initialize settings window.", "Trackwright", MsgBox::IconError);
  }
  if (Profile::GetInt("Settings", "CDDrvInterface", 1) == before) return;
  // Init is not called on this path, so the old number goes back and the setting keeps matching
  // the back end in use.
  if (!ok || app.IsBusy()) {
    Profile::WriteInt("Settings", "CDDrvInterface", before);
    return;
  }
  GetCdDrive()->Init();
  // The refresh is queued and runs from the event loop after Run has returned. The window is the
  // context object, so Qt drops the call if the window is destroyed first.
  if (frame != nullptr)
    QMetaObject::invokeMethod(
        frame->GetWindow(), [frame] { frame->Commands().Execute(kCmdRefreshCd); }, Qt::QueuedConnection);
}
