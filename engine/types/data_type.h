#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/types/collation.h"
#include "engine/types/data_value.h"

namespace vdb {

class TVdbStringType;
class TVdbFloatType;
class TVdbEnumType;
class TVdbDateTimeType;
class TVdbBinaryType;
class TVdbNullType;

// One item of an enumeration type.
struct TVdbEnumItem {
  std::u16string Name;
  int32_t Value = 0;

  friend bool operator==(const TVdbEnumItem&, const TVdbEnumItem&) = default;
};

// Answer of a value comparison.
enum TVdbCompareResult : int {
  vcrNotComparable = 0,  // a value is null
  vcrLess = 1,
  vcrEqual = 2,
  vcrGreater = 3,
};

enum TVdbDataBinaryOperator : uint8_t {
  dboPlus = 0,
  dboMinus = 1,
  dboMultiply = 2,
  dboDivide = 3,
  dboDiv = 4,
  dboMod = 5,
  dboAnd = 6,
  dboOr = 7,
};

enum TVdbDataUnaryOperator : uint8_t {
  duoMinus = 0,
  duoNot = 1,
  duoInc = 2,
  duoStringUpper = 3,
  duoStringLower = 4,
};

// The engine's format settings for text conversions (the session keeps its own).
struct TVdbFormatSettings {
  char16_t DecimalSeparator = u'.';
};
inline const TVdbFormatSettings kVdbDefaultFormat{};

constexpr int16_t kVdbMinLevel = 1;
constexpr int16_t kVdbMaxLevel = 6;

// The data type of a column, an index key part, an expression operand or a result
// column: column type code, table level, nullability and the type's parameters, with
// every operation on values of the type (TVdbDataValue).
//
// Types are obtained from the class-level factories below and are shared: the same
// code, level, nullability and parameters always give the same object, so types compare
// by identity. They never change after construction and may be used from any thread.
// The registry owns them until the process ends.
//
// Value operations take the value record as a parameter; a value is always read and
// written through its own type. An operation the type does not have raises
// EVdbDataTypeError ("Is not a date.", "Cannot assign GUID.", ...). Setters make an unset
// value an inline value of this type; a reference value writes into its record buffer.
class TVdbDataType {
 public:
  virtual ~TVdbDataType() = default;
  TVdbDataType(const TVdbDataType&) = delete;
  TVdbDataType& operator=(const TVdbDataType&) = delete;

  // ---- Registry (thread-safe; never returns a type that differs in any parameter) ----

  // The type of a code that needs no parameters. Codes 6, 13, 17 give the date-time type
  // of precision 4; 7 and 19 the memo string types with the engine collation; 11 and 22
  // the binary types (22 with MaxLength 1). nullptr for 1, 8, 18 (they need parameters)
  // and for unknown codes. A level outside 1..6 reads as 6. A nullable request for a code
  // that cannot be nullable at the level gives the non-nullable type.
  static const TVdbDataType* GetDataType(int16_t columnType, bool nullable, int16_t level);
  // The type of a column whose stored field size (null byte included) is known: for
  // codes 1 and 18 the MaxLength follows from the size (CalcMaxLength), for 13 the
  // precision (2 bytes: minutes, else milliseconds), for 22 the MaxLength; other codes
  // as above. Raises EVdbEngine 189 when the size gives a MaxLength out of range.
  static const TVdbDataType* GetDataType(int16_t columnType, bool nullable, int32_t size,
                                         int16_t level);
  // String types: codes 1 and 18 with MaxLength 1..32764 (1) or 1..16382 (18), else
  // EVdbEngine 189; 7 and 19 ignore MaxLength (unlimited). The collation name is parsed
  // once; an unknown one raises EVdbEngine 138. nullptr for other codes.
  static const TVdbStringType* GetStringType(int16_t columnType, bool nullable, int32_t maxLength,
                                             std::u16string_view collationName, int16_t level);
  // Float type (code 3) with the number of decimals shown; nullptr for other codes.
  static const TVdbFloatType* GetFloatType(int16_t columnType, bool nullable, int16_t scale,
                                           int16_t level);
  // Enumeration from names (values 1, 2, 3, ...; a flag enumeration 1, 2, 4, ...) or from
  // items. Item values must fit the stored byte (0..255), else EVdbDataTypeError
  // "Enum overflow".
  static const TVdbEnumType* GetEnumType(bool nullable, bool flags,
                                         std::span<const std::u16string> names, int16_t level);
  static const TVdbEnumType* GetEnumType(bool nullable, bool flags,
                                         std::span<const TVdbEnumItem> items, int16_t level);
  // Date (6), time (13) and time stamp (17). Precision 1 hours, 2 minutes, 3 seconds,
  // 4 milliseconds (others read as 4; dates and time stamps always use 4). A nullable
  // time has a null byte unless hasNullByte says otherwise; dates and time stamps never.
  static const TVdbDateTimeType* GetDateTimeType(int16_t columnType, bool nullable,
                                                 int16_t precision, int16_t level);
  static const TVdbDateTimeType* GetDateTimeType(int16_t columnType, bool nullable,
                                                 int16_t precision, bool hasNullByte,
                                                 int16_t level);
  // Blob (11, unlimited) and fixed binary (22, MaxSize 1..65531); nullptr otherwise.
  static const TVdbBinaryType* GetBinaryType(int16_t columnType, bool nullable, int32_t maxSize,
                                             int16_t level);
  static const TVdbNullType* GetNullType(int16_t level);

