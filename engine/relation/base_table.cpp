/*
 * Runs one table over a shared page manager: a data file, one index file per system and user
 * index, and memo and blob files when the columns need them. Create writes these files from a
 * definition and deletes the ones it made on failure; Open reads the data file's description into
 * FDefinition, opens or rebuilds the indexes, opens the large-value files and, for a writable
 * table, a commit journal. Reads run inside Locked with a read lock, changes inside Changing,
 * which takes the upgrade then the write lock and marks the table uncommitted. A change ends in
 * CommitChange or FlushFiles, which commit all files' pages together through the journal; on
 * failure every file's unflushed pages are undone, and batches let several changes share one
 * commit.
 */
#include "engine/relation/base_table.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "engine/definitions/index_resolver.h"
#include "engine/definitions/system_indexes.h"
#include "engine/definitions/table_description_conversion.h"
#include "engine/relation/base_table_run.h"
#include "engine/relation/storage_result.h"
#include "engine/types/string_type.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "storage/blob/blob_file.h"
#include "storage/blob/memo_file.h"
#include "storage/crypto/cryptor.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/file_system.h"
#include "storage/fs/table_file_names.h"
#include "storage/index/index_file.h"
#include "storage/index/item_order.h"
#include "storage/locks/lock_file.h"
#include "storage/locks/redo_log.h"
#include "storage/pages/commit_journal.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/table/data_file.h"
#include "storage/table/data_file_kind.h"

namespace vdb {
namespace {

// The memory a thread's memo buffer keeps between reads.
constexpr size_t kKeptMemoBuffer = 64 * 1024;

// True when any column's type code is in types; an empty list or a table without columns gives
// false. Create and OpenLargeValueFiles use it to decide whether a memo or blob file belongs to
// the table.
bool HasColumnType(const TVdbColumnDefs& columns, std::initializer_list<int16_t> types) {
  for (int i = 0; i < columns.Count(); ++i) {
    if (std::find(types.begin(), types.end(), columns.At(i).GetColumnType()) != types.end()) {
      return true;
    }
  }
  return false;
}

// Gives the collation of a string-typed column; for any other data type it returns what
// TVdbCollation::Get yields for an empty name. ReadMemo and WriteLargeValues convert memo text
// between wide and narrow form with it.
const TVdbCollation& CollationOf(const TVdbColumnDef& column) {
  const auto* type = dynamic_cast<const TVdbStringType*>(column.GetDataType());
  return type != nullptr ? type->GetCollation() : TVdbCollation::Get(u"");
}

// The encryption object the memo and blob files use: none for an unencrypted table.
TVdbEncryption* MemoEncryption(const TkvCryptor& cryptor) {
  return cryptor.EncryptionMethod() == emNone ? nullptr : cryptor.Encryption();
}

}  // namespace

// Only records its collaborators; no file is touched until Create or Open. The flush policy starts
// from tfmDefault combined with the database's mode, and FLocks takes its hooks from LockHooks.
TVdbBaseTable::TVdbBaseTable(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                             int64_t clientHdl, std::u16string fileName,
                             TVdbTableFlushMode databaseFlushMode)
    : FPageManager(pageManager),
      FFileSystem(fileSystem),
      FClientHdl(clientHdl),
      FFileName(std::move(fileName)),
      FFlushPolicy(tfmDefault, databaseFlushMode),
      FLocks(LockHooks()) {}

TVdbBaseTable::~TVdbBaseTable() {
  // Close rolls back an open transaction and flushes, and returns at once on a table that is not
  // open.
  Close();
}

namespace {

// One lock request of an operation, ended when the operation ends.
class TLockRequest {
 public:
  // Any type other than tltRead or tltUpgrade is taken as a write request; the destructor ends the
  // same kind, so each begin is paired with one end even when the operation throws.
  TLockRequest(TVdbTableLocks& locks, TVdbTableLockType type) : FLocks(locks), FType(type) {
    if (type == tltRead) {
      locks.BeginRead(true);
    } else if (type == tltUpgrade) {
      locks.BeginUpgrade(true);
    } else {
      locks.BeginWrite(true);
    }
  }
  ~TLockRequest() {
    if (FType == tltRead) {
      FLocks.EndRead();
    } else if (FType == tltUpgrade) {
      FLocks.EndUpgrade();
    } else {
      FLocks.EndWrite();
    }
  }
  // Copying is deleted so that no request can be ended twice.
  TLockRequest(const TLockRequest&) = delete;
  TLockRequest& operator=(const TLockRequest&) = delete;

