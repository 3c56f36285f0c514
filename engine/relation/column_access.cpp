/*
 * Moves values between a record buffer and TVdbColumnAccess's typed, value and text accessors by
 * finding each column through its definition and reading or writing its bytes through the column's
 * data type. The typed getters and setters go through Get and Set. These check that the column
 * holds its value in the record, build a reference value on the column's bytes, and turn a type's
 * refusal into error 44 through WithTypeMismatch. Block columns bypass the type and read or write
 * a raw 32-bit block number. Text entry for columns that are not text columns goes through
 * StoreText, whose parsing helpers sit in the anonymous namespace, and any failure there becomes
 * EVdbNumberExpected.
 */
#include "engine/relation/column_access.h"

#include <algorithm>
#include <limits>

#include "engine/types/date_time_text.h"
#include "engine/types/float_type.h"
#include "engine/types/numeric_type.h"
#include "engine/types/type_errors.h"

namespace vdb {
namespace {

// The kinds of value the accessors exchange, as type mismatch errors name them.
constexpr char16_t kString[] = u"String";
constexpr char16_t kWideString[] = u"WideString";
constexpr char16_t kBoolean[] = u"Boolean";
constexpr char16_t kByte[] = u"Byte";
constexpr char16_t kSmallInt[] = u"SmallInt";
constexpr char16_t kInteger[] = u"Integer";
constexpr char16_t kBigInt[] = u"BigInt";
constexpr char16_t kDouble[] = u"DOUBLE";
constexpr char16_t kTime[] = u"Time";
constexpr char16_t kTimeStamp[] = u"TimeStamp";
constexpr char16_t kLink[] = u"Link";
constexpr char16_t kGuid[] = u"Guid";
constexpr char16_t kBlock[] = u"Block";
constexpr char16_t kRecordId[] = u"RecordId";

// Twelve hours in milliseconds (12 × 3,600,000). DateOfText moves the date only when the time is
// strictly greater, so exactly 12:00:00.000 keeps its day.
constexpr int32_t kNoonMilliseconds = 43200000;
// Used on both sides of the clamp in IntegerOfText, so text never yields the lowest int32 value:
// 1e12 becomes 2147483647 and -1e12 becomes -2147483647.
constexpr double kTextIntegerLimit = 2147483647.0;

// Char, String and WideString: text held in the record itself.
bool IsTextColumn(int16_t code) {
  return code == dtChar || code == dtString || code == dtWideString;
}

// Memo, wide memo and blob columns hold a block number of their value file.
bool IsBlockColumn(int16_t code) {
  return code == dtMemo || code == dtWideMemo || code == dtBlob;
}

// Whether the column's value lies in the record (a Relation column holds nothing).
bool HoldsValueInRecord(const TVdbColumnDef& column) {
  // Block columns keep a block number at an offset the typed paths do not use, so they answer
  // false here and are reached only through GetBlockIdx and SetBlockIdx.
  const int16_t code = column.GetColumnType();
  return !IsBlockColumn(code) && code != dtRelation;
}

// The error text is "from->to", for example "Guid->Integer".
[[noreturn]] void RaiseTypeMismatch(std::u16string_view from, std::u16string_view to) {
  VdbRaise(44, {kx::Format(u"%s->%s", {from, to})});
}

// A column that cannot give (reading) or take a value of kind.
[[noreturn]] void RaiseMismatch(const TVdbColumnDef& column, std::u16string_view kind,
                                bool reading) {
  // Getters name the column's SQL type first and setters the value's kind first. So GetInt32 on a
  // Guid column and SetGuid on an Integer column both give "Guid->Integer".
  const std::u16string& sqlName = column.GetDataType()->GetSqlName();
  // RaiseTypeMismatch never returns, so the next line runs only when writing.
  if (reading) RaiseTypeMismatch(sqlName, kind);
  RaiseTypeMismatch(kind, sqlName);
}

void RequireColumnType(const TVdbColumnDef& column, int16_t code, std::u16string_view kind,
                       bool reading) {
  // Used by the Link and RecordId accessors before they reuse the Int32 path, which on its own
  // would accept any integer column.
  if (column.GetColumnType() != code) RaiseMismatch(column, kind, reading);
}

// Runs op; a type's refusal (an operation it does not have, a conversion that does not
// exist or fails) becomes error 44 naming from and to.
template <typename Op>
auto WithTypeMismatch(std::u16string_view from, std::u16string_view to, Op&& op) {
  // op's result is returned as it is. Only the two type errors are translated; exceptions of any
  // other type leave op unchanged.
  try {
    return op();
  } catch (const EVdbDataTypeError&) {
    RaiseTypeMismatch(from, to);
  } catch (const EVdbConvertError&) {
    RaiseTypeMismatch(from, to);
  }
}

// A reference value on the column's bytes inside record. The getters only read through
// it, so a const record may be referred to.
TVdbDataValue ColumnValue(const TVdbColumnDef& column, const uint8_t* record) {
  // Set, SetValue and SetAsStringW rely on writes through this value landing in the record bytes
  // at the column's position.
  TVdbDataValue value;
  column.GetDataType()->SetReference(value, const_cast<uint8_t*>(record) + column.GetPosition());
  return value;
}

int32_t BlockOffset(const TVdbColumnDef& column) {
  // The block number lies at the column's position plus the type's value offset, not at the
  // position itself.
  return column.GetPosition() + column.GetDataType()->GetValueOffset();
}

// A number read from a column, checked against the range of the getter's out-parameter.
template <typename T>
T Narrowed(int64_t value, std::u16string_view typeName) {
  // The limits are widened to int64 so one comparison serves unsigned and signed targets. For
  // example, GetInt16 on an Integer column holding 99999 raises 81 with 99999, "SmallInt", -32768
  // and 32767.
  constexpr int64_t min = std::numeric_limits<T>::min();
  constexpr int64_t max = std::numeric_limits<T>::max();
  if (value < min || value > max) VdbRaise(81, {value, typeName, min, max});
  return static_cast<T>(value);
}

// A parse failure is reported through VdbConvertError with the text quoted; SetAsStringW turns it
// into EVdbNumberExpected.
TVdbTimeStamp StampOfText(std::u16string_view text) {
  TVdbTimeStamp stamp;
  if (!VdbParseTimeStamp(text, stamp)) {
    VdbConvertError(u"\"%s\" is not a valid time stamp", {text});
  }
  return stamp;
}

// A date read from time stamp text: a time after noon counts as the next day.
int32_t DateOfText(std::u16string_view text) {
  // Worked case: "31.12.2020_18:00" has a time above 43200000, so the day count plus one gives
  // 01.01.2021, while "01.02.2020 12:00" keeps its date.
  const TVdbTimeStamp stamp = StampOfText(text);
  if (stamp.Time <= kNoonMilliseconds) return stamp.Date;
  const int32_t next = VdbDaysToDate(VdbDateToDays(stamp.Date) + 1);
  // Only the upper bound is checked, since the date only moves forward; "31.12.9999 13:00" fails
  // here.
  if (next > kVdbMaxDate) VdbConvertError(u"\"%s\" is not a valid date", {text});
  return next;
}

// An integer read as a floating-point number, limited to the 32-bit range (less its
// lowest value) and rounded halfway to even.
int64_t IntegerOfText(std::u16string_view text, char16_t decimalSeparator) {
  // Parsing uses the decimal separator of the accessor's format settings.
  double number = 0;
  if (!VdbParseFloat(text, decimalSeparator, number)) {
    VdbConvertError(u"Invalid double: \"%s\"", {text});
  }
  int64_t rounded = 0;
  // Clamping before rounding keeps any parsed value within int32 before RoundToInt64. Worked
  // values: "2.5" gives 2, "3.5" gives 4, "-2.5" gives -2 and "1e12" gives 2147483647. The
  // column's own narrower range is left to the type's SetInteger.
  TVdbNumericType::RoundToInt64(std::clamp(number, -kTextIntegerLimit, kTextIntegerLimit), rounded);
  return rounded;
}

// A single character that gives an enumeration's stored value by its code.
bool IsEnumValueCharacter(std::u16string_view text) {
  // Only codes 1..15 and 255 count as stored item values: "\x02" stores 2, which reads back as the
  // second name. Any other single character, and every longer text, goes to name lookup.
  return text.size() == 1 && ((text[0] >= 1 && text[0] <= 15) || text[0] == 255);
}

}  // namespace

EVdbNumberExpected::EVdbNumberExpected(std::u16string argument)
    : EVdbEngine(55, VdbEngineMessage(55)), FArgument(std::move(argument)) {}

// The format settings are copied into FFormat, while the column definitions are only referenced.
TVdbColumnAccess::TVdbColumnAccess(const TVdbColumnDefs& columns, const TVdbFormatSettings& format)
    : FColumns(columns), FFormat(format) {}

const TVdbColumnDef& TVdbColumnAccess::Column(int columnNo) const {
  // Looks the column up by its 1-based number; a missing one becomes error 83 naming the number,
  // as in "Data field not found: 0".
  const TVdbColumnDef* column = FColumns.ByNo(columnNo);
  if (column == nullptr) VdbRaise(83, {columnNo});
  return *column;
}

// Refuses block and relation columns with 44, reads through the column's own type inside
// WithTypeMismatch, and answers whether the stored value is not null.
template <typename T, typename Read>
bool TVdbColumnAccess::Get(const uint8_t* record, int columnNo, std::u16string_view kind, T& out,
                           Read read) const {
  const TVdbColumnDef& column = Column(columnNo);
  if (!HoldsValueInRecord(column)) RaiseMismatch(column, kind, true);
  const TVdbDataType& type = *column.GetDataType();
  const TVdbDataValue value = ColumnValue(column, record);
  // Read before asking for null, so that a column of the wrong kind fails even when null.
  out = WithTypeMismatch(type.GetSqlName(), kind, [&] { return read(type, value); });
  // For null the read result is discarded and out reset, so a caller never sees the bytes of a
  // null column.
  if (!type.IsNull(value)) return true;
  out = T{};
  return false;
}

// The setter's value is captured by write but ignored when undefined, because write is then never
// called.
template <typename Write>
void TVdbColumnAccess::Set(uint8_t* record, int columnNo, std::u16string_view kind, bool undefined,
                           Write write) const {
  const TVdbColumnDef& column = Column(columnNo);
  if (!HoldsValueInRecord(column)) RaiseMismatch(column, kind, false);
  const TVdbDataType& type = *column.GetDataType();
  TVdbDataValue target = ColumnValue(column, record);
  // The column's own type chooses null or its default; no conversion runs, so no type mismatch can
  // arise on this path.
  if (undefined) {
    type.SetNullOrDefault(target);
    return;
  }
  // The error names run kind first, then column type: the reverse of Get.
  WithTypeMismatch(kind, type.GetSqlName(), [&] { write(type, target); });
}

// ---- Typed access ----

bool TVdbColumnAccess::GetAnsiString(const uint8_t* record, int columnNo,
                                     std::string& value) const {
  return Get(
      record, columnNo, kString, value,
      [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetAnsiString(v); });
}

void TVdbColumnAccess::SetAnsiString(uint8_t* record, int columnNo, std::string_view value,
                                     bool undefined) const {
  Set(record, columnNo, kString, undefined, [&](const TVdbDataType& type, TVdbDataValue& v) {
    // A Char column keeps the first character, as a string keeps its first MaxLength.
    type.SetAnsiString(v, type.GetColumnType() == dtChar ? value.substr(0, 1) : value);
  });
}

bool TVdbColumnAccess::GetWideString(const uint8_t* record, int columnNo,
                                     std::u16string& value) const {
  return Get(
      record, columnNo, kWideString, value,
      [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetWideString(v); });
}

void TVdbColumnAccess::SetWideString(uint8_t* record, int columnNo, std::u16string_view value,
                                     bool undefined) const {
  Set(record, columnNo, kWideString, undefined, [&](const TVdbDataType& type, TVdbDataValue& v) {
    type.SetWideString(v, type.GetColumnType() == dtChar ? value.substr(0, 1) : value);
  });
}

bool TVdbColumnAccess::GetBoolean(const uint8_t* record, int columnNo, bool& value) const {
  // Any non-zero stored integer reads as true.
  return Get(
      record, columnNo, kBoolean, value,
      [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetInteger(v) != 0; });
}

void TVdbColumnAccess::SetBoolean(uint8_t* record, int columnNo, bool value, bool undefined) const {
  // Only 1 or 0 is ever written, so a Boolean read back compares equal to what was set.
  Set(record, columnNo, kBoolean, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetInteger(v, value ? 1 : 0); });
}

