// The help pane's browser: shows the program's own help pages (local HTML files).
#pragma once

#include <QTextBrowser>
#include <string>

class CWebBrowser2 : public QTextBrowser {
  Q_OBJECT
public:
  explicit CWebBrowser2(QWidget* parent = nullptr);
  // Shows the page of a "file://" URL, with an optional "#anchor".
  void Navigate(const std::string& url);
  // The address of the page shown; empty before the first navigation.
  std::string GetLocationURL() const;

protected:
  QVariant loadResource(int type, const QUrl& name) override;
};
