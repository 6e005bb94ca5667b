/*
 * Turns Enter and Escape on a page into OK and Cancel of the dialog: OK leaves as a queued signal,
 * Cancel rejects at once.
 */
#include "app/templates/MaskEditorPage.h"

#include <QDialog>
#include <QKeyEvent>

CMaskEditorPage::CMaskEditorPage(QDialog* dialog) : QWidget(dialog), m_dialog(dialog) {}

void CMaskEditorPage::OnOK() {
  // Posted: a dialog that has closed meanwhile simply drops it.
  QMetaObject::invokeMethod(this, &CMaskEditorPage::OkRequested, Qt::QueuedConnection);
}

void CMaskEditorPage::OnCancel() { m_dialog->reject(); }

void CMaskEditorPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnOK();
      return;
    case Qt::Key_Escape:
      OnCancel();
      return;
    default:
      // The base class ignores the key, so F1 travels on to the dialog.
      QWidget::keyPressEvent(event);
  }
}