bool TVdbColumnAccess::GetUInt8(const uint8_t* record, int columnNo, uint8_t& value) const {
  return Get(record, columnNo, kByte, value, [](const TVdbDataType& type, const TVdbDataValue& v) {
    // Narrowed names Byte, so a stored value below 0 or above 255 raises 81 instead of wrapping.
    return Narrowed<uint8_t>(type.GetInteger(v), kByte);
  });
}

void TVdbColumnAccess::SetUInt8(uint8_t* record, int columnNo, uint8_t value,
                                bool undefined) const {
  // The value is passed widened; the column's type checks its own range, so SetInt32 of 40000 into
  // SmallInt raises 81.
  Set(record, columnNo, kByte, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetInteger(v, value); });
}

bool TVdbColumnAccess::GetInt16(const uint8_t* record, int columnNo, int16_t& value) const {
  return Get(record, columnNo, kSmallInt, value,
             [](const TVdbDataType& type, const TVdbDataValue& v) {
               return Narrowed<int16_t>(type.GetInteger(v), kSmallInt);
             });
}

void TVdbColumnAccess::SetInt16(uint8_t* record, int columnNo, int16_t value,
                                bool undefined) const {
  Set(record, columnNo, kSmallInt, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetInteger(v, value); });
}

bool TVdbColumnAccess::GetInt32(const uint8_t* record, int columnNo, int32_t& value) const {
  return Get(record, columnNo, kInteger, value,
             [](const TVdbDataType& type, const TVdbDataValue& v) {
               return Narrowed<int32_t>(type.GetInteger(v), kInteger);
             });
}

