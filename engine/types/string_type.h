#pragma once

#include <string>
#include <string_view>

#include "engine/types/data_type.h"

namespace vdb {

// The length prefix of a stored string: 1, 2 or 4 bytes, little-endian.
inline uint32_t VdbReadLengthPrefix(const uint8_t* p, int32_t size) {
  switch (size) {
    case 1:
      return *p;
    case 2:
      return VdbLoad<uint16_t>(p);
    default:
      return VdbLoad<uint32_t>(p);
  }
}

inline void VdbWriteLengthPrefix(uint8_t* p, int32_t size, uint32_t length) {
  switch (size) {
    case 1:
      *p = static_cast<uint8_t>(length);
      break;
    case 2:
      VdbStore(p, static_cast<uint16_t>(length));
      break;
    default:
      VdbStore(p, length);
      break;
  }
}

// Base of the two string types: VARCHAR (1) and LONGVARCHAR (7, memo) with one byte per
// character in the collation's code page (TVdbAnsiStringType), and VARWCHAR (18) and
// LONGVARWCHAR (19, wide memo) with UTF-16 code units (TVdbWideStringType).
//
// Record layout of 1 and 18: [null byte, level 6] [length prefix] [MaxLength characters]
// [null byte, levels below 6]. The prefix counts characters: for 1 it takes 1 byte when
// MaxLength < 256, 4 bytes when MaxLength > 65535, else 2; for 18 it takes 2 bytes. Bytes
// after the length do not count. Memo types hold only a 4-byte block number in a record
// (0 = null); their text is held in values and read and written by the relation, so a
// reference value of a memo type supports only IsNull, SetNull and copying to another
// memo reference.
//
// An empty string is null in a nullable type. Assignment keeps at most MaxLength
// characters and silently drops the rest. A string whose last character is 0 is a
// prefix key (see TVdbCollation::Compare and GetMaximumFill).
class TVdbStringType : public TVdbDataType {
 public:
  static constexpr int32_t kUnlimited = 0x7FFFFFFF;
  static constexpr int32_t kMaxAnsiLength = 32764;
  static constexpr int32_t kMaxWideLength = 16382;

  // MaxLength of a string column from its stored field size (null byte included):
  // code 1: size less the null byte less the prefix (1 byte when the size less the null
  // byte is at most 256, else 2); code 18: (size less the null byte less 2) / 2; memo
  // codes: unlimited.
  static int32_t CalcMaxLength(int16_t columnType, bool nullable, int16_t level, int32_t size);
  // Whether a collation name resolves (no error 138).
  static bool IsSupportedCollation(std::u16string_view collationName);

  int32_t GetMaxLength() const { return FMaxLength; }
  const std::u16string& GetCollationName() const { return FCollationName; }
  uint32_t GetLocaleId() const { return FLocaleId; }
  TStrCmpOptions GetStrCmpOptions() const { return FStrCmpOptions; }
  const TVdbCollation& GetCollation() const { return FCollation; }
  int32_t GetCharSize() const { return FCharSize; }
  int32_t GetLengthPrefixSize() const { return FPrefixSize; }
  bool IsMemo() const { return FColumnType == dtMemo || FColumnType == dtWideMemo; }

  // The current length in characters (0 for null).
  int32_t GetLength(const TVdbDataValue& value) const;
  // Cuts the value to length characters or lengthens it with 0 characters (at most to
  // MaxLength).
  void SetLength(TVdbDataValue& value, int32_t length) const;
  // Appends a 0 character when the value is shorter than MaxLength, making it the
  // prefix key that sorts right after every string beginning with it.
  void GetMaximumFill(TVdbDataValue& value) const;
  // LIKE matching: "%" any run (the rest of the pattern needs at least one more
  // character unless "%" ends it), "_" one character, escape makes the next pattern
  // character literal; literal runs compare by the collation. A null value never matches.
  bool Matches(const TVdbDataValue& value, std::u16string_view pattern, char16_t escape) const;

