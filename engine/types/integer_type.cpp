/*
 * Implements the integer column types with one class that switches on the column type code for
 * name, value size, range and byte width. Every write goes through Store, which checks the type's
 * range, raises error 81 when it is exceeded and writes the value at FValueOffset. SetDouble,
 * ConvertFrom and ConvertFromString all turn their input into a 64-bit integer first and then call
 * Store. Link has no null byte and reads as null when its stored value is 0.
 */
#include "engine/types/integer_type.h"

#include <limits>

#include "engine/types/float_type.h"
#include "engine/types/type_errors.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Unlisted codes, dtInteger among them, take the name Integer.
std::u16string SqlNameOf(int16_t code) {
  switch (code) {
    case dtSmallInt:
      return u"SmallInt";
    case dtByte:
      return u"Byte";
    case dtBoolean:
      return u"Boolean";
    case dtAutoInc:
      return u"RecordId";
    case dtLink:
      return u"Link";
    case dtLargeInt:
      return u"BigInt";
    default:
      return u"Integer";
  }
}

// Strips spaces only; tabs and other blanks stay and fail the digit check.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

enum class ParseResult { kOk, kInvalid, kOutOfRange };

// Parses an optional sign and decimal digits into a 64-bit value; a lone sign or a blank-only
// string is invalid.
ParseResult ParseInt64(std::u16string_view text, int64_t& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return ParseResult::kInvalid;
  // The magnitude is accumulated unsigned so that -9223372036854775808 can be read before the sign
  // is applied.
  uint64_t magnitude = 0;
  bool tooLarge = false;
  // Once the magnitude overflows, scanning continues, so a later non-digit still yields kInvalid
  // rather than kOutOfRange.
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return ParseResult::kInvalid;
    const uint64_t digit = static_cast<uint64_t>(c - u'0');
    // Equivalent to magnitude * 10 + digit exceeding the uint64 maximum, tested without
    // overflowing.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      tooLarge = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  // A negative number may reach 2^63, so the int64 minimum parses; a positive one stops at 2^63 -
  // 1.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (tooLarge || magnitude > limit) return ParseResult::kOutOfRange;
  // Unsigned negation wraps: magnitude 5 gives 2^64 - 5, which converts to -5, and 2^63 converts
  // to the int64 minimum.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return ParseResult::kOk;
}

}  // namespace

TVdbIntegerType::TVdbIntegerType(int16_t columnType, int16_t level, bool nullable)
    : TVdbNumericType(columnType, level, nullable, HasNullByteFor(columnType, nullable, level),
                      ValueSizeOf(columnType), level >= 6, SqlNameOf(columnType)) {}

// RecordId, Link and Integer fall to the default of 4 bytes.
int32_t TVdbIntegerType::ValueSizeOf(int16_t columnType) {
  switch (columnType) {
    case dtSmallInt:
      return 2;
    case dtByte:
    case dtBoolean:
      return 1;
    case dtLargeInt:
      return 8;
    default:
      return 4;
  }
}

// Byte, Boolean, RecordId and Link have a minimum of 0; RecordId and Link take the Integer maximum
// from MaxValue's default.
int64_t TVdbIntegerType::MinValue() const {
  switch (FColumnType) {
    case dtSmallInt:
      return std::numeric_limits<int16_t>::min();
    case dtByte:
    case dtBoolean:
    case dtAutoInc:
    case dtLink:
      return 0;
    case dtLargeInt:
      return std::numeric_limits<int64_t>::min();
    default:
      return std::numeric_limits<int32_t>::min();
  }
}

int64_t TVdbIntegerType::MaxValue() const {
  switch (FColumnType) {
    case dtSmallInt:
      return std::numeric_limits<int16_t>::max();
    case dtByte:
      return 255;
    case dtBoolean:
      return 1;
    case dtLargeInt:
      return std::numeric_limits<int64_t>::max();
    default:
      return std::numeric_limits<int32_t>::max();
  }
}

const TVdbDataType* TVdbIntegerType::GetNullableType(bool nullable) const {
  return GetDataType(FColumnType, nullable, FLevel);
}

const TVdbDataType* TVdbIntegerType::GetLevelType(int16_t level) const {
  return GetDataType(FColumnType, FNullable, level);
}

void TVdbIntegerType::GetDefault(TVdbDataValue& value) const {
  Store(value, 0);
}

void TVdbIntegerType::GetMaximum(TVdbDataValue& value) const {
  Store(value, MaxValue());
}

void TVdbIntegerType::GetMinimum(TVdbDataValue& value) const {
  Store(value, MinValue());
}

// Reads the value bytes at FValueOffset with the width of the column type; Boolean turns any
// non-zero byte into 1.
int64_t TVdbIntegerType::ReadRaw(const uint8_t* layout) const {
  const uint8_t* p = layout + FValueOffset;
  switch (FColumnType) {
    case dtSmallInt:
      return VdbLoad<int16_t>(p);
    case dtByte:
      return *p;
    case dtBoolean:
      return *p != 0 ? 1 : 0;
    case dtLargeInt:
      return VdbLoad<int64_t>(p);
    default:
      return VdbLoad<int32_t>(p);
  }
}

