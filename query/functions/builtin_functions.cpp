// Evaluation of the built-in functions and the aggregates.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include "engine/types/date_time_text.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/string_type.h"
#include "platform/locale/text_case.h"
#include "query/functions/sql_function.h"
#include "query/syntax/evaluation_errors.h"

namespace vdb {

namespace {

// The most characters a text function builds, whatever it is asked for.
constexpr int64_t kMaxBuiltLength = TVdbStringType::kMaxAnsiLength;

// Strips runs of one character c from the chosen ends; end never drops below start, so text made
// only of c yields an empty string. Example: "xxabx" trimmed of 'x' at both ends gives "ab".
std::u16string Trimmed(std::u16string_view text, char16_t c, bool leading, bool trailing) {
  size_t start = 0;
  size_t end = text.size();
  if (leading) {
    while (start < end && text[start] == c) ++start;
  }
  if (trailing) {
    while (end > start && text[end - 1] == c) --end;
  }
  return std::u16string(text.substr(start, end - start));
}

// Copies each stretch before a match, then the replacement. An empty search text returns the input
// unchanged, since find would match at every position. When the result passes kMaxBuiltLength the
// loop stops and the remaining text is appended unreplaced.
std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return text;
  std::u16string result;
  size_t at = 0;
  for (size_t found = text.find(from); found != std::u16string::npos; found = text.find(from, at)) {
    result.append(text, at, found - at);
    result.append(to);
    at = found + from.size();
    if (static_cast<int64_t>(result.size()) > kMaxBuiltLength) break;
  }
  result.append(text, std::min(at, text.size()));
  return result;
}

// Date holds a packed date from VdbPackDate; Milliseconds counts from local midnight.
struct TNow {
  int32_t Date = 0;
  int32_t Milliseconds = 0;
};

// Example: local time 13:05:09.250 gives ((13*60+5)*60+9)*1000+250 = 47109250 milliseconds.
TNow LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // std::tm holds whole seconds only, so the milliseconds come from the epoch count of the same
  // clock reading.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {VdbPackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
              static_cast<int32_t>(millis)};
}

// The literal start of a LIKE pattern, up to its first joker.
std::u16string LikePrefix(std::u16string_view pattern, char16_t escape) {
  std::u16string prefix;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    // The escape makes the next character literal, even % or _, while an escape as the last
    // character is kept as itself; a zero escape disables escaping. Example: "ab\%c%" with escape
    // '\' gives "ab%c".
    if (escape != 0 && c == escape && i + 1 < pattern.size()) {
      prefix.push_back(pattern[++i]);
    } else if (c == u'%' || c == u'_') {
      break;
    } else {
      prefix.push_back(c);
    }
  }
  return prefix;
}

// Every decimal digit of a whole, non-negative number.
std::u16string WholeDigits(double whole) {
  // max_exponent10 bounds the decimal exponent of any finite double, so the buffer holds every
  // digit of the whole part plus the terminator.
  char buffer[std::numeric_limits<double>::max_exponent10 + 3];
  // "%.0f" prints neither fraction nor exponent, giving the full digit string that NumberText
  // groups.
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  return std::u16string(buffer, buffer + std::strlen(buffer));
}

