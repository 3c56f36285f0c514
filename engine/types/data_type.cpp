/*
 * Base class of column data types. It holds the fixed layout of a value (data size with an
 * optional null byte before or after the value bytes), the default virtual operations (fixed-size
 * copy, zeroed default and null, conversion to strings), and errors for the operations a type
 * lacks. Values are either inline bytes tagged with a column type or a reference into column
 * memory, and Layout and PrepareLayout choose which to read or write. The static Convert, Compare,
 * GetSuperType, GetResultDataType and Calculate ask one type first and then the other, with null
 * operands handled before either type is called.
 */
#include "engine/types/data_type.h"

#include <algorithm>

#include "engine/types/type_errors.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// FDataSize counts the null byte. Example: an 8-byte value with a null byte first gives size 9,
// null offset 0 and value offset 1; with it last, null offset 8 and value offset 0; without one,
// null offset -1 and size 8.
TVdbDataType::TVdbDataType(int16_t columnType, int16_t level, bool nullable, bool hasNullByte,
                           int32_t valueSize, bool nullByteFirst, std::u16string sqlName)
    : FLevel(level),
      FColumnType(columnType),
      FNullable(nullable),
      FDataSize(valueSize + (hasNullByte ? 1 : 0)),
      FNullOffset(hasNullByte ? (nullByteFirst ? 0 : valueSize) : -1),
      FValueOffset(hasNullByte && nullByteFirst ? 1 : 0),
      FSqlName(std::move(sqlName)) {}

// Autoinc and relation columns are never nullable; char and string columns only at level 4 or
// higher; every other type may be.
bool TVdbDataType::MayBeNullable(int16_t columnType, int16_t level) {
  switch (columnType) {
    case dtAutoInc:
    case dtRelation:
      return false;
    case dtChar:
    case dtString:
    case dtWideString:
      return level >= 4;
    default:
      return true;
  }
}

// Nullable types in this list get no separate null byte; any other type gets one whenever it is
// nullable and may be at its level.
bool TVdbDataType::HasNullByteFor(int16_t columnType, bool nullable, int16_t level) {
  if (!nullable || !MayBeNullable(columnType, level)) return false;
  switch (columnType) {
    case dtDate:
    case dtMemo:
    case dtEnum:
    case dtLink:
    case dtBlob:
    case dtRelation:
    case dtDateTime:
    case dtWideMemo:
    case dtUnknown:
      return false;
    default:
      return true;
  }
}

// ---- Properties ----

std::u16string_view TVdbDataType::GetProgramTypeName() const {
  // Groups column types by the host value they map to; unlisted types, such as unknown, answer an
  // empty name.
  switch (FColumnType) {
    case dtSmallInt:
    case dtByte:
    case dtBoolean:
    case dtAutoInc:
    case dtLink:
    case dtInteger:
    case dtLargeInt:
      return u"Integer";
    case dtFloat:
      return u"Real";
    case dtChar:
    case dtString:
    case dtMemo:
    case dtEnum:
    case dtWideString:
    case dtWideMemo:
      return u"String";
    case dtDate:
      return u"Date";
    case dtTime:
      return u"Time";
    case dtDateTime:
      return u"DateTime";
    case dtGuid:
      return u"Guid";
    case dtBlob:
    case dtFixedBinary:
      return u"Blob";
    case dtRelation:
      return u"Relation";
    default:
      return u"";
  }
}

bool TVdbDataType::IsStringType() const {
  // Char and enum are not string types here, although GetProgramTypeName calls them "String".
  return FColumnType == dtString || FColumnType == dtMemo || FColumnType == dtWideString ||
         FColumnType == dtWideMemo;
}

bool TVdbDataType::IsIntegerType() const {
  switch (FColumnType) {
    case dtSmallInt:
    case dtByte:
    case dtBoolean:
    case dtAutoInc:
    case dtLink:
    case dtInteger:
    case dtLargeInt:
      return true;
    default:
      return false;
  }
}

