// The catalog's operations on the files of whole tables: listing, creating, deleting and
// renaming tables, and the session's scratch tables.
#include <algorithm>
#include <random>

#include "engine/catalog/catalog.h"
#include "engine/catalog/catalog_run.h"
#include "engine/catalog/services.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "storage/fs/file_system.h"
#include "storage/fs/table_file_names.h"
#include "storage/locks/base_file_names.h"

namespace vdb {
namespace {

// Error codes raised by the operations below, passed as they stand to VdbRaise or compared with
// EVdbEngine::Code().
constexpr int kFileExists = 72;
constexpr int kWriteError = 3;
constexpr int kTableInUse = 175;
constexpr int kDeleteFailed = 155;
constexpr int kTableAlreadyOpen = 35;
constexpr int kFileNotFound = 37;
constexpr uint16_t kTempTableRights = 0x010F;  // exclusive use, append, edit, delete, create index
// Drawing names for a scratch table gives up after this many taken or unwritable ones.
constexpr int kTempNameAttempts = 100;

// One generator per thread, seeded once from std::random_device, so threads drawing scratch-table
// names never share generator state.
std::mt19937& Random() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

// The extension check ignores ASCII case, so ".VDBT" and ".Dat" also count as table files.
bool IsTableFileExt(std::u16string_view ext) {
  return kx::SameTextAscii(ext, u".vdbt") || kx::SameTextAscii(ext, u".dat");
}

}  // namespace

// Where a table's files lie and what decides their names.
struct TVdbCatalog::TTableFiles {
  // The full path of the table file; OwnNames takes its directory and extension from here.
  std::u16string TableFile;
  // The table's level; it selects the naming scheme for index, memo, blob and relation-table
  // files.
  int Level = kCurrentTableLevel;
  // Set for a relation table; the lock, move and redo file names depend on it.
  bool RelationTable = false;
  // Index names as the open table reports them; each one gives one index file name.
  std::vector<std::u16string> IndexNames;
  // The Relation columns, whose relation tables go with the table.
  std::vector<std::u16string> RelationColumns;

  // The relation tables of the Relation columns, named for `table`.
  std::vector<std::u16string> RelationTableNames(std::u16string_view table) const {
    // Names come out in the order of RelationColumns, so two calls on the same object with
    // different table names line up index by index.
    std::vector<std::u16string> names;
    for (const std::u16string& column : RelationColumns) {
      names.push_back(RelationTableFileName(kx::ExtractFilePath(TableFile), table, column, Level));
    }
    return names;
  }

  // Every file the table may have (its relation tables' too), named for `table` in the
  // table file's directory.
  std::vector<std::u16string> Names(std::u16string_view table) const {
    // Each relation table is treated as a table with no indexes and no Relation columns of its
    // own, so only its own table, memo, blob, lock, move, redo and journal files are added.
    std::vector<std::u16string> names = OwnNames(table);
    for (const std::u16string& relationTable : RelationTableNames(table)) {
      TTableFiles relation;
      relation.TableFile = relationTable;
      relation.Level = Level;
      relation.RelationTable = true;
      const std::vector<std::u16string> own = relation.OwnNames(TableBaseName(relationTable));
      names.insert(names.end(), own.begin(), own.end());
    }
    return names;
  }

