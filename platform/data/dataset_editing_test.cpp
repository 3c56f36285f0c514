/*
 * Tests the editing operations on an in-memory dataset whose fixture holds five rows, IDs 1 to 5
 * with NEV "R1" to "R5" and ENERG left null. They check the state after each change, where
 * inserted and appended records land, which record is current after a cancel or delete, how moving
 * away posts or drops a pending change, and the order of events. They also cover how error events
 * decide retry or abort, how required and read-only settings are enforced, and a failed open.
 * RecordEvents hooks every event handler into Log so a test can compare the whole sequence at
 * once.
 */
#include <gtest/gtest.h>

#include "platform/data/memory_dataset_test_support.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

using testing::TMemoryDataSet;

class Editing : public ::testing::Test {
 protected:
  // AddRow gets two values for three fields, so ENERG is null in every row, which the tests rely
  // on.
  Editing() : Table({{u"ID", ftInteger}, {u"NEV", ftString, 40}, {u"ENERG", ftInteger}}) {
    for (int i = 1; i <= 5; ++i) Table.AddRow({int64_t{i}, FromUtf8("R" + std::to_string(i))});
    Table.SetName(u"tbl_Recept");
  }

  int Current() { return Table.FieldByName(u"ID").AsInteger(); }
  // Leaves the dataset at EOF after the last record, so a test that needs a particular current
  // record must move there again.
  std::vector<int> Walk() {
    std::vector<int> ids;
    for (Table.First(); !Table.Eof(); Table.Next()) ids.push_back(Current());
    return ids;
  }
  // Every event of the table, in order, into Log.
  void RecordEvents() {
    // The name is a string literal with static storage, so each handler can keep the pointer.
    auto log = [this](const char* name) {
      return [this, name](TDataSet&) { Log.push_back(name); };
    };
    Table.BeforeOpen = log("BeforeOpen");
    Table.AfterOpen = log("AfterOpen");
    Table.BeforeClose = log("BeforeClose");
    Table.AfterClose = log("AfterClose");
    Table.BeforeInsert = log("BeforeInsert");
    Table.AfterInsert = log("AfterInsert");
    Table.BeforeEdit = log("BeforeEdit");
    Table.AfterEdit = log("AfterEdit");
    Table.BeforePost = log("BeforePost");
    Table.AfterPost = log("AfterPost");
    Table.BeforeCancel = log("BeforeCancel");
    Table.AfterCancel = log("AfterCancel");
    Table.BeforeDelete = log("BeforeDelete");
    Table.AfterDelete = log("AfterDelete");
    Table.BeforeScroll = log("BeforeScroll");
    Table.AfterScroll = log("AfterScroll");
    Table.OnNewRecord = log("OnNewRecord");
  }

  // Members are destroyed in reverse order of declaration, so Log, declared first, is still alive
  // while Table's destructor fires its events.
  std::vector<std::string> Log;  // outlives the table, whose closing it records
  TMemoryDataSet Table;
};

// After Open the first record is active; Next makes ID 2 current. Modified stays false until a
// field is written, and the store keeps "R2" until Post.
TEST_F(Editing, EditPostAndCancel) {
  Table.Open();
  Table.Next();
  Table.Edit();
  EXPECT_EQ(Table.State(), dsEdit);
  EXPECT_FALSE(Table.Modified());
  Table.FieldByName(u"NEV").SetAsString(u"Gulyás");
  EXPECT_TRUE(Table.Modified());
  EXPECT_EQ(Table.StoredValue(2, u"NEV"), TFieldValue{std::u16string(u"R2")});
  Table.Post();
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.StoredValue(2, u"NEV"), TFieldValue{std::u16string(u"Gulyás")});
  EXPECT_EQ(Current(), 2);

  // Cancel throws away the 450, so the field reads the stored null again.
  Table.Edit();
  Table.FieldByName(u"ENERG").SetAsInteger(450);
  Table.Cancel();
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_TRUE(Table.FieldByName(u"ENERG").IsNull());
  EXPECT_TRUE(IsNullValue(Table.StoredValue(2, u"ENERG")));

  // In browse state both a field write and Post fail, and the message starts with the name set in
  // the fixture.
  for (const auto& write : std::vector<std::function<void()>>{
           [&] { Table.FieldByName(u"NEV").SetAsString(u"x"); }, [&] { Table.Post(); }}) {
    try {
      write();
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"tbl_Recept: Dataset not in edit or insert mode");
    }
  }
}

