/*
 * Builds the About box and runs it modally. The constructor creates every widget as a child of the
 * dialog and fills in the texts from the string table, the version information and either the
 * application object or the stored settings. ShowAboutDialog makes the box on the stack with the
 * application pointer that the service holds, and RunModal keeps it alive in its own event loop
 * until it is finished. OnSysInfo depends on that loop, because it hides the box while another
 * dialog runs inside it.
 */
#include "app/dialogs/AboutDlg.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "app/AppIcons.h"
#include "app/FrameServices.h"
#include "app/dialogs/DlgSystemInfo.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/HyperLink.h"
#include "controls/MenuImages.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

constexpr const char kEncoderProject[] = "https://lame.sourceforge.io/";

QString Text(unsigned id) { return QString::fromStdString(CLngString(id).GetText()); }

// The banner across the top: the program's icon and name on the caption strip's blue.
QPixmap Banner(int width) {
  // The layout is fixed: 8 pixels above and below the 48 pixel icon make the height of 64, and the
  // text starts at 74, which is 12 pixels after the icon ends (14 + 48). For a width of 440 the
  // text may run to 434.
  QPixmap banner(width, 64);
  QPainter painter(&banner);
  QLinearGradient gradient(0, 0, width, 0);
  gradient.setColorAt(0, QColor(46, 86, 140));
  gradient.setColorAt(1, QColor(109, 154, 197));
  painter.fillRect(banner.rect(), gradient);
  painter.drawPixmap(14, 8, LoadAppIcon(IconProgram).pixmap(48, 48));
  QFont font = painter.font();
  font.setPixelSize(26);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(74, 0, width - 80, 64), Qt::AlignVCenter | Qt::AlignLeft, "Trackwright");
  return banner;
}

}  // namespace

// Starts with no application, so until SetApplication is called the box takes its link texts from
// the settings.
CAboutDialogService theAboutDialogService;

// Returns only when the box has been closed, since the dialog lives on this stack frame.
void CAboutDialogService::ShowAboutDialog() {
  CAboutDlg dialog(m_app);
  dialog.RunModal();
}

