// The recipe program's data operations on a fresh recipe database with the sample recipes,
// written against the database and table components as the program's windows use them:
// start-up with the Config record, the ingredients of the current recipe, searching by name
// letter by letter, the filter window's conditions, storing, changing and deleting a recipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/schema/recipe_database.h"
#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_table.h"
#include "platform/data/data_source.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

using dataset::TVdbDatabase;
using dataset::TVdbTable;
using ::testing::ElementsAre;

// The recipe count of the fresh sample database; the tests that add or filter recipes expect to
// come back to this number.
constexpr int kSampleRecipes = 48;

// Wraps a string as a field value for the key lists given to FindKey, FindNearest and Locate.
data::TFieldValue Text(std::u16string text) {
  return data::TFieldValue{std::move(text)};
}

// The data module: the database component, the seven tables with their indexes, and the
// ingredients linked to the current recipe.
class DataModule {
 public:
  // Only configures the components; nothing is opened here, so Open must run before any table is
  // used. Recept_hv is tied to Recept through dsr_Recept on NEV and then shows only the rows whose
  // NEV equals the current recipe's.
  explicit DataModule(const std::u16string& location) {
    VdbDatabase1.SetName(u"VdbDatabase1");
    VdbDatabase1.SetDatabaseType(dataset::dbtDirectory);
    VdbDatabase1.SetIndexPageSize(4096);
    VdbDatabase1.SetBlobBlockSize(512);
    VdbDatabase1.SetLocation(location);
    Setup(tbl_Config, u"Config", u"A");
    Setup(tbl_M_Naplo, u"M_Naplo", u"DAT");
    Setup(tbl_T_Eteltip, u"Eteltip", u"ETELTIP");
    Setup(tbl_T_Jalapa, u"Jalapa", u"JALAPA");
    Setup(tbl_Recept, u"Recept", u"NEV");
    Setup(tbl_Recept_hv, u"Recept_hv", u"NEV");
    Setup(tbl_Recept_hv_tmp, u"Recept_hv_tmp", u"HV_NEV");
    dsr_Recept.SetDataSet(&tbl_Recept);
    tbl_Recept_hv.SetMasterSource(&dsr_Recept);
    tbl_Recept_hv.SetMasterFields(u"NEV");
  }
  // Tables close before the database, so a test need not close the module itself.
  ~DataModule() { Close(); }

  // The main window's show handler: the database, then the tables in their order.
  void Open() {
    // The database opens first; each table reaches it by the name given through SetDatabaseName.
    VdbDatabase1.Open();
    for (TVdbTable* table : Tables()) table->Open();
  }
  void Close() {
    for (TVdbTable* table : Tables()) table->Close();
    VdbDatabase1.Close();
  }
  // Records the program directory in Config as the main window does at every start.
  void RecordProgramDirectory(const std::u16string& dir) {
    tbl_Config.First();
    tbl_Config.SetIndexName(u"A");
    // Searches Config's index "A" for the PRDIR row: it is edited when found and inserted
    // otherwise, so repeated starts keep one PRDIR record. Field A is written in both branches,
    // which on edit only rewrites the same key.
    if (tbl_Config.FindKey({Text(u"PRDIR")})) {
      tbl_Config.Edit();
    } else {
      tbl_Config.Insert();
    }
    tbl_Config.FieldByName(u"A").SetAsString(u"PRDIR");
    tbl_Config.FieldByName(u"B").SetAsString(dir);
    tbl_Config.Post();
  }
  // The order of this list is the opening order, and Close uses the same order.
  std::vector<TVdbTable*> Tables() {
    return {&tbl_Config, &tbl_M_Naplo,   &tbl_T_Eteltip,    &tbl_T_Jalapa,
            &tbl_Recept, &tbl_Recept_hv, &tbl_Recept_hv_tmp};
  }

  TVdbDatabase VdbDatabase1;
  TVdbTable tbl_Config, tbl_M_Naplo, tbl_T_Eteltip, tbl_T_Jalapa, tbl_Recept, tbl_Recept_hv,
      tbl_Recept_hv_tmp;
  // The data source over tbl_Recept that acts as master for tbl_Recept_hv.
  data::TDataSource dsr_Recept;

 private:
  // The component name is "tbl_" plus the stored table name, so tbl_T_Eteltip is named
  // "tbl_Eteltip", not after its member.
  static void Setup(TVdbTable& table, const std::u16string& name, const std::u16string& index) {
    table.SetName(u"tbl_" + name);
    table.SetDatabaseName(u"VdbDatabase1");
    table.SetTableName(name);
    table.SetIndexName(index);
  }
};

class RecipeRegisterTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary "adatok" directory with the sample recipes and an opened
  // module, so no test sees another's changes.
  RecipeRegisterTest() {
    CreateRecipeDatabase(FDir.Path() / "adatok", true);
    FModule = std::make_unique<DataModule>(FromUtf8((FDir.Path() / "adatok").string()));
    FModule->Open();
  }

  static std::u16string Field(TVdbTable& table, const char16_t* name) {
    return table.FieldByName(name).AsString();
  }
  // Every recipe's value of a column, walked without the filter.
  std::vector<std::u16string> AllOf(const char16_t* column) {
    std::vector<std::u16string> values;
    TVdbTable& recipes = FModule->tbl_Recept;
    for (recipes.First(); !recipes.Eof(); recipes.Next()) values.push_back(Field(recipes, column));
    return values;
  }

  kx::testing::TempDir FDir;
  std::unique_ptr<DataModule> FModule;
};

// Close and Open between the two starts check that the PRDIR record was stored and that the second
// start edits it instead of adding another.
TEST_F(RecipeRegisterTest, StartingRecordsTheProgramDirectoryOnceInConfig) {
  DataModule& m = *FModule;
  EXPECT_EQ(m.tbl_Recept.RecordCount(), kSampleRecipes);
  // After opening, the current recipe is the first by the NEV index.
  EXPECT_EQ(Field(m.tbl_Recept, u"NEV"), u"Almás rétes");
  m.RecordProgramDirectory(u"/első/indítás");
  m.Close();
  m.Open();
  m.RecordProgramDirectory(u"/második/indítás");
  EXPECT_EQ(m.tbl_Config.RecordCount(), 1);
  EXPECT_TRUE(m.tbl_Config.FindKey({Text(u"PRDIR")}));
  EXPECT_EQ(Field(m.tbl_Config, u"B"), u"/második/indítás");
}

TEST_F(RecipeRegisterTest, TheIngredientsFollowTheCurrentRecipe) {
  DataModule& m = *FModule;
  int recipes = 0;
  for (m.tbl_Recept.First(); !m.tbl_Recept.Eof(); m.tbl_Recept.Next()) {
    const std::u16string name = Field(m.tbl_Recept, u"NEV");
    SCOPED_TRACE(ToUtf8(name));
    // HVALOSZ holds a recipe's ingredient count, and the detail table's count follows each move of
    // the master.
    EXPECT_EQ(m.tbl_Recept_hv.RecordCount(), m.tbl_Recept.FieldByName(u"HVALOSZ").AsInteger());
    for (m.tbl_Recept_hv.First(); !m.tbl_Recept_hv.Eof(); m.tbl_Recept_hv.Next()) {
      EXPECT_EQ(Field(m.tbl_Recept_hv, u"NEV"), name);
    }
    ++recipes;
  }
  EXPECT_EQ(recipes, kSampleRecipes);
  // Moving the master re-selects the detail, so First lands on this soup's first ingredient.
  ASSERT_TRUE(m.tbl_Recept.FindKey({Text(u"Gulyásleves")}));
  m.tbl_Recept_hv.First();
  EXPECT_EQ(Field(m.tbl_Recept_hv, u"HV_NEV"), u"Marhalábszár");
  EXPECT_EQ(m.tbl_Recept_hv.FieldByName(u"HV_MENNY").AsFloat(), 60);
  EXPECT_EQ(Field(m.tbl_Recept_hv, u"HV_MENNYE"), u"dkg");
  // Descriptions keep CR LF line ends.
  EXPECT_NE(Field(m.tbl_Recept, u"LEIRAS").find(u"\r\n"), std::u16string::npos);
}