  void GetDefault(TVdbDataValue& value) const override;
  // Minimum null when nullable at level 4 or higher, else ""; maximum the empty prefix key.
  void GetMaximum(TVdbDataValue& value) const override;
  void GetMinimum(TVdbDataValue& value) const override;
  int32_t GetSize(const TVdbDataValue& value) const override;
  void Assign(TVdbDataValue& dest, const TVdbDataValue& source) const override;
  bool IsNull(const TVdbDataValue& value) const override;
  void SetNull(TVdbDataValue& value) const override;
  void SetAnsiString(TVdbDataValue& value, std::string_view text) const override;
  std::string GetAnsiString(const TVdbDataValue& value) const override;
  void SetWideString(TVdbDataValue& value, std::u16string_view text) const override;
  std::u16string GetWideString(const TVdbDataValue& value) const override;
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
  bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const override;
  void ConvertTo(const TVdbDataValue& thisValue, TVdbDataValue& toValue,
                 const TVdbDataType& to) const override;
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                         const TVdbFormatSettings& format = kVdbDefaultFormat) const override;
  // Strings widen to the longer, a wide one or a memo; Char joins strings.
  const TVdbDataType* GetSuperType(const TVdbDataType& other) const override;
  // UPPER and LOWER keep the type.
  const TVdbDataType* GetResultDataType(TVdbDataUnaryOperator op) const override;
  // "+" concatenates strings and Char: MaxLength the sum, wide when either is, a memo
  // when either is or the sum exceeds the limit.
  const TVdbDataType* GetResultDataTypeWith(TVdbDataBinaryOperator op, const TVdbDataType& other,
                                            bool thisIsLeft) const override;
  void CalculateWith(TVdbDataBinaryOperator op, const TVdbDataValue& thisValue,
                     const TVdbDataValue& otherValue, const TVdbDataType& other,
                     TVdbDataValue& result, const TVdbDataType& resultType,
                     bool thisIsLeft) const override;
  void CalculateWith(TVdbDataUnaryOperator op, const TVdbDataValue& value, TVdbDataValue& result,
                     const TVdbDataType& resultType) const override;

  // The characters of a value: bytes (8-bit) or UTF-16 units, possibly unaligned when
  // they lie in a record buffer. Data is nullptr for null.
  struct TUnits {
    const uint8_t* Data = nullptr;
    int32_t Length = 0;
  };
  TUnits GetUnits(const TVdbDataValue& value) const;

 protected:
  TVdbStringType(int16_t columnType, int16_t level, bool nullable, int32_t maxLength,
                 const TVdbCollation& collation, std::u16string sqlName);

  // Stores characters of this type's width (count in characters), cut to MaxLength; a
  // borrowed inline value keeps the pointer instead of a copy.
  void StoreUnits(TVdbDataValue& value, const void* units, int32_t length,
                  bool borrow = false) const;
  // Stores UTF-16 text, converting it for 8-bit types.
  void StoreWide(TVdbDataValue& value, std::u16string_view text) const;
  // Whether an inline value holds characters of this type's width.
  bool HoldsOwnWidth(const TVdbDataValue& value) const;

  const int32_t FMaxLength;
  const std::u16string FCollationName;
  const uint32_t FLocaleId;
  const TStrCmpOptions FStrCmpOptions;
  const TVdbCollation& FCollation;
  const int32_t FCharSize;
  const int32_t FPrefixSize;
};

// VARCHAR(n) (1) and LONGVARCHAR (7): 8-bit text in the collation's code page.
class TVdbAnsiStringType : public TVdbStringType {
 public:
  // Use TVdbDataType::GetStringType.
  TVdbAnsiStringType(int16_t columnType, int16_t level, bool nullable, int32_t maxLength,
                     const TVdbCollation& collation);

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  void SetAnsiStringRef(TVdbDataValue& value, const char* text, int32_t length) const override;
  std::string_view GetPAnsiChar(const TVdbDataValue& value) const override;
};

// VARWCHAR(n) (18) and LONGVARWCHAR (19): UTF-16 text.
class TVdbWideStringType : public TVdbStringType {
 public:
  // Use TVdbDataType::GetStringType.
  TVdbWideStringType(int16_t columnType, int16_t level, bool nullable, int32_t maxLength,
                     const TVdbCollation& collation);

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
};

}  // namespace vdb
