#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/definitions/calculation.h"
#include "engine/definitions/definition_errors.h"
#include "engine/definitions/table_definition.h"
#include "storage/table/table_description.h"

namespace vdb {

// Conversion between a table's definitions and the plain records its table file stores.

// The description to write for table. The RecordId column's display index goes in as its
// specification text and, for levels 2 to 4, as its 50-byte index vector (resolved with
// factory for an expression). Column expressions go in as source and language, keys as
// joined column names, checks as condition sources. Answers 0 or the negated code of a
// display index that cannot be resolved or stored in a vector (98, 61, ...).
int VdbDescribeTable(const TVdbTableDefinition& table, TVdbExpressionFactory* factory,
                     TVdbErrorSink& errors, TVdbTableDescription& description);

// The definitions of a table of `level` read from its file, with data types from the
// type registry. Nothing read is trusted: a type code that names no column type, a size
// that differs from the data type's, parameters no type accepts, key or foreign-key
// columns that do not exist, a referential action above 3 or a display index vector that
// is damaged or names missing columns give 134; a collation this system does not know
// gives 138. Expressions and check conditions are compiled through factory when one is
// given (unless marked coUncompiled; a factory that does not handle the language leaves
// them as source), and its errors are answered; without one they stay uncompiled.
// Answers 0 or the negated code; table receives the definitions only on success.
int VdbTableFromDescription(const TVdbTableDescription& description, int16_t level,
                            std::u16string fileName, TVdbExpressionFactory* factory,
                            TVdbErrorSink& errors, std::unique_ptr<TVdbTableDefinition>& table);

}  // namespace vdb
