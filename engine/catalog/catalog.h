#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/adl_model.h"
#include "engine/definitions/column_validation.h"
#include "engine/definitions/table_creation.h"
#include "engine/definitions/table_definition.h"
#include "engine/relation/base_table.h"
#include "storage/crypto/cryptor.h"
#include "storage/crypto/encryption_method.h"

namespace vdb {

class TkvFileSystem;
class TVdbPageManager;
class TVdbServices;
class TVdbUnlockThread;

// Relation rights beyond the data rights (TVdbRelationRight) in the access word a
// relation is opened with.
enum TVdbAccessBits : uint16_t {
  kAccessExclusive = 0x0100,
  kAccessSecureFlush = 0x0200,
  kAccessSharedReadOnly = 0x0400,
};

// Whether the database keeps catalog tables of its own.
enum TVdbManagementLevel : uint8_t {
  tmlUnmanaged,  // a directory of table files
  tmlManaged,    // the directory holds "sys_UserTables" and "sys_UserColumns"
};

// How a database is opened.
struct TVdbOpenDbOptions {
  bool ReadOnly = false;
  bool Exclusive = false;
  bool DeepFlush = false;
  bool SharedReadOnly = false;
  // The page cache the database adds to the process's (KiB); 0 or less: the default.
  int64_t CacheSizeKB = 0;
  // The default encryption key of the database's tables.
  std::u16string Key;
};

// The relations a session has open, in numbered slots (1 to the slot count, 254 unless
// told otherwise), over one directory database.
//
// States: closed (no location, no slots in use) and open (OpenDb to Close).
//
// Public operations answer 0, a slot number or a count on success and the negated engine
// error code on failure, with the message recorded in the services; they never raise.
// They are meant for the session's thread. The slots are guarded by a mutex that the
// unlock thread takes for each of its passes, which give the tables' deferred locks back.
class TVdbCatalog {
 public:
  static constexpr int kMaxRelations = 254;
  // The page cache of a database whose caller sets none (KiB), as the database component's.
  static constexpr int64_t kDefaultCacheSizeKB = 40960;
  // The name stem a temporary table gets a random suffix of this many letters after.
  static constexpr int kTempNameLetters = 8;
  // The file that marks a directory as a database, and its text.
  static constexpr std::u16string_view kControlFileExt = u".vdbd";
  static constexpr std::string_view kControlFileText =
      "Velmora database control file for directory-based database";

  TVdbCatalog(TVdbServices& services, TVdbPageManager& pageManager,
              int relationSlots = kMaxRelations);
  ~TVdbCatalog();
  TVdbCatalog(const TVdbCatalog&) = delete;
  TVdbCatalog& operator=(const TVdbCatalog&) = delete;

