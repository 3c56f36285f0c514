#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/table_definition.h"
#include "engine/relation/relation.h"
#include "engine/relation/table_index.h"
#include "engine/relation/table_locks.h"
#include "storage/pages/flush_policy.h"

namespace vdb {

class TkvCryptor;
class TkvFileSystem;
class TVdbBlobFile;
class TVdbCommitJournal;
struct TVdbCommitFile;
class TVdbDataFile;
class TVdbLockFile;
class TVdbMemoFile;
class TVdbRedoLog;
class TVdbPageManager;
struct TVdbRedoBlob;
struct TVdbSystemIndexes;
struct TVdbTableUsage;

// A stored table: its table file, one index file per index (system indexes and user
// indexes), and its memo and blob files when it has such columns.
//
// States: closed (after construction, Close and a failed Open) and open.
//
// Every change runs in this order: checks first (capacity, unique keys), then the large
// values, the indexes and last the record. Then the change is committed: the pages it
// changed in all of the table's files are written as one unit through the table's commit
// journal, so that after a failure or a crash the files hold either the table before the
// change or the table after it, never a mixture. When a change fails before its commit is
// complete, whatever it changed in memory is thrown away and the table stays as it was. When
// the files cannot be written after the commit is complete, the change is kept (the journal
// is written into the files when the table is next opened) and the table refuses further
// changes with error 3 until it is closed.
//
// Sessions and programs sharing the table coordinate through its lock file (unless it is
// opened exclusively or the whole database read-only): reads run under a read request,
// changes under an upgrade request for the checks and a write request for the changes
// (TVdbTableLocks), and a newly obtained lock first takes over what other programs changed.
// Used by one thread at a time. The page manager, file system and cryptor must outlive it;
// the cryptor is borrowed while the table is open and must not serve another open table.
class TVdbBaseTable final : public TVdbRelation {
 public:
  // fileName: the table file as the file system resolves it. databaseFlushMode: the
  // database's flush mode, which the table follows.
  TVdbBaseTable(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                std::u16string fileName, TVdbTableFlushMode databaseFlushMode = tfmDefault);
  ~TVdbBaseTable() override;

  // Who this table's session is in the lock file: the connection id (the station number;
  // 0 makes a shared open fail with 107) and name (empty: "Conn" and a number from 1 to
  // 999). Read by Open.
  void SetConnection(int64_t id, std::u16string name);
  // A database that every user opened read-only needs no lock file. Read by Open.
  void SetSharedReadOnly(bool value) { FSharedReadOnly = value; }
  // How long, in milliseconds, a lock request waits for other programs (the session's
  // locking timeout). Read by Open.
  void SetLockingTimeout(int milliseconds) { FLockingTimeoutMs = milliseconds; }

  // Writes the files of a new table from its definition: the table file (listing the
  // index names), an index file per system index and per user index of the definition,
  // the memo file with memo columns and the blob file with blob or wide memo columns. The
  // table stays closed. 0 or an error; on failure the files made are deleted again.
  int Create(const TVdbTableDefinition& definition, TkvCryptor& cryptor);
  // Opens the table with all its files, after writing a commit that a failure or crash left
  // in the journal into them. When the table may be changed and AutoCreateIndexes is on, a
  // system index that is missing from the table's list or whose file is missing or unusable
  // is made again, and every index whose item count differs from the record count is built
  // again from the records. Errors: 37 for a missing table or index file, 28 for an
  // unusable index file, 98 for an index whose definition does not fit the table, 31 for
  // the memo file, 111 for the blob file, 3 for a journal that cannot be written back, and
  // the table file's errors. With `force` the table opens without the indexes, memo and
  // blob files that fail (for repairs); the record-id index then stands in for a display
  // index it could not open.
  int Open(bool readOnly, bool exclusive, TkvCryptor& cryptor, bool force = false);
  void Close() override;
  bool IsOpen() const { return FData != nullptr; }

  int32_t RecordCount() override;
  const TVdbColumnDefs& ColumnDefs() const override { return FDefinition->Columns(); }
  int32_t RecordSize() const override;
  int ReadRecord(int32_t recNo, uint8_t* buffer) override;
  int InitRecord(uint8_t* buffer, bool preset) override;
  // A record id of 0 gets a new id; an explicit id moves the next-id counter beyond it.
  // Large-value columns not carried in blobs are stored empty: a block number in the
  // buffer is never taken over, since it would share another record's chain.
  int32_t AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) override;
  // The old keys and large values are taken from the stored record; origBuffer is not
  // trusted for them. Large-value columns not carried in blobs keep their stored value.
  // Only indexes whose key changed are touched.
  int ReplaceRecord(uint8_t* buffer, const uint8_t* origBuffer,
                    const std::vector<TVdbBlobData>& blobs, int32_t recNo) override;
  // Deletes the stored record recNo (buffer is not trusted for its keys). In a table that
  // keeps record numbers dense, the last record takes number recNo.
  int DeleteRecord(const uint8_t* buffer, int32_t recNo) override;
  int32_t ClearDat() override;
  int Flush() override;

