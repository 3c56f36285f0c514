/*
 * Tests the making of recipe databases, each in a fresh temporary directory. Each test calls
 * CreateRecipeDatabase first and then checks the result in one of two ways. One way compares the
 * directory's files before and after with Snapshot, to prove a refused or failed call left nothing
 * behind. The other opens the tables through TDatabaseReader, which starts a local session on the
 * process-wide page manager, opens the directory as a database and walks records in index order. A
 * reader must be built only after creation has finished, and it closes the database when it goes
 * out of scope.
 */
#include "app/schema/recipe_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/schema/recipe_schema.h"
#include "engine/catalog/local_session.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/pages/page_manager.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The names and contents of the files below a directory.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keys are paths relative to dir, so snapshots taken of the same directory at two moments
  // compare equal when nothing changed.
  std::map<std::string, std::string> files;
  // Every entry gets a key, directories included, so a leftover empty subdirectory also makes two
  // snapshots differ.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), dir).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// One record read back: its columns' text forms by column name ("" for null), and the
// memo LEIRAS where the table has it.
using TRow = std::map<std::u16string, std::u16string>;

// Reads the tables of a recipe database through the engine.
class TDatabaseReader {
 public:
  explicit TDatabaseReader(const fs::path& dir)
      : FSession(std::make_unique<vdb::TVdbLocalSession>(vdb::TVdbPageManager::Instance())) {
    FSession->Initialize(1);
    // The directory path goes to the engine as UTF-16. A failed open is recorded with the engine's
    // last error message, but construction still continues.
    const int opened = FSession->OpenDb(FromUtf8(dir.string()), {});
    EXPECT_EQ(opened, 0) << ToUtf8(FSession->Services().LastErrorMsg());
  }
  ~TDatabaseReader() { FSession->CloseDb(); }

  vdb::TVdbBaseTable& Table(std::u16string_view name) {
    // A slot of 0 means this session has not opened the table yet; otherwise the open slot is
    // reused, so repeated calls do not open the table twice.
    int slot = FSession->Catalog().FindRltnIdx(name);
    if (slot == 0) slot = FSession->Catalog().OpenTable(name, {}, vdb::rrAll);
    EXPECT_GT(slot, 0) << ToUtf8(name) << ": " << ToUtf8(FSession->Services().LastErrorMsg());
    return *FSession->Catalog().GetBaseTable(slot);
  }

  // The records of a table in the order of one of its indexes.
  std::vector<TRow> Rows(std::u16string_view table, std::u16string_view index) {
    vdb::TVdbBaseTable& t = Table(table);
    const int indexNo = t.FindIndex(index);
    EXPECT_GE(indexNo, 0) << ToUtf8(index);
    std::vector<uint8_t> key(static_cast<size_t>(t.Index(indexNo).MaxKeySize()));
    std::vector<uint8_t> record(static_cast<size_t>(t.RecordSize()));
    std::vector<TRow> rows;
    int32_t keySize = 0;
    for (int32_t recNo = t.FindFirstIndexInfo(indexNo, key, keySize); recNo > 0;
         recNo = t.FindNextIndexInfo(indexNo, key, keySize)) {
      EXPECT_EQ(t.ReadRecord(recNo, record.data()), 0);
      TRow row;
      const vdb::TVdbColumnDefs& columns = t.ColumnDefs();
      for (int i = 0; i < columns.Count(); ++i) {
        std::u16string text;
        // A memo column is read through ReadMemo, and every other column as its text form. Column
        // numbers are passed as i + 1, since the engine counts them from 1 here.
        if (columns.At(i).GetColumnType() == vdb::dtMemo) {
          EXPECT_EQ(t.ReadMemo(record.data(), i + 1, text), 0);
        } else {
          EXPECT_GE(t.GetAsStringW(record.data(), i + 1, text), 0);
        }
        row[columns.At(i).GetName()] = text;
      }
      rows.push_back(std::move(row));
    }
    // Checks that the index walk reached every record of the table, not only the records the index
    // happened to hold.
    EXPECT_EQ(rows.size(), static_cast<size_t>(t.RecordCount()));
    return rows;
  }

