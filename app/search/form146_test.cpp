/*
 * Tests the filter window in two layers. The free functions FilterCondition and IsFilterOperator
 * are checked directly. Through the Form146Test fixture, the real main window is opened on a
 * six-recipe database, the filter window's lines are driven as a user would, and Beállít is
 * pressed. The fixture then checks tbl_Recept's Filter and Filtered, the status label, and the
 * main window's list and counter. The cases of one test run in turn on the same window and table,
 * so each case sets every line again with SetLine rather than relying on the previous state.
 */
#include "app/search/form146.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/search/filter_condition.h"
#include "app/testing/window_test.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_lookup_combo_box.h"
#include "platform/widgets/message_box_recorder.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TestRecipe;
using testing::TProgram;
using testing::TRecipeDirectory;
using widgets::mkShow;
using widgets::TRecordedMessage;

// Unticked lines add nothing. Two ticked lines are joined with " and ". Each value is wrapped in
// single quotes with inner quotes doubled, so "Anyu 'kedvence'" becomes 'Anyu ''kedvence'''. A
// null value gives empty quotes after the comparison.
TEST(FilterConditionTest, TheTickedLinesMakeTheCondition) {
  const struct {
    const char* what;
    TFilterLine first, second;
    std::u16string condition;
  } cases[] = {
      {"neither", {false, u"="_s, u"Hús"_s}, {false, u"="_s, u"Leves"_s}, u""},
      {"first", {true, u"="_s, u"Hús"_s}, {false, u"<"_s, u"Leves"_s}, u"JALAPA='Hús'"},
      {"second", {false, u"="_s, u"Hús"_s}, {true, u"<>"_s, u"Leves"_s}, u"ETELTIP<>'Leves'"},
      {"both",
       {true, u">="_s, u"Hús"_s},
       {true, u"="_s, u"Leves"_s},
       u"JALAPA>='Hús' and ETELTIP='Leves'"},
      {"quotes doubled", {true, u"="_s, u"Anyu 'kedvence'"_s}, {}, u"JALAPA='Anyu ''kedvence'''"},
      {"nothing chosen", {true, u"<="_s, QString()}, {}, u"JALAPA<=''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterCondition(c.first, c.second), c.condition) << c.what;
  }
}

// Matching is exact: a leading or trailing space, a doubled sign, the reversed "=>" or "!=" are
// all rejected, as is an empty text.
TEST(FilterConditionTest, OnlyTheSixComparisonsAreComparisons) {
  for (const QString& good : {u"="_s, u"<"_s, u">"_s, u"<="_s, u">="_s, u"<>"_s}) {
    EXPECT_TRUE(IsFilterOperator(good)) << good.toStdString();
  }
  for (const QString& bad : {QString(), u" ="_s, u"= "_s, u"=="_s, u"=>"_s, u"!="_s, u"like"_s}) {
    EXPECT_FALSE(IsFilterOperator(bad)) << bad.toStdString();
  }
}

// Main ingredients take four distinct values and food types three, which the list counts at the
// end of the window test rely on. "Anyu'" and "Anyu'féle" check that a quoted value matches whole
// and not as a beginning.
std::vector<TSampleRecipe> FilterRecipes() {
  return {
      TestRecipe(u"Gulyásleves", u"Leves", u"Hús"),
      TestRecipe(u"Zöldségleves", u"Leves", u"Zöldség"),
      TestRecipe(u"Pörkölt", u"Főétel", u"Hús"),
      TestRecipe(u"Lecsó", u"Főétel", u"Zöldség"),
      TestRecipe(u"Pite", u"Desszert", u"Anyu'"),
      TestRecipe(u"Rétes", u"Desszert", u"Anyu'féle"),
  };
}

class Form146Test : public testing::TWindowTest {
 protected:
  Form146Test() : TWindowTest(testing::TDatabaseContent::Of(FilterRecipes())) {}
  void SetUp() override {
    // Start shows the main window, which opens the tables; the filter window is then shown
    // non-modally so its widgets can be clicked without exec blocking the test.
    P->Start();
    Form146.show();
  }
  // Sets a line as the user does: ticks it, types the comparison and chooses the value.
  void SetLine(QCheckBox* check, QComboBox* comparison, widgets::TDBLookupComboBox* values,
               bool ticked, const QString& op, const QString& value) {
    check->setChecked(ticked);
    // Selecting first makes the typed comparison replace the previous text instead of being
    // appended to it.
    comparison->lineEdit()->selectAll();
    testing::TypeText(comparison->lineEdit(), op);
    // The list is filled from its source before findText; for a null value findText gives -1,
    // which leaves no item chosen.
    values->UpdateList();
    values->setCurrentIndex(values->findText(value));
  }
  void Apply(bool on) {
    // The radio button is clicked before Beállít, because the tests expect the choice of on or off
    // to take effect when Beállít is pressed.
    QTest::mouseClick(on ? Form146.RadioButton1 : Form146.RadioButton2, Qt::LeftButton);
    QTest::mouseClick(Form146.BitBtn1, Qt::LeftButton);
  }
  // The recipes the main window's list shows, checked against the counter.
  std::vector<std::u16string> Shown() {
    const std::vector<std::u16string> names = P->Names();
    // Every call also checks that the counter on the main window equals the number of names
    // listed.
    EXPECT_EQ(P->Form144.Counter(), static_cast<int>(names.size()));
    return names;
  }

  TForm146 Form146{P->DataModule2, P->Form144, &P->Form144};
};

TEST_F(Form146Test, TheWindowHasItsTwoLinesAndSwitches) {
  EXPECT_EQ(Form146.windowTitle(), u"Étel receptek szűrése:"_s);
  EXPECT_EQ(Form146.BitBtn1->text(), u"Beállít"_s);
  EXPECT_EQ(Form146.BitBtn1->toolTip(), u"Szűrési feltétel beállítása !"_s);
  EXPECT_EQ(Form146.Label1->text(), u"Szűrés"_s);
  EXPECT_EQ(Form146.Label2->text(), u"Kikapcsolva"_s);
  EXPECT_EQ(Form146.BitBtn2->text(), u"Befejezés"_s);
  EXPECT_EQ(Form146.CheckBox1->text(), u"Jellemző hozzávaló - >"_s);
  EXPECT_EQ(Form146.CheckBox2->text(), u"Étel típus - >"_s);
  EXPECT_TRUE(Form146.RadioButton2->isChecked());
  for (QComboBox* box : {Form146.ComboBox1, Form146.ComboBox2}) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(items, (QStringList{u"="_s, u"<"_s, u">"_s, u"<="_s, u">="_s, u"<>"_s}));
    EXPECT_TRUE(box->isEditable());
  }
  Form146.DBLookupComboBox1->UpdateList();
  // Four distinct characteristic ingredients and three food types come from FilterRecipes, one
  // list entry each.
  EXPECT_EQ(Form146.DBLookupComboBox1->count(), 4);
  Form146.DBLookupComboBox2->UpdateList();
  EXPECT_EQ(Form146.DBLookupComboBox2->count(), 3);
}

