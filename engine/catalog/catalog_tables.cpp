// The catalog's tables handed in and out, opened when needed, and rebuilt.
#include <random>

#include "engine/catalog/catalog.h"
#include "engine/catalog/catalog_run.h"
#include "engine/catalog/services.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/format.h"
#include "storage/fs/table_file_names.h"

namespace vdb {
namespace {

constexpr int kTableAlreadyOpen = 35;
constexpr int kFileNotFound = 37;
constexpr int kNoFreeSlot = 94;
constexpr int kNoWritePermission = 160;
constexpr int kTableInUse = 175;
constexpr int32_t kNoRecord = -19;

// Turns a negative engine result into an exception with the positive code, e.g. -37 throws code
// 37, carrying the table's last message.
void Require(TVdbBaseTable& table, int32_t result) {
  if (result < 0) throw EVdbEngine(-result, table.LastErrorMessage());
}

// Memo, wide memo and blob values travel through the blob list on append rather than in the record
// buffer.
bool IsLargeValue(int16_t type) {
  return type == dtMemo || type == dtWideMemo || type == dtBlob;
}

}  // namespace

// Reuses a slot already holding the table's base name and opens the table only when none does;
// withRelTables is ignored.
int TVdbCatalog::TryOpenTable(std::u16string_view tableName, std::u16string_view key,
                              uint16_t rights, bool /*withRelTables*/, bool mustBeWritable) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    int rltnIdx = FindRltnIdxLocked(TableBaseName(tableName));
    const bool opened = rltnIdx == 0;
    if (opened) rltnIdx = OpenTableLocked(tableName, key, rights, false, false);
    TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
    // Not writable means the open rights include no rrAll bit or the table is read-only.
    if (mustBeWritable && slot.Table != nullptr &&
        ((slot.Table->Rights() & rrAll) == 0 || slot.Table->ReadOnly())) {
      const std::u16string name = slot.Table->StdName();
      // Only a slot this call filled is freed, so a table that was already open stays open while
      // the error is raised.
      if (opened) FreeSlot(rltnIdx);
      VdbRaise(kNoWritePermission, {name});
    }
    return rltnIdx;
  });
}

int TVdbCatalog::AddTable(std::unique_ptr<TVdbBaseTable> table, std::unique_ptr<TkvCryptor> cryptor,
                          bool temporary) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    // Only an open table is accepted; its name must not be open already, and a full slot list gets
    // one pass of CloseUnneededTables before kNoFreeSlot.
    if (!table || !table->IsOpen()) VdbRaise(kVdbInvalidAccess);
    if (FindRltnIdxLocked(table->StdName()) != 0) VdbRaise(kTableAlreadyOpen, {table->StdName()});
    int rltnIdx = GetFreeRltnIdxLocked();
    if (rltnIdx == 0) {
      CloseUnneededTables(false, false);
      rltnIdx = GetFreeRltnIdxLocked();
      if (rltnIdx == 0) VdbRaise(kNoFreeSlot);
    }
    FillSlot(rltnIdx, std::move(table), std::move(cryptor), temporary);
    return rltnIdx;
  });
}

// Hands the table and its cryptor back to the caller and empties the slot; a slot in use, such as
// one whose table has a record listener, raises kTableInUse and stays as it was.
int TVdbCatalog::RemoveTable(int rltnIdx, std::unique_ptr<TVdbBaseTable>& table,
                             std::unique_ptr<TkvCryptor>& cryptor) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    TSlot* slot = SlotOf(rltnIdx);
    if (slot == nullptr || slot->Table == nullptr) VdbRaise(kVdbInvalidAccess);
    if (IsUsed(*slot)) VdbRaise(kTableInUse, {slot->Table->StdName()});
    // The default accessor goes and unlocking is switched off before ownership of the table moves
    // out.
    slot->DefaultAccessor.reset();
    slot->Table->Locks().SetUnlockActive(false);
    // The static_cast relies on Table being non-null, which only a base table relation has; Table
    // is cleared before FreeSlot so the slot keeps no pointer to the table the caller now owns.
    table.reset(static_cast<TVdbBaseTable*>(slot->Relation.release()));
    cryptor = std::move(slot->Cryptor);
    slot->Table = nullptr;
    FreeSlot(rltnIdx);
    return 0;
  });
}

