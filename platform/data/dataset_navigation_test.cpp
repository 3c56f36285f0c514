/*
 * Checks how a memory dataset moves its cursor through ten rows while a data link keeps a window
 * of four record buffers over it. The fixture builds the table and binds it to a data source and
 * link, and each test opens the table itself. The tests cover walking both ways, stopping at the
 * ends, empty and closed datasets, bookmarks, resizing the window, searching and filtering. Each
 * test reads the current record through the ID field.
 */
#include <gtest/gtest.h>

#include "platform/data/data_link.h"
#include "platform/data/memory_dataset_test_support.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

using testing::TMemoryDataSet;

// Ten recipes "R01".."R10" with their number in ID; a link asks for four buffers.
class Navigation : public ::testing::Test {
 protected:
  // Rows are added while the table is still closed, and the link asks for four buffers before it
  // is attached, so the window size is already set when a test opens the table.
  Navigation() : Table({{u"ID", ftInteger}, {u"NEV", ftString, 40}}) {
    for (int i = 1; i <= 10; ++i) Table.AddRow({int64_t{i}, Name(i)});
    Source.SetDataSet(&Table);
    Link.SetBufferCount(4);
    Link.SetDataSource(&Source);
  }

  // Single digits get a leading zero so every name has the same length: 7 gives "R07", 10 gives
  // "R10".
  static std::u16string Name(int i) { return FromUtf8((i < 10 ? "R0" : "R") + std::to_string(i)); }
  // Reads the active record's ID; a null value reads as 0 through TField::AsLargeInt.
  int Current() { return Table.FieldByName(u"ID").AsInteger(); }

  TMemoryDataSet Table;
  TDataSource Source;
  TDataLink Link;
};

TEST_F(Navigation, WalksEveryRecordBothWaysThroughASmallerWindow) {
  Table.Open();
  EXPECT_EQ(Table.LiveBuffers(), 5);  // four in the window and the spare
  EXPECT_TRUE(Table.Bof());
  EXPECT_FALSE(Table.Eof());
  std::vector<int> seen;
  // Walking ten records through four buffers makes the window scroll. Each step checks that no
  // more than four records are buffered and that the active buffer holds the current record.
  for (; !Table.Eof(); Table.Next()) {
    seen.push_back(Current());
    EXPECT_LE(Table.BufferedCount(), 4);
    EXPECT_EQ(Table.BufferedId(Table.ActiveIndex()), Current());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Current(), 10);  // Next at the last record sets Eof and stays
  // MoveBy returns the distance actually moved, so 0 shows the cursor cannot pass the last record.
  EXPECT_EQ(Table.MoveBy(1), 0);

  seen.clear();
  // The backward walk ends when Bof is set on record 1.
  for (; !Table.Bof(); Table.Prior()) seen.push_back(Current());
  EXPECT_EQ(seen, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Table.FieldByName(u"NEV").AsString(), u"R01");

  Table.Close();
  // Closing frees every buffer, the spare included.
  EXPECT_EQ(Table.LiveBuffers(), 0);
  EXPECT_EQ(Table.FieldCount(), 0);  // default fields go with the cursor
}

TEST_F(Navigation, FirstLastAndMoveByStopAtTheEnds) {
  Table.Open();
  Table.Last();
  EXPECT_TRUE(Table.Eof());
  EXPECT_FALSE(Table.Bof());
  EXPECT_EQ(Current(), 10);
  EXPECT_EQ(Table.ActiveIndex(), 3);  // the window holds the last four records
  // Moving five back from record 10 lands on 5.
  EXPECT_EQ(Table.MoveBy(-5), -5);
  EXPECT_EQ(Current(), 5);
  // From record 5 only five steps remain, so a request of 100 reports 5 and sets Eof.
  EXPECT_EQ(Table.MoveBy(100), 5);
  EXPECT_TRUE(Table.Eof());
  // From record 10, nine steps reach record 1, hence -9 and Bof.
  EXPECT_EQ(Table.MoveBy(-100), -9);
  EXPECT_TRUE(Table.Bof());
  EXPECT_EQ(Current(), 1);
  Table.Last();
  Table.First();
  EXPECT_TRUE(Table.Bof());
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Table.RecNo(), 1);
  Table.SetRecNo(8);
  EXPECT_EQ(Current(), 8);
  EXPECT_EQ(Table.RecNo(), 8);
  // A record number past the end (99 of 10) leaves the cursor on record 8 without raising.
  Table.SetRecNo(99);
  EXPECT_EQ(Current(), 8);
  EXPECT_EQ(Table.RecordCount(), 10);
}