  // A batch of changes that share commits. From BeginBatch to the matching EndBatch (they
  // nest) appends and replacements are not committed one by one: their pages stay in the
  // cache and are committed together when the batch ends, or earlier, between two changes,
  // once the changed pages of the cache outgrow a quarter of its limit (at least 1 MiB), so
  // that the cache keeps within its limit; a delete, whose record move is published at once,
  // commits the batch so far with it. Every commit holds whole changes only.
  // The batch holds the table's upgrade and write requests throughout. A change that fails
  // inside a batch takes back every change of the batch not committed yet (listeners hear
  // rcRefreshed); the batch goes on. Inside a transaction every change is still committed
  // at once. BeginBatch answers 0 or an error (160, 104, ...); EndBatch answers 0 or the
  // error of the last commit, whose changes are then taken back.
  int BeginBatch();
  int EndBatch();
  bool InBatch() const { return FBatchDepth > 0; }

  // Record ids. SetAutoNum stores a new id in the buffer's RecordId column (64 without
  // one); CancelAutoNum hands back the id handed out last.
  int SetAutoNum(uint8_t* buffer);
  int CancelAutoNum(int32_t recordId);
  // The next id the table will hand out, or an error.
  int32_t ReadNextRecordId();
  // Sets the next id (a write, committed at once). 0 or an error.
  int SetNextRecordId(int32_t value);
  // After a record was stored with an explicit id: moves the next id beyond it. 0 or an error.
  int AdjustRecordId(const uint8_t* buffer);
  // Sets the next id to the largest id in the record-id index plus 1. 0 or an error.
  int RecalcAutoInc();

  // The length of a memo (bytes) or blob (bytes) or wide memo (characters) value of a
  // record buffer's column columnNo; 0 for none, or an error.
  int32_t GetMemoLength(const uint8_t* buffer, int columnNo);
  int32_t GetBlobLength(const uint8_t* buffer, int columnNo);

