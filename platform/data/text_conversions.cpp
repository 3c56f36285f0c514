/*
 * Writes dates, times and numbers as text and reads them back, using format settings that default
 * to one process-wide store. Reading a date or time first splits the trimmed text into runs of
 * digits and rejects any character that is not an accepted separator. The first three numbers are
 * taken as year, month and day in the order ShortDateFormat names them, and any numbers after them
 * as a time. Writing walks a format string, turning runs of format letters into padded numbers and
 * copying everything else.
 */
#include "platform/data/text_conversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/text.h"

namespace kx::data {
namespace {

TFormatSettings& DefaultSettingsStore() {
  // A function-local static is built on first use with the Hungarian settings; every caller shares
  // it by reference, and setting new defaults overwrites it in place.
  static TFormatSettings settings = TFormatSettings::Hungarian();
  return settings;
}

void AppendNumber(std::u16string& out, int value, int digits) {
  std::u16string text = FromUtf8(std::to_string(value));
  // Pads with leading zeros but never cuts: 7 with 2 digits gives "07", while 12345 with 4 digits
  // stays "12345".
  if (static_cast<int>(text.size()) < digits) out.append(digits - text.size(), u'0');
  out += text;
}

// Length of the run of `c` starting at `pos`, compared case-insensitively.
size_t RunLength(std::u16string_view format, size_t pos, char16_t c) {
  size_t n = 0;
  while (pos + n < format.size() && (format[pos + n] | 0x20) == c) ++n;
  return n;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The numbers of a text with where each began and how many digits it had; false when the
// text holds a character that is neither a digit nor a separator we accept.
struct TNumberToken {
  // At most nine digits, so that it fits in an int.
  int Value;
  // The number of digits as written, leading zeros included; a year needs it, and a fraction of a
  // second is scaled by it.
  int Digits;
};

bool SplitNumbers(std::u16string_view text, std::vector<TNumberToken>& numbers) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (IsDigit(text[pos])) {
      int value = 0, digits = 0;
      while (pos < text.size() && IsDigit(text[pos])) {
        // Only the first nine digits are accumulated, so int never overflows; a longer run is
        // rejected below.
        if (digits < 9) value = value * 10 + (text[pos] - u'0');
        ++digits;
        ++pos;
      }
      if (digits > 9) return false;
      numbers.push_back({value, digits});
    } else {
      const char16_t c = text[pos];
      // Any other character, letters included, fails the whole parse; 'T' lets a date and time be
      // joined as in "2024-03-05T14:05".
      if (c != u'.' && c != u'/' && c != u'-' && c != u':' && c != u' ' && c != u',' && c != u'_' &&
          c != u'T') {
        return false;
      }
      ++pos;
    }
  }
  return true;
}

int ExpandYear(const TNumberToken& token) {
  // The digit count decides: "24" becomes 2024, "50" becomes 1950, and "024" stays the year 24.
  if (token.Digits > 2) return token.Value;
  return token.Value < 50 ? 2000 + token.Value : 1900 + token.Value;
}

// The positions of year, month and day in the date format (0, 1, 2 in order of appearance).
void DateOrder(std::u16string_view format, int& yearAt, int& monthAt, int& dayAt) {
  yearAt = monthAt = dayAt = -1;
  int next = 0;
  for (char16_t c : format) {
    const char16_t lower = c | 0x20;
    // Only the first letter of each kind counts, so "dd.mm.yyyy" gives day 0, month 1, year 2.
    if (lower == u'y' && yearAt < 0) yearAt = next++;
    if (lower == u'm' && monthAt < 0) monthAt = next++;
    if (lower == u'd' && dayAt < 0) dayAt = next++;
  }
  // A format that lacks any of the three letters falls back to year, month, day.
  if (yearAt < 0 || monthAt < 0 || dayAt < 0) yearAt = 0, monthAt = 1, dayAt = 2;
}

bool DateFromTokens(const std::vector<TNumberToken>& numbers, const TFormatSettings& settings,
                    TDateTime& result) {
  int yearAt, monthAt, dayAt;
  DateOrder(settings.ShortDateFormat, yearAt, monthAt, dayAt);
  // Callers check that there are at least three numbers before calling this.
  return TryEncodeDate(ExpandYear(numbers[yearAt]), numbers[monthAt].Value, numbers[dayAt].Value,
                       result);
}

// Hours, minutes, seconds and a fraction of a second from numbers[first...].
bool TimeFromTokens(const std::vector<TNumberToken>& numbers, size_t first, TDateTime& result) {
  const size_t count = numbers.size() - first;
  if (count < 1 || count > 4) return false;
  // Missing parts are 0, so "9" alone is 09:00:00.
  auto part = [&](size_t i) { return i < count ? numbers[first + i].Value : 0; };
  int ms = 0;
  if (count == 4) {
    const TNumberToken& fraction = numbers[first + 3];
    double scaled = fraction.Value;
    // The fraction is divided by ten once per digit: ".5" gives 0.5, which is 500 ms, and ".045"
    // gives 0.045, which is 45 ms.
    for (int i = 0; i < fraction.Digits; ++i) scaled /= 10;
    ms = static_cast<int>(std::lround(scaled * 1000));
    // A fraction that rounds up to a whole second, such as .9996, is rejected instead of being
    // carried into the next second.
    if (ms == 1000) return false;
  }
  return TryEncodeTime(part(0), part(1), part(2), ms, result);
}

}  // namespace

