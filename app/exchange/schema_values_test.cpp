/*
 * Checks the schema value conversions against fixed texts and in both directions. The cases cover
 * minutes to ISO durations and back, energy texts in kilocalories and kilojoules, and description
 * paragraphs and their stored form.
 */
#include "app/exchange/schema_values.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(SchemaValuesTest, DurationsBothWays) {
  EXPECT_EQ(IsoDurationOf(90), "PT1H30M");
  EXPECT_EQ(IsoDurationOf(45), "PT45M");
  EXPECT_EQ(IsoDurationOf(120), "PT2H");
  EXPECT_EQ(IsoDurationOf(0), "PT0M");
  // The boundary values around one hour must survive the round trip unchanged.
  for (int minutes : {0, 1, 59, 60, 61, 150, 999}) {
    EXPECT_EQ(DurationMinutes(IsoDurationOf(minutes)), minutes) << minutes;
  }
  const struct {
    const char* text;
    std::optional<int> minutes;
  } cases[] = {
      {"PT1H30M", 90},
      {"PT90M", 90},
      {"pt20m", 20},
      {"P1DT2H", 1560},
      {"PT1H30M0S", 90},
      {"PT1.5H", 90},
      {"PT1,5H", 90},
      {"PT30S", 1},
      {"PT29S", 0},
      {"P0DT0H45M", 45},
      {" PT5M ", 5},
      {"P1W", 10080},
      {"PT", std::nullopt},
      {"P1Y", std::nullopt},
      {"P2M", std::nullopt},
      {"PT1H2D", std::nullopt},
      {"30 perc", std::nullopt},
      {"", std::nullopt},
      {"PT99999999999H", std::nullopt},
  };
  // The failing cases include a bare "PT", years, months, a day after T, plain words, empty text,
  // and a duration far past kLongestDuration.
  for (const auto& c : cases) EXPECT_EQ(DurationMinutes(c.text), c.minutes) << c.text;
}

TEST(SchemaValuesTest, EnergyInKilocaloriesAndKilojoules) {
  const struct {
    const char* text;
    std::optional<int> calories;
  } cases[] = {
      {"320 kcal", 320},
      {"320", 320},
      {"320 calories", 320},
      {"320 Cal", 320},
      {"1340 kJ", 320},
      {"320,4 kcal", 320},
      {"320.5 kcal", 321},
      {"320kcal", 320},
      {"320 kcal / 1340 kJ", 320},
      {"sok", std::nullopt},
      {"320 g", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(EnergyCalories(c.text), c.calories) << c.text;
  EXPECT_EQ(EnergyText(520), "520 kcal");
}

TEST(SchemaValuesTest, DescriptionParagraphsAndBack) {
  // The program's own form: lines ending in CR LF, an empty line between paragraphs.
  const std::u16string stored = u"Első bekezdés\r\nmásodik sora.\r\n\r\nMásodik bekezdés.\r\n";
  const std::vector<std::u16string> paragraphs = DescriptionParagraphs(stored);
  EXPECT_EQ(paragraphs,
            (std::vector<std::u16string>{u"Első bekezdés\nmásodik sora.", u"Második bekezdés."}));
  // The stored form must come back byte for byte from its own paragraphs.
  EXPECT_EQ(DescriptionOf(paragraphs), stored);
  // Other forms give the same paragraphs, and so come back in the program's form.
  EXPECT_EQ(DescriptionParagraphs(u"\n  Első bekezdés  \nmásodik sora.\n \n\n\rMásodik bekezdés."),
            paragraphs);
  // No paragraphs give an empty description.
  EXPECT_EQ(DescriptionOf({}), u"");
}

}  // namespace
}  // namespace kx
