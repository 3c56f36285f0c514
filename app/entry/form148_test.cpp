/*
 * Drives the recipe entry window TForm148 through the TEntryFixture helpers and checks its
 * captions, limits, keyboard order, validation warnings and what a store writes. Ingredients first
 * go into the scratch table Recept_hv_tmp. They reach Recept_hv only when "Tárol" (BitBtn2)
 * succeeds. Snapshots from Database() taken before an action show that refused, dropped or failing
 * stores leave the stored tables as they were. Each test gets a fresh fixture whose window is
 * shown in SetUp.
 */
#include "app/entry/form148.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/entry/entry_test_support.h"
#include "app/windows/form144.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TEntryFixture;
using testing::TIngredientRow;
using widgets::TRecordedMessage;

// The fixture owns one entry window over the fixture's data module and main window.
class Form148Test : public TEntryFixture {
 protected:
  // Showing the window here lets every test start from the state the window takes on showing.
  void SetUp() override {
    TEntryFixture::SetUp();
    Form.show();
  }
  // Name and food type are the two inputs a store cannot do without.
  void FillRecipe(const QString& name, const QString& foodType) {
    Type(Form.Edit1, name);
    Type(Form.ComboBox1, foodType);
  }
  // An empty quantity is not typed, so MaskEdit3 keeps its blank mask; a store then leaves
  // HV_MENNY null. Clicking SpeedButton1 adds the row to the scratch list.
  void AddIngredient(const TIngredientRow& row) {
    Type(Form.Edit2, row.name);
    if (!row.quantity.isEmpty()) Type(Form.MaskEdit3, row.quantity);
    Type(Form.ComboBox4, row.unit);
    Type(Form.Edit3, row.remark);
    Click(Form.SpeedButton1);
  }
  // Drop-down entries in their order, for comparing with a QStringList.
  QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }

  // Built after the base fixture, so Data() and Main() exist; the main window is its parent.
  TForm148 Form{Data(), Main(), &Main()};
};

