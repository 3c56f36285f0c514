#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/definitions/calculation.h"
#include "engine/definitions/column_defs.h"
#include "engine/definitions/definition_errors.h"
#include "engine/definitions/index_spec.h"
#include "engine/definitions/sort_def.h"

namespace vdb {

// Index definitions against one table: resolving specification texts, checking stored
// definitions, writing specifications back, and the level's limits. It borrows the
// table's columns (whose level is the table level) and, optionally, the expression
// factory; both must outlive it.
//
// Operations that report errors answer 0 or the negated engine error code and record
// each error's message in `errors` (the last one set is the answer).
class TVdbIndexResolver {
 public:
  TVdbIndexResolver(const TVdbColumnDefs& columns, TVdbExpressionFactory* factory = nullptr,
                    bool caseSensitive = false);

  int16_t GetLevel() const { return FColumns.GetLevel(); }

  // Parses specification and resolves it against the columns into def (its name stays;
  // source and unique are set). Errors: 98 for an empty specification, a "(" without ")",
  // an empty item, a column that does not resolve, an expression without a factory, one
  // longer than GetMaxIndexExpressionLength or whose result cannot be a key; 61 for items
  // beyond GetMaxIndLevelCount; the factory's errors. Every item is looked at, so the
  // last error wins. A column reference is matched by name (case-insensitive unless the
  // resolver is case-sensitive); a bare or "$" reference that is a positive number up to
  // the column count is that column number. At level 6 a string item makes the
  // definition variable-sized. On failure def holds what was resolved and size 0.
  int CalcIndexDefinition(std::u16string_view specification, bool unique, TVdbSortDef& def,
                          TVdbErrorSink& errors) const;

  // Checks a definition read from a file before it is trusted:
  // - calculated: the stored result type code and part size must equal those of the
  //   freshly compiled expression (98 with the index name; also without a factory);
  // - columns: 117 (index name, "Variable size") for a variable-sized definition below
  //   level 6; 61 for too many items; each item must name an existing, indexable column
  //   of the stored type code whose size equals the part size (String and WideString
  //   parts may be smaller, never larger): else 98 with the column name, or "Level n"
  //   when the column does not exist;
  // - the key size must be positive and at most GetMaxIndSize: else 11 with the readable
  //   specification.
  int CheckIndexDefinition(const TVdbSortDef& def, TVdbErrorSink& errors) const;

  // TVdbSortDef::CalcSpecification over the columns.
  std::u16string CalcIndexSpecification(const TVdbSortDef& def, bool readable, bool fieldNumbers,
                                        int withSize, bool reverse) const {
    return def.CalcSpecification(FColumns, readable, fieldNumbers, withSize, reverse);
  }

  // False for Memo (7), Blob (11), Relation (12) and WideMemo (19).
  static bool CanIndexColumnType(int16_t columnType);
  // 10 below level 4, 256 from level 4.
  int GetMaxIndLevelCount() const;
  // 512 bytes below level 4, 32767 from level 4.
  int32_t GetMaxIndSize() const;
  // 40 characters below level 4, 255 from level 4.
  int GetMaxIndexExpressionLength() const;

 private:
  int ResolveExpression(std::u16string_view specification, std::u16string_view source,
                        TVdbExpressionSyntax syntax, TVdbSortDef& def, TVdbErrorSink& errors) const;
  // The field number an item names, or 0.
  int ResolveColumn(const TVdbIndexSpecItem& item) const;
  bool SameName(std::u16string_view a, std::u16string_view b) const;

  const TVdbColumnDefs& FColumns;
  TVdbExpressionFactory* const FFactory;
  const bool FCaseSensitive;
};

}  // namespace vdb