// The number's text: its digits with the thousands separators, and the decimals.
std::u16string NumberText(double value, int64_t decimals, std::u16string_view thousands,
                          std::u16string_view separator) {
  if (!std::isfinite(value)) return VdbFormatFloat(value);
  // Decimals are clamped to 0..15, so 10^decimals stays an exact double.
  decimals = std::clamp<int64_t>(decimals, 0, 15);
  const double scale = std::pow(10.0, static_cast<double>(decimals));
  const double magnitude = std::fabs(value);
  // A magnitude this large has no fraction at that many decimals, and scaling it overflows.
  const bool whole = !std::isfinite(magnitude * scale);
  // Example: -1234.567 with 2 decimals scales to 123456.7, rounds to 123457, and the whole part is
  // floor(1234.57) = 1234.
  const double rounded = whole ? std::round(magnitude) : std::round(magnitude * scale);
  std::u16string digits = WholeDigits(whole ? rounded : std::floor(rounded / scale));
  if (!thousands.empty()) {
    // Inserting from the right keeps earlier positions valid: "1234567" gets a separator at 4,
    // then at 1, giving "1,234,567".
    for (ptrdiff_t i = static_cast<ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3) {
      digits.insert(static_cast<size_t>(i), thousands);
    }
  }
  // The minus sign needs a nonzero rounded value, so -0.001 with 2 decimals prints "0.00".
  std::u16string text = (value < 0 && rounded != 0 ? u"-" : u"") + digits;
  if (decimals > 0) {
    // The fraction is the rounded value modulo the scale, 123457 mod 100 = 57 in the example; it
    // is padded on the left with zeros to the decimal count, so a fraction of 5 at 2 decimals
    // becomes "05".
    const auto fraction = whole ? 0 : static_cast<int64_t>(std::fmod(rounded, scale));
    std::u16string part = VdbFormatFloat(static_cast<double>(fraction));
    part.insert(0, static_cast<size_t>(std::max<int64_t>(decimals - part.size(), 0)), u'0');
    text += std::u16string(separator.empty() ? u"." : separator) + part;
  }
  return text;
}

// Pads on the left with the first fill character, or a space, up to the width capped at 255; a
// longer text is never cut and a negative width pads nothing.
std::u16string FormatNumber(double value, int64_t width, int64_t decimals, std::u16string_view fill,
                            std::u16string_view thousands, std::u16string_view separator) {
  std::u16string text = NumberText(value, decimals, thousands, separator);
  const char16_t pad = fill.empty() ? u' ' : fill.front();
  width = std::min<int64_t>(width, 255);
  if (static_cast<int64_t>(text.size()) < width) {
    text.insert(0, static_cast<size_t>(width - static_cast<int64_t>(text.size())), pad);
  }
  return text;
}

}  // namespace

// Arguments are read with the data type of the matching argument expression, so i must index both
// FArgumentList and call.Args.
double TSqlStdFunction::Number(const TCall& call, size_t i) const {
  return VdbValueAsDouble(*FArgumentList[i]->DataType(), *call.Args[i]);
}

int64_t TSqlStdFunction::Integer(const TCall& call, size_t i) const {
  return VdbValueAsInteger(*FArgumentList[i]->DataType(), *call.Args[i]);
}

std::u16string TSqlStdFunction::Text(const TCall& call, size_t i) const {
  const TVdbDataType& type = *FArgumentList[i]->DataType();
  // A NULL argument reads as empty text.
  return type.IsNull(*call.Args[i]) ? std::u16string() : VdbValueAsText(type, *call.Args[i]);
}

bool TSqlStdFunction::IsNullArgument(const TCall& call, size_t i) const {
  return FArgumentList[i]->DataType()->IsNull(*call.Args[i]);
}

// Releases the old value and reinitialises it before SetNullOrDefault, so it may follow a partly
// built result.
void TSqlStdFunction::SetNullResult(TVdbDataValue& value) const {
  value.Release();
  FResultType->InitValue(value);
  FResultType->SetNullOrDefault(value);
}

void TSqlStdFunction::SetText(TVdbDataValue& value, std::u16string_view text) const {
  value.Release();
  FResultType->SetWideString(value, text);
}

// An aggregate only reads the accumulator that CalcAggregation filled; a scalar evaluates its
// arguments now. Both return the slot given by Result(state).
const TVdbDataValue& TSqlStdFunction::Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  if (IsAggregate()) {
    ComputeAggregate(state);
  } else {
    ComputeScalar(state, tables);
  }
  return Result(state);
}