// ---- Rebuilding a table ----

void TVdbCatalog::CarryRecords(TVdbBaseTable& from, TVdbBaseTable& to,
                               const std::vector<int>& columnMap) {
  const TVdbColumnAccess source = from.ColumnAccess();
  const TVdbColumnAccess target = to.ColumnAccess();
  const TVdbColumnDefs& columns = to.ColumnDefs();
  std::vector<uint8_t> record(static_cast<size_t>(from.RecordSize()));
  std::vector<uint8_t> rebuilt(static_cast<size_t>(to.RecordSize()));
  // Walks the live records until kNoRecord; any other negative record number is thrown by Require.
  for (int32_t recNo = from.GetFirstRecordNo(); recNo != kNoRecord;
       recNo = from.GetNextRecordNo(recNo)) {
    Require(from, recNo);
    Require(from, from.ReadRecord(recNo, record.data()));
    Require(to, to.InitRecord(rebuilt.data(), false));
    std::vector<TVdbBlobData> blobs;
    for (int position = 0; position < columns.Count(); ++position) {
      // columnMap[p] is the 1-based old column for new column p + 1; 0 or a missing entry leaves
      // the new column as InitRecord set it. Example: {1, 2, 0, 3} fills new columns 1, 2 and 4
      // from old 1, 2 and 3.
      const int oldColumn = static_cast<size_t>(position) < columnMap.size()
                                ? columnMap[static_cast<size_t>(position)]
                                : 0;
      if (oldColumn <= 0) continue;
      const int newColumn = position + 1;
      const TVdbDataType& type = *columns.At(position).GetDataType();
      const int16_t newType = type.GetColumnType();
      const int16_t oldType = source.Column(oldColumn).GetDataType()->GetColumnType();
      if (newType == dtBlob) {
        TVdbBlobData blob{static_cast<int16_t>(newColumn), {}, {}};
        // A blob is read only from an old blob column; from any other type the new blob starts
        // empty.
        if (oldType == dtBlob) Require(from, from.ReadBlob(record.data(), oldColumn, blob.Data));
        blobs.push_back(std::move(blob));
      } else if (IsLargeValue(newType) || IsLargeValue(oldType)) {
        // Texts cross between memos and text columns through their text form.
        std::u16string text;
        if (oldType == dtMemo) {
          Require(from, from.ReadMemo(record.data(), oldColumn, text));
        } else if (oldType == dtWideMemo) {
          Require(from, from.ReadWideMemo(record.data(), oldColumn, text));
        } else if (oldType != dtBlob) {
          Require(from, from.GetAsStringW(record.data(), oldColumn, text));
        }
        if (IsLargeValue(newType)) {
          blobs.push_back({static_cast<int16_t>(newColumn), {}, std::move(text)});
        } else {
          Require(to, to.SetAsStringW(rebuilt.data(), newColumn, text));
        }
      } else {
        // Plain values pass through the new column's data type on both read and write.
        TVdbDataValue value;
        source.GetValue(record.data(), oldColumn, value, type);
        target.SetValue(rebuilt.data(), newColumn, value, type);
      }
    }
    // The large values are written together with the record, in the order of their columns.
    Require(to, to.AppendRecord(rebuilt.data(), blobs));
  }
}

