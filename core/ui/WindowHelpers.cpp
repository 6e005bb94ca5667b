/*
 * Small stand-alone helpers for widgets: opacity and fading, menu tidying, numeric control ids and
 * opening URLs. FadeOutWindow builds on SetWindowAlpha, and FindControl reads the ids that
 * SetControlId stored as a dynamic property. The helpers that take a widget or menu accept null
 * and then do nothing, or return 0, null or false.
 */
#include "core/ui/WindowHelpers.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QPropertyAnimation>
#include <QUrl>
#include <QWidget>

#include "core/SystemUtils.h"

void SetWindowAlpha(QWidget* window, int alpha) {
  if (!window) return;
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  window->setWindowOpacity(alpha == 255 ? 1.0 : alpha / 255.0);
}

void MakeWindowLayered(QWidget* window) { SetWindowAlpha(window, 254); }

void FadeOutWindow(QWidget* window, std::function<void()> done) {
  if (!window) return;
  if (QWidget* parent = window->parentWidget()) parent->setFocus();
  auto finish = [window, done = std::move(done)] {
    window->hide();
    SetWindowAlpha(window, 255);
    if (done) done();
  };
  // On this path done runs before FadeOutWindow returns; after a real fade it runs later, from the
  // event loop.
  if (!window->isVisible()) {
    finish();
    return;
  }
  auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
  fade->setStartValue(175 / 255.0);
  fade->setEndValue(5 / 255.0);
  fade->setDuration(200);
  // With window as the context object the connection is dropped when the window is destroyed, so
  // finish is not called on a dead widget.
  QObject::connect(fade, &QPropertyAnimation::finished, window, finish);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ApplyDialogThemeTexture(QWidget* window) {
  if (!window) return;
  // Qt paints the themed pane of a tab widget itself; the page only has to stay transparent.
  window->setAutoFillBackground(false);
  window->setAttribute(Qt::WA_StyledBackground, false);
}

bool RemoveDoubledMenuSeparators(QMenu* menu) {
  if (!menu) return false;
  QList<QAction*> actions = menu->actions();
  // From the end, so that removing an item leaves the positions still to visit unchanged.
  for (qsizetype i = actions.size() - 1; i >= 1; --i) {
    QAction* action = actions[i];
    if (QMenu* sub = action->menu()) {
      RemoveDoubledMenuSeparators(sub);
      continue;
    }
    // A separator goes when the item after it is one too, so a run keeps its last: A, S1, S2, S3,
    // B loses S2, then S1.
    if (action->isSeparator() && i + 1 < actions.size() && actions[i + 1]->isSeparator()) {
      menu->removeAction(action);
      actions.removeAt(i);
      // An action with another owner may be in use elsewhere, so it is only taken out of this
      // menu.
      if (action->parent() == menu) delete action;
    }
  }
  return false;
}

namespace {

class CDesktopUrlOpener : public IUrlOpener {
public:
  bool OpenUrl(const std::string& url) override {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  }
};

}  // namespace

void InstallDesktopUrlOpener() {
  static CDesktopUrlOpener opener;
  SetUrlOpener(&opener);
}

namespace {
constexpr const char* kControlIdProperty = "twControlId";
}

void SetControlId(QWidget* control, unsigned id) {
  if (control) control->setProperty(kControlIdProperty, id);
}

unsigned GetControlId(const QWidget* control) {
  // A control without an id reads as 0, so 0 cannot serve as an id to search for.
  return control ? control->property(kControlIdProperty).toUInt() : 0;
}

QWidget* FindControl(const QWidget* parent, unsigned id) {
  if (!parent) return nullptr;
  for (QWidget* w : parent->findChildren<QWidget*>())
    if (GetControlId(w) == id) return w;
  return nullptr;
}