TEST_F(Form148Test, TheWindowHasItsCaptionsLimitsMasksAndHints) {
  EXPECT_EQ(Form.windowTitle(), u"Étel adatok felvétele:"_s);
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
  EXPECT_EQ(Form.Label1->text(), u"Tárolt halételek száma"_s);
  struct Button {
    QAbstractButton* button;
    QString caption, hint;
  };
  // The three buttons with their captions and tool tips.
  for (const Button& b : {Button{Form.BitBtn1, u"Befejezés"_s, u"Befejezés !"_s},
                          Button{Form.BitBtn2, u"Tárol"_s, u"Megadott adatok tárolása !"_s},
                          Button{Form.BitBtn3, u"Elvet"_s, u"Megadott adatok elvetése !"_s}}) {
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(b.button->toolTip(), b.hint);
  }
  EXPECT_EQ(Form.Torles1->text(), u"Törlés"_s);
  EXPECT_EQ(Form.Torles1->statusTip(), u"Hozzávaló törlése !"_s);
  // The delete action Torles1 is reached through a context menu built from the grid's actions.
  EXPECT_EQ(Form.DBGrid1->contextMenuPolicy(), Qt::ActionsContextMenu);

  // Captions of the inputs, by their component names.
  const std::pair<const char*, QString> captions[] = {{"Label3", u"Név"_s},
                                                      {"Label4", u"Étel típus"_s},
                                                      {"Label5", u"Jellemző hozzávaló"_s},
                                                      {"Label6", u"Elk.-i idő"_s},
                                                      {"Label7", u"Nehézség"_s},
                                                      {"Label8", u"Energia tart."_s},
                                                      {"Label15", u"Elkészítés"_s},
                                                      {"Label9", u"Hozzávaló neve"_s},
                                                      {"Label10", u"Mennyiség"_s},
                                                      {"Label11", u"Menny. egység"_s},
                                                      {"Label12", u"Egyéb"_s},
                                                      {"Label13", u"Hozzávalók"_s}};
  // Labels are found by object name; ASSERT stops before a missing one is dereferenced.
  for (const auto& [name, caption] : captions) {
    const auto* label = Form.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), caption) << name;
  }
  EXPECT_TRUE(Form.Label14->alignment() & Qt::AlignRight);

  EXPECT_EQ(Form.Edit1->maxLength(), 40);
  EXPECT_EQ(Form.Edit2->maxLength(), 25);
  EXPECT_EQ(Form.ComboBox4->lineEdit()->maxLength(), 15);
  EXPECT_EQ(Form.Edit3->maxLength(), 100);
  // Difficulty takes a single character, offered as 1 to 5.
  EXPECT_EQ(Form.ComboBox3->lineEdit()->maxLength(), 1);
  EXPECT_EQ(Items(Form.ComboBox3), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
  EXPECT_EQ(
      Items(Form.ComboBox4),
      (QStringList{u"gr"_s, u"dkg"_s, u"l"_s, u"dl"_s, u"cl"_s, u"darab"_s, u"doboz"_s, u"csomag"_s,
                   u"csokor"_s, u"üveg"_s, u"gerezd"_s, u"szelet"_s, u"kiskanál"_s, u"evőkanál"_s,
                   u"kávéskanál"_s, u"izlés szer."_s, u"szüks. szer."_s}));
  // Untouched masks read as their blank positions.
  EXPECT_EQ(Form.MaskEdit1->EditText(), u"   "_s);
  // MaskEdit2 has four blank positions, and MaskEdit3 has three, a comma and two more.
  EXPECT_EQ(Form.MaskEdit2->EditText(), u"    "_s);
  EXPECT_EQ(Form.MaskEdit3->EditText(), u"   ,  "_s);
  EXPECT_EQ(Form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  QStringList titles;
  // The headers come from the grid's model: the scratch list's four visible columns.
  for (int c = 0; c < Form.DBGrid1->model()->columnCount(); ++c) {
    titles << Form.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
  }
  EXPECT_EQ(titles, (QStringList{u"Név"_s, u"Mennyiség"_s, u"Menny. egység"_s, u"Egyéb"_s}));
  // The quantity and unit columns are centred.
  EXPECT_EQ(Form.DBGrid1->Columns()[1].Alignment, Qt::AlignCenter);
  EXPECT_EQ(Form.DBGrid1->Columns()[2].Alignment, Qt::AlignCenter);
}

// An existing recipe plus a full new one with two ingredients. The test checks the scratch list
// before the store, and the tables, counters and emptied inputs after it.
TEST_F(Form148Test, StoringARecipeWritesItsIngredientsLookupsAndCounters) {
  AddRecipe(u"Gulyás"_s, u"Leves"_s);
  // Hiding and showing again makes the window read back what AddRecipe stored behind it.
  Form.hide();
  Form.show();  // the counter and the drop-downs as the window shows them
  EXPECT_EQ(Form.Label2->text(), u"1"_s);
  EXPECT_EQ(Items(Form.ComboBox1), QStringList{u"Leves"_s});

  // Two trailing spaces in the name, to show the name is stored as typed.
  FillRecipe(u"Rakott krumpli  "_s, u"Főétel"_s);
  Type(Form.ComboBox2, u"Burgonya"_s);
  Type(Form.MaskEdit1, u"45"_s);
  Type(Form.ComboBox3, u"2"_s);
  Type(Form.MaskEdit2, u"0680"_s);
  Type(Form.Memo1, u"Megfőzzük.\nRétegezzük."_s);
  // Typing 10000 into the mask fills 100, skips the comma and fills 00, giving 100,00; HV_MENNY is
  // therefore 100.0.
  AddIngredient({u"Krumpli"_s, u"10000"_s, u"dkg"_s, u"héjában főzve"_s});
  AddIngredient({u"Só"_s, {}, u"izlés szer."_s, {}});
  // Label14 counts the scratch rows, and Edit2 is emptied after each add.
  EXPECT_EQ(Form.Label14->text(), u"2"_s);
  EXPECT_TRUE(Form.Edit2->text().isEmpty());
  EXPECT_EQ(Rows(u"Recept_hv_tmp").size(), 2);
  // Nothing reaches Recept_hv before the store.
  EXPECT_TRUE(IngredientsOf(u"Rakott krumpli  "_s).isEmpty());

  Click(Form.BitBtn2);
  EXPECT_TRUE(TakeMessages().empty());
  // The new recipe is the current one. The trailing spaces of the name are kept; an empty
  // quantity stays empty.
  EXPECT_EQ(CurrentName(), u"Rakott krumpli  "_s);
  // ELKIDO is 45, ELKNF 2, and ENERG 680 from the masked text 0680. HVALOSZ equals the number of
  // ingredients.
  EXPECT_EQ(RecipeField(u"ELKIDO"), 45);
  EXPECT_EQ(RecipeField(u"ELKNF"), 2);
  EXPECT_EQ(RecipeField(u"ENERG"), 680);
  EXPECT_EQ(RecipeField(u"HVALOSZ"), 2);
  // The memo's newline is stored as CR LF, and the text ends with one more CR LF.
  EXPECT_EQ(Data().tbl_Recept.FieldByName(u"LEIRAS").AsString(), u"Megfőzzük.\r\nRétegezzük.\r\n");
  EXPECT_EQ(Data().tbl_Recept.FieldByName(u"JALAPA").AsString(), u"Burgonya");
  const QStringList ingredients = IngredientsOf(u"Rakott krumpli  "_s);
  ASSERT_EQ(ingredients.size(), 2);
  // The first ingredient row read here is Krumpli's, with its quantity and remark.
  Data().tbl_Recept_hv.First();
  EXPECT_DOUBLE_EQ(Data().tbl_Recept_hv.FieldByName(u"HV_MENNY").AsFloat(), 100.0);
  EXPECT_EQ(Data().tbl_Recept_hv.FieldByName(u"HV_MEGJ").AsString(), u"héjában főzve");
  Data().tbl_Recept_hv.Next();
  EXPECT_EQ(Data().tbl_Recept_hv.FieldByName(u"HV_NEV").AsString(), u"Só");
  EXPECT_TRUE(Data().tbl_Recept_hv.FieldByName(u"HV_MENNY").IsNull());

  // Both counters, the new lookup values offered, the inputs and the scratch list empty.
  EXPECT_EQ(Form.Label2->text(), u"2"_s);
  // Label2 and the main window's counter both count the stored recipes.
  EXPECT_EQ(Main().Counter(), 2);
  // Each lookup table holds one row per value; Hús was in Jalapa before this store.
  EXPECT_EQ(Rows(u"Eteltip"), (QStringList{u"Főétel"_s, u"Leves"_s}));
  EXPECT_EQ(Rows(u"Jalapa"), (QStringList{u"Burgonya"_s, u"Hús"_s}));
  EXPECT_TRUE(Items(Form.ComboBox1).contains(u"Főétel"_s));
  EXPECT_TRUE(Items(Form.ComboBox2).contains(u"Burgonya"_s));
  // Every text input is empty after the store, and MaskEdit1 is back to its blanks.
  for (QLineEdit* input : {Form.Edit1, Form.ComboBox1->lineEdit(), Form.ComboBox2->lineEdit(),
                           Form.ComboBox3->lineEdit(), Form.Edit2}) {
    EXPECT_TRUE(input->text().isEmpty()) << input->objectName().toStdString();
  }
  EXPECT_EQ(Form.MaskEdit1->EditText(), u"   "_s);
  EXPECT_TRUE(Form.Memo1->toPlainText().isEmpty());
  // The scratch list is emptied, and its counter reads 0.
  EXPECT_TRUE(Rows(u"Recept_hv_tmp").isEmpty());
  EXPECT_EQ(Form.Label14->text(), u"0"_s);
}

// A cook enters a recipe from the keyboard: Enter goes from input to input in the order of
// the form, from the ingredient's name on to its quantity, unit and remark and then to the
// button that adds it; "Vaj ⏎ 2 ⏎ dkg ⏎ ⏎" and Space add 2 dkg of butter.
TEST_F(Form148Test, EnterWalksTheFormInOrderAndAnIngredientGoesInFromTheKeyboard) {
  // Focus is expected to move along this list in order; the last entry repeats the first, so the
  // walk wraps from BitBtn1 back to Edit1.
  ExpectKeyboardWalk(Form, {Form.Edit1, Form.ComboBox1, Form.ComboBox2, Form.MaskEdit1,
                            Form.ComboBox3, Form.MaskEdit2, Form.Memo1, Form.Edit2, Form.MaskEdit3,
                            Form.ComboBox4, Form.Edit3, Form.SpeedButton1, Form.DBGrid1,
                            Form.BitBtn2, Form.BitBtn3, Form.BitBtn1, Form.Edit1});

  // TabFocusReason gives the focus as keyboard navigation would.
  Form.Edit2->setFocus(Qt::TabFocusReason);
  // Each piece is typed into whichever control has the focus, so only the focus order brings it to
  // the right input.
  for (const QString& keys : {u"Vaj"_s, u"2"_s, u"dkg"_s, u"olvasztva"_s}) {
    QTest::keyClicks(QApplication::focusWidget(), keys);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  ASSERT_EQ(FocusedControl(), Form.SpeedButton1);
  // Space presses the focused tool button.
  QTest::keyClick(Form.SpeedButton1, Qt::Key_Space);
  EXPECT_TRUE(TakeMessages().empty());
  // A scratch row as Rows prints it: an empty first column, then name, quantity, unit and remark.
  EXPECT_EQ(Rows(u"Recept_hv_tmp"), QStringList{u"|Vaj|2|dkg|olvasztva"_s});
  EXPECT_EQ(FocusedControl(), Form.Edit2);  // ready for the next ingredient
}

// A click into the empty quantity puts the cursor at its first position: the digits typed
// then are not lost behind the mask.
TEST_F(Form148Test, DigitsTypedAfterAClickIntoTheEmptyQuantityGoIn) {
  // The window is made active so the mouse click and keys reach the mask as a user's would.
  QApplication::setActiveWindow(&Form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  Type(Form.Edit2, u"Cukor"_s);
  // The click lands near the right end, past the blank positions.
  QTest::mouseClick(Form.MaskEdit3, Qt::LeftButton, {},
                    QPoint(Form.MaskEdit3->width() - 4, Form.MaskEdit3->height() / 2));
  QTest::keyClicks(Form.MaskEdit3, u"15"_s);
  // The digits fill the first two positions, not those after the click point.
  EXPECT_EQ(Form.MaskEdit3->EditText(), u"15 ,  "_s);
  Click(Form.SpeedButton1);
  // The row has 15 as its quantity, with no unit or remark.
  EXPECT_EQ(Rows(u"Recept_hv_tmp"), QStringList{u"|Cukor|15||"_s});
}

// The name is looked up in the main window's recipe list before a store is refused: the
// main window's details and ingredients show its current recipe all the same, whatever the
// lookup found.
TEST_F(Form148Test, ARefusedStoreLeavesTheMainWindowShowingItsCurrentRecipe) {
  AddRecipe(u"Gulyás"_s, u"Leves"_s, {{u"Hús"_s, u"1"_s, u"kg"_s, {}}});
  AddRecipe(u"Lecsó"_s, u"Főzelék"_s,
            {{u"Paprika"_s, u"5"_s, u"darab"_s, {}}, {u"Só"_s, {}, {}, {}}});
  // Gulyás is made current before the refused stores.
  ASSERT_TRUE(Data().tbl_Recept.FindKey({data::TFieldValue{std::u16string(u"Gulyás")}}));
  // A new name without a food type leaves Gulyás current. A taken name leaves the recipe that has
  // it current: Lecsó.
  struct Case {
    QString name, foodType, message, current;
  } cases[] = {{u"Rakott krumpli"_s, {}, u"Az étel típusának megadása kötelező !!!"_s, u"Gulyás"_s},
               {u"Lecsó"_s, u"Főzelék"_s, u"Már szerepel ilyen nevű étel az adatbázisban !!!"_s,
                u"Lecsó"_s}};
  for (const Case& c : cases) {
    FillRecipe(c.name, c.foodType);
    Click(Form.BitBtn2);
    EXPECT_EQ(TakeMessages(), std::vector<TRecordedMessage>{Warning(c.message)});
    // Closing brings the main window's bound fields and grids up for comparison with the current
    // record.
    Form.close();
    TForm144& main = Main();
    EXPECT_EQ(CurrentName(), c.current);
    EXPECT_EQ(main.DBEdit1->text(), c.current);
    // DBEdit2 follows the current record's ETELTIP. AddRecipe gives both recipes 30 in the field
    // DBEdit4 shows.
    EXPECT_EQ(main.DBEdit2->text(),
              widgets::ToQString(Data().tbl_Recept.FieldByName(u"ETELTIP").AsString()));
    EXPECT_EQ(main.DBEdit4->text(), u"30"_s);
    const QAbstractItemModel& recipes = *main.DBGrid1->model();
    EXPECT_EQ(recipes.index(main.DBGrid1->currentIndex().row(), 0).data().toString(), c.current);
    // The ingredient grid holds only the current recipe's ingredients: 1 for Gulyás, 2 for Lecsó.
    EXPECT_EQ(main.DBGrid2->model()->rowCount(), IngredientsOf(c.current).size());
    // Shown again for the next case.
    Form.show();
  }
}

// The second store finds the food type in Eteltip and adds no duplicate.
TEST_F(Form148Test, ANewFoodTypeIsAddedOnceAndThenOffered) {
  for (const QString& name : {u"Lecsó"_s, u"Ratatouille"_s}) {
    FillRecipe(name, u"Egytálétel"_s);
    Click(Form.BitBtn2);
  }
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Rows(u"Recept").size(), 2);
  EXPECT_EQ(Rows(u"Eteltip"), QStringList{u"Egytálétel"_s});
  EXPECT_EQ(Items(Form.ComboBox1), QStringList{u"Egytálétel"_s});
  // Nothing typed for the characteristic ingredient: nothing added.
  EXPECT_TRUE(Rows(u"Jalapa").isEmpty());
}

// In each case the warning must be the only message, and the database must be unchanged.
TEST_F(Form148Test, InputsThatAreRefusedStoreNothing) {
  AddRecipe(u"Gulyás"_s, u"Leves"_s);
  struct Case {
    const char* what;
    QString name, foodType, time, difficulty, energy;
    QString message;
  };
  // Each case gives valid or empty values apart from its faulty one. Empty time and energy pass,
  // as the difficulty cases show. A gap between digits is refused, and so are 0 and a letter for
  // difficulty.
  const Case cases[] = {
      // The name is looked up first: a stored name is refused even with nothing else given.
      {"stored name",
       u"Gulyás"_s,
       {},
       {},
       {},
       {},
       u"Már szerepel ilyen nevű étel az adatbázisban !!!"_s},
      {"no name", {}, u"Leves"_s, {}, {}, {}, u"Az étel nevének megadása kötelező !!!"_s},
      {"name of spaces",
       u"   "_s,
       u"Leves"_s,
       {},
       {},
       {},
       u"Az étel nevének megadása kötelező !!!"_s},
      {"no food type",
       u"Lecsó"_s,
       u"  "_s,
       {},
       {},
       {},
       u"Az étel típusának megadása kötelező !!!"_s},
      {"time with a gap",
       u"Lecsó"_s,
       u"Leves"_s,
       u"1 2"_s,
       {},
       {},
       u"Hibás az elkészítési idő adat !!!"_s},
      {"energy with a gap",
       u"Lecsó"_s,
       u"Leves"_s,
       u"12"_s,
       {},
       u"1  2"_s,
       u"Hibás az energia tartalom adat !!!"_s},
      {"difficulty 0", u"Lecsó"_s, u"Leves"_s, {}, u"0"_s, {}, u"Hibás a nehézségi fok adat !!!"_s},
      {"difficulty a letter",
       u"Lecsó"_s,
       u"Leves"_s,
       {},
       u"x"_s,
       u"1"_s,
       u"Hibás a nehézségi fok adat !!!"_s},
  };
  // One snapshot for all cases: a write from any refused store would show up against it.
  const QStringList before = Database();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(Form.BitBtn3);  // "Elvet" empties the inputs
    FillRecipe(c.name, c.foodType);
    Type(Form.MaskEdit1, c.time);
    Type(Form.ComboBox3, c.difficulty);
    Type(Form.MaskEdit2, c.energy);
    Click(Form.BitBtn2);
    EXPECT_EQ(TakeMessages(), std::vector<TRecordedMessage>{Warning(c.message)});
    EXPECT_EQ(Database(), before);
  }
}

// Refused rows add nothing. Torles1 then warns on an empty list, and removes the current row when
// there are two.
TEST_F(Form148Test, IngredientsAreCheckedAddedAndRemovedInTheScratchList) {
  struct Case {
    const char* what;
    TIngredientRow row;
    QString message;
  };
  // A name of spaces counts as no name, and a gap between quantity digits is refused.
  const Case refused[] = {
      {"no name", {u"  "_s, u"1"_s, u"gr"_s, {}}, u"Hozzávaló nevének megadása kötelező !!!"_s},
      {"quantity with a gap", {u"Liszt"_s, u"1 2"_s, u"gr"_s, {}}, u"Hibás mennyiség adat !!!"_s},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Click(Form.BitBtn3);
    AddIngredient(c.row);
    EXPECT_EQ(TakeMessages(), std::vector<TRecordedMessage>{Warning(c.message)});
    EXPECT_TRUE(Rows(u"Recept_hv_tmp").isEmpty());
  }

  Form.Torles1->trigger();
  EXPECT_EQ(TakeMessages(),
            std::vector<TRecordedMessage>{Warning(u"Nincs felvett hozzávaló !!!"_s)});
  // Quantities typed with leading zeros are accepted.
  AddIngredient({u"Liszt"_s, u"05"_s, u"dkg"_s, {}});
  AddIngredient({u"Tojás"_s, u"002"_s, u"darab"_s, {}});
  EXPECT_EQ(Form.Label14->text(), u"2"_s);
  // The grid's current ingredient goes: the one added last.
  EXPECT_EQ(Data().tbl_Recept_hv_tmp.FieldByName(u"HV_NEV").AsString(), u"Tojás");
  // trigger() runs the action as the context menu would.
  Form.Torles1->trigger();
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Form.Label14->text(), u"1"_s);
  ASSERT_EQ(Rows(u"Recept_hv_tmp").size(), 1);
  EXPECT_TRUE(Rows(u"Recept_hv_tmp").front().contains(u"Liszt"_s));
}

