#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/definitions/calculation.h"
#include "engine/definitions/column_defs.h"
#include "engine/definitions/definition_errors.h"

namespace vdb {

// A column as it is asked for when a table is defined, before it is checked and made.
// Which fields count depends on the type code.
struct TVdbColumnRequest {
  std::u16string Name;
  int16_t ColumnType = dtInteger;
  // coCalculated, coUncompiled, coOnAppendOnly, coNullable (asks for a nullable column),
  // coNoLinkIndex; coNullByte is ignored (it follows the type).
  uint32_t Options = 0;
  int32_t MaxLength = 0;                  // String, WideString
  std::u16string CollationName;           // String, WideString, Memo, WideMemo
  int16_t Scale = 2;                      // Float
  int16_t Precision = 0;                  // Time; 0 = the level's default
  std::vector<std::u16string> EnumNames;  // Enum
  std::u16string IndexSpec;               // RecordId: the display index
  int32_t StartValue = 1;                 // RecordId
  std::u16string LinkedTable;             // Link, Relation
  // The default value or calculation ("" for none) and its language.
  std::u16string Expression;
  TVdbExpressionSyntax Syntax = tesVelmoraSQL;
};

// A column request in one line: its name, type code and options (coNullable, ...).
TVdbColumnRequest ColumnRequest(std::u16string name, int16_t type, uint32_t options = 0);
// A text column (String, or the text type given) of at most maxLength characters under
// collation (empty: the table's).
TVdbColumnRequest TextColumnRequest(std::u16string name, int32_t maxLength, int16_t type = dtString,
                                    uint32_t options = 0, std::u16string collation = {});

// The precision a Time column gets: 0 means 3 from level 4 and 2 below; 1 and 2 become
// 2; 3 stays; above 3 becomes 4.
int16_t VdbNormalTimePrecision(int16_t precision, int16_t level);

// Checks a column about to be added to `columns` (whose level is the table level), in
// this order, stopping at the first failure:
//  1. 1000 columns already: 59.
//  2. a valid column name: 173.
//  3. nullable asked for a type that may not be nullable at the level: 117 "Nullable"
//     (RecordId and Relation columns are made non-nullable instead).
//  4. a collation on a string or memo type below level 6: 117 "Collation"; a collation
//     that does not resolve: 138.
//  5. types 16 to 21 at level 2 or lower: 117 "Data type" (also any code that names no
//     column type).
//  6. a tenth indexed Link column: 73.
//  7. a name another column has (VdbSameIdentifier): 71.
//  8. a default value below level 4, or on Memo, Blob, Relation or WideMemo: 117
//     "Default value".
//  9. by type: String MaxLength 1..32764 (at most 255 below level 4) and WideString
//     1..16382: 143 for 0 or less, else 117 "String length"; Enum: 1 to 15 items of at
//     most 20 characters below level 6, 1 to 255 of at most 40 from level 6 (117 "Enum
//     value count", 117 "Enum value length"), each name not empty, without control
//     characters and ",", and below level 5 (8-bit storage) without codes above 255
//     (173 with the name);
//     Time below level 4 only precision 2: 117 "Time precision"; RecordId start value
//     at least 1: 117 "Start value"; Link and Relation need a linked table: 65.
// 117 carries the column name and the feature. Answers 0 or the negated code.
int VdbValidateColumn(const TVdbColumnDefs& columns, const TVdbColumnRequest& request,
                      TVdbErrorSink& errors);

// Makes a checked column for a table of the columns' level: its data type from the
// registry (RecordId and Relation never nullable), its expression kept uncompiled (the
// table compiles it), and checks that the record stays below 32768 bytes (59). Answers 0
// or the negated code; column receives the definition.
int VdbCreateColumn(const TVdbColumnDefs& columns, const TVdbColumnRequest& request,
                    TVdbErrorSink& errors, std::unique_ptr<TVdbColumnDef>& column);

}  // namespace vdb
