/*
 * Tests a data-bound combo box and a lookup combo box against an in-memory recipe table and a
 * lookup table of food types. It also tests the free FillItems helper, which copies one field of
 * every record into a QComboBox. The fixture fills both tables and binds both boxes to the
 * recipes' ETELTIP field. It shows the window active so that focus changes and key clicks reach
 * the widgets; moving the focus to the plain input is what makes a box write typed text into the
 * field. Tests drive the datasets directly (Open, Next, Post, Close) and check what each box
 * shows, what it wrote into the record and the dataset's state.
 */
#include "platform/widgets/db_combo_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "platform/widgets/db_lookup_combo_box.h"
#include "platform/widgets/recipe_table_test_support.h"

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;
using testing::TMemoryDataSet;
using testing::TRecipeTable;

// Collects the item texts in index order, so that a whole list can be compared in one assertion.
QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

// The recipes and the lookup table of food types (in ETELTIP order), with a combo box and
// a lookup list bound to the recipes' ETELTIP, and a plain input to move the focus to.
class ComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added in this order, these are the records StoredType reads back as 1 and 2.
    R.Add(u"Gulyásleves", u"Leves");
    R.Add(u"Rakott krumpli", u"Főétel");
    // With ETELTIP as the index field the rows are read sorted, so these three come back as
    // Desszert, Főétel, Leves rather than in the order added.
    Types.SetIndexField(u"ETELTIP");
    for (const char16_t* type : {u"Leves", u"Desszert", u"Főétel"}) {
      Types.AddRow({std::u16string(type)});
    }
    // The lookup table stays closed until a test opens it, which lets a test check the empty
    // lookup list.
    TypeSource.SetDataSet(&Types);

    // The layout belongs to the window, and adding the widgets reparents them to it, so the
    // pointers created below are freed with the window.
    auto* const layout = new QVBoxLayout(&FWindow);
    for (QWidget* w : std::initializer_list<QWidget*>{FCombo, FLookup, FOther}) {
      layout->addWidget(w);
    }
    // The plain box keeps its own fixed list in a different order from the lookup table, so Down
    // from Főétel lands on Desszert here.
    FCombo->addItems({u"Leves"_s, u"Főétel"_s, u"Desszert"_s});
    FCombo->SetDataSource(&R.Source);
    FCombo->SetDataField(u"ETELTIP"_s);
    FLookup->SetListSource(&TypeSource);
    FLookup->SetKeyField(u"ETELTIP"_s);
    FLookup->SetDataSource(&R.Source);
    FLookup->SetDataField(u"ETELTIP"_s);
    // Focus and simulated keys need an active window, so nothing below means anything if showing
    // fails.
    ASSERT_TRUE(testing::ShowActive(FWindow));
  }
  // Reads the posted value of a record by id, not the edit buffer, so it shows only what a post
  // has stored.
  QString StoredType(int32_t id) {
    return ToQString(std::get<std::u16string>(R.Table.StoredValue(id, u"ETELTIP")));
  }

  TRecipeTable R;
  TMemoryDataSet Types{{{u"ETELTIP", data::ftString, 20}}};
  data::TDataSource TypeSource;
  QWidget FWindow;
  TDBComboBox* const FCombo = new TDBComboBox;
  TDBLookupComboBox* const FLookup = new TDBLookupComboBox;
  QLineEdit* const FOther = new QLineEdit;
};

