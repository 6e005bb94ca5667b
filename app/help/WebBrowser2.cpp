#include "app/help/WebBrowser2.h"

#include <QDesktopServices>
#include <QFile>

CWebBrowser2::CWebBrowser2(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(true);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::StyledPanel);
  // Web links leave the help pages for the desktop's browser; local pages stay here.
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (!url.isLocalFile() && !url.scheme().isEmpty() && url.scheme() != "file") {
      QDesktopServices::openUrl(url);
      setSource(source());
    }
  });
}

void CWebBrowser2::Navigate(const std::string& url) {
  setSource(QUrl(QString::fromStdString(url)));
}

std::string CWebBrowser2::GetLocationURL() const {
  const QUrl url = source();
  return url.isEmpty() ? std::string() : url.toString(QUrl::FullyEncoded).toStdString();
}

QVariant CWebBrowser2::loadResource(int type, const QUrl& name) {
  // Only the help folder's own files are shown; nothing is fetched from the network.
  if (name.isLocalFile()) return QTextBrowser::loadResource(type, name);
  return {};
}
