#pragma once

#include <cstdint>
#include <string_view>

#include "engine/definitions/definition_errors.h"

namespace vdb {

// The longest identifier (column, index, key, constraint and table names).
constexpr size_t kVdbMaxIdentifierLength = 40;

// Whether name is a valid column name at the table level: 1 to 40 characters, each with a
// code from 32 to 255; below level 4 also a letter (A-Z, a-z, Ä, Ö, Ü, ä, ö, ü, ß) first
// and then only letters, digits, "-", "_" and "@".
bool VdbIsValidColumnName(std::u16string_view name, int16_t level);

// Whether name (without extension) may name a table: from level 4 any name; below it a
// valid column name, optionally after a leading "~" (scratch tables).
bool VdbIsValidTableName(std::u16string_view name, int16_t level);

// Checks the name of a user index: a valid identifier at the level that does not start
// with "sys" or "tmpIdx" (letter case ignored), which name system and temporary indexes.
// Answers 0, or records error 176 and answers -176.
int VdbCheckUserIndexName(std::u16string_view name, int16_t level, TVdbErrorSink& errors);

}  // namespace vdb