 private:
  TVdbTableLocks& FLocks;
  const TVdbTableLockType FType;
};

}  // namespace

template <typename Op>
auto TVdbBaseTable::Locked(TVdbTableLockType type, Op&& op) {
  // The whole operation holds the locking mutex, so that the unlock thread, which gives
  // locks back (and flushes) only when it gets the mutex at once, never runs beside it.
  const std::lock_guard guard(FLocks.Mutex());
  // The request is made after the mutex is held and, since locals are destroyed in reverse order,
  // ended before the mutex is released.
  const TLockRequest request(FLocks, type);
  try {
    return op();
  } catch (...) {
    // On failure the files' unflushed changes are dropped, except when FCommitPending shows a
    // commit left half-written in the journal; the exception then goes on to the caller.
    if (IsOpen() && !FCommitPending) UndoFiles();
    throw;
  }
}

template <typename Op>
auto TVdbBaseTable::Changing(uint16_t right, Op&& op) {
  // Open state, read-only state and rights are checked before any lock is taken, so a refused
  // change waits for no lock.
  RequireChangeable(right);
  try {
    // Upgrade first, then write: each nested Locked locks FLocks.Mutex() again on the same thread,
    // so that mutex has to allow recursive locking, and each level ends its own request on the way
    // out.
    return Locked(tltUpgrade, [&] {
      return Locked(tltWrite, [&] {
        // Set before op runs, so an EndBatch after a change inside a batch knows it has something
        // to flush; FlushFiles clears it.
        FUncommitted = true;
        return op();
      });
    });
  } catch (...) {
    // The failure took back changes of a batch that the listeners were told of.
    if (std::exchange(FBatchUndone, false)) Notify(rcRefreshed, 0);
    throw;
  }
}

void TVdbBaseTable::RecoverIfNeeded() {
  // The check comes first, so a table needing no recovery takes no upgrade or write lock.
  if (!NeedsRecovery()) return;
  // The same lock order as Changing, but without checking rights or read-only state.
  Locked(tltUpgrade, [&] {
    return Locked(tltWrite, [&] {
      // Taking the lock may have done it already (TVdbTableLocks::TakeOver).
      Recover();
      return 0;
    });
  });
}

void TVdbBaseTable::UndoStep(TVdbRedoLog& log) {
  // The changes that undo one action and the cut of the log before it commit together: a
  // rollback interrupted anywhere goes on later from where it stopped.
  Changing(0, [&] {
    // While FGroupingUndo is set, FlushFiles returns at once, so the flushes made inside
    // UndoAction do not commit its steps one by one.
    FGroupingUndo = true;
    UndoAction(log);
    FGroupingUndo = false;
    // The log cut becomes the pending commit file, so the FlushFiles below writes it and the
    // undone pages in one commit.
    FPendingCommitFile = std::make_unique<TVdbCommitFile>(log.PrepareCut());
    FlushFiles();
    return 0;
  });
}

std::u16string TVdbBaseTable::Directory() const {
  // Only '/' separates directories; e.g. "db/Recept.dat" gives "db/" and a bare "Recept.dat" gives
  // an empty string, so the result can be put directly in front of a file name.
  const size_t slash = FFileName.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string() : FFileName.substr(0, slash + 1);
}

std::u16string TVdbBaseTable::TableName() const {
  return TableBaseName(FFileName);
}

std::unique_ptr<TVdbIndexFile> TVdbBaseTable::MakeIndexFile(const std::u16string& name,
                                                            TkvCryptor* cryptor) {
  // The index file's name is built from the table's directory, its base name, the index name and
  // the level; callers pass a null cryptor for a table without encryption.
  return std::make_unique<TVdbIndexFile>(
      FLevel, TVdbIndexFile::CreateStorage(FPageManager, FFileSystem, FClientHdl, cryptor, FLevel),
      IndexFileName(Directory(), TableName(), name, FLevel), name);
}

int TVdbBaseTable::Create(const TVdbTableDefinition& definition, TkvCryptor& cryptor) {
  // Error 23 when this object already has a table open; nothing is created.
  if (IsOpen()) return SetLastError(23, VdbEngineMessage(23));
  // Every file created is listed here, so a failure later removes them all again.
  std::vector<std::u16string> made;
  const int result = Run([&] {
    FLevel = definition.GetLevel();
    TVdbLastError errors;
    TVdbTableDescription description;
    TVdbSystemIndexes system;
    // The description and the system indexes come from the definition before any file exists, so a
    // definition they reject leaves nothing on disk.
    if (VdbDescribeTable(definition, FExpressionFactory, errors, description) < 0 ||
        VdbCalcSystemIndexes(definition, FExpressionFactory, errors, system) < 0) {
      throw EVdbEngine(errors.Code(), errors.Message());
    }
    // System indexes come first, then the definition's own; this is the order of the names stored
    // in the data file and of the index files created below.
    std::vector<const TVdbSortDef*> indexes;
    for (const TVdbSystemIndex& index : system.Indexes) indexes.push_back(index.Definition.get());
    for (int i = 0; i < definition.Indexes().Count(); ++i) {
      indexes.push_back(&definition.Indexes()[i]);
    }
    std::vector<std::u16string> names;
    for (const TVdbSortDef* index : indexes) {
      // Keys of a calculated index are computed through the expression factory: without
      // one, such a table could be made but never opened.
      if (index->IsCalculated() && FExpressionFactory == nullptr) {
        VdbRaise(98, {index->GetName()});
      }
      names.push_back(index->GetName());
    }

    std::unique_ptr<TVdbDataFile> data = MakeDataFileForNewTable(
        FLevel, description, FPageManager, FFileSystem, FClientHdl, FFileName);
    data->SetIndexNames(names);
    const TVdbRecordIdColumnDef* recordId = definition.GetRecordIdColumnDef();
    // A record-id column's start value seeds the next id; without such a column it starts at 1.
    data->SetNextRecordId(recordId != nullptr ? recordId->GetStartValue() : 1);
    VdbRequire(data->NewFile(FLevel, cryptor, description), *data);
    // The data file is listed only once NewFile has succeeded.
    made.push_back(FFileName);
    data->Close();

    // The index files share the table's cryptor unless the table is not encrypted.
    TkvCryptor* indexCryptor = cryptor.EncryptionMethod() == emNone ? nullptr : &cryptor;
    for (const TVdbSortDef* index : indexes) {
      const std::unique_ptr<TVdbIndexFile> file = MakeIndexFile(index->GetName(), indexCryptor);
      VdbRequire(file->SetIndexDefinition(TVdbTableIndex::FileDefinition(*index)), *file);
      VdbRequire(file->NewStorage(FLevel, 0), *file);
      made.push_back(file->FileName());
      // Each index file is closed right after its storage is made; Create leaves no file of the
      // table open.
      VdbRequire(file->Close(true), *file);
    }
    // A memo file is made only for a table with a memo column, a blob file only for one with a
    // blob or wide memo column; OpenLargeValueFiles applies the same rule when opening.
    if (HasColumnType(definition.Columns(), {dtMemo})) {
      TVdbMemoFile memo(FPageManager, FFileSystem, FClientHdl, MemoEncryption(cryptor), FLevel);
      const std::u16string name = MemoFileName(FFileName, FLevel);
      VdbRequire(memo.NewFile(name), memo);
      made.push_back(name);
      memo.Close();
    }
    if (HasColumnType(definition.Columns(), {dtBlob, dtWideMemo})) {
      TVdbBlobFile blob(FPageManager, FFileSystem, FClientHdl, MemoEncryption(cryptor), FLevel);
      const std::u16string name = BlobFileName(FFileName, FLevel);
      VdbRequire(blob.NewFile(name), blob);
      made.push_back(name);
      blob.Close();
    }
    return 0;
  });
  // A negative result from Run means failure; the files made so far are then deleted in the order
  // they were made.
  if (result < 0) {
    for (const std::u16string& name : made) FFileSystem.DeleteFile(name);
  }
  return result;
}

int TVdbBaseTable::Open(bool readOnly, bool exclusive, TkvCryptor& cryptor, bool force) {
  // Error 23 when this object already has a table open.
  if (IsOpen()) return SetLastError(23, VdbEngineMessage(23));
  const int result = Run([&] {
    OpenFiles(readOnly, exclusive, cryptor, force);
    return 0;
  });
  // A failed open releases whatever OpenFiles had opened, so the object is left closed and can be
  // opened again.
  if (result < 0) CloseFiles();
  return result;
}

void TVdbBaseTable::OpenFiles(bool readOnly, bool exclusive, TkvCryptor& cryptor, bool force) {
  FReadOnly = readOnly;
  // Exclusive and shared read-only opens skip LogIn; CloseFiles calls LogOut either way.
  if (!exclusive && !FSharedReadOnly) LogIn();
  const std::u16string journal = JournalFileName(FFileName);
  // A commit a failure or a crash left half-written is written back before the files are
  // read.
  RecoverIfNeeded();
  // The data file, indexes and large-value files open under a read lock; indexes that need filling
  // are only collected here, because filling needs the write lock that Changing takes.
  const std::vector<TVdbTableIndex*> toRebuild = Locked(tltRead, [&] {
    OpenDataFile(readOnly, exclusive, cryptor);
    FIndexCryptor = cryptor.EncryptionMethod() == emNone ? nullptr : &cryptor;
    std::vector<TVdbTableIndex*> indexes = OpenIndexes(readOnly, exclusive, force);
    OpenLargeValueFiles(readOnly, exclusive, cryptor, force);
    // Only a writable table gets a commit journal and deferred flushes; a read-only one keeps
    // FJournal null, so FlushFiles makes no joint commit for it.
    if (!readOnly) {
      FJournal = std::make_unique<TVdbCommitJournal>(FFileSystem, journal);
      DeferFlushes();
    }
    return indexes;
  });
  if (!toRebuild.empty()) {
    // All collected indexes are filled and committed in one change.
    Changing(0, [&] {
      for (TVdbTableIndex* index : toRebuild) FillIndex(*index);
      FlushFiles();
      return 0;
    });
  }
  // Now that the files are open, the transaction of a program that died is rolled back.
  RecoverIfNeeded();
  // The session starts at the table's current change count, and an index count in the lock file
  // below the number of opened indexes is raised to it.
  if (FLockFile) {
    FLockFile->SetSessionChangeCount(FLockFile->TableChangeCount());
    if (IndexCount() > FLockFile->TableIndexCount()) FLockFile->WriteIndexCount(IndexCount());
  }
}

void TVdbBaseTable::OpenDataFile(bool readOnly, bool exclusive, TkvCryptor& cryptor) {
  std::unique_ptr<TVdbDataFile> data;
  // A negative kind is an error code; it is raised as its positive value with the file name.
  if (const int32_t kind = MakeDataFileForExistingFile(FPageManager, FFileSystem, FClientHdl,
                                                       FFileName, exclusive, data);
      kind < 0) {
    VdbRaise(-kind, {FFileName});
  }
  TVdbTableDescription description;
  const int32_t opened = data->Open(readOnly, exclusive, cryptor, description);
  // FData takes the file before its open result is checked, so a failed open still leaves it for
  // CloseFiles to close.
  FData = std::move(data);
  VdbRequire(opened, *FData);
  // The level comes from the data file's version, not from the caller, and decides how the
  // description is read.
  FLevel = FData->Version();
  TVdbLastError errors;
  if (VdbTableFromDescription(description, FLevel, FFileName, FExpressionFactory, errors,
                              FDefinition) < 0) {
    throw EVdbEngine(errors.Code(), errors.Message());
  }
  const auto size = static_cast<size_t>(FData->RecordSize());
  // Both buffers hold one whole record: FStoredRecord takes the stored copy in replace, delete,
  // rebuild and id scans, FMovedRecord the record a deletion moves.
  FStoredRecord.assign(size, 0);
  FMovedRecord.assign(size, 0);
}

std::vector<TVdbTableIndex*> TVdbBaseTable::OpenIndexes(bool readOnly, bool exclusive, bool force) {
  // Opens every index the data file lists plus any missing system index, and returns those that
  // must be filled from the records; the caller fills them under the write lock.
  TVdbLastError errors;
  TVdbSystemIndexes system;
  if (VdbCalcSystemIndexes(*FDefinition, FExpressionFactory, errors, system) < 0) {
    throw EVdbEngine(errors.Code(), errors.Message());
  }
  const auto systemIndex = [&](std::u16string_view name) -> const TVdbSystemIndex* {
    for (const TVdbSystemIndex& index : system.Indexes) {
      if (kx::SameTextAscii(index.Definition->GetName(), name)) return &index;
    }
    return nullptr;
  };
  // Missing system indexes are added and stale ones rebuilt only when the table is writable and
  // FAutoCreateIndexes allows it; a read-only open uses the files as it finds them.
  const bool canRebuild = !readOnly && FAutoCreateIndexes;
  VdbRequire(FData->ReadIndexNames(), *FData);
  std::vector<std::u16string> names = FData->IndexNames();
  // The count before additions: e.g. a data file listing 2 names for a table needing a third
  // system index makes names 3 long, and the new list is written back below.
  const size_t listed = names.size();
  // A system index missing from the list is made when the table may be changed.
  for (const TVdbSystemIndex& index : system.Indexes) {
    const std::u16string& name = index.Definition->GetName();
    const bool known = std::ranges::any_of(
        names, [&](const std::u16string& n) { return kx::SameTextAscii(n, name); });
    // Names compare case-insensitively in ASCII, so a listed name differing only in case counts as
    // present.
    if (!known && canRebuild) names.push_back(name);
  }

  std::vector<TVdbTableIndex*> toRebuild;
  for (const std::u16string& name : names) {
    const TVdbSystemIndex* automatic = systemIndex(name);
    std::unique_ptr<TVdbIndexFile> file = MakeIndexFile(name, FIndexCryptor);
    file->SetReadOnly(readOnly);
    file->SetExclusive(exclusive);
    bool rebuild = false;
    if (const int opened = file->Open(); opened < 0) {
      // A system index whose file is missing or unusable is made again from the table; its
      // definition follows from the table's columns and keys.
      if (automatic != nullptr && canRebuild && (opened == -37 || opened == -28)) {
        file = CreateIndexFile(*automatic->Definition);
        rebuild = true;
      } else if (force) {
        continue;
      } else {
        VdbRequire(opened, *file);
      }
    } else {
      try {
        // A file that opens is checked against the table's current columns; on a mismatch it is
        // closed and, with force, the index is left out.
        CheckStoredDefinition(*file);
      } catch (const EVdbEngine&) {
        file->Close(false);
        if (force) continue;
        throw;
      }
    }
    // The primary flag comes from the system index definitions, not from the file.
    if (automatic != nullptr && automatic->IsPrimary) file->SetIsPrimaryKey(true);
    FIndexes.push_back(std::make_unique<TVdbTableIndex>(std::move(file), FDefinition->Columns(),
                                                        FExpressionFactory));
    // An index whose item count differs from the record count was left behind by a change
    // that did not reach all files; it is built again from the records.
    TVdbIndexFile& opened = FIndexes.back()->File();
    // E.g. an index with 99 items over 100 records is rebuilt, unless the table cannot be rebuilt,
    // in which case it is used as it is.
    if (rebuild || (canRebuild && opened.ItemCount() != FData->RecordCount())) {
      toRebuild.push_back(FIndexes.back().get());
    }
  }
  if (names.size() != listed) {
    FData->SetIndexNames(names);
    VdbRequire(FData->WriteIndexNames(), *FData);
  }
  // Role numbers and key buffers depend on the final FIndexes, which with force may hold fewer
  // entries than names.
  FindRoleIndexes(system);
  SizeKeyBuffers();
  return toRebuild;
}

void TVdbBaseTable::FindRoleIndexes(const TVdbSystemIndexes& system) {
  // Maps a system index slot, negative when the table has none, to the position of the opened
  // index of that name; kNoIndex when absent or not opened.
  const auto position = [&](int systemIndex) -> uint8_t {
    if (systemIndex < 0) return kNoIndex;
    const int found =
        FindIndex(system.Indexes[static_cast<size_t>(systemIndex)].Definition->GetName());
    return found < 0 ? kNoIndex : static_cast<uint8_t>(found);
  };
  FPrimIndexNo = position(system.PrimaryIndex);
  FInrIndexNo = position(system.RecordIdIndex);
  FIdIndexNo = position(system.DisplayIndex);
  // Opened with force, the record-id index stands in for a display index it could not open.
  if (FIdIndexNo == kNoIndex) FIdIndexNo = FInrIndexNo;
}

void TVdbBaseTable::SizeKeyBuffers() {
  // FOldKey must hold the longest key of any index, since ReplaceRecord builds each index's old
  // key into it; with no indexes it stays empty.
  int32_t largestKey = 0;
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
    largestKey = std::max(largestKey, index->MaxKeySize());
  }
  FOldKey.assign(static_cast<size_t>(largestKey), 0);
}

