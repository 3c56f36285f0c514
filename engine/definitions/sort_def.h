#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/definitions/calculation.h"
#include "engine/definitions/named_def.h"
#include "storage/index/index_definition.h"

namespace vdb {

class TVdbColumnDefs;

// One key item of an index: a column (numbered from 1), the bytes its part takes, the
// column's type code and the direction.
struct TVdbSortItem {
  int16_t ColumnNo = 0;
  int16_t Size = 0;
  int16_t ColumnType = 0;
  bool Descending = false;

  friend bool operator==(const TVdbSortItem&, const TVdbSortItem&) = default;
};

// The persisted form of an index definition in old index files and old table files
// (kVdbIndexVectorSize bytes, as the index file stores it).
using TVdbIndexVector = std::array<uint8_t, kVdbIndexVectorSize>;

// An index definition: how the key of an index is formed from a record.
//
// A column index has up to 256 items; a calculated index has one item whose type and
// size are those of its expression's result. FSize is the whole key: 4 (the record
// number) plus the item sizes; for a calculated index 4 plus the result's data size at
// level 6, 4 + 256 below. IsVarSize marks keys whose string parts take only their used
// length. Source is the index text the definition was made from.
//
// Definitions are made from text and resolved against a table's columns by
// TVdbIndexResolver; from a stored vector by SetVectorData. Copying is Clone.
class TVdbSortDef : public TVdbNamedDef {
 public:
  static constexpr int kMaxItems = 256;
  // The key part of a calculated index below level 6.
  static constexpr int16_t kLegacyCalculatedPartSize = 256;

  explicit TVdbSortDef(std::u16string name = {});
  // Unresolved: only the text and the flags (resolve with TVdbIndexResolver).
  TVdbSortDef(std::u16string name, std::u16string source, bool unique, bool calculated);
  // A calculated index over a compiled calculation (taken over; it must have a result
  // type), for a table of the result type's level.
  TVdbSortDef(std::u16string name, std::unique_ptr<TVdbCalculation> calculation, bool unique);
  TVdbSortDef& operator=(const TVdbSortDef&) = delete;

  std::unique_ptr<TVdbSortDef> Clone() const;
  // Back to an empty, unresolved definition (the name stays).
  void Clear();

  const std::u16string& GetSource() const { return FSource; }
  void SetSource(std::u16string source) { FSource = std::move(source); }
  bool IsUnique() const { return FIsUnique; }
  void SetUnique(bool unique) { FIsUnique = unique; }
  bool IsVarSize() const { return FIsVarSize; }
  void SetVarSize(bool varSize) { FIsVarSize = varSize; }
  bool IsCalculated() const { return FIsCalculated; }
  int GetLevelCount() const { return static_cast<int>(FItems.size()); }
  const std::vector<TVdbSortItem>& Items() const { return FItems; }
  const TVdbCalculation* GetCalculation() const { return FCalculation.get(); }
  int32_t GetSize() const { return FSize; }

  // Builds a column definition item by item (used by the resolver and the readers).
  void AddItem(const TVdbSortItem& item) { FItems.push_back(item); }
  // Makes this a calculated definition of one item with that result type code and part
  // size; the calculation (compiled or not) is taken over. `level` decides FSize.
  void SetCalculated(std::unique_ptr<TVdbCalculation> calculation, int16_t resultType,
                     int16_t partSize, int16_t level);
  // 4 plus the item sizes (a calculated index: see above, by `level`).
  void CalcSize(int16_t level);

  // Whether this index serves the order `requested`: both are calculated over the same
  // expression (IsSame), or both are column lists, this one at least as long, with the
  // same first column and, unless reversal is allowed, the same first direction, and
  // with every item of `requested` matched in turn by an item of this index on the same
  // column, with the same direction relative to the first item and a part at least as
  // large. reverse tells that this index is to be read backwards.
  bool Covers(const TVdbSortDef& requested, bool allowReverse, bool& reverse) const;
  // Whether both describe the same key: Covers with as many items and equal part sizes.
  // Uniqueness is not compared.
  bool Equals(const TVdbSortDef& other, bool allowReverse, bool& reverse) const;

  // This definition written back as index text over the columns:
  // - a column list: items joined with ", ", "-" before a descending item (inverted with
  //   reverse), each the plain name when readable, "${name}" otherwise, "$" and the
  //   column number when fieldNumbers; withSize 2 (always) or 1 (where the part is not
  //   the column's size) adds ":" and the size in characters (String: bytes - 1,
  //   WideString: bytes / 2 - 1). An item whose column does not exist gives "?".
  // - a calculated index: "(" + stored expression text + ")" (the query mark at level 5
  //   and above).
  std::u16string CalcSpecification(const TVdbColumnDefs& columns, bool readable, bool fieldNumbers,
                                   int withSize, bool reverse) const;

  // The record an index file keeps for this definition, and the index vector holds: its
  // flags, items and FSize; a calculated index's result type, size and stored expression
  // text for a table of `level` (the source when there is no calculation).
  TVdbIndexDefinition ToIndexDefinition(int16_t level) const;
  // Replaces this definition by the one `stored` holds (the name stays; the source becomes
  // empty). A calculated one's expression is compiled through factory (for a table of
  // `level` over columns) when both are given, else kept uncompiled; the stored type code
  // and part size are kept either way (check them with
  // TVdbIndexResolver::CheckIndexDefinition). Raises the factory's errors, leaving this
  // definition unchanged.
  void AssignIndexDefinition(const TVdbIndexDefinition& stored, TVdbExpressionFactory* factory,
                             int16_t level, const TVdbColumnDefs* columns);

  // The 50-byte vector of this definition for a table of `level` (the layout is
  // VdbWriteIndexVector's). Raises EVdbEngine 61 for more than 10 items and 98 (with the
  // name) for anything else the vector cannot hold: an expression text longer than 44
  // characters or not representable in the code page, a calculated definition without
  // its one item, an item whose column number is not 1..32767.
  TVdbIndexVector GetVectorData(int16_t level) const;
  // Replaces this definition by the one a stored vector holds (only the first 50 bytes
  // are read; vector must hold at least that many), as AssignIndexDefinition does.
  // Raises EVdbEngine 98 (with the name) for a vector that is too short or damaged, and
  // the factory's errors; this definition is then unchanged.
  void SetVectorData(std::span<const uint8_t> vector, TVdbExpressionFactory* factory, int16_t level,
                     const TVdbColumnDefs* columns);

 private:
  TVdbSortDef(const TVdbSortDef& other);

  std::u16string FSource;
  bool FIsUnique = false;
  bool FIsVarSize = false;
  bool FIsCalculated = false;
  std::vector<TVdbSortItem> FItems;
  std::unique_ptr<TVdbCalculation> FCalculation;
  int32_t FSize = 0;
};

}  // namespace vdb