void TVdbColumnAccess::SetInt32(uint8_t* record, int columnNo, int32_t value,
                                bool undefined) const {
  Set(record, columnNo, kInteger, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetInteger(v, value); });
}

bool TVdbColumnAccess::GetInt64(const uint8_t* record, int columnNo, int64_t& value) const {
  // No narrowing is needed because int64_t is as wide as GetInteger's result.
  return Get(record, columnNo, kBigInt, value,
             [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetInteger(v); });
}

void TVdbColumnAccess::SetInt64(uint8_t* record, int columnNo, int64_t value,
                                bool undefined) const {
  Set(record, columnNo, kBigInt, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetInteger(v, value); });
}

bool TVdbColumnAccess::GetDouble(const uint8_t* record, int columnNo, double& value) const {
  return Get(record, columnNo, kDouble, value,
             [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetDouble(v); });
}

void TVdbColumnAccess::SetDouble(uint8_t* record, int columnNo, double value,
                                 bool undefined) const {
  Set(record, columnNo, kDouble, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetDouble(v, value); });
}

bool TVdbColumnAccess::GetTicks(const uint8_t* record, int columnNo, int64_t& value) const {
  return Get(record, columnNo, kTime, value,
             [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetTime(v); });
}

void TVdbColumnAccess::SetTicks(uint8_t* record, int columnNo, int64_t value,
                                bool undefined) const {
  Set(record, columnNo, kTime, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetTime(v, value); });
}

