#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/calculation.h"
#include "engine/definitions/column_defs.h"
#include "engine/definitions/column_validation.h"
#include "engine/definitions/constraint_defs.h"
#include "engine/definitions/definition_errors.h"
#include "engine/definitions/named_def.h"
#include "engine/definitions/sort_def.h"
#include "storage/table/table_description.h"

namespace vdb {

// Everything that defines a table apart from its data: the table-level properties, the
// columns, candidate keys, check constraints, foreign keys and the user indexes to make.
// The relation layer keeps one per open table; the catalog builds one when a table is
// created (VdbDefineTable), and the table file's description converts to and from it.
//
// The Add operations check what they add against the table and leave the definition
// unchanged when they fail; they answer 0 or the negated engine error code and record
// the message in `errors`. A factory, when given, compiles expressions against the
// table's columns; without one the sources are kept uncompiled.
class TVdbTableDefinition {
 public:
  // A level outside 1..6 becomes 6.
  TVdbTableDefinition(std::u16string fileName, int16_t level, int32_t capacity,
                      std::u16string collationName);
  TVdbTableDefinition(const TVdbTableDefinition&) = delete;
  TVdbTableDefinition& operator=(const TVdbTableDefinition&) = delete;

  const std::u16string& GetFileName() const { return FFileName; }
  int16_t GetLevel() const { return FLevel; }
  int32_t GetCapacity() const { return FCapacity; }
  const std::u16string& GetCollationName() const { return FCollationName; }
  // Whether the display index of the record ids is unique.
  bool GetUniqueIds() const { return FUniqueIds; }
  void SetUniqueIds(bool unique) { FUniqueIds = unique; }

  TVdbColumnDefs& Columns() { return FColumns; }
  const TVdbColumnDefs& Columns() const { return FColumns; }
  // The position of the record-id column (the first RecordId column), or -1.
  int GetRecordIdColumn() const { return FColumns.FindFirst(dtAutoInc); }
  const TVdbRecordIdColumnDef* GetRecordIdColumnDef() const;

  TVdbNamedDefs<TVdbCandidateKeyDef>& KeyDefs() { return FKeyDefs; }
  const TVdbNamedDefs<TVdbCandidateKeyDef>& KeyDefs() const { return FKeyDefs; }
  TVdbNamedDefs<TVdbCheckDef>& Checks() { return FChecks; }
  const TVdbNamedDefs<TVdbCheckDef>& Checks() const { return FChecks; }
  TVdbNamedDefs<TVdbForeignKeyDef>& ForeignKeyDefs() { return FForeignKeyDefs; }
  const TVdbNamedDefs<TVdbForeignKeyDef>& ForeignKeyDefs() const { return FForeignKeyDefs; }
  // User indexes asked for when the table was defined.
  const TVdbNamedDefs<TVdbSortDef>& Indexes() const { return FIndexes; }
  // Level-6 user types, kept as the table file holds them.
  std::vector<TVdbStoredUserType>& UserTypes() { return FUserTypes; }
  const std::vector<TVdbStoredUserType>& UserTypes() const { return FUserTypes; }

  // Checks and makes a column (VdbValidateColumn, VdbCreateColumn) and appends it. With
  // a factory the expression is compiled against the columns including the new one,
  // unless the request carries coUncompiled.
  int AddColumn(const TVdbColumnRequest& request, TVdbErrorSink& errors,
                TVdbExpressionFactory* factory = nullptr);
  // Compiles every column expression that is not compiled yet and not marked
  // coUncompiled against the whole table (later columns included). Stops at the first
  // error.
  int PrepareExpressions(TVdbExpressionFactory& factory, TVdbErrorSink& errors);

  // Adds a primary or unique key (levels 4 and above; below 117 "Candidate key"). An
  // unnamed primary key is named "sys_Primary", an unnamed unique key "sys_Unique" and
  // its number in the key list (from 1). Its index is resolved and checked against the
  // columns (98, 61, 11, ...); a name another key or index has gives 71.
  int AddCandidateKey(std::unique_ptr<TVdbCandidateKeyDef> key, TVdbErrorSink& errors);
  // Adds a check constraint (levels 4 and above; below 117 "Check constraint"). An
  // unnamed one is named "Check" and its number (from 1, the next free one); a taken
  // name gives 71. With a factory its condition is compiled (its errors are answered).
  int AddCheck(std::unique_ptr<TVdbCheckDef> check, TVdbErrorSink& errors,
               TVdbExpressionFactory* factory = nullptr);
  // Adds a foreign key (levels 4 and above; below 117 "Foreign key"). An unnamed one is
  // named "FK" and its number; a taken name gives 71. Its columns must resolve (98).
  int AddForeignKey(std::unique_ptr<TVdbForeignKeyDef> key, TVdbErrorSink& errors);
  // Adds a user index: the name must be a valid index name (176) not used by another
  // index or key (71); its index text is resolved and checked against the columns.
  int AddIndex(std::u16string name, std::u16string_view specification, bool unique,
               TVdbErrorSink& errors, TVdbExpressionFactory* factory = nullptr);

 private:
  int CheckConstraintLevel(std::u16string_view name, const char16_t* feature,
                           TVdbErrorSink& errors) const;
  bool IsIndexNameTaken(std::u16string_view name) const;

  const std::u16string FFileName;
  const int16_t FLevel;
  const int32_t FCapacity;
  const std::u16string FCollationName;
  bool FUniqueIds = false;
  TVdbColumnDefs FColumns;
  TVdbNamedDefs<TVdbCandidateKeyDef> FKeyDefs;
  TVdbNamedDefs<TVdbCheckDef> FChecks;
  TVdbNamedDefs<TVdbForeignKeyDef> FForeignKeyDefs;
  TVdbNamedDefs<TVdbSortDef> FIndexes;
  std::vector<TVdbStoredUserType> FUserTypes;
};

}  // namespace vdb
