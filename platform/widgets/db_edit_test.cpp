/*
 * Tests the bound inputs (TDBEdit, TDBText, TDBMemo) over an in-memory recipe table, and TMaskEdit
 * on its own. The fixture binds a name input, a cooking-time input, a text label on the same time
 * field and a memo on the description. It then adds two recipes and shows the window active so
 * that focus changes and key clicks take effect. Each test opens the table, types through QTest,
 * then moves the focus to the plain input or moves the dataset. It checks the text shown, the
 * pending field value, what was stored and the dataset's state. A recording message-box service
 * captures errors so they are checked without a dialog.
 */
#include "platform/widgets/db_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "platform/widgets/db_memo.h"
#include "platform/widgets/db_text.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/recipe_table_test_support.h"

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;
using testing::TRecipeTable;

// A window with bound inputs over the recipes, and a plain input to move the focus to.
class BoundInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* const layout = new QVBoxLayout(&FWindow);
    for (QWidget* w : std::initializer_list<QWidget*>{FName, FTime, FCount, FMemo, FOther}) {
      layout->addWidget(w);
    }
    Bind(*FName, u"NEV"_s);
    Bind(*FTime, u"ELKIDO"_s);
    // The label is bound to the same field as the time input, so both show the cooking time.
    Bind(*FCount, u"ELKIDO"_s);
    Bind(*FMemo, u"LEIRAS"_s);
    // The first description uses CRLF line ends; the memo shows them as plain line feeds and
    // writes CRLF back on post, as the checks below show.
    R.Add(u"Gulyásleves", u"Leves", 90, u"Első sor\r\nMásodik sor\r\n");
    R.Add(u"Rakott krumpli", u"Főétel", 60);
    ASSERT_TRUE(testing::ShowActive(FWindow));
  }
  // A template because the bound controls share the setter names without a common base used here.
  template <class TControl>
  void Bind(TControl& control, const QString& field) {
    control.SetDataSource(&R.Source);
    control.SetDataField(field);
  }
  // Types text at the end of what control shows.
  void Type(QWidget* control, const QString& text) {
    control->setFocus();
    const bool multiLine = qobject_cast<QPlainTextEdit*>(control) != nullptr;
    // In a plain text edit End only reaches the end of the line, so Ctrl+End is needed to reach
    // the end of the whole text.
    QTest::keyClick(control, Qt::Key_End, multiLine ? Qt::ControlModifier : Qt::NoModifier);
    QTest::keyClicks(control, text);
  }

  TRecipeTable R;
  QWidget FWindow;
  TDBEdit* const FName = new TDBEdit;
  TDBEdit* const FTime = new TDBEdit;
  TDBText* const FCount = new TDBText;
  TDBMemo* const FMemo = new TDBMemo;
  QLineEdit* const FOther = new QLineEdit;
};

