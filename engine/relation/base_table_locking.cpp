// The parts of a stored table that deal with other sessions and programs: the lock file,
// table locks and edit locks, taking over other programs' changes, and the redo log of a
// transaction.
#include <random>

#include "engine/relation/base_table.h"
#include "engine/relation/base_table_run.h"
#include "engine/relation/storage_result.h"
#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "storage/blob/blob_file.h"
#include "storage/blob/memo_file.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/table_file_names.h"
#include "storage/locks/base_file_names.h"
#include "storage/locks/lock_file.h"
#include "storage/locks/redo_log.h"
#include "storage/pages/commit_journal.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/table/data_file.h"

namespace vdb {
namespace {

int RandomConnectionNumber() {
  thread_local std::minstd_rand random{std::random_device{}()};
  return std::uniform_int_distribution<int>(1, 999)(random);
}

// Ends a lock request when it goes out of scope.
class TReadRequest {
 public:
  explicit TReadRequest(TVdbTableLocks& locks) : FLocks(locks) { FLocks.BeginRead(true); }
  ~TReadRequest() { FLocks.EndRead(); }
  TReadRequest(const TReadRequest&) = delete;
  TReadRequest& operator=(const TReadRequest&) = delete;

 private:
  TVdbTableLocks& FLocks;
};

}  // namespace

void TVdbBaseTable::SetConnection(int64_t id, std::u16string name) {
  FConnectionId = id;
  FConnectionName = std::move(name);
}

TVdbTableLocks::THooks TVdbBaseTable::LockHooks() {
  return {[this] {
            // Every change commits itself; only one that has not yet is written here. A
            // commit that could not be written is left to whoever recovers it. The files of
            // the journal's chain are synced before another program may change them: the
            // chain must not outlive the write lock.
            if (IsOpen() && FUncommitted && !FCommitPending) FlushFiles();
            if (IsOpen()) SyncFiles();
          },
          [this] {
            if (IsOpen()) RefreshFromOthers();
          },
          [this] { return IndexCount(); },
          [this] {
            if (IsOpen() && !FTemporary) StartRedoLog();
          },
          [this] { return TableName(); },
          [this] { return NeedsRecovery(); },
          [this] { Recover(); }};
}

int TVdbBaseTable::TableLevelByName() const {
  return kx::SameTextAscii(kx::ExtractFileExt(FFileName), u".vdbt") ? 6 : 5;
}

bool TVdbBaseTable::IsRelationTable() const {
  if (TableLevelByName() >= 6) return FFileName.find(u"!rel_") != std::u16string::npos;
  return kx::SameTextAscii(kx::ExtractFileExt(FFileName), u".rel");
}

std::u16string TVdbBaseTable::BaseFileName() const {
  return kx::ChangeFileExt(FFileName, u"");
}

void TVdbBaseTable::LogIn() {
  if (FConnectionId == 0) VdbRaise(107);
  auto lockFile = std::make_unique<TVdbLockFile>(FFileSystem);
  lockFile->SetSessionId(FConnectionId);
  lockFile->SetLockingTimeout(FLockingTimeoutMs);
  lockFile->SetSessionName(FConnectionName.empty()
                               ? kx::Format(u"Conn%d", {RandomConnectionNumber()})
                               : FConnectionName);
  // What a dead session left is found by the next lock taken (NeedsRecovery), not by the
  // session that happens to remove its entry.
  lockFile->LogIn(BaseFileName(), TableLevelByName(), IsRelationTable());
  FLockFile = std::move(lockFile);
  FLocks.SetLockFile(FLockFile.get());
}

void TVdbBaseTable::LogOut() {
  FLocks.ReleaseAll();
  FLocks.SetLockFile(nullptr);
  if (!FLockFile) return;
  try {
    FLockFile->LogOut();
  } catch (const EVdbEngine&) {
    // Closing goes on: the entry is found dead by the next session that cleans up.
  }
  FLockFile.reset();
}

int TVdbBaseTable::BeginRead(bool wait) {
  return Run([&] {
    RequireOpen();
    return FLocks.BeginRead(wait);
  });
}

int TVdbBaseTable::BeginUpgrade(bool wait) {
  return Run([&] {
    RequireOpen();
    return FLocks.BeginUpgrade(wait);
  });
}

int TVdbBaseTable::BeginWrite(bool wait) {
  return Run([&] {
    RequireOpen();
    return FLocks.BeginWrite(wait);
  });
}

int TVdbBaseTable::BeginExclusive() {
  return Run([&] {
    RequireOpen();
    return FLocks.BeginExclusive();
  });
}

void TVdbBaseTable::EndRead() {
  FLocks.EndRead();
}

void TVdbBaseTable::EndUpgrade() {
  FLocks.EndUpgrade();
}

void TVdbBaseTable::EndWrite() {
  FLocks.EndWrite();
}

void TVdbBaseTable::WaitRead() {
  RaiseOnError(BeginRead(true));
}

void TVdbBaseTable::WaitUpgrade() {
  RaiseOnError(BeginUpgrade(true));
}

void TVdbBaseTable::WaitWrite() {
  RaiseOnError(BeginWrite(true));
}

void TVdbBaseTable::RaiseOnError(int result) const {
  if (result < 0) throw EVdbEngine(-result, LastErrorMessage());
}

int TVdbBaseTable::EndExclusive() {
  return Run([&] { return FLocks.EndExclusive(); });
}

int TVdbBaseTable::LockStatistic(int TVdbTableUsage::*counter, TVdbTableLockType ownLock) {
  return Run([&] {
    // The lock file and the held lock are shared with the unlock thread, which uses them
    // under this mutex.
    const std::lock_guard guard(FLocks.Mutex());
    // Without a lock file this program is alone; it holds ownLock or not.
    if (!FLockFile) return ownLock == tltNone || FLocks.Held() == ownLock ? 1 : 0;
    TVdbTableUsage usage;
    FLockFile->GetLockInfo(usage);
    return usage.*counter;
  });
}

int TVdbBaseTable::NetUsers() {
  return LockStatistic(&TVdbTableUsage::SessionCount, tltNone);
}

int TVdbBaseTable::CountReadLocks() {
  return LockStatistic(&TVdbTableUsage::ReadLocks, tltRead);
}

int TVdbBaseTable::CountWriteLocks() {
  return LockStatistic(&TVdbTableUsage::WriteLocks, tltWrite);
}

// --- edit protection ----------------------------------------------------------------------

void TVdbBaseTable::RequireEditable(int32_t recNo, const TVdbRecordListener* excluded) {
  std::lock_guard guard(FLocks.Mutex());
  if (FUseEditLocks) {
    if (EditedByListener(recNo, excluded)) VdbRaise(105);
    if (FLockFile) {
      // A process holds one record lock per table: a second edit must be of that record.
      if (FEditLocks > 0) {
        if (FLockFile->GetLockedRecord() != recNo) VdbRaise(105);
      } else if (!FLockFile->LockRecord(recNo)) {
        VdbRaise(105);
      }
    }
  }
  ++FEditLocks;
}

int TVdbBaseTable::CheckEdit(int32_t recNo, const TVdbRecordListener* excluded) {
  return Run([&] {
    RequireOpen();
    RequireEditable(recNo, excluded);
    return 0;
  });
}

void TVdbBaseTable::EndEdit(int32_t recNo) {
  std::lock_guard guard(FLocks.Mutex());
  if (FEditLocks == 0) return;
  if (--FEditLocks > 0 || !FUseEditLocks || !FLockFile) return;
  try {
    FLockFile->UnlockRecord(recNo);
  } catch (const EVdbEngine&) {
    // The lock goes with the session's entry at the latest.
  }
}

void TVdbBaseTable::SwitchEdit(int32_t recNoFrom, int32_t recNoTo) {
  std::lock_guard guard(FLocks.Mutex());
  if (FLockFile) FLockFile->SwitchRecordLock(recNoFrom, recNoTo);
}

void TVdbBaseTable::PublishDelete(int32_t recNo, int32_t moved) {
  if (!FLockFile) return;
  // The others learn that the record went before another takes its number.
  FLockFile->AddRecordDelete(recNo);
  if (moved == 0) return;
  SwitchEdit(moved, recNo);
  FLockFile->AddRecordMove(moved, recNo);
}

// --- changes by others --------------------------------------------------------------------

int TVdbBaseTable::CheckUpdate() {
  return Run([&] {
    RequireOpen();
    std::lock_guard guard(FLocks.Mutex());
    if (!FLockFile || !FLockFile->CheckUpdate()) return 0;
    // A read lock newly obtained refreshes by itself; one held already does not.
    TReadRequest read(FLocks);
    if (FLockFile->ChangedSinceLastSeen()) {
      RefreshFromOthers();
      FLockFile->SetSessionChangeCount(FLockFile->TableChangeCount());
    }
    return 1;
  });
}

void TVdbBaseTable::RefreshFromOthers() {
  if (FRefreshing) return;
  FRefreshing = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FRefreshing};
  VdbRequire(FData->Invalidate(), *FData);
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
    VdbRequire(index->File().Update(), index->File());
  }
  if (FMemo) VdbRequire(FMemo->Update(), *FMemo);
  if (FBlob) VdbRequire(FBlob->Update(), *FBlob);
  if (FLockFile && FLockFile->TableIndexCount() > IndexCount()) OpenNewIndexes();
  int32_t from = 0;
  int32_t to = 0;
  while (FLockFile && FLockFile->ReadRecordMove(from, to)) {
    if (from <= 0 || to < 0) {
      VdbRaise(52, {kx::Format(u"record move %d -> %d", {from, to})});
    }
    if (to == 0) {
      Notify(rcDeleted, from);
    } else {
      Notify(rcMoved, to, from);
    }
  }
  Notify(rcRefreshed, 0);
}