TEST_F(ComboBoxTest, FillItemsReadsEveryRecordInOrderAndLeavesTheDatasetWhereItWas) {
  QComboBox box;
  box.setEditable(true);
  box.setEditText(u"Leves"_s);
  // A closed dataset gives false before anything is read.
  EXPECT_FALSE(FillItems(box, Types, u"ETELTIP"_s));  // closed
  Types.Open();
  // Last leaves the dataset on Leves, the last in index order; the check of the field below shows
  // that FillItems brings it back there after reading every record.
  Types.Last();
  ASSERT_TRUE(FillItems(box, Types, u"ETELTIP"_s));
  EXPECT_EQ(Items(box), (QStringList{u"Desszert"_s, u"Főétel"_s, u"Leves"_s}));
  // The edit text typed before the fill survives it.
  EXPECT_EQ(box.currentText(), u"Leves"_s);
  EXPECT_EQ(Types.FieldByName(u"ETELTIP").AsString(), u"Leves");
  // An unknown field is an error thrown, not a false result.
  EXPECT_THROW(FillItems(box, Types, u"NINCS"_s), data::EDatabaseError);

  // Moving an edited dataset would post it: nothing is read.
  Types.Append();
  Types.FieldByName(u"ETELTIP").SetAsString(u"Saláta");
  EXPECT_FALSE(FillItems(box, Types, u"ETELTIP"_s));
  // The three items read earlier stay, and the insert is still pending.
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(Types.State(), data::dsInsert);
}

TEST_F(ComboBoxTest, TheComboBoxShowsTheFieldAndTypingOrChoosingWritesIt) {
  R.Table.Open();
  EXPECT_EQ(FCombo->currentText(), u"Leves"_s);
  R.Table.Next();
  EXPECT_EQ(FCombo->currentText(), u"Főétel"_s);

  // Choosing the next item of the list.
  FCombo->setFocus();
  // Down selects the next item of the box's own list, and that choice alone puts the recipes into
  // edit state.
  QTest::keyClick(FCombo, Qt::Key_Down);
  EXPECT_EQ(FCombo->currentText(), u"Desszert"_s);
  EXPECT_EQ(R.Table.State(), data::dsEdit);
  R.Table.Post();
  EXPECT_EQ(StoredType(2), u"Desszert"_s);

  // Typing a text of no item.
  FCombo->lineEdit()->selectAll();
  QTest::keyClicks(FCombo->lineEdit(), u"Egytal"_s);
  // Leaving the box writes the typed text into the field, though it is not posted yet.
  FOther->setFocus();
  EXPECT_EQ(R.Field(u"ETELTIP").AsString(), u"Egytal");
  // Moving the dataset posts the pending edit first, then the box follows to record 1's Leves.
  R.Table.Prior();  // posts
  EXPECT_EQ(StoredType(2), u"Egytal"_s);
  EXPECT_EQ(FCombo->currentText(), u"Leves"_s);

  // A box without typing shows the item of the value, none for another value.
  FCombo->SetEditable(false);
  EXPECT_EQ(FCombo->currentIndex(), 0);
  R.Table.Next();
  // Record 2 now holds Egytal, which matches no item, so a non-editable box selects nothing.
  EXPECT_EQ(FCombo->currentIndex(), -1);
}

TEST_F(ComboBoxTest, AReadOnlyBoxOnlyShows) {
  R.Table.Open();
  FCombo->SetReadOnly(true);
  FLookup->SetReadOnly(true);
  Types.Open();
  // Gives the lookup box the chance to read the newly opened lookup table before the keys are
  // sent.
  QApplication::processEvents();
  for (QComboBox* box : std::initializer_list<QComboBox*>{FCombo, FLookup}) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    // Alt+Down would normally open the popup; a read-only box neither opens it nor changes the
    // item.
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(box->currentText(), u"Leves"_s) << (box == FCombo ? "combo" : "lookup");
    EXPECT_FALSE(box->view()->isVisible());
  }
  QTest::keyClicks(FCombo->lineEdit(), u"x"_s);
  EXPECT_EQ(FCombo->currentText(), u"Leves"_s);
  EXPECT_EQ(R.Table.State(), data::dsBrowse);
}