void TSqlStdFunction::ComputeScalar(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  switch (FId) {
    case sftCurrent_Date:
    case sftCurrent_Time:
    case sftCurrent_Timestamp:
      return ComputeDateTime(Result(state));
    case sftExtract:
      return ComputeExtract(state, tables);
    case sftStr:
      return ComputeStr(state, tables);
    case sftLikeLower:
    case sftLikeUpper:
      return ComputeLikeBound(state, tables);
    case sftAbs:
    case sftCeiling:
    case sftFloor:
    case sftFrac:
    case sftInt:
    case sftExp:
    case sftLog:
    case sftSqrt:
    case sftRound:
    case sftRealVal:
    case sftRandom:
    case sftDigitStr:
    case sftChr:
      return ComputeNumeric(state, tables);
    default:
      // Every id not listed lands in ComputeString, which raises error 187 for any it does not
      // handle.
      return ComputeString(state, tables);
  }
}

void TSqlStdFunction::ComputeNumeric(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  // ComputeArguments reports whether the required arguments are present; here all are required, so
  // any NULL argument gives a NULL result.
  const bool present = ComputeArguments(state, FArgumentList.size(), tables);
  const TCall call = Call(state);
  if (!present) return SetNullResult(call.Value);
  call.Value.Release();
  // NaN or infinite results raise error 43 instead of being stored.
  auto setDouble = [&](double d) {
    if (!std::isfinite(d)) VdbRaise(43, {SqlText()});
    FResultType->SetDouble(call.Value, d);
  };
  // RealVal reads its argument as text and Chr and Random read it as an integer, so x is only read
  // for the others.
  const double x = FId == sftRealVal || FId == sftChr || FId == sftRandom ? 0 : Number(call, 0);
  switch (FId) {
    case sftAbs:
      return setDouble(std::fabs(x));
    case sftCeiling:
    case sftFloor: {
      const double r = FId == sftCeiling ? std::ceil(x) : std::floor(x);
      // A result outside the int32 range gives NULL rather than an error.
      if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) {
        return SetNullResult(call.Value);
      }
      return setDouble(r);
    }
    case sftFrac:
      return setDouble(x - std::trunc(x));
    case sftInt: {
      const double r = std::trunc(x);
      // The negated test also catches NaN; the upper bound 2^63 is exclusive.
      if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
        VdbRaise(81,
                 {VdbFormatFloat(x), u"BigInt", u"-9223372036854775808", u"9223372036854775807"});
      }
      return setDouble(r);
    }
    case sftExp:
      return setDouble(std::exp(x));
    case sftLog:
      if (x <= 0) return SetNullResult(call.Value);
      return setDouble(std::log(x));
    case sftSqrt:
      if (x < 0) return SetNullResult(call.Value);
      return setDouble(std::sqrt(x));
    case sftRound: {
      // Places are clamped to -300..300. Example: 1234 with places -2 scales by 0.01 to 12.34,
      // rounds to 12 and divides back to 1200.
      const int64_t places = std::clamp<int64_t>(Integer(call, 1), -300, 300);
      const double scale = std::pow(10.0, static_cast<double>(places));
      const double r = std::round(x * scale) / scale;
      // When scaling overflows, as with a large x at 300 places, x is returned unchanged.
      return setDouble(std::isfinite(r) ? r : x);
    }
    case sftRealVal: {
      std::u16string text = Text(call, 0);
      double d = 0;
      // Parses with '.' as decimal point; unparsable text raises error 46 carrying the text.
      if (!VdbParseFloat(text, u'.', d)) VdbRaise(46, {text});
      return setDouble(d);
    }
    case sftRandom: {
      // One generator per thread, seeded once.
      static thread_local std::mt19937_64 random{std::random_device{}()};
      const int64_t n = Integer(call, 0);
      FResultType->SetInteger(
          call.Value, n <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, n - 1)(random));
      return;
    }
    case sftDigitStr: {
      int64_t n = 0;
      // Rounding to int64 first means the formatted text carries no fraction; out-of-range values
      // raise error 43.
      if (!TVdbNumericType::RoundToInt64(x, n)) VdbRaise(43, {SqlText()});
      return SetText(call.Value, VdbFormatFloat(static_cast<double>(n)));
    }
    case sftChr: {
      const int64_t code = Integer(call, 0);
      // Only single UTF-16 code units 0..65535 are accepted; anything else raises error 81 with
      // that range.
      if (code < 0 || code > 0xFFFF) {
        VdbRaise(81, {code, FArgumentList[0]->DataType()->GetSqlName(), 0, 65535});
      }
      return SetText(call.Value, std::u16string(1, static_cast<char16_t>(code)));
    }
    default:
      break;
  }
}