void TVdbBaseTable::CheckStoredDefinition(TVdbIndexFile& file) const {
  TVdbLastError errors;
  // The definition stored in the index file is turned back into a sort definition and resolved
  // against the table's current columns; a failure becomes an EVdbEngine exception, which
  // OpenIndexes catches.
  const TVdbIndexResolver resolver(FDefinition->Columns(), FExpressionFactory);
  const std::unique_ptr<TVdbSortDef> def = TVdbTableIndex::SortDefinition(
      file.IndexDef(), file.Name(), FLevel, FExpressionFactory, FDefinition->Columns());
  if (resolver.CheckIndexDefinition(*def, errors) < 0) {
    throw EVdbEngine(errors.Code(), errors.Message());
  }
}

std::unique_ptr<TVdbIndexFile> TVdbBaseTable::CreateIndexFile(const TVdbSortDef& def) {
  // The new file is left open and empty; OpenIndexes marks it for FillIndex.
  std::unique_ptr<TVdbIndexFile> file = MakeIndexFile(def.GetName(), FIndexCryptor);
  VdbRequire(file->SetIndexDefinition(TVdbTableIndex::FileDefinition(def)), *file);
  VdbRequire(file->NewStorage(FLevel, 0), *file);
  return file;
}

void TVdbBaseTable::FillIndex(TVdbTableIndex& index) {
  TVdbIndexFile& file = index.File();
  // The index is emptied first, so filling it again gives the same content; keys are then added in
  // the data file's record order.
  VdbRequire(file.Clear_Index(), file);
  // Work buffer 0 of the file holds each key, and key.first(size) passes only the bytes BuildKey
  // used.
  const std::span<uint8_t> key = file.GetWorkInfo(0);
  // A record number of 0 or below ends the walk, so an empty table leaves the index empty.
  for (int32_t recNo = FData->GetFirstRecordNo(); recNo > 0;
       recNo = FData->GetNextRecordNo(recNo)) {
    VdbRequire(FData->ReadRecord(recNo, FStoredRecord.data()), *FData);
    const int32_t size = index.BuildKey(recNo, FStoredRecord.data(), key.data());
    VdbRequire(file.Add_Index(key.first(static_cast<size_t>(size))), file);
  }
}

int TVdbBaseTable::RebuildIndex(int position) {
  return Run([&] {
    return Changing(rrIndex, [&] {
      // The position is checked inside the change, and error 36 names the refused number;
      // rebuilding needs the rrIndex right.
      if (position < 0 || position >= IndexCount()) VdbRaise(36, {kx::Format(u"%d", {position})});
      FillIndex(*FIndexes[static_cast<size_t>(position)]);
      FlushFiles();
      return 0;
    });
  });
}