bool TVdbColumnAccess::GetTimeStamp(const uint8_t* record, int columnNo,
                                    TVdbTimeStamp& value) const {
  return Get(record, columnNo, kTimeStamp, value,
             [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetTimeStamp(v); });
}

void TVdbColumnAccess::SetTimeStamp(uint8_t* record, int columnNo, const TVdbTimeStamp& value,
                                    bool undefined) const {
  Set(record, columnNo, kTimeStamp, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetTimeStamp(v, value); });
}

bool TVdbColumnAccess::GetLink(const uint8_t* record, int columnNo, int32_t& value) const {
  // Checking for Link first refuses an Integer column with "Link->Integer" rather than reading it
  // as a plain integer. Errors further on name Integer, the kind GetInt32 passes.
  RequireColumnType(Column(columnNo), dtLink, kLink, true);
  return GetInt32(record, columnNo, value);
}

void TVdbColumnAccess::SetLink(uint8_t* record, int columnNo, int32_t value, bool undefined) const {
  RequireColumnType(Column(columnNo), dtLink, kLink, false);
  SetInt32(record, columnNo, value, undefined);
}

bool TVdbColumnAccess::GetGuid(const uint8_t* record, int columnNo, TVdbGuid& value) const {
  return Get(record, columnNo, kGuid, value,
             [](const TVdbDataType& type, const TVdbDataValue& v) { return type.GetGuid(v); });
}

