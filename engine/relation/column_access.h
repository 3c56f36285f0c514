#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/definitions/column_defs.h"
#include "engine/types/data_type.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// Error 55 "Number expected": a text that could not be read into a column. The message
// names neither; Argument keeps the text, " -> " and the column type's SQL name
// ("12x -> SmallInt") for whoever records the error.
class EVdbNumberExpected : public EVdbEngine {
 public:
  explicit EVdbNumberExpected(std::u16string argument);

  const std::u16string& Argument() const { return FArgument; }

 private:
  std::u16string FArgument;
};

// Reads and writes the columns of a record buffer laid out by a table's column
// definitions: every value lies at its column's Position in the stored form of its data
// type, so the buffer can go to and from the record storage unchanged.
//
// Column numbers count from 1. The record buffer must hold the columns' record size.
//
// Getters answer false for null and then leave the out-parameter at zero (or empty).
// Setters store null when `undefined` is true, or the type's default in a column that
// cannot hold null (an empty string, 0, 0001-01-01).
//
// Failures raise EVdbEngine and leave the column as it was:
// - 83 "Data field not found: %s" for a column number outside 1..Count;
// - 44 "Type mismatch: %s" ("Integer->Guid", the value's kind and the column type's SQL
//   name, the other way round for getters) when the column cannot give or take that kind
//   of value. Memo, wide memo and blob columns hold only a block number in the record:
//   they are reached through GetBlockIdx and SetBlockIdx alone;
// - 81 "Value %s of type %s exceeds the allowed range from %s to %s" when a number does
//   not fit the column, or a getter's narrower out-parameter;
// - EVdbNumberExpected (55) from SetAsStringA and SetAsStringW.
//
// The column definitions are borrowed and must outlive this object; positions are read
// on every call, so definitions changed in place are followed. Holds no state of its own
// otherwise: any number of threads may use one object on different buffers.
class TVdbColumnAccess {
 public:
  explicit TVdbColumnAccess(const TVdbColumnDefs& columns,
                            const TVdbFormatSettings& format = kVdbDefaultFormat);

  const TVdbColumnDefs& Columns() const { return FColumns; }
  // The definition and the data type of column columnNo; error 83 outside 1..Count.
  const TVdbColumnDef& Column(int columnNo) const;
  const TVdbDataType& DataType(int columnNo) const { return *Column(columnNo).GetDataType(); }

  // ---- Typed access ----

  // Text of Char, String and WideString columns; 8-bit text is in the column's code page.
  // Setters keep at most MaxLength characters (one for Char) and drop the rest; an empty
  // text is null in a nullable column.
  bool GetAnsiString(const uint8_t* record, int columnNo, std::string& value) const;
  void SetAnsiString(uint8_t* record, int columnNo, std::string_view value,
                     bool undefined = false) const;
  bool GetWideString(const uint8_t* record, int columnNo, std::u16string& value) const;
  void SetWideString(uint8_t* record, int columnNo, std::u16string_view value,
                     bool undefined = false) const;

  // Numbers of the integer columns (SmallInt, Byte, Boolean, RecordId, Link, Integer,
  // BigInt; Char and enumerations by their stored code), range-checked both ways.
  // Boolean getters read any non-zero number as true; setters write 1 or 0.
  bool GetBoolean(const uint8_t* record, int columnNo, bool& value) const;
  void SetBoolean(uint8_t* record, int columnNo, bool value, bool undefined = false) const;
  bool GetUInt8(const uint8_t* record, int columnNo, uint8_t& value) const;
  void SetUInt8(uint8_t* record, int columnNo, uint8_t value, bool undefined = false) const;
  bool GetInt16(const uint8_t* record, int columnNo, int16_t& value) const;
  void SetInt16(uint8_t* record, int columnNo, int16_t value, bool undefined = false) const;
  bool GetInt32(const uint8_t* record, int columnNo, int32_t& value) const;
  void SetInt32(uint8_t* record, int columnNo, int32_t value, bool undefined = false) const;
  bool GetInt64(const uint8_t* record, int columnNo, int64_t& value) const;
  void SetInt64(uint8_t* record, int columnNo, int64_t value, bool undefined = false) const;
  // Float and integer columns; an integer column takes the number rounded to the nearest
  // integer (halfway cases to the even one).
  bool GetDouble(const uint8_t* record, int columnNo, double& value) const;
  void SetDouble(uint8_t* record, int columnNo, double value, bool undefined = false) const;
  // Times as 100 ns ticks since midnight: Time columns (cut to their precision when
  // stored); the getter also reads a TimeStamp's time of day.
  bool GetTicks(const uint8_t* record, int columnNo, int64_t& value) const;
  void SetTicks(uint8_t* record, int columnNo, int64_t value, bool undefined = false) const;
  // Date and TimeStamp columns (a Date keeps the date, and reads with time 0).
  bool GetTimeStamp(const uint8_t* record, int columnNo, TVdbTimeStamp& value) const;
  void SetTimeStamp(uint8_t* record, int columnNo, const TVdbTimeStamp& value,
                    bool undefined = false) const;
  // The record id a Link column refers to (0 is null); Link columns only.
  bool GetLink(const uint8_t* record, int columnNo, int32_t& value) const;
  void SetLink(uint8_t* record, int columnNo, int32_t value, bool undefined = false) const;
  bool GetGuid(const uint8_t* record, int columnNo, TVdbGuid& value) const;
  void SetGuid(uint8_t* record, int columnNo, const TVdbGuid& value, bool undefined = false) const;
  // The block number of a memo, wide memo or blob column in its value file (0 is null);
  // those columns only.
  bool GetBlockIdx(const uint8_t* record, int columnNo, int32_t& value) const;
  void SetBlockIdx(uint8_t* record, int columnNo, int32_t value, bool undefined = false) const;
  // The id of a RecordId column (never null; undefined stores 0); those columns only.
  bool GetRecordId(const uint8_t* record, int columnNo, int32_t& value) const;
  void SetRecordId(uint8_t* record, int columnNo, int32_t value, bool undefined = false) const;

