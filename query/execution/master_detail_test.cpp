// The recipe register's master and detail: Recept_hv linked to Recept by NEV, walked
// through the query executor, also after another program changed the current recipe's
// ingredients.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/cursor.h"
#include "engine/cursor/cursor_test_support.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_dir.h"
#include "query/execution/link_executor.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Recept: 1 ID, 2 NEV, 3 ETELTIP. Recept_hv: 1 NEV, 2 HV_NEV, 3 HV_MENNY.
constexpr int kRecipeName = 2;
// Column numbers of Recept_hv, counted from 1 as in the comment above; kName and kRecipeName both
// name the NEV column of their own table.
constexpr int kName = 1;
constexpr int kIngredientName = 2;
// 1000 recipes; recipe i gets i % 8 + 1 ingredients, so 125 recipes each have 1 to 8 of them, 4500
// ingredient records in all.
constexpr int kRecipes = 1000;
// The link expression given to SetLink: the detail's NEV equal to the master's NEV.
constexpr std::u16string_view kLink = u"$Recept_hv[$NEV]=$Recept[$NEV]";

// A nullable wide-string column with Hungarian collation, the same collation Create gives both
// tables.
TVdbColumnRequest Text(std::u16string name, int32_t length) {
  TVdbColumnRequest column = StringColumn(std::move(name), length, dtWideString, coNullable);
  column.CollationName = u"Hungarian";
  return column;
}

// Recipe i's name carries i zero-padded to four digits, e.g. 517 gives "Rakott krumpli ő0517", so
// every recipe name is distinct.
std::u16string RecipeName(int i) {
  return kx::Format(u"Rakott krumpli ő%04d", {i});
}

// Opens the register in a session of its own, with the executor for links.
struct TRegister {
  // Manager is declared before Session and so is built first; Links and Query already exist when
  // the body runs, and the query services are set before the database opens.
  explicit TRegister(const std::u16string& dir) : Session(Manager) {
    Session.Initialize(1);
    Query.Links = &Links;
    Session.Services().SetQueryServices(&Query);
    // If the database fails to open, Recipes and Ingredients stay 0 and the cursor opens that
    // follow are expected to fail.
    if (Session.OpenDb(dir, {}) != 0) return;
    Recipes = Session.Catalog().OpenTable(u"Recept", {}, rrAll);
    Ingredients = Session.Catalog().OpenTable(u"Recept_hv", {}, rrAll);
  }
  // Appends an ingredient of a recipe through a cursor; its record number.
  int32_t AddIngredient(TVdbCursor& cursor, std::u16string_view recipe, std::u16string_view name) {
    // Any failing step answers -1; otherwise the answer is AppendConfirm's, which callers expect
    // to be a positive record number.
    if (cursor.Append() != 0 || cursor.SetFieldAsString(kName, recipe) != 0 ||
        cursor.SetFieldAsString(kIngredientName, name) != 0) {
      return -1;
    }
    return cursor.AppendConfirm();
  }

  TVdbPageManager Manager;
  TVdbLocalSession Session;
  TVdbPlanLinkExecutor Links;
  testing::TFakeQueryServices Query;
  int Recipes = 0;
  int Ingredients = 0;
};