const TFormatSettings& DefaultFormatSettings() {
  return DefaultSettingsStore();
}

void SetDefaultFormatSettings(const TFormatSettings& settings) {
  DefaultSettingsStore() = settings;
}

std::u16string TrimSpaces(std::u16string_view text) {
  // Only the space character is trimmed; tabs and other blanks stay and then fail the parse.
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u' ');
  return std::u16string(text.substr(first, last - first + 1));
}

std::u16string FormatDateTime(std::u16string_view format, TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::u16string out;
  size_t pos = 0;
  while (pos < format.size()) {
    const char16_t c = format[pos];
    if (c == u'\'' || c == u'"') {
      const size_t end = format.find(c, pos + 1);
      // A quote with no closing quote copies the rest of the format as literal text.
      const size_t stop = end == std::u16string_view::npos ? format.size() : end;
      out.append(format.substr(pos + 1, stop - pos - 1));
      pos = stop + 1;
      continue;
    }
    const char16_t lower = c | 0x20;
    // Only letters start a run; every other character goes to the default branch and is copied.
    const size_t run = (lower >= u'a' && lower <= u'z') ? RunLength(format, pos, lower) : 0;
    switch (run > 0 ? lower : u'\0') {
      case u'y':
        // Four or more y's print the full year and use up four letters; a run of 2 or 3 uses up at
        // most two, so "yyy" prints the two-digit year twice.
        if (run >= 4) {
          AppendNumber(out, p.Year, 4);
          pos += 4;
        } else {
          AppendNumber(out, p.Year % 100, 2);
          pos += std::min<size_t>(run, 2);
        }
        continue;
      case u'm':
      case u'd':
      case u'h':
      case u'n':
      case u's': {
        // 'm' is always the month; minutes use 'n'.
        const int value = lower == u'm'   ? p.Month
                          : lower == u'd' ? p.Day
                          : lower == u'h' ? p.Hour
                          : lower == u'n' ? p.Minute
                                          : p.Second;
        AppendNumber(out, value, run >= 2 ? 2 : 1);
        // At most two letters are used up per part, so "ddd" prints the day as "05" and then as
        // "5".
        pos += std::min<size_t>(run, 2);
        continue;
      }
      case u'z':
        AppendNumber(out, p.Millisecond, run >= 3 ? 3 : 1);
        // Only "zzz" is padded to three digits, so 45 ms prints as "045".
        pos += run >= 3 ? 3 : 1;
        continue;
      default:
        // Letters outside the format set are copied in their original case.
        out += c;
        ++pos;
    }
  }
  return out;
}