  // Index order over index indexNo (a position, 0 to IndexCount() - 1). key holds at least
  // the index's item size (Index(i).File().IndSize()) and keySize the length of the key in
  // it; each operation replaces it by the key found and answers that key's record number,
  // or 0 when there is none (key is then unchanged), or an error (36 for no such index).
  // Next and previous go on from where a key that is no longer in the index would stand;
  // 91 when the key found from there does not lie beyond it (a damaged tree).
  int32_t FindFirstIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize);
  int32_t FindLastIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize);
  int32_t FindNextIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize);
  int32_t FindPrevIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize);
  // The first key not less than the one in key (record number 0 there sorts before every
  // record with equal columns).
  int32_t FindSortInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize);
  // Writes the key of `record` under recNo for index indexNo; answers its length.
  int32_t CalcIndexInfo(int indexNo, int32_t recNo, const uint8_t* record, std::span<uint8_t> key);

  // Physical order: the first, next, previous, last record number; -19 past either end.
  int32_t GetFirstRecordNo();
  int32_t GetNextRecordNo(int32_t recNo);
  int32_t GetPrevRecordNo(int32_t recNo);
  int32_t GetLastRecordNo();
  // Whether record numbers run densely from 1 to RecordCount() (a heap store); a store
  // that deletes in place numbers its records by their id, with gaps.
  bool DenseRecordNumbers() const;

  // Large values of a record buffer: the memo text (converted from the column's code
  // page), blob bytes and wide memo text of column columnNo (from 1). 0 or an error.
  int ReadMemo(const uint8_t* buffer, int columnNo, std::u16string& text);
  int ReadBlob(const uint8_t* buffer, int columnNo, std::string& data);
  int ReadWideMemo(const uint8_t* buffer, int columnNo, std::u16string& text);

  // Table locks (TVdbTableLocks): 0 or an error (104, 103, a deferred write's error).
  int BeginRead(bool wait = true);
  int BeginUpgrade(bool wait = true);
  int BeginWrite(bool wait = true);
  int BeginExclusive();
  void EndRead();
  void EndUpgrade();
  void EndWrite();
  int EndExclusive();
  // The waiting forms, for callers that raise: each waits for its lock (up to the locking
  // timeout) and raises EVdbEngine with the table's last error when it cannot have it. A
  // successful call is ended by EndRead, EndUpgrade or EndWrite.
  void WaitRead();
  void WaitUpgrade();
  void WaitWrite();
  TVdbTableLocks& Locks() { return FLocks; }
  // The table's lock file while it is open shared (null otherwise).
  TVdbLockFile* LockFile() const { return FLockFile.get(); }
  // Lock-file statistics: the sessions logged in (1 without a lock file), and the sessions
  // holding a read or the write lock. Each an error when the lock file cannot be read.
  int NetUsers();
  int CountReadLocks();
  int CountWriteLocks();

  // Edit protection: a record being edited by a listener of this table (other than
  // `excluded`) or locked in the lock file by another program cannot be edited or
  // deleted (-105). Each successful CheckEdit is ended by EndEdit.
  int CheckEdit(int32_t recNo, const TVdbRecordListener* excluded = nullptr);
  void EndEdit(int32_t recNo);
  // The record being edited moved from one number to another.
  void SwitchEdit(int32_t recNoFrom, int32_t recNoTo);
  bool UseEditLocks() const { return FUseEditLocks; }
  void SetUseEditLocks(bool value) { FUseEditLocks = value; }

  // Takes over what other programs changed, when the lock file says they did: 1 when the
  // table was refreshed, 0 when nothing changed, or an error.
  int CheckUpdate();

  // Transactions. While the isolation level is not tilNone every change is also written to
  // the table's redo log; Commit drops the log, Rollback undoes the logged changes in
  // reverse. Both end the requests the transaction kept open.
  void SetIsolationLevel(TVdbIsolationLevel level) { FLocks.SetIsolationLevel(level); }
  // A scratch table keeps no redo log.
  void SetTemporary(bool value) { FTemporary = value; }
  int CommitTransaction();
  int RollbackTransaction();

  // Builds index `position` again from the records. 0 or an error (36 for no such index).
  int RebuildIndex(int position);
  // The compiler of the table's expressions: calculated indexes, column expressions and
  // check constraints (borrowed; it must outlive the table). Set before Create and Open;
  // without one those expressions stay uncompiled: a table with a calculated index cannot
  // be created or opened, column expressions are not computed and checks not tested.
  void SetExpressionFactory(TVdbExpressionFactory* factory) { FExpressionFactory = factory; }
  TVdbExpressionFactory* ExpressionFactory() const { return FExpressionFactory; }
  // Computes the column expressions whose purposes meet `purposes` on record (defaults
  // for a new record, calculations on appending or updating), converted into their
  // columns, again while a pass changes a value (at most as many passes as the table has
  // columns). 0, or 44 for a result the column cannot take, 47 for NULL in a column that
  // does not accept it, and the expressions' errors.
  int BerechneFormeln(uint8_t* record, TVdbCalculationPurposes purposes);

  // Whether Open may make missing system indexes (the database's setting; on by default).
  bool AutoCreateIndexes() const { return FAutoCreateIndexes; }
  void SetAutoCreateIndexes(bool value) { FAutoCreateIndexes = value; }

  // Positions of the primary index, the record-id index ("sys_Inr") and the index that
  // orders record ids for display; kNoIndex when the table has none.
  static constexpr uint8_t kNoIndex = 255;
  uint8_t PrimIndexNo() const { return FPrimIndexNo; }
  uint8_t InrIndexNo() const { return FInrIndexNo; }
  uint8_t IdIndexNo() const { return FIdIndexNo; }

  const TVdbTableDefinition& Definition() const { return *FDefinition; }
  bool HasMemo() const { return FMemo != nullptr; }
  bool HasBlob() const { return FBlob != nullptr; }
  bool HasRecordId() const { return FDefinition->GetRecordIdColumn() >= 0; }
  // The RecordId column's number from 1, or 0 without one.
  int RecordIdFieldNo() const { return FDefinition->GetRecordIdColumn() + 1; }
  // The bytes the table file takes (0 while closed).
  int64_t StorageSize() const;
  bool ReadOnly() const { return FReadOnly; }
  int IndexCount() const { return static_cast<int>(FIndexes.size()); }
  TVdbTableIndex& Index(int i) const { return *FIndexes[static_cast<size_t>(i)]; }
  // The position of the index named name (letter case aside), or -1.
  int FindIndex(std::u16string_view name) const;
  const std::u16string& FileName() const { return FFileName; }
  // The table's standard name: the file name without directory and extension.
  std::u16string StdName() const { return TableName(); }
  int16_t Level() const { return FLevel; }
  // The open memo and blob files (nullptr when the table has none); for the table check.
  TVdbMemoFile* MemoFile() const { return FMemo.get(); }
  TVdbBlobFile* BlobFile() const { return FBlob.get(); }

 private:
  template <typename Op>
  int Run(Op&& op);
  void OpenFiles(bool readOnly, bool exclusive, TkvCryptor& cryptor, bool force);
  void OpenDataFile(bool readOnly, bool exclusive, TkvCryptor& cryptor);
  // Opens (or makes) every index; answers those that must be filled from the records.
  std::vector<TVdbTableIndex*> OpenIndexes(bool readOnly, bool exclusive, bool force);
  void OpenLargeValueFiles(bool readOnly, bool exclusive, TkvCryptor& cryptor, bool force);
  void FindRoleIndexes(const TVdbSystemIndexes& system);
  void SizeKeyBuffers();
  // A new, empty and open index file for def.
  std::unique_ptr<TVdbIndexFile> CreateIndexFile(const TVdbSortDef& def);
  void FillIndex(TVdbTableIndex& index);
  // The memo and blob files; raise 31 and 111 when the table was opened without them.
  TVdbMemoFile& Memo() const;
  TVdbBlobFile& Blob() const;
  void CloseFiles();
  std::u16string Directory() const;
  std::u16string TableName() const;
  std::unique_ptr<TVdbIndexFile> MakeIndexFile(const std::u16string& name, TkvCryptor* cryptor);
  void RequireOpen() const;
  void RequireRecordNo(int32_t recNo);
  // The number a record appended now will get: the next in a dense store, its id in one
  // that deletes in place.
  int32_t NewRecordNo(const uint8_t* record);
  void CheckUniqueKeys(const uint8_t* record, int32_t recNo);
  // Column expressions and check constraints (raise; nothing while a rollback runs).
  void ApplyColumnExpressions(uint8_t* record, TVdbCalculationPurposes purposes);
  // Raises 167 with the source of the first check constraint the record violates.
  void CheckConstraints(const uint8_t* record);
  // Writes the large values of blobs into the memo and blob files; the chain each
  // replaces is read from `stored` (nullptr: none).
  void WriteLargeValues(uint8_t* record, const uint8_t* stored,
                        const std::vector<TVdbBlobData>& blobs);
  void FreeLargeValues(const uint8_t* record);
  bool IsLargeValueColumn(const TVdbColumnDef& column) const;
  uint8_t* BlockPointer(uint8_t* record, const TVdbColumnDef& column) const;
  int32_t BlockOf(const uint8_t* record, const TVdbColumnDef& column) const;
  void AssignRecordId(uint8_t* record);
  int32_t RecordIdOf(const uint8_t* record) const;
  void MoveNextRecordIdBeyond(int32_t id);
  // Raises 160 without the right (a TVdbRelationRight) or for a table opened read-only,
  // and 3 after a commit that could not be written.
  void RequireChangeable(uint16_t right) const;
  TVdbTableIndex& IndexFor(int indexNo, std::span<uint8_t> key) const;
  template <typename Step>
  int32_t Navigate(int indexNo, std::span<uint8_t> key, int32_t& keySize, Step step);
  void FlushFiles();
  // Ends a change: commits it, unless a batch keeps it for a later commit.
  void CommitChange();
  void UndoFiles();
  // Runs op under a lock request of `type`; a failure undoes the files while the request
  // is still open, so that giving the lock back cannot write the failed change.
  template <typename Op>
  auto Locked(TVdbTableLockType type, Op&& op);
  // Runs a change: under an upgrade and a write request, with the right checked first.
  template <typename Op>
  auto Changing(uint16_t right, Op&& op);
  // The level the file name implies (6 for ".vdbt", older otherwise), before the table
  // file is read; whether the table is the relation table of a Relation column; and the
  // name without extension that the lock, move and redo files are named from.
  int TableLevelByName() const;
  bool IsRelationTable() const;
  std::u16string BaseFileName() const;
  // Raises 98 when an index file's stored definition does not fit the table.
  void CheckStoredDefinition(TVdbIndexFile& file) const;
  void LogIn();
  void LogOut();
  // A counter of the lock file; without one, 1 when this program holds ownLock (always
  // for tltNone, the session count).
  int LockStatistic(int TVdbTableUsage::*counter, TVdbTableLockType ownLock);
  TVdbTableLocks::THooks LockHooks();
  // Takes over other programs' changes: cached pages, new indexes, record moves.
  void RefreshFromOthers();
  void OpenNewIndexes();
  void RaiseOnError(int result) const;
  // Tells the other programs that recNo was deleted and, when moved is not 0, that record
  // moved took its number.
  void PublishDelete(int32_t recNo, int32_t moved);
  // Counts an edit request on recNo, or raises 105.
  void RequireEditable(int32_t recNo, const TVdbRecordListener* excluded);
  // The redo log, started with the first change of a transaction.
  void StartRedoLog();
  TVdbRedoLog& RedoLog();
  bool Logging() const;
  std::vector<TVdbRedoBlob> LargeValuesOf(const uint8_t* record);
  // Undoes the log's actions from its end, each in a commit that also cuts the log.
  void UndoModifications(TVdbRedoLog& log);
  void UndoStep(TVdbRedoLog& log);
  void UndoAction(TVdbRedoLog& log);
  // Work a failure or a program that died left behind: a complete commit in the journal
  // (written back into the files), a redo log no live session holds (its transaction is
  // rolled back). NeedsRecovery looks without a lock; Recover runs under the write lock.
  bool NeedsRecovery();
  void Recover();
  void RecoverIfNeeded();
  bool HasOrphanedRedoLog();
  void RollBackOrphanedRedoLog();
  std::vector<int> StorageHandles() const;
  void DeferFlushes();
  // Syncs the files the journal's chain of commits changed and retires the chain (secure
  // mode). Raises EVdbEngine 3 when they cannot be synced; the chain is then kept.
  void SyncFiles();

  TVdbPageManager& FPageManager;
  TkvFileSystem& FFileSystem;
  const int64_t FClientHdl;
  const std::u16string FFileName;
  TVdbFlushPolicy FFlushPolicy;
  bool FAutoCreateIndexes = true;
  TVdbExpressionFactory* FExpressionFactory = nullptr;
  bool FReadOnly = false;
  int16_t FLevel = 0;
  // The cryptor of the index files: the table's, or null for an unencrypted table.
  TkvCryptor* FIndexCryptor = nullptr;
  uint8_t FPrimIndexNo = kNoIndex;
  uint8_t FInrIndexNo = kNoIndex;
  uint8_t FIdIndexNo = kNoIndex;
  std::unique_ptr<TVdbTableDefinition> FDefinition;
  std::unique_ptr<TVdbDataFile> FData;
  std::vector<std::unique_ptr<TVdbTableIndex>> FIndexes;
  std::unique_ptr<TVdbMemoFile> FMemo;
  std::unique_ptr<TVdbBlobFile> FBlob;
  // Null while the table is open read-only.
  std::unique_ptr<TVdbCommitJournal> FJournal;
  // A commit is complete in the journal but not in the files: no further changes.
  bool FCommitPending = false;
  // A change has modified the files in memory and not been committed or undone yet.
  bool FUncommitted = false;
  // The journal's chain is synced into the files once it grows beyond this.
  static constexpr int64_t kMaxChainBytes = 8 << 20;
  static constexpr int64_t kBatchShareOfCache = 4;
  static constexpr int64_t kMinBatchBytes = 1 << 20;
  int FBatchDepth = 0;
  // Changes of the batch made since its last commit.
  int FBatchChanges = 0;
  // A failure took back changes of the batch; the listeners are still to hear of it.
  bool FBatchUndone = false;
  int64_t FConnectionId = 1;
  std::u16string FConnectionName;
  bool FSharedReadOnly = false;
  int FLockingTimeoutMs = 20000;
  std::unique_ptr<TVdbLockFile> FLockFile;
  TVdbTableLocks FLocks;
  bool FUseEditLocks = true;
  int32_t FEditLocks = 0;
  bool FTemporary = false;
  bool FRollingBack = false;
  // A rollback step undoes one action in several changes that commit together.
  bool FGroupingUndo = false;
  // A file outside the page cache that the next commit changes too (the redo log).
  std::unique_ptr<TVdbCommitFile> FPendingCommitFile;
  bool FRefreshing = false;
  std::unique_ptr<TVdbRedoLog> FRedoLog;
  // Scratch records: the stored form of a record being replaced or deleted, and the
  // record a delete moves.
  std::vector<uint8_t> FStoredRecord;
  std::vector<uint8_t> FMovedRecord;
  std::vector<uint8_t> FOldKey;
};

}  // namespace vdb