 private:
  std::unique_ptr<vdb::TVdbLocalSession> FSession;
};

// Takes one column's values in row order; row.at throws if a row lacks the column.
std::vector<std::u16string> Column(const std::vector<TRow>& rows, const std::u16string& name) {
  std::vector<std::u16string> values;
  for (const TRow& row : rows) values.push_back(row.at(name));
  return values;
}

// The text a nullable integer column reads back as, for example 45 gives "45" and no value gives
// "", which matches how null reads.
std::u16string Number(const std::optional<int>& n) {
  return n ? FromUtf8(std::to_string(*n)) : u"";
}

TEST(RecipeDatabase, MakesTheSevenTablesWithTheirIndexesAndFilesAndNothingElse) {
  testing::TempDir dir;
  CreateRecipeDatabase(dir.Path());
  std::vector<std::string> expected;
  for (std::u16string_view name : kRecipeDatabaseFiles) expected.push_back(ToUtf8(name));
  // Besides the 18 table, index and memo files, the engine adds one control file, named after the
  // directory with the .vdbd extension.
  expected.push_back(dir.Path().filename().string() + ".vdbd");  // the engine's control file
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    present.push_back(entry.path().filename().string());
  }
  // Unordered, because directory_iterator gives no order.
  EXPECT_THAT(present, ::testing::UnorderedElementsAreArray(expected));

  const std::map<std::u16string, std::vector<std::u16string>> indexes = {
      {u"Config", {u"A"}},
      {u"M_Naplo", {u"DAT"}},
      {u"Eteltip", {u"ETELTIP"}},
      {u"Jalapa", {u"JALAPA"}},
      {u"Recept", {u"NEV", u"JALAPA"}},
      {u"Recept_hv", {u"NEV", u"HV_NEV"}},
      {u"Recept_hv_tmp", {u"NEV", u"HV_NEV"}}};
  TDatabaseReader reader(dir.Path());
  for (std::u16string_view name : kRecipeTables) {
    SCOPED_TRACE(ToUtf8(name));
    vdb::TVdbBaseTable& table = reader.Table(name);
    // Level 6 is the level RecipeTableCreations asks for every table.
    EXPECT_EQ(table.Level(), 6);
    EXPECT_EQ(table.RecordCount(), 0);
    std::vector<std::u16string> names;
    for (int i = 0; i < table.IndexCount(); ++i) names.push_back(table.Index(i).Name());
    EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(indexes.at(std::u16string(name))));
  }
}

