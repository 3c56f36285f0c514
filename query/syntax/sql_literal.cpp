/*
 * Turns literal text from queries into engine values and types. SqlClassifyNumber picks a number
 * token's column type from its punctuation, and SqlReadLiteral parses text into a value of a given
 * column type. SqlLiteralTargetType then chooses the type that value takes against a column, and
 * SqlConvertLiteral converts it, mapping conversion failures to engine errors through
 * RaiseConversion. Every type SqlReadLiteral produces is taken at kLevel and not nullable;
 * SqlLiteralText writes a literal back as SQL.
 */
#include "query/syntax/sql_literal.h"

#include <algorithm>
#include <limits>

#include "engine/types/date_time_text.h"
#include "engine/types/date_time_type.h"
#include "engine/types/float_type.h"
#include "engine/types/null_type.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

constexpr int16_t kLevel = 6;

// Accepts only decimal digits, with no sign or blanks, and fails on empty text or on a value above
// the int64_t maximum; value is written only on success.
bool ParseInteger(std::u16string_view text, int64_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - u'0');
    // Checked before multiplying so v * 10 + digit never passes INT64_MAX: with v =
    // 922337203685477580, digit 7 passes and gives exactly INT64_MAX, while digit 8 meets the
    // bound (9223372036854775807 - 8) / 10 = 922337203685477579 and fails.
    if (v > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = static_cast<int64_t>(v);
  return true;
}

// Gives a string type with room for length characters, at least 1 and at least atLeast, capped at
// the wide or ANSI limit; a memo code, or a length beyond the limit, gives the unlimited memo of
// the same width instead. For example, a 3-character dtString with atLeast 10 gets maximum length
// 10.
const TVdbStringType* LiteralStringType(int16_t code, size_t length, std::u16string_view collation,
                                        int16_t level, int32_t atLeast = 1) {
  const bool wide = code == dtWideString || code == dtWideMemo;
  const int32_t limit = wide ? TVdbStringType::kMaxWideLength : TVdbStringType::kMaxAnsiLength;
  const bool memo = code == dtMemo || code == dtWideMemo;
  // An empty literal is still given length 1.
  const auto wanted = static_cast<int64_t>(std::max<size_t>(length, 1));
  if (memo || wanted > limit) {
    return TVdbDataType::GetStringType(wide ? dtWideMemo : dtMemo, false,
                                       TVdbStringType::kUnlimited, collation, level);
  }
  const auto maxLength = static_cast<int32_t>(std::max<int64_t>(wanted, atLeast));
  return TVdbDataType::GetStringType(code, false, std::min(maxLength, limit), collation, level);
}

// Picks the error by the target's column type: date, time, time stamp, enumeration and GUID
// targets report the text, a numeric target reports the text when the source is a string, and
// every other pair reports both SQL type names.
[[noreturn]] void RaiseConversion(const TVdbDataType& from, const TVdbDataType& target,
                                  std::u16string_view text) {
  switch (target.GetColumnType()) {
    case dtDate:
      VdbRaise(137, {text});
    case dtTime:
      VdbRaise(140, {text});
    case dtDateTime:
      VdbRaise(158, {text});
    case dtEnum:
      VdbRaise(50, {text});
    case dtGuid:
      VdbRaise(46, {text});
    default:
      if (target.IsNumericType() && from.IsStringType()) VdbRaise(46, {text});
      VdbRaise(44, {from.GetSqlName() + u"->" + target.GetSqlName()});
  }
}

}  // namespace

// The tests run in this order, so "_" wins over dots and colons, and exactly two dots win over a
// colon; a token with one dot goes on to the integer and then the float test.
int16_t SqlClassifyNumber(std::u16string_view text) {
  const auto dots = std::count(text.begin(), text.end(), u'.');
  if (text.find(u'_') != std::u16string_view::npos) {
    TVdbTimeStamp stamp;
    if (!VdbParseTimeStamp(text, stamp)) VdbRaise(158, {text});
    return dtDateTime;
  }
  if (dots == 2) {
    int32_t date = 0;
    if (!VdbParseDate(text, date)) VdbRaise(158, {text});
    return dtDate;
  }
  if (text.find(u':') != std::u16string_view::npos) {
    int32_t time = 0;
    if (!VdbParseTime(text, time)) VdbRaise(158, {text});
    return dtTime;
  }
  // Reached with two dots excluded, so this is three or more, as in 1.2.3.4.
  if (dots > 1) VdbRaise(41);
  int64_t integer = 0;
  // An integer too large for int64_t falls through to the float parse.
  if (ParseInteger(text, integer)) return dtLargeInt;
  double number = 0;
  if (VdbParseFloat(text, u'.', number)) return dtFloat;
  VdbRaise(46, {text});
}