void TVdbBaseTable::OpenNewIndexes() {
  VdbRequire(FData->ReadIndexNames(), *FData);
  for (const std::u16string& name : FData->IndexNames()) {
    if (FindIndex(name) >= 0) continue;
    std::unique_ptr<TVdbIndexFile> file = MakeIndexFile(name, FIndexCryptor);
    file->SetReadOnly(FReadOnly);
    VdbRequire(file->Open(), *file);
    CheckStoredDefinition(*file);
    if (FJournal) file->Storage().SetDeferFlush(true);
    FIndexes.push_back(std::make_unique<TVdbTableIndex>(std::move(file), FDefinition->Columns(),
                                                        FExpressionFactory));
  }
  SizeKeyBuffers();
}

// --- redo log -----------------------------------------------------------------------------

bool TVdbBaseTable::Logging() const {
  return FLocks.IsolationLevel() != tilNone && !FTemporary && !FRollingBack;
}

void TVdbBaseTable::StartRedoLog() {
  if (FRedoLog || FRollingBack) return;
  auto log = std::make_unique<TVdbRedoLog>(FFileSystem, BaseFileName(), TableLevelByName(),
                                           IsRelationTable(), FData->RecordSize());
  log->NewFile();
  FRedoLog = std::move(log);
}

TVdbRedoLog& TVdbBaseTable::RedoLog() {
  if (!FRedoLog) StartRedoLog();
  return *FRedoLog;
}