// The expected lists are in name order. "both lines" shows that the comparison is on text:
// "Zöldség" >= "Hús", so both soups pass.
TEST_F(Form146Test, BeallitFiltersByTheTickedLinesAndTheCounterFollows) {
  const struct {
    const char* what;
    bool tick1;
    QString op1, value1;
    bool tick2;
    QString op2, value2;
    std::u16string filter;
    std::vector<std::u16string> shown;
  } cases[] = {
      {"first line",
       true,
       u"="_s,
       u"Hús"_s,
       false,
       u"="_s,
       u"Leves"_s,
       u"JALAPA='Hús'",
       {u"Gulyásleves", u"Pörkölt"}},
      {"second line",
       false,
       u"="_s,
       u"Hús"_s,
       true,
       u"<>"_s,
       u"Leves"_s,
       u"ETELTIP<>'Leves'",
       {u"Lecsó", u"Pite", u"Pörkölt", u"Rétes"}},
      {"both lines",
       true,
       u">="_s,
       u"Hús"_s,
       true,
       u"="_s,
       u"Leves"_s,
       u"JALAPA>='Hús' and ETELTIP='Leves'",
       {u"Gulyásleves", u"Zöldségleves"}},
      {"a quote matches exactly",
       true,
       u"="_s,
       u"Anyu'"_s,
       false,
       u"="_s,
       QString(),
       u"JALAPA='Anyu'''",
       {u"Pite"}},
      {"neither line: all",
       false,
       u"="_s,
       u"Hús"_s,
       false,
       u"="_s,
       u"Leves"_s,
       u"",
       {u"Gulyásleves", u"Lecsó", u"Pite", u"Pörkölt", u"Rétes", u"Zöldségleves"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLine(Form146.CheckBox1, Form146.ComboBox1, Form146.DBLookupComboBox1, c.tick1, c.op1,
            c.value1);
    SetLine(Form146.CheckBox2, Form146.ComboBox2, Form146.DBLookupComboBox2, c.tick2, c.op2,
            c.value2);
    // Every case switches filtering on, so the label must read "Bekapcsolva" whatever the lines
    // hold; an empty condition with filtering on still shows all six recipes.
    Apply(true);
    EXPECT_EQ(P->DataModule2.tbl_Recept.Filter(), c.filter);
    EXPECT_TRUE(P->DataModule2.tbl_Recept.Filtered());
    EXPECT_EQ(Form146.Label2->text(), u"Bekapcsolva"_s);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(P->Form144.DBGrid1->model()->rowCount(), static_cast<int>(c.shown.size()));
    // After filtering, the current record is the first recipe that passes.
    EXPECT_EQ(P->CurrentName(), c.shown.front());  // the first that passes
  }
  // None of the cases may raise a message box.
  EXPECT_TRUE(Boxes.Messages().empty());
}

// Switching off clears Filtered but leaves the condition text in the table, and the window keeps
// both its lines and the on or off choice across hiding and showing.
TEST_F(Form146Test, KikapcsolvaRestoresTheFullCountAndKeepsTheCondition) {
  SetLine(Form146.CheckBox1, Form146.ComboBox1, Form146.DBLookupComboBox1, true, u"="_s,
          u"Zöldség"_s);
  Apply(true);
  ASSERT_EQ(Shown(), (std::vector<std::u16string>{u"Lecsó", u"Zöldségleves"}));

  Apply(false);
  EXPECT_FALSE(P->DataModule2.tbl_Recept.Filtered());
  EXPECT_EQ(P->DataModule2.tbl_Recept.Filter(), u"JALAPA='Zöldség'");
  EXPECT_EQ(Form146.Label2->text(), u"Kikapcsolva"_s);
  EXPECT_EQ(Shown().size(), 6u);

  // Shown again, the window tells that filtering is off and keeps its lines.
  Form146.hide();
  // Hiding and showing again stands for the user reopening the window; the radio buttons must then
  // reflect that filtering is off.
  Form146.show();
  EXPECT_TRUE(Form146.RadioButton2->isChecked());
  EXPECT_TRUE(Form146.CheckBox1->isChecked());
  EXPECT_EQ(Form146.DBLookupComboBox1->currentText(), u"Zöldség"_s);
  Apply(true);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"Lecsó", u"Zöldségleves"}));

  Form146.hide();
  Form146.show();
  // After filtering is switched on again, reopening must show the "on" radio button checked.
  EXPECT_TRUE(Form146.RadioButton1->isChecked());
  EXPECT_EQ(Form146.Label2->text(), u"Bekapcsolva"_s);
}

