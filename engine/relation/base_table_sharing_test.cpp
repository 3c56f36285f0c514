// Two programs sharing one table: each has its own page cache and its own handles, and they
// meet only in the table's files and its lock file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "engine/relation/base_table_test_support.h"
#include "engine/relation/sharing_test_support.h"
#include "platform/os/text.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/os_file_system.h"
#include "storage/locks/lock_file.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::kLeiras;
using testing::kNev;
using testing::TProgram;

// The fixture also acts as a record listener. Once registered on a table with AddListener, it logs
// each RecordChanged call as (change, recNo, movedFrom) in FChanges. EditsRecord lets a test
// pretend that a cursor of the same program is editing record FEditing.
class BaseTableSharing : public ::testing::Test, public TVdbRecordListener {
 protected:
  BaseTableSharing() { testing::CreateRecipeTable(FDir.Dir16()); }

  void RecordChanged(TVdbRelation&, TVdbRecordChange change, int32_t recNo,
                     int32_t movedFrom) override {
    FChanges.emplace_back(change, recNo, movedFrom);
  }
  // FEditing at 0 means no record is being edited, because these tests number records from 1.
  bool EditsRecord(int32_t recNo) const override { return recNo == FEditing; }

  kx::testing::TempDir FDir;
  std::vector<std::tuple<TVdbRecordChange, int32_t, int32_t>> FChanges;
  int32_t FEditing = 0;
};

// Every append goes through second, so first learns about the records and later changes only from
// the shared files when it next reads.
TEST_F(BaseTableSharing, TheNextLockTakesOverAnotherProgramsRecordsAndMoves) {
  TProgram first(FDir.Dir16(), 1);
  TProgram second(FDir.Dir16(), 2);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  // Both sessions are logged in to the same lock file, so first counts two users.
  EXPECT_EQ(first.Table->NetUsers(), 2);
  for (const char16_t* name : {u"Gulyás", u"Lecsó", u"Rétes", u"Pörkölt", u"Főzelék"}) {
    ASSERT_GT(second.Append(name), 0);
  }
  first.Table->AddListener(this);
  EXPECT_EQ(first.NameOf(5), u"Főzelék");
  EXPECT_EQ(first.Table->RecordCount(), 5);
  // Deleting record 2 of 5 moves the last record into its place; the other program follows.
  ASSERT_EQ(second.Delete(2), 0);
  // The log is cleared after second's delete but before first reads. The entries checked next
  // therefore come from first catching up on its next read, not from the moment second deleted.
  FChanges.clear();
  EXPECT_EQ(first.NameOf(2), u"Főzelék");
  EXPECT_EQ(first.Table->RecordCount(), 4);
  // The deleted record is reported deleted before another takes its number, so a cursor on
  // it does not silently become the moved one.
  EXPECT_EQ(FChanges, (std::vector<std::tuple<TVdbRecordChange, int32_t, int32_t>>{
                          {rcDeleted, 2, 0}, {rcMoved, 2, 5}, {rcRefreshed, 0, 0}}));
  // Deleting the last record moves nothing and is still reported.
  ASSERT_EQ(second.Delete(4), 0);
  FChanges.clear();
  EXPECT_EQ(first.NameOf(1), u"Gulyás");
  EXPECT_EQ(first.Table->RecordCount(), 3);
  EXPECT_EQ(FChanges, (std::vector<std::tuple<TVdbRecordChange, int32_t, int32_t>>{
                          {rcDeleted, 4, 0}, {rcRefreshed, 0, 0}}));
  // And its own changes are seen the same way by the other program.
  ASSERT_GT(first.Append(u"Túrós csusza"), 0) << kx::ToUtf8(first.Table->LastErrorMessage());
  // Three records remained, so first's append gets number 4, and second sees it on its next read.
  EXPECT_EQ(second.NameOf(4), u"Túrós csusza");
  first.Table->RemoveListener(this);
  testing::ExpectIndexesAgreeWithRecords(*first.Table);
  testing::ExpectIndexesAgreeWithRecords(*second.Table);
}