// Every text column is a wide string under the Hungarian collation, at least as wide as
// what the windows let a user type; the numbers and the memo have their types.
TEST(RecipeDatabase, ColumnsHaveTheirTypesAndHoldTheInputLimits) {
  testing::TempDir dir;
  CreateRecipeDatabase(dir.Path());
  struct Case {
    const char16_t* table;
    const char16_t* column;
    int16_t type;
    int minWidth;
  } cases[] = {
      {u"Recept", u"NEV", vdb::dtWideString, kRecipeNameLimit},
      {u"Recept", u"ETELTIP", vdb::dtWideString, 20},
      {u"Recept", u"JALAPA", vdb::dtWideString, 20},
      {u"Recept", u"ELKIDO", vdb::dtInteger, 0},
      {u"Recept", u"ELKNF", vdb::dtInteger, 0},
      {u"Recept", u"ENERG", vdb::dtInteger, 0},
      {u"Recept", u"HVALOSZ", vdb::dtInteger, 0},
      {u"Recept", u"LEIRAS", vdb::dtMemo, 0},
      {u"Recept_hv", u"NEV", vdb::dtWideString, kRecipeNameLimit},
      {u"Recept_hv", u"HV_NEV", vdb::dtWideString, kIngredientNameLimit},
      {u"Recept_hv", u"HV_MENNY", vdb::dtFloat, 0},
      {u"Recept_hv", u"HV_MENNYE", vdb::dtWideString, kUnitLimit},
      {u"Recept_hv", u"HV_MEGJ", vdb::dtWideString, kRemarkLimit},
      {u"Recept_hv_tmp", u"HV_MEGJ", vdb::dtWideString, kRemarkLimit},
      {u"Eteltip", u"ETELTIP", vdb::dtWideString, 20},
      {u"Jalapa", u"JALAPA", vdb::dtWideString, 20},
      {u"Config", u"A", vdb::dtWideString, 5},
      {u"Config", u"B", vdb::dtWideString, 4096},
      {u"M_Naplo", u"DAT", vdb::dtWideString, 30},
      {u"M_Naplo", u"MUC", vdb::dtWideString, 21},
      {u"M_Naplo", u"CFALL", vdb::dtWideString, 4096},
      {u"M_Naplo", u"MERET", vdb::dtLargeInt, 0},
      {u"M_Naplo", u"VEDELEM", vdb::dtBoolean, 0},
      {u"M_Naplo", u"EREDM", vdb::dtWideString, 42},
  };
  TDatabaseReader reader(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.table) + "." + ToUtf8(c.column));
    const vdb::TVdbColumnDefs& columns = reader.Table(c.table).ColumnDefs();
    const int position = columns.Find(c.column);
    ASSERT_GE(position, 0);
    const vdb::TVdbColumnDef& column = columns.At(position);
    EXPECT_EQ(column.GetColumnType(), c.type);
    // Text and memo columns must both use the Hungarian collation. Only wide strings have a width
    // to check against the input limits.
    if (c.type == vdb::dtWideString || c.type == vdb::dtMemo) {
      const auto& text = static_cast<const vdb::TVdbStringType&>(*column.GetDataType());
      EXPECT_EQ(text.GetCollationName(), kRecipeCollation);
      if (c.type == vdb::dtWideString) {
        EXPECT_GE(text.GetMaxLength(), c.minWidth);
      }
      // A width of 20 marks the food type and characteristic ingredient columns, in Recept and in
      // the lookup tables, which must be exactly 20 wide rather than at least 20.
      if (c.minWidth == 20) {
        EXPECT_EQ(text.GetMaxLength(), 20);
      }
    }
  }
}

TEST(RecipeDatabase, RecipeNamesSortTheHungarianWay) {
  // These pairs only pass under Hungarian ordering: Cukros before Csirke, Gőz before Gyümölcs,
  // Sült before Szegedi, Zöld before Zserbó, and Ö and Ő after O.
  const char16_t* hungarianOrder[] = {
      u"Cigánypecsenye",     u"Cukros kalács", u"Csirkepaprikás",   u"Gőzgombóc",
      u"Gyümölcsleves",      u"Oldalas",       u"Ökörfarokleves",   u"Őszibarackos lepény",
      u"Palócleves",         u"Sült kacsa",    u"Szegedi halászlé", u"Újházi tyúkhúsleves",
      u"Űrhajós palacsinta", u"Vadas marha",   u"Zöldborsóleves",   u"Zserbó"};
  std::vector<TSampleRecipe> recipes;
  // The recipes are added in reverse, Zserbó first, so the order read back through the NEV index
  // comes from the collation and not from insertion.
  for (size_t i = std::size(hungarianOrder); i > 0; --i) {
    TSampleRecipe recipe;
    recipe.Name = hungarianOrder[i - 1];
    recipe.FoodType = u"Próba";
    recipes.push_back(recipe);
  }
  testing::TempDir dir;
  CreateRecipeDatabase(dir.Path(), &recipes);
  TDatabaseReader reader(dir.Path());
  EXPECT_THAT(Column(reader.Rows(u"Recept", u"NEV"), u"NEV"),
              ::testing::ElementsAreArray(hungarianOrder));
}

