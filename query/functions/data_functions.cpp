/*
 * Keeps a fixed table of data functions, built once on first use, and finds entries in it by name
 * with an ASCII case-insensitive match. For a found entry, it maps the declared result code to a
 * concrete data type and checks whether an argument type fits each declared parameter.
 * VdbComputeDataFunction then evaluates one call by switching on the entry's id, reading arguments
 * through the VdbValueAs* conversions and writing into the given result type. Those conversions,
 * the ISO week-day and week helpers and VdbWeekDayName are also used by the built-in scalar
 * functions.
 */
#include "query/functions/data_functions.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/types/date_time_text.h"
#include "engine/types/string_type.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Passed as the final argument to every result-type lookup in VdbDataFunctionResultType.
constexpr int16_t kLevel = 6;
// Result codes of the table that stand for text: a wide string and an 8-bit string.
constexpr int16_t kWide = dtWideString;
constexpr int16_t kAnsi = dtString;
// Every 8-bit string result is typed with this length, while wide results get the wide maximum.
constexpr int32_t kAnsiResultLength = 255;

// Each entry lists the id, category, SQL name, parameter codes, a count and the result code;
// NewGuid has no parameters and an empty category.
std::vector<TVdbDataFunc> MakeTable() {
  const std::u16string_view math = u"Math";
  const std::u16string_view text = u"String";
  const std::u16string_view time = u"DateTime";
  return {
      {dfiSin, math, u"Sin", {dtFloat}, 1, dtFloat},
      {dfiCos, math, u"Cos", {dtFloat}, 1, dtFloat},
      {dfiAtan, math, u"ArcTan", {dtFloat}, 1, dtFloat},
      {dfiAscii, text, u"Ascii", {kWide}, 1, dtInteger},
      {dfiPos, text, u"Pos", {kWide, kWide}, 2, dtInteger},
      {dfiScan, text, u"Scan", {kWide, kWide}, 2, dtInteger},
      {dfiLeftStr, text, u"LeftStr", {kWide, dtInteger}, 2, kWide},
      {dfiRightStr, text, u"RightStr", {kWide, dtInteger}, 2, kWide},
      {dfiFillStr, text, u"FillStr", {kWide, dtInteger}, 2, kWide},
      {dfiHexStr, text, u"HexStr", {dtInteger, dtLargeInt}, 1, kWide},
      {dfiYear, time, u"Year", {dtDate}, 1, dtSmallInt},
      {dfiMonth, time, u"Month", {dtDate}, 1, dtByte},
      {dfiWeek, time, u"Week", {dtDate}, 1, dtByte},
      {dfiDay, time, u"Day", {dtDate}, 1, dtByte},
      {dfiWeekDayNo, time, u"WeekDayNo", {dtDate}, 1, dtByte},
      {dfiDayOfWeek, time, u"DayOfWeek", {dtDate}, 1, kAnsi},
      {dfiHour, time, u"Hour", {dtDateTime}, 1, dtByte},
      {dfiMinute, time, u"Minute", {dtDateTime}, 1, dtByte},
      {dfiSecond, time, u"Second", {dtDateTime}, 1, dtByte},
      {dfiMillisecond, time, u"Millisecond", {dtDateTime}, 1, dtSmallInt},
      {dfiCombineDateTime, time, u"CombineDateTime", {dtDate, dtTime}, 2, dtDateTime},
      {dfiMakeTime, time, u"MakeTime", {dtByte, dtByte, dtByte, dtSmallInt}, 2, dtTime},
      {dfiMakeDate, time, u"MakeDate", {dtSmallInt, dtByte, dtByte}, 3, dtDate},
      {dfiMakeTimeStamp,
       time,
       u"MakeDateTime",
       {dtSmallInt, dtByte, dtByte, dtByte, dtByte, dtByte, dtSmallInt},
       5,
       dtDateTime},
      {dfiTimeStr, time, u"TimeStr", {dtTime, dtByte}, 1, kAnsi},
      {dfiDateStr, time, u"DateStr", {dtDate}, 1, kAnsi},
      {dfiDateTimeStr, time, u"DateTimeStr", {dtDateTime, dtByte}, 1, kAnsi},
      {dfiNewGuid, {}, u"NewGuid", {}, 0, dtGuid},
  };
}

// Used by VdbDataFunctionAccepts to decide whether a parameter code asks for a numeric argument.
bool IsNumber(int16_t code) {
  switch (code) {
    case dtSmallInt:
    case dtFloat:
    case dtByte:
    case dtInteger:
    case dtLargeInt:
      return true;
    default:
      return false;
  }
}