// MoveBy(2) from ID 1 makes ID 3 active, so the insert goes between 2 and 3 and stays current
// after Post.
TEST_F(Editing, InsertGoesBeforeTheCurrentRecordAndAppendAfterTheLast) {
  Table.Open();
  Table.MoveBy(2);
  Table.Insert();
  EXPECT_EQ(Table.State(), dsInsert);
  EXPECT_TRUE(Table.FieldByName(u"ID").IsNull());
  Table.FieldByName(u"ID").SetAsInteger(30);
  Table.Post();
  EXPECT_EQ(Current(), 30);
  EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 30, 3, 4, 5}));

  Table.Append();
  Table.FieldByName(u"ID").SetAsInteger(60);
  Table.Post();
  EXPECT_EQ(Current(), 60);
  EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 30, 3, 4, 5, 60}));

  // AppendRecord gets two values, so ENERG stays null; in InsertRecord the null middle value is
  // skipped by AddRecord, leaving NEV unset.
  Table.AppendRecord({int64_t{70}, std::u16string(u"R70")});
  EXPECT_EQ(Current(), 70);
  Table.First();
  Table.InsertRecord({int64_t{0}, TFieldValue{}, int64_t{99}});
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Table.FieldByName(u"ENERG").AsInteger(), 99);
  EXPECT_EQ(Walk(), (std::vector<int>{0, 1, 2, 30, 3, 4, 5, 60, 70}));
}

// MoveBy(3) makes ID 4 current; the cancelled insert resyncs around it. A cancelled append resyncs
// to the last record, and no row is added.
TEST_F(Editing, CancelledInsertReturnsToTheRecordCurrentBefore) {
  Table.Open();
  Table.MoveBy(3);
  Table.Insert();
  Table.FieldByName(u"ID").SetAsInteger(40);
  Table.Cancel();
  EXPECT_EQ(Current(), 4);
  Table.Append();
  Table.Cancel();
  EXPECT_EQ(Current(), 5);  // nothing before an append: the last record
  EXPECT_EQ(Table.Rows().size(), 5u);
}

// Rows are ordered by NEV as text, so "R35" sorts between "R3" and "R4", and "R9" sorts after
// "R5".
TEST_F(Editing, PostedRecordShowsAtItsPlaceInTheOrder) {
  Table.SetIndexField(u"NEV");
  Table.Open();
  Table.Insert();
  Table.FieldByName(u"ID").SetAsInteger(9);
  Table.FieldByName(u"NEV").SetAsString(u"R35");
  Table.Post();
  EXPECT_EQ(Current(), 9);
  Table.Prior();
  EXPECT_EQ(Current(), 3);
  Table.MoveBy(2);
  EXPECT_EQ(Current(), 4);

  Table.First();
  Table.Edit();
  Table.FieldByName(u"NEV").SetAsString(u"R9");  // moves to the end of the order
  Table.Post();
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Walk(), (std::vector<int>{2, 3, 9, 4, 5, 1}));
}

// After deleting ID 2, ID 3 follows it; after deleting the last record, nothing follows, so the
// one before it becomes current.
TEST_F(Editing, DeleteMakesTheFollowingRecordCurrent) {
  Table.Open();
  Table.MoveBy(1);
  Table.Delete();
  EXPECT_EQ(Current(), 3);
  Table.Last();
  Table.Delete();
  EXPECT_EQ(Current(), 4);  // the last went: the one before it
  EXPECT_FALSE(Table.Eof());
  // Deleting forward from the first until the end empties the dataset.
  for (Table.First(); !Table.Eof();) Table.Delete();
  EXPECT_TRUE(Table.Bof());
  EXPECT_TRUE(Table.IsEmpty());
  EXPECT_EQ(Table.RecordCount(), 0);
  EXPECT_TRUE(Table.Rows().empty());
}

// The resync after the delete finds no record and clears the window, which sets both BOF and EOF.
TEST_F(Editing, DeletingTheOnlyRecordLeavesBothEnds) {
  TMemoryDataSet one({{u"ID", ftInteger}});
  one.AddRow({int64_t{1}});
  one.Open();
  one.Delete();
  EXPECT_TRUE(one.Bof());
  EXPECT_TRUE(one.Eof());
  EXPECT_EQ(one.RecordCount(), 0);
  EXPECT_TRUE(one.FieldByName(u"ID").IsNull());
}

// Next runs CheckBrowseMode: the modified edit is posted, while the untouched insert is cancelled,
// so the row count stays 5.
TEST_F(Editing, MovingPostsAModifiedRecordAndDropsAnUntouchedOne) {
  Table.Open();
  Table.Edit();
  Table.FieldByName(u"ENERG").SetAsInteger(120);
  Table.Next();
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.StoredValue(1, u"ENERG"), TFieldValue{int64_t{120}});
  Table.Insert();
  Table.Next();
  EXPECT_EQ(Table.Rows().size(), 5u);
  EXPECT_EQ(Table.State(), dsBrowse);
  Table.Edit();
  Table.Close();  // closing drops a pending edit
  EXPECT_EQ(Table.State(), dsInactive);
}