class MasterDetailTest : public ::testing::Test {
 protected:
  MasterDetailTest() {
    {
      // A first session creates both tables and is destroyed at the end of the block, before
      // FRegister opens them again.
      TRegister setup(FDir.Dir16());
      Create(setup.Session.Catalog(), u"Recept",
             {Column(u"ID", dtAutoInc), Text(u"NEV", 50), Text(u"ETELTIP", 20)},
             {{u"NEV", u"NEV", true}});
      Create(setup.Session.Catalog(), u"Recept_hv",
             {Text(u"NEV", 50), Text(u"HV_NEV", 25), Column(u"HV_MENNY", dtInteger, coNullable)},
             {{u"NEV", u"NEV"}, {u"HV_NEV", u"HV_NEV"}});
    }
    FRegister = std::make_unique<TRegister>(FDir.Dir16());
    TVdbCursor recipes(FRegister->Session);
    TVdbCursor ingredients(FRegister->Session);
    EXPECT_GT(recipes.Open(FRegister->Recipes), 0);
    EXPECT_GT(ingredients.Open(FRegister->Ingredients), 0);
    // Recipes are appended in order 0 to 999 with only NEV set; ID is left to the AUTOINC column.
    for (int i = 0; i < kRecipes; ++i) {
      EXPECT_EQ(recipes.Append(), 0);
      recipes.SetFieldAsString(kRecipeName, RecipeName(i));
      EXPECT_GT(recipes.AppendConfirm(), 0);
    }
    // One to eight ingredients each, appended round by round so that a recipe's records lie
    // far apart.
    for (int round = 0; round < 8; ++round) {
      for (int i = 0; i < kRecipes; ++i) {
        // Recipe i takes part in rounds 0 to i % 8; e.g. recipe 517 (517 % 8 = 5) gets "hozzávaló
        // 0" to "hozzávaló 5", six records about 4500 / 8 records apart.
        if (round > i % 8) continue;
        EXPECT_GT(FRegister->AddIngredient(ingredients, RecipeName(i),
                                           kx::Format(u"hozzávaló %d", {round})),
                  0);
      }
    }
  }

  static void Create(TVdbCatalog& catalog, std::u16string name,
                     std::vector<TVdbColumnRequest> columns,
                     std::vector<TVdbIndexRequest> indexes) {
    TVdbTableCreation creation;
    creation.StorageName = std::move(name);
    creation.CollationName = u"Hungarian";
    creation.Columns = std::move(columns);
    creation.Indexes = std::move(indexes);
    ASSERT_EQ(testing::CreateCatalogTable(catalog, std::move(creation)), 0);
  }

  // The ingredients of every recipe in NEV index order (equal names by record number),
  // read by a plain walk over the whole table.
  std::map<std::u16string, std::vector<int32_t>> IngredientsByRecipe() {
    std::map<std::u16string, std::vector<int32_t>> result;
    // The base table is read directly, with no cursor or link, so the expectation does not depend
    // on the link executor.
    TVdbAccessor all(*FRegister->Session.Catalog().GetBaseTable(FRegister->Ingredients));
    for (int32_t recNo = all.First(); recNo > 0; recNo = all.Next()) {
      std::u16string recipe;
      all.GetAsString(kName, recipe);
      result[recipe].push_back(recNo);
    }
    return result;
  }
  // Record numbers from First onward; a non-positive answer ends the walk.
  static std::vector<int32_t> Walk(TVdbCursor& cursor) {
    std::vector<int32_t> seen;
    for (int32_t r = cursor.First(); r > 0; r = cursor.Next()) seen.push_back(r);
    return seen;
  }

  kx::testing::TempDir FDir;
  std::unique_ptr<TRegister> FRegister;
};