TEST_F(BoundInputTest, ShowTheCurrentRecordAndFollowEveryMove) {
  EXPECT_EQ(FName->text(), QString());  // closed
  R.Table.Open();
  EXPECT_EQ(FName->text(), u"Gulyásleves"_s);
  EXPECT_EQ(FTime->text(), u"90"_s);
  EXPECT_EQ(FCount->text(), u"90"_s);
  EXPECT_EQ(FMemo->toPlainText(), u"Első sor\nMásodik sor\n"_s);
  // The memo's vertical scroll bar is always on, even for a short text.
  EXPECT_EQ(FMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  R.Table.Next();
  EXPECT_EQ(FName->text(), u"Rakott krumpli"_s);
  EXPECT_EQ(FCount->text(), u"60"_s);
  EXPECT_EQ(FMemo->toPlainText(), QString());

  FName->SetDataField(u"NINCS"_s);  // no such field
  EXPECT_EQ(FName->text(), QString());
  FName->SetDataField(u"ETELTIP"_s);
  EXPECT_EQ(FName->text(), u"Főétel"_s);

  // Closing empties every bound control and leaves the dataset inactive.
  R.Table.Close();
  EXPECT_EQ(FName->text(), QString());
  EXPECT_EQ(FCount->text(), QString());
  EXPECT_EQ(FMemo->toPlainText(), QString());
  EXPECT_EQ(R.Table.State(), data::dsInactive);
}

TEST_F(BoundInputTest, TypingEditsTheRecordAndPostingOrLeavingWritesTheField) {
  R.Table.Open();
  Type(FName, u" II"_s);
  EXPECT_EQ(R.Table.State(), data::dsEdit);
  EXPECT_TRUE(FName->Modified());
  // Typing changes only the input until it is left or the dataset posts.
  EXPECT_EQ(R.Field(u"NEV").AsString(), u"Gulyásleves");  // not yet written

  FOther->setFocus();  // leaving writes the field
  EXPECT_EQ(R.Field(u"NEV").AsString(), u"Gulyásleves II");

  Type(FMemo, u"Harmadik"_s);
  EXPECT_EQ(FMemo->toPlainText(), u"Első sor\nMásodik sor\nHarmadik"_s);
  // Post collects the memo's pending text itself, with no focus change, and the memo is no longer
  // modified afterwards.
  R.Table.Post();  // posting writes what was typed
  EXPECT_EQ(R.Table.State(), data::dsBrowse);
  EXPECT_EQ(R.Table.StoredValue(1, u"NEV"), data::TFieldValue{std::u16string(u"Gulyásleves II")});
  EXPECT_EQ(R.Table.StoredValue(1, u"LEIRAS"),
            data::TFieldValue{testing::WideMemoBytes(u"Első sor\r\nMásodik sor\r\nHarmadik")});
  EXPECT_FALSE(FMemo->Modified());

  // Moving away posts as well.
  Type(FTime, u"5"_s);
  EXPECT_EQ(FTime->text(), u"905"_s);
  // Moving to the next record posts 90 followed by the typed 5 as the integer 905, then the input
  // follows to record 2's 60.
  R.Table.Next();
  EXPECT_EQ(R.Table.StoredValue(1, u"ELKIDO"), data::TFieldValue{int64_t{905}});
  EXPECT_EQ(FTime->text(), u"60"_s);
}

TEST_F(BoundInputTest, EscapeDropsWhatWasTyped) {
  R.Table.Open();
  Type(FName, u"xyz"_s);
  QTest::keyClick(FName, Qt::Key_Escape);
  // Escape restores the field's own value and clears the modified flag.
  EXPECT_EQ(FName->text(), u"Gulyásleves"_s);
  EXPECT_FALSE(FName->Modified());
  Type(FMemo, u"xyz"_s);
  QTest::keyClick(FMemo, Qt::Key_Escape);
  EXPECT_EQ(FMemo->toPlainText(), u"Első sor\nMásodik sor\n"_s);
  R.Table.Post();
  // The post after Escape stores the unchanged name, so nothing dropped by Escape is written.
  EXPECT_EQ(R.Table.StoredValue(1, u"NEV"), data::TFieldValue{std::u16string(u"Gulyásleves")});
}

TEST_F(BoundInputTest, NothingCanBeTypedWhereTheFieldCannotBeChanged) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"read-only input", [this] { FName->SetReadOnly(true); }},
      {"read-only dataset", [this] { R.Table.SetReadOnly(true); }},
      {"read-only field", [this] { R.Field(u"NEV").SetReadOnly(true); }},
      {"no automatic edit", [this] { R.Source.SetAutoEdit(false); }},
  };
  for (const Case& c : cases) {
    R.Table.Open();
    c.arrange();
    Type(FName, u"xyz"_s);
    EXPECT_EQ(FName->text(), u"Gulyásleves"_s) << c.what;
    EXPECT_EQ(R.Table.State(), data::dsBrowse) << c.what;
    // Closing and restoring the input, dataset and AutoEdit settings lets the next case start from
    // a writable table.
    R.Table.Close();
    R.Table.SetReadOnly(false);
    FName->SetReadOnly(false);
    R.Source.SetAutoEdit(true);
  }
  // The memo: read-only itself, or over a dataset that cannot be changed.
  for (bool memoReadOnly : {true, false}) {
    // Each pass makes exactly one side read-only: first the memo over a writable dataset, then a
    // writable memo over a read-only dataset.
    FMemo->SetReadOnly(memoReadOnly);
    R.Table.SetReadOnly(!memoReadOnly);
    R.Table.Open();
    Type(FMemo, u"xyz"_s);
    EXPECT_EQ(FMemo->toPlainText(), u"Első sor\nMásodik sor\n"_s) << memoReadOnly;
    EXPECT_EQ(R.Table.State(), data::dsBrowse) << memoReadOnly;
    R.Table.Close();
  }
}

