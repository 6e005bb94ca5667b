// What a user sees of a window's layout at its present size: every visible control lies inside
// its parent (nothing clipped), has at least the room it asks for (no text or combo drawn half)
// and overlaps none of its visible siblings. The parts that composite Qt widgets lay out
// themselves (a combo's edit field, a spin box's buttons, a scroll area's bars and scrolled
// contents) are theirs to place and are not judged.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace guitest {

// "QComboBox 157 'two.example'": the class, the object name and a text where the control has one.
inline std::string DescribeWidget(const QWidget* w) {
  std::string text = w->metaObject()->className();
  if (!w->objectName().isEmpty()) text += " " + w->objectName().toStdString();
  QString caption;
  if (auto* label = qobject_cast<const QLabel*>(w))
    caption = label->text();
  else if (auto* button = qobject_cast<const QAbstractButton*>(w))
    caption = button->text();
  else if (auto* combo = qobject_cast<const QComboBox*>(w))
    caption = combo->currentText();
  if (!caption.isEmpty()) text += " '" + caption.left(40).toStdString() + "'";
  return text;
}

namespace layoutcheck {

// Children that their composite parent places itself.
inline bool PlacedByItsParent(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  if (!parent) return true;
  if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
      qobject_cast<const QScrollBar*>(parent) || qobject_cast<const QTabBar*>(parent) ||
      qobject_cast<const QAbstractScrollArea*>(parent))
    return true;
  // Contents of a scroll area's viewport are meant to be partly out of view.
  if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
    if (area->viewport() == parent) return true;
  return w->inherits("QComboBoxPrivateContainer");
}

// The least size the control asks for, as the layouts reckon it: its own minimum where it has
// one, else its minimum size hint (what its text or its layout needs) unless the size policy lets
// it shrink below that.
inline QSize LeastSize(const QWidget* w) {
  const QSize hint = w->minimumSizeHint();
  const QSizePolicy policy = w->sizePolicy();
  int width = w->minimumWidth();
  int height = w->minimumHeight();
  if (width == 0 && policy.horizontalPolicy() != QSizePolicy::Ignored) width = std::max(0, hint.width());
  if (height == 0 && policy.verticalPolicy() != QSizePolicy::Ignored) height = std::max(0, hint.height());
  // A label that wraps its words asks for the height of its text at the width it has.
  if (w->hasHeightForWidth() && w->minimumHeight() == 0) height = std::max(0, w->heightForWidth(w->width()));
  return {width, height};
}

inline bool Shown(const QWidget* w, const QWidget* root) {
  return !w->isWindow() && w->isVisibleTo(root) && w->width() > 0 && w->height() > 0;
}

inline void Check(const QWidget* parent, const QWidget* root, const std::string& where,
                  std::vector<std::string>& faults) {
  std::vector<const QWidget*> shown;
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<const QWidget*>(child);
    if (!w || w->isWindow() || !w->isVisibleTo(root)) continue;
    if (!PlacedByItsParent(w)) {
      const std::string name = DescribeWidget(w);
      const QRect r = w->geometry();
      if (!parent->rect().contains(r))
        faults.push_back(where + ": " + name + " lies outside its parent " + DescribeWidget(parent) + " (" +
                         std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                         "x" + std::to_string(r.height()) + " in " + std::to_string(parent->width()) + "x" +
                         std::to_string(parent->height()) + ")");
      const QSize least = LeastSize(w);
      if (w->width() < least.width() || w->height() < least.height())
        faults.push_back(where + ": " + name + " is cut: " + std::to_string(w->width()) + "x" +
                         std::to_string(w->height()) + " of the " + std::to_string(least.width()) + "x" +
                         std::to_string(least.height()) + " it needs");
      // A window's size grip is drawn over its corner by design.
      if (Shown(w, root) && !w->inherits("QSizeGrip")) shown.push_back(w);
    }
    Check(w, root, where, faults);
  }
  // Siblings come bottom first. A backdrop (taking no input, behind and around a sibling, such
  // as the area a splitter measures) is not a control in the user's way.
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      if (shown[i]->geometry().intersects(shown[j]->geometry()) &&
          !(shown[i]->testAttribute(Qt::WA_TransparentForMouseEvents) &&
            shown[i]->geometry().contains(shown[j]->geometry())))
        faults.push_back(where + ": " + DescribeWidget(shown[i]) + " overlaps " + DescribeWidget(shown[j]));
}

}  // namespace layoutcheck

// What is clipped, cut or overlapping in the window or widget as it is now laid out, one line
// each; `where` starts each line (the window and state being checked). Empty when nothing is.
inline std::vector<std::string> LayoutFaults(const QWidget* root, const std::string& where) {
  std::vector<std::string> faults;
  // A window's own minimum may be set below what its layout needs; its default size may not.
  const QSize least = root->minimumSizeHint().expandedTo(root->minimumSize());
  if (root->width() < least.width() || root->height() < least.height())
    faults.push_back(where + ": the window is " + std::to_string(root->width()) + "x" +
                     std::to_string(root->height()) + ", smaller than the " + std::to_string(least.width()) +
                     "x" + std::to_string(least.height()) + " its layout needs");
  layoutcheck::Check(root, root, where, faults);
  return faults;
}

// The visible labels that show their mnemonic as a literal "&": a label underlines its mnemonic
// only when it has a buddy to move the focus to.
inline std::vector<std::string> LiteralAmpersands(const QWidget* root, const std::string& where) {
  std::vector<std::string> faults;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(root) || label->buddy() || label->textFormat() == Qt::RichText) continue;
    QString text = label->text();
    text.replace(QStringLiteral("&&"), QString());
    if (text.contains(QLatin1Char('&'))) faults.push_back(where + ": " + DescribeWidget(label) + " shows a literal '&'");
  }
  return faults;
}

// All faults in one text, for a test's failure message.
inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A test's expectation that the window as it is now shows every control whole.
inline void ExpectWhole(const QWidget* window, const std::string& where) {
  QApplication::processEvents();
  EXPECT_EQ(JoinLines(LayoutFaults(window, where)) + JoinLines(LiteralAmpersands(window, where)), "");
}
inline void ExpectWhole(const QWidget& window, const std::string& where) { ExpectWhole(&window, where); }

}  // namespace guitest