// Emits nibbles from the low end, so at least one digit always appears and 0 gives "0"; padding
// stops at 16 digits. Example: 255 with 4 digits gives "FF" then "00FF". A negative int64 cast to
// uint64 wraps, so -1 gives "FFFFFFFFFFFFFFFF".
std::u16string HexText(uint64_t value, int64_t digits) {
  std::u16string text;
  do {
    text.insert(text.begin(), u"0123456789ABCDEF"[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int64_t>(text.size()) < std::min<int64_t>(digits, 16)) text.insert(0, 1, u'0');
  return text;
}

int64_t CountOccurrences(std::u16string_view needle, std::u16string_view haystack) {
  // An empty needle would match at every position, so it counts as zero.
  if (needle.empty()) return 0;
  int64_t count = 0;
  // Each search restarts one past the previous match, so overlapping matches count: "aa" in "aaaa"
  // gives 3.
  for (size_t at = haystack.find(needle); at != std::u16string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

TVdbGuid NewGuid() {
  // One generator per thread, seeded once, so calls on different threads need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const uint64_t a = random();
  const uint64_t b = random();
  TVdbGuid guid;
  guid.Data1 = static_cast<uint32_t>(a);
  guid.Data2 = static_cast<uint16_t>(a >> 32);
  guid.Data3 = static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);  // version 4
  // Data4 takes the bytes of b from the lowest byte upward.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(b >> (8 * i));
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);  // variant 1
  return guid;
}

// Each part is range-checked before combining; text and code only feed the raised error. Example:
// 23:59:59.999 gives ((23*60+59)*60+59)*1000+999 = 86399999.
int32_t MillisecondsOfDay(int64_t hours, int64_t minutes, int64_t seconds, int64_t millis,
                          std::u16string_view text, int code) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      millis < 0 || millis > 999) {
    VdbRaise(code, {text});
  }
  return static_cast<int32_t>(((hours * 60 + minutes) * 60 + seconds) * 1000 + millis);
}

int32_t PackedDate(int64_t year, int64_t month, int64_t day, std::u16string_view text, int code) {
  // The year, month and day ranges are checked first, so values too large for int are rejected
  // before the casts that VdbIsValidDate receives.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
      !VdbIsValidDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day))) {
    VdbRaise(code, {text});
  }
  return VdbPackDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

}  // namespace

const std::vector<TVdbDataFunc>& VdbDataFunctions() {
  // A function-local static, so the table is built on the first call and shared afterwards.
  static const std::vector<TVdbDataFunc> table = MakeTable();
  return table;
}

// Linear scan that returns the first matching entry, or nullptr when no name matches.
const TVdbDataFunc* VdbFindDataFunction(std::u16string_view name) {
  for (const TVdbDataFunc& function : VdbDataFunctions()) {
    if (kx::SameTextAscii(function.FName, name)) return &function;
  }
  return nullptr;
}

// Text result codes get string types with an explicit length; every other code maps directly to
// its data type with the given nullability.
const TVdbDataType* VdbDataFunctionResultType(const TVdbDataFunc& function, bool nullable) {
  switch (function.FResultColumnType) {
    case kWide:
      return TVdbDataType::GetStringType(dtWideString, nullable, TVdbStringType::kMaxWideLength,
                                         u"", kLevel);
    case kAnsi:
      return TVdbDataType::GetStringType(dtString, nullable, kAnsiResultLength, u"", kLevel);
    default:
      return TVdbDataType::GetDataType(function.FResultColumnType, nullable, kLevel);
  }
}

bool VdbDataFunctionAccepts(int16_t parameter, const TVdbDataType& type) {
  const int16_t code = type.GetColumnType();
  // A NULL literal has no column type yet, so it fits any parameter.
  if (code == dtUnknown) return true;  // NULL
  switch (parameter) {
    case kWide:
      return type.IsStringType() || code == dtChar;
    case dtDate:
      // A date parameter also takes a DateTime, and a time parameter likewise; VdbValueAsTimeStamp
      // extracts the needed half.
      return code == dtDate || code == dtDateTime;
    case dtTime:
      return code == dtTime || code == dtDateTime;
    case dtDateTime:
      return type.IsDateTimeType();
    default:
      // Any parameter code that reaches here and is not numeric rejects every argument type.
      return IsNumber(parameter) && type.IsNumericType();
  }
}

double VdbValueAsDouble(const TVdbDataType& type, const TVdbDataValue& value) {
  return type.GetDouble(value);
}

