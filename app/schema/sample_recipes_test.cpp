/*
 * Checks the sample-recipe reader from four sides: a small hand-written text is parsed field by
 * field, a table of broken texts shows that each fault names its file and line, a missing file is
 * reported as ESampleRecipes, and the real sample file beside the test executable is checked for
 * the recipes, food types, units and names that the program and other tests rely on. The parser is
 * only called on string literals or on the copied file, so these tests need no database.
 */
#include "app/schema/sample_recipes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/schema/recipe_schema.h"
#include "platform/os/text.h"

namespace kx {
namespace {

using ::testing::HasSubstr;

// Exercises the lenient parts of the format: a comment line and a blank line before the first
// recipe, CR LF after a name, spaces around a value, a blank line among ingredients, an empty
// quantity, the largest quantity, an indented continuation line, two blank lines between
// paragraphs, a comment inside the description and a recipe with nothing but its food type.
constexpr char kTwoRecipes[] =
    "# megjegyzés\n"
    "\n"
    "### Próba leves\r\n"
    "Étel típus: Leves\n"
    "Jellemző hozzávaló:  Zöldség \n"
    "Elkészítési idő: 45\n"
    "Nehézségi fok: 1\n"
    "Energia tartalom: 0\n"
    "Hozzávalók:\n"
    "Sárgarépa | 0,5 | dkg | karikára\n"
    "\n"
    "Só | | izlés szer. |\n"
    "Liszt | 999,99 | gr |\n"
    "Elkészítés:\n"
    "Első sor\n"
    "  folytatása.\n"
    "\n"
    "\n"
    "# ez sem kerül bele\n"
    "Második bekezdés.\n"
    "### Üres\n"
    "Étel típus: Egyéb\n";

TEST(SampleRecipes, ReadsFieldsIngredientsAndParagraphs) {
  const std::vector<TSampleRecipe> recipes = ParseSampleRecipes(kTwoRecipes, "minta");
  ASSERT_EQ(recipes.size(), 2u);
  const TSampleRecipe& soup = recipes[0];
  EXPECT_EQ(soup.Name, u"Próba leves");
  EXPECT_EQ(soup.Line, 3);
  EXPECT_EQ(soup.FoodType, u"Leves");
  EXPECT_EQ(soup.MainIngredient, u"Zöldség");
  EXPECT_EQ(soup.PreparationTime, 45);
  EXPECT_EQ(soup.Difficulty, 1);
  EXPECT_EQ(soup.Energy, 0);
  ASSERT_EQ(soup.Ingredients.size(), 3u);
  EXPECT_EQ(soup.Ingredients[0].Name, u"Sárgarépa");
  EXPECT_EQ(soup.Ingredients[0].Quantity, 0.5);
  EXPECT_EQ(soup.Ingredients[0].Unit, u"dkg");
  EXPECT_EQ(soup.Ingredients[0].Remark, u"karikára");
  EXPECT_EQ(soup.Ingredients[1].Quantity, std::nullopt);
  EXPECT_EQ(soup.Ingredients[1].Unit, u"izlés szer.");
  EXPECT_EQ(soup.Ingredients[1].Remark, u"");
  EXPECT_EQ(soup.Ingredients[2].Quantity, 999.99);
  // "Első sor" and the indented "folytatása." are joined with one space. The two blank lines give
  // a single paragraph break, the "#" line is dropped, and the last paragraph also ends in CR LF.
  EXPECT_EQ(soup.Description, u"Első sor folytatása.\r\n\r\nMásodik bekezdés.\r\n");

  const TSampleRecipe& bare = recipes[1];
  EXPECT_EQ(bare.Name, u"Üres");
  EXPECT_EQ(bare.PreparationTime, std::nullopt);
  EXPECT_EQ(bare.Difficulty, std::nullopt);
  EXPECT_TRUE(bare.Ingredients.empty());
  // Without an "Elkészítés:" section the description stays empty rather than ending in CR LF.
  EXPECT_EQ(bare.Description, u"");
}

TEST(SampleRecipes, FaultsNameTheirLine) {
  const std::string head = "### Leves\nÉtel típus: Leves\n";
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"text before the first recipe", "Étel típus: Leves\n", "1. sor: az első recept"},
      {"empty name", "### \nÉtel típus: Leves\n", "1. sor: üres a recept neve"},
      {"name too long", "### " + std::string(41, 'a') + "\nÉtel típus: Leves\n",
       "1. sor: a recept neve legfeljebb 40"},
      {"same name, other case", head + "### LEVES\nÉtel típus: Leves\n",
       "3. sor: már van ilyen nevű recept (1. sor)"},
      {"no food type", "### Leves\nNehézségi fok: 2\n", "1. sor: hiányzik az étel típusa"},
      {"food type too long", "### Leves\nÉtel típus: " + std::string(21, 'x') + "\n",
       "2. sor: az étel típusa legfeljebb 20"},
      {"unknown field", head + "Ár: 100\n", "3. sor: ismeretlen mező: Ár"},
      {"field twice", head + "Étel típus: Leves\n", "3. sor: kétszer szerepel"},
      {"no colon", head + "Nehézség 3\n", "3. sor:"},
      {"time too big", head + "Elkészítési idő: 1000\n", "3. sor: hibás elkészítési idő"},
      {"negative energy", head + "Energia tartalom: -5\n", "3. sor: hibás energia tartalom"},
      {"difficulty 0", head + "Nehézségi fok: 0\n", "3. sor: hibás nehézségi fok"},
      {"three fields", head + "Hozzávalók:\nSó | 1 | gr\n", "4. sor: a hozzávaló sora négy"},
      {"nameless ingredient", head + "Hozzávalók:\n | 1 | gr |\n", "4. sor: üres a hozzávaló"},
      {"ingredient name too long", head + "Hozzávalók:\n" + std::string(26, 'a') + "| 1 | gr |\n",
       "4. sor: a hozzávaló neve legfeljebb 25"},
      {"quantity with a point", head + "Hozzávalók:\nSó | 1.5 | gr |\n", "4. sor: hibás mennyiség"},
      {"quantity of four digits", head + "Hozzávalók:\nSó | 1000 | gr |\n",
       "4. sor: hibás mennyiség"},
      {"three decimals", head + "Hozzávalók:\nSó | 1,255 | gr |\n", "4. sor: hibás mennyiség"},
      {"bare comma", head + "Hozzávalók:\nSó | , | gr |\n", "4. sor: hibás mennyiség"},
      {"unit too long", head + "Hozzávalók:\nSó | 1 | " + std::string(16, 'g') + " |\n",
       "4. sor: a mértékegység legfeljebb 15"},
      {"remark too long", head + "Hozzávalók:\nSó | 1 | gr | " + std::string(101, 'm') + "\n",
       "4. sor: a megjegyzés legfeljebb 100"},
      {"outside the memo's code page", head + "Elkészítés:\nFél ½ adag\n",
       "4. sor: az elkészítés olyan karaktert"},
      {"broken UTF-8", head + "Elkészítés:\nrossz \xC3(\n", "4. sor: a sor nem érvényes UTF-8"},
  };
  // Every case must throw. A case that parses without error is a failure of its own, named by
  // SCOPED_TRACE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseSampleRecipes(c.text, "minta.txt");
      ADD_FAILURE() << "accepted";
    } catch (const ESampleRecipes& e) {
      EXPECT_THAT(e.what(), HasSubstr(std::string("minta.txt, ") + c.expected));
    }
  }
}