// A value without a layout is null; Link has no null byte, so 0 marks null, and other types read
// their null byte.
bool TVdbIntegerType::IsNull(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  if (layout == nullptr) return true;
  if (FColumnType == dtLink) return ReadRaw(layout) == 0;
  return LayoutIsNull(layout);
}

void TVdbIntegerType::RaiseRange(std::u16string_view valueText) const {
  VdbRaise(81, {valueText, FSqlName, MinValue(), MaxValue()});
}

// Example: storing 256 into a Byte raises 81 with the range 0 to 255; valueText lets the error
// show the caller's input instead of the number.
void TVdbIntegerType::Store(TVdbDataValue& value, int64_t v, std::u16string_view valueText) const {
  if (v < MinValue() || v > MaxValue()) {
    if (valueText.empty()) VdbRaise(81, {v, FSqlName, MinValue(), MaxValue()});
    RaiseRange(valueText);
  }
  // The range has been checked, so each narrowing cast below keeps the value intact.
  uint8_t* layout = PrepareLayout(value);
  uint8_t* p = layout + FValueOffset;
  switch (FColumnType) {
    case dtSmallInt:
      VdbStore(p, static_cast<int16_t>(v));
      break;
    case dtByte:
    case dtBoolean:
      *p = static_cast<uint8_t>(v);
      break;
    case dtLargeInt:
      VdbStore(p, v);
      break;
    default:
      VdbStore(p, static_cast<int32_t>(v));
      break;
  }
  MarkAssigned(layout);
}

void TVdbIntegerType::SetInteger(TVdbDataValue& value, int64_t v) const {
  Store(value, v);
}

// A null value reads as 0.
int64_t TVdbIntegerType::GetInteger(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  return LayoutIsNull(layout) ? 0 : ReadRaw(layout);
}

// A double that cannot be rounded into 64 bits raises at once; otherwise Store checks the type's
// range and reports the formatted double, not the rounded integer.
void TVdbIntegerType::SetDouble(TVdbDataValue& value, double v) const {
  int64_t rounded = 0;
  if (!RoundToInt64(v, rounded)) RaiseRange(VdbFormatFloat(v));
  Store(value, rounded, VdbFormatFloat(v));
}

double TVdbIntegerType::GetDouble(const TVdbDataValue& value) const {
  return static_cast<double>(GetInteger(value));
}

// Null is checked first, then strings, Float, other numbers, and finally the base class conversion
// for every other type.
void TVdbIntegerType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                                  const TVdbDataType& from) const {
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
  } else if (from.IsStringType()) {
    ConvertFromString(thisValue, from.GetWideString(fromValue));
  } else if (from.GetColumnType() == dtFloat) {
    const double v = from.GetDouble(fromValue);
    // Boolean maps any non-zero double to True before rounding, so 0.4 becomes True rather than
    // False.
    if (FColumnType == dtBoolean) {
      Store(thisValue, v != 0 ? 1 : 0);
    } else {
      SetDouble(thisValue, v);
    }
  } else if (from.IsNumericType()) {
    const int64_t v = from.GetInteger(fromValue);
    // Boolean maps any non-zero integer to 1; other types keep the value and let Store check the
    // range, so 300 into a Byte raises 81.
    Store(thisValue, FColumnType == dtBoolean ? (v != 0 ? 1 : 0) : v);
  } else {
    TVdbDataType::ConvertFrom(thisValue, fromValue, from);
  }
}

// A null value gives the empty string.
std::u16string TVdbIntegerType::ConvertToString(const TVdbDataValue& value,
                                                const TVdbFormatSettings&) const {
  if (IsNull(value)) return {};
  const int64_t v = GetInteger(value);
  if (FColumnType == dtBoolean) return v != 0 ? u"True" : u"False";
  return kx::Format(u"%d", {v});
}

void TVdbIntegerType::ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                        const TVdbFormatSettings&) const {
  // Only text that is empty before trimming counts as null or default; text of spaces only is
  // invalid.
  if (text.empty()) {
    SetNullOrDefault(value);
    return;
  }
  if (FColumnType == dtBoolean) {
    const TVdbCollation& engine = TVdbCollation::Engine();
    // The engine collation ignoring case and accents accepts, for example, true and TRUE.
    const TStrCmpOptions loose = scoCaseInsensitive | scoAccentInsensitive;
    if (engine.Compare(text, u"True", loose) == 0) {
      Store(value, 1);
    } else if (engine.Compare(text, u"False", loose) == 0) {
      Store(value, 0);
    } else {
      RaiseRange(text);
    }
    return;
  }
  int64_t v = 0;
  // The error calls for kInvalid and kOutOfRange are not expected to return, so neither case falls
  // into the next.
  switch (ParseInt64(text, v)) {
    case ParseResult::kInvalid:
      VdbConvertError(u"\"%s\" is not a valid integer value", {text});
    case ParseResult::kOutOfRange:
      RaiseRange(text);
    case ParseResult::kOk:
      break;
  }
  // The parsed value is still checked against the type's own range, with the original text in the
  // error.
  Store(value, v, text);
}

}  // namespace vdb