bool TVdbDataType::IsNumericType() const {
  // Enum counts as numeric, although IsIntegerType excludes it.
  return IsIntegerType() || FColumnType == dtFloat || FColumnType == dtEnum;
}

bool TVdbDataType::IsDateTimeType() const {
  return FColumnType == dtDate || FColumnType == dtTime || FColumnType == dtDateTime;
}

// ---- Layout helpers ----

const uint8_t* TVdbDataType::Layout(const TVdbDataValue& value) const {
  // A reference is read whatever its tag; an inline value of another column type answers nullptr,
  // which Assign treats as no value and IsNull passes on to LayoutIsNull.
  if (value.IsReference()) return value.Reference;
  if (value.ColumnType != FColumnType) return nullptr;
  return value.Inline;
}

uint8_t* TVdbDataType::PrepareLayout(TVdbDataValue& value) const {
  if (value.IsReference()) return value.Reference;
  // Retagging releases whatever the value held but does not clear the inline bytes; each caller
  // fills the layout itself.
  if (value.ColumnType != FColumnType) {
    value.Release();
    value.ColumnType = FColumnType;
  }
  return value.Inline;
}

void TVdbDataType::CheckNullable() const {
  if (!FNullable) VdbRaise(47, {FSqlName});
}

// ---- Value records ----

void TVdbDataType::InitValue(TVdbDataValue& value) const {
  value.Release();
  value.ColumnType = FColumnType;
}

void TVdbDataType::SetNullOrDefault(TVdbDataValue& value) const {
  if (FNullable) {
    SetNull(value);
  } else {
    GetDefault(value);
  }
}

// ---- Virtual operations: defaults for fixed-size types ----

void TVdbDataType::GetDefault(TVdbDataValue& value) const {
  // Writes zeros over the whole layout, null byte included, then MarkAssigned; SetNull zeroes the
  // same bytes without calling MarkAssigned.
  uint8_t* layout = PrepareLayout(value);
  std::memset(layout, 0, static_cast<size_t>(FDataSize));
  MarkAssigned(layout);
}

void TVdbDataType::GetMaximum(TVdbDataValue&) const {
  VdbTypeError(type_error::kNotImplemented);
}

void TVdbDataType::GetMinimum(TVdbDataValue&) const {
  VdbTypeError(type_error::kNotImplemented);
}

int32_t TVdbDataType::GetSize(const TVdbDataValue&) const {
  // The value's byte count, without the null byte.
  return FDataSize - (FNullOffset >= 0 ? 1 : 0);
}

void TVdbDataType::CopyTo(const TVdbDataValue& value, uint8_t* column) const {
  // A temporary reference value makes Assign write FDataSize bytes straight into the column
  // buffer, which must hold that many.
  TVdbDataValue target;
  SetReference(target, column);
  Assign(target, value);
}

void TVdbDataType::SetReference(TVdbDataValue& value, uint8_t* column) const {
  // Unknown has no layout, so it cannot be referenced.
  if (FColumnType == dtUnknown) VdbTypeError(type_error::kNullReference);
  value.Release();
  // The reference flag bit is or-ed into the tag, keeping the column type in the low bits.
  value.ColumnType =
      static_cast<int16_t>(static_cast<uint16_t>(FColumnType) | TVdbDataValue::kReferenceFlag);
  value.Reference = column;
}

void TVdbDataType::SetReference(TVdbDataValue& value, TVdbDataValue& other,
                                const TVdbDataType& otherType) const {
  // A reference to a reference shares the same column bytes; no copy is made.
  if (other.IsReference()) {
    SetReference(value, other.Reference);
    return;
  }
  // Only a plain inline layout of the same size and null-byte position can be aliased.
  if (other.HoldsBlob() || otherType.GetDataSize() != FDataSize ||
      otherType.GetNullByteOffset() != FNullOffset || other.ColumnType == dtRelation) {
    VdbTypeError(type_error::kNotImplemented);
  }
  // An unset value is first given the other type's tag, so the reference points at a buffer of a
  // known type.
  if (other.IsUnset()) otherType.InitValue(other);
  SetReference(value, other.Inline);
}

