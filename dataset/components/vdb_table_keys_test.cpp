// Index order, key searches, ranges and emptying of the table component.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset/components/components_test_support.h"
#include "dataset/components/vdb_table.h"
#include "dataset/components/velmora_errors.h"
#include "platform/data/data_source.h"
#include "platform/data/field_data_link.h"

namespace kx::dataset {
namespace {

using testing::ComponentsFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MessageOf;

// Wraps a UTF-16 literal as a field value for the key lists.
data::TFieldValue Text(const char16_t* text) {
  return data::TFieldValue{std::u16string(text)};
}

class TableKeysTest : public ComponentsFixture {
 protected:
  // Opens Recept ordered by NEV, and adds six recipes out of order with their ingredient in
  // JALAPA. It then goes to the first record in that order.
  TVdbTable& Recipes() {
    TVdbTable& table = OpenTable(u"Recept", u"NEV");
    struct Row {
      const char16_t* name;
      const char16_t* ingredient;
    } rows[] = {{u"Zserbó", u"Dió"},
                {u"Cukros kalács", u"Liszt"},
                {u"Csirkepaprikás", u"Csirke"},
                {u"Gulyásleves", u"Marhahús"},
                {u"Cigánypecsenye", u"Sertéshús"},
                {u"Almás rétes", u"Alma"}};
    for (const Row& row : rows) AddRecord(table, {{u"NEV", row.name}, {u"JALAPA", row.ingredient}});
    table.First();
    return table;
  }
  // The NEV text of the current record.
  static std::u16string Name(TVdbTable& table) { return table.FieldByName(u"NEV").AsString(); }
};

TEST_F(TableKeysTest, FindKeyFindsExactlyAndLeavesTheRecordWhenTheKeyIsMissing) {
  TVdbTable& table = Recipes();
  EXPECT_TRUE(table.FindKey({Text(u"Gulyásleves")}));
  EXPECT_EQ(Name(table), u"Gulyásleves");
  // "Gulyás" is only a prefix of a key, so the exact search fails and Gulyásleves stays current.
  EXPECT_FALSE(table.FindKey({Text(u"Gulyás")}));
  EXPECT_EQ(Name(table), u"Gulyásleves");
  table.SetKey();
  table.FieldByName(u"NEV").SetAsString(u"Zserbó");
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(Name(table), u"Zserbó");
  // Cancelling key editing keeps the key as it was.
  table.EditKey();
  table.FieldByName(u"NEV").SetAsString(u"Almás rétes");
  // Cancel drops the typed "Almás rétes", so the lookup key is still Zserbó.
  table.Cancel();
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(Name(table), u"Zserbó");
}

// A control bound to the table shows the key while it is being filled, and the current
// record again once the search is over, also when it found nothing.
TEST_F(TableKeysTest, BoundControlsShowTheCurrentRecordAgainAfterAFailedSearch) {
  TVdbTable& table = Recipes();
  // The current record is Gulyásleves before the control is bound.
  ASSERT_TRUE(table.FindKey({Text(u"Gulyásleves")}));
  data::TDataSource source;
  source.SetDataSet(&table);
  data::TFieldDataLink link;
  std::u16string shown;
  // Records the text the control would show on each data change.
  link.OnDataChange = [&shown](data::TFieldDataLink& l) {
    shown = l.Field() != nullptr ? l.Field()->AsString() : u"";
  };
  link.SetDataSource(&source);
  link.SetFieldName(u"NEV");
  EXPECT_EQ(shown, u"Gulyásleves");
  // Halászlé is not in the table; after the failed search the control shows Gulyásleves again.
  EXPECT_FALSE(table.FindKey({Text(u"Halászlé")}));
  EXPECT_EQ(shown, u"Gulyásleves");
  table.EditKey();
  // Cancelling key editing also brings the record back into the control.
  table.Cancel();
  EXPECT_EQ(shown, u"Gulyásleves");
}

TEST_F(TableKeysTest, FindNearestFollowsTheHungarianOrderLetterByLetter) {
  TVdbTable& table = Recipes();
  struct Case {
    const char16_t* typed;
    const char16_t* found;
  } cases[] = {
      {u"C", u"Cigánypecsenye"}, {u"Cs", u"Csirkepaprikás"}, {u"Cu", u"Cukros kalács"},
      {u"G", u"Gulyásleves"},    {u"Zsz", u"Zserbó"},        {u"", u"Almás rétes"},
      {u"Ö", u"Zserbó"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.typed));
    table.FindNearest({Text(c.typed)});
    EXPECT_EQ(Name(table), c.found);
  }
}

TEST_F(TableKeysTest, KeySearchesNeedAnIndexOfEnoughFields) {
  TVdbTable& table = Recipes();
  EXPECT_EQ(MessageOf([&] {
              // Two values against the one-field NEV index raise before any search.
              table.FindKey({Text(u"a"), Text(u"b")});
            }),
            "tbl_Recept: Active index has only 1 fields");
  // An empty name drops the index, so the next two calls show the two different no-index messages.
  table.SetIndexName(u"");
  EXPECT_EQ(MessageOf([&] { table.FindKey({Text(u"a")}); }),
            "tbl_Recept: GotoKey needs an active index");
  EXPECT_EQ(MessageOf([&] { table.FindNearest({Text(u"a")}); }),
            "tbl_Recept: This operation requires an active index.");
  // An unknown index is refused even though the table is open.
  EXPECT_EQ(MessageOf([&] { table.SetIndexName(u"NINCS"); }),
            "tbl_Recept: The index NINCS does not exist");
}

TEST_F(TableKeysTest, ChangingTheIndexKeepsTheRecordAndTheSameIndexDoesNothing) {
  TVdbTable& table = Recipes();
  ASSERT_TRUE(table.FindKey({Text(u"Gulyásleves")}));
  int changes = 0;
  data::TDataSource source(&table);
  source.OnDataChange = [&](data::TDataSource&, data::TField*) { ++changes; };
  // NEV is already the index, so no data change is reported.
  table.SetIndexName(u"NEV");
  EXPECT_EQ(changes, 0);
  // The ".vdbi" extension is ignored: the order becomes JALAPA, and Gulyásleves stays current.
  table.SetIndexName(u"JALAPA.vdbi");
  EXPECT_GT(changes, 0);
  EXPECT_EQ(Name(table), u"Gulyásleves");
  EXPECT_THAT(Values(table, u"JALAPA"),
              ElementsAre(u"Alma", u"Csirke", u"Dió", u"Liszt", u"Marhahús", u"Sertéshús"));
  // A field list clears IndexName, and key searches still work through the index that serves NEV.
  table.SetIndexFieldNames(u"NEV");
  EXPECT_TRUE(table.IndexName().empty());
  EXPECT_TRUE(table.FindKey({Text(u"Zserbó")}));

  std::vector<std::u16string> names;
  // The table is open here, so the names come from the descriptors read at opening, in the
  // engine's order.
  table.GetIndexNames(names);
  EXPECT_THAT(names, ElementsAre(u"NEV", u"JALAPA"));
}

TEST_F(TableKeysTest, RangesRestrictToTheKeysBetweenTheBounds) {
  TVdbTable& table = Recipes();
  // "Cz" as the upper bound still admits names beginning "Cu", since one field is fixed at each
  // end.
  table.SetRange({Text(u"C")}, {Text(u"Cz")});
  EXPECT_THAT(Values(table, u"NEV"), ElementsAre(u"Cigánypecsenye", u"Cukros kalács"));
  table.SetRangeStart();
  table.FieldByName(u"NEV").SetAsString(u"Cs");
  table.SetRangeEnd();
  // Bounds typed into the buffers: "H" as the upper bound keeps Gulyásleves.
  table.FieldByName(u"NEV").SetAsString(u"H");
  table.ApplyRange();
  EXPECT_THAT(Values(table, u"NEV"), ElementsAre(u"Csirkepaprikás", u"Gulyásleves"));
  table.Last();
  // The last record of the range is Gulyásleves, and it stays current once the range is gone.
  table.CancelRange();
  EXPECT_EQ(Name(table), u"Gulyásleves");
  EXPECT_EQ(table.RecordCount(), 6);
}

TEST_F(TableKeysTest, EmptyTableEmptiesOpenAndClosedTables) {
  TVdbTable& table = Recipes();
  // An open table stays open after emptying.
  table.EmptyTable();
  EXPECT_TRUE(table.Active());
  EXPECT_TRUE(table.IsEmpty());
  AddRecord(table, {{u"NEV", u"Lecsó"}});
  table.Close();
  // A closed table is emptied and left closed; reopening shows no records.
  table.EmptyTable();
  EXPECT_FALSE(table.Active());
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);

  table.Close();
  // ReadOnly can be set only while closed. The read-only table then raises instead of emptying.
  table.SetReadOnly(true);
  table.Open();
  try {
    table.EmptyTable();
    FAIL() << "a read-only table was emptied";
  } catch (const EVelmoraError& e) {
    EXPECT_THAT(ToUtf8(e.Message()), HasSubstr("Emptying table Recept: The database table is "
                                               "read-only"));
  }
}

}  // namespace
}  // namespace kx::dataset