// first keeps the record buffer it read before the rename and reads the memo through that old
// buffer. It still gets the text second left behind. The expected length 14 is the number of
// UTF-16 units in "Leírás: Pörkit".
TEST_F(BaseTableSharing, AMemoIsReadAsAnotherProgramLeftIt) {
  TProgram first(FDir.Dir16(), 1);
  TProgram second(FDir.Dir16(), 2);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  ASSERT_GT(second.Append(u"Gulyás"), 0);
  std::vector<uint8_t> record(first.Table->RecordSize());
  ASSERT_EQ(first.Table->ReadRecord(1, record.data()), 0);
  std::u16string memo;
  ASSERT_EQ(first.Table->ReadMemo(record.data(), kLeiras, memo), 0);
  // The other program rewrites the description in its place.
  ASSERT_EQ(second.Rename(1, u"Pörkit"), 0);
  ASSERT_EQ(first.Table->ReadMemo(record.data(), kLeiras, memo), 0);
  EXPECT_EQ(memo, u"Leírás: Pörkit");
  EXPECT_EQ(first.Table->GetMemoLength(record.data(), kLeiras), 14);
}

TEST_F(BaseTableSharing, AReaderKeepsWritersOutAndCannotWriteItself) {
  TProgram first(FDir.Dir16(), 1);
  TProgram second(FDir.Dir16(), 2);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  // With the retry count at 1, second's refused write requests come back as -104 instead of
  // waiting for first's read to end.
  second.Table->LockFile()->SetLockRetries(1);
  // first holds an explicit read from here until EndRead at 486, so every write request at 474 to
  // 485 meets that read lock.
  ASSERT_EQ(first.Table->BeginRead(), 0);
  EXPECT_EQ(second.Append(u"Gulyás"), -104);
  EXPECT_EQ(second.Table->LastErrorMessage(), u"Table is locked by another session");
  // The waiting form raises what the request answers.
  try {
    second.Table->WaitWrite();
    ADD_FAILURE() << "a write lock beside another program's reader";
    // This is reached only if WaitWrite wrongly succeeded; it gives the lock back so the rest of
    // the test can run.
    second.Table->EndWrite();
  } catch (const EVdbEngine& e) {
    EXPECT_EQ(e.Code(), 104);
  }
  // A reader of this program cannot start a change through the same table object.
  EXPECT_EQ(first.Append(u"Lecsó"), -104);
  first.Table->EndRead();
  second.Table->WaitWrite();
  second.Table->EndWrite();
  EXPECT_GT(second.Append(u"Gulyás"), 0);
  EXPECT_GT(first.Append(u"Lecsó"), 0);
  // second has not read since first's append, so its count is still 1. The NameOf(2) read that
  // follows brings in first's record.
  EXPECT_EQ(second.Table->RecordCount(), 1);
  EXPECT_EQ(second.NameOf(2), u"Lecsó");
}

// A delete is refused with -105 in two ways: a listener of the same program reports the record as
// being edited, or the other program holds the record lock through CheckEdit. Once EndEdit
// releases the lock, the delete goes through.
TEST_F(BaseTableSharing, ARecordBeingEditedCannotBeDeleted) {
  TProgram first(FDir.Dir16(), 1);
  TProgram second(FDir.Dir16(), 2);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  for (const char16_t* name : {u"Gulyás", u"Lecsó", u"Rétes"}) ASSERT_GT(first.Append(name), 0);
  // Edited by a cursor of the same program.
  first.Table->AddListener(this);
  FEditing = 3;
  EXPECT_EQ(first.Delete(3), -105);
  EXPECT_EQ(first.Table->LastErrorMessage(), u"Record is being edited by another user");
  FEditing = 0;
  first.Table->RemoveListener(this);
  // Edited by the other program, which holds the record lock.
  ASSERT_EQ(second.Table->CheckEdit(2), 0);
  EXPECT_EQ(first.Delete(2), -105);
  EXPECT_EQ(first.Table->CheckEdit(2), -105);
  second.Table->EndEdit(2);
  EXPECT_EQ(first.Delete(2), 0);
  EXPECT_EQ(first.Table->RecordCount(), 2);
}