// A path that cannot be opened must also surface as ESampleRecipes, not as a library exception.
TEST(SampleRecipes, AMissingFileIsReported) {
  EXPECT_THROW(ReadSampleRecipes("/nincs/ilyen/minta.txt"), ESampleRecipes);
}

// The sample file the build puts beside this test: enough real recipes of every kind,
// with names that exercise the Hungarian letters and a quote, in the units of the list.
TEST(SampleRecipes, TheSampleFileHasWhatTheProgramAndItsTestsNeed) {
  // Relies on the build having copied the sample file next to the test binary.
  const std::vector<TSampleRecipe> recipes = ReadSampleRecipes(SampleRecipesBesideExecutable());
  EXPECT_GE(recipes.size(), 40u);
  std::set<std::u16string> names;
  std::set<std::u16string> foodTypes;
  for (const TSampleRecipe& recipe : recipes) {
    SCOPED_TRACE(ToUtf8(recipe.Name));
    names.insert(recipe.Name);
    foodTypes.insert(recipe.FoodType);
    EXPECT_FALSE(recipe.MainIngredient.empty());
    // Every sample recipe fills all three optional numbers, even though the format allows them to
    // be empty.
    EXPECT_TRUE(recipe.PreparationTime && recipe.Difficulty && recipe.Energy);
    EXPECT_GE(recipe.Ingredients.size(), 3u);
    // A "\r\n\r\n" appears only between paragraphs, so each description must have at least two.
    EXPECT_NE(recipe.Description.find(u"\r\n\r\n"), std::u16string::npos) << "one paragraph";
    for (const TSampleIngredient& ingredient : recipe.Ingredients) {
      // Every unit must be one of kRecipeUnits, the list the program offers.
      EXPECT_NE(std::find(kRecipeUnits.begin(), kRecipeUnits.end(), ingredient.Unit),
                kRecipeUnits.end())
          << ToUtf8(ingredient.Name) << ": " << ToUtf8(ingredient.Unit);
    }
  }
  for (const char16_t* type : {u"Leves", u"Főétel", u"Sütemény", u"Desszert"}) {
    EXPECT_TRUE(foodTypes.contains(type)) << ToUtf8(type);
  }
  for (const char16_t* name : {u"Cukros kalács", u"Csirkepaprikás"}) {
    EXPECT_TRUE(names.contains(name)) << ToUtf8(name);
  }
  // Names must begin with the Hungarian double letters and long vowels whose sort order the search
  // tests depend on.
  for (std::u16string_view initial : {u"Cs", u"Gy", u"Sz", u"Zs", u"Ő", u"Ű"}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::u16string& n) {
      return n.starts_with(initial);
    })) << ToUtf8(initial);
  }
  // At least one name carries a single quote.
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::u16string& n) {
    return n.find(u'\'') != std::u16string::npos;
  }));
}

}  // namespace
}  // namespace kx
