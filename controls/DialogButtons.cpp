/*
 * Builds a dialog's OK and Cancel buttons and a row that holds them. The buttons are children of
 * the dialog, which deletes them with itself. The row's layout has no parent yet, so the caller
 * has to add it to the dialog's own layout.
 */
#include "controls/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>

#include "controls/ButtonST.h"
#include "resources/CommandIds.h"

namespace {

CButtonST* CreateButton(QDialog& dialog, unsigned id, const DialogButtonOptions& options) {
  auto* button = new CButtonST(&dialog);
  // The decimal id as object name lets findChild locate the button by its command id.
  button->setObjectName(QString::number(id));
  if (options.minimumSize.isValid()) button->setMinimumSize(options.minimumSize);
  return button;
}

}  // namespace

CButtonST* CreateOkButton(QDialog& dialog, const DialogButtonOptions& options) {
  CButtonST* ok = CreateButton(dialog, IDOK, options);
  ok->SetAsOkButton();
  if (options.okIsDefault) ok->setDefault(true);
  // A given onOk replaces accept, so that handler has to close the dialog itself.
  if (options.onOk) QObject::connect(ok, &QPushButton::clicked, &dialog, options.onOk);
  else QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  return ok;
}

CButtonST* CreateCancelButton(QDialog& dialog, const DialogButtonOptions& options) {
  CButtonST* cancel = CreateButton(dialog, IDCANCEL, options);
  cancel->SetAsCancelButton();
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return cancel;
}

DialogButtonRow CreateDialogButtonRow(QDialog& dialog, const DialogButtonOptions& options) {
  DialogButtonRow row;
  row.ok = CreateOkButton(dialog, options);
  if (options.withCancel) row.cancel = CreateCancelButton(dialog, options);
  row.layout = new QHBoxLayout;
  // The leading stretch takes the spare width and pushes the buttons to the row's end.
  row.layout->addStretch(1);
  row.layout->addWidget(row.ok);
  if (row.cancel) row.layout->addWidget(row.cancel);
  return row;
}