void TVdbBaseTable::OpenLargeValueFiles(bool readOnly, bool exclusive, TkvCryptor& cryptor,
                                        bool force) {
  // Opened with force, a table goes on without a memo or blob file it cannot open; its
  // large values then fail to read and write (31, 111).
  if (HasColumnType(FDefinition->Columns(), {dtMemo})) {
    auto memo = std::make_unique<TVdbMemoFile>(FPageManager, FFileSystem, FClientHdl,
                                               MemoEncryption(cryptor), FLevel);
    if (memo->Open(MemoFileName(FFileName, FLevel), readOnly, exclusive) >= 0) {
      FMemo = std::move(memo);
    } else if (!force) {
      VdbRaise(31, {MemoFileName(FFileName, FLevel)});
    }
  }
  if (HasColumnType(FDefinition->Columns(), {dtBlob, dtWideMemo})) {
    auto blob = std::make_unique<TVdbBlobFile>(FPageManager, FFileSystem, FClientHdl,
                                               MemoEncryption(cryptor), FLevel);
    if (blob->Open(BlobFileName(FFileName, FLevel), readOnly, exclusive) >= 0) {
      FBlob = std::move(blob);
    } else if (!force) {
      // The memo file opened just above is closed and dropped before the error is raised.
      if (FMemo) FMemo->Close();
      FMemo.reset();
      VdbRaise(111, {TableName()});
    }
  }
}

TVdbMemoFile& TVdbBaseTable::Memo() const {
  // Reached when a forced open went on without the memo file; every memo read or write then fails
  // with 31.
  if (!FMemo) VdbRaise(31, {MemoFileName(FFileName, FLevel)});
  return *FMemo;
}

TVdbBlobFile& TVdbBaseTable::Blob() const {
  if (!FBlob) VdbRaise(111, {TableName()});
  return *FBlob;
}

void TVdbBaseTable::DeferFlushes() {
  // Each file keeps its pages back until FlushFiles commits them together; only writable opens
  // call this.
  FData->Storage().SetDeferFlush(true);
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
    index->File().Storage().SetDeferFlush(true);
  }
  if (FMemo) FMemo->Storage().SetDeferFlush(true);
  if (FBlob) FBlob->Storage().SetDeferFlush(true);
}

std::vector<int> TVdbBaseTable::StorageHandles() const {
  // The data file's handle comes first, then the indexes in FIndexes order, then memo and blob
  // when open; the page manager flushes and checkpoints exactly these.
  std::vector<int> handles = {FData->Storage().StorageHdl()};
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
    handles.push_back(index->File().Storage().StorageHdl());
  }
  if (FMemo) handles.push_back(FMemo->Storage().StorageHdl());
  if (FBlob) handles.push_back(FBlob->Storage().StorageHdl());
  return handles;
}

void TVdbBaseTable::Close() {
  if (!IsOpen()) return;
  // A transaction still running is rolled back.
  if (FRedoLog) RollbackTransaction();
  // Closing never fails: a flush that cannot be done is kept as the last error and what
  // it could not write is given up (it was never confirmed to the caller).
  Run([&] {
    FlushFiles();
    SyncFiles();
    return 0;
  });
  // The files are closed whatever the final flush returned.
  CloseFiles();
}

void TVdbBaseTable::CloseFiles() {
  // Each member is checked before it is closed, so this also tidies up after a partly done Open.
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) index->File().Close(false);
  FIndexes.clear();
  if (FMemo) FMemo->Close();
  if (FBlob) FBlob->Close();
  FMemo.reset();
  FBlob.reset();
  if (FData) FData->Close();
  FData.reset();
  FDefinition.reset();
  if (FJournal) FJournal->Close();
  FJournal.reset();
  // Batch, commit, redo-log and edit state go back to their starting values, so a later Open
  // starts with none of them.
  FCommitPending = false;
  FBatchDepth = 0;
  FBatchChanges = 0;
  FRedoLog.reset();
  FEditLocks = 0;
  LogOut();
  FIndexCryptor = nullptr;
  FPrimIndexNo = FInrIndexNo = FIdIndexNo = kNoIndex;
}

void TVdbBaseTable::FlushFiles() {
  // While an undo is being grouped, flushes inside it do nothing; UndoStep flushes once at its
  // end.
  if (FGroupingUndo) return;
  // A commit left pending by a failed flush blocks every further flush with error 3.
  if (FCommitPending) VdbRaise(3, {FFileName});
  // Each file brings its pages up to date; while the table can change, this writes nothing
  // yet: the commit below writes the pages of all files together.
  VdbRequire(FData->Flush(), *FData);
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
    VdbRequire(index->File().Flush(), index->File());
  }
  if (FMemo) VdbRequire(FMemo->Flush(), *FMemo);
  if (FBlob) VdbRequire(FBlob->Flush(), *FBlob);
  // The pending commit file is taken out before the flush, so it reaches the page manager at most
  // once, also when the flush fails.
  const std::unique_ptr<TVdbCommitFile> file = std::move(FPendingCommitFile);
  if (FJournal) {
    try {
      // In secure mode a commit is on the disk once its journal entry is: the commits chain
      // up in the journal, and the files are synced for many of them at once.
      FPageManager.FlushTogether(StorageHandles(), *FJournal,
                                 FFlushPolicy.NextFlushNeedsUpdateDir(), FFlushPolicy.Secure(),
                                 file.get());
    } catch (const EVdbPageManager&) {
      // If the journal holds a partly written commit, FCommitPending makes further changes and
      // flushes fail with 3 and keeps Locked from undoing the files.
      if (FJournal->Pending()) FCommitPending = true;
      VdbRaise(3, {FFileName});
    }
  }
  // Reached after a successful commit, or directly when there is no journal.
  FUncommitted = false;
  FBatchChanges = 0;
  // A journal chain longer than kMaxChainBytes is checkpointed at once instead of growing further.
  if (FJournal && FJournal->ChainSize() > kMaxChainBytes) SyncFiles();
}

void TVdbBaseTable::SyncFiles() {
  // Nothing is checkpointed without a journal or a chain, nor while a commit is pending.
  if (!FJournal || !FJournal->HasChain() || FJournal->Pending()) return;
  try {
    FPageManager.Checkpoint(StorageHandles(), *FJournal);
  } catch (const EVdbPageManager&) {
    VdbRaise(3, {FFileName});
  }
}

void TVdbBaseTable::CommitChange() {
  // Inside a transaction every change is committed at once, together with its redo-log
  // entry, so that a rollback undoes exactly the changes that reached the files.
  if (FBatchDepth > 0 && !Logging() &&
      FPageManager.ChangedSize() <
          std::max(FPageManager.CacheLimit() / kBatchShareOfCache, kMinBatchBytes)) {
    // FBatchChanges lets UndoFiles tell whether a failure takes back changes the listeners were
    // already told of.
    ++FBatchChanges;
    return;
  }
  FlushFiles();
}

int TVdbBaseTable::BeginBatch() {
  return Run([&] {
    RequireChangeable(0);
    const std::lock_guard guard(FLocks.Mutex());
    // Only the outermost BeginBatch takes the upgrade and write locks; they stay held across calls
    // until the matching outermost EndBatch.
    if (FBatchDepth == 0) {
      FLocks.BeginUpgrade(true);
      try {
        FLocks.BeginWrite(true);
      } catch (...) {
        // If the write lock cannot be had, the upgrade lock is given back, so no half-taken batch
        // lock remains.
        FLocks.EndUpgrade();
        throw;
      }
    }
    ++FBatchDepth;
    return 0;
  });
}

int TVdbBaseTable::EndBatch() {
  return Run([&] {
    const std::lock_guard guard(FLocks.Mutex());
    // An EndBatch without a BeginBatch does nothing, and an inner one only counts down.
    if (FBatchDepth == 0 || --FBatchDepth > 0) return 0;
    // Ends the write request, then the upgrade request, when this scope is left: after the flush
    // below, and also when it throws.
    struct TEndRequests {
      TVdbTableLocks& Locks;
      ~TEndRequests() {
        Locks.EndWrite();
        Locks.EndUpgrade();
      }
    } end{FLocks};
    // A batch that changed nothing, or a table closed meanwhile, needs no flush.
    if (!IsOpen() || !FUncommitted) return 0;
    try {
      FlushFiles();
    } catch (...) {
      // A failed final flush undoes the batch as Locked would, and listeners are told to refresh
      // when batched changes were lost.
      if (!FCommitPending) UndoFiles();
      if (std::exchange(FBatchUndone, false)) Notify(rcRefreshed, 0);
      throw;
    }
    return 0;
  });
}

