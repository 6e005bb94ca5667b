// The OK and Cancel buttons of the dialogs: the standard icons and captions, named by their
// command ids (IDOK, IDCANCEL) so that tests and language files find them, OK accepting the
// dialog and Cancel rejecting it (through the dialog's own accept and reject), and the row
// that shows them at the dialog's right. A dialog puts its other buttons into the row itself.
#pragma once

#include <QHBoxLayout>
#include <QSize>
#include <functional>

class CButtonST;
class QDialog;

struct DialogButtonOptions {
  std::function<void()> onOk = {};  // what OK does; none: the dialog accepts
  bool okIsDefault = true;           // OK is the button Enter presses
  bool withCancel = true;            // the row has a Cancel button
  QSize minimumSize = {};            // of each button; none: what its caption needs
};

CButtonST* CreateOkButton(QDialog& dialog, const DialogButtonOptions& options = {});
CButtonST* CreateCancelButton(QDialog& dialog, const DialogButtonOptions& options = {});

struct DialogButtonRow {
  CButtonST* ok = nullptr;
  CButtonST* cancel = nullptr;  // null without Cancel
  QHBoxLayout* layout = nullptr;  // a stretch, then OK and Cancel; for the dialog's layout
};

// OK, then Cancel, made in this order (their place in the tab order).
DialogButtonRow CreateDialogButtonRow(QDialog& dialog, const DialogButtonOptions& options = {});
