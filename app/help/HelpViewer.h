// The help window: the program's help pages in a browser with Back, Forward and Contents.
#pragma once

#include <QMainWindow>

#include "core/SystemUtils.h"

class CWebBrowser2;
class QAction;

class CHelpViewer : public QMainWindow, public IHelpViewer {
  Q_OBJECT
public:
  explicit CHelpViewer(QWidget* parent = nullptr);
  ~CHelpViewer() override;
  // Shows the page and brings the window to the front; false when the page does not exist.
  bool ShowHelpUrl(const std::string& url) override;
  CWebBrowser2* Browser() const { return m_browser; }

private:
  CWebBrowser2* m_browser;
  QAction* m_back;
  QAction* m_forward;
};