TEST(RecipeDatabase, ADirectoryHoldingAnyDatabaseFileIsRefusedAndLeftAsItWas) {
  // Each of the 18 files is tried alone in its own directory, beside an unrelated file, and the
  // sample is asked for as well. The message must carry the fixed Hungarian phrase and the name of
  // the file found, and the snapshot must not change at all.
  for (std::u16string_view name : kRecipeDatabaseFiles) {
    SCOPED_TRACE(ToUtf8(name));
    testing::TempDir dir;
    dir.WriteBytes(ToUtf8(name), {'r', 'e', 'g', 'i'});
    dir.WriteBytes("jegyzet.txt", {'x'});
    const auto before = Snapshot(dir.Path());
    try {
      CreateRecipeDatabase(dir.Path(), true);
      ADD_FAILURE() << "not refused";
    } catch (const ERecipeDatabase& e) {
      EXPECT_THAT(e.what(), HasSubstr("már van adatbázis-állomány"));
      EXPECT_THAT(e.what(), HasSubstr(ToUtf8(name)));
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
  }
}

// A path naming an existing regular file is refused, and that file keeps its one byte.
TEST(RecipeDatabase, APathThatIsAFileIsRefused) {
  testing::TempDir dir;
  dir.WriteBytes("adat", {'x'});
  EXPECT_THROW(CreateRecipeDatabase(dir.Path() / "adat"), ERecipeDatabase);
  EXPECT_EQ(dir.ReadBytes("adat"), std::vector<uint8_t>{'x'});
}

TEST(RecipeDatabase, AMissingDirectoryIsMadeWithItsParents) {
  testing::TempDir dir;
  const fs::path target = dir.Path() / "Receptek" / "Kulinex";
  CreateRecipeDatabase(target);
  EXPECT_TRUE(fs::exists(target / "Recept.vdbt"));
  // ExistingRecipeDatabaseFiles must find every file listed in kRecipeDatabaseFiles.
  EXPECT_EQ(ExistingRecipeDatabaseFiles(target).size(), kRecipeDatabaseFiles.size());
}

// Two recipes of one name: the unique name index refuses the second, after six tables
// and a recipe were written; every trace of the attempt goes.
TEST(RecipeDatabase, AFailedFillingTakesAwayWhatItMade) {
  std::vector<TSampleRecipe> twice(2);
  for (TSampleRecipe& recipe : twice) {
    recipe.Name = u"Lecsó";
    recipe.FoodType = u"Főétel";
  }
  testing::TempDir dir;
  // An unrelated file that existed before must survive the cleanup.
  dir.WriteBytes("jegyzet.txt", {'x'});
  const auto before = Snapshot(dir.Path());
  EXPECT_THROW(CreateRecipeDatabase(dir.Path(), &twice), ERecipeDatabase);
  EXPECT_EQ(Snapshot(dir.Path()), before);

  // Here neither directory exists yet, so both "uj" and "uj/adatok" are created and must both be
  // removed again after the failure.
  const fs::path missing = dir.Path() / "uj" / "adatok";
  EXPECT_THROW(CreateRecipeDatabase(missing, &twice), ERecipeDatabase);
  EXPECT_FALSE(fs::exists(dir.Path() / "uj"));
}

// The sample database: every recipe with its values, its ingredients under its name and
// HVALOSZ their count, and the lookup tables holding exactly the values used.
TEST(RecipeDatabase, TheSampleIsLoadedWhole) {
  const std::vector<TSampleRecipe> sample = ReadSampleRecipes(SampleRecipesBesideExecutable());
  // The sample must hold at least 40 recipes. ASSERT stops the test here, since every check below
  // relies on the sample.
  ASSERT_GE(sample.size(), 40u);
  testing::TempDir dir;
  CreateRecipeDatabase(dir.Path(), true);
  TDatabaseReader reader(dir.Path());
  const std::vector<TRow> recipes = reader.Rows(u"Recept", u"NEV");
  const std::vector<TRow> ingredients = reader.Rows(u"Recept_hv", u"NEV");
  ASSERT_EQ(recipes.size(), sample.size());

  // These pointers point into recipes, which is const and never resized, so they stay valid.
  std::map<std::u16string, const TRow*> byName;
  for (const TRow& row : recipes) byName[row.at(u"NEV")] = &row;
  std::map<std::u16string, std::vector<TRow>> ingredientsOf;
  for (const TRow& row : ingredients) {
    // An orphan is an ingredient row whose NEV matches no recipe.
    EXPECT_TRUE(byName.contains(row.at(u"NEV"))) << "orphan " << ToUtf8(row.at(u"HV_NEV"));
    ingredientsOf[row.at(u"NEV")].push_back(row);
  }
  std::set<std::u16string> foodTypes;
  std::set<std::u16string> mainIngredients;
  for (const TSampleRecipe& recipe : sample) {
    SCOPED_TRACE(ToUtf8(recipe.Name));
    ASSERT_TRUE(byName.contains(recipe.Name));
    const TRow& row = *byName.at(recipe.Name);
    EXPECT_EQ(row.at(u"ETELTIP"), recipe.FoodType);
    EXPECT_EQ(row.at(u"JALAPA"), recipe.MainIngredient);
    EXPECT_EQ(row.at(u"ELKIDO"), Number(recipe.PreparationTime));
    EXPECT_EQ(row.at(u"ELKNF"), Number(recipe.Difficulty));
    EXPECT_EQ(row.at(u"ENERG"), Number(recipe.Energy));
    EXPECT_EQ(row.at(u"LEIRAS"), recipe.Description);
    // operator[] yields an empty list for a recipe with no ingredients, so its HVALOSZ is expected
    // to read back as "0".
    const std::vector<TRow>& stored = ingredientsOf[recipe.Name];
    EXPECT_EQ(row.at(u"HVALOSZ"), Number(static_cast<int>(stored.size())));
    ASSERT_EQ(stored.size(), recipe.Ingredients.size());
    // Ingredients of one recipe tie on the NEV index and keep the order they were added.
    for (size_t i = 0; i < stored.size(); ++i) {
      const TSampleIngredient& expected = recipe.Ingredients[i];
      EXPECT_EQ(stored[i].at(u"HV_NEV"), expected.Name);
      EXPECT_EQ(stored[i].at(u"HV_MENNYE"), expected.Unit);
      EXPECT_EQ(stored[i].at(u"HV_MEGJ"), expected.Remark);
      const std::u16string quantity = stored[i].at(u"HV_MENNY");
      if (expected.Quantity) {
        // The stored float is compared as a number, not as text, so its text form does not matter.
        EXPECT_DOUBLE_EQ(std::stod(ToUtf8(quantity)), *expected.Quantity);
      } else {
        // An ingredient without a quantity is stored as null, which reads back as "".
        EXPECT_EQ(quantity, u"");
      }
    }
    foodTypes.insert(recipe.FoodType);
    mainIngredients.insert(recipe.MainIngredient);
  }
  // A duplicate value in a lookup table makes the set smaller than the list. That fails here
  // before the set is compared with the values the sample actually uses.
  const auto asSet = [](const std::vector<std::u16string>& values) {
    EXPECT_EQ(std::set<std::u16string>(values.begin(), values.end()).size(), values.size());
    return std::set<std::u16string>(values.begin(), values.end());
  };
  EXPECT_EQ(asSet(Column(reader.Rows(u"Eteltip", u"ETELTIP"), u"ETELTIP")), foodTypes);
  EXPECT_EQ(asSet(Column(reader.Rows(u"Jalapa", u"JALAPA"), u"JALAPA")), mainIngredients);
  // Filling touches only Recept, Recept_hv, Eteltip and Jalapa, so the other three tables stay
  // empty.
  EXPECT_EQ(reader.Table(u"Recept_hv_tmp").RecordCount(), 0);
  EXPECT_EQ(reader.Table(u"Config").RecordCount(), 0);
  EXPECT_EQ(reader.Table(u"M_Naplo").RecordCount(), 0);
}

}  // namespace
}  // namespace kx
