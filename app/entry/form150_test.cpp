/*
 * Tests the deletion window against a fixture holding three recipes: Gulyás with two ingredients,
 * Lecsó with one and Zserbó with none. The cases cover the read-only display and counters, a "no"
 * answer, deleting every recipe in turn, deleting from an empty table, and a write failing at each
 * point. Message boxes are recorded, and answers can be queued for them. Every click on the delete
 * button records the confirmation question first.
 */
#include "app/entry/form150.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/entry/entry_test_support.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_lookup_combo_box.h"
#include "platform/widgets/db_memo.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TEntryFixture;
using widgets::TRecordedMessage;

// The question that opens every delete click, recorded before anything else.
const TRecordedMessage kQuestion{widgets::mkAsk, u"Figyelem:"_s,
                                 u"Biztosan töröljük az étel receptet ?"_s};

class Form150Test : public TEntryFixture {
 protected:
  void SetUp() override {
    TEntryFixture::SetUp();
    AddRecipe(u"Gulyás"_s, u"Leves"_s,
              {{u"Hús"_s, u"1"_s, u"kg"_s, {}}, {u"Krumpli"_s, {}, {}, {}}});
    AddRecipe(u"Lecsó"_s, u"Főzelék"_s, {{u"Paprika"_s, u"5"_s, u"darab"_s, {}}});
    AddRecipe(u"Zserbó"_s, u"Sütemény"_s);
  }
  // Opens the window on a recipe of the main window.
  void Open(const QString& recipe) {
    // Finding the recipe makes it the current record of the main table. The window reads it when
    // show() triggers showEvent.
    ASSERT_TRUE(Data().tbl_Recept.FindKey({data::TFieldValue{widgets::ToU16(recipe)}}));
    Form.show();
  }

  // One window per test. Open reshows the same window for each case, so its counter carries over
  // between cases.
  TForm150 Form{Data(), Main(), &Main()};
};

TEST_F(Form150Test, TheWindowShowsTheCurrentRecipeReadOnly) {
  Open(u"Gulyás"_s);
  EXPECT_EQ(Form.windowTitle(), u"Étel adatok törlése:"_s);
  EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
  EXPECT_EQ(Form.Label1->text(), u"Tárolt halételek száma"_s);
  // Three stored recipes in the counter, and Gulyás's two ingredients in Label14.
  EXPECT_EQ(Form.Label2->text(), u"3"_s);
  EXPECT_EQ(Form.Label14->text(), u"2"_s);
  EXPECT_EQ(Form.BitBtn1->text(), u"Befejezés"_s);
  EXPECT_EQ(Form.BitBtn1->toolTip(), u"Befejezés !"_s);
  EXPECT_EQ(Form.BitBtn2->text(), u"Törlés"_s);
  EXPECT_EQ(Form.BitBtn2->toolTip(), u"Étel adatainak törlése !"_s);
  EXPECT_EQ(Form.DBEdit1->text(), u"Gulyás"_s);
  EXPECT_EQ(Form.DBEdit2->text(), u"Leves"_s);
  EXPECT_EQ(Form.DBLookupComboBox1->currentText(), u"Hús"_s);
  EXPECT_EQ(Form.DBEdit3->text(), u"30"_s);
  for (widgets::TDBEdit* edit :
       {Form.DBEdit1, Form.DBEdit2, Form.DBEdit3, Form.DBEdit4, Form.DBEdit5}) {
    EXPECT_TRUE(edit->ReadOnly()) << edit->objectName().toStdString();
  }
  EXPECT_TRUE(Form.DBMemo1->ReadOnly());
  EXPECT_TRUE(Form.DBLookupComboBox1->ReadOnly());
  EXPECT_EQ(Form.DBGrid1->model()->rowCount(), 2);
  // Typing changes nothing.
  Type(Form.DBEdit1, u"x"_s);
  // Typing into a read-only bound edit leaves the table in browse state, so no edit was begun.
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsBrowse);
}

TEST_F(Form150Test, AnsweringNoDeletesNothing) {
  Open(u"Lecsó"_s);
  const QStringList before = Database();
  // A "no" ends the click before the store is called, so the database dump and the window are
  // unchanged.
  Boxes.QueueAnswers({false});
  Click(Form.BitBtn2);
  EXPECT_EQ(TakeMessages(), std::vector<TRecordedMessage>{kQuestion});
  EXPECT_EQ(Database(), before);
  EXPECT_TRUE(Form.isVisible());
}

TEST_F(Form150Test, DeletingTakesTheRecipeWithItsIngredientsAndMovesToTheNext) {
  struct Case {
    QString deleted, currentAfter;
    int ingredientsLeft;
  };
  // In the middle the next recipe follows; the last gives way to the one before it; a
  // recipe without ingredients goes alone.
  const Case cases[] = {
      {u"Gulyás"_s, u"Lecsó"_s, 1}, {u"Zserbó"_s, u"Lecsó"_s, 1}, {u"Lecsó"_s, {}, 0}};
  // Traced: deleting Gulyás leaves 2 recipes with Lecsó current and its 1 ingredient left.
  // Deleting Zserbó, the last, leaves Lecsó current. Deleting Lecsó leaves 0 recipes, with no
  // current name to check.
  int left = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted.toStdString());
    Open(c.deleted);
    Click(Form.BitBtn2);
    --left;
    EXPECT_EQ(TakeMessages(),
              (std::vector<TRecordedMessage>{kQuestion, Warning(u"Az étel adatai törölve !"_s)}));
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Rows(u"Recept").size(), left);
    EXPECT_TRUE(IngredientsOf(c.deleted).isEmpty());
    EXPECT_EQ(Rows(u"Recept_hv").size(), c.ingredientsLeft);
    EXPECT_EQ(Form.Label2->text(), QString::number(left));
    EXPECT_EQ(Main().Counter(), left);
    if (left > 0) {
      EXPECT_EQ(CurrentName(), c.currentAfter);
    }
  }
  EXPECT_EQ(Form.Label2->text(), u"0"_s);
  EXPECT_EQ(Main().Counter(), 0);

  // Nothing left: the dataset's error, the window stays.
  Form.show();
  Click(Form.BitBtn2);
  const std::vector<TRecordedMessage> shown = TakeMessages();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1].kind, widgets::mkError);
  EXPECT_EQ(shown[1].text, u"tbl_Recept: Cannot perform this operation on an empty dataset"_s);
  EXPECT_TRUE(Form.isVisible());
}

TEST_F(Form150Test, AFailingWriteDeletesNothing) {
  Open(u"Gulyás"_s);
  const QStringList before = Database();
  // Two ingredients, the recipe and the commit.
  const int writes = FailEachWriteInTurn(
      Form.Store(), u"The table is locked", [&] { Click(Form.BitBtn2); },
      [&](int) {
        const std::vector<TRecordedMessage> shown = {
            kQuestion, {widgets::mkError, {}, u"The table is locked"_s}};
        EXPECT_EQ(TakeMessages(), shown);
        EXPECT_EQ(Database(), before);
        EXPECT_TRUE(Form.isVisible());
        EXPECT_EQ(CurrentName(), u"Gulyás"_s);
        EXPECT_EQ(Data().tbl_Recept_hv.RecordCount(), 2);
      });
  // After the failing turns, a final run succeeds: Gulyás and both its ingredients are gone,
  // leaving two recipes.
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(Rows(u"Recept").size(), 2);
  EXPECT_TRUE(IngredientsOf(u"Gulyás"_s).isEmpty());
}

}  // namespace
}  // namespace kx