void TVdbColumnAccess::SetGuid(uint8_t* record, int columnNo, const TVdbGuid& value,
                               bool undefined) const {
  Set(record, columnNo, kGuid, undefined,
      [&](const TVdbDataType& type, TVdbDataValue& v) { type.SetGuid(v, value); });
}

bool TVdbColumnAccess::GetBlockIdx(const uint8_t* record, int columnNo, int32_t& value) const {
  const TVdbColumnDef& column = Column(columnNo);
  // Block accessors skip the type's null handling: a block number of 0 is null, so the getter
  // answers false for 0.
  if (!IsBlockColumn(column.GetColumnType())) RaiseMismatch(column, kBlock, true);
  value = VdbLoad<int32_t>(record + BlockOffset(column));
  return value != 0;
}

void TVdbColumnAccess::SetBlockIdx(uint8_t* record, int columnNo, int32_t value,
                                   bool undefined) const {
  const TVdbColumnDef& column = Column(columnNo);
  if (!IsBlockColumn(column.GetColumnType())) RaiseMismatch(column, kBlock, false);
  // An undefined block column gets 0, the same value the getter reads as null.
  VdbStore(record + BlockOffset(column), undefined ? 0 : value);
}

bool TVdbColumnAccess::GetRecordId(const uint8_t* record, int columnNo, int32_t& value) const {
  // GetInt32 decides null through the type, so a RecordId left at 0 by an undefined setter still
  // answers true.
  RequireColumnType(Column(columnNo), dtAutoInc, kRecordId, true);
  return GetInt32(record, columnNo, value);
}

void TVdbColumnAccess::SetRecordId(uint8_t* record, int columnNo, int32_t value,
                                   bool undefined) const {
  RequireColumnType(Column(columnNo), dtAutoInc, kRecordId, false);
  SetInt32(record, columnNo, value, undefined);
}

// ---- Values ----

bool TVdbColumnAccess::GetValue(const uint8_t* record, int columnNo, TVdbDataValue& value,
                                const TVdbDataType& type) const {
  // Conversion runs even for a null stored value. The answer comes from the stored value's null
  // flag, not from the converted value.
  const TVdbColumnDef& column = Column(columnNo);
  if (!HoldsValueInRecord(column)) RaiseMismatch(column, type.GetSqlName(), true);
  const TVdbDataType& own = *column.GetDataType();
  const TVdbDataValue stored = ColumnValue(column, record);
  WithTypeMismatch(own.GetSqlName(), type.GetSqlName(),
                   [&] { TVdbDataType::Convert(stored, value, own, type, true); });
  return !own.IsNull(stored);
}

void TVdbColumnAccess::SetValue(uint8_t* record, int columnNo, const TVdbDataValue& value,
                                const TVdbDataType& type) const {
  const TVdbColumnDef& column = Column(columnNo);
  if (!HoldsValueInRecord(column)) RaiseMismatch(column, type.GetSqlName(), false);
  const TVdbDataType& own = *column.GetDataType();
  TVdbDataValue target = ColumnValue(column, record);
  // The error names run from the value's type to the column's type, matching SetValue's direction
  // of conversion.
  WithTypeMismatch(type.GetSqlName(), own.GetSqlName(),
                   [&] { TVdbDataType::Convert(value, target, type, own, true); });
}

void TVdbColumnAccess::PutValue(uint8_t* record, int columnNo, const TVdbDataValue& value,
                                const TVdbDataType& type) const {
  const TVdbColumnDef& column = Column(columnNo);
  // Types are shared objects: the same type is the same layout.
  if (!HoldsValueInRecord(column) || &type != column.GetDataType()) {
    RaiseMismatch(column, type.GetSqlName(), false);
  }
  // Both names are the column's own type, since the copy involves no other.
  WithTypeMismatch(type.GetSqlName(), type.GetSqlName(),
                   [&] { type.CopyTo(value, record + column.GetPosition()); });
}

// ---- Text ----

