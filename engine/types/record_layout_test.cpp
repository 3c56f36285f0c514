/*
 * Checks the byte layout of column types through the public type factory: each type's data size,
 * null byte place, value offset and SQL name, the little-endian bytes a setter writes into a
 * column, date and time text surviving a store and an inline copy, and string truncation at
 * MaxLength. Columns are plain byte vectors bound to a value with SetReference, so the tests see
 * exactly what a record would hold. The table-driven tests use SCOPED_TRACE so that a failure
 * names its case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/types/date_time_text.h"
#include "engine/types/date_time_type.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"

namespace vdb {
namespace {

using Bytes = std::vector<uint8_t>;

// The table encodes the layout rules: at level 6 a nullable fixed type puts its null byte first,
// at levels 3 to 5 after the value (SmallInt at offset 2, Integer at 4, Guid at 16), and Date,
// DateTime, memos, blobs, RecordId, Link and Relation have no null byte even when nullable.
TEST(RecordLayout, SizeAndNullBytePlaceOfEveryColumnType) {
  struct Case {
    int16_t code;
    int16_t level;
    bool nullable;
    int32_t dataSize;
    int32_t nullOffset;  // -1: no null byte
    const char16_t* sqlName;
  };
  const Case cases[] = {
      {dtChar, 6, true, 2, 0, u"CHAR(1)"},
      {dtChar, 3, true, 1, -1, u"CHAR(1)"},  // never nullable below level 4
      {dtSmallInt, 6, true, 3, 0, u"SmallInt"},
      {dtSmallInt, 5, true, 3, 2, u"SmallInt"},
      {dtSmallInt, 3, true, 3, 2, u"SmallInt"},
      {dtSmallInt, 6, false, 2, -1, u"SmallInt"},
      {dtFloat, 6, true, 9, 0, u"DOUBLE"},
      {dtByte, 4, true, 2, 1, u"Byte"},
      {dtBoolean, 6, true, 2, 0, u"Boolean"},
      {dtDate, 6, true, 4, -1, u"Date"},
      {dtMemo, 6, true, 4, -1, u"LONGVARCHAR"},
      {dtAutoInc, 6, true, 4, -1, u"RecordId"},
      {dtLink, 6, true, 4, -1, u"Link"},
      {dtBlob, 6, true, 4, -1, u"LONGVARBINARY"},
      {dtRelation, 6, true, 0, -1, u"Relation"},
      {dtTime, 6, true, 5, 0, u"Time"},
      {dtTime, 5, false, 4, -1, u"Time"},
      {dtInteger, 5, true, 5, 4, u"Integer"},
      {dtDateTime, 6, true, 8, -1, u"TimeStamp"},
      {dtWideMemo, 6, true, 4, -1, u"LONGVARWCHAR"},
      {dtLargeInt, 6, true, 9, 0, u"BigInt"},
      {dtGuid, 5, true, 17, 16, u"Guid"},
      {dtFixedBinary, 6, true, 6, 0, u"BINARY(1)"},
      {dtUnknown, 6, true, 0, -1, u"<null type>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " level " << c.level);
    const TVdbDataType* type = TVdbDataType::GetDataType(c.code, c.nullable, c.level);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetDataSize(), c.dataSize);
    EXPECT_EQ(type->GetNullByteOffset(), c.nullOffset);
    // A leading null byte shifts the value by one; a trailing null byte, or none, leaves it at
    // offset 0.
    EXPECT_EQ(type->GetValueOffset(), c.nullOffset == 0 ? 1 : 0);
    EXPECT_EQ(type->GetSqlName(), c.sqlName);
  }
}

// Size is null byte + length prefix + MaxLength × char size: VARCHAR(255) at level 6 is 1 + 1 +
// 255 = 257, VARCHAR(256) needs a 2-byte prefix for 1 + 2 + 256 = 259, and VARWCHAR(10) is 1 + 2 +
// 20 = 23.
TEST(RecordLayout, StringColumnsAndTheirLengthPrefix) {
  struct Case {
    int16_t code;
    int32_t maxLength;
    int16_t level;
    bool nullable;
    int32_t prefix;
    int32_t dataSize;
    int32_t nullOffset;
  };
  const Case cases[] = {
      {dtString, 255, 6, true, 1, 257, 0},       {dtString, 256, 6, true, 2, 259, 0},
      {dtString, 255, 5, true, 1, 257, 256},     {dtString, 40, 3, true, 1, 41, -1},
      {dtString, 32764, 6, false, 2, 32766, -1}, {dtWideString, 10, 6, true, 2, 23, 0},
      {dtWideString, 10, 4, true, 2, 23, 22},    {dtWideString, 10, 3, true, 2, 22, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << "(" << c.maxLength << ") level " << c.level);
    const TVdbStringType* type =
        TVdbDataType::GetStringType(c.code, c.nullable, c.maxLength, u"", c.level);
    EXPECT_EQ(type->GetLengthPrefixSize(), c.prefix);
    EXPECT_EQ(type->GetDataSize(), c.dataSize);
    EXPECT_EQ(type->GetNullByteOffset(), c.nullOffset);
    // The stored field size gives back the same type.
    EXPECT_EQ(TVdbDataType::GetDataType(c.code, c.nullable, c.dataSize, c.level), type);
  }
}

// Writes a value through a reference into a zeroed column and returns the column bytes.
template <typename Set>
Bytes StoreInColumn(const TVdbDataType& type, Set set) {
  // Filled with 0xEE rather than zero, so any byte a setter leaves untouched stays visible in the
  // expected bytes.
  Bytes column(static_cast<size_t>(type.GetDataSize()), 0xEE);
  TVdbDataValue value;
  type.SetReference(value, column.data());
  set(value);
  return column;
}

TEST(RecordLayout, ValuesAreStoredLittleEndianWithTheirNullByte) {
  const auto* smallInt6 = TVdbDataType::GetDataType(dtSmallInt, true, 6);
  const auto* smallInt5 = TVdbDataType::GetDataType(dtSmallInt, true, 5);
  const auto* smallInt3 = TVdbDataType::GetDataType(dtSmallInt, true, 3);
  const auto* date = TVdbDataType::GetDataType(dtDate, true, 6);
  const auto* stamp = TVdbDataType::GetDataType(dtDateTime, true, 6);
  const auto* minutes = TVdbDataType::GetDateTimeType(dtTime, false, 2, 6);
  const auto* millis = TVdbDataType::GetDateTimeType(dtTime, true, 4, 5);
  const auto* varchar = TVdbDataType::GetStringType(dtString, true, 5, u"", 6);
  const auto* varwchar = TVdbDataType::GetStringType(dtWideString, true, 3, u"", 5);
  const auto* guid = TVdbDataType::GetDataType(dtGuid, false, 6);
  const auto* boolean = TVdbDataType::GetDataType(dtBoolean, false, 6);

  // Level 6: null byte 1 first, then -2 as 0xFFFE, low byte first.
  EXPECT_EQ(StoreInColumn(*smallInt6, [&](auto& v) { smallInt6->SetInteger(v, -2); }),
            (Bytes{1, 0xFE, 0xFF}));
  // Level 5: 258 is 0x0102, stored low byte first, followed by the trailing null byte 1.
  EXPECT_EQ(StoreInColumn(*smallInt5, [&](auto& v) { smallInt5->SetInteger(v, 258); }),
            (Bytes{2, 1, 1}));
  // Setting null at level 3 zeroes the value bytes and the trailing null byte alike, overwriting
  // the whole 0xEE fill.
  EXPECT_EQ(StoreInColumn(*smallInt3, [&](auto& v) { smallInt3->SetNull(v); }), (Bytes{0, 0, 0}));
  EXPECT_EQ(StoreInColumn(*date, [&](auto& v) { date->SetDate(v, VdbPackDate(2024, 3, 15)); }),
            (Bytes{0x6F, 0xD0, 0x0F, 0}));  // 2024 * 512 + 3 * 32 + 15 = 1036399
  EXPECT_EQ(StoreInColumn(*stamp,
                          [&](auto& v) {
                            // The date part 545 (0x221, the packed 1 January of year 1) and the
                            // time part 1000 (0x3E8) each take four little-endian bytes; DateTime
                            // has no null byte.
                            stamp->SetTimeStamp(v, {545, 1000});
                          }),
            (Bytes{0x21, 2, 0, 0, 0xE8, 3, 0, 0}));
  EXPECT_EQ(
      StoreInColumn(*minutes, [&](auto& v) { minutes->SetTime(v, 90 * kVdbTicksPerMinute + 59); }),
      (Bytes{90, 0}));  // cut to whole minutes
  // 1234 × 10000 ticks are stored as 1234 milliseconds (0x04D2) in four bytes, then the trailing
  // level-5 null byte.
  EXPECT_EQ(StoreInColumn(*millis, [&](auto& v) { millis->SetTime(v, 1234 * 10000); }),
            (Bytes{0xD2, 4, 0, 0, 1}));
  // Null byte 1, a one-byte length of 3, the three characters, then the two unused places zeroed.
  EXPECT_EQ(StoreInColumn(*varchar, [&](auto& v) { varchar->SetWideString(v, u"abc"); }),
            (Bytes{1, 3, 'a', 'b', 'c', 0, 0}));
  // Level 5 wide string: two-byte length 1, U+0151 as 0x51 0x01, four zero bytes for the two
  // unused places, then the trailing null byte 1.
  EXPECT_EQ(StoreInColumn(*varwchar, [&](auto& v) { varwchar->SetWideString(v, u"ő"); }),
            (Bytes{1, 0, 0x51, 0x01, 0, 0, 0, 0, 1}));
  // Only the length and the null byte are written; the character area keeps its 0xEE fill.
  EXPECT_EQ(StoreInColumn(*varwchar, [&](auto& v) { varwchar->SetWideString(v, u""); }),
            (Bytes{0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0}));  // "" is null
  TVdbGuid id;
  id.Data1 = 0x01020304;
  id.Data2 = 0x0506;
  id.Data3 = 0x0708;
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<uint8_t>(9 + i);
  // Data1, Data2 and Data3 are each stored little-endian, while Data4 is copied in order.
  EXPECT_EQ(StoreInColumn(*guid, [&](auto& v) { guid->SetGuid(v, id); }),
            (Bytes{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
  // Any non-zero stored Boolean reads as True.
  Bytes stored = {7};
  TVdbDataValue flag;
  boolean->SetReference(flag, stored.data());
  // The stored byte 7 reads back as 1 and prints as True.
  EXPECT_EQ(boolean->GetInteger(flag), 1);
  EXPECT_EQ(boolean->ConvertToString(flag), u"True");
}

// Each text is stored into a column at levels 3, 5 and 6, copied into an inline value with Assign
// and printed back; the cases cover the first and last dates, a leap day, 24:00 and each time
// precision from hours to milliseconds.
TEST(RecordLayout, DateAndTimeEncodingsRoundTrip) {
  struct Case {
    const char16_t* text;
    int16_t code;
    int16_t precision;
  };
  const Case cases[] = {
      {u"01.01.0001", dtDate, 4},
      {u"31.12.9999", dtDate, 4},
      {u"29.02.2000", dtDate, 4},
      {u"23", dtTime, 1},
      {u"23:59", dtTime, 2},
      {u"24:00", dtTime, 2},
      {u"07:05:09", dtTime, 3},
      {u"23:59:59.999", dtTime, 4},
      {u"01.01.0001_00:00:00.000", dtDateTime, 4},
      {u"31.12.9999_23:59:59.999", dtDateTime, 4},
  };
  for (const Case& c : cases) {
    for (int16_t level : {3, 5, 6}) {
      SCOPED_TRACE(kx::ToUtf8(c.text) + " level " + std::to_string(level));
      const TVdbDataType* type = TVdbDataType::GetDateTimeType(c.code, true, c.precision, level);
      Bytes column(static_cast<size_t>(type->GetDataSize()), 0);
      TVdbDataValue stored;
      type->SetReference(stored, column.data());
      type->ConvertFromString(stored, c.text);
      TVdbDataValue copy;
      type->Assign(copy, stored);
      EXPECT_EQ(type->ConvertToString(copy), c.text);
    }
  }
  // Packing is year × 512 + month × 32 + day: 512 + 32 + 1 = 545, and 9999 × 512 + 12 × 32 + 31 =
  // 5119903.
  EXPECT_EQ(VdbPackDate(1, 1, 1), 545);
  EXPECT_EQ(VdbPackDate(9999, 12, 31), 5119903);
  // A packed date turned into a day count and back must not change, including 29 February 1600, a
  // leap year by the 400-year rule.
  for (int32_t packed : {545, VdbPackDate(1600, 2, 29), VdbPackDate(2024, 12, 31), 5119903}) {
    EXPECT_EQ(VdbDaysToDate(VdbDateToDays(packed)), packed);
  }
  // 2000 is a leap year, so 28 February to 1 March spans two days.
  EXPECT_EQ(VdbDateToDays(VdbPackDate(2000, 3, 1)) - VdbDateToDays(VdbPackDate(2000, 2, 28)), 2);
}

// One non-nullable VARCHAR(20) is checked three ways: 40 characters written into a column are cut
// to 20 with a prefix byte of 20, an inline value is cut the same way, and a damaged prefix of 200
// is clamped on read.
TEST(RecordLayout, StringsKeepAtMostMaxLengthCharacters) {
  const TVdbStringType* varchar20 = TVdbDataType::GetStringType(dtString, false, 20, u"", 6);
  const std::u16string forty(40, u'x');
  Bytes column(static_cast<size_t>(varchar20->GetDataSize()), 0);
  TVdbDataValue stored;
  varchar20->SetReference(stored, column.data());
  varchar20->SetWideString(stored, forty);
  EXPECT_EQ(varchar20->GetWideString(stored), forty.substr(0, 20));
  EXPECT_EQ(column[0], 20);

  TVdbDataValue inlineValue;
  varchar20->SetAnsiString(inlineValue, std::string(40, 'y'));
  EXPECT_EQ(varchar20->GetLength(inlineValue), 20);

  // A length prefix damaged beyond MaxLength is read as MaxLength.
  column[0] = 200;
  EXPECT_EQ(varchar20->GetLength(stored), 20);
}

}  // namespace
}  // namespace vdb