  // Whether a column of the code may be nullable at the level, and whether a nullable
  // one then carries a null byte (the others use a zero value as null).
  static bool MayBeNullable(int16_t columnType, int16_t level);
  static bool HasNullByteFor(int16_t columnType, bool nullable, int16_t level);

  // ---- Class-level operations ----

  static bool CanConvert(const TVdbDataType& from, const TVdbDataType& to, bool explicitly);
  // Converts fromValue of type from into toValue of type to. Null converts to null, or
  // to the default when to is not nullable. Raises EVdbConvertError "<from>-><to>"
  // (SQL names) when no conversion exists, and the target's errors (range, text).
  static void Convert(const TVdbDataValue& fromValue, TVdbDataValue& toValue,
                      const TVdbDataType& from, const TVdbDataType& to, bool explicitly);
  static bool CanCompare(const TVdbDataType& type1, const TVdbDataType& type2);
  static TVdbCompareResult Compare(const TVdbDataValue& value1, const TVdbDataValue& value2,
                                   const TVdbDataType& type1, const TVdbDataType& type2,
                                   TStrCmpOptions options = 0);
  // The common type of two types (CASE, UNION), or nullptr when there is none.
  static const TVdbDataType* GetSuperType(const TVdbDataType& type1, const TVdbDataType& type2);
  // The result type of a binary operator: asks type1, then type2; nullptr when neither
  // has one.
  static const TVdbDataType* GetResultDataType(TVdbDataBinaryOperator op, const TVdbDataType& type1,
                                               const TVdbDataType& type2);
  // Computes value1 op value2 into result (of resultType). Raises EVdbDataTypeError
  // "Cannot perform this operation on these data types." when neither type has a result
  // type; EVdbEngine 81 when an integer result leaves its type's range; EVdbDivByZero.
  static void Calculate(TVdbDataBinaryOperator op, const TVdbDataValue& value1,
                        const TVdbDataValue& value2, TVdbDataValue& result,
                        const TVdbDataType& type1, const TVdbDataType& type2,
                        const TVdbDataType& resultType);

  // ---- Properties ----

  int16_t GetColumnType() const { return FColumnType; }
  int16_t GetLevel() const { return FLevel; }
  bool GetNullable() const { return FNullable; }
  bool GetHasNullByte() const { return FNullOffset >= 0; }
  // Bytes the column occupies in a record, null byte included (memo and blob columns:
  // their 4-byte block number).
  int32_t GetDataSize() const { return FDataSize; }
  // Offset of the null byte in the column (-1 without one) and of the value.
  int32_t GetNullByteOffset() const { return FNullOffset; }
  int32_t GetValueOffset() const { return FValueOffset; }
  // "SmallInt", "VARCHAR(40) COLLATE Hungarian", "<enumeration>", ...
  const std::u16string& GetSqlName() const { return FSqlName; }
  // "Integer", "Real", "String", "Date", "Time", "DateTime", "Guid", "Blob", "Relation".
  std::u16string_view GetProgramTypeName() const;
  bool IsStringType() const;
  bool IsIntegerType() const;
  bool IsNumericType() const;  // integers, float and enumerations
  bool IsDateTimeType() const;

