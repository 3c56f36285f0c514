#pragma once

#include <memory>

#include "engine/definitions/column_def.h"
#include "engine/definitions/column_validation.h"
#include "engine/definitions/constraint_defs.h"
#include "engine/definitions/table_creation.h"
#include "query/syntax/sql_definition_commands.h"

namespace vdb {

// What the definition statements ask of the catalog, in the catalog's terms.

// The column a statement defines: its type with its parameters, NOT NULL, and its DEFAULT
// value or SET calculation as query-language source. An AUTOINC column is never nullable
// (its UNIQUE flag belongs to the table: VdbSqlTableCreation).
TVdbColumnRequest VdbSqlColumnRequest(const TVdbSqlColumnDefinition& column);

// The request that makes a table column again as it is: type, nullability, options and its
// default value or calculation.
TVdbColumnRequest VdbTableColumnRequest(const TVdbColumnDef& column);

// A statement's check constraint as a table keeps it (uncompiled: the table compiles it).
std::unique_ptr<TVdbCheckDef> VdbSqlCheckDef(const TVdbSqlCheckConstraint& check);

// The table a CREATE TABLE statement describes: its name, level, collation, capacity
// (1000000 unless given), columns, keys, checks and foreign keys; the record ids' display
// index is unique when an AUTOINC column says UNIQUE.
TVdbTableCreation VdbSqlTableCreation(const TVdbSqlCreateTableCommand& command);

}  // namespace vdb