TEST_F(BaseTableSharing, ALockIsAskedForOnceAndGivenBackAfterAPause) {
  TProgram first(FDir.Dir16(), 1);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_GT(first.Append(u"Gulyás"), 0);
  TVdbTableLocks& locks = first.Table->Locks();
  // With unlock active, a lock whose reads have all ended is kept in the lock file and given back
  // only by CheckUnlock after a pause.
  locks.SetUnlockActive(true);
  EXPECT_EQ(first.NameOf(1), u"Gulyás");
  EXPECT_EQ(first.NameOf(1), u"Gulyás");
  // Both reads ended; the read lock is still held in the lock file.
  EXPECT_EQ(locks.ReadLocks(), 0);
  // ReadLocks counts this object's reads in progress, while Held is what the lock file still holds
  // for it. The two differ here, 0 against a read lock.
  EXPECT_EQ(locks.Held(), tltRead);
  TVdbTableUsage usage;
  first.Table->LockFile()->GetLockInfo(usage);
  EXPECT_EQ(usage.ReadLocks, 1);
  EXPECT_EQ(first.Table->CountReadLocks(), 1);
  EXPECT_EQ(first.Table->CountWriteLocks(), 0);
  // CheckUnlock at the current time keeps the lock, while a time 20 ms later releases it and
  // clears the lock file's read count.
  locks.CheckUnlock(TVdbTableLocks::NowMs());
  EXPECT_EQ(locks.Held(), tltRead);
  locks.CheckUnlock(TVdbTableLocks::NowMs() + 20);
  EXPECT_EQ(locks.Held(), tltNone);
  first.Table->LockFile()->GetLockInfo(usage);
  EXPECT_EQ(usage.ReadLocks, 0);
}

TEST_F(BaseTableSharing, TheUnlockThreadNeverRunsBesideAnOperation) {
  TProgram first(FDir.Dir16(), 1);
  TProgram second(FDir.Dir16(), 2);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  first.Table->Locks().SetUnlockActive(true);
  std::atomic<bool> done = false;
  // The thread calls CheckUnlock with a time 20 ms ahead, so any lock left idle would be dropped
  // at once. The appends and reads must still succeed, which they can only do if no lock is
  // dropped during an operation.
  std::thread unlocker([&] {
    while (!done) first.Table->Locks().CheckUnlock(TVdbTableLocks::NowMs() + 20);
  });
  for (int i = 0; i < 150; ++i) {
    ASSERT_GT(first.Append(u"Leves " + kx::FromUtf8(std::to_string(i))), 0);
    EXPECT_EQ(first.NameOf(i + 1), u"Leves " + kx::FromUtf8(std::to_string(i)));
  }
  done = true;
  unlocker.join();
  // Every lock went back, so the other program can write.
  first.Table->Locks().CheckUnlock(TVdbTableLocks::NowMs() + 20);
  second.Table->LockFile()->SetLockRetries(1);
  EXPECT_GT(second.Append(u"Gulyás"), 0);
  testing::ExpectIndexesAgreeWithRecords(*second.Table);
}

// Run under ThreadSanitizer: counting locks read the held lock while the unlock thread
// lowered it.
TEST_F(BaseTableSharing, LockCountsAreReadSafelyBesideTheUnlockThread) {
  TProgram first(FDir.Dir16(), 1);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_GT(first.Append(u"Gulyás"), 0);
  // The loop only checks that the counts are not negative; the real check is that ThreadSanitizer
  // sees no race between these reads and the unlock thread.
  first.Table->Locks().SetUnlockActive(true);
  std::atomic<bool> done = false;
  std::thread unlocker([&] {
    while (!done) first.Table->Locks().CheckUnlock(TVdbTableLocks::NowMs() + 20);
  });
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(first.NameOf(1), u"Gulyás");
    EXPECT_GE(first.Table->CountReadLocks(), 0);
    EXPECT_GE(first.Table->CountWriteLocks(), 0);
  }
  done = true;
  unlocker.join();
}

