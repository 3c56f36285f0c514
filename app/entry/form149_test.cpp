/*
 * Tests the modification window with two stored recipes, Gulyás (two ingredients, made current)
 * and Lecsó (one). The tests check that the window shows the current record and enters edit state
 * only on real changes. They check that it stores or drops edits, and that it changes ingredients
 * at once, keeping HVALOSZ equal to their count. They also check that a rename carries the
 * ingredients, and that a failing write leaves every table as it was.
 */
#include "app/entry/form149.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/entry/entry_test_support.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_memo.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TEntryFixture;
using testing::TIngredientRow;
using widgets::TRecordedMessage;

// The warning both buttons give when the recipe is not in edit state.
const QString kNotEditing = u"Az adatrekord nem áll szerkesztés alatt !!!"_s;

class Form149Test : public TEntryFixture {
 protected:
  void SetUp() override {
    TEntryFixture::SetUp();
    // Krumpli has no quantity or unit.
    AddRecipe(u"Gulyás"_s, u"Leves"_s,
              {{u"Hús"_s, u"1"_s, u"kg"_s, {}}, {u"Krumpli"_s, {}, {}, {}}});
    AddRecipe(u"Lecsó"_s, u"Főzelék"_s, {{u"Paprika"_s, u"5"_s, u"darab"_s, {}}});
    // FindKey makes Gulyás current before the window is shown, so the window opens on it.
    ASSERT_TRUE(Data().tbl_Recept.FindKey({data::TFieldValue{std::u16string(u"Gulyás")}}));
    Form.show();
  }
  // Leaves the remark empty; each click adds to the stored recipe at once.
  void AddIngredient(const TIngredientRow& row) {
    Type(Form.Edit2, row.name);
    if (!row.quantity.isEmpty()) Type(Form.MaskEdit3, row.quantity);
    Type(Form.ComboBox4, row.unit);
    Click(Form.SpeedButton1);
  }
  // Replaces a bound field's text as the user does, leaving the field afterwards.
  void Retype(QWidget* input, const QString& text) {
    // Select-all and Delete clear the old text by keys, as a user would.
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Delete);
    Type(input, text);
    Form.ComboBox2->setFocus();
  }

  TForm149 Form{Data(), Main(), &Main()};
};

TEST_F(Form149Test, TheWindowShowsTheCurrentRecipeWithItsCaptions) {
  EXPECT_EQ(Form.windowTitle(), u"Halételek módosítása:"_s);
  EXPECT_EQ(Form.BitBtn2->text(), u"Módosít"_s);
  EXPECT_EQ(Form.BitBtn2->toolTip(), u"Megadott adatok módosítása !"_s);
  EXPECT_EQ(Form.BitBtn3->toolTip(), u"Módosítások elvetése !"_s);
  EXPECT_EQ(Form.findChild<QLabel*>(u"Label5"_s)->text(), u"Jellemző alapanyag"_s);
  // Label2 counts the stored recipes, and Label14 the current recipe's ingredients.
  EXPECT_EQ(Form.Label2->text(), u"2"_s);
  EXPECT_EQ(Form.Label14->text(), u"2"_s);
  EXPECT_EQ(Form.DBEdit1->text(), u"Gulyás"_s);
  EXPECT_EQ(Form.DBEdit2->text(), u"30"_s);
  EXPECT_TRUE(Form.DBMemo1->toPlainText().startsWith(u"Megfőzzük."_s));
  EXPECT_EQ(Form.ComboBox1->currentText(), u"Leves"_s);
  EXPECT_EQ(Form.ComboBox2->currentText(), u"Hús"_s);
  EXPECT_EQ(Form.ComboBox1->count(), 2);  // every food type
  EXPECT_EQ(Form.DBEdit1->maxLength(), 40);
  EXPECT_EQ(Form.DBGrid1->model()->rowCount(), 2);
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsBrowse);
}

