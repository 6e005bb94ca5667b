/*
 * Lets the user check an album and submits it to the freedb web site in a background job. Valid
 * edits go from the form into the caller's album, or are held back while a job runs. OnSubmit
 * hands the job a copy of the album, and OnJobFinished either swaps the buttons for a lone OK or
 * makes another attempt possible. RunModal sets the window up before showing it.
 */
#include "albummanager/SubmitAlbumDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "albummanager/AlbumIcons.h"
#include "albummanager/AlbumInfoForm.h"
#include "controls/WindowPlacement.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/MenuImages.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "freedb/FreedbSession.h"
#include "freedb/HttpSource.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }
constexpr const char* kHelpTopic = "03_get_cd_info.htm";

}  // namespace

// The album stays the caller's and is changed in place; it may be null, and then Submit remains
// disabled.
CSubmitAlbumDlg::CSubmitAlbumDlg(CAlbumInfo* album, QWidget* parent) : CFreedbJobDlg(parent), m_album(album) {
  setObjectName(QString::number(kDlgSubmitAlbum));
  m_form = new CAlbumInfoForm(this);
  m_form->setObjectName(QString::number(kDlgAlbumInfoForm));
  m_ok = CreateOkButton(*this, {.onOk = [this] { done(IDOK); }, .okIsDefault = false});
  m_cancel = CreateCancelButton(*this);
  m_submit = new CButtonST(this);
  m_submit->setObjectName(QString::number(kIdcSubmitAlbumSubmit));
}

CSubmitAlbumDlg::~CSubmitAlbumDlg() = default;

int CSubmitAlbumDlg::RunModal() {
  OnInitDialog();
  // Whatever else ends the dialog is reported as IDCANCEL, so callers have two results to handle.
  return exec() == IDOK ? IDOK : IDCANCEL;
}

void CSubmitAlbumDlg::OnInitDialog() {
  // Keeps a second call from adding the widgets and connections twice.
  if (m_initialised) return;
  m_initialised = true;
  setWindowTitle(Text(kStrSubmitAlbumTitle));
  setWindowIcon(ThemeIcon("document-send"));
  setMinimumSize(500, 300);
  setSizeGripEnabled(true);

  // OK appears only after a successful submission; until then Submit acts in its place.
  m_ok->hide();
  m_submit->SetAsOkButton();
  m_submit->setText(Text(kStrSubmit));
  const QString tip = Text(kStrTipSubmit);
  m_submit->SetTooltipText(&tip);
  for (CButtonST* b : {m_ok, m_cancel, m_submit}) b->setMinimumWidth(90);
  connect(m_submit, &QPushButton::clicked, this, [this] { OnSubmit(); });

  QVBoxLayout* content = GetContentLayout();
  content->addWidget(m_form, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_submit);
  bottom->addWidget(GetLogView(), 1);
  bottom->addWidget(m_cancel);
  bottom->addWidget(m_ok);
  content->addLayout(bottom);

  m_form->SetVisibleParts(kPartTrackList | kPartTitleRows | kPartCategoryRows | kPartSigns);
  m_form->SetAlbum(m_album);
  // Connected after SetAlbum, so filling the form does not count as an edit; the first state of
  // the button is worked out on the next line instead.
  m_form->onAlbumModified = [this](bool valid) { OnAlbumModified(valid); };
  m_submit->EnableWindow(m_album != nullptr && m_form->ValidateFields());

  if (!RestoreWindowPlacement(*this, "FreeDB\\Windows", "SubmitAlbum")) resize(600, 400);
}

// Called for each change the form reports. An invalid state is not copied, so the album keeps its
// last valid contents. During a job the edit is only noted in m_heldBack, and OnJobFinished takes
// it over if the job fails.
void CSubmitAlbumDlg::OnAlbumModified(bool valid) {
  m_submit->EnableWindow(valid && !IsJobRunning() && m_album != nullptr);
  if (!valid || m_album == nullptr) return;
  if (IsJobRunning()) m_heldBack = true;
  else m_album->Assign(m_form->GetAlbum());
}

void CSubmitAlbumDlg::OnSubmit() {
  // Disabled before anything else, so a second click cannot start another submission while this
  // one is being set up.
  m_submit->EnableWindow(false);
  if (IsJobRunning() || m_album == nullptr) return;
  // The worker submits a copy of its own; the form stays editable meanwhile.
  auto album = std::make_shared<CAlbumInfo>();
  album->Assign(*m_album);
  const bool started = StartJob(
      [](CFreedbSession& session) {
        // Only this session's copy of the options is pointed at the web site: later searches
        // keep the configured server.
        session.CreateSource(kSourceHttp);
        session.SetServer(CHttpSource::GetWebHost().c_str(), CHttpSource::GetWebPort().c_str());
      },
      [album](CFreedbSession& session, const StatusPoster& status) {
        // A failed connection gives 0; OnJobFinished takes only 1 as success.
        if (session.Connect() != 1) return 0;
        status(CFreedbLngString(kStrSubmittingAlbum).GetText());
        const int submitted = session.SubmitAlbum(*album);
        session.Close();
        return submitted;
      });
  // No job means no OnJobFinished to enable the button again.
  if (!started) m_submit->EnableWindow(true);
}

void CSubmitAlbumDlg::OnJobFinished(int result) {
  SetOnline(false);
  if (result == 1) {
    SetStatusText(CFreedbLngString(kStrAlbumSubmitted).GetText());
    // With Submit gone the same album cannot be sent twice from this window, and OK is the button
    // left to close it.
    m_submit->hide();
    m_cancel->hide();
    m_ok->show();
    m_ok->setDefault(true);
    AddLogLine("[INF] " + CFreedbLngString(kStrAlbumSubmitted).GetText());
    return;
  }
  SetStatusText(CFreedbLngString(kStrOperationFailed).GetText());
  // m_heldBack is set only when there is an album, so the pointer needs no test here. The fields
  // are validated again because a later edit may have made them invalid.
  if (m_heldBack && m_form->ValidateFields()) m_album->Assign(m_form->GetAlbum());
  m_heldBack = false;
  m_submit->EnableWindow(m_form->ValidateFields());
}

bool CSubmitAlbumDlg::OnCommand(unsigned id) {
  if (id == ID_HELP) {
    OpenHelpTopic(kHelpTopic);
    return true;
  }
  if (id == kIdcSubmitAlbumSubmit) {
    OnSubmit();
    return true;
  }
  return CFreedbJobDlg::OnCommand(id);
}

bool CSubmitAlbumDlg::event(QEvent* event) {
  // Handled in event(), before the base class passes the key on to its key handlers.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    OpenHelpTopic(kHelpTopic);
    return true;
  }
  return CFreedbJobDlg::event(event);
}

void CSubmitAlbumDlg::done(int result) {
  // The job is given up before the base class closes the dialog, whichever button ended it.
  AbandonJob();
  // A window that was never set up has no placement worth keeping and would overwrite the stored
  // one.
  if (m_initialised) SaveWindowPlacement(*this, "FreeDB\\Windows", "SubmitAlbum");
  CFreedbJobDlg::done(result);
}