  // Opens the directory `location` as the database: its file system (shared through the
  // page manager's registry), the control file, then the catalog itself. 37 for a location
  // that is not an existing directory, 187 for a single-file database.
  int OpenDb(std::u16string_view location, const TVdbOpenDbOptions& options);
  // Registers the cache size, starts the unlock thread and, when the directory holds the
  // catalog tables "sys_UserTables" and "sys_UserColumns" (both ".vdbt" or both ".dat"),
  // opens them and every table sys_UserTables names (its TABLE_NAME column) and makes the
  // catalog managed. OpenDb calls it. 0, or the first table's error (the catalog is then
  // closed).
  int Open();
  // Stops the unlock thread, closes every relation, unregisters from the page manager and
  // lets go of the file systems.
  void Close();
  bool IsOpen() const { return FOpen; }
  // The session's services (its last error, sorter, settings).
  TVdbServices& Services() const { return FServices; }
  TVdbManagementLevel ManagementLevel() const { return FManagementLevel; }
  const std::u16string& Location() const { return FLocation; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  // The path of a directory's control file.
  static std::u16string ControlFileName(std::u16string_view directory);

  // Opens a table by path (relative to the database, with or without extension) and
  // answers its slot. With `withRelTables` also the relation tables of its Relation columns
  // (each in a slot of its own, unless open already); when one cannot be opened, 154 names
  // the column ("Table.Column") and nothing the call opened stays open, unless `force`,
  // which goes on without it. rights: a TVdbRelationRight set with TVdbAccessBits. Unless
  // `internal`, a read-only database takes the data rights away, an exclusive one adds
  // exclusive use. A table file that cannot be written opens without data rights. Errors:
  // 94 no free slot, 35 the name is open already, 37 no such table, and the table's own.
  int OpenTable(std::u16string_view storagePath, std::u16string_view key, uint16_t rights,
                bool withRelTables = false, bool force = false, bool internal = false);
  // The slot of the open relation of that table name, or 0. The services' OnFindRltnIdx
  // hook is asked first; a slot it answers counts when it holds a relation.
  int FindRltnIdx(std::u16string_view name);
  // The slot a caller's relation number stands for: the services' OnCalcRltnHdl answer
  // when it is positive, else the number itself.
  int CalcRltnHdl(int relationNo) const;
  // The relation of a slot (borrowed until it is closed), or null.
  TVdbRelation* GetRelation(int rltnIdx);
  // The stored table of a slot, or null.
  TVdbBaseTable* GetBaseTable(int rltnIdx);
  bool IsValidRltnIdx(int rltnIdx);
  // The lowest free slot, or 0.
  int GetFreeRltnIdx();
  int RelationSlots() const { return FSlotCount; }
  // Closes a slot's relation. 0, or 87 for a slot without one.
  int CloseRelation(int rltnIdx);
  // Closes the relation unless something (a cursor) still uses it; whether it closed.
  bool TryCloseRelation(int rltnIdx);
  void CloseRelations();
  // Makes the default accessor ("Session_Default") of each stored table OpenTable opens,
  // positioned on the first record. Accessors belong to a later layer, which sets this.
  using TAccessorFactory = std::function<std::unique_ptr<TVdbRecordListener>(TVdbBaseTable& table)>;
  void SetDefaultAccessorFactory(TAccessorFactory factory) {
    FDefaultAccessorFactory = std::move(factory);
  }
  // The default accessor of slot rltnIdx, or null.
  TVdbRecordListener* GetAccessor(int rltnIdx);

  // The slot of the table of that name: the open one, else the table opened now (as
  // OpenTable with the path `tableName`). With mustBeWritable a table without the rights
  // to change it (read-only database or file) fails with 160; one opened for the call is
  // closed again. 0 never; a slot or an error.
  int TryOpenTable(std::u16string_view tableName, std::u16string_view key, uint16_t rights,
                   bool withRelTables = false, bool mustBeWritable = false);
  // Puts an open stored table the caller made (with the cryptor it borrows, which the slot
  // then keeps) into the lowest free slot, as OpenTable would have: with its default
  // accessor and the deferred release on. The slot, or 94 / 35 (the table then goes).
  int AddTable(std::unique_ptr<TVdbBaseTable> table, std::unique_ptr<TkvCryptor> cryptor,
               bool temporary = false);
  // Takes the stored table of a slot out of the catalog without closing it and hands it and
  // its cryptor over; its default accessor goes. 0, 87 for a slot without a stored table,
  // 175 while something else uses it.
  int RemoveTable(int rltnIdx, std::unique_ptr<TVdbBaseTable>& table,
                  std::unique_ptr<TkvCryptor>& cryptor);
  // The slots of the relations opened since ClearLegalFiles (the current operation's).
  const std::set<int>& LegalFiles() const { return FLegalFiles; }
  void ClearLegalFiles() { FLegalFiles.clear(); }

  // Rebuilds the closed table `name` from `creation` (whose storage name is replaced):
  // new column n takes the values of old column columnMap[n - 1] (numbers from 1; 0 or
  // beyond the map: none), converted to its type; every record is carried over, record ids
  // kept. key opens the old table (empty: the key it is open with in this session, else the
  // database's). newMethod temDefault keeps the old table's encryption, with newKey (empty:
  // the same key); temNone rebuilds it plain; any other method encrypts it with newKey. The
  // old table stays as it was when anything fails. 0, or 175 while the table is in use, 37
  // for no such table, the definition's and conversions' errors.
  int AlterTable(std::u16string_view name, TVdbTableCreation& creation,
                 const std::vector<int>& columnMap, std::u16string_view key = {},
                 std::u16string_view newKey = {}, TVdbEncryptionMethod newMethod = temDefault);

  // ---- Relations made by others (aliases, result sets) ----

  // Puts a relation the caller made into the lowest free slot under `name` and answers the
  // slot; it counts as used until FreeRelation takes it out again. 94 when no slot is free
  // (after closing unneeded tables), 35 when an open relation has that name.
  int AddRelation(std::unique_ptr<TVdbRelation> relation, std::u16string name,
                  bool temporary = true);
  // Closes a slot's relation and frees the slot. 0, or 87 for a slot without one.
  int FreeRelation(int rltnIdx);
  // "Alias" and the lowest number that no open relation's name has yet ("Alias1", ...).
  std::u16string CalcAliasName();

  // ---- The link model ----

  TVdbAdlModel& AdlModel() { return FAdlModel; }
  // Splits a link text and adds the link to the model (TVdbAdlModel::AddStaticLink). 0, or
  // the text's error (56, 45, 57).
  int AddStaticLink(std::u16string_view text, TVdbStaticLink& link);

  // Closes the relations nobody uses besides their default accessor (only temporary ones
  // when temporaryOnly; "sys_" tables only with includeSystem). Answers how many were
  // closed.
  int CloseUnneededTables(bool temporaryOnly, bool includeSystem);

  // Whether the table's file exists (".vdbt" tried before ".dat" for a bare name).
  bool ExistsTable(std::u16string_view name);
  // The tables of the database directory, without extension, sorted. 0 or an error.
  int GetTableNames(std::vector<std::u16string>& names);
  // Writes the files of a new table (72 when its table file exists), encrypted by method
  // with key (empty: the database's key; the level decides which classic method).
  int CreateTable(const TVdbTableDefinition& definition, std::u16string_view key = {},
                  TVdbEncryptionMethod method = temNone);
  // baseName when no open relation has it, else baseName and a random number.
  std::u16string CalcTemporaryTableName(std::u16string_view baseName);
  // Creates a scratch table "<tableName>_<8 letters>" in the private directory from the
  // columns (and indexes) and opens it for this session alone; answers its slot. It keeps no redo log
  // and goes with CloseUnneededTables(true, ...).
  int CreateAndOpenTempTable(std::u16string_view tableName,
                             const std::vector<TVdbColumnRequest>& columns,
                             const std::vector<TVdbIndexRequest>& indexes = {});
  bool IsTemporary(int rltnIdx);
  // Removes every file of a table that this session does not use: the table file, its
  // index, memo, blob, lock, move and redo files and its commit journal. key opens it (empty:
  // the key it is open with in this session, else the database's). The table file goes
  // first, so a file that cannot be deleted leaves either the whole table or no table (with
  // the files not deleted yet). 175 while it is in use, 37 for no such table, 155 when a
  // file cannot be deleted.
  int DeleteTable(std::u16string_view name, std::u16string_view key = {});
  // Gives every file of the table the new name, in the same directory. 72 when the new
  // name is taken; on failure the names are put back.
  int RenameTable(std::u16string_view oldName, std::u16string_view newName,
                  std::u16string_view key = {});

  // Read and write locks on several relations, taken in ascending slot order. When one
  // cannot be had, those taken by the call are given back and the error answered.
  int WaitReadFiles(const std::set<int>& slots);
  void EndReadFiles(const std::set<int>& slots);
  int WaitWriteFiles(const std::set<int>& slots);
  void EndWriteFiles(const std::set<int>& slots);
  // The same for a slot vector: 0 entries are skipped, a negative one ends it.
  int AcquireReadLocks(std::span<const int> relations);
  void ReleaseReadLocks(std::span<const int> relations);
  int AcquireWriteLocks(std::span<const int> relations);
  void ReleaseWriteLocks(std::span<const int> relations);

  // A transaction over the session's open tables with the session's isolation level.
  // 183 when one is running already.
  int BeginTransaction();
  // Commits or rolls back; the first failure is answered, every table is ended.
  int EndTransaction(bool commit);
  bool InTransaction() const { return FInTransaction; }

  void SetDecimalChar(char16_t value);
  char16_t GetDecimalChar() const;

 private:
  // A relation slot: the cryptor outlives the table that borrows it.
  struct TSlot {
    std::unique_ptr<TkvCryptor> Cryptor;
    std::unique_ptr<TVdbRelation> Relation;
    // The relation's default accessor, made by the accessor factory; goes before it.
    std::unique_ptr<TVdbRecordListener> DefaultAccessor;
    TVdbBaseTable* Table = nullptr;  // the relation, when it is a stored table
    bool Temporary = false;
    bool Reserved = false;  // a table is being opened into the slot
    // A relation given with AddRelation: its name, and that it is used until freed.
    std::u16string Name;
    bool Held = false;
  };
  // Names of the files of a table as they lie in the directory.
  struct TTableFiles;

  template <typename Op>
  int Run(Op&& op);
  std::u16string NormalizeLocation(std::u16string_view location, bool& isDirectory);
  void AttachFileSystem();
  void DetachFileSystem();
  void EnsureControlFile();
  TkvFileSystem& DataFileSystem() const;
  int64_t ClientHdl() const { return FClientHdl; }
  // The existing table file a path opens, or "" (".dat" before ".vdbt" for a bare name).
  std::u16string ResolveTableFile(std::u16string_view storagePath);
  // The existing table file of a name, or "" (".vdbt" before ".dat" for a bare name).
  std::u16string ExistingTableFile(std::u16string_view name);
  std::u16string FindTableFile(std::u16string_view name, bool datFirst);
  uint16_t AdjustRights(uint16_t rights) const;
  // With `listLock`, the lock is let go while the table file is opened, which may wait
  // for other programs.
  int OpenTableLocked(std::u16string_view storagePath, std::u16string_view key, uint16_t rights,
                      bool force, bool internal,
                      std::unique_lock<std::recursive_mutex>* listLock = nullptr);
  std::unique_ptr<TVdbBaseTable> NewTable(const std::u16string& fileName, uint16_t rights);
  // The built-in metadata tables (sys_UserTables, sys_UserColumns, ...): whether a name is
  // one, where this catalog keeps them, and opening one filled with the description of the
  // stored tables open now (a scratch table, gone when it is closed).
  static bool IsMetadataTableName(std::u16string_view name);
  // Whether the directory holds the catalog tables of a managed database.
  bool HoldsCatalogTables();
  // Opens the relation tables of the Relation columns of the table in slot rltnIdx.
  void OpenRelationTables(int rltnIdx, std::u16string_view key, uint16_t rights, bool force,
                          bool internal);
  // Opens the catalog tables and the tables they name.
  void OpenManagedTables();
  std::u16string MetadataDirectory() const;
  int OpenMetadataTable(std::u16string_view name);
  // Asks the password callback for the key of table name; false when there is none.
  bool AskPassword(const std::u16string& name, bool again, TkvCryptor& cryptor);
  // Puts an open table into slot rltnIdx with its default accessor and deferred release.
  void FillSlot(int rltnIdx, std::unique_ptr<TVdbBaseTable> table,
                std::unique_ptr<TkvCryptor> cryptor, bool temporary);
  // Copies every record of `from` into `to` by the column map of AlterTable.
  static void CarryRecords(TVdbBaseTable& from, TVdbBaseTable& to,
                           const std::vector<int>& columnMap);
  bool CannotWrite(const std::u16string& fileName);
  int FindRltnIdxLocked(std::u16string_view name) const;
  int GetFreeRltnIdxLocked() const;
  void FreeSlot(int rltnIdx);
  bool IsUsed(const TSlot& slot) const;
  TSlot* SlotOf(int rltnIdx);
  // Every file of the closed table; raises the table's open error.
  TTableFiles CollectTableFiles(const std::u16string& tableFile, std::u16string_view key);
  static TTableFiles FilesOf(const TVdbBaseTable& table);
  // Every file name the open table may have.
  static std::vector<std::u16string> AllFilesOf(const TVdbBaseTable& table);
  // Deletes those of the files that exist; raises 155 for one that cannot be deleted.
  void DeleteFiles(const std::vector<std::u16string>& names);
  // Raises 35 for a name open in the catalog and 72 for an existing file. Makes the
  // relation tables of the Relation columns too (an existing one is kept).
  void CreateTableFiles(const TVdbTableDefinition& definition, std::u16string_view key,
                        TkvEncryptionMethod method = emNone);
  // The key table `name` opens with: key, else the one it is open with here, else the
  // database's.
  std::u16string TableKeyLocked(std::u16string_view name, std::u16string_view key) const;
  void CreateRelationTables(const TVdbTableDefinition& definition, TkvCryptor& cryptor);
  // Frees the table's name in this session: closes its unused relation, raises 175 when
  // the relation is in use.
  void ReleaseTableName(std::u16string_view name);
  std::u16string TempTableFileName(std::u16string_view tableName);
  // Slots of a vector in ascending order, without repeats.
  static std::vector<int> SortedSlots(std::span<const int> relations);
  int LockAll(const std::vector<int>& slots, bool write);
  void UnlockAll(const std::vector<int>& slots, bool write);
  // Ends the requests in reverse order of taking.
  static void UnlockTables(const std::vector<TVdbBaseTable*>& tables, bool write);
  void UnlockPass();

  TVdbServices& FServices;
  TVdbPageManager& FPageManager;
  const int FSlotCount;
  const int64_t FClientHdl;
  std::u16string FLocation;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FSharedReadOnly = false;
  std::u16string FKey;
  int64_t FCacheSize = 0;
  bool FDeepFlush = false;
  bool FOpen = false;
  TVdbManagementLevel FManagementLevel = tmlUnmanaged;
  bool FClientRegistered = false;
  bool FInTransaction = false;
  // The data file system, from the page manager's registry.
  TkvFileSystem* FFileSystem = nullptr;
  // Guards the slots; recursive because opening a table may close unneeded ones.
  std::recursive_mutex FRelationListSync;
  std::vector<TSlot> FRelations;  // guarded by FRelationListSync; [0] is never used
  std::unique_ptr<TVdbUnlockThread> FUnlockThread;
  TAccessorFactory FDefaultAccessorFactory;
  TVdbAdlModel FAdlModel;
  std::set<int> FLegalFiles;
};

}  // namespace vdb
