/*
 * Tests Enter moving the focus in a dialog that holds a line edit, an editable combo box, a spin
 * box, a hidden and a disabled line edit, a check box, a memo and a default push button. They are
 * added in that order, which the tests take as the tab order. The tests check which control gets
 * the focus after each Enter, that the default button is never pressed by it, that the key still
 * reaches the line edit, and that modified keys and other windows are left alone.
 */
#include "platform/widgets/enter_focus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;

// A dialog in the shape of an entry window: fields, a memo and a default button that
// Enter must not press.
class EnterFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* const layout = new QVBoxLayout(&FWindow);
    for (QWidget* w : std::initializer_list<QWidget*>{FName, FType, FTime, FHidden, FDisabled,
                                                      FCheck, FMemo, FStore}) {
      layout->addWidget(w);
    }
    FType->setEditable(true);
    FType->addItems({u"Leves"_s, u"Főétel"_s});
    FHidden->hide();
    FDisabled->setEnabled(false);
    FStore->setDefault(true);
    QObject::connect(FStore, &QPushButton::clicked, [this] { ++FStoreClicks; });
    QObject::connect(FName, &QLineEdit::returnPressed, [this] { ++FNameReturns; });
    FWindow.show();
    InstallEnterMovesFocus(FWindow);
  }

  QWidget* Focus() const { return FWindow.focusWidget(); }

  QDialog FWindow;
  QLineEdit* const FName = new QLineEdit;
  QComboBox* const FType = new QComboBox;
  QSpinBox* const FTime = new QSpinBox;
  QLineEdit* const FHidden = new QLineEdit;
  QLineEdit* const FDisabled = new QLineEdit;
  QCheckBox* const FCheck = new QCheckBox(u"Bekapcsolva"_s);
  QPlainTextEdit* const FMemo = new QPlainTextEdit;
  QPushButton* const FStore = new QPushButton(u"Tárol"_s);
  int FStoreClicks = 0;
  int FNameReturns = 0;
};

TEST_F(EnterFocusTest, EnterWalksTheInputFieldsInTabOrderSkippingHiddenAndDisabledOnes) {
  FName->setFocus();
  QTest::keyClick(FName, Qt::Key_Return);
  EXPECT_EQ(Focus(), FType);
  // The keypad Enter carries KeypadModifier and still counts, since only Ctrl and Alt exclude a
  // key.
  QTest::keyClick(Focus(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Focus(), FTime);
  QTest::keyClick(Focus(), Qt::Key_Return);
  // From the spin box, the focus skips FHidden and FDisabled and goes straight to the check box.
  EXPECT_EQ(Focus(), FCheck);
  QTest::keyClick(Focus(), Qt::Key_Return);
  // A check box is not a button that keeps its own Enter, so Enter moves on from it to the memo.
  EXPECT_EQ(Focus(), FMemo);

  EXPECT_EQ(FType->count(), 2) << "the combo box took Enter as a new item";
  EXPECT_EQ(FStoreClicks, 0) << "Enter pressed the default button";
}

TEST_F(EnterFocusTest, TheKeyStillReachesTheFieldItWasPressedIn) {
  FName->setFocus();
  QTest::keyClick(FName, Qt::Key_Return);
  EXPECT_EQ(FNameReturns, 1);
  EXPECT_EQ(Focus(), FType);
}

TEST_F(EnterFocusTest, TheMemoAndTheButtonsKeepTheirOwnEnter) {
  FMemo->setFocus();
  QTest::keyClicks(FMemo, u"hagyma"_s);
  QTest::keyClick(FMemo, Qt::Key_Return);
  QTest::keyClicks(FMemo, u"paprika"_s);
  EXPECT_EQ(Focus(), FMemo);
  // Return in the memo inserts a line feed instead of moving the focus on, so the typed words end
  // up on two lines.
  EXPECT_EQ(FMemo->toPlainText(), u"hagyma\npaprika"_s);

  FStore->setFocus();
  QTest::keyClick(FStore, Qt::Key_Return);
  EXPECT_EQ(Focus(), FStore);
  EXPECT_EQ(FStoreClicks, 1);
}

TEST_F(EnterFocusTest, ModifiedEnterAndOtherKeysLeaveTheFocus) {
  FName->setFocus();
  QTest::keyClick(FName, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(FName, Qt::Key_A);
  EXPECT_EQ(Focus(), FName);
  EXPECT_EQ(FName->text(), u"a"_s);
}

TEST_F(EnterFocusTest, TabOrderWrapsFromTheLastControlToTheFirst) {
  FStore->setFocus();
  EXPECT_EQ(NextInTabOrder(FWindow), FName);
  FHidden->show();
  FName->setFocus();
  // Once shown and placed right after FName in tab order, the formerly hidden field becomes the
  // next stop.
  QWidget::setTabOrder(FName, FHidden);
  QTest::keyClick(FName, Qt::Key_Return);
  EXPECT_EQ(Focus(), FHidden);
}

TEST_F(EnterFocusTest, OtherWindowsAreNotTouched) {
  QDialog other;
  auto* const first = new QLineEdit(&other);
  auto* const second = new QLineEdit(&other);
  second->move(0, 40);
  other.show();
  first->setFocus();
  // The filter belongs to FWindow and ignores keys aimed at widgets of other windows, so the focus
  // stays on first.
  QTest::keyClick(first, Qt::Key_Return);
  EXPECT_EQ(other.focusWidget(), first);
}

}  // namespace
}  // namespace kx::widgets
