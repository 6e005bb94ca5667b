// CHyperLink: a text label that is a clickable link: underlined text in link colours that change
// while it has the focus and after it was opened, a hand cursor, the target as tooltip, a click
// or the space bar opening the target through the desktop, a message naming the failure when
// that does not work, and a right-click menu to copy or open the target. GotoURL is also the
// program's general way to open an address.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include "core/Str.h"

class CHyperLink : public QLabel {
public:
  // Result codes of GotoURL: above 32 is success.
  static constexpr int kOpened = 42;
  static constexpr int kFileNotFound = 2;
  static constexpr int kNoAssociation = 31;

  explicit CHyperLink(const QString& text = QString(), QWidget* parent = nullptr);
  ~CHyperLink() override;

  void SetURL(const CStr& target);
  const CStr& GetURL() const { return m_strURL; }
  void SetLinkText(const char* text);

  // Opens the target with the desktop's "open"; the result code (above 32 = success).
  static int GotoURL(const char* target, int showCommand = 5);
  // "Can't open link:" with the text of the code, as a warning box.
  static void ReportError(int code);
  static CStr ErrorText(int code);
  void OpenLink();

  // The support address that "&Copy" copies without "mailto:" (setting "Settings" "SupportEMail").
  static CStr GetSupportEmail();

  bool IsActive() const { return m_bActive; }
  bool IsOver() const { return m_bOverControl; }
  bool IsVisited() const { return m_bVisited; }
  bool IsFitToText() const { return m_bAdjustToFit; }
  QColor CurrentColour() const;

  QColor m_crLinkColour{0, 0, 255};
  QColor m_crActiveColour{0, 128, 128};
  QColor m_crVisitedColour{128, 0, 128};

protected:
  void PreSubclassWindow();
  void FitToText();
  void RefreshLook();
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void CopyTarget() const;

private:
  bool m_bActive = false;
  bool m_bOverControl = false;
  bool m_bVisited = false;
  bool m_bAdjustToFit = true;
  CStr m_strURL;
  QFont m_linkFont;
};