void SqlReadLiteral(std::u16string_view text, int16_t columnType, TVdbDataValue& value,
                    const TVdbDataType*& type) {
  // Released first, so after a raise the value holds none of its earlier content.
  value.Release();
  switch (columnType) {
    case dtString:
    case dtWideString:
    case dtMemo:
    case dtWideMemo:
      type = LiteralStringType(columnType, text.size(), u"", kLevel);
      type->SetWideString(value, text);
      return;
    case dtLargeInt: {
      int64_t integer = 0;
      if (!ParseInteger(text, integer)) VdbRaise(46, {text});
      type = TVdbDataType::GetDataType(dtLargeInt, false, kLevel);
      type->SetInteger(value, integer);
      return;
    }
    case dtFloat: {
      double number = 0;
      if (!VdbParseFloat(text, u'.', number)) VdbRaise(46, {text});
      type = TVdbDataType::GetDataType(dtFloat, false, kLevel);
      type->SetDouble(value, number);
      return;
    }
    case dtBoolean:
      type = TVdbDataType::GetDataType(dtBoolean, false, kLevel);
      // Only TRUE, True or true gives 1; any other text, FALSE included, gives 0.
      type->SetInteger(value, text == u"TRUE" || text == u"True" || text == u"true" ? 1 : 0);
      return;
    case dtDate: {
      int32_t date = 0;
      if (!VdbParseDate(text, date)) VdbRaise(137, {text});
      type = TVdbDataType::GetDataType(dtDate, false, kLevel);
      type->SetDate(value, date);
      return;
    }
    case dtTime: {
      int32_t time = 0;
      if (!VdbParseTime(text, time)) VdbRaise(140, {text});
      type = TVdbDataType::GetDateTimeType(dtTime, false, 4, kLevel);
      // The time is parsed in milliseconds and stored scaled by kVdbTicksPerMillisecond.
      type->SetTime(value, time * kVdbTicksPerMillisecond);
      return;
    }
    case dtDateTime: {
      TVdbTimeStamp stamp;
      if (!VdbParseTimeStamp(text, stamp)) VdbRaise(158, {text});
      type = TVdbDataType::GetDataType(dtDateTime, false, kLevel);
      type->SetTimeStamp(value, stamp);
      return;
    }
    case dtUnknown:
      type = TVdbDataType::GetNullType(kLevel);
      type->InitValue(value);
      return;
    // Any other column type uses that type's own string conversion; a failure is reported as a
    // conversion from a wide string of the text's length to the target.
    default: {
      const TVdbDataType* made = TVdbDataType::GetDataType(columnType, false, kLevel);
      if (made == nullptr) VdbRaise(44, {text});
      try {
        made->ConvertFromString(value, text);
      } catch (const EVdbConvertError&) {
        RaiseConversion(*LiteralStringType(dtWideString, text.size(), u"", kLevel), *made, text);
      }
      type = made;
    }
  }
}

const TVdbDataType* SqlLiteralTargetType(const TVdbDataType& column, const TVdbDataType& natural,
                                         std::u16string_view text) {
  // A NULL literal keeps its null type against any column.
  if (natural.GetColumnType() == dtUnknown) return &natural;
  if (column.IsStringType()) {
    const auto& string = static_cast<const TVdbStringType&>(column);
    return LiteralStringType(column.GetColumnType(), text.size(), string.GetCollationName(),
                             column.GetLevel(), string.GetMaxLength());
  }
  const int16_t code = column.GetColumnType();
  // Enumerations are excluded here, so against an enum column the literal takes the column's
  // non-nullable type.
  if (column.IsNumericType() && code != dtEnum && natural.IsNumericType()) return &natural;
  if (code == dtAutoInc || code == dtLink) {
    return TVdbDataType::GetDataType(dtInteger, false, column.GetLevel());
  }
  return column.GetNullableType(false);
}

void SqlConvertLiteral(const TVdbDataValue& value, const TVdbDataType& type, TVdbDataValue& out,
                       const TVdbDataType& target, std::u16string_view text) {
  // Engine errors pass through unchanged; any other kx::Exception becomes the engine error
  // RaiseConversion picks for this pair of types.
  try {
    TVdbDataType::Convert(value, out, type, target, true);
  } catch (const EVdbEngine&) {
    throw;
  } catch (const kx::Exception&) {
    RaiseConversion(type, target, text);
  }
}

std::u16string SqlLiteralText(std::u16string_view text, int16_t columnType) {
  const std::u16string quoted = u"'" + std::u16string(text) + u"'";
  switch (columnType) {
    case dtString:
    case dtMemo:
    case dtEnum:
    case dtWideString:
    case dtWideMemo:
      return quoted;
    case dtDate:
      return u"DATE" + quoted;
    case dtTime:
      return u"TIME" + quoted;
    case dtDateTime:
      return u"TIMESTAMP" + quoted;
    case dtUnknown:
      return u"NULL";
    default:
      return std::u16string(text);
  }
}

}  // namespace vdb