// Each of the three ways out is tried with a filled form and one scratch ingredient.
TEST_F(Form148Test, DroppingOrClosingEmptiesTheScratchListAndStoresNothing) {
  AddRecipe(u"Gulyás"_s, u"Leves"_s, {{u"Hús"_s, u"1"_s, u"kg"_s, {}}});
  const QStringList before = Database();
  for (const char* how : {"Elvet", "Befejezés", "Escape"}) {
    SCOPED_TRACE(how);
    Form.show();
    FillRecipe(u"Lecsó"_s, u"Főzelék"_s);
    AddIngredient({u"Paprika"_s, u"5"_s, u"darab"_s, {}});
    ASSERT_EQ(Rows(u"Recept_hv_tmp").size(), 1);
    // BitBtn3 keeps the window open and empties it; BitBtn1 and Escape close it.
    if (std::string_view(how) == "Elvet") {
      Click(Form.BitBtn3);
      EXPECT_TRUE(Form.Edit1->text().isEmpty());
      EXPECT_EQ(Form.Label14->text(), u"0"_s);
    } else if (std::string_view(how) == "Befejezés") {
      Click(Form.BitBtn1);
      EXPECT_FALSE(Form.isVisible());
    } else {
      QTest::keyClick(Form.Edit1, Qt::Key_Escape);
      EXPECT_FALSE(Form.isVisible());
    }
    // Whichever way is taken, the scratch list is emptied and nothing is stored.
    EXPECT_TRUE(Rows(u"Recept_hv_tmp").isEmpty());
    EXPECT_EQ(Database(), before);
  }
  EXPECT_TRUE(TakeMessages().empty());
}