// The application object is only read here and is not kept. Widgets need no deletion of their own:
// they are children of the dialog, or become so through the layouts.
CAboutDlg::CAboutDlg(const IApplicationControl* app, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Trackwright");
  setWindowIcon(LoadAppIcon(IconProgram));
  auto* banner = new QLabel(this);
  banner->setObjectName(QString::number(kIdcAboutBanner));
  // The pixmap's width is also the least width of the whole box, since the dialog takes its size
  // from the layout.
  banner->setPixmap(Banner(440));

  m_productLine = new QLabel(this);
  m_productLine->setObjectName(QString::number(kIdcAboutProductLine));
  m_productLine->setText(QString::fromStdString(
      theVersionInfo.GetInternalName().ToStdString() + " " +
      theVersionInfo.GetProductVersion().ToStdString() + " " + CLngString(kStrVersionFor).GetText() + " Linux"));
  QFont bold = m_productLine->font();
  bold.setBold(true);
  m_productLine->setFont(bold);
  auto* notice = new QLabel(QString::fromUtf8(CLngString(kStrCopyrightNotice).GetText().c_str()), this);
  notice->setWordWrap(true);
  CLngString translator;
  translator.LoadFormat(kStrTranslatedBy, GetLngAuthor().c_str());
  m_translatorLine = new QLabel(QString::fromStdString(translator.GetText()), this);
  m_translatorLine->setObjectName(QString::number(kIdcAboutTranslatorLine));
  // Before start-up has read them, the settings themselves.
  const std::string web =
      app && !app->GetWebSite().empty() ? app->GetWebSite() : GetMakerWebSite().ToStdString();
  // Site and address fall back separately, so an application that knows just one of them still
  // leaves both links filled.
  const std::string mail = app && !app->GetSupportEmail().empty()
                               ? app->GetSupportEmail()
                               : Profile::GetString("Settings", "SupportEmail", "support@quillware.example");
  m_webLink = new CHyperLink(QString(), this);
  m_webLink->setObjectName(QString::number(kIdcAboutWebLink));
  m_webLink->SetURL(web.c_str());
  m_webLink->SetLinkText(web.c_str());
  m_mailLink = new CHyperLink(QString(), this);
  m_mailLink->setObjectName(QString::number(kIdcAboutMailLink));
  // The target needs the mailto: scheme to open a mail program, while the visible text is the bare
  // address.
  m_mailLink->SetURL(("mailto:" + mail).c_str());
  m_mailLink->SetLinkText(mail.c_str());
  auto* encoderNote = new QLabel(QString::fromUtf8(CLngString(kStrUsesLame).GetText().c_str()), this);
  encoderNote->setAlignment(Qt::AlignCenter);
  m_encoderLink = new CHyperLink(QString(), this);
  m_encoderLink->setObjectName(QString::number(kIdcAboutEncoderLink));
  m_encoderLink->SetURL(kEncoderProject);
  m_encoderLink->SetLinkText(kEncoderProject);

  auto* group = new QGroupBox(this);
  auto* lines = new QVBoxLayout(group);
  lines->addWidget(m_productLine);
  lines->addWidget(notice);
  lines->addWidget(m_translatorLine);
  lines->addSpacing(4);
  lines->addWidget(m_webLink, 0, Qt::AlignLeft);
  lines->addWidget(m_mailLink, 0, Qt::AlignLeft);
  lines->addSpacing(8);
  lines->addWidget(encoderNote);
  lines->addWidget(m_encoderLink, 0, Qt::AlignHCenter);

  m_sysInfo = new CButtonST(this);
  m_sysInfo->setObjectName(QString::number(kIdcAboutSysInfo));
  m_sysInfo->SetIcon(ThemeIcon("computer").pixmap(16, 16), ThemeIcon("computer").pixmap(16, 16));
  m_sysInfo->setText(Text(kStrSysInfo));
  m_newVersions = new CButtonST(this);
  m_newVersions->setObjectName(QString::number(kIdcAboutNewVersions));
  m_newVersions->SetIcon(ThemeIcon("system-software-update").pixmap(16, 16),
                         ThemeIcon("system-software-update").pixmap(16, 16));
  m_newVersions->setText(Text(kStrCheckNewVersions));
  // Measured after the captions are set, because their length depends on the interface language.
  // The extra 44 pixels leave room for the 16 pixel icon and the padding: a caption of 100 pixels
  // gives a button of at least 144.
  for (CButtonST* button : {m_sysInfo, m_newVersions})
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 44);
  const DialogButtonRow buttons = CreateDialogButtonRow(*this, {.withCancel = false});
  m_ok = buttons.ok;
  connect(m_sysInfo, &QPushButton::clicked, this, [this] { OnSysInfo(); });
  connect(m_newVersions, &QPushButton::clicked, this, [this] { OnCheckForNewVersions(); });
  // Positions 0 and 1 put both buttons before whatever the row already holds.
  buttons.layout->insertWidget(0, m_sysInfo);
  buttons.layout->insertWidget(1, m_newVersions);

  auto* layout = new QVBoxLayout(this);
  // No margin at the top and sides lets the banner touch the window's edges; the body below brings
  // its own side margins.
  layout->setContentsMargins(0, 0, 0, 10);
  layout->addWidget(banner);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 0, 10, 0);
  body->addWidget(group);
  body->addLayout(buttons.layout);
  layout->addLayout(body);
  // Ties the window to the layout's preferred size, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnCheckForNewVersions() {
  CheckForNewVersions();
}

int CAboutDlg::RunModal() {
  // Modal as exec() makes it, in a loop of its own: exec() ends when the dialog is hidden, and
  // the box hides while System Information runs; it came back shown and modal with its loop
  // already ended, and went at once.
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  // finished is sent when the dialog is accepted, rejected or closed, but not by hide(), which is
  // why the loop survives OnSysInfo. The connection must exist before the dialog is shown.
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  show();
  loop.exec(QEventLoop::DialogExec);
  return result();
}

void CAboutDlg::OnSysInfo() {
  hide();
  {
    // The report is gathered in this constructor, so the box is already hidden during that wait.
    // The inner scope destroys the dialog before the box is shown again.
    CDlgSystemInfo info;
    info.exec();
  }
  show();
}