// A valid filter is set up first, so the test can show that a refused comparison leaves that
// filter and its two recipes untouched.
TEST_F(Form146Test, AComparisonTypedWrongIsRefusedAndChangesNothing) {
  SetLine(Form146.CheckBox1, Form146.ComboBox1, Form146.DBLookupComboBox1, true, u"="_s, u"Hús"_s);
  Apply(true);
  for (const bool firstLine : {true, false}) {
    SCOPED_TRACE(firstLine ? "first line" : "second line");
    Boxes.Clear();
    if (firstLine) {
      // "=>" is rejected on the first line alone.
      SetLine(Form146.CheckBox1, Form146.ComboBox1, Form146.DBLookupComboBox1, true, u"=>"_s,
              u"Zöldség"_s);
    } else {
      SetLine(Form146.CheckBox1, Form146.ComboBox1, Form146.DBLookupComboBox1, true, u"="_s,
              u"Zöldség"_s);
      // The first line is valid here and only the second carries "= " with a trailing space, which
      // must still refuse the whole condition.
      SetLine(Form146.CheckBox2, Form146.ComboBox2, Form146.DBLookupComboBox2, true, u"= "_s,
              u"Leves"_s);
    }
    Apply(true);
    EXPECT_EQ(Boxes.Messages(),
              (std::vector<TRecordedMessage>{{mkShow, u"Figyelem:"_s, u"Hibás a reláció !!!"_s}}));
    EXPECT_EQ(P->DataModule2.tbl_Recept.Filter(), u"JALAPA='Hús'");
    EXPECT_EQ(Shown().size(), 2u);
  }
  // An unticked line's comparison is not looked at; nor are comparisons when switching off.
  Boxes.Clear();
  // The second line still holds "= ", but once it is unticked Beállít succeeds using only the
  // first line.
  Form146.CheckBox2->setChecked(false);
  Apply(true);
  EXPECT_EQ(P->DataModule2.tbl_Recept.Filter(), u"JALAPA='Zöldség'");
  Form146.CheckBox2->setChecked(true);
  // With the faulty line ticked again, switching off must neither validate it nor show a message.
  Apply(false);
  EXPECT_FALSE(P->DataModule2.tbl_Recept.Filtered());
  EXPECT_TRUE(Boxes.Messages().empty());
}

}  // namespace
}  // namespace kx
