/*
 * Google Test checks for the calendar arithmetic and for the text conversions under the default
 * Hungarian settings. Moment builds the expected values from encoded date and time parts, and the
 * cases compare parsed text with them, including round trips through DateTimeToStr.
 */
#include "platform/data/text_conversions.h"

#include <gtest/gtest.h>

#include "platform/os/text.h"

namespace kx::data {
namespace {

// An invalid part records a test failure but still returns a combined value, so the test goes on.
TDateTime Moment(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  TDateTime date, time;
  EXPECT_TRUE(TryEncodeDate(y, m, d, date));
  EXPECT_TRUE(TryEncodeTime(h, n, s, ms, time));
  return CombineDateTime(date, time);
}

TEST(DateTime, CalendarAndTimeStamps) {
  // Day 0 is 30 December 1899; 1 January 1900 is day 2, so 1 March 1900 is 2 + 31 + 28 = 61.
  EXPECT_EQ(Moment(1899, 12, 30).Value, 0);
  EXPECT_EQ(Moment(1900, 3, 1).Value, 61);
  // Before day 0 the time adds to the size of the value: day -1 at 06:00 is -1.25, not -0.75.
  EXPECT_EQ(Moment(1899, 12, 29, 6).Value, -1.25);
  const TDateTimeParts p = DecodeDateTime(Moment(2024, 2, 29, 23, 59, 59, 999));
  EXPECT_EQ((std::vector<int>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond}),
            (std::vector<int>{2024, 2, 29, 23, 59, 59, 999}));
  // Whole days from 1 January of the year 1 as day 1; milliseconds exactly.
  EXPECT_EQ(DateTimeToTimeStamp(Moment(1, 1, 1)).Date, 1);
  // Time stamps count days with 1 January of the year 1 as day 1, and 1899-12-30 is day 693594.
  EXPECT_EQ(DateTimeToTimeStamp(Moment(1899, 12, 30)).Date, 693594);
  const TTimeStamp stamp = DateTimeToTimeStamp(Moment(9999, 12, 31, 12, 0, 0, 1));
  // Noon is 12 × 3,600,000 = 43,200,000 ms, plus the one millisecond.
  EXPECT_EQ(stamp.Time, 43200001);
  EXPECT_EQ(TimeStampToDateTime(stamp), Moment(9999, 12, 31, 12, 0, 0, 1));

  TDateTime unused;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, unused));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, unused));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, unused));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 1, unused));
  // 24:00:00.000 is accepted, but any moment after it is not.
  EXPECT_TRUE(TryEncodeTime(24, 0, 0, 0, unused));
}

TEST(TextConversions, DatesAndTimesInHungarianSettings) {
  const TDateTime moment = Moment(2024, 3, 5, 9, 7, 3, 45);
  EXPECT_EQ(DateToStr(moment), u"2024.03.05.");
  EXPECT_EQ(TimeToStr(moment), u"09:07:03");
  EXPECT_EQ(DateTimeToStr(moment), u"2024.03.05. 09:07:03");
  // DateOf leaves midnight, so DateTimeToStr writes no time.
  EXPECT_EQ(DateTimeToStr(DateOf(moment)), u"2024.03.05.");
  // The quoted 'at' is copied as it is; single letters give unpadded numbers, and zzz pads 45 to
  // "045".
  EXPECT_EQ(FormatDateTime(u"d.m.yy 'at' h:n:s.zzz", moment), u"5.3.24 at 9:7:3.045");

  struct Case {
    const char16_t* text;
    bool ok;
    TDateTime expected;
  };
  const Case dates[] = {
      {u"2024.03.05.", true, Moment(2024, 3, 5)},
      {u" 2024-3-5 ", true, Moment(2024, 3, 5)},
      {u"24.3.5", true, Moment(2024, 3, 5)},
      {u"99.12.31", true, Moment(1999, 12, 31)},
      {u"2023.02.29.", false, {}},
      {u"2024.03", false, {}},
      {u"2024.03.05x", false, {}},
      {u"", false, {}},
  };
  for (const Case& c : dates) {
    TDateTime result;
    EXPECT_EQ(TryStrToDate(c.text, result), c.ok) << ToUtf8(c.text);
    if (c.ok) {
      EXPECT_EQ(result, c.expected);
    }
  }
  TFormatSettings dayFirst;
  dayFirst.ShortDateFormat = u"dd.mm.yyyy";
  TDateTime result;
  // The day-first format changes which number is read as the year.
  ASSERT_TRUE(TryStrToDate(u"05.03.2024", result, dayFirst));
  EXPECT_EQ(result, Moment(2024, 3, 5));

  ASSERT_TRUE(TryStrToTime(u"9:07", result));
  // A time alone lies on day zero.
  EXPECT_EQ(result, TimeOf(Moment(1899, 12, 30, 9, 7)));
  ASSERT_TRUE(TryStrToTime(u"23:59:59.5", result));
  EXPECT_EQ(DecodeDateTime(result).Millisecond, 500);
  EXPECT_FALSE(TryStrToTime(u"25:00", result));
  ASSERT_TRUE(TryStrToDateTime(u"2024.03.05. 14:05:09", result));
  EXPECT_EQ(result, Moment(2024, 3, 5, 14, 5, 9));
  ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(Moment(2001, 1, 2, 3, 4, 5)), result));
  EXPECT_EQ(result, Moment(2001, 1, 2, 3, 4, 5));
}

TEST(TextConversions, Numbers) {
  EXPECT_EQ(FloatToStr(12.5), u"12,5");
  // 15 significant digits round 0.30000000000000004 to "0,3".
  EXPECT_EQ(FloatToStr(0.1 + 0.2), u"0,3");
  EXPECT_EQ(FloatToStr(-3), u"-3");
  EXPECT_EQ(FloatToStr(1e20), u"1E+20");

  struct Case {
    const char16_t* text;
    bool ok;
    double expected;
  };
  const Case floats[] = {
      {u"12,5", true, 12.5}, {u" 12.5 ", true, 12.5}, {u"-1,5E3", true, -1500}, {u"+7", true, 7},
      {u"+-7", false, 0},    {u"1,2,3", false, 0},    {u"12 5", false, 0},      {u"inf", false, 0},
      {u"", false, 0},       {u"1e999", false, 0},
  };
  for (const Case& c : floats) {
    double value = 0;
    EXPECT_EQ(TryStrToFloat(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.expected);
    }
  }
  int64_t value = 0;
  EXPECT_TRUE(TryStrToInt64(u" -42 ", value));
  EXPECT_EQ(value, -42);
  EXPECT_TRUE(TryStrToInt64(u"9223372036854775807", value));
  // One more than the int64 maximum overflows and fails.
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", value));
  EXPECT_FALSE(TryStrToInt64(u"1,0", value));
  EXPECT_FALSE(TryStrToInt64(u"+-1", value));
  EXPECT_FALSE(TryStrToInt64(u"", value));
}

}  // namespace
}  // namespace kx::data