TEST_F(RecipeRegisterTest, SearchingByNameFollowsTheLettersAsTheyAreTyped) {
  DataModule& m = *FModule;
  m.tbl_Recept.SetIndexName(u"NEV");
  // "Zsz" sorts after every name ("Zzz" would not: "Zs" is a letter after "Z").
  const std::vector<std::pair<std::u16string, std::u16string>> typed = {
      {u"C", u"Cigánypecsenye"},     {u"Cs", u"Csirkepaprikás"}, {u"Csi", u"Csirkepaprikás"},
      {u"Cs", u"Csirkepaprikás"},    {u"C", u"Cigánypecsenye"},  {u"", u"Almás rétes"},
      {u"Ű", u"Űrhajós palacsinta"}, {u"Zsz", u"Zserbó"}};
  // Each step is one keystroke: FindNearest moves to the first name at or after the typed text, so
  // "C" finds Cigánypecsenye, "Cs" jumps to Csirkepaprikás, erasing letters moves back, and the
  // empty text returns to the first name.
  for (const auto& [text, found] : typed) {
    m.tbl_Recept.FindNearest({Text(text)});
    EXPECT_EQ(Field(m.tbl_Recept, u"NEV"), found) << ToUtf8(text);
  }
  // "Cs" is a letter after "C": "Csirkepaprikás" stands after "Cukros kalács".
  m.tbl_Recept.FindNearest({Text(u"Cs")});
  // One step back from the first "Cs" name lands on the last "C" name, so "Cs" sorts after even
  // "Cu".
  m.tbl_Recept.Prior();
  EXPECT_EQ(Field(m.tbl_Recept, u"NEV"), u"Cukros kalács");
}

TEST_F(RecipeRegisterTest, TheFilterWindowsConditionsShowTheMatchingRecipes) {
  DataModule& m = *FModule;
  // Both lists are in index order and share positions, so expected counts can be computed per
  // recipe from them with each case's lambda.
  const std::vector<std::u16string> ingredients = AllOf(u"JALAPA");
  const std::vector<std::u16string> types = AllOf(u"ETELTIP");
  struct Case {
    const char16_t* condition;
    std::function<bool(const std::u16string& ingredient, const std::u16string& type)> passes;
  } cases[] = {
      {u"JALAPA='Sertéshús'", [](auto& i, auto&) { return i == u"Sertéshús"; }},
      {u"ETELTIP='Leves'", [](auto&, auto& t) { return t == u"Leves"; }},
      {u"JALAPA='Marhahús' and ETELTIP='Főétel'",
       [](auto& i, auto& t) { return i == u"Marhahús" && t == u"Főétel"; }},
      {u"ETELTIP<>'Leves'", [](auto&, auto& t) { return t != u"Leves"; }},
      {u"JALAPA=''", [](auto&, auto&) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.condition));
    int expected = 0;
    // Each passing recipe adds its bool as 1.
    for (size_t i = 0; i < ingredients.size(); ++i) expected += c.passes(ingredients[i], types[i]);
    m.tbl_Recept.SetFilter(c.condition);
    m.tbl_Recept.SetFiltered(true);
    // RecordCount counts only the records that pass the active filter.
    EXPECT_EQ(m.tbl_Recept.RecordCount(), expected);
    int walked = 0;
    for (m.tbl_Recept.First(); !m.tbl_Recept.Eof(); m.tbl_Recept.Next()) {
      EXPECT_TRUE(c.passes(Field(m.tbl_Recept, u"JALAPA"), Field(m.tbl_Recept, u"ETELTIP")));
      ++walked;
    }
    EXPECT_EQ(walked, expected);
    // Turning the filter off brings all recipes back; each case sets its own condition before
    // turning the filter on again.
    m.tbl_Recept.SetFiltered(false);
    EXPECT_EQ(m.tbl_Recept.RecordCount(), kSampleRecipes);
  }
}

