/*
 * Shows a label as a link and opens its target on a click or the space bar. The event handlers set
 * flags for focus, hover and visited, and RefreshLook turns them into the text colour through
 * CurrentColour. OpenLink hands the target to GotoURL: a result above 32 marks the link visited, a
 * lower one goes to ReportError. Changing the text or the target ends in FitToText, which sizes
 * the widget around the underlined text.
 */
#include "controls/HyperLink.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

#include "controls/OdMenu.h"
#include "core/SystemUtils.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Keeps markup in the text from being interpreted, so the width that FitToText measures is that
  // of the characters shown.
  setTextFormat(Qt::PlainText);
  PreSubclassWindow();
}

CHyperLink::~CHyperLink() = default;

void CHyperLink::PreSubclassWindow() {
  // Text and target stand in for each other: a label made with only a text uses it as the target,
  // and an empty text shows the target.
  if (m_strURL.IsEmpty()) m_strURL = text().toUtf8().constData();
  if (text().isEmpty()) setText(QString::fromUtf8(m_strURL.GetText()));
  // Must be set before FitToText, which measures with this font.
  m_linkFont = font();
  m_linkFont.setUnderline(true);
  setFont(m_linkFont);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QString::fromUtf8(m_strURL.GetText()));
  RefreshLook();
  FitToText();
}

void CHyperLink::SetURL(const CStr& target) {
  m_strURL = target;
  setToolTip(QString::fromUtf8(m_strURL.GetText()));
  FitToText();
}

void CHyperLink::SetLinkText(const char* text) {
  setText(QString::fromUtf8(text ? text : ""));
  FitToText();
}

void CHyperLink::FitToText() {
  if (!m_bAdjustToFit) return;
  QRect r = geometry();
  const QFontMetrics fm(m_linkFont);
  const int textWidth = fm.horizontalAdvance(text()) + 2 * margin() + 1;
  const int textHeight = fm.height() + 2 * margin();
  const Qt::Alignment a = alignment();
  if (a & Qt::AlignVCenter) {
    // Shrinks evenly about the middle: a height of 40 with text of 16 gives 12 off each side. A
    // negative value enlarges the label when the text is bigger.
    const int shrink = (r.height() - textHeight) / 2;
    r.adjust(0, shrink, 0, -shrink);
  } else {
    r.setHeight(textHeight);
  }
  if (a & Qt::AlignHCenter) {
    const int shrink = (r.width() - textWidth) / 2;
    r.adjust(shrink, 0, -shrink, 0);
  } else if (a & Qt::AlignRight) {
    // QRect::right() is the last pixel inside, hence the 1. With left 0, width 100 and text 30
    // wide, right() is 99 and the new left is 70, so the right edge stays put.
    r.setLeft(r.right() + 1 - textWidth);
  } else {
    r.setWidth(textWidth);
  }
  setGeometry(r);
  update();
}

QColor CHyperLink::CurrentColour() const {
  // Focus outranks visited, so an opened link shows the visited colour only once it loses the
  // focus.
  if (m_bActive) return m_crActiveColour;
  return m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

void CHyperLink::RefreshLook() {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, CurrentColour());
  setPalette(pal);
  update();
}

int CHyperLink::GotoURL(const char* target, int) {
  const std::string url = target ? target : "";
  // A local file that is not there has nothing to open it.
  const bool isLocalPath = !url.empty() && QUrl(QString::fromStdString(url)).scheme().size() <= 1;
  if (isLocalPath && !QFileInfo::exists(QString::fromStdString(url))) return kFileNotFound;
  return OpenUrlInDesktop(url) ? kOpened : kNoAssociation;
}

// GotoURL fails only with 2 or 31; the other texts serve codes that a caller passes in. An
// unlisted code such as 7 gives "Unknown Error (7) occurred."
CStr CHyperLink::ErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
             "being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return CStr(("Unknown Error (" + std::to_string(code) + ") occurred.").c_str());
  }
}

void CHyperLink::ReportError(int code) {
  MsgBox::Show(std::string("Can't open link:\n\n") + ErrorText(code).GetText(), "",
               MsgBox::IconWarning);
}

void CHyperLink::OpenLink() {
  const int result = GotoURL(m_strURL.GetText(), 5);
  // A failed attempt leaves the visited state as it was.
  if (result > 32) {
    m_bVisited = true;
    RefreshLook();
    return;
  }
  QApplication::beep();
  ReportError(result);
}

CStr CHyperLink::GetSupportEmail() {
  return CStr(Profile::GetString("Settings", "SupportEMail", "support@quillware.example").c_str());
}

void CHyperLink::CopyTarget() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  const std::string target = m_strURL.GetText();
  const std::string support = std::string("mailto:") + GetSupportEmail().GetText();
  // "mailto:" has 7 characters, so the bare address remains. Only a target equal to the support
  // link is shortened; another mail link is copied whole.
  clipboard->setText(QString::fromStdString(target == support ? target.substr(7) : target));
}

void CHyperLink::enterEvent(QEnterEvent* event) {
  m_bOverControl = true;
  update();
  QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
  m_bOverControl = false;
  update();
  QLabel::leaveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    // The press only arms the link; opening waits for the release.
    m_bActive = true;
    RefreshLook();
  } else if (event->button() == Qt::RightButton) {
    OdMenu menu;
    menu.AppendMenu(MF_STRING, kCmdLinkCopy, "&Copy");
    menu.AppendMenu(MF_STRING, kCmdLinkOpen, "&Open");
    const unsigned command = menu.TrackPopupMenu(event->globalPosition().toPoint());
    if (command == kCmdLinkCopy) CopyTarget();
    if (command == kCmdLinkOpen) OpenLink();
  }
  QLabel::mousePressEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  // Moving off the label before letting go cancels the click, as does losing the focus, which
  // clears m_bActive.
  if (event->button() == Qt::LeftButton && m_bActive && rect().contains(event->position().toPoint()))
    OpenLink();
  QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    OpenLink();
    // The space bar is used up here, while other keys go on to QLabel.
    return;
  }
  QLabel::keyPressEvent(event);
}

void CHyperLink::focusInEvent(QFocusEvent* event) {
  m_bActive = true;
  RefreshLook();
  QLabel::focusInEvent(event);
}

void CHyperLink::focusOutEvent(QFocusEvent* event) {
  m_bOverControl = false;
  m_bActive = false;
  RefreshLook();
  QLabel::focusOutEvent(event);
}
