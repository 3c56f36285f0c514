/*
 * Turns a TVdbTableCreation request into a checked TVdbTableDefinition. VdbDefineTable normalises
 * the level and checks the names. It then adds the columns, checks the RecordId column, compiles
 * column expressions and adds constraints and indexes, each step running only when the one before
 * answered 0. Helpers report through the error sink and answer the negated code. The new
 * definition reaches the caller only when every step passes; constraint objects are moved out of
 * the request as they are added.
 */
#include "engine/definitions/table_creation.h"

#include "engine/definitions/identifiers.h"
#include "engine/definitions/index_resolver.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "storage/fs/table_file_names.h"

namespace vdb {

namespace {

// Any level outside kVdbMinLevel..kVdbMaxLevel, such as 0, becomes kVdbMaxLevel.
int16_t NormalLevel(int16_t level) {
  return level < kVdbMinLevel || level > kVdbMaxLevel ? kVdbMaxLevel : level;
}

int CheckNames(const TVdbTableCreation& creation, int16_t level, TVdbErrorSink& errors,
               std::u16string& fileName) {
  // An empty extension is accepted and the level's extension appended later; any other must match
  // it, ignoring ASCII case.
  const std::u16string extension = kx::ExtractFileExt(creation.StorageName);
  const std::u16string levelExtension = DefaultTableExtension(level, false);
  if (!extension.empty() && !kx::SameTextAscii(extension, levelExtension)) {
    return VdbReportError(errors, 173, {creation.StorageName});
  }
  const std::u16string tableName = TableBaseName(creation.StorageName);
  if (tableName.empty() || !VdbIsValidTableName(tableName, level)) {
    return VdbReportError(errors, 173, {tableName});
  }
  // An empty IsTableOpen means no table is open, so the check is skipped.
  if (creation.IsTableOpen && creation.IsTableOpen(tableName)) {
    return VdbReportError(errors, 35, {tableName});
  }
  // An empty collation name skips the lookup.
  if (!creation.CollationName.empty() && TVdbCollation::Find(creation.CollationName) == nullptr) {
    return VdbReportError(errors, 138, {creation.CollationName});
  }
  fileName = extension.empty() ? creation.StorageName + levelExtension : creation.StorageName;
  return 0;
}

int AddColumns(const TVdbTableCreation& creation, TVdbTableDefinition& table,
               TVdbErrorSink& errors) {
  int relations = 0;
  for (const TVdbColumnRequest& request : creation.Columns) {
    // The counter only advances for Relation columns; the eleventh one fails with 117.
    if (request.ColumnType == dtRelation && ++relations > kVdbMaxRelationColumns) {
      return VdbReportError(errors, 117, {request.Name, u"Relation columns"});
    }
    // No factory is passed here, so no column expression is compiled yet. PrepareExpressions
    // compiles them later against the whole table, letting an expression refer to columns added
    // after it.
    const int result = table.AddColumn(request, errors);
    if (result != 0) return result;
  }
  return 0;
}

int CheckRecordId(TVdbTableDefinition& table, TVdbExpressionFactory* factory,
                  TVdbErrorSink& errors) {
  const TVdbRecordIdColumnDef* recordId = table.GetRecordIdColumnDef();
  if (recordId == nullptr) {
    // Relation columns need a RecordId column; the error names the table's base name.
    if (table.Columns().FindFirst(dtRelation) >= 0) {
      return VdbReportError(errors, 64, {TableBaseName(table.GetFileName())});
    }
    return 0;
  }
  if (recordId->GetIndexSpec().empty()) return 0;
  const TVdbIndexResolver resolver(table.Columns(), factory);
  // The display index is resolved and checked only to validate the specification, then discarded;
  // VdbCalcSystemIndexes makes the kept one.
  TVdbSortDef display{std::u16string(kSysIndexId)};
  int result =
      resolver.CalcIndexDefinition(recordId->GetIndexSpec(), table.GetUniqueIds(), display, errors);
  if (result == 0) result = resolver.CheckIndexDefinition(display, errors);
  return result;
}

int AddConstraints(TVdbTableCreation& creation, TVdbTableDefinition& table,
                   TVdbExpressionFactory* factory, TVdbErrorSink& errors) {
  // Each object is moved out of creation as it is taken, so after a failure the entries already
  // taken are empty.
  for (std::unique_ptr<TVdbCandidateKeyDef>& key : creation.CandidateKeys) {
    const int result = table.AddCandidateKey(std::move(key), errors);
    if (result != 0) return result;
  }
  for (std::unique_ptr<TVdbCheckDef>& check : creation.Checks) {
    const int result = table.AddCheck(std::move(check), errors, factory);
    if (result != 0) return result;
  }
  for (std::unique_ptr<TVdbForeignKeyDef>& key : creation.ForeignKeys) {
    const int result = table.AddForeignKey(std::move(key), errors);
    if (result != 0) return result;
  }
  // User indexes come after the candidate keys, so a user index name that a key already took fails
  // with 71.
  for (const TVdbIndexRequest& index : creation.Indexes) {
    const int result =
        table.AddIndex(index.Name, index.Specification, index.Unique, errors, factory);
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace

int VdbDefineTable(TVdbTableCreation& creation, TVdbExpressionFactory* factory,
                   TVdbErrorSink& errors, std::unique_ptr<TVdbTableDefinition>& table) {
  const int16_t level = NormalLevel(creation.Level);
  std::u16string fileName;
  int result = CheckNames(creation, level, errors, fileName);
  if (result != 0) return result;
  auto made = std::make_unique<TVdbTableDefinition>(fileName, level, creation.Capacity,
                                                    creation.CollationName);
  // Set before CheckRecordId, which reads GetUniqueIds for the display index.
  made->SetUniqueIds(creation.UniqueIds);
  result = AddColumns(creation, *made, errors);
  if (result == 0) result = CheckRecordId(*made, factory, errors);
  // Without a factory the column expressions stay uncompiled.
  if (result == 0 && factory != nullptr) result = made->PrepareExpressions(*factory, errors);
  if (result == 0) result = AddConstraints(creation, *made, factory, errors);
  if (result != 0) return result;
  // Only here does `table` change, so on failure it keeps what it held.
  table = std::move(made);
  return 0;
}

}  // namespace vdb