void TVdbBaseTable::UndoFiles() {
  // Uncommitted state and a pending commit file are dropped first; FBatchUndone is set only when
  // batched changes, already reported to listeners, are lost.
  FUncommitted = false;
  FPendingCommitFile.reset();
  if (std::exchange(FBatchChanges, 0) > 0) FBatchUndone = true;
  // Every file is undone, also after one of them failed to.
  FData->Undo();
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) index->File().Undo();
  if (FMemo) FMemo->Undo();
  if (FBlob) FBlob->Undo();
}

int TVdbBaseTable::Flush() {
  // Fails with 37 on a closed table and with 3 while a commit is pending.
  return Run([&] {
    RequireOpen();
    FlushFiles();
    return 0;
  });
}

void TVdbBaseTable::RequireOpen() const {
  if (!IsOpen()) VdbRaise(37, {FFileName});
}

void TVdbBaseTable::RequireChangeable(uint16_t right) const {
  // Right 0, used by UndoStep, BeginBatch and the index fill at open, skips the rights check but
  // not the read-only one.
  RequireOpen();
  // A rollback undoes what was done with other rights, those of the transaction's session.
  if (FReadOnly || (!FRollingBack && right != 0 && (Rights() & right) == 0)) {
    VdbRaise(160, {TableName()});
  }
  // A pending commit blocks changes even for callers holding every right.
  if (FCommitPending) VdbRaise(3, {FFileName});
}

void TVdbBaseTable::RequireRecordNo(int32_t recNo) {
  // Dense numbering ends at the count; a store that deletes in place numbers its records
  // by their id, and reading tells whether one exists.
  if (recNo < 1 || (!FData->CanDelete() && recNo > FData->RecordCount())) VdbRaise(19);
}

int32_t TVdbBaseTable::NewRecordNo(const uint8_t* record) {
  // A store that can delete takes the number from the int32 at the start of the record; a dense
  // one appends after the last, e.g. number 11 in a table of 10.
  return FData->CanDelete() ? VdbLoad<int32_t>(record) : FData->RecordCount() + 1;
}

bool TVdbBaseTable::DenseRecordNumbers() const {
  // A closed table counts as densely numbered.
  return !IsOpen() || !FData->CanDelete();
}

int32_t TVdbBaseTable::RecordCount() {
  // 0 on a closed table rather than an error.
  return IsOpen() ? FData->RecordCount() : 0;
}

int32_t TVdbBaseTable::RecordSize() const {
  return IsOpen() ? FData->RecordSize() : 0;
}

int TVdbBaseTable::FindIndex(std::u16string_view name) const {
  // Names compare through IsSameName; -1 when none matches.
  for (size_t i = 0; i < FIndexes.size(); ++i) {
    if (FIndexes[i]->File().IsSameName(name)) return static_cast<int>(i);
  }
  return -1;
}

int TVdbBaseTable::ReadRecord(int32_t recNo, uint8_t* buffer) {
  return Run([&] {
    RequireOpen();
    return Locked(tltRead, [&] {
      // The number is checked under the read lock, so the record count it reads cannot change
      // meanwhile.
      RequireRecordNo(recNo);
      return VdbRequire(FData->ReadRecord(recNo, buffer), *FData);
    });
  });
}

int32_t TVdbBaseTable::GetFirstRecordNo() {
  // -19 on a closed table, the same code RequireRecordNo raises.
  return IsOpen() ? FData->GetFirstRecordNo() : -19;
}
int32_t TVdbBaseTable::GetNextRecordNo(int32_t recNo) {
  return IsOpen() ? FData->GetNextRecordNo(recNo) : -19;
}
int32_t TVdbBaseTable::GetPrevRecordNo(int32_t recNo) {
  return IsOpen() ? FData->GetPrevRecordNo(recNo) : -19;
}
int32_t TVdbBaseTable::GetLastRecordNo() {
  return IsOpen() ? FData->GetLastRecordNo() : -19;
}

// --- index order ------------------------------------------------------------------------

TVdbTableIndex& TVdbBaseTable::IndexFor(int indexNo, std::span<uint8_t> key) const {
  // Returns the index for indexNo after checking that the table is open, the number is in range
  // (36) and the caller's key buffer has at least IndSize bytes (11, naming both sizes).
  RequireOpen();
  if (indexNo < 0 || indexNo >= IndexCount()) {
    VdbRaise(36, {kx::Format(u"%d", {indexNo})});
  }
  TVdbTableIndex& index = *FIndexes[static_cast<size_t>(indexNo)];
  if (std::cmp_less(key.size(), index.File().IndSize())) {
    VdbRaise(11,
             {kx::Format(u"%d < %d", {static_cast<int64_t>(key.size()), index.File().IndSize()})});
  }
  return index;
}

namespace {

// A walk that goes on from a key no longer in the index must still move past it. In a damaged
// tree whose search passes by a key its leaves hold, the key found again from where it would
// stand is the key itself, and the walk would go round in a circle: error 91 instead.
void RequireWalkMoves(const TVdbIndexFile& file, std::span<const uint8_t> start,
                      std::span<const uint8_t> found, bool forward) {
  const TVdbItemOrder* order = file.CompareFunction();
  // Without a compare function the check is skipped.
  if (order == nullptr) return;
  // Forward, the found key must sort after the start; backward, before it.
  const bool moved = forward ? order->Compare(start, found) < 0 : order->Compare(found, start) < 0;
  if (!moved) VdbRaise(91, {file.Name()});
}

}  // namespace

template <typename Step>
int32_t TVdbBaseTable::Navigate(int indexNo, std::span<uint8_t> key, int32_t& keySize, Step step) {
  return Run([&] {
    TVdbTableIndex& index = IndexFor(indexNo, key);
    return Locked(tltRead, [&] {
      const int found = VdbRequire(step(index.File(), key, keySize), index.File());
      // A step result of 0 means a key was found, and its record number is read from the key; a
      // positive result gives 0, and a negative one is raised by VdbRequire.
      return found == 0 ? TVdbKeyLayout::RecordNo(key.data()) : 0;
    });
  });
}

int32_t TVdbBaseTable::FindFirstIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(indexNo, key, keySize, [](TVdbIndexFile& file, auto k, int32_t& size) {
    return file.Erster_Index(k, size);
  });
}

int32_t TVdbBaseTable::FindLastIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(indexNo, key, keySize, [](TVdbIndexFile& file, auto k, int32_t& size) {
    return file.Letzter_Index(k, size);
  });
}

int32_t TVdbBaseTable::FindNextIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(indexNo, key, keySize, [](TVdbIndexFile& file, auto k, int32_t& size) {
    // -1: the key is no longer in the index (its record changed); the walk goes on from
    // where it would stand.
    const int found = file.Naechster_Index(k, size);
    if (found != -1) return found;
    // The start key is copied before Suche_Index overwrites k with the key it finds.
    const std::vector<uint8_t> start(k.begin(), k.begin() + size);
    const int above = file.Suche_Index(k, size);
    if (above == 0) RequireWalkMoves(file, start, k.first(static_cast<size_t>(size)), true);
    return above;
  });
}

int32_t TVdbBaseTable::FindPrevIndexInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(indexNo, key, keySize, [](TVdbIndexFile& file, auto k, int32_t& size) {
    const int found = file.Vorheriger_Index(k, size);
    if (found != -1) return found;
    // The key is gone: the walk goes on before the first key above it, or from the end.
    const std::vector<uint8_t> start(k.begin(), k.begin() + size);
    const int above = file.Suche_Index(k, size);
    if (above < 0) return above;
    // With a key found at or above the start (0), the walk steps back from it; with none above, it
    // takes the index's last key.
    const int below = above == 0 ? file.Vorheriger_Index(k, size) : file.Letzter_Index(k, size);
    if (below == 0) RequireWalkMoves(file, start, k.first(static_cast<size_t>(size)), false);
    return below;
  });
}

int32_t TVdbBaseTable::FindSortInfo(int indexNo, std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(indexNo, key, keySize, [](TVdbIndexFile& file, auto k, int32_t& size) {
    return file.Suche_Index(k, size);
  });
}

