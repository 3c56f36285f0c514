#pragma once

#include <compare>
#include <cstdint>

namespace kx::data {

// A moment as date-time fields carry it: days since 30 December 1899 in the whole part,
// the time of day as a fraction of a day. A date has no fraction, a time no whole part.
// Before that day the whole part is negative and the fraction still counts forward from
// midnight (-1.25 is 29 December 1899 06:00). Values cover the years 1 to 9999; times
// are kept to the millisecond.
struct TDateTime {
  double Value = 0;

  friend auto operator<=>(const TDateTime&, const TDateTime&) = default;
};

inline constexpr int32_t kMsPerDay = 86400000;

// A date-time split into its calendar parts.
struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

// The date (at midnight) or time of day (on day 0); false for parts out of range
// (years 1..9999, hours 0..23; 24:00:00.000 is accepted as the end of a day).
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
// A date and a time of day joined into one moment.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// The calendar parts of a moment, with the time rounded to the millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);
// The whole day (the date at midnight) and the time of day of a moment.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// The calendar day of a moment and the milliseconds since its midnight, and back:
// whole days count from 1 January of the year 1 (day 1), as stored dates often do.
struct TTimeStamp {
  int32_t Date = 0;
  int32_t Time = 0;
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(TTimeStamp stamp);

}  // namespace kx::data