// Programs that keep opening and closing the table, each appending while it has it open,
// always meet in one lock file: no two of them ever write at once, and nothing is lost.
TEST_F(BaseTableSharing, ProgramsOpeningAndClosingInATightLoopMeetInOneLockFile) {
  // Four child processes run 40 rounds each, or 500 with KX_LONG_RUN set. The return codes 1 to 4
  // tell which step of a round failed.
  constexpr int kPrograms = 4;
  const int rounds = std::getenv("KX_LONG_RUN") != nullptr ? 500 : 40;
  kx::testing::SharedCounter writing;
  kx::testing::SharedCounter overlaps;
  const std::vector<int> results = kx::testing::RunInChildren(kPrograms, [&](int child) {
    for (int round = 0; round < rounds; ++round) {
      TProgram program(FDir.Dir16(), child + 1);
      if (program.Open() != 0) return 1;
      TVdbBaseTable& table = *program.Table;
      if (table.BeginUpgrade() != 0) return 2;
      if (table.BeginWrite() != 0) return 3;
      // writing is shared across the processes. If it is not 1 after this child's increment,
      // another child is inside its write at the same moment, and that counts as an overlap.
      if (writing.Add() != 1) overlaps.Add();
      const int32_t appended =
          program.Append(kx::FromUtf8("P" + std::to_string(child) + "-" + std::to_string(round)));
      writing.Add(-1);
      table.EndWrite();
      table.EndUpgrade();
      if (appended <= 0) return 4;
    }
    return 0;
  });
  EXPECT_EQ(results, std::vector<int>(kPrograms, 0));
  EXPECT_EQ(overlaps.Value(), 0);
  TProgram check(FDir.Dir16(), 9);
  ASSERT_EQ(check.Open(), 0);
  // Each round appends one record, so nothing is lost only if the count is 4 × 40 = 160 in the
  // short run.
  EXPECT_EQ(check.Table->RecordCount(), kPrograms * rounds);
  testing::ExpectIndexesAgreeWithRecords(*check.Table);
}

TEST_F(BaseTableSharing, ARolledBackTransactionLeavesTheTableAsItWas) {
  TProgram first(FDir.Dir16(), 1);
  ASSERT_EQ(first.Open(), 0);
  for (const char16_t* name : {u"Gulyás", u"Lecsó", u"Rétes", u"Pörkölt"}) {
    ASSERT_GT(first.Append(name), 0);
  }
  // Each row joins the name and the memo, so a rollback has to restore both the record bytes and
  // the memo file.
  const auto contents = [&] {
    std::vector<std::u16string> rows;
    std::vector<uint8_t> record(first.Table->RecordSize());
    for (int32_t recNo = 1; recNo <= first.Table->RecordCount(); ++recNo) {
      EXPECT_EQ(first.Table->ReadRecord(recNo, record.data()), 0);
      std::u16string name;
      std::u16string memo;
      first.Table->ColumnAccess().GetWideString(record.data(), kNev, name);
      EXPECT_EQ(first.Table->ReadMemo(record.data(), kLeiras, memo), 0);
      rows.push_back(name + u"|" + memo);
    }
    return rows;
  };
  const std::vector<std::u16string> before = contents();
  // The first pass rolls back and the second commits. In both, the transaction appends, rewrites
  // record 2 and its memo, and deletes record 1.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    first.Table->SetIsolationLevel(tilReadCommited);
    ASSERT_GT(first.Append(u"Főzelék"), 0);
    std::vector<uint8_t> record(first.Table->RecordSize());
    ASSERT_EQ(first.Table->ReadRecord(2, record.data()), 0);
    // The record as read is kept and passed to ReplaceRecord beside the changed copy.
    const std::vector<uint8_t> stored = record;
    first.Table->ColumnAccess().SetWideString(record.data(), kNev, u"Lecsó kolbásszal");
    ASSERT_EQ(first.Table->ReplaceRecord(record.data(), stored.data(), {{kLeiras, {}, u"Új"}}, 2),
              0);
    ASSERT_EQ(first.Delete(1), 0);
    // Recept.vdbr exists only while the transaction is open; the checks at 650 and 684 expect it
    // gone once the transaction has ended.
    EXPECT_TRUE(FDir.Exists("Recept.vdbr"));
    ASSERT_EQ(commit ? first.Table->CommitTransaction() : first.Table->RollbackTransaction(), 0);
    first.Table->SetIsolationLevel(tilNone);
    EXPECT_FALSE(FDir.Exists("Recept.vdbr"));
    EXPECT_EQ(first.Table->Locks().WriteLocks(), 0);
    if (commit) {
      EXPECT_EQ(first.Table->RecordCount(), 4);
      // After the commit the count is 4 + 1 − 1 = 4. Deleting record 1 moved the last record,
      // Főzelék, into number 1.
      EXPECT_EQ(first.NameOf(1), u"Főzelék");
    } else {
      EXPECT_EQ(contents(), before);
    }
    testing::ExpectIndexesAgreeWithRecords(*first.Table);
  }
}