int32_t TVdbBaseTable::CalcIndexInfo(int indexNo, int32_t recNo, const uint8_t* record,
                                     std::span<uint8_t> key) {
  // The key is built without a lock, from the record passed in alone.
  return Run([&] { return IndexFor(indexNo, key).BuildKey(recNo, record, key.data()); });
}

// --- record ids ---------------------------------------------------------------------------

void TVdbBaseTable::AssignRecordId(uint8_t* record) {
  // Error 64 when the table has no record-id column; otherwise the data file hands out the id,
  // which is written through the column's data type at the column's position in the record.
  const int column = FDefinition->GetRecordIdColumn();
  if (column < 0) VdbRaise(64, {TableName()});
  int32_t id = 0;
  VdbRequire(FData->ObtainNewRecordId(id), *FData);
  const TVdbColumnDef& def = FDefinition->Columns().At(column);
  TVdbDataValue value;
  def.GetDataType()->SetReference(value, record + def.GetPosition());
  def.GetDataType()->SetInteger(value, id);
}

// The id is obtained and the data file's change committed at once, independent of any later
// append.
int TVdbBaseTable::SetAutoNum(uint8_t* buffer) {
  return Run([&] {
    return Changing(rrAppend, [&] {
      AssignRecordId(buffer);
      FlushFiles();
      return 0;
    });
  });
}

// Gives back an id through RevokeRecordId, committed at once.
int TVdbBaseTable::CancelAutoNum(int32_t recordId) {
  return Run([&] {
    return Changing(rrAppend, [&] {
      VdbRequire(FData->RevokeRecordId(recordId), *FData);
      FlushFiles();
      return 0;
    });
  });
}

int32_t TVdbBaseTable::ReadNextRecordId() {
  // Reads the next id without taking a lock.
  return Run([&] {
    RequireOpen();
    int32_t id = 0;
    VdbRequire(FData->ReadNextRecordId(id), *FData);
    return id;
  });
}

int TVdbBaseTable::SetNextRecordId(int32_t value) {
  return Run([&] {
    return Changing(rrAppend, [&] {
      if (!HasRecordId()) VdbRaise(64, {TableName()});
      VdbRequire(FData->WriteNextRecordId(value), *FData);
      FlushFiles();
      return 0;
    });
  });
}

int32_t TVdbBaseTable::RecordIdOf(const uint8_t* record) const {
  // Callers check HasRecordId first; a null id reads as 0, which AppendRecord takes as a request
  // for a new id.
  const TVdbColumnDef& def = FDefinition->Columns().At(FDefinition->GetRecordIdColumn());
  TVdbDataValue value;
  def.GetDataType()->SetReference(value, const_cast<uint8_t*>(record) + def.GetPosition());
  return def.GetDataType()->IsNull(value)
             ? 0
             : static_cast<int32_t>(def.GetDataType()->GetInteger(value));
}

void TVdbBaseTable::MoveNextRecordIdBeyond(int32_t id) {
  // E.g. with next at 10, an id of 15 makes next 16, while an id of 5 leaves it at 10.
  int32_t next = 0;
  VdbRequire(FData->ReadNextRecordId(next), *FData);
  if (id >= next) VdbRequire(FData->WriteNextRecordId(id + 1), *FData);
}

int TVdbBaseTable::AdjustRecordId(const uint8_t* buffer) {
  return Run([&] {
    return Changing(rrAppend, [&] {
      if (!HasRecordId()) VdbRaise(64, {TableName()});
      MoveNextRecordIdBeyond(RecordIdOf(buffer));
      FlushFiles();
      return 0;
    });
  });
}

int TVdbBaseTable::RecalcAutoInc() {
  return Run([&] {
    return Changing(rrAppend, [&] {
      if (!HasRecordId()) VdbRaise(64, {TableName()});
      // With the record-id index, its last key names the record with the largest id; otherwise
      // every record is read. An empty table leaves largest at 0, so the next id becomes 1; a
      // largest of 41 makes it 42.
      int32_t largest = 0;
      if (FInrIndexNo != kNoIndex) {
        TVdbIndexFile& file = FIndexes[FInrIndexNo]->File();
        const std::span<uint8_t> key = file.GetWorkInfo(0);
        int32_t size = 0;
        if (VdbRequire(file.Letzter_Index(key, size), file) == 0) {
          VdbRequire(FData->ReadRecord(TVdbKeyLayout::RecordNo(key.data()), FStoredRecord.data()),
                     *FData);
          largest = RecordIdOf(FStoredRecord.data());
        }
      } else {
        for (int32_t recNo = FData->GetFirstRecordNo(); recNo > 0;
             recNo = FData->GetNextRecordNo(recNo)) {
          VdbRequire(FData->ReadRecord(recNo, FStoredRecord.data()), *FData);
          largest = std::max(largest, RecordIdOf(FStoredRecord.data()));
        }
      }
      VdbRequire(FData->WriteNextRecordId(largest + 1), *FData);
      FlushFiles();
      return 0;
    });
  });
}

int64_t TVdbBaseTable::StorageSize() const {
  return IsOpen() ? FData->StorageSize() : 0;
}

int32_t TVdbBaseTable::GetMemoLength(const uint8_t* buffer, int columnNo) {
  return Run([&] {
    RequireOpen();
    return Locked(tltRead, [&] {
      const TVdbColumnDef* column = FDefinition->Columns().ByNo(columnNo);
      // Error 44 names the expected kind when columnNo does not exist or has another type.
      if (column == nullptr || column->GetColumnType() != dtMemo) VdbRaise(44, {u"MEMO"});
      return VdbRequire(Memo().CalcMemoLength(BlockOf(buffer, *column)), Memo());
    });
  });
}

int32_t TVdbBaseTable::GetBlobLength(const uint8_t* buffer, int columnNo) {
  return Run([&] {
    RequireOpen();
    return Locked(tltRead, [&] {
      const TVdbColumnDef* column = FDefinition->Columns().ByNo(columnNo);
      if (column == nullptr ||
          (column->GetColumnType() != dtBlob && column->GetColumnType() != dtWideMemo)) {
        VdbRaise(44, {u"BLOB"});
      }
      const int32_t bytes = VdbRequire(Blob().CalcBlobLength(BlockOf(buffer, *column)), Blob());
      // A wide memo stores two bytes per UTF-16 unit, so e.g. 20 bytes report a length of 10.
      return column->GetColumnType() == dtWideMemo ? bytes / 2 : bytes;
    });
  });
}

int TVdbBaseTable::InitRecord(uint8_t* buffer, bool preset) {
  return Run([&] {
    RequireOpen();
    // RecordSize bytes are zeroed, so the caller's buffer must hold at least that many.
    std::memset(buffer, 0, FData->RecordSize());
    // Zero is null, 0 or empty for every column except dates and time stamps that cannot
    // be null: those start at their default, 0001-01-01 (00:00).
    const TVdbColumnDefs& columns = FDefinition->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
      const TVdbDataType& type = *columns.At(i).GetDataType();
      const int16_t code = type.GetColumnType();
      if ((code != dtDate && code != dtDateTime) || type.GetNullable()) continue;
      TVdbDataValue initial;
      type.GetDefault(initial);
      type.CopyTo(initial, buffer + columns.At(i).GetPosition());
    }
    // Presetting commits a new record id at once, as SetAutoNum does, and only for a table with a
    // record-id column.
    if (preset && FDefinition->GetRecordIdColumn() >= 0) {
      Changing(rrAppend, [&] {
        AssignRecordId(buffer);
        FlushFiles();
        return 0;
      });
    }
    // Initialization expressions run last, after defaults and the id are in place.
    ApplyColumnExpressions(buffer, clpInitialization);
    return 0;
  });
}

// --- large values -------------------------------------------------------------------------

bool TVdbBaseTable::IsLargeValueColumn(const TVdbColumnDef& column) const {
  // Memo, blob and wide memo columns hold only a block number in the record; their values live in
  // the memo or blob file.
  const int16_t type = column.GetColumnType();
  return type == dtMemo || type == dtBlob || type == dtWideMemo;
}

uint8_t* TVdbBaseTable::BlockPointer(uint8_t* record, const TVdbColumnDef& column) const {
  // The block number sits at the column's position plus its type's value offset; BlockOf reads the
  // int32 there and BlockPointer gives where WriteLargeValues stores it.
  return record + column.GetPosition() + column.GetDataType()->GetValueOffset();
}