void TVdbDataType::DoneValue(TVdbDataValue& value) const {
  value.Release();
}

void TVdbDataType::Assign(TVdbDataValue& dest, const TVdbDataValue& source) const {
  const uint8_t* from = Layout(source);
  if (from == nullptr) {
    SetNullOrDefault(dest);
    return;
  }
  uint8_t* to = PrepareLayout(dest);
  // memmove allows overlapping buffers; when both sides already share the bytes nothing is copied.
  if (to != from) std::memmove(to, from, static_cast<size_t>(FDataSize));
}

bool TVdbDataType::IsNull(const TVdbDataValue& value) const {
  return LayoutIsNull(Layout(value));
}

void TVdbDataType::SetNull(TVdbDataValue& value) const {
  CheckNullable();
  // Raises error 47 with the SQL name first, so a non-nullable type never gets a zeroed null
  // layout from here.
  std::memset(PrepareLayout(value), 0, static_cast<size_t>(FDataSize));
}

// ---- Virtual operations: what a type does not have ----

void TVdbDataType::SetInteger(TVdbDataValue&, int64_t) const {
  VdbTypeError(type_error::kAssignInteger);
}
int64_t TVdbDataType::GetInteger(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotInteger);
}
void TVdbDataType::SetDouble(TVdbDataValue&, double) const {
  VdbTypeError(type_error::kAssignDouble);
}
double TVdbDataType::GetDouble(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotInteger);
}
void TVdbDataType::SetGuid(TVdbDataValue&, const TVdbGuid&) const {
  VdbTypeError(type_error::kAssignGuid);
}
TVdbGuid TVdbDataType::GetGuid(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotGuid);
}
void TVdbDataType::SetTime(TVdbDataValue&, int64_t) const {
  VdbTypeError(type_error::kAssignTime);
}
int64_t TVdbDataType::GetTime(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotTime);
}
void TVdbDataType::SetDate(TVdbDataValue&, int32_t) const {
  VdbTypeError(type_error::kAssignDate);
}
int32_t TVdbDataType::GetDate(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotDate);
}
void TVdbDataType::SetTimeStamp(TVdbDataValue&, const TVdbTimeStamp&) const {
  VdbTypeError(type_error::kAssignTimeStamp);
}
TVdbTimeStamp TVdbDataType::GetTimeStamp(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotDate);
}
void TVdbDataType::SetAnsiString(TVdbDataValue&, std::string_view) const {
  VdbTypeError(type_error::kAssignAnsiString);
}
void TVdbDataType::SetAnsiString(TVdbDataValue& value, const char* text, int32_t length) const {
  // A negative length is treated as empty text.
  SetAnsiString(value, std::string_view(text, static_cast<size_t>(length < 0 ? 0 : length)));
}
void TVdbDataType::SetAnsiStringRef(TVdbDataValue&, const char*, int32_t) const {
  VdbTypeError(type_error::kAssignAnsiStringRef);
}
std::string TVdbDataType::GetAnsiString(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotAnsiString);
}
std::string_view TVdbDataType::GetPAnsiChar(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotAnsiString);
}
void TVdbDataType::SetWideString(TVdbDataValue&, std::u16string_view) const {
  VdbTypeError(type_error::kAssignWideString);
}
void TVdbDataType::SetWideString(TVdbDataValue& value, const char16_t* text, int32_t length) const {
  SetWideString(value, std::u16string_view(text, static_cast<size_t>(length < 0 ? 0 : length)));
}
std::u16string TVdbDataType::GetWideString(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotWideString);
}
void TVdbDataType::SetObject(TVdbDataValue&, void*) const {
  VdbTypeError(type_error::kAssignObject);
}
void* TVdbDataType::GetObject(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotClass);
}
void TVdbDataType::SetBytes(TVdbDataValue&, std::span<const uint8_t>) const {
  VdbTypeError(type_error::kAssignBytes);
}
std::span<const uint8_t> TVdbDataType::GetBytes(const TVdbDataValue&) const {
  VdbTypeError(type_error::kNotBinary);
}