int64_t VdbValueAsInteger(const TVdbDataType& type, const TVdbDataValue& value) {
  // Floats are rounded to the nearest integer with llround; the negated magnitude test also
  // catches NaN, so NaN raises error 81 rather than being cast.
  if (type.GetColumnType() == dtFloat) {
    const double d = type.GetDouble(value);
    if (!(std::fabs(d) < 9.2e18)) {
      VdbRaise(81, {type.ConvertToString(value), type.GetSqlName(), u"-9223372036854775808",
                    u"9223372036854775807"});
    }
    return static_cast<int64_t>(std::llround(d));
  }
  return type.GetInteger(value);
}

std::u16string VdbValueAsText(const TVdbDataType& type, const TVdbDataValue& value) {
  // String types return their stored text directly; every other type goes through its own text
  // conversion.
  if (type.IsStringType()) return type.GetWideString(value);
  return type.ConvertToString(value);
}

TVdbTimeStamp VdbValueAsTimeStamp(const TVdbDataType& type, const TVdbDataValue& value) {
  switch (type.GetColumnType()) {
    case dtDate:
      // A Date yields midnight and a Time yields date 0; Time values are held in ticks and are
      // converted to milliseconds here.
      return {type.GetDate(value), 0};
    case dtTime:
      return {0, static_cast<int32_t>(type.GetTime(value) / kVdbTicksPerMillisecond)};
    default:
      return type.GetTimeStamp(value);
  }
}

int VdbIsoWeekDay(int32_t packedDate) {
  // 0001-01-01 was a Monday.
  return static_cast<int>((VdbDateToDays(packedDate) % 7 + 7) % 7) + 1;
}

int VdbIsoWeek(int32_t packedDate) {
  int year = 0;
  int month = 0;
  int day = 0;
  VdbUnpackDate(packedDate, year, month, day);
  // The week of the year is the week of its Thursday.
  const int64_t days = VdbDateToDays(packedDate);
  // Steps back to the Monday of the same week, then forward three days; the year of that Thursday
  // decides which year's week count applies, so days near a year end can belong to the
  // neighbouring year's week.
  const int64_t thursday = days - (VdbIsoWeekDay(packedDate) - 1) + 3;
  int thursdayYear = 0;
  VdbUnpackDate(VdbDaysToDate(thursday), thursdayYear, month, day);
  const int64_t firstOfYear = VdbDateToDays(VdbPackDate(thursdayYear, 1, 1));
  // Counting whole weeks from January 1 of the Thursday's year: a Thursday 0..6 days into the year
  // is week 1.
  return static_cast<int>((thursday - firstOfYear) / 7) + 1;
}