// Rebuilds a table into a scratch copy with the new definition, carries the records over, then
// swaps names; a failure before the swap deletes the copy and leaves the old table as it was.
int TVdbCatalog::AlterTable(std::u16string_view name, TVdbTableCreation& creation,
                            const std::vector<int>& columnMap, std::u16string_view key,
                            std::u16string_view newKey, TVdbEncryptionMethod newMethod) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    const std::u16string table = TableBaseName(name);
    const std::u16string oldKey = TableKeyLocked(table, key);
    const TSlot* open = SlotOf(FindRltnIdxLocked(table));
    const bool wasOpen = open != nullptr && open->Table != nullptr;
    const uint16_t openRights = wasOpen ? open->Table->Rights() : 0;
    ReleaseTableName(table);
    const std::u16string oldFile = ExistingTableFile(name);
    if (oldFile.empty()) VdbRaise(kFileNotFound, {name});
    // An empty newKey keeps the old key, and temDefault keeps the old encryption method.
    const std::u16string rebuiltKey(newKey.empty() ? std::u16string_view(oldKey) : newKey);
    TkvCryptor oldCryptor;
    oldCryptor.SetKey(oldKey);
    // The tables compile their expressions as the session does, so that a calculated index
    // can be read and built, and the rebuilt records are calculated and checked.
    TVdbExpressionFactory* const factory = FServices.ExpressionFactory();
    TVdbBaseTable old(FPageManager, DataFileSystem(), FClientHdl, oldFile);
    old.SetExpressionFactory(factory);
    Require(old, old.Open(true, true, oldCryptor));
    const TkvEncryptionMethod rebuiltMethod = newMethod == temDefault
                                                  ? oldCryptor.EncryptionMethod()
                                                  : ToKvEncryptionMethod(newMethod, creation.Level);

    // The rebuilt table under a name of its own beside the old one.
    std::u16string scratch;
    std::mt19937 random{std::random_device{}()};
    do {
      // E.g. Recept_alter482913; numbers are drawn below 1000000 until the name is unused.
      scratch = kx::Format(u"%s_alter%d", {table, static_cast<int64_t>(random() % 1000000)});
    } while (ExistsTable(scratch));
    creation.StorageName = scratch;
    // An expression that no longer compiles (a check naming a renamed column) fails here,
    // not when the rebuilt table is next opened.
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    if (VdbDefineTable(creation, factory, errors, definition) < 0) {
      throw EVdbEngine(errors.Code(), errors.Message());
    }
    {
      // The created table object ends with this block, before the file is opened again to be
      // filled.
      TkvCryptor cryptor;
      cryptor.SetKey(rebuiltKey);
      cryptor.SetEncryptionMethod(rebuiltMethod);
      TVdbBaseTable created(FPageManager, DataFileSystem(), FClientHdl, definition->GetFileName());
      created.SetExpressionFactory(factory);
      Require(created, created.Create(*definition, cryptor));
    }
    try {
      TkvCryptor newCryptor;
      newCryptor.SetKey(rebuiltKey);
      TVdbBaseTable rebuilt(FPageManager, DataFileSystem(), FClientHdl, definition->GetFileName());
      rebuilt.SetExpressionFactory(factory);
      Require(rebuilt, rebuilt.Open(false, true, newCryptor));
      CarryRecords(old, rebuilt, columnMap);
      // An id handed out once, also one of a deleted record, is not handed out again.
      if (old.HasRecordId() && rebuilt.HasRecordId()) {
        const int32_t next = old.ReadNextRecordId();
        Require(old, next);
        // The counter only moves forward: a rebuilt counter already past the old one is left
        // alone.
        if (next > rebuilt.ReadNextRecordId()) Require(rebuilt, rebuilt.SetNextRecordId(next));
      }
      Require(rebuilt, rebuilt.Flush());
      rebuilt.Close();
      old.Close();
    } catch (...) {
      old.Close();
      DeleteTable(scratch, rebuiltKey);
      throw;
    }
    // The old table steps aside until the rebuilt one has its name.
    const std::u16string aside = scratch + u"_old";
    auto require = [&](int result) {
      if (result < 0) throw FServices.CreateLastErrorExc();
    };
    require(RenameTable(table, aside, oldKey));
    // When the rebuilt table cannot take the name, the old table gets its name back and the
    // scratch copy is deleted before the error is rethrown.
    if (RenameTable(scratch, table, rebuiltKey) < 0) {
      const EVdbEngine error = FServices.CreateLastErrorExc();
      RenameTable(aside, table, oldKey);
      DeleteTable(scratch, rebuiltKey);
      throw error;
    }
    // Only after both renames succeed is the old table deleted.
    require(DeleteTable(aside, oldKey));
    // A table the session had open stays open, under its new key; the rebuild is done even
    // when it cannot be opened again now.
    if (wasOpen) {
      try {
        // Reopened with the rights it had before; a failed open is ignored and 0 is still
        // returned.
        OpenTableLocked(table, rebuiltKey, openRights, false, true);
      } catch (const EVdbEngine&) {
      }
    }
    return 0;
  });
}

}  // namespace vdb
