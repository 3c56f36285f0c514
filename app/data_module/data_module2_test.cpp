/*
 * Checks the data module's component setup without opening anything, then checks that the
 * ingredient table follows the recipe table over a sample recipe database. The first test switches
 * to an empty temporary directory so the database location can be compared with the working
 * directory. The second opens the database first and then each table in TablesInOpeningOrder.
 */
#include "app/data_module/data_module2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/testing/window_test.h"
#include "platform/os/text.h"

namespace kx {
namespace {

using testing::TRecipeDirectory;
using testing::TScopedWorkingDirectory;

TEST(DataModule2Test, CreationNamesTheComponentsAndTheWorkingDirectoryAndOpensNothing) {
  kx::testing::TempDir dir;
  TScopedWorkingDirectory working(dir.Path());
  TDataModule2 module;

  const dataset::TVdbDatabase& database = module.VdbDatabase1;
  EXPECT_EQ(database.Name(), u"VdbDatabase1");
  EXPECT_EQ(database.DatabaseName(), u"VdbDatabase1");
  EXPECT_EQ(database.Location(), FromUtf8(std::filesystem::current_path().string()));
  EXPECT_EQ(database.DatabaseType(), dataset::dbtDirectory);
  EXPECT_FALSE(database.Exclusive());
  EXPECT_FALSE(database.ReadOnly());
  EXPECT_EQ(database.FlushMode(), dataset::tfmDefault);
  EXPECT_EQ(database.IndexPageSize(), 4096);
  EXPECT_EQ(database.BlobBlockSize(), 512);
  EXPECT_FALSE(database.Connected());

  struct Expected {
    const char16_t* name;
    const char16_t* table;
    const char16_t* index;
    const char16_t* source;
  };
  // Listed in the order TablesInOpeningOrder returns, so entry i matches tables[i] and sources[i];
  // each source name is the table name with "tbl_" replaced by "dsr_".
  const Expected expected[] = {
      {u"tbl_Config", u"Config", u"A", u"dsr_Config"},
      {u"tbl_M_Naplo", u"M_Naplo", u"DAT", u"dsr_M_Naplo"},
      {u"tbl_T_Eteltip", u"Eteltip", u"ETELTIP", u"dsr_T_Eteltip"},
      {u"tbl_T_Jalapa", u"Jalapa", u"JALAPA", u"dsr_T_Jalapa"},
      {u"tbl_Recept", u"Recept", u"NEV", u"dsr_Recept"},
      {u"tbl_Recept_hv", u"Recept_hv", u"NEV", u"dsr_Recept_hv"},
      {u"tbl_Recept_hv_tmp", u"Recept_hv_tmp", u"HV_NEV", u"dsr_Recept_hv_tmp"},
  };
  const data::TDataSource* const sources[] = {
      &module.dsr_Config, &module.dsr_M_Naplo,   &module.dsr_T_Eteltip,    &module.dsr_T_Jalapa,
      &module.dsr_Recept, &module.dsr_Recept_hv, &module.dsr_Recept_hv_tmp};
  const auto tables = module.TablesInOpeningOrder();
  for (size_t i = 0; i < tables.size(); ++i) {
    const dataset::TVdbTable& table = *tables[i];
    SCOPED_TRACE(ToUtf8(expected[i].name));
    EXPECT_EQ(table.Name(), expected[i].name);
    EXPECT_EQ(table.DatabaseName(), u"VdbDatabase1");
    EXPECT_EQ(table.TableName(), expected[i].table);
    EXPECT_EQ(table.IndexName(), expected[i].index);
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(sources[i]->Name(), expected[i].source);
    EXPECT_EQ(sources[i]->DataSet(), &table);
    // Only the ingredient table has a master: every other table must have no master source and an
    // empty master field list.
    const bool detail = &table == &module.tbl_Recept_hv;
    EXPECT_EQ(table.MasterSource(), detail ? &module.dsr_Recept : nullptr);
    EXPECT_EQ(table.MasterFields(), detail ? u"NEV" : u"");
  }
}

// Walking the recipes in name order, the ingredients follow: exactly those stored under
// the current recipe's name, as many as its HVALOSZ says.
TEST(DataModule2Test, TheIngredientsFollowTheCurrentRecipe) {
  TRecipeDirectory dir;
  TDataModule2 module;
  // TRecipeDirectory has already made its temporary directory the working directory, so the module
  // created after it finds the sample database there.
  module.VdbDatabase1.Open();
  for (dataset::TVdbTable* table : module.TablesInOpeningOrder()) table->Open();

  dataset::TVdbTable& recipes = module.tbl_Recept;
  dataset::TVdbTable& ingredients = module.tbl_Recept_hv;
  int recipeCount = 0;
  int ingredientCount = 0;
  std::u16string previous;
  // Recipes come in the order of the NEV index: each must differ from the one before, the walk
  // must start at "Almás rétes" and end at "Zserbó".
  for (recipes.First(); !recipes.Eof(); recipes.Next()) {
    const std::u16string name = recipes.FieldByName(u"NEV").AsString();
    SCOPED_TRACE(ToUtf8(name));
    if (recipeCount == 0) {
      EXPECT_EQ(name, u"Almás rétes");
    }
    EXPECT_NE(name, previous);
    previous = name;
    int count = 0;
    // No filter is set here, so the detail link alone must limit the ingredients to the current
    // recipe's; each inner walk restarts from that recipe's first ingredient.
    for (ingredients.First(); !ingredients.Eof(); ingredients.Next()) {
      EXPECT_EQ(ingredients.FieldByName(u"NEV").AsString(), name);
      ++count;
    }
    EXPECT_GT(count, 0);
    EXPECT_EQ(recipes.FieldByName(u"HVALOSZ").AsInteger(), count);
    ++recipeCount;
    ingredientCount += count;
  }
  EXPECT_EQ(previous, u"Zserbó");
  EXPECT_GE(recipeCount, 40);
  // Guards against a sample too small to prove anything: at least 40 recipes, with more than three
  // ingredients each on average.
  EXPECT_GT(ingredientCount, recipeCount * 3);
}

}  // namespace
}  // namespace kx