void TSqlStdFunction::ComputeString(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  // EXCHANGE and FILLSTR take a NULL in their later arguments as "leave it", LTRIM's second
  // argument as NULL result; everything else is NULL with any NULL argument.
  const size_t required = FId == sftExchange ? 1 : FArgumentList.size();
  const bool present = ComputeArguments(state, required, tables);
  const TCall call = Call(state);
  if (!present) return SetNullResult(call.Value);
  switch (FId) {
    case sftChar_Length:
    case sftLen:
      call.Value.Release();
      // Counts UTF-16 code units, so a surrogate pair counts as 2.
      FResultType->SetInteger(call.Value, static_cast<int64_t>(Text(call, 0).size()));
      return;
    case sftLower:
      return SetText(call.Value, kx::locale::ToLower(Text(call, 0)));
    case sftUpper:
      return SetText(call.Value, kx::locale::ToUpper(Text(call, 0)));
    case sftExchange:
      // A NULL search or replacement returns the first argument unchanged.
      if (IsNullArgument(call, 1) || IsNullArgument(call, 2))
        return SetText(call.Value, Text(call, 0));
      return SetText(call.Value, ReplaceAll(Text(call, 0), Text(call, 1), Text(call, 2)));
    case sftFillStr: {
      std::u16string text = Text(call, 0);
      const std::u16string fill = Text(call, 1);
      // The fill repeats cyclically until the length: "ab" with fill "xy" and length 5 gives
      // "abxyx"; an empty fill or a shorter length leaves the text as it is.
      const int64_t length = std::min(Integer(call, 2), kMaxBuiltLength);
      for (size_t i = 0; !fill.empty() && static_cast<int64_t>(text.size()) < length; ++i) {
        text.push_back(fill[i % fill.size()]);
      }
      return SetText(call.Value, text);
    }
    case sftTrimLeading:
    case sftTrimTrailing:
    case sftTrim: {
      // Only the first character of the second argument is trimmed; a missing or empty one means
      // space.
      const std::u16string chars = FArgumentList.size() > 1 ? Text(call, 1) : std::u16string();
      const char16_t c = chars.empty() ? u' ' : chars.front();
      // For TRIM, trailing mode turns off the leading side and leading mode the trailing side; any
      // other mode trims both.
      const bool leading = FId == sftTrimLeading || (FId == sftTrim && FTrimMode != stmTrailing);
      const bool trailing = FId == sftTrimTrailing || (FId == sftTrim && FTrimMode != stmLeading);
      return SetText(call.Value, Trimmed(Text(call, 0), c, leading, trailing));
    }
    case sftNTimes: {
      const std::u16string part = Text(call, 0);
      std::u16string text;
      // The length is checked before each append, so the result can pass 255 by up to one part; an
      // empty part or a count of 0 or less gives empty text.
      for (int64_t i = 0, n = Integer(call, 1); i < n && !part.empty() && text.size() <= 255; ++i) {
        text += part;
      }
      return SetText(call.Value, text);
    }
    case sftSubString: {
      const std::u16string text = Text(call, 0);
      const int64_t size = static_cast<int64_t>(text.size());
      const int64_t start = Integer(call, 1);
      const int64_t length = FArgumentList.size() > 2 ? Integer(call, 2) : -1;
      // Characters start .. start + length - 1 (to the end for a negative length) of 1..size.
      const int64_t first = std::max<int64_t>(start, 1);
      // Example: "abcdef" from 0 for 3 gives first 1 and last 2, so "ab"; from 3 with no length
      // gives "cdef".
      const int64_t last = length < 0 ? size : std::min(size, start + length - 1);
      // A start past the end, or a range that ends before it begins, gives empty text rather than
      // NULL.
      if (first > last || first > size) return SetText(call.Value, u"");
      return SetText(call.Value,
                     std::u16string_view(text).substr(static_cast<size_t>(first - 1),
                                                      static_cast<size_t>(last - first + 1)));
    }
    default:
      VdbRaise(187, {SqlText()});
  }
}

