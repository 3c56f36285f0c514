#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/table_definition.h"

namespace vdb {

// A user index asked for with a new table.
struct TVdbIndexRequest {
  std::u16string Name;
  std::u16string Specification;
  bool Unique = false;
};

// What the catalog is asked to create.
struct TVdbTableCreation {
  // The table file's name, with the table-file extension of its level or none.
  std::u16string StorageName;
  int16_t Level = 6;  // outside 1..6: 6
  int32_t Capacity = 1000000;
  std::u16string CollationName;
  bool UniqueIds = false;  // the display index of the record ids is unique
  std::vector<TVdbColumnRequest> Columns;
  std::vector<std::unique_ptr<TVdbCandidateKeyDef>> CandidateKeys;
  std::vector<std::unique_ptr<TVdbCheckDef>> Checks;
  std::vector<std::unique_ptr<TVdbForeignKeyDef>> ForeignKeys;
  std::vector<TVdbIndexRequest> Indexes;
  // Whether a table of that name (without extension) is open in the catalog; none: no
  // table is.
  std::function<bool(std::u16string_view)> IsTableOpen;
};

// At most this many Relation columns per table.
constexpr int kVdbMaxRelationColumns = 10;

// Builds the definition of a new table, taking over the keys, checks and foreign keys of
// `creation`:
//  1. the level is normalised; the storage name must carry the level's table-file
//     extension or none (173 with the name); the table name must be a valid identifier
//     below level 4, a leading "~" allowed (173); a table of that name open in the
//     catalog gives 35; the collation must resolve (138);
//  2. the columns are added one by one with their checks, stopping at the first error;
//     an eleventh Relation column gives 117 "Relation columns";
//  3. Relation columns without a RecordId column give 64; the RecordId column's display
//     index specification must resolve and pass the index checks; with a factory every
//     column expression is compiled against the whole table;
//  4. the candidate keys, check constraints (unnamed ones "Check%d"), foreign keys
//     (unnamed ones "FK%d") and user indexes are added.
// Answers 0 or the negated engine error code (message in errors); table receives the
// definition (its file name with the extension) only on success. Writing the files
// belongs to the relation layer.
int VdbDefineTable(TVdbTableCreation& creation, TVdbExpressionFactory* factory,
                   TVdbErrorSink& errors, std::unique_ptr<TVdbTableDefinition>& table);

}  // namespace vdb
