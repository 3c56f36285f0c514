#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/types/data_value.h"

namespace vdb {

// Packed dates: year * 512 + month * 32 + day; 0 means no date.
constexpr int32_t VdbPackDate(int year, int month, int day) {
  return year * 512 + month * 32 + day;
}
constexpr int32_t kVdbMinDate = VdbPackDate(1, 1, 1);       // 545
constexpr int32_t kVdbMaxDate = VdbPackDate(9999, 12, 31);  // 5119903
constexpr int32_t kVdbMillisecondsPerDay = 86400000;

void VdbUnpackDate(int32_t packed, int& year, int& month, int& day);
bool VdbIsLeapYear(int year);
// A real calendar day of the years 1 to 9999 (Gregorian calendar throughout).
bool VdbIsValidDate(int year, int month, int day);
bool VdbIsValidPackedDate(int32_t packed);
// Days since 0001-01-01 and back, for date arithmetic.
int64_t VdbDateToDays(int32_t packed);
int32_t VdbDaysToDate(int64_t days);

// Date text: "d.m.y" when it contains ".", else "m/d/y" when it contains "/", else
// "y-m-d". A year of at most two digits below 30 means 20xx, otherwise 19xx. Anything
// else, an impossible day or trailing characters give false.
bool VdbParseDate(std::u16string_view text, int32_t& packed);
// "dd.mm.yyyy"; "" for 0.
std::u16string VdbFormatDate(int32_t packed);

// Time text: hours[:minutes[:seconds[.milliseconds]]], each a run of digits (".5" is
// 5 ms), in 24-hour form up to 23:59:59.999 or exactly 24:00, or followed by " AM" or
// " PM" with hours 1..12. Gives milliseconds of the day.
bool VdbParseTime(std::u16string_view text, int32_t& milliseconds);
// By precision: 1 "hh", 2 "hh:nn", 3 "hh:nn:ss", 4 "hh:nn:ss.zzz".
std::u16string VdbFormatTime(int32_t milliseconds, int precision);

// Time stamp text: date and time separated by "_" or a blank; a time alone gets the date
// 0001-01-01, a date alone the time 00:00.
bool VdbParseTimeStamp(std::u16string_view text, TVdbTimeStamp& stamp);
// Date text, "_", time with milliseconds; "" when both parts are 0.
std::u16string VdbFormatTimeStamp(const TVdbTimeStamp& stamp);

}  // namespace vdb
