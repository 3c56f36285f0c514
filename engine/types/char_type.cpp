/*
 * Implements CHAR(1), a one-byte column whose byte serves both as a character and as an integer
 * from 0 to 255. Every setter goes through StoreByte. A string of at most one character stores its
 * first byte, and the empty string sets null or the default. Reading back, null and byte 0 both
 * give the empty string. Against a string type the comparison is done by that type with the result
 * turned round; otherwise values compare as integers.
 */
#include "engine/types/char_type.h"

#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "storage/errors/engine_error.h"

namespace vdb {

TVdbCharType::TVdbCharType(int16_t level, bool nullable)
    : TVdbDataType(dtChar, level, nullable, HasNullByteFor(dtChar, nullable, level), 1, level >= 6,
                   u"CHAR(1)") {}

const TVdbDataType* TVdbCharType::GetNullableType(bool nullable) const {
  return GetDataType(dtChar, nullable, FLevel);
}

const TVdbDataType* TVdbCharType::GetLevelType(int16_t level) const {
  return GetDataType(dtChar, FNullable, level);
}

// Writes the byte at its offset in the value's layout and marks the layout assigned.
void TVdbCharType::StoreByte(TVdbDataValue& value, uint8_t byte) const {
  uint8_t* layout = PrepareLayout(value);
  layout[FValueOffset] = byte;
  MarkAssigned(layout);
}

void TVdbCharType::GetMaximum(TVdbDataValue& value) const {
  StoreByte(value, 254);
}

// A nullable column's minimum is null; otherwise it is byte 0.
void TVdbCharType::GetMinimum(TVdbDataValue& value) const {
  if (FNullable) {
    SetNull(value);
  } else {
    StoreByte(value, 0);
  }
}

void TVdbCharType::SetInteger(TVdbDataValue& value, int64_t v) const {
  // For example, 300 or -1 raises error 81 with the value, the type's name and the bounds 0 and
  // 255.
  if (v < 0 || v > 255) VdbRaise(81, {v, FSqlName, 0, 255});
  StoreByte(value, static_cast<uint8_t>(v));
}

int64_t TVdbCharType::GetInteger(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  // Null reads as 0, the same as a stored zero byte.
  return LayoutIsNull(layout) ? 0 : layout[FValueOffset];
}

void TVdbCharType::SetAnsiString(TVdbDataValue& value, std::string_view text) const {
  // "ab" raises too long, "" becomes null or the default, and "A" stores its one byte.
  if (text.size() > 1) VdbConvertError(type_error::kStringTooLong);
  if (text.empty()) {
    SetNullOrDefault(value);
  } else {
    StoreByte(value, static_cast<uint8_t>(text[0]));
  }
}

std::string TVdbCharType::GetAnsiString(const TVdbDataValue& value) const {
  const int64_t code = GetInteger(value);
  return code == 0 ? std::string() : std::string(1, static_cast<char>(code));
}

void TVdbCharType::SetWideString(TVdbDataValue& value, std::u16string_view text) const {
  if (text.size() > 1) VdbConvertError(type_error::kStringTooLong);
  // The length is checked on the wide text, which is then converted by the engine collation and
  // stored through SetAnsiString.
  SetAnsiString(value, TVdbCollation::Engine().ToAnsi(text));
}

std::u16string TVdbCharType::GetWideString(const TVdbDataValue& value) const {
  return TVdbCollation::Engine().ToWide(GetAnsiString(value));
}

bool TVdbCharType::CanCompareTo(const TVdbDataType& other) const {
  return other.GetColumnType() == dtChar || other.IsStringType() ||
         other.GetColumnType() == dtUnknown;
}

TVdbCompareResult TVdbCharType::CompareTo(const TVdbDataValue& thisValue,
                                          const TVdbDataValue& otherValue,
                                          const TVdbDataType& other, TStrCmpOptions options) const {
  if (!CanCompareTo(other)) VdbTypeError(type_error::kCannotCompare);
  if (IsNull(thisValue) || other.IsNull(otherValue)) return vcrNotComparable;
  if (other.IsStringType()) {
    // The string type compares with the operands swapped, so Less and Greater are swapped back;
    // Equal and NotComparable pass through.
    const TVdbCompareResult reversed = other.CompareTo(otherValue, thisValue, *this, options);
    return reversed == vcrLess ? vcrGreater : (reversed == vcrGreater ? vcrLess : reversed);
  }
  // Reached only for dtChar or dtUnknown operands, compared as unsigned byte values.
  const int64_t a = GetInteger(thisValue);
  const int64_t b = other.GetInteger(otherValue);
  return a < b ? vcrLess : (a > b ? vcrGreater : vcrEqual);
}

bool TVdbCharType::CanConvertTo(const TVdbDataType& to, bool) const {
  return to.IsStringType() || to.GetColumnType() == dtChar;
}

bool TVdbCharType::CanConvertFrom(const TVdbDataType& from, bool) const {
  return from.IsStringType() || from.GetColumnType() == dtChar || from.GetColumnType() == dtUnknown;
}

void TVdbCharType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                               const TVdbDataType& from) const {
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
  } else if (from.IsStringType()) {
    // Strings go through the wide-string path, so text longer than one character raises too long.
    SetWideString(thisValue, from.GetWideString(fromValue));
  } else {
    TVdbDataType::ConvertFrom(thisValue, fromValue, from);
  }
}

std::u16string TVdbCharType::ConvertToString(const TVdbDataValue& value,
                                             const TVdbFormatSettings&) const {
  // Null gives the empty string, which is also what byte 0 gives.
  return IsNull(value) ? std::u16string() : GetWideString(value);
}

void TVdbCharType::ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                     const TVdbFormatSettings&) const {
  SetWideString(value, text);
}

const TVdbDataType* TVdbCharType::GetSuperType(const TVdbDataType& other) const {
  // With a string type, the string type decides the common super type.
  if (other.IsStringType()) return other.GetSuperType(*this);
  return TVdbDataType::GetSuperType(other);
}

}  // namespace vdb