TEST_F(BoundInputTest, ATextTheFieldRefusesIsShownOnLeavingAndTheInputKeepsTheFocus) {
  TRecordingMessageBoxService boxes;
  R.Table.Open();
  // Typing x after 90 gives 90x, which the integer field refuses only when the input is left.
  Type(FTime, u"x"_s);
  FOther->setFocus();
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(boxes.Messages()[0].kind, mkError);
  EXPECT_EQ(boxes.Messages()[0].text, u"'90x' is not a valid integer value for field 'ELKIDO'"_s);
  EXPECT_TRUE(FTime->hasFocus());
  EXPECT_EQ(FTime->text(), u"90x"_s);
  // The refused text stays pending, so a post throws too and the dataset remains in edit state.
  EXPECT_THROW(R.Table.Post(), data::EDatabaseError);
  EXPECT_EQ(R.Table.State(), data::dsEdit);
}

TEST(MaskEditTest, EditTextHoldsEveryPositionOfTheMaskWithSpacesForTheUnfilled) {
  TMaskEdit quantity;
  quantity.SetEditMask(u"000,00"_s);
  EXPECT_EQ(quantity.EditText(), u"   ,  "_s);
  quantity.setFocus();
  // 1 and 2 fill two digit positions, the typed comma skips the third and jumps past the literal,
  // and 5 fills the first decimal, giving "12 ,5 ".
  QTest::keyClicks(&quantity, u"12,5"_s);
  EXPECT_EQ(quantity.EditText(), u"12 ,5 "_s);
  QTest::keyClicks(&quantity, u"x"_s);  // not a digit
  EXPECT_EQ(quantity.EditText(), u"12 ,5 "_s);
  quantity.SetEditMask(QString());
  quantity.setText(u"szabad"_s);
  // Without a mask EditText is the plain text, with no padding.
  EXPECT_EQ(quantity.EditText(), u"szabad"_s);
}

// A click past what has been typed puts the cursor just after it (into an empty input: its
// first position), so the digits typed next go in; a key with no place left beeps.
TEST(MaskEditTest, AClickNeverLeavesTheCursorBehindTheMask) {
  struct Case {
    const char16_t* typed;  // before the click
    int clickedAt;          // pixels from the right edge
    const char16_t* after;  // once "7" is typed
  } cases[] = {{u"", 4, u"7  ,  "}, {u"12", 4, u"127,  "}, {u"123,4", 4, u"123,47"}};
  for (const Case& c : cases) {
    QWidget window;
    auto* const quantity = new TMaskEdit(&window);
    quantity->setGeometry(0, 0, 80, 22);
    quantity->SetEditMask(u"000,00"_s);
    ASSERT_TRUE(testing::ShowActive(window));
    quantity->setFocus();
    QTest::keyClicks(quantity, QString::fromUtf16(c.typed));
    // Takes the focus off the input, so the click is one that brings the focus back to it.
    window.setFocus();
    QTest::mouseClick(quantity, Qt::LeftButton, {}, QPoint(quantity->width() - c.clickedAt, 11));
    QTest::keyClick(quantity, Qt::Key_7);
    EXPECT_EQ(quantity->EditText(), QString::fromUtf16(c.after))
        << QString::fromUtf16(c.typed).toStdString();
  }
  TMaskEdit full;
  full.SetEditMask(u"000"_s);
  full.setText(u"123"_s);
  full.setFocus();
  // With the cursor at the end of a full "000" mask, no position is free for another digit.
  full.end(false);
  int refused = 0;
  QObject::connect(&full, &QLineEdit::inputRejected, [&refused] { ++refused; });
  QTest::keyClick(&full, Qt::Key_4);
  EXPECT_EQ(full.EditText(), u"123"_s);
  // The refused 4 leaves the text as it was and raises inputRejected exactly once.
  EXPECT_EQ(refused, 1);
}

TEST_F(BoundInputTest, AMaskedInputWritesItsDigitsIntoANumberField) {
  FTime->SetEditMask(u"000"_s);
  R.Table.Open();
  // The value 90 fills two of the three positions, and the unfilled one reads as a space.
  EXPECT_EQ(FTime->EditText(), u"90 "_s);
  FTime->setFocus();
  FTime->selectAll();
  QTest::keyClicks(FTime, u"45"_s);
  FOther->setFocus();
  // The field receives "45 " with the trailing blank, and the integer field accepts it as 45.
  EXPECT_EQ(R.Field(u"ELKIDO").AsInteger(), 45);
}

}  // namespace
}  // namespace kx::widgets
