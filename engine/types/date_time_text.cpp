/*
 * Converts calendar dates, times of day and time stamps to and from text, and converts packed
 * dates to and from a linear day count. Packed dates are split into year, month and day by
 * division, checked against the Gregorian calendar, and mapped to day numbers with an era-based
 * calculation, so callers can add days and pack the result again. The parsers read every digit run
 * through ReadNumber and return false on failure, setting their output only on success. The
 * formatters write fixed-width, zero-padded fields through kx::Format.
 */
#include "engine/types/date_time_text.h"

#include <array>

#include "platform/os/format.h"

namespace vdb {

namespace {

constexpr int kMaxDigits = 9;  // keeps every field inside 32 bits

// Reads a run of 1..9 decimal digits at pos; false when there is none or it is longer.
bool ReadNumber(std::u16string_view text, size_t& pos, int& value, int* digits = nullptr) {
  const size_t start = pos;
  int result = 0;
  while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
    // The check comes before the digit is added, so a tenth digit makes the whole read fail; on
    // that failure pos has already moved past nine digits.
    if (pos - start >= kMaxDigits) return false;
    result = result * 10 + (text[pos] - u'0');
    ++pos;
  }
  // An empty run fails, so a missing field such as the middle of "12..2020", or a leading sign, is
  // rejected; on any failure value and digits keep their old contents.
  if (pos == start) return false;
  value = result;
  if (digits != nullptr) *digits = static_cast<int>(pos - start);
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Expects month 1..12, because the array is indexed by month - 1; VdbIsValidDate calls this only
  // after its month checks pass, through the short-circuit &&.
  return month == 2 && VdbIsLeapYear(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

}  // namespace

void VdbUnpackDate(int32_t packed, int& year, int& month, int& day) {
  // Day takes the low 5 bits, month the next 4 and year the rest; e.g. 2024-03-15 packs to
  // 1036399, and 1036399/512 = 2024, (1036399/32)%16 = 3, 1036399%32 = 15.
  year = packed / 512;
  month = (packed / 32) % 16;
  day = packed % 32;
}

bool VdbIsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool VdbIsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool VdbIsValidPackedDate(int32_t packed) {
  // The range test alone is not enough, because packed values inside the bounds can still hold
  // month 0 or 13..15, or a day of 0 or past the month's end.
  if (packed < kVdbMinDate || packed > kVdbMaxDate) return false;
  int year = 0;
  int month = 0;
  int day = 0;
  VdbUnpackDate(packed, year, month, day);
  return VdbIsValidDate(year, month, day);
}

int64_t VdbDateToDays(int32_t packed) {
  int year = 0;
  int month = 0;
  int day = 0;
  VdbUnpackDate(packed, year, month, day);
  // Days from civil (proleptic Gregorian), counted from 0001-01-01.
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = y / 400;
  const int64_t yearOfEra = y - era * 400;
  // Maps March..February to the day offset inside the shifted year using the 153/5 month-length
  // pattern; e.g. March gives 0 and April gives (153 + 2) / 5 = 31.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the number of days in 400 Gregorian years; subtracting 306, the days from 1 March of
  // year 0 to 1 January of year 1, makes 0001-01-01 day 0.
  return era * 146097 + dayOfEra - 306;
}

int32_t VdbDaysToDate(int64_t days) {
  // Adds back the 306-day shift, so z counts from 0000-03-01, the start of the March-based year.
  const int64_t z = days + 306;
  // This is floor division for negative z, so days before 0000-03-01 fall into era -1 instead of
  // being truncated toward zero.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // mp is the March-based month 0..11; e.g. day 0 gives z 306, mp 10, then day 1, month 1 and year
  // 1.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return VdbPackDate(year, month, day);
}

bool VdbParseDate(std::u16string_view text, int32_t& packed) {
  // The separator is chosen by whether it appears anywhere in the text: '.' comes before '/', and
  // '-' is the default. All separators must then be that one character, so "1.2/3" fails at the
  // '/'.
  char16_t separator = u'-';
  if (text.find(u'.') != std::u16string_view::npos) {
    separator = u'.';
  } else if (text.find(u'/') != std::u16string_view::npos) {
    separator = u'/';
  }
  int fields[3] = {};
  int digits[3] = {};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != separator) return false;
      ++pos;
    }
    if (!ReadNumber(text, pos, fields[i], &digits[i])) return false;
  }
  if (pos != text.size()) return false;
  // Positions of day, month and year among the three fields.
  const int dayField = separator == u'.' ? 0 : (separator == u'/' ? 1 : 2);
  const int monthField = separator == u'.' ? 1 : (separator == u'/' ? 0 : 1);
  const int yearField = separator == u'-' ? 0 : 2;
  const int day = fields[dayField];
  const int month = fields[monthField];
  int year = fields[yearField];
  const int yearDigits = digits[yearField];
  // Only the digit count matters: "0024" stays year 24, "24" becomes 2024, "95" becomes 1995 and
  // "00" becomes 2000.
  if (yearDigits <= 2) year += year < 30 ? 2000 : 1900;
  if (!VdbIsValidDate(year, month, day)) return false;
  packed = VdbPackDate(year, month, day);
  return true;
}