std::u16string_view VdbWeekDayName(int weekDay) {
  static constexpr std::u16string_view kNames[] = {
      u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"};
  // Any number outside 1..7 yields an empty name rather than an out-of-range read.
  return weekDay >= 1 && weekDay <= 7 ? kNames[weekDay - 1] : std::u16string_view();
}

void VdbComputeDataFunction(const TVdbDataFunc& function,
                            std::span<const TVdbDataValue* const> values,
                            std::span<const TVdbDataType* const> types, TVdbDataValue& result,
                            const TVdbDataType& resultType) {
  const size_t count = values.size();
  auto number = [&](size_t i) { return VdbValueAsDouble(*types[i], *values[i]); };
  // Missing trailing arguments fall back to the given default, so optional parameters such as the
  // digit count of HexStr need no separate check.
  auto integer = [&](size_t i, int64_t missing) {
    return i < count ? VdbValueAsInteger(*types[i], *values[i]) : missing;
  };
  auto text = [&](size_t i) { return VdbValueAsText(*types[i], *values[i]); };
  auto stamp = [&](size_t i) { return VdbValueAsTimeStamp(*types[i], *values[i]); };
  auto setText = [&](std::u16string_view t) { resultType.SetWideString(result, t); };
  int year = 0;
  int month = 0;
  int day = 0;
  switch (function.FId) {
    case dfiSin:
      return resultType.SetDouble(result, std::sin(number(0)));
    case dfiCos:
      return resultType.SetDouble(result, std::cos(number(0)));
    case dfiAtan:
      return resultType.SetDouble(result, std::atan(number(0)));
    case dfiAscii: {
      const std::u16string t = text(0);
      // Returns the first UTF-16 code unit, or 0 for an empty string.
      return resultType.SetInteger(result, t.empty() ? 0 : t.front());
    }
    case dfiPos: {
      // The first argument is searched in the second; the position is 1-based and 0 means not
      // found.
      const size_t at = text(1).find(text(0));
      return resultType.SetInteger(result,
                                   at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1);
    }
    case dfiScan:
      return resultType.SetInteger(result, CountOccurrences(text(0), text(1)));
    case dfiLeftStr:
    case dfiRightStr: {
      const std::u16string t = text(0);
      // n is clamped to 0..length, so substr never goes out of range: RightStr("abc", 5) gives
      // "abc".
      const auto n = static_cast<size_t>(
          std::clamp<int64_t>(integer(1, 0), 0, static_cast<int64_t>(t.size())));
      return setText(function.FId == dfiLeftStr ? t.substr(0, n) : t.substr(t.size() - n));
    }
    case dfiFillStr: {
      std::u16string t = text(0);
      const int64_t n = std::min<int64_t>(integer(1, 0), TVdbStringType::kMaxWideLength);
      // Pads with spaces up to n, capped at the wide string maximum; a longer text is never cut.
      if (static_cast<int64_t>(t.size()) < n) t.resize(static_cast<size_t>(n), u' ');
      return setText(t);
    }
    case dfiHexStr:
      // Without a second argument the digit count is 1, which pads nothing.
      return setText(HexText(static_cast<uint64_t>(integer(0, 0)), integer(1, 1)));
    case dfiYear:
    case dfiMonth:
    case dfiDay:
      VdbUnpackDate(stamp(0).Date, year, month, day);
      return resultType.SetInteger(result, function.FId == dfiYear    ? year
                                           : function.FId == dfiMonth ? month
                                                                      : day);
    case dfiWeek:
      return resultType.SetInteger(result, VdbIsoWeek(stamp(0).Date));
    case dfiWeekDayNo:
      return resultType.SetInteger(result, VdbIsoWeekDay(stamp(0).Date));
    case dfiDayOfWeek:
      return setText(VdbWeekDayName(VdbIsoWeekDay(stamp(0).Date)));
    case dfiHour:
      return resultType.SetInteger(result, stamp(0).Time / 3600000);
    case dfiMinute:
      return resultType.SetInteger(result, stamp(0).Time / 60000 % 60);
    case dfiSecond:
      return resultType.SetInteger(result, stamp(0).Time / 1000 % 60);
    case dfiMillisecond:
      return resultType.SetInteger(result, stamp(0).Time % 1000);
    case dfiCombineDateTime:
      // Takes the date part of the first argument and the time part of the second.
      return resultType.SetTimeStamp(result, {stamp(0).Date, stamp(1).Time});
    case dfiMakeTime: {
      const int64_t h = integer(0, 0), m = integer(1, 0), s = integer(2, 0), z = integer(3, 0);
      // Error 140 shows the four parts as given, in hour:minute:second.millisecond order.
      const int32_t ms =
          MillisecondsOfDay(h, m, s, z, kx::Format(u"%d:%d:%d.%d", {h, m, s, z}), 140);
      return resultType.SetTime(result, ms * kVdbTicksPerMillisecond);
    }
    case dfiMakeDate: {
      const int64_t y = integer(0, 0), m = integer(1, 0), d = integer(2, 0);
      return resultType.SetDate(result,
                                PackedDate(y, m, d, kx::Format(u"%d.%d.%d", {d, m, y}), 137));
    }
    case dfiMakeTimeStamp: {
      const int64_t y = integer(0, 0), mo = integer(1, 0), d = integer(2, 0);
      const int64_t h = integer(3, 0), mi = integer(4, 0), s = integer(5, 0), z = integer(6, 0);
      const std::u16string shown = kx::Format(u"%d.%d.%d %d:%d:%d.%d", {d, mo, y, h, mi, s, z});
      // The date is validated before the time, so a bad date is reported first; both checks raise
      // error 158 with the same text.
      const int32_t date = PackedDate(y, mo, d, shown, 158);
      return resultType.SetTimeStamp(result, {date, MillisecondsOfDay(h, mi, s, z, shown, 158)});
    }
    case dfiTimeStr:
      // The second argument defaults to 3 when absent and is passed on to VdbFormatTime.
      return setText(VdbFormatTime(stamp(0).Time, static_cast<int>(integer(1, 3))));
    case dfiDateStr:
      return setText(VdbFormatDate(stamp(0).Date));
    case dfiDateTimeStr: {
      const TVdbTimeStamp s = stamp(0);
      return setText(VdbFormatDate(s.Date) + u" " +
                     VdbFormatTime(s.Time, static_cast<int>(integer(1, 3))));
    }
    case dfiNewGuid:
      return resultType.SetGuid(result, NewGuid());
  }
}

}  // namespace vdb