std::vector<TVdbRedoBlob> TVdbBaseTable::LargeValuesOf(const uint8_t* record) {
  std::vector<TVdbRedoBlob> values;
  const TVdbColumnDefs& columns = FDefinition->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const TVdbColumnDef& column = columns.At(i);
    if (!IsLargeValueColumn(column)) continue;
    // Every large value is kept, an empty one too, so that undoing a change also empties
    // what the change filled.
    TVdbRedoBlob value;
    value.ColumnNo = i + 1;
    const int32_t block = BlockOf(record, column);
    if (column.GetColumnType() == dtWideMemo) {
      value.Wide = true;
      if (block != 0) VdbRequire(Blob().ReadWideString(block, value.Text), Blob());
    } else if (column.GetColumnType() == dtMemo) {
      if (block != 0) VdbRequire(Memo().ReadString(block, value.Bytes), Memo());
    } else if (block != 0) {
      VdbRequire(Blob().ReadString(block, value.Bytes), Blob());
    }
    values.push_back(std::move(value));
  }
  return values;
}

namespace {

std::vector<TVdbBlobData> BlobsOf(const std::vector<TVdbRedoBlob>& values) {
  std::vector<TVdbBlobData> blobs;
  for (const TVdbRedoBlob& value : values) {
    blobs.push_back({static_cast<int16_t>(value.ColumnNo), value.Bytes, value.Text});
  }
  return blobs;
}

std::vector<TVdbBlobData> BlobsOf(const std::map<int32_t, TVdbRedoBlob>& values) {
  std::vector<TVdbBlobData> blobs;
  for (const auto& [columnNo, value] : values) {
    blobs.push_back({static_cast<int16_t>(columnNo), value.Bytes, value.Text});
  }
  return blobs;
}

}  // namespace

void TVdbBaseTable::UndoAction(TVdbRedoLog& log) {
  const int32_t recNo = log.LastActionRecordNo();
  std::vector<uint8_t> former = log.LastActionRecBuffer();
  std::vector<uint8_t> current(static_cast<size_t>(FData->RecordSize()));
  const auto raise = [this](int result) {
    if (result < 0) throw EVdbEngine(LastError(), LastErrorMessage());
  };
  switch (log.LastActionKind()) {
    case takInsert:
      raise(ReadRecord(recNo, current.data()));
      raise(DeleteRecord(current.data(), recNo));
      break;
    case takUpdate:
      raise(ReadRecord(recNo, current.data()));
      raise(ReplaceRecord(former.data(), current.data(), BlobsOf(log.LastActionBlobs()), recNo));
      break;
    case takDelete:
      // The record that took the deleted one's place goes back to the end, where it came
      // from, and the deleted record back to its number.
      if (!FData->CanDelete() && recNo <= FData->RecordCount()) {
        raise(ReadRecord(recNo, current.data()));
        const std::vector<TVdbBlobData> movedValues = BlobsOf(LargeValuesOf(current.data()));
        const std::vector<uint8_t> moved = current;
        raise(ReplaceRecord(former.data(), current.data(), BlobsOf(log.LastActionBlobs()), recNo));
        std::vector<uint8_t> append = moved;
        raise(AppendRecord(append.data(), movedValues));
      } else {
        raise(AppendRecord(former.data(), BlobsOf(log.LastActionBlobs())));
      }
      break;
    default:
      VdbRaise(2, {log.FileName()});
  }
}