  // Returns names in a fixed order: the table file, then one file per index, then memo, blob,
  // lock, move, redo and journal. RenameTable depends on this order to pair old and new names.
  std::vector<std::u16string> OwnNames(std::u16string_view table) const {
    const std::u16string dir = kx::ExtractFilePath(TableFile);
    // Only the base name changes; the directory and extension stay those of TableFile. For
    // example, "d/Orders.vdbt" named for "Sales" gives "d/Sales.vdbt", base "d/Sales" and
    // lockLevel 6.
    const std::u16string tableFile = dir + std::u16string(table) + kx::ExtractFileExt(TableFile);
    // The lock, move and redo files are named as the open table names them: from the table
    // file without extension, by the level that extension implies.
    const std::u16string base = kx::ChangeFileExt(tableFile, u"");
    const int lockLevel = kx::SameTextAscii(kx::ExtractFileExt(tableFile), u".vdbt") ? 6 : 5;
    std::vector<std::u16string> names = {tableFile};
    for (const std::u16string& index : IndexNames) {
      names.push_back(IndexFileName(dir, table, index, Level));
    }
    names.push_back(MemoFileName(tableFile, Level));
    names.push_back(BlobFileName(tableFile, Level));
    names.push_back(LockFileNameOfBase(base, lockLevel, RelationTable));
    names.push_back(MoveFileNameOfBase(base, lockLevel, RelationTable));
    names.push_back(RedoFileNameOfBase(base, lockLevel, RelationTable));
    names.push_back(JournalFileName(tableFile));
    return names;
  }
};

TVdbCatalog::TTableFiles TVdbCatalog::FilesOf(const TVdbBaseTable& table) {
  TTableFiles files;
  files.TableFile = table.FileName();
  files.Level = table.Level();
  // From kCurrentTableLevel upward, a relation table is recognised by "!rel_" anywhere in its
  // path. Below that level, it is recognised by a ".rel" extension.
  files.RelationTable = files.Level >= kCurrentTableLevel
                            ? files.TableFile.find(u"!rel_") != std::u16string::npos
                            : kx::SameTextAscii(kx::ExtractFileExt(files.TableFile), u".rel");
  for (int i = 0; i < table.IndexCount(); ++i) files.IndexNames.push_back(table.Index(i).Name());
  const TVdbColumnDefs& columns = table.ColumnDefs();
  for (int i = 0; i < columns.Count(); ++i) {
    // Only dtRelation columns are kept, because only they own a separate relation table.
    if (columns.At(i).GetColumnType() == dtRelation) {
      files.RelationColumns.push_back(columns.At(i).GetName());
    }
  }
  return files;
}

std::vector<std::u16string> TVdbCatalog::AllFilesOf(const TVdbBaseTable& table) {
  return FilesOf(table).Names(table.StdName());
}

TVdbCatalog::TTableFiles TVdbCatalog::CollectTableFiles(const std::u16string& tableFile,
                                                        std::u16string_view key) {
  // An empty key falls back to the catalog's FKey.
  TkvCryptor cryptor;
  cryptor.SetKey(std::u16string(key.empty() ? std::u16string_view(FKey) : key));
  TVdbBaseTable table(FPageManager, DataFileSystem(), FClientHdl, tableFile);
  table.SetExpressionFactory(FServices.ExpressionFactory());
  // Exclusive: a table another program has open is left alone.
  if (const int opened = table.Open(true, true, cryptor, true); opened < 0) {
    // Open reports failure as a negative code, and the exception carries it as a positive code.
    // The same convention applies to Create below.
    throw EVdbEngine(-opened, table.LastErrorMessage());
  }
  // Indexes and columns are read while the table is open; the table is closed before the caller
  // deletes or renames its files.
  TTableFiles files = FilesOf(table);
  table.Close();
  return files;
}

void TVdbCatalog::ReleaseTableName(std::u16string_view name) {
  // A result of 0 means no open relation has this name, so there is nothing to release.
  const int rltnIdx = FindRltnIdxLocked(name);
  if (rltnIdx == 0) return;
  // A slot that is still in use stops the operation before any file is touched.
  if (IsUsed(FRelations[static_cast<size_t>(rltnIdx)])) VdbRaise(kTableInUse, {name});
  FreeSlot(rltnIdx);
}

void TVdbCatalog::DeleteFiles(const std::vector<std::u16string>& names) {
  TkvFileSystem& fs = DataFileSystem();
  for (const std::u16string& name : names) {
    // Missing files are skipped. The first failed delete raises, and files already deleted stay
    // deleted.
    if (fs.FileExists(name) && !fs.DeleteFile(name)) VdbRaise(kDeleteFailed, {name});
  }
}

bool TVdbCatalog::ExistsTable(std::u16string_view name) {
  try {
    // Any engine error during the lookup counts as "does not exist"; no exception reaches the
    // caller.
    return !ExistingTableFile(name).empty();
  } catch (const EVdbEngine&) {
    return false;
  }
}

int TVdbCatalog::GetTableNames(std::vector<std::u16string>& names) {
  // The list is cleared before the search, so it never keeps names from an earlier call.
  names.clear();
  return Run([&] {
    TkvFileSystem& fs = DataFileSystem();
    TkvFindFileRec rec;
    // Every file in the data directory is listed, and only table-file extensions are kept. The
    // names come back as base names, sorted.
    for (bool found = fs.FindFirstFile(u"*.*", 0, rec); found; found = fs.FindNextFile(rec)) {
      if (IsTableFileExt(kx::ExtractFileExt(rec.Name))) names.push_back(TableBaseName(rec.Name));
    }
    fs.FindFileClose(rec);
    std::sort(names.begin(), names.end());
    return 0;
  });
}

int TVdbCatalog::CreateTable(const TVdbTableDefinition& definition, std::u16string_view key,
                             TVdbEncryptionMethod method) {
  // CreateTableFiles and the calls inside it check open slots through FindRltnIdxLocked, which
  // runs under this lock.
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    // The public encryption method is mapped to the storage method using the table's level.
    CreateTableFiles(definition, key, ToKvEncryptionMethod(method, definition.GetLevel()));
    return 0;
  });
}

