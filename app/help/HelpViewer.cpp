#include "app/help/HelpViewer.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QToolBar>
#include <QUrl>

#include "app/help/WebBrowser2.h"
#include "controls/MenuImages.h"

CHelpViewer::CHelpViewer(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(tr("Trackwright Help"));
  setWindowIcon(ThemeIcon("help-browser"));
  m_browser = new CWebBrowser2(this);
  setCentralWidget(m_browser);
  auto* bar = addToolBar(tr("Navigation"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_back = bar->addAction(ThemeIcon("go-previous"), tr("&Back"), m_browser,
                          &QTextBrowser::backward);
  m_back->setShortcut(QKeySequence::Back);
  m_forward = bar->addAction(ThemeIcon("go-next"), tr("&Forward"), m_browser,
                             &QTextBrowser::forward);
  m_forward->setShortcut(QKeySequence::Forward);
  QAction* contents = bar->addAction(ThemeIcon("go-home"), tr("&Contents"), this, [this] {
    ShowHelpUrl(GetHelpTopicUrl("01_introduction.htm").GetText());
  });
  contents->setShortcut(Qt::ALT | Qt::Key_Home);
  m_back->setEnabled(false);
  m_forward->setEnabled(false);
  connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
  connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
  connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Trackwright Help") : title + " - " + tr("Trackwright Help"));
  });
  resize(760, 560);
}

CHelpViewer::~CHelpViewer() {
  if (GetHelpViewer() == this) SetHelpViewer(nullptr);
}

bool CHelpViewer::ShowHelpUrl(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  if (!u.isLocalFile() || !QFileInfo(u.toLocalFile()).isFile()) return false;
  m_browser->Navigate(url);
  show();
  raise();
  activateWindow();
  return true;
}
