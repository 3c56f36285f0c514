// What a table tells and refuses around its changes: rights, read-only use, listeners,
// integrity handlers, index-order walks and text into columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "engine/relation/base_table_test_support.h"
#include "engine/relation/virtual_relation.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_file.h"
#include "storage/index/item_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Columns: 1 ID (record id), 2 NEV (wide string, indexed), 3 ADAG (integer).
constexpr int kId = 1;
constexpr int kNev = 2;
constexpr int kAdag = 3;
// Filled appends these in this order, so records 1 to 5 are Rétes, Gulyás, Őszibarack, Lecsó and
// Ázsiai leves; the index tests below depend on these record numbers.
const char16_t* const kNames[] = {u"Rétes", u"Gulyás", u"Őszibarack", u"Lecsó", u"Ázsiai leves"};

// The fixture is its own record listener: RecordChanged stores every notification in FChanges,
// which the listener test compares with the sequence it expects.
class BaseTableEvents : public ::testing::Test, public TVdbRecordListener {
 protected:
  // Creates Etel.vdbt once through a table definition. Each Table() call then builds a new,
  // unopened object over that same file, so a test can reopen it with other rights or read-only.
  BaseTableEvents() : FFileSystem(FDir.Dir16()) {
    // Client number 1 is the one Table() passes to every TVdbBaseTable.
    FManager.RegisterClient(1, 40960);
    TVdbTableCreation creation;
    creation.StorageName = u"Etel";
    creation.CollationName = u"Hungarian";
    TVdbColumnRequest name = StringColumn(u"NEV", 40, dtWideString, coNullable);
    name.CollationName = u"Hungarian";
    creation.Columns = {Column(u"ID", dtAutoInc), name, Column(u"ADAG", dtInteger, coNullable)};
    creation.Indexes = {{u"NEV", u"NEV", false}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
    EXPECT_EQ(Table()->Create(*definition, FCryptor), 0);
  }

  // The caller must Open the returned table before using it.
  std::unique_ptr<TVdbBaseTable> Table() {
    return std::make_unique<TVdbBaseTable>(FManager, FFileSystem, 1, u"Etel.vdbt");
  }
  // Opens the file writable and appends the five names, expecting a positive record number for
  // each, and returns the table still open.
  std::unique_ptr<TVdbBaseTable> Filled() {
    std::unique_ptr<TVdbBaseTable> table = Table();
    EXPECT_EQ(table->Open(false, false, FCryptor), 0);
    for (const char16_t* name : kNames) EXPECT_GT(Append(*table, name), 0);
    return table;
  }
  // Only NEV is set; the other columns keep what InitRecord(false) put there. The result is
  // AppendRecord's return: the new record number, or a negative error code.
  int32_t Append(TVdbBaseTable& table, std::u16string_view name) {
    std::vector<uint8_t> record(table.RecordSize());
    EXPECT_EQ(table.InitRecord(record.data(), false), 0);
    table.ColumnAccess().SetWideString(record.data(), kNev, name);
    return table.AppendRecord(record.data(), {});
  }
  // A failed read shows up as a test failure, but the function still returns whatever the NEV
  // column of the buffer yields.
  std::u16string NameOf(TVdbBaseTable& table, int32_t recNo) {
    std::vector<uint8_t> record(table.RecordSize());
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
    std::u16string name;
    table.ColumnAccess().GetWideString(record.data(), kNev, name);
    return name;
  }

  // movedFrom is 0 for every change except a move, where it holds the record's old number.
  void RecordChanged(TVdbRelation&, TVdbRecordChange change, int32_t recNo,
                     int32_t movedFrom) override {
    FChanges.emplace_back(change, recNo, movedFrom);
  }

  // FDir must stay declared before FFileSystem, because the constructor initialises FFileSystem
  // from FDir's path and members are built in declaration order.
  kx::testing::TempDir FDir;
  TkvOSFileSystem FFileSystem;
  TVdbPageManager FManager;
  TkvCryptor FCryptor;
  std::vector<std::tuple<TVdbRecordChange, int32_t, int32_t>> FChanges;
};

TEST_F(BaseTableEvents, ChangesWithoutTheirRightOrOnAReadOnlyTableAreRefused) {
  { Filled(); }
  std::unique_ptr<TVdbBaseTable> table = Table();
  // Without the append, edit and delete rights, every change below returns -160, including
  // SetAutoNum and InitRecord with true. The fixture's own InitRecord calls pass false.
  table->SetRights(rrAll & ~(rrAppend | rrEdit | rrDelete));
  ASSERT_EQ(table->Open(false, false, FCryptor), 0);
  std::vector<uint8_t> record(table->RecordSize());
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  // stored keeps the record as read; ReplaceRecord and DeleteRecord receive it as the record's old
  // image.
  const std::vector<uint8_t> stored = record;
  EXPECT_EQ(table->AppendRecord(record.data(), {}), -160);
  EXPECT_EQ(table->LastErrorMessage(), u"Write permission for table Etel is missing");
  EXPECT_EQ(table->ReplaceRecord(record.data(), stored.data(), {}, 1), -160);
  EXPECT_EQ(table->DeleteRecord(record.data(), 1), -160);
  EXPECT_EQ(table->SetAutoNum(record.data()), -160);
  EXPECT_EQ(table->InitRecord(record.data(), true), -160);
  table->Close();

  // Opened with true, the read-only case of the test name: even with all rights restored, delete
  // and clear still return -160, and all five records remain.
  ASSERT_EQ(table->Open(true, false, FCryptor), 0);
  table->SetRights(rrAll);
  EXPECT_EQ(table->DeleteRecord(stored.data(), 1), -160);
  EXPECT_EQ(table->ClearDat(), -160);
  EXPECT_EQ(table->RecordCount(), 5);
}

TEST_F(BaseTableEvents, ListenersHearEveryCommittedChangeAndNoFailedOne) {
  std::unique_ptr<TVdbBaseTable> table = Filled();
  table->AddListener(this);
  // Five records exist, so this append becomes record 6 and the listener hears rcInserted 6.
  EXPECT_EQ(Append(*table, u"Pörkölt"), 6);
  std::vector<uint8_t> record(table->RecordSize());
  ASSERT_EQ(table->ReadRecord(2, record.data()), 0);
  const std::vector<uint8_t> stored = record;
  table->ColumnAccess().SetInt32(record.data(), kAdag, 4);
  ASSERT_EQ(table->ReplaceRecord(record.data(), stored.data(), {}, 2), 0);
  // Deleting record 2 of 6 moves the last record into its place, with its record id.
  int32_t movedId = 0;
  ASSERT_EQ(table->ReadRecord(6, record.data()), 0);
  table->ColumnAccess().GetRecordId(record.data(), kId, movedId);
  // Heard as two events: rcDeleted 2, then rcMoved 2 from 6.
  ASSERT_EQ(table->DeleteRecord(stored.data(), 2), 0);
  EXPECT_EQ(NameOf(*table, 2), u"Pörkölt");
  ASSERT_EQ(table->ReadRecord(2, record.data()), 0);
  int32_t id = 0;
  table->ColumnAccess().GetRecordId(record.data(), kId, id);
  EXPECT_EQ(id, movedId);
  // The last record goes without moving anything; failures tell nothing.
  ASSERT_EQ(table->DeleteRecord(record.data(), 5), 0);
  // Record 9 does not exist, so the call fails with -19 and sends no event.
  EXPECT_EQ(table->DeleteRecord(record.data(), 9), -19);
  // While notifications are off, this append is not heard; it still counts. The table goes 6, then
  // 5 and 4 after the deletes, then 5 again, which is why ClearDat returns 5.
  table->DisableNotifications();
  EXPECT_GT(Append(*table, u"Unheard"), 0);
  table->EnableNotifications();
  EXPECT_EQ(table->ClearDat(), 5);
  // After RemoveListener, nothing more reaches FChanges, so the last append is not heard either.
  table->RemoveListener(this);
  EXPECT_GT(Append(*table, u"Also unheard"), 0);

  const std::vector<std::tuple<TVdbRecordChange, int32_t, int32_t>> expected = {
      {rcInserted, 6, 0}, {rcChanged, 2, 0}, {rcDeleted, 2, 0},
      {rcMoved, 2, 6},    {rcDeleted, 5, 0}, {rcCleared, 0, 0}};
  EXPECT_EQ(FChanges, expected);
}

TEST_F(BaseTableEvents, AnIntegrityHandlerThatRefusesLeavesTheTableUnchanged) {
  std::unique_ptr<TVdbBaseTable> table = Filled();
  std::vector<TVdbIntegrityPhase> phases;
  // The handler records each phase and raises error 179 at ipCheck. The table returns it as -179
  // and never calls ipExecute, so only two ipCheck phases are seen.
  const auto refuseChecks = [&](TVdbRelation&, TVdbIntegrityPhase phase, const uint8_t*,
                                const uint8_t*) {
    phases.push_back(phase);
    if (phase == ipCheck) VdbRaise(179, {u"FK_Etel"});
  };
  table->SetOnExecuteUpdateIntegrityRules(refuseChecks);
  table->SetOnExecuteDeleteIntegrityRules(refuseChecks);
  std::vector<uint8_t> record(table->RecordSize());
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  const std::vector<uint8_t> stored = record;
  table->ColumnAccess().SetWideString(record.data(), kNev, u"Túrós csusza");
  EXPECT_EQ(table->ReplaceRecord(record.data(), stored.data(), {}, 1), -179);
  EXPECT_EQ(table->DeleteRecord(stored.data(), 1), -179);
  EXPECT_EQ(phases, (std::vector<TVdbIntegrityPhase>{ipCheck, ipCheck}));
  EXPECT_EQ(NameOf(*table, 1), u"Rétes");
  EXPECT_EQ(table->RecordCount(), 5);

  phases.clear();
  // Only the update handler is replaced; the delete handler still refuses. A handler that does not
  // raise is called at ipCheck and then at ipExecute, and the replace succeeds.
  table->SetOnExecuteUpdateIntegrityRules([&](TVdbRelation&, TVdbIntegrityPhase phase,
                                              const uint8_t*,
                                              const uint8_t*) { phases.push_back(phase); });
  EXPECT_EQ(table->ReplaceRecord(record.data(), stored.data(), {}, 1), 0);
  EXPECT_EQ(phases, (std::vector<TVdbIntegrityPhase>{ipCheck, ipExecute}));
}

TEST_F(BaseTableEvents, IndexOrderWalksBothWaysAndGoesOnPastAKeyThatLeft) {
  std::unique_ptr<TVdbBaseTable> table = Filled();
  const int nev = table->FindIndex(u"NEV");
  // The key buffer is as long as the index file's IndSize. The Find*IndexInfo calls fill key and
  // size, and the next call continues from that position.
  std::vector<uint8_t> key(static_cast<size_t>(table->Index(nev).File().IndSize()));
  int32_t size = 0;
  std::vector<std::u16string> forwards;
  for (int32_t recNo = table->FindFirstIndexInfo(nev, key, size); recNo > 0;
       recNo = table->FindNextIndexInfo(nev, key, size)) {
    forwards.push_back(NameOf(*table, recNo));
  }
  // Hungarian order: Á with A, Ő after O.
  EXPECT_EQ(forwards, (std::vector<std::u16string>{u"Ázsiai leves", u"Gulyás", u"Lecsó",
                                                   u"Őszibarack", u"Rétes"}));
  std::vector<std::u16string> backwards;
  for (int32_t recNo = table->FindLastIndexInfo(nev, key, size); recNo > 0;
       recNo = table->FindPrevIndexInfo(nev, key, size)) {
    backwards.push_back(NameOf(*table, recNo));
  }
  EXPECT_EQ(backwards, std::vector<std::u16string>(forwards.rbegin(), forwards.rend()));

  // Standing on "Lecsó" (record 4) while it is renamed, the walk goes on from where it stood.
  ASSERT_EQ(table->FindFirstIndexInfo(nev, key, size), 5);
  ASSERT_EQ(table->FindNextIndexInfo(nev, key, size), 2);
  ASSERT_EQ(table->FindNextIndexInfo(nev, key, size), 4);
  // A copy of Lecsó's key and size lets the walk restart from that position in both directions
  // after the entry has moved.
  const std::vector<uint8_t> atLecso(key.begin(), key.end());
  const int32_t atLecsoSize = size;
  std::vector<uint8_t> record(table->RecordSize());
  ASSERT_EQ(table->ReadRecord(4, record.data()), 0);
  const std::vector<uint8_t> stored = record;
  table->ColumnAccess().SetWideString(record.data(), kNev, u"Zöldborsó");
  // The rename moves the entry to the end of the order, after Rétes, so Lecsó's key is no longer
  // in the index.
  ASSERT_EQ(table->ReplaceRecord(record.data(), stored.data(), {}, 4), 0);
  // The next entry above the old key is Őszibarack, although the key itself has gone.
  EXPECT_EQ(NameOf(*table, table->FindNextIndexInfo(nev, key, size)), u"Őszibarack");
  key.assign(atLecso.begin(), atLecso.end());
  size = atLecsoSize;
  EXPECT_EQ(NameOf(*table, table->FindPrevIndexInfo(nev, key, size)), u"Gulyás");

  // A search key built from a record finds the first entry not below it.
  table->ColumnAccess().SetWideString(record.data(), kNev, u"H");
  // CalcIndexInfo builds the key of index nev from the record and returns its size. For "H",
  // Gulyás lies below it and Lecsó has been renamed, so the first entry found is Őszibarack.
  size = table->CalcIndexInfo(nev, 0, record.data(), key);
  ASSERT_GT(size, 0);
  EXPECT_EQ(NameOf(*table, table->FindSortInfo(nev, key, size)), u"Őszibarack");
  // There is no index number 7, so the search returns -36.
  EXPECT_EQ(table->FindFirstIndexInfo(7, key, size), -36);
}

// The index's own order, except that one key sorts above itself: it stands in for a damaged
// tree whose search passes by a key its leaves hold, so that a walk meets the key but cannot
// find it again.
class TKeyLostToItsSearch final : public TVdbItemOrder {
 public:
  // order must outlive this object; the test passes the index file's own compare function.
  TKeyLostToItsSearch(const TVdbItemOrder& order, std::vector<uint8_t> key)
      : FOrder(order), FKey(std::move(key)) {}
  // Only the comparison of FKey with itself returns 1 (greater); every other pair goes to the
  // wrapped order. A search for FKey therefore never finds it equal.
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    if (std::ranges::equal(a, FKey) && std::ranges::equal(b, FKey)) return 1;
    return FOrder.Compare(a, b);
  }