void TVdbBaseTable::UndoModifications(TVdbRedoLog& log) {
  const TVdbIsolationLevel level = FLocks.IsolationLevel();
  FLocks.SetIsolationLevel(tilNone);
  FRollingBack = true;
  struct TRestore {
    TVdbBaseTable& Table;
    TVdbIsolationLevel Level;
    ~TRestore() {
      Table.FRollingBack = false;
      Table.FGroupingUndo = false;
      Table.FLocks.SetIsolationLevel(Level);
    }
  } restore{*this, level};
  while (log.ReadPriorAction()) UndoStep(log);
}

int TVdbBaseTable::CommitTransaction() {
  return Run([&] {
    RequireOpen();
    if (FRedoLog) {
      FRedoLog->Erase();
      FRedoLog.reset();
    }
    FLocks.EndTransaction();
    return 0;
  });
}

int TVdbBaseTable::RollbackTransaction() {
  return Run([&] {
    RequireOpen();
    if (FRedoLog) {
      // A commit the files did not take is still in the journal, with the log's entry for
      // it: the log stays for the recovery that replays the journal and then rolls back.
      if (FCommitPending) VdbRaise(3, {FFileName});
      // Read back from the start of the walk: the log is opened again at its end.
      FRedoLog->Close();
      if (FRedoLog->Open() == 0) UndoModifications(*FRedoLog);
      FRedoLog->Erase();
      FRedoLog.reset();
    }
    FLocks.EndTransaction();
    return 0;
  });
}

// --- recovery ------------------------------------------------------------------------

bool TVdbBaseTable::HasOrphanedRedoLog() {
  if (FRedoLog) return false;  // this session's own transaction runs
  const std::u16string name =
      RedoFileNameOfBase(BaseFileName(), TableLevelByName(), IsRelationTable());
  // The session that writes a log holds it for exclusive use; a log that opens belongs to
  // a session that died, or to one that is just removing it (then empty).
  const TkvHandle handle = FFileSystem.OpenFile(name, kModeReadShared);
  if (!TkvFileSystem::IsValidHandle(handle)) return false;
  const int64_t size = FFileSystem.GetFileSize(handle);
  FFileSystem.CloseFile(handle);
  return size > TVdbRedoLog::kHeaderSize;
}

bool TVdbBaseTable::NeedsRecovery() {
  // A commit of this table that could not be written is left to the others: its changes
  // are in this table's cache, and it refuses further changes.
  const bool commit = !FCommitPending && (FJournal ? FJournal->MayHoldCommit()
                                                   : TVdbCommitJournal::MayNeedRecovery(
                                                         FFileSystem, JournalFileName(FFileName)));
  return commit || (IsOpen() && !FReadOnly && HasOrphanedRedoLog());
}

void TVdbBaseTable::Recover() {
  // No other program is in the middle of a commit under the write lock: a complete journal
  // found now was left by a failure or a crash.
  if (!FCommitPending) {
    const std::u16string journal = JournalFileName(FFileName);
    bool replayed = false;
    try {
      replayed = TVdbCommitJournal::Recover(FFileSystem, journal);
    } catch (const EVdbPageManager&) {
      VdbRaise(3, {journal});
    }
    // The files were written past this table's cache.
    if (replayed && IsOpen()) RefreshFromOthers();
  }
  if (!IsOpen() || FReadOnly) return;
  // The rollback starts from the files as the dead program left them, not from this
  // table's cache of them.
  if (FLockFile && FLockFile->ChangedSinceLastSeen()) {
    RefreshFromOthers();
    FLockFile->SetSessionChangeCount(FLockFile->TableChangeCount());
  }
  RollBackOrphanedRedoLog();
}

void TVdbBaseTable::RollBackOrphanedRedoLog() {
  if (FRedoLog) return;
  TVdbRedoLog log(FFileSystem, BaseFileName(), TableLevelByName(), IsRelationTable(),
                  FData->RecordSize());
  // A log that cannot be opened (none, or one in use) is left alone.
  if (log.Open() != 0) return;
  UndoModifications(log);
  log.Erase();
}

}  // namespace vdb
