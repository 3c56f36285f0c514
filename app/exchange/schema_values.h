#pragma once

// The values of schema.org recipes that are not plain text: durations and energy.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Longer durations are not read as numbers (they are no time a recipe means).
inline constexpr int kLongestDuration = 100'000'000;

// Minutes as an ISO 8601 duration of hours and minutes: 90 gives "PT1H30M", 45 "PT45M",
// 120 "PT2H", 0 "PT0M".
std::string IsoDurationOf(int minutes);

// The minutes of an ISO 8601 duration of weeks, days, hours, minutes and seconds
// ("PT1H30M", "PT90M", "P1DT2H", "PT1H30M0S", "PT1.5H", letter case aside), rounded to the
// nearest minute. Nothing for any other text, for years and months (whose length in
// minutes is not fixed), and for a duration past kLongestDuration minutes.
std::optional<int> DurationMinutes(std::string_view text);

// The calories of an energy content as text: a number (decimal comma or point) and an
// optional unit: kcal, cal, Cal, calories, kalória (all read as kilocalories, as food
// labels mean them), or kJ (converted, 4.184 kJ to the kilocalorie). Rounded to a whole
// number. Only the first amount counts ("320 kcal / 1340 kJ" gives 320). Nothing for a
// text without an amount in front or with another unit.
std::optional<int> EnergyCalories(std::string_view text);

// The energy as it is exported: "320 kcal".
std::string EnergyText(int calories);

// The paragraphs of a recipe's description: the blocks between empty lines (lines of
// white space only), each block's lines without white space at either end, joined by a
// line feed.
std::vector<std::u16string> DescriptionParagraphs(std::u16string_view description);

// A description made of paragraphs as the program stores one: every line (a paragraph's
// line breaks of any kind included) ends with a carriage return and a line feed, and an
// empty line stands between two paragraphs. Empty paragraphs are left out.
// DescriptionParagraphs gives the paragraphs back when they are trimmed and not empty.
std::u16string DescriptionOf(const std::vector<std::u16string>& paragraphs);

}  // namespace kx