void TSqlStdFunction::ComputeDateTime(TVdbDataValue& value) const {
  const TNow now = LocalNow();
  value.Release();
  switch (FId) {
    case sftCurrent_Date:
      return FResultType->SetDate(value, now.Date);
    case sftCurrent_Time:
      // Time values are stored in ticks, so the milliseconds are scaled up.
      return FResultType->SetTime(value, now.Milliseconds * kVdbTicksPerMillisecond);
    default:
      return FResultType->SetTimeStamp(value, {now.Date, now.Milliseconds});
  }
}

void TSqlStdFunction::ComputeExtract(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const bool present = ComputeArguments(state, 1, tables);
  const TCall call = Call(state);
  if (!present) return SetNullResult(call.Value);
  // A Date argument gives time 0 and a Time argument gives date 0.
  const TVdbTimeStamp stamp = VdbValueAsTimeStamp(*FArgumentList[0]->DataType(), *call.Args[0]);
  int year = 0;
  int month = 0;
  int day = 0;
  VdbUnpackDate(stamp.Date, year, month, day);
  int64_t result = 0;
  // WEEKDAYNAME is the only text result, so it returns before the integer setting below.
  if (FExtractPart == u"WEEKDAYNAME")
    return SetText(call.Value, VdbWeekDayName(VdbIsoWeekDay(stamp.Date)));
  if (FExtractPart == u"YEAR") {
    result = year;
  } else if (FExtractPart == u"MONTH") {
    result = month;
  } else if (FExtractPart == u"DAY") {
    result = day;
  } else if (FExtractPart == u"WEEKDAY") {
    result = VdbIsoWeekDay(stamp.Date);
  } else if (FExtractPart == u"WEEK") {
    result = VdbIsoWeek(stamp.Date);
  } else if (FExtractPart == u"HOUR") {
    // Example: 47109250 gives hour 13, minute 785 mod 60 = 5, second 9 and milliseconds 250.
    result = stamp.Time / 3600000;
  } else if (FExtractPart == u"MINUTE") {
    result = stamp.Time / 60000 % 60;
  } else if (FExtractPart == u"SECOND") {
    result = stamp.Time / 1000 % 60;
  } else {
    result = stamp.Time % 1000;
  }
  call.Value.Release();
  FResultType->SetInteger(call.Value, result);
}

void TSqlStdFunction::ComputeStr(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const bool present = ComputeArguments(state, 1, tables);
  const TCall call = Call(state);
  if (!present) return SetNullResult(call.Value);
  const TVdbDataType& type = *FArgumentList[0]->DataType();
  // Enum values print their own text and ignore the formatting arguments.
  if (type.GetColumnType() == dtEnum)
    return SetText(call.Value, type.ConvertToString(*call.Args[0]));
  // A missing or NULL width or decimal count becomes the given default.
  auto integerOr = [&](size_t i, int64_t missing) {
    return i < call.Args.size() && !IsNullArgument(call, i) ? Integer(call, i) : missing;
  };
  auto textOr = [&](size_t i) { return i < call.Args.size() ? Text(call, i) : std::u16string(); };
  SetText(call.Value,
          FormatNumber(Number(call, 0), integerOr(1, 0), integerOr(2, 0), textOr(3), textOr(4),
                       call.Args.size() > 5 ? Text(call, 5) : std::u16string(1, FDecimalChar)));
}

