/*
 * Converts between calendar parts, TDateTime's double of days since 30 December 1899, and
 * TTimeStamp's day count from year one plus milliseconds. Every decoding first splits a value into
 * whole days and rounded milliseconds of the day with Split, and Join builds a double back from
 * that pair. Calendar arithmetic is done with std::chrono civil dates, with day 0 placed by a
 * fixed offset from the Unix epoch. The encoders validate the parts first and return false on
 * failure, leaving the result untouched.
 */
#include "platform/data/date_time.h"

#include <chrono>
#include <cmath>

namespace kx::data {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// 30 December 1899 counted from 1 January 1970, and from 1 January of the year 1 (day 1).
constexpr int64_t kBaseFromUnixEpoch = -25569;
constexpr int64_t kBaseFromYearOne = 693594;

// Expects parts already checked by IsValidDate. Chrono counts days from 1 January 1970, and
// subtracting the negative offset adds 25569, so 1 January 1970 gives 25569.
int64_t DaysFromBase(int y, int m, int d) {
  const sys_days days{
      year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}};
  return days.time_since_epoch().count() - kBaseFromUnixEpoch;
}

// The inverse of DaysFromBase: day 0 maps back to 30 December 1899.
year_month_day CalendarOf(int64_t daysFromBase) {
  return year_month_day{sys_days{std::chrono::days{daysFromBase + kBaseFromUnixEpoch}}};
}

// Whole days from the base and rounded milliseconds of the day, carrying a time that
// rounds up to midnight into the next day.
void Split(TDateTime value, int64_t& days, int64_t& ms) {
  // Truncation toward zero keeps the day for negative values too: -1.25 gives days -1 and a
  // fraction of 0.25, which fabs reads as 21600000 ms (06:00).
  const double whole = std::trunc(value.Value);
  days = static_cast<int64_t>(whole);
  ms = std::llround(std::fabs(value.Value - whole) * kMsPerDay);
  // A fraction within half a millisecond of a full day rounds to kMsPerDay and becomes midnight of
  // the next day. For a negative value ++days moves toward zero: -1.9999999999 gives days 0 and ms
  // 0.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++days;
  }
}

// Mirrors Split: for negative days the fraction is subtracted so that it still counts forward from
// midnight, so days -1 with 21600000 ms gives -1.25.
TDateTime Join(int64_t days, int64_t ms) {
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  return TDateTime{days >= 0 ? static_cast<double>(days) + fraction
                             : static_cast<double>(days) - fraction};
}

}  // namespace

bool IsValidDate(int y, int m, int d) {
  // Years outside 1 to 9999 and non-positive parts are rejected before chrono checks the day
  // against the month's length, so 29 February passes only in leap years.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}
      .ok();
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  // 24:00:00.000 is the only valid time with hour 24, and it encodes as a whole day, 1.0.
  if (hour == 24) return minute == 0 && second == 0 && millisecond == 0;
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

bool TryEncodeDate(int y, int m, int d, TDateTime& result) {
  if (!IsValidDate(y, m, d)) return false;
  result = TDateTime{static_cast<double>(DaysFromBase(y, m, d))};
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (!IsValidTime(hour, minute, second, millisecond)) return false;
  // Computed in 64 bits: 13:30 gives 48600000 ms, which is 0.5625 of a day.
  const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  result = TDateTime{static_cast<double>(ms) / kMsPerDay};
  return true;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
  int64_t days, unused, ms;
  // Only the date's time of day is dropped; any whole days in time, including those carried by
  // rounding, are added.
  Split(date, days, unused);
  int64_t timeDays;
  Split(time, timeDays, ms);
  return Join(days + timeDays, ms);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  const year_month_day ymd = CalendarOf(days);
  TDateTimeParts parts;
  parts.Year = static_cast<int>(ymd.year());
  parts.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  parts.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  // Split leaves ms below kMsPerDay, so Hour stays between 0 and 23.
  parts.Hour = static_cast<int>(ms / 3600000);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms % 1000);
  return parts;
}

TDateTime DateOf(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  return TDateTime{static_cast<double>(days)};
}

TDateTime TimeOf(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  return Join(0, ms);
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  // Rounding can move the date: a value a tenth of a millisecond before midnight is stored as the
  // next day with time 0.
  return TTimeStamp{static_cast<int32_t>(days + kBaseFromYearOne), static_cast<int32_t>(ms)};
}

TDateTime TimeStampToDateTime(TTimeStamp stamp) {
  return Join(stamp.Date - kBaseFromYearOne, stamp.Time);
}

}  // namespace kx::data