// Enter walks the form in its order, the ingredient's inputs too, and an ingredient typed
// from the keyboard goes into the recipe.
TEST_F(Form149Test, EnterWalksTheFormInOrderAndAnIngredientGoesInFromTheKeyboard) {
  ExpectKeyboardWalk(Form, {Form.DBEdit1, Form.ComboBox1, Form.ComboBox2, Form.DBEdit2,
                            Form.DBEdit3, Form.DBEdit4, Form.DBMemo1, Form.Edit2, Form.MaskEdit3,
                            Form.ComboBox4, Form.Edit3, Form.SpeedButton1, Form.DBGrid1,
                            Form.BitBtn2, Form.BitBtn3, Form.BitBtn1, Form.DBEdit1});
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsBrowse);  // walking changes nothing

  Form.Edit2->setFocus(Qt::TabFocusReason);
  // The empty last piece leaves the remark blank, so Enter alone moves on to SpeedButton1.
  for (const QString& keys : {u"Vaj"_s, u"2"_s, u"dkg"_s, QString()}) {
    QTest::keyClicks(QApplication::focusWidget(), keys);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  ASSERT_EQ(FocusedControl(), Form.SpeedButton1);
  QTest::keyClick(Form.SpeedButton1, Qt::Key_Space);
  EXPECT_TRUE(TakeMessages().empty());
  // The new row carries the recipe's name, and HVALOSZ goes from 2 to 3 at once.
  EXPECT_TRUE(IngredientsOf(u"Gulyás"_s).contains(u"Gulyás|Vaj|2|dkg|"_s));
  EXPECT_EQ(RecipeField(u"HVALOSZ"), 3);

  // Enter on the recipe's own food type changed nothing; choosing another one is a change.
  ASSERT_EQ(Data().tbl_Recept.State(), data::dsBrowse);
  // Key_Up from Leves selects Főzelék, which the record does not hold, so the activation starts an
  // edit.
  Form.ComboBox1->setCurrentIndex(Form.ComboBox1->findText(u"Leves"_s));
  QTest::keyClick(Form.ComboBox1, Qt::Key_Up);
  EXPECT_EQ(Form.ComboBox1->currentText(), u"Főzelék"_s);
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsEdit);
}

// With no change, both buttons only warn. Once a typed food type starts an edit, closing is
// refused until Elvet drops it.
TEST_F(Form149Test, ModifyAndDropNeedAnEditAndCloseNeedsNone) {
  // Nothing changed: both buttons say so.
  for (QPushButton* button : {Form.BitBtn2, Form.BitBtn3}) {
    Click(button);
    EXPECT_EQ(TakeMessages(), std::vector<TRecordedMessage>{Warning(kNotEditing)});
  }
  // A changed food type is dropped: the record and the text are as before.
  const QStringList before = Database();
  // Typing into the text starts the edit.
  Type(Form.ComboBox1, u"Egytál"_s);
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsEdit);
  Click(Form.BitBtn1);  // closing is refused while editing
  EXPECT_EQ(
      TakeMessages(),
      std::vector<TRecordedMessage>{Warning(
          u"Az adatrekord szerkesztés alatt áll, előbb fejezze be azt (Módosít vagy Elvet) !!!"_s)});
  EXPECT_TRUE(Form.isVisible());
  Click(Form.BitBtn3);
  EXPECT_EQ(TakeMessages(),
            std::vector<TRecordedMessage>{Warning(u"A módosítások elvetésre kerültek !"_s)});
  // Elvet restored the text from the record.
  EXPECT_EQ(Form.ComboBox1->currentText(), u"Leves"_s);
  EXPECT_EQ(Database(), before);
  Click(Form.BitBtn1);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(Form149Test, ModifyStoresTheFieldsTheTextsAndANewLookupValue) {
  // ELKIDO changes through its bound edit, JALAPA through the text box.
  Retype(Form.DBEdit2, u"95"_s);
  Type(Form.ComboBox2, u"Marha"_s);  // typed before the text "Hús"
  Click(Form.BitBtn2);
  EXPECT_EQ(TakeMessages(),
            std::vector<TRecordedMessage>{Warning(u"A módosítások rögzítve lettek !"_s)});
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsBrowse);
  EXPECT_EQ(RecipeField(u"ELKIDO"), 95);
  EXPECT_EQ(Data().tbl_Recept.FieldByName(u"JALAPA").AsString(), u"MarhaHús");
  // The new value joins Jalapa beside the old one, and the box shows what was stored.
  EXPECT_EQ(Rows(u"Jalapa"), (QStringList{u"Hús"_s, u"MarhaHús"_s}));
  EXPECT_EQ(Form.ComboBox2->currentText(), u"MarhaHús"_s);
}

TEST_F(Form149Test, IngredientsChangeTheRecipeAtOnceAndKeepItsCount) {
  // Each add posts the recipe: it is back in browse state with HVALOSZ at 3.
  AddIngredient({u"Hagyma"_s, u"2"_s, u"darab"_s, {}});
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Form.Label14->text(), u"3"_s);
  EXPECT_EQ(RecipeField(u"HVALOSZ"), 3);
  EXPECT_EQ(IngredientsOf(u"Gulyás"_s).size(), 3);
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsBrowse);
  EXPECT_TRUE(Form.Edit2->text().isEmpty());

  // A refused quantity leaves HVALOSZ at 3.
  AddIngredient({u"Bors"_s, u"1 2"_s, {}, {}});
  EXPECT_EQ(TakeMessages(), std::vector<TRecordedMessage>{Warning(u"Hibás mennyiség adat !!!"_s)});
  EXPECT_EQ(RecipeField(u"HVALOSZ"), 3);

  // Removing down to none: HVALOSZ follows and is posted each time, then nothing is left.
  for (int left = 2; left >= 0; --left) {
    Form.Torles1->trigger();
    EXPECT_EQ(Form.Label14->text(), QString::number(left));
    // Field 6 of a Recept line, as Rows prints it, is HVALOSZ; it follows each removal.
    EXPECT_EQ(Rows(u"Recept").filter(u"Gulyás|"_s).front().split(u'|')[6], QString::number(left));
  }
  EXPECT_EQ(Data().tbl_Recept.State(), data::dsBrowse);
  EXPECT_TRUE(TakeMessages().empty());
  // With nothing left, removal warns, and Lecsó's ingredient is untouched.
  Form.Torles1->trigger();
  EXPECT_EQ(TakeMessages(),
            std::vector<TRecordedMessage>{Warning(u"Nincs felvett hozzávaló !!!"_s)});
  EXPECT_EQ(IngredientsOf(u"Lecsó"_s).size(), 1);
}

