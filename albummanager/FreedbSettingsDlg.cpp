/*
 * Holds three settings pages as members, shows them in one page frame and saves them together. The
 * constructor adds the pages to the frame and selects the first; later commands come in through
 * OnCommand, where OK leads to accept and so to Save on each page before the dialog closes.
 * Resetting to defaults works on the selected page alone and finds it by its position in the
 * frame.
 */
#include "albummanager/FreedbSettingsDlg.h"

#include <QEvent>
#include <QVBoxLayout>

#include "albummanager/SettingsPageIcons.h"
#include "controls/SettingsPageFrame.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {
std::string Text(unsigned id) { return CFreedbLngString(id).GetText(); }
}  // namespace

CFreedbSettingsDlg::CFreedbSettingsDlg(QWidget* parent)
    : QDialog(parent), m_frame(new CSettingsPageFrame(kIdcFreedbSettingsSelector, kIdcFreedbSettingsCaption,
                                                     kIdcFreedbSettingsPlaceholder, this)) {
  setWindowTitle(QString::fromStdString(Text(kStrFreedbSettings)));
  m_frame->AddPage(&m_retrieve, Text(kStrRetrievingOrder), Text(kStrRetrievingOrderSettings));
  m_frame->AddPage(&m_connection, Text(kStrConnection), Text(kStrConnectionSettings));
  m_frame->AddPage(&m_treeView, Text(kStrAdvanced), Text(kStrAdvancedSettings));
  m_frame->SetPageIcons(PageSelectorImages({"view-sort-ascending", "network-connect", "view-list-tree"}));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_frame, 1);
  layout->addLayout(m_frame->CreateButtons(this, kIdcFreedbSettingsHelp, kIdcFreedbSettingsDefault));
  m_frame->SelectPage(0);
}

CFreedbSettingsDlg::~CFreedbSettingsDlg() {
  // The pages are members: take them from the window tree before it deletes its children.
  for (CDlgSettingsPage* page : {static_cast<CDlgSettingsPage*>(&m_retrieve),
                                 static_cast<CDlgSettingsPage*>(&m_connection),
                                 static_cast<CDlgSettingsPage*>(&m_treeView)})
    page->setParent(nullptr);
}

// The OK command ends here too, so closing with OK saves all three pages whichever one is
// selected. A page may not have been created by then; CFreedbTreeViewPage::Save, for one, returns
// when it has no tree.
void CFreedbSettingsDlg::accept() {
  m_retrieve.Save();
  m_connection.Save();
  m_treeView.Save();
  QDialog::accept();
}

bool CFreedbSettingsDlg::OnCommand(unsigned id) {
  switch (id) {
    case IDOK: accept(); return true;
    case IDCANCEL: reject(); return true;
    case kIdcFreedbSettingsDefault: OnSetDefaults(); return true;
    case kIdcFreedbSettingsHelp:
    case kCmdHelp: OnHelp(); return true;
    default: return false;
  }
}

void CFreedbSettingsDlg::OnSetDefaults() {
  if (MsgBox::Show(Text(kStrSetFreedbPageDefaults), Text(kStrFreedbSettings), MsgBox::YesNo) == MsgBox::No) return;
  const int selected = m_frame->GetSelectedPage();
  // Positions 1 and 2 are used as they are and any other value becomes 0, so GetPage gets a valid
  // position even when nothing is selected.
  m_frame->GetPage(selected == 1 || selected == 2 ? selected : 0)->SetDefaults();
}

void CFreedbSettingsDlg::OnHelp() { OpenHelpTopic("05_freedb.htm"); }