// An empty dataset is at both ends at once, its fields read as null, and moving reports 0 steps.
TEST_F(Navigation, EmptyDatasetHasBothEndsAndNullFields) {
  TMemoryDataSet empty({{u"ID", ftInteger}, {u"NEV", ftString, 40}});
  empty.Open();
  EXPECT_TRUE(empty.Bof());
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_TRUE(empty.FieldByName(u"ID").IsNull());
  EXPECT_EQ(empty.FieldByName(u"NEV").AsString(), u"");
  EXPECT_EQ(empty.MoveBy(1), 0);
  empty.Last();
  EXPECT_TRUE(empty.IsEmpty());
  // With no current record the bookmark is empty.
  EXPECT_TRUE(empty.GetBookmark().empty());
  try {
    empty.Delete();
    // Reached only if Delete returns without raising.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Cannot perform this operation on an empty dataset");
  }
  empty.Edit();  // nothing to edit: a new record instead
  EXPECT_EQ(empty.State(), dsInsert);
}

TEST_F(Navigation, ClosedDatasetRefusesNavigationAndNamesItself) {
  // The dataset's name prefixes each error message, as the expected texts show.
  Table.SetName(u"tbl_Recept");
  try {
    // Navigating before Open must raise.
    Table.Next();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"tbl_Recept: Cannot perform this operation on a closed dataset");
  }
  Table.Open();
  try {
    Table.FieldByName(u"NINCS");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"tbl_Recept: Field 'NINCS' not found");
  }
  // Field lookup ignores case: "nev" finds the same field object that FindField returns for "NEV".
  EXPECT_EQ(&Table.FieldByName(u"nev"), Table.FindField(u"NEV"));
}

TEST_F(Navigation, BookmarksReturnToTheRecordCentredInTheWindow) {
  Table.Open();
  // Six steps from record 1 land on record 7.
  Table.MoveBy(6);
  const TBookmark mark = Table.GetBookmark();
  Table.First();
  Table.GotoBookmark(mark);
  EXPECT_EQ(Current(), 7);
  EXPECT_EQ(Table.ActiveIndex(), 1);  // (4 - 1) / 2 records before it
  EXPECT_EQ(Table.BufferedCount(), 4);
  // An empty bookmark compares below a real one.
  EXPECT_LT(Table.CompareBookmarks(TBookmark{}, mark), 0);

  Table.RemoveRowAt(6);
  Table.First();
  // After the row is removed the mark leads to no record, so GotoBookmark raises.
  EXPECT_THROW(Table.GotoBookmark(mark), EDatabaseError);
}

TEST_F(Navigation, ResizingTheWindowKeepsTheActiveRecord) {
  Table.Open();
  Table.MoveBy(3);  // record 4, last row of the window
  // Shrinking to two buffers keeps record 4 active. The three live buffers are the two in the
  // window plus the spare.
  Link.SetBufferCount(2);
  EXPECT_EQ(Table.BufferedCount(), 2);
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Table.LiveBuffers(), 3);
  // Growing to six buffers fills records around the active one, so the window becomes records 3 to
  // 8 with record 4 at index 1.
  Link.SetBufferCount(6);
  EXPECT_EQ(Table.BufferedCount(), 6);
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Table.BufferedId(0), 3);
  EXPECT_EQ(Table.BufferedId(5), 8);

  Table.Last();  // at the end the window grows backwards
  // No records follow record 10, so the eight buffers fill backward to cover records 3 to 10.
  Link.SetBufferCount(8);
  EXPECT_EQ(Table.BufferedCount(), 8);
  EXPECT_EQ(Table.BufferedId(0), 3);
  EXPECT_EQ(Current(), 10);
}

