/*
 * Tests a memory dataset of ingredients that follows a recipe dataset through its master link. The
 * checks cover which detail rows show after each master move, edit, insert, close and reopen. The
 * fixture stores six ingredient rows under three recipe names, orders them by ingredient name and
 * matches them on equal NEV values. The tests read the detail only through Shown or RecordCount,
 * which see just the rows the cursor offers.
 */
#include <gtest/gtest.h>

#include "platform/data/memory_dataset_test_support.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

using testing::TMemoryDataSet;

class MasterDetail : public ::testing::Test {
 protected:
  MasterDetail()
      : Recipes({{u"NEV", ftString, 40}}),
        Ingredients({{u"NEV", ftString, 40}, {u"HV_NEV", ftString, 25}}),
        RecipeSource(&Recipes),
        IngredientSource(&Ingredients) {
    for (const char16_t* name : {u"Gulyás", u"Lecsó", u"Pörkölt"})
      Recipes.AddRow({std::u16string(name)});
    Add(u"Gulyás", u"hús");
    Add(u"Pörkölt", u"hagyma");
    Add(u"Gulyás", u"burgonya");
    Add(u"Pörkölt", u"hús");
    Add(u"gulyás", u"só");  // stored under another name: not Gulyás's
    Add(u"Pörkölt", u"paprika");
    // With this order Gulyás's rows read burgonya (id 3) before hús (id 1), and Pörkölt's read
    // hagyma, hús, paprika.
    Ingredients.SetIndexField(u"HV_NEV");
    Ingredients.SetMasterSource(&RecipeSource, u"NEV", u"NEV");
  }
  void Add(const char16_t* recipe, const char16_t* ingredient) {
    Ingredients.AddRow({std::u16string(recipe), std::u16string(ingredient)});
  }
  // Walks the detail from first to end collecting ingredient names, then returns to the first
  // record so later checks start from the same place.
  std::vector<std::string> Shown() {
    std::vector<std::string> names;
    for (Ingredients.First(); !Ingredients.Eof(); Ingredients.Next()) {
      names.push_back(ToUtf8(Ingredients.FieldByName(u"HV_NEV").AsString()));
    }
    Ingredients.First();
    return names;
  }

  TMemoryDataSet Recipes;
  TMemoryDataSet Ingredients;
  TDataSource RecipeSource;
  TDataSource IngredientSource;
};

TEST_F(MasterDetail, DetailFollowsEveryMoveOfTheMaster) {
  Recipes.Open();
  Ingredients.Open();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"burgonya", "hús"}));
  Recipes.Next();
  // Lecsó has no stored ingredients, so the detail is at its start and its end at once.
  EXPECT_TRUE(Ingredients.Bof() && Ingredients.Eof());
  EXPECT_EQ(Ingredients.RecordCount(), 0);
  Recipes.Next();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"hagyma", "hús", "paprika"}));
  Recipes.First();
  EXPECT_EQ(Ingredients.RecordCount(), 2);
  Recipes.Last();
  EXPECT_EQ(Ingredients.RecordCount(), 3);

  // A master with no record (empty, or a new record) shows no detail records.
  Recipes.Insert();
  // The new master record's NEV is null, and a null master value matches no detail row.
  EXPECT_EQ(Ingredients.RecordCount(), 0);
  Recipes.Cancel();
  EXPECT_EQ(Ingredients.RecordCount(), 3);

  // A change of the master field itself is followed at once.
  Recipes.First();
  Recipes.Edit();
  // The rename exists only in the master's edit buffer, yet the detail follows it before any post;
  // Cancel brings back Gulyás's two rows.
  Recipes.FieldByName(u"NEV").SetAsString(u"Pörkölt");
  EXPECT_EQ(Ingredients.RecordCount(), 3);
  Recipes.Cancel();
  EXPECT_EQ(Ingredients.RecordCount(), 2);
}

TEST_F(MasterDetail, DetailPostsItsEditBeforeTheMasterMoves) {
  Recipes.Open();
  Ingredients.Open();
  Ingredients.Edit();
  Ingredients.FieldByName(u"HV_NEV").SetAsString(u"marhahús");
  // Moving the master makes the detail post its pending edit first, so the change reaches the
  // stored row and the detail is back in browse state.
  Recipes.Next();
  EXPECT_EQ(Ingredients.State(), dsBrowse);
  // The first in the detail's order was "burgonya", the third row stored.
  EXPECT_EQ(Ingredients.StoredValue(3, u"HV_NEV"), TFieldValue{std::u16string(u"marhahús")});

  Ingredients.Insert();  // an untouched new detail record is dropped
  Recipes.Next();
  EXPECT_EQ(Ingredients.Rows().size(), 6u);
}

TEST_F(MasterDetail, ClosingTheMasterReleasesTheDetail) {
  Recipes.Open();
  Ingredients.Open();
  const int changes = Ingredients.MasterChanges();
  Recipes.Close();
  // Closing counts as one notification, and with the link inactive the detail shows all six stored
  // rows unrestricted.
  EXPECT_EQ(Ingredients.MasterChanges(), changes + 1);
  EXPECT_EQ(Ingredients.RecordCount(), 6);
  Recipes.Open();
  EXPECT_EQ(Ingredients.RecordCount(), 2);
  const int beforeSleep = Ingredients.MasterChanges();
  Recipes.DisableControls();  // while the master's controls sleep the detail is not told
  Recipes.Next();
  Recipes.Last();
  EXPECT_EQ(Ingredients.MasterChanges(), beforeSleep);
  Recipes.EnableControls();
  // The two moves made while asleep produce a single notification, and the detail follows the last
  // recipe, Pörkölt.
  EXPECT_EQ(Ingredients.MasterChanges(), beforeSleep + 1);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"hagyma", "hús", "paprika"}));
}

TEST_F(MasterDetail, CircularLinksAreRefused) {
  // Each attempt closes a loop: Recipes following its own detail's source, Ingredients following
  // its own source, or Ingredients' master source switched over to Ingredients.
  for (const auto& link : std::vector<std::function<void()>>{
           [&] { Recipes.SetMasterSource(&IngredientSource, u"NEV", u"NEV"); },
           [&] { Ingredients.SetMasterSource(&IngredientSource, u"NEV", u"NEV"); },
           [&] { RecipeSource.SetDataSet(&Ingredients); }}) {
    try {
      link();
      ADD_FAILURE();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"Circular datalinks are not allowed");
    }
  }
  EXPECT_EQ(Recipes.GetDataSource(), nullptr);
  EXPECT_EQ(Ingredients.GetDataSource(), &RecipeSource);
  EXPECT_EQ(RecipeSource.DataSet(), &Recipes);
}

}  // namespace
}  // namespace kx::data