  // ---- Values ----

  // The column's value converted into `type` (the column's own type copies it); false
  // for null, and value is then null (or type's default when type is not nullable).
  bool GetValue(const uint8_t* record, int columnNo, TVdbDataValue& value,
                const TVdbDataType& type) const;
  // Stores value, of `type`, converted into the column's type (explicit conversions
  // allowed, text included). A conversion that does not exist or fails is error 44 with
  // the two SQL names; an integer out of range error 81.
  void SetValue(uint8_t* record, int columnNo, const TVdbDataValue& value,
                const TVdbDataType& type) const;
  // Stores value as it is: `type` must be the column's own type object, else error 44.
  // For values already made for the column (copied from another record of the table,
  // a default computed in the column's type); no conversion takes place.
  void PutValue(uint8_t* record, int columnNo, const TVdbDataValue& value,
                const TVdbDataType& type) const;

  // ---- Text ----

  // The column's text form: numbers in decimal, Boolean "True"/"False", dates
  // "dd.mm.yyyy", times by precision, time stamps "date_time", enumerations by name,
  // braced GUIDs, floats with the format's decimal separator. False (and empty text) for
  // null. The 8-bit form is in the column's code page for Char, String and WideString
  // columns, else in the engine's (1252). Fixed binaries have no text form (44).
  bool GetAsStringA(const uint8_t* record, int columnNo, std::string& text) const;
  bool GetAsStringW(const uint8_t* record, int columnNo, std::u16string& text) const;
  // Reads text into the column; an empty text stores null (or the default):
  // - Char, String, WideString: the text as it is, cut to MaxLength;
  // - SmallInt, Byte, Integer, RecordId, Link: a floating-point number, limited to
  //   -2147483647..2147483647 and rounded to the nearest integer (halfway to the even
  //   one), which must then fit the column;
  // - Float: a number; BigInt: decimal text; Guid: braced text; TimeStamp: time stamp
  //   text;
  // - Boolean: true exactly for "True" or "Ja" (letter case counts), false for any other
  //   text;
  // - Date: time stamp text, whose date moves to the next day when the time is later
  //   than 12:00;
  // - Time: the time part of a time stamp text;
  // - enumeration: a single character of code 1..15 or 255 is the item's value itself,
  //   any other text an item name.
  // A text that does not convert raises EVdbNumberExpected; columns without a text form
  // (memo, wide memo, blob, fixed binary, relation) raise 44. SetAsStringA reads 8-bit
  // text in the column's code page for Char, String and WideString columns, else in the
  // engine's.
  void SetAsStringA(uint8_t* record, int columnNo, std::string_view text) const;
  void SetAsStringW(uint8_t* record, int columnNo, std::u16string_view text) const;

 private:
  // Reads a value of `kind` through the column's type into out (zero or empty for null).
  template <typename T, typename Read>
  bool Get(const uint8_t* record, int columnNo, std::u16string_view kind, T& out, Read read) const;
  // Writes a value of `kind` through the column's type, or null when undefined.
  template <typename Write>
  void Set(uint8_t* record, int columnNo, std::u16string_view kind, bool undefined,
           Write write) const;
  // The conversion rules of SetAsStringW for a column that is no text column; text is
  // not empty. Raises whatever the type raises, or EVdbConvertError.
  void StoreText(const TVdbDataType& type, TVdbDataValue& target, std::u16string_view text) const;

  const TVdbColumnDefs& FColumns;
  const TVdbFormatSettings FFormat;
};

}  // namespace vdb