TEST_F(ComboBoxTest, TheLookupListOffersTheLookupTableAndWritesTheChosenKey) {
  R.Table.Open();
  EXPECT_EQ(FLookup->count(), 0);  // the lookup table is closed
  Types.Open();
  QApplication::processEvents();
  EXPECT_EQ(Items(*FLookup), (QStringList{u"Desszert"_s, u"Főétel"_s, u"Leves"_s}));
  EXPECT_EQ(FLookup->currentText(), u"Leves"_s);
  R.Table.Next();
  EXPECT_EQ(FLookup->KeyValue(), u"Főétel"_s);

  FLookup->setFocus();
  // Up goes from Főétel to Desszert, the prior item in the sorted lookup list, and writes its key
  // into the recipe's field.
  QTest::keyClick(FLookup, Qt::Key_Up);
  EXPECT_EQ(FLookup->KeyValue(), u"Desszert"_s);
  EXPECT_EQ(R.Table.State(), data::dsEdit);
  FOther->setFocus();
  EXPECT_EQ(R.Field(u"ETELTIP").AsString(), u"Desszert");
  R.Table.Post();
  EXPECT_EQ(StoredType(2), u"Desszert"_s);
  EXPECT_EQ(Types.FieldByName(u"ETELTIP").AsString(), u"Desszert");  // where it was
}

TEST_F(ComboBoxTest, TheLookupListFollowsChangesOfTheLookupTable) {
  Types.Open();
  R.Table.Open();
  // A value added while the list is edited is read once it is posted.
  Types.Append();
  Types.FieldByName(u"ETELTIP").SetAsString(u"Saláta");
  QApplication::processEvents();
  // While the lookup table is inserting, the unposted value is not read, so the list keeps its
  // three items.
  EXPECT_EQ(FLookup->count(), 3);
  Types.Post();
  QApplication::processEvents();
  // After the post Saláta appears in its sorted place at the end, and the current recipe's Leves
  // stays selected.
  EXPECT_EQ(Items(*FLookup), (QStringList{u"Desszert"_s, u"Főétel"_s, u"Leves"_s, u"Saláta"_s}));
  EXPECT_EQ(FLookup->currentText(), u"Leves"_s);

  // Opening the list reads it at once.
  Types.AddRow({std::u16string(u"Bableves")});
  Types.Refresh();
  // Opening the popup rereads the list right away, with no event processing, so the newly added
  // Bableves already sorts first.
  FLookup->showPopup();
  EXPECT_EQ(FLookup->itemText(0), u"Bableves"_s);
  FLookup->hidePopup();

  Types.Close();
  QApplication::processEvents();
  EXPECT_EQ(FLookup->count(), 0);
  // A closed lookup table leaves no items and no key, even though the recipe still holds a value.
  EXPECT_EQ(FLookup->KeyValue(), QString());
}

TEST(LookupComboBoxTest, UnboundItIsAChoiceOfKeysShownByTheListField) {
  TMemoryDataSet units({{u"KOD", data::ftString, 5}, {u"NEV", data::ftString, 20}});
  units.AddRow({std::u16string(u"ev"), std::u16string(u"evőkanál")});
  units.AddRow({std::u16string(u"gr"), std::u16string(u"gramm")});
  data::TDataSource source(&units);
  units.Open();
  TDBLookupComboBox box;
  ASSERT_TRUE(testing::ShowActive(box));
  box.SetListSource(&source);
  box.SetKeyField(u"KOD"_s);
  // The key field KOD is what is read and written, while the list field NEV is what is shown.
  box.SetListField(u"NEV"_s);
  // Without a bound data source nothing triggers a read here, so the list is filled explicitly.
  box.UpdateList();
  EXPECT_EQ(Items(box), (QStringList{u"evőkanál"_s, u"gramm"_s}));
  EXPECT_EQ(box.KeyValue(), QString());

  box.SetKeyValue(u"gr"_s);
  EXPECT_EQ(box.currentText(), u"gramm"_s);
  QTest::keyClick(&box, Qt::Key_Up);
  EXPECT_EQ(box.KeyValue(), u"ev"_s);
  // A key missing from the list selects nothing, and the box then reports no key at all.
  box.SetKeyValue(u"nincs"_s);
  EXPECT_EQ(box.currentIndex(), -1);
  EXPECT_EQ(box.KeyValue(), QString());
}

}  // namespace
}  // namespace kx::widgets
