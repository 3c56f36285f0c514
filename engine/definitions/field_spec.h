#pragma once

#include <cstdint>
#include <string>

namespace vdb {

class TVdbColumnDef;

// The flat description of one column that the dataset layer reads.
struct TVdbFieldSpec {
  static constexpr size_t kMaxName = 40;
  static constexpr size_t kMaxRangeOrFormula = 255;
  static constexpr size_t kMaxSelectOrLink = 2000;

  uint16_t No = 0;  // column number, from 1
  std::u16string Name;
  uint8_t Options = 0;  // the low byte of the option bits
  // The expression source, "@" in front of a query-language one from level 5.
  std::u16string RangeOrFormula;
  // Collation, enumeration items joined with ",", display index or linked table.
  std::u16string SelectOrLink;
  uint16_t FldType = 0;  // column type code (Char is reported as String)
  uint32_t Param = 0;    // MaxLength, scale, precision, or 1 for Char and RecordId
  uint16_t InternalPosition = 0;
  uint16_t InternalSize = 0;

  friend bool operator==(const TVdbFieldSpec&, const TVdbFieldSpec&) = default;
};

// Describes column number `no` of a table of `level`:
// - Char: type String, Param 1; String and WideString: Param MaxLength; Memo and
//   WideMemo: Param 0; all text columns SelectOrLink = their collation name;
// - Float: Param the scale; Time: Param the precision; Enum: SelectOrLink the item names
//   joined with ","; RecordId: Param 1 and SelectOrLink its display index specification;
//   Link and Relation: SelectOrLink the linked table; others: Param 0.
// Texts are cut to their limits. The column's coUncompiled bit is reported once and
// then cleared.
TVdbFieldSpec VdbGetFieldSpec(TVdbColumnDef& column, uint16_t no, int16_t level);

}  // namespace vdb