// Post and a cancelled edit fire no scroll events; Insert, Delete and Next do. Open ends with
// AfterScroll alone.
TEST_F(Editing, EventsComeInOrder) {
  RecordEvents();
  Table.Open();
  Table.Insert();
  Table.FieldByName(u"ID").SetAsInteger(8);
  Table.Post();
  Table.Edit();
  Table.Cancel();
  Table.Delete();
  Table.Next();
  Table.Close();
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "BeforeOpen",   "AfterOpen",   "AfterScroll",  "BeforeInsert", "BeforeScroll",
                     "OnNewRecord",  "AfterInsert", "AfterScroll",  "BeforePost",   "AfterPost",
                     "BeforeEdit",   "AfterEdit",   "BeforeCancel", "AfterCancel",  "BeforeDelete",
                     "BeforeScroll", "AfterDelete", "AfterScroll",  "BeforeScroll", "AfterScroll",
                     "BeforeClose",  "AfterClose"}));
}

// With no OnPostError handler, the failed post rethrows and leaves dsEdit with the typed value
// kept.
TEST_F(Editing, FailedChangesKeepTheStateAndErrorEventsDecide) {
  Table.Open();
  Table.Edit();
  Table.FieldByName(u"NEV").SetAsString(u"új");
  Table.FailPost = true;
  EXPECT_THROW(Table.Post(), EDatabaseError);
  EXPECT_EQ(Table.State(), dsEdit);
  EXPECT_EQ(Table.FieldByName(u"NEV").AsString(), u"új");

  int calls = 0;
  // The handler clears the failure and asks for a retry, so CheckOperation's loop posts again and
  // the handler runs only once.
  Table.OnPostError = [&](TDataSet&, EDatabaseError&, TDataAction& action) {
    ++calls;
    Table.FailPost = false;
    action = daRetry;
  };
  Table.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Table.StoredValue(1, u"NEV"), TFieldValue{std::u16string(u"új")});

  Table.FailDelete = true;
  // daAbort turns the delete error into EAbort, and the row stays.
  Table.OnDeleteError = [](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; };
  EXPECT_THROW(Table.Delete(), EAbort);
  EXPECT_EQ(Table.Rows().size(), 5u);

  // The active row disappears from the store behind the dataset, so Edit fails and the state stays
  // dsBrowse.
  Table.RemoveRowAt(0);  // deleted by someone else
  EXPECT_THROW(Table.Edit(), EDatabaseError);
  EXPECT_EQ(Table.State(), dsBrowse);
}

TEST_F(Editing, RequiredAndReadOnly) {
  // As the checks below show, ID is read-only and NEV is required.
  TMemoryDataSet table({{u"ID", ftAutoInc, 0, false, true}, {u"NEV", ftString, 40, true}});
  table.Open();
  table.Insert();
  // CheckRequiredFields skips read-only fields, so only the null NEV fails, and the record stays
  // in dsInsert.
  try {
    table.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Field 'NEV' must have a value");
  }
  EXPECT_EQ(table.State(), dsInsert);
  EXPECT_THROW(table.FieldByName(u"ID").SetAsInteger(1), EDatabaseError);
  EXPECT_FALSE(table.FieldByName(u"ID").CanModify());
  table.FieldByName(u"NEV").SetAsString(u"Leves");
  table.Post();
  EXPECT_EQ(table.Rows().size(), 1u);

  // A read-only dataset fails CheckCanModify, so Insert, Edit and Delete all raise the same
  // message.
  table.SetReadOnly(true);
  EXPECT_FALSE(table.CanModify());
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { table.Insert(); }, [&] { table.Edit(); }, [&] { table.Delete(); }}) {
    try {
      change();
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"Cannot modify a read-only dataset");
    }
  }
}

// A failed open fires only BeforeOpen and leaves no record buffers allocated; a second open then
// works normally.
TEST_F(Editing, FailedOpenLeavesTheDatasetClosed) {
  RecordEvents();
  Table.FailOpen = true;
  EXPECT_THROW(Table.Open(), EDatabaseError);
  EXPECT_FALSE(Table.Active());
  EXPECT_EQ(Table.LiveBuffers(), 0);
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeOpen"}));
  Table.FailOpen = false;
  Table.Open();
  EXPECT_EQ(Current(), 1);
}

}  // namespace
}  // namespace kx::data
