#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/definitions/calculation.h"
#include "engine/definitions/definition_errors.h"
#include "engine/definitions/sort_def.h"
#include "engine/definitions/table_definition.h"

namespace vdb {

// Why the engine keeps a system index.
enum TVdbSystemIndexRole : uint8_t {
  sirPrimaryKey = 0,
  sirUniqueKey = 1,
  sirRecordId = 2,   // "sys_Inr" over the RecordId column
  sirDisplay = 3,    // "sys_Id" from the RecordId column's specification
  sirLink = 4,       // "sys_In1" .. "sys_In9"
  sirForeignKey = 5  // "sys_FK" + the foreign key's name
};

// One index a table needs. Definition is resolved against the table's columns, named and
// carries the unique flag. Below level 4 the index is a file named after the table with
// LegacyExtension (".inr", ".id", ".in1" .. ".in9") instead of a named index file.
struct TVdbSystemIndex {
  TVdbSystemIndexRole Role = sirPrimaryKey;
  // Marked primary (sirPrimaryKey) or unique in its index file.
  bool IsPrimary = false;
  // The key, column or foreign key it serves (position from 0).
  int Source = -1;
  std::u16string LegacyExtension;
  std::unique_ptr<TVdbSortDef> Definition;
};

// The system indexes of a table, in the order they are made; positions into Indexes.
struct TVdbSystemIndexes {
  std::vector<TVdbSystemIndex> Indexes;
  int PrimaryIndex = -1;
  int RecordIdIndex = -1;
  // The index that orders the record ids for display: "sys_Id" when the RecordId column
  // names one, else the primary index, else the record-id index; -1 without a RecordId
  // column.
  int DisplayIndex = -1;
};

// Derives the indexes the engine keeps for a table, in this order:
//  1. per candidate key its index (an unnamed primary key "sys_Primary", an unnamed unique
//     key "sys_Unique" and its number from 1);
//  2. with a RecordId column "sys_Inr" (unique, 4 bytes) and, when the column names a
//     display index specification, "sys_Id" (unique when the table's ids are);
//  3. for the first nine Link columns without coNoLinkIndex "sys_In" and their ordinal;
//  4. per foreign key "sys_FK" and its name (unnamed: "FK" and its number) over its
//     columns, unless an index listed before or a user index of the table has that
//     definition.
// Making them (looking each up by definition first) is the relation layer's work.
// Answers 0 or the negated code of a definition that does not resolve (98, 61, 11, ...).
int VdbCalcSystemIndexes(const TVdbTableDefinition& table, TVdbExpressionFactory* factory,
                         TVdbErrorSink& errors, TVdbSystemIndexes& indexes);

}  // namespace vdb