// Each write of the store is made to fail in turn, with a check after each failure, until a click
// goes through.
TEST_F(Form148Test, AFailingWriteLeavesNoPartOfTheRecipeStored) {
  AddRecipe(u"Gulyás"_s, u"Leves"_s);
  FillRecipe(u"Lecsó"_s, u"Főzelék"_s);
  Type(Form.ComboBox2, u"Paprika"_s);
  AddIngredient({u"Paprika"_s, u"5"_s, u"darab"_s, {}});
  AddIngredient({u"Paradicsom"_s, u"3"_s, u"darab"_s, {}});
  const QStringList before = Database();

  // The recipe, its two ingredients, two lookup values and the commit.
  const int writes = FailEachWriteInTurn(
      Form.Store(), u"The disk is full", [&] { Click(Form.BitBtn2); },
      [&](int) {
        // A failing write appears as one error message carrying the failure's text.
        const std::vector<TRecordedMessage> error = {{widgets::mkError, {}, u"The disk is full"_s}};
        EXPECT_EQ(TakeMessages(), error);
        // Whichever write fails, the tables are as in the snapshot, so the earlier writes are
        // undone too.
        EXPECT_EQ(Database(), before);
        EXPECT_EQ(Main().Counter(), 1);
        // Everything is kept for another try.
        EXPECT_EQ(Form.Edit1->text(), u"Lecsó"_s);
        EXPECT_EQ(Rows(u"Recept_hv_tmp").size(), 2);
        // The recipe table is left in browse state, not in insert.
        EXPECT_EQ(Data().tbl_Recept.State(), data::dsBrowse);
      });
  // Six writes: the recipe, two ingredients, the new Főzelék, the new Paprika and the commit.
  EXPECT_EQ(writes, 6);
  EXPECT_TRUE(TakeMessages().empty());
  // After the last failing round the store goes through once.
  EXPECT_EQ(Rows(u"Recept").size(), 2);
  EXPECT_EQ(IngredientsOf(u"Lecsó"_s).size(), 2);
  EXPECT_EQ(Rows(u"Eteltip"), (QStringList{u"Főzelék"_s, u"Leves"_s}));
  EXPECT_EQ(Main().Counter(), 2);
}

}  // namespace
}  // namespace kx