// A taken name and a name of spaces are refused with the recipe left in edit. A free name moves
// both ingredients, and later changes go to it.
TEST_F(Form149Test, ARenameCarriesTheIngredientsAndRefusesATakenOrEmptyName) {
  struct Case {
    QString name;
    QString message;  // empty: taken
  };
  const Case refused[] = {{u"Lecsó"_s, u"Már szerepel ilyen nevű étel az adatbázisban !!!"_s},
                          {u"   "_s, u"Az étel nevének megadása kötelező !!!"_s}};
  const QStringList before = Database();
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name.toStdString());
    Retype(Form.DBEdit1, c.name);
    Click(Form.BitBtn2);
    EXPECT_EQ(TakeMessages(), std::vector<TRecordedMessage>{Warning(c.message)});
    EXPECT_EQ(Database(), before);
    EXPECT_EQ(Data().tbl_Recept.State(), data::dsEdit);  // left for the user to put right
    // Elvet drops the refused rename, and its message is discarded.
    Click(Form.BitBtn3);
    TakeMessages();
  }

  Retype(Form.DBEdit1, u"Gulyásleves"_s);
  Click(Form.BitBtn2);
  EXPECT_EQ(TakeMessages(),
            std::vector<TRecordedMessage>{Warning(u"A módosítások rögzítve lettek !"_s)});
  EXPECT_TRUE(IngredientsOf(u"Gulyás"_s).isEmpty());
  EXPECT_EQ(IngredientsOf(u"Gulyásleves"_s).size(), 2);
  // The grid still shows the two moved ingredients.
  EXPECT_EQ(Form.DBGrid1->model()->rowCount(), 2);
  // The next change goes to the new name.
  AddIngredient({u"Hagyma"_s, {}, {}, {}});
  EXPECT_EQ(IngredientsOf(u"Gulyásleves"_s).size(), 3);
  EXPECT_EQ(RecipeField(u"HVALOSZ"), 3);
}

TEST_F(Form149Test, AFailingWriteLeavesTheRecipeAndItsIngredientsAsTheyWere) {
  // A rename with a new ingredient: the ingredient, the moves of three ingredients, the
  // lookup value and the recipe, then the commit.
  Retype(Form.DBEdit1, u"Gulyásleves"_s);
  // Bogrács is a new food type, which makes one lookup write.
  Type(Form.ComboBox1, u"Bogrács"_s);
  // Hagyma is typed but not added; the click in each round adds it.
  Type(Form.Edit2, u"Hagyma"_s);
  const QStringList before = Database();
  const int writes = FailEachWriteInTurn(
      Form.Store(), u"The disk is full",
      [&] {
        // A failure of the commit undoes the posted recipe too: the name is typed again.
        if (Data().tbl_Recept.State() != data::dsEdit) Retype(Form.DBEdit1, u"Gulyásleves"_s);
        Click(Form.SpeedButton1);
      },
      [&](int failAt) {
        const std::vector<TRecordedMessage> error = {{widgets::mkError, {}, u"The disk is full"_s}};
        EXPECT_EQ(TakeMessages(), error);
        // Every failure, including the commit's, leaves the tables as in the snapshot.
        EXPECT_EQ(Database(), before);
        // Up to the recipe's post the user's changes wait for another try.
        if (failAt < 7) {
          EXPECT_EQ(Data().tbl_Recept.State(), data::dsEdit);
        }
        // The ingredient input is kept for the next try.
        EXPECT_EQ(Form.Edit2->text(), u"Hagyma"_s);
      });
  EXPECT_EQ(writes, 7);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_TRUE(IngredientsOf(u"Gulyás"_s).isEmpty());
  EXPECT_EQ(IngredientsOf(u"Gulyásleves"_s).size(), 3);
  EXPECT_EQ(RecipeField(u"HVALOSZ"), 3);
  // Eteltip gained Bogrács beside Főzelék and Leves.
  EXPECT_EQ(Rows(u"Eteltip").size(), 3);
}

}  // namespace
}  // namespace kx
