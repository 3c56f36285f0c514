#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/date_time.h"

namespace kx::data {

// How numbers, dates and times are written as text and read back.
//
// Date and time formats are made of these parts; any other character is written as it
// is, and text in single or double quotes is written without the quotes:
//   yyyy  four-digit year     yy  two-digit year
//   mm    two-digit month     m   month
//   dd    two-digit day       d   day
//   hh    two-digit hour      h   hour
//   nn    two-digit minute    n   minute
//   ss    two-digit second    s   second
//   zzz   three-digit millisecond    z  millisecond
struct TFormatSettings {
  char16_t DecimalSeparator = u',';
  std::u16string ShortDateFormat = u"yyyy.mm.dd.";
  std::u16string LongTimeFormat = u"hh:nn:ss";

  // The program's settings: Hungarian (decimal comma, "2024.03.15." and "14:05:09").
  static TFormatSettings Hungarian() { return {}; }
};

// The process's settings, used where no other settings are given. Change them only at
// start-up, before other threads read them.
const TFormatSettings& DefaultFormatSettings();
void SetDefaultFormatSettings(const TFormatSettings& settings);

std::u16string FormatDateTime(std::u16string_view format, TDateTime value);
// The date in ShortDateFormat; the time in LongTimeFormat; a moment as both, separated by a
// space, the time left out when it is midnight.
std::u16string DateToStr(TDateTime value,
                         const TFormatSettings& settings = DefaultFormatSettings());
std::u16string TimeToStr(TDateTime value,
                         const TFormatSettings& settings = DefaultFormatSettings());
std::u16string DateTimeToStr(TDateTime value,
                             const TFormatSettings& settings = DefaultFormatSettings());

// Reading dates and times: the numbers of the text are taken in the order in which
// ShortDateFormat names year, month and day, whatever separates them; a two-digit year
// below 50 is in the 2000s, otherwise in the 1900s. A time is hours, then optionally
// minutes, seconds and a fraction of a second (".5" is 500 ms). A date-time is a date
// followed by an optional time. Spaces around the text do not count. False when the text
// is not such a value or names a day or time that does not exist.
bool TryStrToDate(std::u16string_view text, TDateTime& result,
                  const TFormatSettings& settings = DefaultFormatSettings());
bool TryStrToTime(std::u16string_view text, TDateTime& result);
bool TryStrToDateTime(std::u16string_view text, TDateTime& result,
                      const TFormatSettings& settings = DefaultFormatSettings());

// Up to `precision` significant digits, no trailing zeros, the settings' decimal separator,
// an exponent ("1E+20") only where the plain form would be too long.
std::u16string FloatToStr(double value, const TFormatSettings& settings = DefaultFormatSettings(),
                          int precision = 15);
// A number in plain or exponent form with either the settings' separator or a point;
// spaces around it do not count. False for anything else, and for infinities and NaN.
bool TryStrToFloat(std::u16string_view text, double& result,
                   const TFormatSettings& settings = DefaultFormatSettings());
// A decimal whole number with an optional sign; spaces around it do not count.
bool TryStrToInt64(std::u16string_view text, int64_t& result);

// The text without leading and trailing spaces.
std::u16string TrimSpaces(std::u16string_view text);

}  // namespace kx::data
