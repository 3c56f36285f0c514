#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/types/collation.h"
#include "engine/types/data_type.h"

namespace vdb {

// Column type code of a key part that holds, in the relation table of a Relation column,
// the record number of a record of the linked table (4 bytes, signed).
constexpr int16_t kVdbRecordNoKeyPart = 25;

// One part of an index key.
struct TVdbKeyPart {
  // The column's type (its level, null byte and collation); nullptr for
  // kVdbRecordNoKeyPart.
  const TVdbDataType* DataType = nullptr;
  // Bytes the part takes in a fixed-size key. A string part may be shorter than its
  // column (older index definitions); other parts always take the column's size, and 0
  // means that size.
  int32_t Size = 0;
  bool Descending = false;
  // The single part of a calculated index: strings compare by the engine collation.
  bool EngineCollation = false;
};

// The layout and order of the keys of one index (TVdbLongIndexInfo): a signed 32-bit
// record number followed by the key parts, each holding its column's bytes as a record
// does (same null byte, length prefix and byte order), with these refinements:
// - A string part shorter than its column keeps the column's prefix width; its length is
//   cut to the characters that fit, and below level 6 its last byte is the null byte.
// - Below level 4 the trailing null byte of a part is written as 0, so nullness takes
//   part in the order only when the values are equal.
// - In a variable-size key a string part takes only its null byte, length prefix and
//   used characters; a null string part takes only its null byte at level 6, and its
//   length prefix (0) and null byte below. Other parts take their full size.
// - The unused rest of a fixed-size key (and of a string part) is zero.
// Parts compare by type, never as raw bytes: a null part sorts before every value and
// equals another null part (levels 4 to 6); strings by the column's collation with the
// caller's options added; a descending part inverts its result. The first unequal part
// decides; when all are equal the record numbers decide.
//
// Keys are read from buffers of at least MaxKeySize() bytes; lengths read from a key are
// bounded by the part sizes, so a damaged key cannot lead outside such a buffer.
// Immutable after construction; any number of threads may use one layout.
class TVdbKeyLayout {
 public:
  TVdbKeyLayout(std::vector<TVdbKeyPart> parts, bool variableSize);

  size_t PartCount() const { return FParts.size(); }
  bool IsVariableSize() const { return FVariableSize; }
  // 4 plus the part sizes: a fixed key's size and the most a variable key takes.
  int32_t MaxKeySize() const { return FMaxKeySize; }

  static int32_t RecordNo(const uint8_t* key) { return VdbLoad<int32_t>(key); }
  static void SetRecordNo(uint8_t* key, int32_t recordNo) { VdbStore(key, recordNo); }

  // Writes the key of a record into key (MaxKeySize() bytes): the record number, then
  // each part from columns[i], which points at the part's column inside the record
  // buffer (for kVdbRecordNoKeyPart at the 4-byte record number). Returns the key's
  // length.
  int32_t BuildKey(int32_t recordNo, std::span<const uint8_t* const> columns, uint8_t* key) const;
  // The length of a key: MaxKeySize() for fixed keys, else computed from its prefixes.
  int32_t KeyLength(const uint8_t* key) const;
  // Compares two keys: negative, 0 or positive. partsEqual (optional) tells whether all
  // key parts were equal, so that only the record numbers differed.
  int Compare(const uint8_t* a, const uint8_t* b, TStrCmpOptions options = 0,
              bool* partsEqual = nullptr) const;

 private:
  enum class NullMode : uint8_t { kNone, kFirst, kLast, kLastZero };
  struct Part {
    int16_t code = 0;
    NullMode nullMode = NullMode::kNone;
    bool descending = false;
    bool isString = false;
    int32_t size = 0;        // bytes in a fixed key
    int32_t valueSize = 0;   // value bytes (without null byte) of non-string parts
    int32_t charSize = 1;    // strings
    int32_t prefixSize = 0;  // strings
    int32_t capacity = 0;    // characters that fit the part
    int32_t columnMaxLength = 0;
    const TVdbCollation* collation = nullptr;
    TStrCmpOptions options = 0;
  };
  // A part as stored at p: null or not, its value bytes, its string length, its size.
  struct PartView {
    bool null = false;
    const uint8_t* value = nullptr;  // the value bytes (strings: the characters)
    int32_t length = 0;              // characters of a string part
    uint8_t trailing = 0;            // the trailing byte below level 4
    int32_t size = 0;                // bytes the part takes in the key
  };

  PartView ReadPart(const Part& part, const uint8_t* p) const;
  int32_t WritePart(const Part& part, const uint8_t* column, uint8_t* p) const;
  int CompareValues(const Part& part, const PartView& a, const PartView& b,
                    TStrCmpOptions options) const;

  std::vector<Part> FParts;
  const bool FVariableSize;
  int32_t FMaxKeySize = 4;
};

}  // namespace vdb