TEST_F(Navigation, LocateAndLookup) {
  Table.Open();
  EXPECT_TRUE(Table.Locate(u"NEV", {std::u16string(u"R07")}, 0));
  EXPECT_EQ(Current(), 7);
  // Record 9 is found with both options set: its ID is 9, and "R09" begins with "r0" when case is
  // ignored.
  EXPECT_TRUE(Table.Locate(u"ID;NEV", {std::u16string(u"9"), std::u16string(u"r0")},
                           loCaseInsensitive | loPartialKey));
  EXPECT_EQ(Current(), 9);
  // Without options the whole value must match with the same case, so neither "r0" nor "R1" finds
  // a record.
  EXPECT_FALSE(Table.Locate(u"NEV", {std::u16string(u"r0")}, 0));
  EXPECT_FALSE(Table.Locate(u"NEV", {std::u16string(u"R1")}, 0));
  EXPECT_EQ(Current(), 9);  // a failed search leaves the record as it was
  // As a prefix, "R1" fits only "R10".
  EXPECT_TRUE(Table.Locate(u"NEV", {std::u16string(u"R1")}, loPartialKey));
  EXPECT_EQ(Current(), 10);

  Table.First();
  // Lookup returns the requested fields in the order they are named in the third argument; the
  // next checks show that the cursor does not move.
  EXPECT_EQ(Table.Lookup(u"ID", {int64_t{5}}, u"NEV;ID"),
            (std::vector<TFieldValue>{std::u16string(u"R05"), int64_t{5}}));
  // No match gives an empty vector.
  EXPECT_TRUE(Table.Lookup(u"ID", {int64_t{50}}, u"NEV").empty());
  EXPECT_EQ(Current(), 1);
  Table.Next();
  EXPECT_EQ(Current(), 2);  // the cursor finds its place again after a search
  // Two field names with only one value raises.
  EXPECT_THROW(Table.Locate(u"ID;NEV", {int64_t{1}}, 0), EDatabaseError);
}

TEST_F(Navigation, FilteringByEventAndByText) {
  Table.Open();
  Table.OnFilterRecord = [](TDataSet& data, bool& accept) {
    // Only multiples of three pass: records 3, 6 and 9.
    accept = data.FieldByName(u"ID").AsInteger() % 3 == 0;
  };
  Table.Next();
  Table.SetFiltered(true);  // goes to the first record that passes
  EXPECT_EQ(Current(), 3);
  // RecordCount counts only the records that pass the filter.
  EXPECT_EQ(Table.RecordCount(), 3);
  std::vector<int> seen;
  for (; !Table.Eof(); Table.Next()) seen.push_back(Current());
  EXPECT_EQ(seen, (std::vector<int>{3, 6, 9}));
  Table.Last();
  EXPECT_EQ(Current(), 9);

  Table.OnFilterRecord = nullptr;
  // Setting the filter text while filtering is on moves the cursor to the first match, record 5.
  Table.SetFilter(u"NEV=R05");
  EXPECT_EQ(Current(), 5);
  EXPECT_EQ(Table.RecordCount(), 1);
  // Turning filtering off restores all ten records and moves the cursor to record 1.
  Table.SetFiltered(false);
  EXPECT_EQ(Table.RecordCount(), 10);
  EXPECT_EQ(Current(), 1);
  Table.SetFiltered(true);  // the same condition again
  EXPECT_EQ(Current(), 5);
}

}  // namespace
}  // namespace kx::data
