#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vdb {

// One key part of an index as its file describes it.
struct TVdbIndexPart {
  uint16_t ColumnNo = 0;  // from 1
  bool Descending = false;
  uint16_t Size = 0;  // bytes the part takes in a fixed-size key
  uint8_t ColumnType = 0;

  bool operator==(const TVdbIndexPart&) const = default;
};

// What an index file records about its index: the plain record the table engine turns its
// index definition into and back. The file neither builds nor checks keys from it; it keeps it
// and hands it back on open, where the engine checks it against the table.
struct TVdbIndexDefinition {
  bool IsUnique = false;
  bool IsCalculated = false;
  // String parts take only their used length; a level-6 file of such an index is a B+-tree.
  bool IsVarSize = false;
  // A plain index: its key parts in order (LevelCount of them).
  std::vector<TVdbIndexPart> Parts;
  // A computed index: the result's column type code and size, and the calculation's source.
  uint8_t ResultType = 0;
  uint16_t ResultSize = 0;
  std::u16string Source;
  // The item size: 4 (the record number) plus the part sizes, or plus the calculation's room.
  int32_t ItemSize = 0;

  int32_t LevelCount() const { return IsCalculated ? 1 : static_cast<int32_t>(Parts.size()); }
  bool operator==(const TVdbIndexDefinition&) const = default;
};

// The compact 50-byte form of a definition, ten entries of five bytes:
//   plain       per part: column number (16-bit, + 0x8000 when descending), part size
//               (16-bit), column type code (8-bit); with fewer than ten parts a terminator
//               entry 0, 0 and the unique flag (0xFF unique, 0 not) follows, the rest is
//               zero. Ten parts leave no room for the terminator, so no unique flag.
//   computed    0xFFFF, the result size (16-bit), the result type code (8-bit), then the source
//               as a length byte and up to 44 bytes, one per character in code page 1252.
// These functions are the one place that knows this layout.
constexpr size_t kVdbIndexVectorSize = 50;
constexpr size_t kVdbIndexVectorMaxParts = 10;
constexpr size_t kVdbIndexVectorMaxSource = 44;

// Writes the vector of def. False, leaving `vector` zeroed, when def does not fit it: more than
// ten parts, a part of column 0 or above 32767, or a source longer than 44 characters or with a
// character code page 1252 does not hold.
bool VdbWriteIndexVector(const TVdbIndexDefinition& def,
                         std::span<uint8_t, kVdbIndexVectorSize> vector);

// Reads a vector into def: the parts up to the first column number 0 (at most ten) and the
// unique flag (any byte but 0 is unique), or a computed index. ItemSize becomes 4 plus the part
// sizes, or 4 plus the result size. IsVarSize is left false. False when the vector is damaged:
// a computed index's source is empty or longer than the vector has room for (def then holds
// its first 44 bytes), or an entry marks column 0 descending (def then holds it as a part).
bool VdbReadIndexVector(std::span<const uint8_t, kVdbIndexVectorSize> vector,
                        TVdbIndexDefinition& def);

}  // namespace vdb