TEST_F(MasterDetailTest, EachRecipeShowsExactlyItsIngredientsAlsoAfterAnotherProgramChangedThem) {
  // Computed once from the whole table, before any link is set.
  const auto expected = IngredientsByRecipe();
  TVdbCursor master(FRegister->Session);
  TVdbCursor detail(FRegister->Session);
  ASSERT_GT(master.Open(FRegister->Recipes, u"VCLTable_For_Recept"), 0);
  ASSERT_GT(detail.Open(FRegister->Ingredients, u"VCLTable_For_Recept_hv"), 0);
  ASSERT_EQ(master.SetIndex(u"NEV"), 0);
  ASSERT_EQ(detail.SetIndex(u"NEV"), 0);
  int walked = 0;
  // Every master record is visited in NEV order; walked counts them and must reach all 1000.
  for (int32_t recNo = master.First(); recNo > 0; recNo = master.Next(), ++walked) {
    // The link keeps the detail's own sort order (NEV); on failure the session's last error
    // message is shown.
    ASSERT_EQ(detail.SetLink(master.TableHdl(), recNo, kLink, detail.Sorting()), 0)
        << kx::ToUtf8(FRegister->Session.Services().LastErrorMsg());
    std::u16string name;
    master.Accessor().GetAsString(kRecipeName, name);
    // The detail must show exactly its recipe's records, in NEV order with equal names by record
    // number, and report the same count.
    ASSERT_EQ(Walk(detail), expected.at(name)) << kx::ToUtf8(name);
    ASSERT_EQ(detail.RecordCount(), static_cast<int32_t>(expected.at(name).size()));
  }
  EXPECT_EQ(walked, kRecipes);

  // The current recipe: another program deletes one of its ingredients and adds two.
  const std::u16string recipe = RecipeName(517);  // six ingredients
  bool exact = true;
  // An otherwise empty record with only NEV set serves as the search key for LocateKey on the NEV
  // index.
  const std::vector<uint8_t> key = [&] {
    TVdbBaseTable& table = master.Table();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    table.InitRecord(record.data(), false);
    table.ColumnAccess().SetWideString(record.data(), kRecipeName, recipe);
    return record;
  }();
  const int32_t current = master.LocateKey(u"NEV", key.data(), 0, exact);
  ASSERT_GT(current, 0);
  // The detail is linked to that recipe and holds its six ingredients before the change.
  ASSERT_EQ(detail.SetLink(master.TableHdl(), current, kLink, u"NEV"), 0);
  ASSERT_EQ(detail.RecordCount(), 6);
  const std::u16string dir = FDir.Dir16();
  // The child opens its own register on the same directory; each failing step returns its own code
  // from 1 to 5, and 0 means every step succeeded.
  ASSERT_EQ(kx::testing::RunInChild([&] {
              TRegister other(dir);
              TVdbCursor ingredients(other.Session);
              if (ingredients.Open(other.Ingredients) <= 0) return 1;
              if (ingredients.SetIndex(u"NEV") != 0) return 2;
              std::vector<uint8_t> search(static_cast<size_t>(ingredients.RecordSize()));
              ingredients.Table().InitRecord(search.data(), false);
              ingredients.Table().ColumnAccess().SetWideString(search.data(), kName, recipe);
              bool found = true;
              // Locating by NEV lands on the recipe's first ingredient in NEV order, the lowest
              // record number, which round 0 appended: "hozzávaló 0".
              if (ingredients.LocateKey(u"NEV", search.data(), 0, found) <= 0) return 3;
              if (ingredients.DeleteRecord() != 0) return 4;
              for (const char16_t* name : {u"tejföl", u"kolbász"}) {
                if (other.AddIngredient(ingredients, recipe, name) <= 0) return 5;
              }
              return 0;
            }),
            0);
  // The parent's detail cursor is refreshed after the child's changes and is expected to answer 1.
  EXPECT_EQ(detail.Refresh(true), 1);
  const std::vector<int32_t> after = IngredientsByRecipe().at(recipe);
  // 6 - 1 + 2 = 7 records.
  EXPECT_EQ(after.size(), 7u);
  // The refreshed link must match a fresh read of the table, including the two new records.
  EXPECT_EQ(Walk(detail), after);
  std::vector<std::u16string> names;
  for (int32_t r = detail.First(); r > 0; r = detail.Next()) {
    detail.Accessor().GetAsString(kIngredientName, names.emplace_back());
  }
  // The deleted record was "hozzávaló 0", and each added ingredient appears exactly once.
  EXPECT_EQ(std::count(names.begin(), names.end(), u"hozzávaló 0"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"kolbász"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"tejföl"), 1);
}

}  // namespace
}  // namespace vdb
