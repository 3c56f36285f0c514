#pragma once

#include <vector>

#include "engine/definitions/table_creation.h"
#include "query/syntax/sql_definition_commands.h"

namespace vdb {

class TVdbBaseTable;

// The rebuild an ALTER TABLE statement asks of an open stored table, for
// TVdbCatalog::AlterTable: the new table and, for each new column, the old column whose
// values it takes (numbers from 1; 0 for none).
struct TVdbTableAlteration {
  TVdbTableCreation Creation;
  std::vector<int> ColumnMap;
};

// Works out the rebuild:
//  1. the level, capacity and collation are the table's unless the statement gives others;
//  2. the columns start as the table's, each taking its own values; the column actions
//     apply in statement order: ADD appends a column, MODIFY gives a column a new
//     definition under its name, RENAME renames it, DROP removes it. A column keeps its
//     values when its old type converts to its new one;
//  3. the candidate keys, checks and foreign keys are the table's without those DROP
//     CONSTRAINT names and with those the statement adds; renamed columns are renamed in the
//     keys, the foreign keys, the user indexes and the record ids' display index;
//  4. the user indexes are kept, but for those over a column that goes.
// Raises EVdbEngine 14 for a column action on a column the table does not have at that
// point of the statement, and 50 for a constraint it does not have.
TVdbTableAlteration VdbTableAlteration(const TVdbBaseTable& table,
                                       const TVdbSqlAlterTableCommand& command);

}  // namespace vdb