std::u16string DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, value);
}

std::u16string TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.LongTimeFormat, value);
}

std::u16string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  std::u16string text = DateToStr(value, settings);
  // Time is the millisecond of the day, so 0 means midnight and only the date is written.
  if (DateTimeToTimeStamp(value).Time != 0) text += u" " + TimeToStr(value, settings);
  return text;
}

bool TryStrToDate(std::u16string_view text, TDateTime& result, const TFormatSettings& settings) {
  std::vector<TNumberToken> numbers;
  // A date must hold exactly three numbers, so a date followed by a time is rejected here.
  if (!SplitNumbers(TrimSpaces(text), numbers) || numbers.size() != 3) return false;
  return DateFromTokens(numbers, settings, result);
}

bool TryStrToTime(std::u16string_view text, TDateTime& result) {
  std::vector<TNumberToken> numbers;
  if (!SplitNumbers(TrimSpaces(text), numbers)) return false;
  return TimeFromTokens(numbers, 0, result);
}

bool TryStrToDateTime(std::u16string_view text, TDateTime& result,
                      const TFormatSettings& settings) {
  std::vector<TNumberToken> numbers;
  if (!SplitNumbers(TrimSpaces(text), numbers) || numbers.size() < 3) return false;
  TDateTime date, time;
  if (!DateFromTokens(numbers, settings, date)) return false;
  // With exactly three numbers the time part is skipped.
  if (numbers.size() > 3 && !TimeFromTokens(numbers, 3, time)) return false;
  result = CombineDateTime(date, time);
  return true;
}

std::u16string FloatToStr(double value, const TFormatSettings& settings, int precision) {
  char buffer[64];
  // %G drops trailing zeros and turns to an exponent once the exponent reaches the precision: 1e20
  // at 15 digits gives "1E+20".
  std::snprintf(buffer, sizeof buffer, "%.*G", precision, value);
  std::u16string text = FromUtf8(buffer);
  for (char16_t& c : text) {
    if (c == u'.') c = settings.DecimalSeparator;
  }
  return text;
}

bool TryStrToFloat(std::u16string_view text, double& result, const TFormatSettings& settings) {
  std::string ascii = ToUtf8(TrimSpaces(text));
  // Only a separator that fits in one ASCII byte can be matched in the UTF-8 text; points are left
  // as they are, so both separators are read.
  if (settings.DecimalSeparator < 0x80) {
    for (char& c : ascii) {
      if (c == static_cast<char>(settings.DecimalSeparator)) c = '.';
    }
  }
  // The character list rules out "inf", "nan" and inner spaces before from_chars sees the text.
  if (ascii.empty() || ascii.find_first_not_of("0123456789+-.eE") != std::string::npos) {
    return false;
  }
  // from_chars does not take a leading '+', so it is skipped here, and a '-' right after it is
  // rejected so that "+-7" fails.
  const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
  const char* end = ascii.data() + ascii.size();
  if (begin != ascii.data() && begin != end && *begin == '-') return false;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // Overflow such as "1e999" fails through ec; the isfinite check guards the result once more.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
  result = value;
  return true;
}

bool TryStrToInt64(std::u16string_view text, int64_t& result) {
  const std::string ascii = ToUtf8(TrimSpaces(text));
  if (ascii.empty()) return false;
  const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
  const char* end = ascii.data() + ascii.size();
  // A lone "+" or "+-1" fails; from_chars reports out of range for "9223372036854775808".
  if (begin == end || (begin != ascii.data() && *begin == '-')) return false;
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return false;
  result = value;
  return true;
}

}  // namespace kx::data