void TVdbCatalog::CreateTableFiles(const TVdbTableDefinition& definition, std::u16string_view key,
                                   TkvEncryptionMethod method) {
  const std::u16string& fileName = definition.GetFileName();
  // An open relation with this name is checked before the file on disk, so an open table reports
  // kTableAlreadyOpen rather than kFileExists.
  if (FindRltnIdxLocked(fileName) != 0) VdbRaise(kTableAlreadyOpen, {TableBaseName(fileName)});
  if (DataFileSystem().FileExists(fileName)) VdbRaise(kFileExists, {fileName});
  TkvCryptor cryptor;
  cryptor.SetKey(std::u16string(key.empty() ? std::u16string_view(FKey) : key));
  cryptor.SetEncryptionMethod(method);
  TVdbBaseTable table(FPageManager, DataFileSystem(), FClientHdl, fileName);
  table.SetExpressionFactory(FServices.ExpressionFactory());
  if (const int created = table.Create(definition, cryptor); created < 0) {
    throw EVdbEngine(-created, table.LastErrorMessage());
  }
  // Relation tables are created only after the main table succeeds, and they use the same cryptor,
  // so they share its key and method.
  CreateRelationTables(definition, cryptor);
}

// The relation table of a Relation column holds one record per related pair: the record
// id of the table's record in its first 32-bit field, the linked table's in its second.
void TVdbCatalog::CreateRelationTables(const TVdbTableDefinition& definition, TkvCryptor& cryptor) {
  const std::u16string& fileName = definition.GetFileName();
  const TVdbColumnDefs& columns = definition.Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    if (columns.At(i).GetColumnType() != dtRelation) continue;
    TVdbTableCreation creation;
    creation.StorageName =
        RelationTableFileName(kx::ExtractFilePath(fileName), TableBaseName(fileName),
                              columns.At(i).GetName(), definition.GetLevel());
    // A relation table gets the same level as its owner, so its file name follows the same scheme
    // that FilesOf and Names later use.
    creation.Level = definition.GetLevel();
    for (const char16_t* name : {u"ID", u"LINKED_ID"}) {
      TVdbColumnRequest column;
      column.Name = name;
      column.ColumnType = dtInteger;
      creation.Columns.push_back(std::move(column));
    }
    const std::unique_ptr<TVdbTableDefinition> relation = VdbDefineTableOrRaise(creation);
    // An existing relation table file is kept as it is, not recreated or reported as an error.
    if (DataFileSystem().FileExists(relation->GetFileName())) continue;
    TVdbBaseTable table(FPageManager, DataFileSystem(), FClientHdl, relation->GetFileName());
    if (const int created = table.Create(*relation, cryptor); created < 0) {
      throw EVdbEngine(-created, table.LastErrorMessage());
    }
  }
}

std::u16string TVdbCatalog::CalcTemporaryTableName(std::u16string_view baseName) {
  const std::lock_guard lock(FRelationListSync);
  std::u16string name(baseName);
  std::uniform_int_distribution<int32_t> number(0, INT32_MAX);
  // The bare base name is returned if no open relation uses it. Otherwise a random number is
  // appended until the name is free, for example "Tmp" becomes "Tmp48213". Only open relations are
  // checked, not files on disk.
  while (FindRltnIdxLocked(name) != 0) {
    name = kx::Format(u"%s%d", {baseName, number(Random())});
  }
  return name;
}

std::u16string TVdbCatalog::TempTableFileName(std::u16string_view tableName) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::u16string name(tableName);
  name += u'_';
  // The name is the table name, an underscore, and kTempNameLetters random lowercase letters, for
  // example "Orders_" followed by random letters.
  for (int i = 0; i < kTempNameLetters; ++i) name += static_cast<char16_t>(u'a' + letter(Random()));
  const std::u16string& dir = FServices.PrivateDir();
  // When no private directory is set, the name is relative.
  return dir.empty() ? name : kx::IncludeTrailingDelimiter(dir) + name;
}

