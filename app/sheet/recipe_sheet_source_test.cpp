/*
 * Tests ReadRecipeSheet against a recipe database built for each test in a temporary directory,
 * and SheetMomentText with fixed moments. The sample holds one recipe with four ingredients and
 * every detail value set, one with no ingredients and no values, and one with quotes in its name.
 * A last test reads from an empty directory to see the error name the missing table.
 */
#include "app/sheet/recipe_sheet_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/schema/recipe_database.h"
#include "platform/data/data_errors.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

// Every sample recipe gets the same food type; everything else stays unset unless the caller fills
// it.
TSampleRecipe Recipe(std::u16string name, std::vector<TSampleIngredient> ingredients = {}) {
  TSampleRecipe recipe;
  recipe.Name = std::move(name);
  recipe.FoodType = u"Főétel";
  recipe.Ingredients = std::move(ingredients);
  return recipe;
}

std::vector<TSampleRecipe> Recipes() {
  // The salt has no quantity, to show that a null prints as an empty string.
  TSampleRecipe casserole = Recipe(u"Rakott krumpli", {{u"Burgonya", 1.5, u"kg", u"héjában főzve"},
                                                       {u"Tojás", 6, u"darab", u""},
                                                       {u"Tejföl", 0.5, u"l", u""},
                                                       {u"Só", std::nullopt, u"izlés szer.", u""}});
  casserole.MainIngredient = u"Burgonya";
  casserole.PreparationTime = 90;
  casserole.Difficulty = 2;
  casserole.Energy = 650;
  // The CRLF paragraph breaks are expected back unchanged in the sheet's preparation text.
  casserole.Description = u"Rétegezzük.\r\n\r\nSütjük 40 percig.";
  return {casserole, Recipe(u"Pirítós"),
          Recipe(u"Nagyi 'titkos' pitéje", {{u"Liszt", 25, u"dkg", u""}})};
}

class RecipeSheetSourceTest : public ::testing::Test {
 protected:
  // The database is created anew for each test, so no test sees another's data.
  RecipeSheetSourceTest() {
    const std::vector<TSampleRecipe> recipes = Recipes();
    CreateRecipeDatabase(FDir.Path(), &recipes);
  }
  testing::TempDir FDir;
};

TEST_F(RecipeSheetSourceTest, TakesTheRecipesValuesAndItsIngredientsInTheirOrder) {
  const auto sheet = ReadRecipeSheet(FDir.Path(), u"Rakott krumpli");
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(sheet->title, u"Rakott krumpli"_s);
  EXPECT_EQ(sheet->name, u"Rakott krumpli"_s);
  EXPECT_EQ(sheet->characteristicIngredient, u"Burgonya"_s);
  EXPECT_EQ(sheet->preparationTime, u"90"_s);
  EXPECT_EQ(sheet->difficulty, u"2"_s);
  EXPECT_EQ(sheet->energy, u"650"_s);
  // The four ingredient rows count toward this value, read from the recipe record's HVALOSZ
  // column.
  EXPECT_EQ(sheet->ingredientCount, u"4"_s);
  EXPECT_EQ(sheet->preparation, u"Rétegezzük.\r\n\r\nSütjük 40 percig."_s);
  ASSERT_EQ(sheet->ingredients.size(), 4u);
  const TRecipeSheetIngredient& first = sheet->ingredients[0];
  EXPECT_EQ(first.name, u"Burgonya"_s);
  EXPECT_EQ(first.unit, u"kg"_s);
  EXPECT_EQ(first.remark, u"héjában főzve"_s);
  QStringList names, quantities;
  for (const auto& ingredient : sheet->ingredients) {
    names << ingredient.name;
    quantities << ingredient.quantity;
  }
  EXPECT_EQ(names, (QStringList{u"Burgonya"_s, u"Tojás"_s, u"Tejföl"_s, u"Só"_s}));
  EXPECT_EQ(quantities[1], u"6"_s);
  EXPECT_EQ(quantities[3], QString());  // no quantity prints nothing
}

TEST_F(RecipeSheetSourceTest, ARecipeWithoutIngredientsOrWithAQuoteInItsNameGetsOnlyItsOwn) {
  const auto toast = ReadRecipeSheet(FDir.Path(), u"Pirítós");
  ASSERT_TRUE(toast.has_value());
  EXPECT_TRUE(toast->ingredients.empty());
  // Nothing was set for this recipe, so its null preparation time reads as an empty string.
  EXPECT_EQ(toast->preparationTime, QString());  // null

  // The name's quotes must not break the lookup, and the detail link must give only this recipe's
  // single ingredient.
  const auto pie = ReadRecipeSheet(FDir.Path(), u"Nagyi 'titkos' pitéje");
  ASSERT_TRUE(pie.has_value());
  ASSERT_EQ(pie->ingredients.size(), 1u);
  EXPECT_EQ(pie->ingredients[0].name, u"Liszt"_s);
}

TEST_F(RecipeSheetSourceTest, ANameNoRecipeHasIsNoSheet) {
  // "Rakott" is the start of "Rakott krumpli", yet it finds no sheet.
  EXPECT_FALSE(ReadRecipeSheet(FDir.Path(), u"Rakott").has_value());  // no partial match
  EXPECT_FALSE(ReadRecipeSheet(FDir.Path(), u"Zserbó").has_value());
}

TEST(SheetMomentTextTest, IsTheHungarianShortDateAndTheTime) {
  EXPECT_EQ(SheetMomentText(QDateTime(QDate(2026, 12, 13), QTime(14, 24, 6))),
            u"2026.12.13. 14:24:06"_s);
  EXPECT_EQ(SheetMomentText(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 3))),
            u"2024.03.05. 9:05:03"_s);
  // Midnight shows the hour as one digit: "0:00:00".
  EXPECT_EQ(SheetPrintInfo(QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0))).printedAt,
            u"2026.01.02. 0:00:00"_s);
}

TEST(RecipeSheetSourceErrorsTest, AMissingTableIsADatabaseErrorNamingIt) {
  testing::TempDir dir;
  try {
    // The directory holds no database tables, so opening Recept fails and its name must appear in
    // the message.
    ReadRecipeSheet(dir.Path(), u"Pirítós");
    FAIL() << "nothing raised";
  } catch (const data::EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"Recept"), std::u16string::npos) << ToUtf8(e.Message());
  }
}

}  // namespace
}  // namespace kx
