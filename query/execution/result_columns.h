#pragma once

#include <memory>
#include <string>

#include "engine/definitions/column_def.h"
#include "engine/definitions/column_validation.h"

namespace vdb {

// The columns of a query's result and of the tables that hold an answer.

// A result column copying base column `base` of slot rltnIdx: its type, size and collation,
// named `name`, at level 6, without the base's default or calculation. With `nullable`
// (several tables, or a grouped query) an auto-increment column becomes a nullable integer
// column and every other column nullable.
std::unique_ptr<TVdbColumnDef> VdbCopiedResultColumn(const TVdbColumnDef& base, std::u16string name,
                                                     bool nullable, int rltnIdx, int fieldNo);

// A result column of an expression's type (nullable when the type is).
std::unique_ptr<TVdbColumnDef> VdbExpressionResultColumn(std::u16string name,
                                                         const TVdbDataType& type);

// What a table column of the same name and type is made from (temporary answer tables).
TVdbColumnRequest VdbColumnRequestOf(const TVdbColumnDef& column);

}  // namespace vdb