 private:
  const TVdbItemOrder& FOrder;
  const std::vector<uint8_t> FKey;
};

TEST_F(BaseTableEvents, AnIndexWalkThatCannotMovePastAKeyReportsTheIndexDamaged) {
  std::unique_ptr<TVdbBaseTable> table = Filled();
  const int nev = table->FindIndex(u"NEV");
  TVdbIndexFile& file = table->Index(nev).File();
  std::vector<uint8_t> key(static_cast<size_t>(file.IndSize()));
  int32_t size = 0;
  // "Lecsó" (record 4) comes third; the walk back from the end meets it after "Őszibarack".
  ASSERT_EQ(table->FindFirstIndexInfo(nev, key, size), 5);
  ASSERT_EQ(table->FindNextIndexInfo(nev, key, size), 2);
  ASSERT_EQ(table->FindNextIndexInfo(nev, key, size), 4);
  // The original order is put back before the test ends. damaged is destroyed before table, so the
  // file must not keep a pointer to it.
  const TVdbItemOrder* order = file.CompareFunction();
  // The lost key is the first size bytes of Lecsó's key, exactly as the index holds it.
  const TKeyLostToItsSearch damaged(*order, std::vector<uint8_t>(key.begin(), key.begin() + size));
  file.SetCompareFunction(&damaged);
  std::vector<int32_t> walked;
  int32_t recNo = table->FindLastIndexInfo(nev, key, size);
  // The cap of 10 ends the loop if the walk repeats instead of failing.
  while (recNo > 0 && walked.size() < 10) {
    walked.push_back(recNo);
    // As after a change by another tree object: the step descends from the root again
    // instead of going on from the leaf of the last answer.
    file.Storage().NoteChange();
    recNo = table->FindPrevIndexInfo(nev, key, size);
  }
  file.SetCompareFunction(order);
  // Backwards from the end: Rétes (1), Őszibarack (3), Lecsó (4). The step back from Lecsó must
  // find Lecsó again, cannot, and returns -91.
  EXPECT_EQ(walked, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(recNo, -91);
}

TEST_F(BaseTableEvents, TextIntoAColumnThatCannotTakeItKeepsTheTextAsArgument) {
  std::unique_ptr<TVdbBaseTable> table = Filled();
  std::vector<uint8_t> record(table->RecordSize());
  ASSERT_EQ(table->InitRecord(record.data(), false), 0);
  // "12.5" is accepted for the integer column, and reading it back gives "12": the fraction is
  // dropped.
  EXPECT_EQ(table->SetAsStringW(record.data(), kAdag, u"12.5"), 0);
  std::u16string text;
  EXPECT_EQ(table->GetAsStringW(record.data(), kAdag, text), 1);
  EXPECT_EQ(text, u"12");
  // Text that is not a number fails with -55. The error argument combines the text and the target
  // type.
  EXPECT_EQ(table->SetAsStringW(record.data(), kAdag, u"négy"), -55);
  EXPECT_EQ(table->LastErrorMessage(), u"Number expected");
  EXPECT_EQ(table->LastErrorArgument(), u"négy -> Integer");
  // There is no column 9, so the call returns -83.
  EXPECT_EQ(table->SetAsStringA(record.data(), 9, "1"), -83);
}

TEST_F(BaseTableEvents, AnAliasWorksOnItsBaseAndReportsItsFailures) {
  std::unique_ptr<TVdbBaseTable> table = Filled();
  // Changes made through alias E2 land in the base table: deleting record 5 leaves four records,
  // and reading 5 again fails on the alias with -19.
  TVdbVirtualRelation alias(*table, u"E2");
  std::vector<uint8_t> record(alias.RecordSize());
  ASSERT_EQ(alias.ReadRecord(5, record.data()), 0);
  EXPECT_EQ(alias.DeleteRecord(record.data(), 5), 0);
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(alias.ReadRecord(5, record.data()), -19);
  EXPECT_EQ(alias.LastErrorMessage(), u"Record not found");
  // Closing the alias leaves its base table open.
  alias.Close();
  EXPECT_TRUE(table->IsOpen());
}

TEST_F(BaseTableEvents, RecordIdCounterFollowsExplicitIdsAndCanBeRecalculated) {
  std::unique_ptr<TVdbBaseTable> table = Filled();
  // After five appends, the counter stands at 6.
  EXPECT_EQ(table->ReadNextRecordId(), 6);
  std::vector<uint8_t> record(table->RecordSize());
  ASSERT_EQ(table->InitRecord(record.data(), false), 0);
  table->ColumnAccess().SetRecordId(record.data(), kId, 40);
  // An explicit id of 40 pushes the counter past it, to 41.
  EXPECT_EQ(table->AdjustRecordId(record.data()), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 41);
  EXPECT_EQ(table->SetNextRecordId(100), 0);
  // RecalcAutoInc brings the counter back to 6 after SetNextRecordId(100), because the record with
  // id 40 was never appended.
  EXPECT_EQ(table->RecalcAutoInc(), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 6);
}

// A table whose first column is the id column "_XXX" keeps its records in a B+ store, which
// deletes in place and numbers records by their id.
TEST(BaseTableInPlaceStore, RecordsKeepTheirNumbersAndIndexesFollow) {
  kx::testing::TempDir dir;
  TkvOSFileSystem fs(dir.Dir16());
  TVdbPageManager manager;
  manager.RegisterClient(1, 40960);
  TkvCryptor cryptor;
  TVdbTableCreation creation;
  creation.StorageName = u"Kamra";
  creation.CollationName = u"Hungarian";
  TVdbColumnRequest name = StringColumn(u"NEV", 40, dtWideString, coNullable);
  name.CollationName = u"Hungarian";
  creation.Columns = {Column(u"_XXX", dtAutoInc), name};
  creation.Indexes = {{u"NEV", u"NEV", true}};
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
  // A temporary object creates the file and is destroyed before the table is opened below.
  ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Kamra.vdbt").Create(*definition, cryptor), 0);
  {
    TVdbBaseTable table(manager, fs, 1, u"Kamra.vdbt");
    ASSERT_EQ(table.Open(false, false, cryptor), 0);
    std::vector<uint8_t> record(table.RecordSize());
    for (int i = 1; i <= 12; ++i) {
      ASSERT_EQ(table.InitRecord(record.data(), false), 0);
      table.ColumnAccess().SetWideString(record.data(), 2,
                                         u"Befőtt " + kx::FromUtf8(std::to_string(i)));
      // Each append returns its loop number, so records 1 to 12 are numbered in order.
      ASSERT_EQ(table.AppendRecord(record.data(), {}), i);
    }
    for (const int32_t recNo : {3, 7, 12}) {
      ASSERT_EQ(table.ReadRecord(recNo, record.data()), 0);
      ASSERT_EQ(table.DeleteRecord(record.data(), recNo), 0);
    }
    // Deleting record 7 leaves its number empty; the records after it are not moved, so reading or
    // deleting 7 returns -19.
    EXPECT_EQ(table.ReadRecord(7, record.data()), -19);
    EXPECT_EQ(table.DeleteRecord(record.data(), 7), -19);
    // Record 11 keeps its number although the count is now 9.
    ASSERT_EQ(table.ReadRecord(11, record.data()), 0);
    const std::vector<uint8_t> stored = record;
    table.ColumnAccess().SetWideString(record.data(), 2, u"Lekvár");
    ASSERT_EQ(table.ReplaceRecord(record.data(), stored.data(), {}, 11), 0);
    ASSERT_EQ(table.InitRecord(record.data(), false), 0);
    table.ColumnAccess().SetWideString(record.data(), 2, u"Savanyúság");
    // The new record gets 13, not the count plus one (10) and not any freed number.
    EXPECT_EQ(table.AppendRecord(record.data(), {}), 13);
  }
  TVdbBaseTable table(manager, fs, 1, u"Kamra.vdbt");
  ASSERT_EQ(table.Open(false, false, cryptor), 0);
  // 12 appended, 3 deleted and 1 added gives 10 records after reopening.
  EXPECT_EQ(table.RecordCount(), 10);
  testing::ExpectIndexesAgreeWithRecords(table);
}

}  // namespace
}  // namespace vdb