bool TVdbDataType::CanCompareTo(const TVdbDataType&) const {
  return false;
}

TVdbCompareResult TVdbDataType::CompareTo(const TVdbDataValue&, const TVdbDataValue&,
                                          const TVdbDataType&, TStrCmpOptions) const {
  VdbTypeError(type_error::kCannotCompare);
}

bool TVdbDataType::CanConvertTo(const TVdbDataType& to, bool) const {
  // By default any type except unknown converts to a string type, through ConvertToString.
  return to.IsStringType() && FColumnType != dtUnknown;
}

bool TVdbDataType::CanConvertFrom(const TVdbDataType& from, bool) const {
  // By default only the same type object is accepted; equal but distinct type objects are not.
  return &from == this;
}

void TVdbDataType::ConvertTo(const TVdbDataValue& thisValue, TVdbDataValue& toValue,
                             const TVdbDataType& to) const {
  // Null goes to the target's null or default; otherwise the text comes from this type's
  // ConvertToString, which by default raises.
  if (!to.IsStringType()) VdbConvertError(u"%s->%s", {FSqlName, to.GetSqlName()});
  if (IsNull(thisValue)) {
    to.SetNullOrDefault(toValue);
  } else {
    to.SetWideString(toValue, ConvertToString(thisValue));
  }
}

void TVdbDataType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                               const TVdbDataType& from) const {
  // Identity is by object, so a same-kind type at another level or nullability goes through the
  // conversion path.
  if (&from == this) {
    Assign(thisValue, fromValue);
  } else if (from.CanConvertTo(*this, true)) {
    from.ConvertTo(fromValue, thisValue, *this);
  } else {
    VdbConvertError(u"%s->%s", {from.GetSqlName(), FSqlName});
  }
}

std::u16string TVdbDataType::ConvertToString(const TVdbDataValue&,
                                             const TVdbFormatSettings&) const {
  VdbTypeError(type_error::kConvertToString);
}

void TVdbDataType::ConvertFromString(TVdbDataValue&, std::u16string_view,
                                     const TVdbFormatSettings&) const {
  VdbConvertError(u"String->%s", {FSqlName});
}

const TVdbDataType* TVdbDataType::GetSuperType(const TVdbDataType& other) const {
  // Same object: no widening needed.
  if (&other == this) return this;
  // An unknown type joins as the nullable version of this type.
  if (other.GetColumnType() == dtUnknown) return GetNullableType(true);
  // Types without parameters differ only in nullability and level.
  const bool plain = FColumnType == dtChar || FColumnType == dtGuid || FColumnType == dtBlob;
  if (plain && other.GetColumnType() == FColumnType) {
    // Example: a CHAR that is not nullable at level 3 and a nullable CHAR at level 4 give the
    // nullable CHAR at level 4.
    return GetNullableType(FNullable || other.GetNullable())
        ->GetLevelType(std::max(FLevel, other.GetLevel()));
  }
  return nullptr;
}

const TVdbDataType* TVdbDataType::GetResultDataType(TVdbDataUnaryOperator) const {
  return nullptr;
}

const TVdbDataType* TVdbDataType::GetResultDataTypeWith(TVdbDataBinaryOperator, const TVdbDataType&,
                                                        bool) const {
  return nullptr;
}

void TVdbDataType::CalculateWith(TVdbDataBinaryOperator, const TVdbDataValue&, const TVdbDataValue&,
                                 const TVdbDataType&, TVdbDataValue&, const TVdbDataType&,
                                 bool) const {
  VdbTypeError(type_error::kNotImplemented);
}

void TVdbDataType::CalculateWith(TVdbDataUnaryOperator, const TVdbDataValue&, TVdbDataValue&,
                                 const TVdbDataType&) const {
  VdbTypeError(type_error::kNotImplemented);
}

// ---- Class-level operations ----

