// A table component following a master dataset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset/components/components_test_support.h"
#include "dataset/components/vdb_table.h"
#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/memory_dataset_test_support.h"

namespace kx::dataset {
namespace {

using testing::ComponentsFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MessageOf;

class MasterDetailTest : public ComponentsFixture {
 protected:
  MasterDetailTest() {
    TVdbTable& recipes = OpenTable(u"Recept", u"NEV");
    AddRecord(recipes, {{u"NEV", u"Lecsó"}});
    AddRecord(recipes, {{u"NEV", u"Gulyásleves"}});
    AddRecord(recipes, {{u"NEV", u"Zserbó"}});
    TVdbTable& ingredients = OpenTable(u"Recept_hv", u"NEV");
    struct Row {
      const char16_t* recipe;
      const char16_t* name;
    } rows[] = {{u"Gulyásleves", u"Marhahús"}, {u"Lecsó", u"Paprika"},
                {u"Gulyásleves", u"Burgonya"}, {u"Lecsó", u"Paradicsom"},
                {u"Gulyásleves", u"Hagyma"},   {u"Lecsó", u"Hagyma"}};
    for (const Row& row : rows)
      AddRecord(ingredients, {{u"NEV", row.recipe}, {u"HV_NEV", row.name}});
    ingredients.Close();
    FRecipes = &recipes;
    FRecipeSource.SetDataSet(FRecipes);
  }
  // The ingredients table linked to the recipes as the data module links them.
  TVdbTable& Ingredients(const std::u16string& index = u"HV_NEV") {
    TVdbTable& table = MakeTable(u"Recept_hv", index);
    table.SetMasterSource(&FRecipeSource);
    table.SetMasterFields(u"NEV");
    table.Open();
    return table;
  }
  void Show(const char16_t* recipe) {
    ASSERT_TRUE(FRecipes->FindKey({data::TFieldValue{std::u16string(recipe)}}));
  }

  TVdbTable* FRecipes = nullptr;
  data::TDataSource FRecipeSource;
};

TEST_F(MasterDetailTest, TheDetailShowsTheCurrentMastersRecordsAndFollowsEveryMove) {
  TVdbTable& ingredients = Ingredients();
  EXPECT_EQ(ingredients.MasterLinkText(), u"$Recept_hv[$NEV]=$Recept[$NEV]");
  FRecipes->First();  // Gulyásleves
  EXPECT_THAT(Values(ingredients, u"HV_NEV"), ElementsAre(u"Burgonya", u"Hagyma", u"Marhahús"));
  EXPECT_EQ(ingredients.RecordCount(), 3);
  FRecipes->Next();  // Lecsó
  EXPECT_THAT(Values(ingredients, u"HV_NEV"), ElementsAre(u"Hagyma", u"Paprika", u"Paradicsom"));
  FRecipes->Next();  // Zserbó: none
  EXPECT_TRUE(ingredients.IsEmpty());
  EXPECT_EQ(ingredients.RecordCount(), 0);
  Show(u"Lecsó");
  EXPECT_EQ(ingredients.RecordCount(), 3);
}

TEST_F(MasterDetailTest, RecordsAddedToTheDetailTakeTheMastersKey) {
  TVdbTable& ingredients = Ingredients();
  Show(u"Zserbó");
  ingredients.Insert();
  EXPECT_EQ(ingredients.FieldByName(u"NEV").AsString(), u"Zserbó");
  ingredients.FieldByName(u"HV_NEV").SetAsString(u"Dió");
  ingredients.Post();
  AddRecord(ingredients, {{u"NEV", u"Zserbó"}, {u"HV_NEV", u"Cukor"}});
  EXPECT_THAT(Values(ingredients, u"HV_NEV"), ElementsAre(u"Cukor", u"Dió"));
  // Deleting every ingredient of the recipe, as the deletion window does.
  ingredients.First();
  while (!ingredients.Eof()) ingredients.Delete();
  EXPECT_TRUE(ingredients.IsEmpty());
  Show(u"Lecsó");
  EXPECT_EQ(ingredients.RecordCount(), 3);
}

// A grid on the recipes keeps several of them in buffers: the recipes' cursor stands on the
// last one read, not on the current recipe.
TEST_F(MasterDetailTest, ADetailBesideAMasterGridFollowsTheCurrentMasterRecord) {
  data::TDataLink grid;
  grid.SetBufferCount(10);
  grid.SetDataSource(&FRecipeSource);
  TVdbTable& ingredients = Ingredients();
  FRecipes->First();  // Gulyásleves
  EXPECT_THAT(Values(ingredients, u"HV_NEV"), ElementsAre(u"Burgonya", u"Hagyma", u"Marhahús"));
  ingredients.Insert();
  EXPECT_EQ(ingredients.FieldByName(u"NEV").AsString(), u"Gulyásleves");
  ingredients.FieldByName(u"HV_NEV").SetAsString(u"Kömény");
  ingredients.Post();
  EXPECT_THAT(Values(ingredients, u"HV_NEV"),
              ElementsAre(u"Burgonya", u"Hagyma", u"Kömény", u"Marhahús"));
  grid.SetDataSource(nullptr);
}

TEST_F(MasterDetailTest, AnEmptyOrClosedMasterLeavesTheDetailEmptyOrUnrestricted) {
  TVdbTable& ingredients = Ingredients();
  FRecipes->EmptyTable();
  EXPECT_TRUE(ingredients.IsEmpty());
  AddRecord(*FRecipes, {{u"NEV", u"Lecsó"}});
  EXPECT_EQ(ingredients.RecordCount(), 3);
  FRecipes->Close();
  EXPECT_TRUE(ingredients.Active());
  EXPECT_EQ(ingredients.RecordCount(), 6);
  FRecipes->Open();
  EXPECT_EQ(ingredients.RecordCount(), 3);
}

TEST_F(MasterDetailTest, CircularLinksAreRefused) {
  TVdbTable& ingredients = Ingredients();
  data::TDataSource ingredientSource(&ingredients);
  EXPECT_EQ(MessageOf([&] { FRecipes->SetMasterSource(&ingredientSource); }),
            "tbl_Recept: Circular datalinks are not allowed");
  EXPECT_EQ(FRecipes->MasterSource(), nullptr);
}

TEST_F(MasterDetailTest, AMasterOfAnotherKindRestrictsTheDetailByACondition) {
  data::testing::TMemoryDataSet master({{u"RECEPT", data::ftString, 40}});
  master.AddRow({data::TFieldValue{std::u16string(u"Lecsó")}});
  master.AddRow({data::TFieldValue{}});
  master.Open();
  data::TDataSource source(&master);
  TVdbTable& ingredients = MakeTable(u"Recept_hv", u"HV_NEV");
  ingredients.SetMasterSource(&source);
  EXPECT_EQ(MessageOf([&] { ingredients.Open(); }),
            "tbl_Recept_hv: You need to define a value for MasterFields");
  EXPECT_FALSE(ingredients.Active());
  ingredients.SetDetailFields(u"NEV");
  ingredients.SetMasterFields(u"RECEPT");
  ingredients.Open();
  EXPECT_THAT(Values(ingredients, u"HV_NEV"), ElementsAre(u"Hagyma", u"Paprika", u"Paradicsom"));
  ingredients.Insert();
  EXPECT_EQ(ingredients.FieldByName(u"NEV").AsString(), u"Lecsó");
  ingredients.Cancel();
  master.Next();  // a null key: no record
  EXPECT_TRUE(ingredients.IsEmpty());
}

}  // namespace
}  // namespace kx::dataset
