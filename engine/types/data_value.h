#pragma once

#include <cstdint>

namespace vdb {

// Column type codes: the storage type of a column. They are stored in table and index
// definitions, so the numbers are part of the file formats. 14 and 15 are not used.
enum TVdbColumnType : int16_t {
  dtUnknown = -1,  // the null type
  dtChar = 0,
  dtString = 1,  // 8-bit string in the collation's code page
  dtSmallInt = 2,
  dtFloat = 3,
  dtByte = 4,
  dtBoolean = 5,
  dtDate = 6,
  dtMemo = 7,  // 8-bit text in the memo file
  dtEnum = 8,
  dtAutoInc = 9,  // record id
  dtLink = 10,    // record id of a row in another table
  dtBlob = 11,
  dtRelation = 12,
  dtTime = 13,
  dtInteger = 16,
  dtDateTime = 17,    // time stamp
  dtWideString = 18,  // UTF-16 string
  dtWideMemo = 19,
  dtLargeInt = 20,
  dtGuid = 21,
  dtFixedBinary = 22,
};

// A GUID in its in-memory order; stored as these 16 bytes, the numbers little-endian.
struct TVdbGuid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  friend bool operator==(const TVdbGuid&, const TVdbGuid&) = default;
};

// A time stamp: packed date (year * 512 + month * 32 + day) and milliseconds of the day.
struct TVdbTimeStamp {
  int32_t Date = 0;
  int32_t Time = 0;

  friend bool operator==(const TVdbTimeStamp&, const TVdbTimeStamp&) = default;
};

// Times cross the value interface as ticks of 100 ns since midnight.
constexpr int64_t kVdbTicksPerMillisecond = 10000;
constexpr int64_t kVdbTicksPerMinute = 60 * 1000 * kVdbTicksPerMillisecond;
constexpr int64_t kVdbTicksPerDay = 24 * 60 * kVdbTicksPerMinute;

// Text and bytes of a value held in memory (not in a record buffer).
struct TVdbValueBlob {
  uint8_t* Blob;       // the characters or bytes; nullptr = null
  int32_t BlobLength;  // characters (8-bit or UTF-16 units) or bytes in use
  int32_t BlobSize;    // bytes owned by the value; 0 = Blob is borrowed
};

// The value record: a tagged union that either holds a value or refers to a column's
// bytes inside a record buffer. It is interpreted only together with its data type
// (TVdbDataType), which reads and writes it; the value itself knows only its tag.
//
// - An inline fixed-size value holds the column's bytes exactly as a record would,
//   null byte included (first at level 6, last below), so a type reads a value and a
//   record column the same way.
// - Strings and binaries held inline use Blob; they own their memory when BlobSize > 0.
// - A reference (ColumnType with 0x8000 added) points at a column inside a record
//   buffer, which the holder keeps alive; reading and writing go to the buffer.
//
// A value is move-only; its owned memory is released by DoneValue or its destructor.
struct TVdbDataValue {
  static constexpr int16_t kUnset = 0x7FFF;  // no type yet: the first assignment sets it
  static constexpr uint16_t kReferenceFlag = 0x8000;
  static constexpr int kInlineSize = 24;

  int16_t ColumnType = kUnset;
  union {
    uint8_t Inline[kInlineSize];
    TVdbValueBlob Blob;
    void* Object;
    uint8_t* Reference;
  };

  TVdbDataValue() : Inline{} {}
  ~TVdbDataValue() { Release(); }
  TVdbDataValue(const TVdbDataValue&) = delete;
  TVdbDataValue& operator=(const TVdbDataValue&) = delete;
  TVdbDataValue(TVdbDataValue&& other) noexcept;
  TVdbDataValue& operator=(TVdbDataValue&& other) noexcept;

  bool IsUnset() const { return ColumnType == kUnset; }
  bool IsReference() const { return ColumnType < -1; }
  // The column type code without the reference flag (kUnset when unset).
  int16_t Code() const {
    return IsReference() ? static_cast<int16_t>(static_cast<uint16_t>(ColumnType) & 0x7FFF)
                         : ColumnType;
  }
  // True when the value holds text or bytes in Blob.
  bool HoldsBlob() const;
  // Frees owned memory and makes the value unset.
  void Release();
};

}  // namespace vdb