  // ---- Virtual operations ----

  // The type that differs from this one only in nullability or level.
  virtual const TVdbDataType* GetNullableType(bool nullable) const = 0;
  virtual const TVdbDataType* GetLevelType(int16_t level) const = 0;
  virtual void GetDefault(TVdbDataValue& value) const;
  virtual void GetMaximum(TVdbDataValue& value) const;
  virtual void GetMinimum(TVdbDataValue& value) const;
  // Bytes of the value's content: the stored value without null byte; a string's used
  // characters times their width; a binary's used bytes.
  virtual int32_t GetSize(const TVdbDataValue& value) const;
  // Writes the value into a column of a record buffer (GetDataSize bytes at column).
  virtual void CopyTo(const TVdbDataValue& value, uint8_t* column) const;
  // Makes value a reference to a column inside a record buffer (borrowed; it must
  // outlive the value's use). The null type raises "Null type cannot be a reference.".
  virtual void SetReference(TVdbDataValue& value, uint8_t* column) const;
  // Makes value refer to the bytes other refers to, or to other's own bytes when they
  // have this type's layout. other must outlive value's use.
  virtual void SetReference(TVdbDataValue& value, TVdbDataValue& other,
                            const TVdbDataType& otherType) const;
  // Releases memory the value owns; the value becomes unset.
  virtual void DoneValue(TVdbDataValue& value) const;
  // dest takes an independent copy of source (both of this type).
  virtual void Assign(TVdbDataValue& dest, const TVdbDataValue& source) const;
  virtual bool IsNull(const TVdbDataValue& value) const;
  // Raises EVdbEngine 47 '"%s" does not accept NULL values' (SQL name) when the type is
  // not nullable.
  virtual void SetNull(TVdbDataValue& value) const;
  virtual void SetInteger(TVdbDataValue& value, int64_t v) const;
  virtual int64_t GetInteger(const TVdbDataValue& value) const;
  virtual void SetDouble(TVdbDataValue& value, double v) const;
  virtual double GetDouble(const TVdbDataValue& value) const;
  virtual void SetGuid(TVdbDataValue& value, const TVdbGuid& v) const;
  virtual TVdbGuid GetGuid(const TVdbDataValue& value) const;
  // Times as ticks of 100 ns since midnight.
  virtual void SetTime(TVdbDataValue& value, int64_t ticks) const;
  virtual int64_t GetTime(const TVdbDataValue& value) const;
  // Dates as packed dates (year * 512 + month * 32 + day; 0 = none).
  virtual void SetDate(TVdbDataValue& value, int32_t packedDate) const;
  virtual int32_t GetDate(const TVdbDataValue& value) const;
  virtual void SetTimeStamp(TVdbDataValue& value, const TVdbTimeStamp& v) const;
  virtual TVdbTimeStamp GetTimeStamp(const TVdbDataValue& value) const;
  // 8-bit text in the type's code page. Strings keep at most MaxLength characters; an
  // empty text is null in a nullable type.
  virtual void SetAnsiString(TVdbDataValue& value, std::string_view text) const;
  virtual void SetAnsiString(TVdbDataValue& value, const char* text, int32_t length) const;
  // Like SetAnsiString, but an inline value borrows the text instead of copying it
  // (the text must outlive the value's use).
  virtual void SetAnsiStringRef(TVdbDataValue& value, const char* text, int32_t length) const;
  virtual std::string GetAnsiString(const TVdbDataValue& value) const;
  // The 8-bit characters in place, without copying; valid while the value is unchanged.
  virtual std::string_view GetPAnsiChar(const TVdbDataValue& value) const;
  virtual void SetWideString(TVdbDataValue& value, std::u16string_view text) const;
  virtual void SetWideString(TVdbDataValue& value, const char16_t* text, int32_t length) const;
  virtual std::u16string GetWideString(const TVdbDataValue& value) const;
  // A borrowed object pointer (relation values).
  virtual void SetObject(TVdbDataValue& value, void* object) const;
  virtual void* GetObject(const TVdbDataValue& value) const;
  virtual void SetBytes(TVdbDataValue& value, std::span<const uint8_t> bytes) const;
  // The bytes in place; valid while the value is unchanged.
  virtual std::span<const uint8_t> GetBytes(const TVdbDataValue& value) const;
  virtual bool CanCompareTo(const TVdbDataType& other) const;
  // Compares thisValue (of this type) with otherValue (of other): vcrNotComparable when
  // either is null, else less, equal or greater. String options are added to this
  // type's own. Raises EVdbDataTypeError "Cannot compare these types" for types that
  // cannot be compared.
  virtual TVdbCompareResult CompareTo(const TVdbDataValue& thisValue,
                                      const TVdbDataValue& otherValue, const TVdbDataType& other,
                                      TStrCmpOptions options) const;
  virtual bool CanConvertTo(const TVdbDataType& to, bool explicitly) const;
  virtual bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const;
  // Conversions between this type and another; the value written is of the target type.
  // Nothing is written when they fail.
  virtual void ConvertTo(const TVdbDataValue& thisValue, TVdbDataValue& toValue,
                         const TVdbDataType& to) const;
  virtual void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                           const TVdbDataType& from) const;
  // The value as text ("" for null). Raises "Cannot convert to string" for types without
  // a text form.
  virtual std::u16string ConvertToString(
      const TVdbDataValue& value, const TVdbFormatSettings& format = kVdbDefaultFormat) const;
  // Reads text into the value; an empty text gives null, or the default when the type is
  // not nullable. Raises EVdbConvertError (or EVdbEngine 81 for integers out of range)
  // and then leaves the value unchanged.
  virtual void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                 const TVdbFormatSettings& format = kVdbDefaultFormat) const;
  virtual const TVdbDataType* GetSuperType(const TVdbDataType& other) const;
  virtual const TVdbDataType* GetResultDataType(TVdbDataUnaryOperator op) const;
  // The result type of this op other (thisIsLeft) or other op this; nullptr when this
  // type does not know the operation.
  virtual const TVdbDataType* GetResultDataTypeWith(TVdbDataBinaryOperator op,
                                                    const TVdbDataType& other,
                                                    bool thisIsLeft = true) const;
  // thisValue op otherValue (or otherValue op thisValue when !thisIsLeft) into result of
  // resultType, which this type gave. Neither value is null.
  virtual void CalculateWith(TVdbDataBinaryOperator op, const TVdbDataValue& thisValue,
                             const TVdbDataValue& otherValue, const TVdbDataType& other,
                             TVdbDataValue& result, const TVdbDataType& resultType,
                             bool thisIsLeft = true) const;
  virtual void CalculateWith(TVdbDataUnaryOperator op, const TVdbDataValue& value,
                             TVdbDataValue& result, const TVdbDataType& resultType) const;

  // ---- Value records ----

  // Makes value an inline value of this type: null when the layout can hold null,
  // else zero.
  void InitValue(TVdbDataValue& value) const;
  // True when the value was never assigned.
  static bool IsEmpty(const TVdbDataValue& value) { return value.IsUnset(); }
  // Null when the type is nullable, else the default.
  void SetNullOrDefault(TVdbDataValue& value) const;

 protected:
  // valueSize: bytes of the stored value without null byte.
  TVdbDataType(int16_t columnType, int16_t level, bool nullable, bool hasNullByte,
               int32_t valueSize, bool nullByteFirst, std::u16string sqlName);

  // The bytes of a fixed-size value in record layout, or nullptr when the value is
  // unset or holds something else.
  const uint8_t* Layout(const TVdbDataValue& value) const;
  // The bytes to write a fixed-size value to; an inline value is retagged (and zeroed)
  // when it held something else.
  uint8_t* PrepareLayout(TVdbDataValue& value) const;
  bool LayoutIsNull(const uint8_t* layout) const {
    return layout == nullptr || (FNullOffset >= 0 && layout[FNullOffset] == 0);
  }
  void MarkAssigned(uint8_t* layout) const {
    if (FNullOffset >= 0) layout[FNullOffset] = 1;
  }
  // Raises error 47 unless the type is nullable.
  void CheckNullable() const;

  const int16_t FLevel;
  const int16_t FColumnType;
  const bool FNullable;
  const int32_t FDataSize;
  const int32_t FNullOffset;
  const int32_t FValueOffset;
  const std::u16string FSqlName;
};

// Loads and stores of the stored forms, which are little-endian like the host.
static_assert(std::endian::native == std::endian::little);
template <typename T>
inline T VdbLoad(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
template <typename T>
inline void VdbStore(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

}  // namespace vdb