std::u16string VdbFormatDate(int32_t packed) {
  if (packed == 0) return {};
  int year = 0;
  int month = 0;
  int day = 0;
  VdbUnpackDate(packed, year, month, day);
  // Day and month get two digits and the year four; e.g. 1036399 formats as "15.03.2024".
  return kx::Format(u"%.2d.%.2d.%.4d", {day, month, year});
}

bool VdbParseTime(std::u16string_view text, int32_t& milliseconds) {
  size_t pos = 0;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int millis = 0;
  // Later fields are optional but must come in order; a separator with no digits after it, as in
  // "12:", fails.
  if (!ReadNumber(text, pos, hours)) return false;
  if (pos < text.size() && text[pos] == u':') {
    ++pos;
    if (!ReadNumber(text, pos, minutes)) return false;
    if (pos < text.size() && text[pos] == u':') {
      ++pos;
      if (!ReadNumber(text, pos, seconds)) return false;
      if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        if (!ReadNumber(text, pos, millis)) return false;
      }
    }
  }
  // With no suffix the 24-hour rules apply; 24 passes only with every smaller field zero, which
  // gives 86400000 ms.
  if (pos == text.size()) {
    const bool regular = hours <= 23 && minutes <= 59 && seconds <= 59 && millis < 1000;
    const bool midnight = hours == 24 && minutes == 0 && seconds == 0 && millis == 0;
    if (!regular && !midnight) return false;
  } else {
    const std::u16string_view rest = text.substr(pos);
    // The rest must be exactly one blank followed by AM or PM in any letter case; extra spaces or
    // any other suffix fail.
    if (rest.size() != 3 || rest[0] != u' ' || (rest[2] != u'M' && rest[2] != u'm')) return false;
    const bool am = rest[1] == u'A' || rest[1] == u'a';
    const bool pm = rest[1] == u'P' || rest[1] == u'p';
    if (!am && !pm) return false;
    if (hours < 1 || hours > 12 || minutes >= 60 || seconds >= 60 || millis >= 1000) return false;
    // 12 AM becomes hour 0 and 12 PM stays 12, while 1..11 PM add 12; e.g. "7:30 PM" gives
    // 19*3600000 + 30*60000 = 70200000 ms.
    if (hours == 12) hours = 0;
    if (pm) hours += 12;
  }
  milliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
  return true;
}

std::u16string VdbFormatTime(int32_t milliseconds, int precision) {
  // Hours are not taken modulo 24, so 86400000 (24:00) formats as "24:00:00.000".
  const int hours = milliseconds / 3600000;
  const int minutes = milliseconds / 60000 % 60;
  const int seconds = milliseconds / 1000 % 60;
  const int millis = milliseconds % 1000;
  // Lower precisions drop the smaller fields without rounding; any precision other than 1..3
  // includes milliseconds.
  switch (precision) {
    case 1:
      return kx::Format(u"%.2d", {hours});
    case 2:
      return kx::Format(u"%.2d:%.2d", {hours, minutes});
    case 3:
      return kx::Format(u"%.2d:%.2d:%.2d", {hours, minutes, seconds});
    default:
      return kx::Format(u"%.2d:%.2d:%.2d.%.3d", {hours, minutes, seconds, millis});
  }
}

bool VdbParseTimeStamp(std::u16string_view text, TVdbTimeStamp& stamp) {
  // '_' is looked for first, so a blank is used as the split only when the text has no '_'.
  size_t split = text.find(u'_');
  if (split == std::u16string_view::npos) split = text.find(u' ');
  int32_t date = 0;
  int32_t time = 0;
  // When the part before the split is not a date, as "7:30" in "7:30 PM", the whole text is tried
  // as a time and then as a date. A valid date followed by a time that does not parse fails
  // outright.
  if (split != std::u16string_view::npos && VdbParseDate(text.substr(0, split), date)) {
    if (!VdbParseTime(text.substr(split + 1), time)) return false;
  } else if (VdbParseTime(text, time)) {
    date = kVdbMinDate;
  } else if (!VdbParseDate(text, date)) {
    return false;
  }
  stamp.Date = date;
  stamp.Time = time;
  return true;
}

std::u16string VdbFormatTimeStamp(const TVdbTimeStamp& stamp) {
  // A zero date with a nonzero time still goes on; VdbFormatDate(0) is empty, so the text starts
  // with "_".
  if (stamp.Date == 0 && stamp.Time == 0) return {};
  return VdbFormatDate(stamp.Date) + u"_" + VdbFormatTime(stamp.Time, 4);
}

}  // namespace vdb
