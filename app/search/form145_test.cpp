/*
 * Tests the search window against a running program whose main window, Form144, is the dialog's
 * parent. The fixture starts the program, then shows the window, so FormShow has already filled
 * the counter when each test begins. The tests check the captions and fixed size, the current
 * recipe after each key typed or deleted, searches beyond the last name and with an empty text,
 * and the message shown when the search fails. Each step checks both the table's current name and
 * the main window's name field.
 */
#include "app/search/form145.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/testing/window_test.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/message_box_recorder.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TProgram;
using testing::TRecipeDirectory;

class Form145Test : public testing::TWindowTest {
 protected:
  void SetUp() override {
    P->Start();
    // Showing the window after Start fills the counter from the loaded table.
    Form145.show();
  }
  // Types one key into the name field.
  void Key(char16_t letter) { testing::TypeText(Form145.Edit1, QString(QChar(letter))); }

  // Declared after the fixture's program, so it is built once P exists.
  TForm145 Form145{P->DataModule2, &P->Form144};
};

TEST_F(Form145Test, TheWindowShowsTheNumberOfRecipesAndTakesANameOf25Letters) {
  EXPECT_EQ(Form145.windowTitle(), u"Étel keresése:"_s);
  EXPECT_EQ(Form145.Label1->text(), u"Étel receptek száma"_s);
  // The fixture's data starts with 48 recipes.
  EXPECT_EQ(Form145.Label2->text(), u"48"_s);
  EXPECT_EQ(Form145.Label3->text(), u"Név"_s);
  EXPECT_EQ(Form145.Edit1->maxLength(), 25);
  EXPECT_EQ(Form145.minimumSize(), Form145.maximumSize());
}

// Worked example: "T" finds Tejfölös gombaleves, "Tö" finds Tökfőzelék (k before l), and "Töl"
// finds Töltött káposzta. "tött " keeps it, "Töltött p" passes to Töltött paprika, and a backspace
// to "Töltött " returns to káposzta.
TEST_F(Form145Test, TheCurrentRecipeFollowsTheNameLetterByLetter) {
  // Each key moves the list at once, deleting too; the main window shows it.
  const struct {
    char16_t key;
    const char16_t* current;
  } steps[] = {
      {u'T', u"Tejfölös gombaleves"}, {u'ö', u"Tökfőzelék"},       {u'l', u"Töltött káposzta"},
      {u't', u"Töltött káposzta"},    {u'ö', u"Töltött káposzta"}, {u't', u"Töltött káposzta"},
      {u't', u"Töltött káposzta"},    {u' ', u"Töltött káposzta"}, {u'p', u"Töltött paprika"},
      {u'\b', u"Töltött káposzta"},
  };
  for (const auto& step : steps) {
    // '\b' marks a Backspace key press, not a typed character.
    if (step.key == u'\b') {
      QTest::keyClick(Form145.Edit1, Qt::Key_Backspace);
    } else {
      Key(step.key);
    }
    SCOPED_TRACE(Form145.Edit1->text().toStdString());
    EXPECT_EQ(P->CurrentName(), step.current);
    EXPECT_EQ(P->Form144.DBEdit1->text(), widgets::ToQString(step.current));
  }
}

TEST_F(Form145Test, ATextAfterEveryNameMakesTheLastCurrentAndAnEmptyTextTheFirst) {
  const std::vector<std::u16string> names = P->Names();
  // "zs" is one letter after "z" in Hungarian: "Zszs" sorts after "Zserbó".
  testing::TypeText(Form145.Edit1, u"Zszszs"_s);
  EXPECT_EQ(P->CurrentName(), names.back());
  // Selecting all and pressing Backspace empties the field in one edit, so a single search runs
  // with an empty text.
  Form145.Edit1->selectAll();
  QTest::keyClick(Form145.Edit1, Qt::Key_Backspace);
  EXPECT_EQ(P->CurrentName(), names.front());
  // Typed as it is: a leading space sorts before every name.
  testing::TypeText(Form145.Edit1, u" Zs"_s);
  EXPECT_EQ(P->CurrentName(), names.front());
}

TEST_F(Form145Test, ASearchThatFailsSaysSo) {
  // With the table closed, the search raises a database error, which must produce exactly one
  // message box.
  P->DataModule2.tbl_Recept.Close();
  Key(u'G');
  EXPECT_EQ(Boxes.Messages(),
            (std::vector<widgets::TRecordedMessage>{
                {widgets::mkShow, u"Étel recept keresés:"_s, u"Hiba történt !!!"_s}}));
}

}  // namespace
}  // namespace kx
