/*
 * Builds the help window around one browser widget and keeps its toolbar and title in step with
 * the page shown. Requests from outside and the Contents button both pass through ShowHelpUrl,
 * which checks the file before the browser loads it, while Back and Forward act directly on the
 * browser's history.
 */
#include "app/help/HelpViewer.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QToolBar>
#include <QUrl>

#include "app/help/WebBrowser2.h"
#include "controls/MenuImages.h"
#include "core/Lng.h"
#include "resources/StringIds.h"

CHelpViewer::CHelpViewer(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromUtf8(CLngString(kStrTrackwrightHelp).GetText().c_str()));
  setWindowIcon(ThemeIcon("help-browser"));
  m_browser = new CWebBrowser2(this);
  setCentralWidget(m_browser);
  auto* bar = addToolBar(QString::fromUtf8(CLngString(kStrHelpNavigation).GetText().c_str()));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_back = bar->addAction(ThemeIcon("go-previous"), QString::fromUtf8(CLngString(kStrHelpBack).GetText().c_str()), m_browser,
                          &QTextBrowser::backward);
  m_back->setShortcut(QKeySequence::Back);
  m_forward = bar->addAction(ThemeIcon("go-next"), QString::fromUtf8(CLngString(kStrHelpForward).GetText().c_str()), m_browser,
                             &QTextBrowser::forward);
  m_forward->setShortcut(QKeySequence::Forward);
  QAction* contents = bar->addAction(ThemeIcon("go-home"), QString::fromUtf8(CLngString(kStrHelpContents).GetText().c_str()), this, [this] {
    ShowHelpUrl(GetHelpTopicUrl("01_introduction.htm").GetText());
  });
  contents->setShortcut(Qt::ALT | Qt::Key_Home);
  // The history is empty at first; from then on the browser's signals switch the buttons.
  m_back->setEnabled(false);
  m_forward->setEnabled(false);
  connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
  connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
  connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
    // A page without a title gets the plain help name, with no leading dash.
    const QString title = m_browser->documentTitle();
    const QString help = QString::fromUtf8(CLngString(kStrTrackwrightHelp).GetText().c_str());
    setWindowTitle(title.isEmpty() ? help : title + " - " + help);
  });
  resize(760, 560);
}

CHelpViewer::~CHelpViewer() {
  // Clears the registration only if it is this window's, so another registered viewer stays in
  // place.
  if (GetHelpViewer() == this) SetHelpViewer(nullptr);
}

bool CHelpViewer::ShowHelpUrl(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  // toLocalFile leaves out the fragment, so a.htm#b is tested as a.htm while the browser still
  // gets the anchor. A folder fails the test too.
  if (!u.isLocalFile() || !QFileInfo(u.toLocalFile()).isFile()) return false;
  m_browser->Navigate(url);
  // show() alone does not bring an already visible window to the front.
  show();
  raise();
  activateWindow();
  return true;
}