void TSqlStdFunction::ComputeLikeBound(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const bool present = ComputeArguments(state, 1, tables);
  const TCall call = Call(state);
  if (!present) return SetNullResult(call.Value);
  const std::u16string prefix = LikePrefix(Text(call, 0), FEscape);
  SetText(call.Value, prefix);
  // LikeLower returns the literal prefix; for LikeUpper that prefix is then passed to
  // GetMaximumFill of the string result type.
  if (FId == sftLikeUpper)
    static_cast<const TVdbStringType&>(*FResultType).GetMaximumFill(call.Value);
}

// ---- aggregates ----

void TSqlStdFunction::ResetAggregation(TVdbEvalState& state) const {
  // Non-aggregates ignore this; each group needs a reset before its rows reach CalcAggregation.
  if (IsAggregate()) state.Aggregate(FAggregateSlot).Reset();
}

void TSqlStdFunction::CalcAggregation(TVdbEvalState& state) const {
  if (!IsAggregate()) return;
  // The argument is evaluated for the current row with no table set.
  const TVdbDataValue& value = FArgumentList[0]->Compute(state, nullptr);
  const TVdbDataType& type = *FArgumentList[0]->DataType();
  // NULL values are skipped unless the call is COUNT(*), so COUNT of a column counts non-NULL
  // values.
  if (!FCountStar && type.IsNull(value)) return;
  TVdbAggregateAccu& accu = state.Aggregate(FAggregateSlot);
  // Count grows for every kind before the switch, so AVG divides by the number of non-NULL values.
  ++accu.Count;
  switch (FId) {
    case sftSum:
    case sftAvg:
      // A LargeInt SUM uses a checked integer add that raises error 43 on overflow; every other
      // SUM and AVG accumulates as double.
      if (FId == sftSum && FAccuType->GetColumnType() == dtLargeInt) {
        if (__builtin_add_overflow(accu.IntegerSum, type.GetInteger(value), &accu.IntegerSum)) {
          VdbRaise(43, {SqlText()});
        }
      } else {
        accu.Sum += type.GetDouble(value);
      }
      return;
    case sftMin:
    case sftMax: {
      if (accu.HasValue) {
        const TVdbCompareResult order = TVdbDataType::Compare(value, accu.Value, type, *FAccuType);
        // Ties keep the earlier value, so MIN and MAX keep the first row that reached the extreme.
        if ((FId == sftMin && order != vcrLess) || (FId == sftMax && order != vcrGreater)) return;
      }
      break;
    }
    case sftFirst:
      // FIRST keeps the first non-NULL value; LAST falls through and overwrites on every row.
      if (accu.HasValue) return;
      break;
    case sftLast:
      break;
    default:
      return;
  }
  accu.Value.Release();
  // The stored value is converted to FAccuType, so later comparisons use that type.
  TVdbDataType::Convert(value, accu.Value, type, *FAccuType, false);
  accu.HasValue = true;
}

void TSqlStdFunction::ComputeAggregate(TVdbEvalState& state) const {
  // Example: AVG over 2, NULL and 5 has Count 2 and Sum 7, giving 3.5; COUNT with no rows gives 0,
  // while SUM and AVG give NULL.
  const TVdbAggregateAccu& accu = state.Aggregate(FAggregateSlot);
  TVdbDataValue& value = Result(state);
  value.Release();
  switch (FId) {
    case sftCount:
      FResultType->SetInteger(value, accu.Count);
      return;
    case sftSum:
      if (accu.Count == 0) return SetNullResult(value);
      // The result type decides whether the integer or the double sum is read.
      if (FResultType->GetColumnType() == dtLargeInt) {
        FResultType->SetInteger(value, accu.IntegerSum);
      } else {
        FResultType->SetDouble(value, accu.Sum);
      }
      return;
    case sftAvg:
      if (accu.Count == 0) return SetNullResult(value);
      FResultType->SetDouble(value, accu.Sum / static_cast<double>(accu.Count));
      return;
    default:
      if (!accu.HasValue) return SetNullResult(value);
      FResultType->Assign(value, accu.Value);
  }
}

}  // namespace vdb