TEST_F(RecipeRegisterTest, StoringChangingAndDeletingARecipeAsTheWindowsDo) {
  DataModule& m = *FModule;
  // The entry window: ingredients wait in the scratch list.
  for (const char16_t* ingredient : {u"Tojás", u"Liszt"}) {
    // The scratch table has no master, so its rows show before the recipe they belong to exists.
    m.tbl_Recept_hv_tmp.Insert();
    m.tbl_Recept_hv_tmp.FieldByName(u"HV_NEV").SetAsString(ingredient);
    m.tbl_Recept_hv_tmp.FieldByName(u"HV_MENNY").SetAsFloat(2.5);
    m.tbl_Recept_hv_tmp.Post();
  }
  m.tbl_Recept.SetIndexName(u"NEV");
  // The name must be absent, so that the insert below makes a new key.
  ASSERT_FALSE(m.tbl_Recept.FindKey({Text(u"Nokedli")}));
  m.tbl_Recept.Insert();
  m.tbl_Recept.FieldByName(u"NEV").SetAsString(u"Nokedli");
  m.tbl_Recept.FieldByName(u"ETELTIP").SetAsString(u"Köret");
  m.tbl_Recept.FieldByName(u"JALAPA").SetAsString(u"Tojás");
  // Two scratch rows give HVALOSZ 2.
  m.tbl_Recept.FieldByName(u"HVALOSZ").SetAsInteger(m.tbl_Recept_hv_tmp.RecordCount());
  m.tbl_Recept.FieldByName(u"LEIRAS").SetAsString(u"Lobogó vízbe szaggatjuk.\r\n");
  m.tbl_Recept.Post();
  // After Post, Nokedli is current, so each copied ingredient with NEV Nokedli becomes visible in
  // the detail table.
  for (m.tbl_Recept_hv_tmp.First(); !m.tbl_Recept_hv_tmp.Eof(); m.tbl_Recept_hv_tmp.Next()) {
    m.tbl_Recept_hv.Insert();
    m.tbl_Recept_hv.FieldByName(u"NEV").SetAsString(u"Nokedli");
    m.tbl_Recept_hv.FieldByName(u"HV_NEV").SetAsString(Field(m.tbl_Recept_hv_tmp, u"HV_NEV"));
    m.tbl_Recept_hv.FieldByName(u"HV_MENNY")
        .SetAsFloat(m.tbl_Recept_hv_tmp.FieldByName(u"HV_MENNY").AsFloat());
    m.tbl_Recept_hv.Post();
  }
  m.tbl_T_Jalapa.SetIndexName(u"JALAPA");
  // The ingredient joins the Jalapa lookup only when it is not already there.
  if (!m.tbl_T_Jalapa.FindKey({Text(u"Tojás")})) {
    m.tbl_T_Jalapa.Insert();
    m.tbl_T_Jalapa.FieldByName(u"JALAPA").SetAsString(u"Tojás");
    m.tbl_T_Jalapa.Post();
  }
  // The scratch table is emptied while closed and then reopened empty for the next entry.
  m.tbl_Recept_hv_tmp.Close();
  m.tbl_Recept_hv_tmp.EmptyTable();
  m.tbl_Recept_hv_tmp.Open();
  EXPECT_EQ(m.tbl_Recept_hv_tmp.RecordCount(), 0);
  EXPECT_EQ(m.tbl_Recept.RecordCount(), kSampleRecipes + 1);
  EXPECT_EQ(Field(m.tbl_Recept, u"NEV"), u"Nokedli");
  std::vector<std::u16string> copied;
  for (m.tbl_Recept_hv.First(); !m.tbl_Recept_hv.Eof(); m.tbl_Recept_hv.Next()) {
    copied.push_back(Field(m.tbl_Recept_hv, u"HV_NEV"));
  }
  // Read back as Liszt, Tojás, although Tojás went in first.
  EXPECT_THAT(copied, ElementsAre(u"Liszt", u"Tojás"));
  EXPECT_TRUE(m.tbl_T_Jalapa.FindKey({Text(u"Tojás")}));

  // The modification window.
  m.tbl_Recept.Edit();
  // Edit works on the current record, which is still Nokedli.
  m.tbl_Recept.FieldByName(u"ELKIDO").SetAsInteger(25);
  m.tbl_Recept.Post();
  EXPECT_EQ(m.tbl_Recept.FieldByName(u"ELKIDO").AsInteger(), 25);

  // The deletion window: the ingredients, then the recipe; the next one becomes current.
  m.tbl_Recept_hv.First();
  while (!m.tbl_Recept_hv.Eof()) m.tbl_Recept_hv.Delete();
  // The ingredients are deleted while Nokedli is current, because the detail shows only the
  // current recipe's rows; each Delete moves to the next row until Eof. Deleting the recipe first
  // would move the master and hide its ingredients.
  m.tbl_Recept.Delete();
  EXPECT_EQ(m.tbl_Recept.RecordCount(), kSampleRecipes);
  EXPECT_FALSE(m.tbl_Recept.FindKey({Text(u"Nokedli")}));
  m.Close();
  m.Open();
  // Without a master, Locate searches every ingredient row, so this checks after reopening that no
  // Nokedli ingredient is left.
  m.tbl_Recept_hv.SetMasterSource(nullptr);
  EXPECT_FALSE(m.tbl_Recept_hv.Locate(u"NEV", {Text(u"Nokedli")}, 0));
}

}  // namespace
}  // namespace kx
