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

namespace {
std::string Text(unsigned id) { return CFreedbLngString(id).GetText(); }
}  // namespace

CFreedbSettingsDlg::CFreedbSettingsDlg(QWidget* parent)
    : QDialog(parent), m_frame(new CSettingsPageFrame(kIdcFreedbSettingsSelector, kIdcFreedbSettingsCaption,
                                                     kIdcFreedbSettingsPlaceholder, this)) {
  setWindowTitle(QString::fromStdString(Text(30078)));
  m_frame->AddPage(&m_retrieve, Text(30082), Text(30149));
  m_frame->AddPage(&m_connection, Text(30080), Text(30147));
  m_frame->AddPage(&m_treeView, Text(30081), Text(30148));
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
  if (MsgBox::Show(Text(30151), Text(30078), MsgBox::YesNo) == MsgBox::No) return;
  const int selected = m_frame->GetSelectedPage();
  m_frame->GetPage(selected == 1 || selected == 2 ? selected : 0)->SetDefaults();
}

void CFreedbSettingsDlg::OnHelp() { OpenHelpTopic("05_freedb.htm"); }