int32_t TVdbBaseTable::BlockOf(const uint8_t* record, const TVdbColumnDef& column) const {
  return VdbLoad<int32_t>(record + column.GetPosition() + column.GetDataType()->GetValueOffset());
}

void TVdbBaseTable::WriteLargeValues(uint8_t* record, const uint8_t* stored,
                                     const std::vector<TVdbBlobData>& blobs) {
  // For each large-value column the record gets the block its entry in blobs was written to; a
  // column without an entry keeps the stored block, or 0 for a new record.
  const TVdbColumnDefs& columns = FDefinition->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const TVdbColumnDef& column = columns.At(i);
    if (!IsLargeValueColumn(column)) continue;
    const int32_t old = stored != nullptr ? BlockOf(stored, column) : 0;
    const auto carried = std::find_if(blobs.begin(), blobs.end(), [&](const TVdbBlobData& blob) {
      // ColumnNo counts columns from 1, so column i matches ColumnNo i + 1.
      return blob.ColumnNo == i + 1;
    });
    int32_t block = old;
    if (carried != blobs.end()) {
      switch (column.GetColumnType()) {
        case dtMemo:
          // Memo text is taken from Data when Wide is empty; otherwise Wide is converted through
          // the column's collation.
          block =
              VdbRequire(Memo().WriteString(old, carried->Wide.empty()
                                                     ? carried->Data
                                                     : CollationOf(column).ToAnsi(carried->Wide)),
                         Memo());
          break;
        case dtBlob:
          block = VdbRequire(Blob().WriteData(old, carried->Data.data(),
                                              static_cast<int64_t>(carried->Data.size())),
                             Blob());
          break;
        // Any other large-value type reaching here is a wide memo, kept in the blob file.
        default:
          block = VdbRequire(Blob().WriteWideString(old, carried->Wide), Blob());
          break;
      }
    }
    // The block is stored even when unchanged, so the record always carries the block of its
    // current value.
    VdbStore(BlockPointer(record, column), block);
  }
}

void TVdbBaseTable::FreeLargeValues(const uint8_t* record) {
  const TVdbColumnDefs& columns = FDefinition->Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    const TVdbColumnDef& column = columns.At(i);
    // Block 0 means no stored value, so nothing is written for it.
    const int32_t block = IsLargeValueColumn(column) ? BlockOf(record, column) : 0;
    if (block == 0) continue;
    if (column.GetColumnType() == dtMemo) {
      // Each stored value is overwritten with an empty one in its own file: memo through
      // WriteString, blob and wide memo through WriteData.
      VdbRequire(Memo().WriteString(block, {}), Memo());
    } else {
      VdbRequire(Blob().WriteData(block, nullptr, 0), Blob());
    }
  }
}

int TVdbBaseTable::ReadMemo(const uint8_t* buffer, int columnNo, std::u16string& text) {
  return Run([&] {
    RequireOpen();
    // Another program may be changing the file; the read lock takes its changes over.
    return Locked(tltRead, [&] {
      const TVdbColumnDef* column = FDefinition->Columns().ByNo(columnNo);
      if (column == nullptr || column->GetColumnType() != dtMemo) VdbRaise(44, {u"MEMO"});
      // The stored text passes through a buffer of the thread's own, which keeps its memory
      // from one memo to the next; the memory of a large one is given back.
      thread_local std::string bytes;
      const auto release = [] {
        if (bytes.capacity() > kKeptMemoBuffer) std::string().swap(bytes);
      };
      // Called before the read, release drops a large buffer an earlier call on this thread left;
      // called after, the one this read grew. Buffers of up to 64 KiB keep their memory.
      release();
      VdbRequire(Memo().ReadString(BlockOf(buffer, *column), bytes), Memo());
      CollationOf(*column).ToWide(bytes, text);
      release();
      return 0;
    });
  });
}

int TVdbBaseTable::ReadBlob(const uint8_t* buffer, int columnNo, std::string& data) {
  return Run([&] {
    RequireOpen();
    return Locked(tltRead, [&] {
      const TVdbColumnDef* column = FDefinition->Columns().ByNo(columnNo);
      // Only blob columns read here; wide memo columns go through ReadWideMemo.
      if (column == nullptr || column->GetColumnType() != dtBlob) VdbRaise(44, {u"BLOB"});
      return VdbRequire(Blob().ReadString(BlockOf(buffer, *column), data), Blob());
    });
  });
}

int TVdbBaseTable::ReadWideMemo(const uint8_t* buffer, int columnNo, std::u16string& text) {
  return Run([&] {
    RequireOpen();
    return Locked(tltRead, [&] {
      const TVdbColumnDef* column = FDefinition->Columns().ByNo(columnNo);
      if (column == nullptr || column->GetColumnType() != dtWideMemo) VdbRaise(44, {u"WMEMO"});
      return VdbRequire(Blob().ReadWideString(BlockOf(buffer, *column), text), Blob());
    });
  });
}

// --- changes ------------------------------------------------------------------------------

void TVdbBaseTable::CheckUniqueKeys(const uint8_t* record, int32_t recNo) {
  // Every index must be open and not lost (95), non-unique ones too, since the change writes to
  // all of them.
  for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
    TVdbIndexFile& file = index->File();
    if (!file.IsOpen() || file.IsLost()) VdbRaise(95, {file.Name()});
    if (!file.MustBeUnique()) continue;
    const std::span<uint8_t> key = file.GetWorkInfo(0);
    const std::span<uint8_t> probe = file.GetWorkInfo(1);
    int32_t size = index->BuildKey(recNo, record, key.data());
    std::copy(key.begin(), key.end(), probe.begin());
    // The probe carries record number 0 while key keeps recNo; after the search, probe holds the
    // key found.
    TVdbKeyLayout::SetRecordNo(probe.data(), 0);
    const int found = VdbRequire(file.Suche_Index(probe, size), file);
    bool partsEqual = false;
    // A duplicate is a found key whose parts equal the new key's although the keys as a whole
    // differ, and which belongs to another record; error 30 then names the index specification.
    if (found == 0 && index->Layout().Compare(probe.data(), key.data(), 0, &partsEqual) != 0 &&
        partsEqual && TVdbKeyLayout::RecordNo(probe.data()) != recNo) {
      const TVdbIndexResolver resolver(FDefinition->Columns());
      const std::unique_ptr<TVdbSortDef> def =
          TVdbTableIndex::SortDefinition(file.IndexDef(), file.Name(), FLevel);
      VdbRaise(30, {resolver.CalcIndexSpecification(*def, true, false, 1, false)});
    }
  }
}

int32_t TVdbBaseTable::AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) {
  const int32_t result = Run([&] {
    return Changing(rrAppend, [&] {
      // Error 171 when the data file takes no appends.
      if (!FData->CanAppend()) VdbRaise(171, {FFileName});
      if (HasRecordId()) {
        // A record without an id (0 or below) gets a new one; a given id moves the next id past
        // it, so later ids do not repeat it.
        if (const int32_t id = RecordIdOf(buffer); id <= 0) {
          AssignRecordId(buffer);
        } else {
          MoveNextRecordIdBeyond(id);
        }
      }
      // Expressions run before the record number and keys are taken, so keys and checks see the
      // computed values.
      ApplyColumnExpressions(buffer, clpAppending | clpUpdating);
      const int32_t recNo = NewRecordNo(buffer);
      CheckUniqueKeys(buffer, recNo);
      CheckConstraints(buffer);
      if (FOnCheckReferentialIntegrity && FDefinition->ForeignKeyDefs().Count() > 0) {
        FOnCheckReferentialIntegrity(*this, buffer);
      }
      // Large values are written before the keys and the insert, so the stored record carries
      // their block numbers.
      WriteLargeValues(buffer, nullptr, blobs);
      for (size_t i = 0; i < FIndexes.size(); ++i) {
        TVdbIndexFile& file = FIndexes[i]->File();
        const std::span<uint8_t> key = file.GetWorkInfo(0);
        const int32_t size = FIndexes[i]->BuildKey(recNo, buffer, key.data());
        if (file.Add_Index(key.first(static_cast<size_t>(size))) != 0) {
          // The keys already inserted go again; the undo of the failed change drops the rest.
          for (size_t j = 0; j < i; ++j) {
            TVdbIndexFile& done = FIndexes[j]->File();
            const std::span<uint8_t> doneKey = done.GetWorkInfo(0);
            const int32_t doneSize = FIndexes[j]->BuildKey(recNo, buffer, doneKey.data());
            done.Loesche_Index(doneKey.first(static_cast<size_t>(doneSize)));
          }
          VdbRaise(4, {file.Name()});
        }
      }
      // The data file's result is the record number returned and notified.
      const int32_t stored = VdbRequire(FData->InsertRecord(buffer), *FData);
      if (Logging())
        FPendingCommitFile = std::make_unique<TVdbCommitFile>(RedoLog().PrepareInsert(stored));
      CommitChange();
      return stored;
    });
  });
  // Listeners hear of the insert only on success and after the locks are given back.
  if (result > 0) Notify(rcInserted, result);
  return result;
}