TEST_F(BaseTableSharing, ADeadProgramsUnfinishedTransactionIsRolledBack) {
  {
    TProgram first(FDir.Dir16(), 1);
    ASSERT_EQ(first.Open(), 0);
    ASSERT_GT(first.Append(u"Gulyás"), 0);
  }
  // The child changes the table inside a transaction and ends without a word.
  ASSERT_EQ(kx::testing::RunInChild([&] {
              // The object is created with new and never deleted, so no destructor runs to end the
              // transaction before the child exits.
              auto child = new TProgram(FDir.Dir16(), 2);
              if (child->Open() != 0) return 1;
              child->Table->SetIsolationLevel(tilReadCommited);
              if (child->Append(u"Lecsó") <= 0 || child->Delete(1) != 0) return 2;
              return 0;
            }),
            0);
  TProgram first(FDir.Dir16(), 1);
  ASSERT_EQ(first.Open(), 0);
  // The first write request rolls the dead program's work back before its own change.
  ASSERT_GT(first.Append(u"Rétes"), 0);
  // After the rollback the count is 2: Gulyás, plus first's own Rétes. The dead child's Lecsó is
  // gone, and its delete of record 1 is undone.
  EXPECT_EQ(first.Table->RecordCount(), 2);
  EXPECT_EQ(first.NameOf(1), u"Gulyás");
  EXPECT_EQ(first.NameOf(2), u"Rétes");
  EXPECT_FALSE(FDir.Exists("Recept.vdbr"));
  testing::ExpectIndexesAgreeWithRecords(*first.Table);
}

TEST_F(BaseTableSharing, ATransactionReadsAndChangesAgainAtEveryIsolationLevel) {
  TProgram first(FDir.Dir16(), 1);
  TProgram second(FDir.Dir16(), 2);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  ASSERT_GT(first.Append(u"Gulyás"), 0);
  second.Table->LockFile()->SetLockRetries(1);
  // Each of the three levels is run with both a rollback and a commit.
  for (const TVdbIsolationLevel level : {tilDirtyRead, tilReadCommited, tilRepeatableRead}) {
    for (const bool commit : {false, true}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(level) << " " << commit);
      const int32_t count = first.Table->RecordCount();
      first.Table->SetIsolationLevel(level);
      EXPECT_EQ(first.NameOf(1), u"Gulyás");
      ASSERT_GT(first.Append(u"Lecsó"), 0) << kx::ToUtf8(first.Table->LastErrorMessage());
      ASSERT_GT(first.Append(u"Rétes"), 0) << kx::ToUtf8(first.Table->LastErrorMessage());
      EXPECT_EQ(first.NameOf(count + 2), u"Rétes");
      // Deleting count+1 moves the last record, Rétes, into that number, so after a commit there
      // is one new record and it is Rétes.
      ASSERT_EQ(first.Delete(count + 1), 0) << kx::ToUtf8(first.Table->LastErrorMessage());
      // The transaction keeps the other program from changing what it did.
      EXPECT_EQ(second.Append(u"Pörkölt"), -104);
      ASSERT_EQ(commit ? first.Table->CommitTransaction() : first.Table->RollbackTransaction(), 0);
      first.Table->SetIsolationLevel(tilNone);
      EXPECT_EQ(first.Table->RecordCount(), commit ? count + 1 : count);
      if (commit) {
        EXPECT_EQ(first.NameOf(count + 1), u"Rétes");
      }
      // CheckUpdate brings second up to date with the shared files before the counts are compared.
      EXPECT_GE(second.Table->CheckUpdate(), 0);
      EXPECT_EQ(second.Table->RecordCount(), first.Table->RecordCount());
      testing::ExpectIndexesAgreeWithRecords(*first.Table);
    }
  }
}

TEST_F(BaseTableSharing, ExclusiveUseOnlyWhenNoOtherProgramHasTheTable) {
  TProgram first(FDir.Dir16(), 1);
  ASSERT_EQ(first.Open(), 0);
  {
    TProgram second(FDir.Dir16(), 2);
    ASSERT_EQ(second.Open(), 0);
    // Exclusive use is refused with -103 while second is open. Once second leaves the scope and
    // closes, the same call succeeds.
    EXPECT_EQ(first.Table->BeginExclusive(), -103);
    EXPECT_EQ(first.Table->LastErrorMessage(),
              u"Table \"Recept\" is still in use by this or another application");
  }
  ASSERT_EQ(first.Table->BeginExclusive(), 0);
  ASSERT_GT(first.Append(u"Gulyás"), 0);
  EXPECT_EQ(first.Table->EndExclusive(), 0);
  TProgram third(FDir.Dir16(), 3);
  ASSERT_EQ(third.Open(), 0);
  EXPECT_EQ(third.NameOf(1), u"Gulyás");
}