bool TVdbDataType::CanConvert(const TVdbDataType& from, const TVdbDataType& to, bool explicitly) {
  // Either side may know the conversion; the target is asked first.
  return to.CanConvertFrom(from, explicitly) || from.CanConvertTo(to, explicitly);
}

void TVdbDataType::Convert(const TVdbDataValue& fromValue, TVdbDataValue& toValue,
                           const TVdbDataType& from, const TVdbDataType& to, bool explicitly) {
  // The target's ConvertFrom is preferred; in both branches a null source becomes the target's
  // null or default before either type is called.
  if (to.CanConvertFrom(from, explicitly)) {
    if (from.IsNull(fromValue)) {
      to.SetNullOrDefault(toValue);
    } else {
      to.ConvertFrom(toValue, fromValue, from);
    }
  } else if (from.CanConvertTo(to, explicitly)) {
    if (from.IsNull(fromValue)) {
      to.SetNullOrDefault(toValue);
    } else {
      from.ConvertTo(fromValue, toValue, to);
    }
  } else {
    VdbConvertError(u"%s->%s", {from.GetSqlName(), to.GetSqlName()});
  }
}

bool TVdbDataType::CanCompare(const TVdbDataType& type1, const TVdbDataType& type2) {
  return type1.CanCompareTo(type2) || type2.CanCompareTo(type1);
}

TVdbCompareResult TVdbDataType::Compare(const TVdbDataValue& value1, const TVdbDataValue& value2,
                                        const TVdbDataType& type1, const TVdbDataType& type2,
                                        TStrCmpOptions options) {
  if (type1.CanCompareTo(type2)) return type1.CompareTo(value1, value2, type2, options);
  if (type2.CanCompareTo(type1)) {
    // The second type answers with operands swapped, so less and greater are flipped back; every
    // other result is returned unchanged.
    const TVdbCompareResult reversed = type2.CompareTo(value2, value1, type1, options);
    if (reversed == vcrLess) return vcrGreater;
    if (reversed == vcrGreater) return vcrLess;
    return reversed;
  }
  VdbTypeError(type_error::kCannotCompare);
}

const TVdbDataType* TVdbDataType::GetSuperType(const TVdbDataType& type1,
                                               const TVdbDataType& type2) {
  const TVdbDataType* result = type1.GetSuperType(type2);
  // The first type's answer wins; the second is asked only when the first has none.
  return result != nullptr ? result : type2.GetSuperType(type1);
}

const TVdbDataType* TVdbDataType::GetResultDataType(TVdbDataBinaryOperator op,
                                                    const TVdbDataType& type1,
                                                    const TVdbDataType& type2) {
  // The boolean tells the asked type whether it is the left operand.
  const TVdbDataType* result = type1.GetResultDataTypeWith(op, type2, true);
  return result != nullptr ? result : type2.GetResultDataTypeWith(op, type1, false);
}

void TVdbDataType::Calculate(TVdbDataBinaryOperator op, const TVdbDataValue& value1,
                             const TVdbDataValue& value2, TVdbDataValue& result,
                             const TVdbDataType& type1, const TVdbDataType& type2,
                             const TVdbDataType& resultType) {
  // Decides the answering type before the null check, so an unsupported operator raises even when
  // an operand is null.
  const bool firstAnswers = type1.GetResultDataTypeWith(op, type2, true) != nullptr;
  if (!firstAnswers && type2.GetResultDataTypeWith(op, type1, false) == nullptr) {
    VdbTypeError(type_error::kNoResultType);
  }
  // Any null operand makes the result the result type's null, or its default when it is not
  // nullable.
  if (type1.IsNull(value1) || type2.IsNull(value2)) {
    resultType.SetNullOrDefault(result);
  } else if (firstAnswers) {
    type1.CalculateWith(op, value1, value2, type2, result, resultType, true);
  } else {
    // The second type computes with the operands swapped and false, so it knows it was the
    // right-hand operand.
    type2.CalculateWith(op, value2, value1, type1, result, resultType, false);
  }
}

}  // namespace vdb
