#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdb {

// The table description as the table file stores it: plain records of stored values,
// independent of the engine's definition objects. The engine turns its column, key,
// check and foreign-key definitions into these records before a table file is written,
// and back after one is read.

// Column option bits as stored.
constexpr uint32_t kColumnOptionCalculated = 0x01;
constexpr uint32_t kColumnOptionUncompiled = 0x02;
constexpr uint32_t kColumnOptionOnAppendOnly = 0x04;
constexpr uint32_t kColumnOptionNullByte = 0x08;
constexpr uint32_t kColumnOptionNullable = 0x20;
constexpr uint32_t kColumnOptionNoLinkIndex = 0x40;

// Column type codes the table file treats specially.
enum TVdbStoredColumnType : uint8_t {
  sctChar = 0,
  sctString = 1,
  sctFloat = 3,
  sctMemo = 7,
  sctEnum = 8,
  sctRecordId = 9,
  sctLink = 10,
  sctBlob = 11,
  sctRelation = 12,
  sctTime = 13,
  sctWideString = 18,
  sctWideMemo = 19,
};

struct TVdbStoredColumn {
  uint8_t ColumnType = 0;
  std::u16string Name;
  uint32_t Options = 0;
  uint16_t Size = 0;  // bytes in a record, null byte included
  // Source of a default value or calculated column ("" for none), without the "@" that
  // marks the query dialect in the file.
  std::u16string Calculation;
  bool CalculationInQueryDialect = true;
  std::u16string CollationName;           // String, WideString, Memo, WideMemo
  uint16_t MaxLength = 0;                 // String, WideString: characters
  uint8_t Scale = 0;                      // Float
  uint8_t Precision = 0;                  // Time
  std::vector<std::u16string> EnumNames;  // Enum
  std::u16string LinkedTable;             // Link, Relation; "@" is the table itself
  std::vector<uint8_t> LegacyRange;       // levels 2-4: 16 bytes kept for option bit 0x02
  // Record bytes just before this column that belong to columns of the old types 14 and
  // 15, which levels 2-4 may hold and which are not read as columns. The column's
  // position in a record is the end of the previous column plus these bytes.
  uint16_t SkippedBytesBefore = 0;

  friend bool operator==(const TVdbStoredColumn&, const TVdbStoredColumn&) = default;
};

struct TVdbStoredCandidateKey {
  bool IsPrimary = false;
  std::u16string Name;
  std::u16string ColumnNames;  // joined with ","

  friend bool operator==(const TVdbStoredCandidateKey&, const TVdbStoredCandidateKey&) = default;
};

struct TVdbStoredCheck {
  std::u16string Name;
  std::u16string Condition;  // source text

  friend bool operator==(const TVdbStoredCheck&, const TVdbStoredCheck&) = default;
};

struct TVdbStoredForeignKey {
  std::u16string Name;
  std::u16string ChildColumns;  // joined with ","
  std::u16string ParentTable;
  std::u16string ParentColumns;  // joined with ","
  uint8_t UpdateAction = 0;      // traNone 0, traSetNull 1, traSetDefault 2, traCascade 3
  uint8_t DeleteAction = 0;

  friend bool operator==(const TVdbStoredForeignKey&, const TVdbStoredForeignKey&) = default;
};

struct TVdbStoredUserType {
  std::u16string Name;
  uint16_t TypeCode = 0;
  uint16_t SuperTypeCode = 0;

  friend bool operator==(const TVdbStoredUserType&, const TVdbStoredUserType&) = default;
};

// Everything the description of a table file holds besides the encryption check.
struct TVdbTableDescription {
  int32_t Capacity = 0;  // expected number of records, > 0
  std::u16string CollationName;
  // The RecordId column's display-index specification ("" without a RecordId column),
  // and whether record ids are unique.
  std::u16string RecordIdIndexSpec;
  uint8_t UniqueIdInfo = 0;
  // Levels 2-4 store the display index as a 50-byte index vector instead of its text.
  std::vector<uint8_t> RecordIdIndexVector;
  std::vector<TVdbStoredUserType> UserTypes;  // level 6
  std::vector<TVdbStoredColumn> Columns;      // in column order
  std::vector<TVdbStoredCandidateKey> CandidateKeys;
  std::vector<TVdbStoredCheck> Checks;
  std::vector<TVdbStoredForeignKey> ForeignKeys;
  // Record bytes after the last column that belong to skipped old columns (see
  // TVdbStoredColumn::SkippedBytesBefore).
  uint16_t SkippedTrailingBytes = 0;

  // The sum of the column sizes, skipped bytes included: the record size.
  int32_t RecordSize() const {
    int32_t size = SkippedTrailingBytes;
    for (const TVdbStoredColumn& column : Columns) size += column.SkippedBytesBefore + column.Size;
    return size;
  }

  friend bool operator==(const TVdbTableDescription&, const TVdbTableDescription&) = default;
};

}  // namespace vdb