bool TVdbColumnAccess::GetAsStringA(const uint8_t* record, int columnNo, std::string& text) const {
  return Get(record, columnNo, kString, text,
             [&](const TVdbDataType& type, const TVdbDataValue& v) {
               // Text columns give their 8-bit form directly, in their own code page. Other
               // columns build the wide text form and convert it through the engine collation.
               if (IsTextColumn(type.GetColumnType())) return type.GetAnsiString(v);
               return TVdbCollation::Engine().ToAnsi(type.ConvertToString(v, FFormat));
             });
}

bool TVdbColumnAccess::GetAsStringW(const uint8_t* record, int columnNo,
                                    std::u16string& text) const {
  return Get(record, columnNo, kWideString, text,
             [&](const TVdbDataType& type, const TVdbDataValue& v) {
               return type.ConvertToString(v, FFormat);
             });
}

void TVdbColumnAccess::SetAsStringA(uint8_t* record, int columnNo, std::string_view text) const {
  // Text columns take the bytes as text in their own code page. Others are widened through the
  // engine collation first and then follow SetAsStringW's rules.
  if (IsTextColumn(Column(columnNo).GetColumnType())) {
    SetAnsiString(record, columnNo, text);
  } else {
    SetAsStringW(record, columnNo, TVdbCollation::Engine().ToWide(text));
  }
}

void TVdbColumnAccess::SetAsStringW(uint8_t* record, int columnNo, std::u16string_view text) const {
  const TVdbColumnDef& column = Column(columnNo);
  const int16_t code = column.GetColumnType();
  // Text columns skip the empty-text and EVdbNumberExpected handling below; the type's
  // SetWideString decides what an empty text stores.
  if (IsTextColumn(code)) {
    SetWideString(record, columnNo, text);
    return;
  }
  // Block, relation and fixed binary columns have no text entry. The error names "String", as in
  // "String->LONGVARCHAR" for a memo.
  if (!HoldsValueInRecord(column) || code == dtFixedBinary) RaiseMismatch(column, kString, false);
  const TVdbDataType& type = *column.GetDataType();
  TVdbDataValue target = ColumnValue(column, record);
  // Empty text is handled here, so StoreText is never given an empty text.
  if (text.empty()) {
    type.SetNullOrDefault(target);
    return;
  }
  try {
    StoreText(type, target, text);
  } catch (const kx::Exception&) {
    // Every failure, a number out of the column's range included, reads as one error.
    throw EVdbNumberExpected(kx::Format(u"%s -> %s", {text, type.GetSqlName()}));
  }
}

void TVdbColumnAccess::StoreText(const TVdbDataType& type, TVdbDataValue& target,
                                 std::u16string_view text) const {
  // Integer kinds parse a rounded number, Boolean and enumeration codes have fixed rules, Date and
  // Time take parts of a time stamp, and all other kinds use the type's own text form.
  switch (type.GetColumnType()) {
    case dtSmallInt:
    case dtByte:
    case dtInteger:
    case dtAutoInc:
    case dtLink:
      // "254.7" rounds to 255 and fits a Byte. "-1" is stored as -1, which the Byte type refuses,
      // and SetAsStringW then reports it as 55.
      type.SetInteger(target, IntegerOfText(text, FFormat.DecimalSeparator));
      break;
    case dtBoolean:
      // The match is exact and case-sensitive, and this case never fails: "true", "JA" and "1" all
      // store 0.
      type.SetInteger(target, text == u"True" || text == u"Ja" ? 1 : 0);
      break;
    case dtDate:
      type.SetDate(target, DateOfText(text));
      break;
    case dtTime:
      // Only the parsed time is kept, converted from milliseconds to ticks, so "2020-01-02 07:08"
      // stores 07:08.
      type.SetTime(target, StampOfText(text).Time * kVdbTicksPerMillisecond);
      break;
    case dtEnum:
      // A value character with no matching item, such as "\x09" for a three-name enumeration, is
      // still stored through SetInteger and refused by the type.
      if (IsEnumValueCharacter(text)) {
        type.SetInteger(target, text[0]);
      } else {
        type.ConvertFromString(target, text, FFormat);
      }
      break;
    default:  // Float, BigInt, Guid, TimeStamp: the type's own text form
      type.ConvertFromString(target, text, FFormat);
      break;
  }
}

}  // namespace vdb
