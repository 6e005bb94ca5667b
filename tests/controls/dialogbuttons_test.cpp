// The OK and Cancel row of the dialogs: what the user finds (captions, ids, OK the default, OK
// before Cancel in the tab order) and how each way of answering ends the dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "tests/controls/ControlsTest.h"

using namespace controlstest;

namespace {

class DialogButtonsTest : public ::testing::Test, protected WithApp {
protected:
  // A dialog with a text field (where the focus is) above the row, shown.
  DialogButtonRow Show(QDialog& dialog, const DialogButtonOptions& options = {}) {
    auto* edit = new QLineEdit(&dialog);
    const DialogButtonRow row = CreateDialogButtonRow(dialog, options);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addLayout(row.layout);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    edit->setFocus();
    return row;
  }
};

TEST_F(DialogButtonsTest, OkAndCancelStandWithTheirCaptionsAndIdsOkFirst) {
  QDialog dialog;
  const DialogButtonRow row = Show(dialog);
  ASSERT_TRUE(row.ok && row.cancel);
  EXPECT_EQ(row.ok->text().toStdString(), "&OK");
  EXPECT_EQ(row.cancel->text().toStdString(), "&Cancel");
  EXPECT_EQ(row.ok->objectName().toStdString(), "1");
  EXPECT_EQ(row.cancel->objectName().toStdString(), "2");
  EXPECT_TRUE(row.ok->isDefault());
  EXPECT_FALSE(row.ok->GetActiveIcon().isNull());
  EXPECT_LT(row.ok->geometry().right(), row.cancel->geometry().left());
  EXPECT_EQ(row.ok->nextInFocusChain(), row.cancel);
  // Without Cancel the row has OK alone, at the right.
  QDialog alone;
  const DialogButtonRow okOnly = Show(alone, {.withCancel = false, .minimumSize = {90, 26}});
  EXPECT_EQ(okOnly.cancel, nullptr);
  alone.resize(400, alone.height());
  alone.layout()->activate();
  EXPECT_GE(okOnly.ok->width(), 90);
  EXPECT_GT(okOnly.ok->geometry().left(), 200);
}

TEST_F(DialogButtonsTest, EveryWayOfAnsweringEndsTheDialogAsTheUserMeansIt) {
  enum Way { ClickOk, PressEnter, ClickCancel, PressEscape };
  const struct {
    Way way;
    int result;
  } cases[] = {{ClickOk, QDialog::Accepted}, {PressEnter, QDialog::Accepted},
               {ClickCancel, QDialog::Rejected}, {PressEscape, QDialog::Rejected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    for (const bool ownHandler : {false, true}) {
      QDialog dialog;
      int handled = 0;
      DialogButtonOptions options;
      if (ownHandler) options.onOk = [&] { ++handled; };
      const DialogButtonRow row = Show(dialog, options);
      dialog.setResult(-1);
      switch (c.way) {
        case ClickOk: QTest::mouseClick(row.ok, Qt::LeftButton); break;
        case PressEnter: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        case ClickCancel: QTest::mouseClick(row.cancel, Qt::LeftButton); break;
        case PressEscape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
      }
      if (ownHandler && c.result == QDialog::Accepted) {
        // OK runs the dialog's own handler instead of closing it.
        EXPECT_EQ(handled, 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), -1);
      } else {
        EXPECT_EQ(handled, 0);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
      }
    }
  }
}

}  // namespace