int TVdbCatalog::CreateAndOpenTempTable(std::u16string_view tableName,
                                        const std::vector<TVdbColumnRequest>& columns,
                                        const std::vector<TVdbIndexRequest>& indexes) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    std::u16string lastName;
    // Each attempt draws a fresh random file name. A name clash or write failure moves on to the
    // next attempt; any other error ends the call.
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      TVdbTableCreation creation;
      creation.StorageName = TempTableFileName(tableName);
      creation.Level = kCurrentTableLevel;
      creation.Capacity = 1000000;
      creation.Columns = columns;
      creation.Indexes = indexes;
      // This callback lets the definition step reject a name that an open relation already holds.
      // Such a rejection comes back as kTableAlreadyOpen.
      creation.IsTableOpen = [this](std::u16string_view name) {
        return FindRltnIdxLocked(name) != 0;
      };
      lastName = creation.StorageName;
      TVdbLastError errors;
      std::unique_ptr<TVdbTableDefinition> definition;
      if (VdbDefineTable(creation, nullptr, errors, definition) < 0) {
        if (errors.Code() == kTableAlreadyOpen) continue;
        throw EVdbEngine(errors.Code(), errors.Message());
      }
      try {
        // An empty key means the table is created with the catalog's FKey.
        CreateTableFiles(*definition, {});
      } catch (const EVdbEngine& e) {
        if (e.Code() == kFileExists || e.Code() == kTableAlreadyOpen || e.Code() == kWriteError) {
          continue;
        }
        throw;
      }
      const int rltnIdx =
          OpenTableLocked(definition->GetFileName(), {}, kTempTableRights, true, true);
      TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
      // The slot and the table object are both flagged as temporary.
      slot.Temporary = true;
      slot.Table->SetTemporary(true);
      return rltnIdx;
    }
    // This is reached only after kTempNameAttempts rejected names. It reports the last name tried.
    VdbRaise(kWriteError, {lastName});
  });
}

std::u16string TVdbCatalog::TableKeyLocked(std::u16string_view name,
                                           std::u16string_view key) const {
  // Precedence is an explicit key, then the non-empty key of an open slot under this base name,
  // then FKey.
  if (!key.empty()) return std::u16string(key);
  if (const int rltnIdx = FindRltnIdxLocked(TableBaseName(name)); rltnIdx != 0) {
    const TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
    if (slot.Table != nullptr && slot.Cryptor && !slot.Cryptor->Key().empty()) {
      return slot.Cryptor->Key();
    }
  }
  return FKey;
}

int TVdbCatalog::DeleteTable(std::u16string_view name, std::u16string_view key) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    // The key must be read before ReleaseTableName frees the slot whose cryptor may hold it.
    const std::u16string tableKey = TableKeyLocked(name, key);
    // Releasing an unused open table frees its slot; a table still in use raises kTableInUse, and
    // nothing is deleted.
    ReleaseTableName(TableBaseName(name));
    const std::u16string tableFile = ExistingTableFile(name);
    if (tableFile.empty()) VdbRaise(kFileNotFound, {name});
    const TTableFiles files = CollectTableFiles(tableFile, tableKey);
    // Open relation tables of the table are released as well, so their files can be deleted.
    for (const std::u16string& relationTable : files.RelationTableNames(TableBaseName(tableFile))) {
      ReleaseTableName(TableBaseName(relationTable));
    }
    // The names come from the file found on disk, and the deletion also covers every relation
    // table's files.
    DeleteFiles(files.Names(TableBaseName(tableFile)));
    return 0;
  });
}

int TVdbCatalog::RenameTable(std::u16string_view oldName, std::u16string_view newName,
                             std::u16string_view key) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    ReleaseTableName(TableBaseName(oldName));
    const std::u16string tableFile = ExistingTableFile(oldName);
    if (tableFile.empty()) VdbRaise(kFileNotFound, {oldName});
    const std::u16string newTable = TableBaseName(newName);
    if (FindRltnIdxLocked(newTable) != 0) VdbRaise(kTableAlreadyOpen, {newTable});
    // An empty key falls back to FKey inside CollectTableFiles. Unlike DeleteTable, the key of an
    // open slot is not consulted.
    const TTableFiles files = CollectTableFiles(tableFile, key);
    for (const std::u16string& relationTable : files.RelationTableNames(TableBaseName(tableFile))) {
      ReleaseTableName(TableBaseName(relationTable));
    }
    const std::vector<std::u16string> from = files.Names(TableBaseName(tableFile));
    // Both lists come from the same TTableFiles, so from[i] and to[i] are the same kind of file
    // under the old and new names.
    const std::vector<std::u16string> to = files.Names(newTable);
    TkvFileSystem& fs = DataFileSystem();
    for (const std::u16string& target : to) {
      // Every target is checked before any rename, so an existing target stops the call with
      // nothing changed.
      if (fs.FileExists(target)) VdbRaise(kFileExists, {target});
    }
    std::vector<size_t> renamed;
    for (size_t i = 0; i < from.size(); ++i) {
      // Files the table does not have, such as a missing memo file, are skipped in both
      // directions.
      if (!fs.FileExists(from[i])) continue;
      if (!fs.RenameFile(from[i], to[i])) {
        // Put back what was renamed, so that the table keeps one name.
        for (size_t done : renamed) fs.RenameFile(to[done], from[done]);
        VdbRaise(kWriteError, {to[i]});
      }
      renamed.push_back(i);
    }
    return 0;
  });
}

}  // namespace vdb