int TVdbBaseTable::ReplaceRecord(uint8_t* buffer, const uint8_t* /*origBuffer*/,
                                 const std::vector<TVdbBlobData>& blobs, int32_t recNo) {
  const int result = Run([&] {
    return Changing(rrEdit, [&] {
      RequireRecordNo(recNo);
      // FStoredRecord holds the record as stored: the base for old keys, former large values and
      // the update rules.
      VdbRequire(FData->ReadRecord(recNo, FStoredRecord.data()), *FData);
      ApplyColumnExpressions(buffer, clpUpdating);
      CheckUniqueKeys(buffer, recNo);
      CheckConstraints(buffer);
      if (FOnCheckReferentialIntegrity && FDefinition->ForeignKeyDefs().Count() > 0) {
        FOnCheckReferentialIntegrity(*this, buffer);
      }
      if (FOnExecuteUpdateIntegrityRules) {
        // The check phase of the update rules runs before anything is written.
        FOnExecuteUpdateIntegrityRules(*this, ipCheck, FStoredRecord.data(), buffer);
      }
      const std::vector<TVdbRedoBlob> formerValues =
          Logging() ? LargeValuesOf(FStoredRecord.data()) : std::vector<TVdbRedoBlob>();
      WriteLargeValues(buffer, FStoredRecord.data(), blobs);
      VdbRequire(FData->WriteRecord(recNo, buffer), *FData);
      for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
        TVdbIndexFile& file = index->File();
        const std::span<uint8_t> key = file.GetWorkInfo(0);
        const int32_t newSize = index->BuildKey(recNo, buffer, key.data());
        const int32_t oldSize = index->BuildKey(recNo, FStoredRecord.data(), FOldKey.data());
        // An index whose key did not change is left alone.
        if (newSize == oldSize && std::memcmp(key.data(), FOldKey.data(), newSize) == 0) continue;
        // The old key goes, then the new one is added; a nonzero result of either, e.g. an old key
        // not found, raises 4.
        if (VdbRequire(file.Loesche_Index({FOldKey.data(), static_cast<size_t>(oldSize)}), file) !=
                0 ||
            VdbRequire(file.Add_Index(key.first(static_cast<size_t>(newSize))), file) != 0) {
          VdbRaise(4, {file.Name()});
        }
      }
      if (Logging()) {
        FPendingCommitFile = std::make_unique<TVdbCommitFile>(
            RedoLog().PrepareUpdate(recNo, FStoredRecord, formerValues));
      }
      CommitChange();
      if (FOnExecuteUpdateIntegrityRules) {
        // The rules change other tables; the change of this one is committed already (or
        // kept by a batch).
        const std::vector<uint8_t> old = FStoredRecord;
        FOnExecuteUpdateIntegrityRules(*this, ipExecute, old.data(), buffer);
      }
      return 0;
    });
  });
  // The change is notified only on success and after the locks are given back.
  if (result == 0) Notify(rcChanged, recNo);
  return result;
}

int TVdbBaseTable::DeleteRecord(const uint8_t* /*buffer*/, int32_t recNo) {
  int32_t moved = 0;
  const int result = Run([&] {
    return Changing(rrDelete, [&] {
      RequireRecordNo(recNo);
      // A record being edited elsewhere may not go, unless a rollback takes it back.
      if (!FRollingBack) {
        RequireEditable(recNo, nullptr);
        EndEdit(recNo);
      }
      VdbRequire(FData->ReadRecord(recNo, FStoredRecord.data()), *FData);
      if (FOnExecuteDeleteIntegrityRules) {
        FOnExecuteDeleteIntegrityRules(*this, ipCheck, FStoredRecord.data(), nullptr);
      }
      const std::vector<TVdbRedoBlob> formerValues =
          Logging() ? LargeValuesOf(FStoredRecord.data()) : std::vector<TVdbRedoBlob>();
      // Large values are freed and keys removed before the data file deletes the record.
      FreeLargeValues(FStoredRecord.data());
      for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
        TVdbIndexFile& file = index->File();
        const std::span<uint8_t> key = file.GetWorkInfo(0);
        const int32_t size = index->BuildKey(recNo, FStoredRecord.data(), key.data());
        if (VdbRequire(file.Loesche_Index(key.first(static_cast<size_t>(size))), file) != 0) {
          VdbRaise(4, {file.Name()});
        }
      }
      // A nonzero result is the record the deletion moves into number recNo; e.g. with
      // RecordMovedByDelete(3) giving 10, each key built with number 10 is removed and added again
      // with number 3.
      moved = FData->RecordMovedByDelete(recNo);
      if (moved != 0) {
        VdbRequire(FData->ReadRecord(moved, FMovedRecord.data()), *FData);
        for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
          TVdbIndexFile& file = index->File();
          const std::span<uint8_t> key = file.GetWorkInfo(0);
          int32_t size = index->BuildKey(moved, FMovedRecord.data(), key.data());
          const int removed =
              VdbRequire(file.Loesche_Index(key.first(static_cast<size_t>(size))), file);
          size = index->BuildKey(recNo, FMovedRecord.data(), key.data());
          if (removed != 0 ||
              VdbRequire(file.Add_Index(key.first(static_cast<size_t>(size))), file) != 0) {
            VdbRaise(4, {file.Name()});
          }
        }
      }
      TVdbRecordMove move;
      VdbRequire(FData->DeleteRecord(recNo, move), *FData);
      if (Logging()) {
        FPendingCommitFile = std::make_unique<TVdbCommitFile>(
            RedoLog().PrepareDelete(recNo, FStoredRecord, formerValues));
      }
      // Not kept by a batch: the deletion is published at once, and must not name a change
      // that never reaches the files.
      FlushFiles();
      PublishDelete(recNo, moved);
      if (FOnExecuteDeleteIntegrityRules) {
        const std::vector<uint8_t> old = FStoredRecord;
        // The rules get a copy, since other changes of this table read into FStoredRecord.
        FOnExecuteDeleteIntegrityRules(*this, ipExecute, old.data(), nullptr);
      }
      return 0;
    });
  });
  if (result == 0) {
    Notify(rcDeleted, recNo);
    // A move is reported with both numbers, after the deletion itself.
    if (moved != 0) Notify(rcMoved, recNo, moved);
  }
  return result;
}

int32_t TVdbBaseTable::ClearDat() {
  const int32_t result = Run([&] {
    return Changing(rrDelete, [&] {
      // The count before clearing is returned, and the next id restarts at 1 when there is a
      // record-id column.
      const int32_t count = FData->RecordCount();
      VdbRequire(FData->Clear(), *FData);
      if (FDefinition->GetRecordIdColumn() >= 0) VdbRequire(FData->WriteNextRecordId(1), *FData);
      // Every file is emptied within the same change and committed once.
      if (FMemo) VdbRequire(FMemo->Empty(), *FMemo);
      if (FBlob) VdbRequire(FBlob->Empty(), *FBlob);
      for (const std::unique_ptr<TVdbTableIndex>& index : FIndexes) {
        VdbRequire(index->File().Clear_Index(), index->File());
      }
      FlushFiles();
      return count;
    });
  });
  // Listeners hear of the clearing only on success.
  if (result >= 0) Notify(rcCleared, 0);
  return result;
}

}  // namespace vdb