TEST_F(BaseTableSharing, ExclusiveUseKeepsOthersWaitingOnlyUntilTheirLockingTimeout) {
  TProgram first(FDir.Dir16(), 1);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(first.Table->BeginExclusive(), 0);
  ASSERT_GT(first.Append(u"Gulyás"), 0);
  TProgram second(FDir.Dir16(), 2);
  second.Table->SetLockingTimeout(100);
  // With a 100 ms locking timeout, second's open gives -104 while first has exclusive use, and it
  // succeeds once that use ends.
  EXPECT_EQ(second.Open(), -104);
  EXPECT_EQ(first.Table->EndExclusive(), 0);
  ASSERT_EQ(second.Open(), 0);
  EXPECT_EQ(second.NameOf(1), u"Gulyás");
}

// The test builds the lock objects directly. The Refresh hook always raises, so taking over
// another session's change makes BeginExclusive throw.
TEST_F(BaseTableSharing, AFailedStartOfExclusiveUseKeepsNothing) {
  TkvOSFileSystem fs(FDir.Dir16());
  const std::u16string base = FDir.File16("Recept");
  TVdbLockFile mine(fs);
  mine.SetSessionId(1);
  mine.LogIn(base, 6, false);
  TVdbTableLocks::THooks hooks;
  hooks.Refresh = [] { VdbRaise(2, {u"Recept.vdbt"}); };
  TVdbTableLocks locks(hooks);
  locks.SetLockFile(&mine);
  {
    // Another program changes the table, so exclusive use starts by taking that over,
    // which fails.
    TVdbLockFile other(fs);
    other.SetSessionId(2);
    other.LogIn(base, 6, false);
    // Session 2 takes a write lock and releases it, which marks the table as changed by another
    // session for mine.
    ASSERT_TRUE(other.LockTable(tltNone, tltWrite, true));
    other.UnlockTable(tltWrite, tltNone);
  }
  EXPECT_THROW(locks.BeginExclusive(), EVdbEngine);
  EXPECT_EQ(locks.ExclusiveLocks(), 0);
  EXPECT_EQ(locks.Held(), tltNone);
  // A new session that gets the write lock within 100 ms shows the failed BeginExclusive left
  // nothing held in the lock file.
  TVdbLockFile third(fs);
  third.SetSessionId(3);
  third.SetLockingTimeout(100);
  third.LogIn(base, 6, false);
  EXPECT_TRUE(third.LockTable(tltNone, tltWrite, true));
  third.UnlockTable(tltWrite, tltNone);
  // This detaches the lock file from locks before the scope ends.
  locks.SetLockFile(nullptr);
}

TEST_F(BaseTableSharing, ARepeatableReadKeepsItsReadLockUntilTheTransactionEnds) {
  TProgram first(FDir.Dir16(), 1);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_GT(first.Append(u"Gulyás"), 0);
  first.Table->SetIsolationLevel(tilRepeatableRead);
  EXPECT_EQ(first.NameOf(1), u"Gulyás");
  // The read has ended, yet the read lock stays held under repeatable read until
  // CommitTransaction, and only then does Held fall to none.
  EXPECT_EQ(first.Table->Locks().ReadLocks(), 0);
  EXPECT_EQ(first.Table->Locks().Held(), tltRead);
  EXPECT_EQ(first.Table->CountReadLocks(), 1);
  ASSERT_EQ(first.Table->CommitTransaction(), 0);
  EXPECT_EQ(first.Table->Locks().ReadLocks(), 0);
  EXPECT_EQ(first.Table->Locks().Held(), tltNone);
}

TEST_F(BaseTableSharing, ASessionWithoutConnectionIdCannotShareTheTable) {
  // With connection id 0 the shared open fails with -107 and leaves the table closed. A direct
  // Open with the second argument true still succeeds.
  TProgram first(FDir.Dir16(), 0);
  EXPECT_EQ(first.Open(), -107);
  EXPECT_FALSE(first.Table->IsOpen());
  EXPECT_EQ(first.Table->Open(false, true, first.Cryptor), 0);
}

}  // namespace
}  // namespace vdb
