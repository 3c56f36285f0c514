/*
 * Tests RunRecipes against a fresh copy of the sample database, which the fixture builds in a
 * temporary directory. The tests cover an export to a file and its import into an empty database,
 * an export of named recipes to out, the per-recipe lines and exit codes of the import options, an
 * import while another table holds the database open, and wrong command lines. RunTool captures
 * the code, out and err of one run, and Lines splits out for line-by-line comparison.
 */
#include "tools/recipes/recipes_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/exchange/exchange_test_support.h"
#include "app/schema/recipe_database.h"
#include "dataset/components/vdb_table.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::TExchangeDatabase;

struct TResult {
  int code;
  std::string out;
  std::string err;
};

TResult RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunRecipes(args, out, err);
  return {code, out.str(), err.str()};
}

// Splits the text at newlines; a trailing newline adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class RecipesCommandTest : public ::testing::Test {
 protected:
  // Each test gets its own database in the "minta" subdirectory of a new temporary directory. The
  // counts below rely on it holding the recipes from SampleRecipesBesideExecutable.
  RecipesCommandTest() { CreateRecipeDatabase(Sample(), true); }

  fs::path Sample() const { return FDir.Path() / "minta"; }
  std::string PathOf(const std::string& name) const { return (FDir.Path() / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    // Binary mode writes the bytes as given, with no newline translation. The temporary stream is
    // flushed and closed at the end of the statement.
    std::ofstream(FDir.Path() / name, std::ios::binary) << text;
    return PathOf(name);
  }

  testing::TempDir FDir;
};

TEST_F(RecipesCommandTest, ExportAndImportTheSampleDatabaseThroughAFile) {
  // The expected counts come from the same sample file the fixture loaded.
  const size_t samples = ReadSampleRecipes(SampleRecipesBesideExecutable()).size();
  const TResult exported = RunTool({"export", Sample().string(), PathOf("minta.json")});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.out,
            std::to_string(samples) + " recept exportálva: " + PathOf("minta.json") + "\n");

  TExchangeDatabase target;
  target.Database.Close();  // the tool opens the database itself
  const TResult imported = RunTool({"import", target.Path().string(), PathOf("minta.json")});
  ASSERT_EQ(imported.code, 0) << imported.err;
  const std::vector<std::string> lines = Lines(imported.out);
  // One line per recipe, plus the summary line.
  ASSERT_EQ(lines.size(), samples + 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "„Gulyásleves”: importálva"), lines.end());
  EXPECT_EQ(lines.back(), "Összesen " + std::to_string(samples) +
                              " recept: " + std::to_string(samples) +
                              " importálva, 0 kihagyva, 0 nem importálva.");

  target.Database.Open();
  testing::TOpenDatabase source(Sample());
  // Equal tables show that the round trip through JSON-LD lost nothing from the sample database.
  EXPECT_EQ(target.Tables(), source.Tables());
}

TEST_F(RecipesCommandTest, ExportOfNamedRecipesToStandardOutput) {
  const TResult result =
      RunTool({"export", Sample().string(), "--name", "Lecsó", "--name", "Gulyásleves"});
  ASSERT_EQ(result.code, 0) << result.err;
  // With no output file, the count goes to err, leaving only the JSON on out.
  EXPECT_EQ(result.err, "2 recept exportálva.\n");
  const std::vector<TRecipeCandidate> recipes = ReadRecipeText(result.out, u"-");
  ASSERT_EQ(recipes.size(), 2u);
  // The recipes come back in the order their names were given, not in the database's order.
  EXPECT_EQ(recipes[0].Recipe.Name, u"Lecsó");
  EXPECT_EQ(recipes[1].Recipe.Name, u"Gulyásleves");

  const TResult missing = RunTool({"export", Sample().string(), "--name", "Lecsó", "--name",
                                   "Nincs ilyen", PathOf("ket.json")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "kulinex-recipes: nincs ilyen nevű recept: Nincs ilyen\n");
  // One missing name means the output file is never created.
  EXPECT_FALSE(fs::exists(PathOf("ket.json")));
}

TEST_F(RecipesCommandTest, ImportReportsEachRecipeAndAnswersItsExitStatus) {
  // Gulyásleves is already in the sample database, so without --rename or --replace it is skipped.
  const std::string clash = Write("gulyas.json", R"({"@type": "Recipe", "name": "Gulyásleves"})");
  const std::string tooLong = Write(
      "hosszu.json",
      R"({"@type": "Recipe", "name": "Tészta", "recipeCategory": "Nagyon különleges ünnepi előétel"})");
  const std::string page = Write(
      "lap.html",
      R"(<html><script type="application/ld+json">{"@type": "Recipe", "name": "Weblapról"}</script></html>)");
  // Truncated JSON, which turns invalid where it ends.
  const std::string broken = Write("hibas.json", "{\"@type\": ");
  const std::string db = Sample().string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> out;
    std::string err;
  };
  // The cases run in order on the same database. Only the last one stores anything: the first
  // skips its recipe, the second is a dry run, and the third stops on the broken file before the
  // database is opened.
  const std::vector<Case> cases = {
      {{"import", db, clash},
       0,
       {"„Gulyásleves”: kihagyva, már van ilyen nevű recept",
        "Összesen 1 recept: 0 importálva, 1 kihagyva, 0 nem importálva."},
       ""},
      {{"import", db, tooLong, "--dry-run"},
       1,
       {"„Tészta”: nem importálva: ETELTIP túl hosszú (32 karakter, legfeljebb 20): "
        "„Nagyon különleges ünnepi előétel”",
        "Összesen 1 recept: 0 importálható, 0 kihagyva, 1 nem importálható. Próba volt: az "
        "adatbázis nem változott.",
        "A --fit kapcsolóval a túl hosszú adatok levágva kerülnek tárolásra."},
       ""},
      {{"import", db, broken, page},
       1,
       {},
       "kulinex-recipes: " + broken +
           ": nem érvényes JSON (1. sor, 11. oszlop)\nkulinex-recipes: egy állomány sem "
           "került importálásra\n"},
      {{"import", db, tooLong, "--fit", clash, "--rename", page},
       0,
       {"„Tészta”: importálva; ETELTIP levágva: „Nagyon különleges ün”",
        "„Gulyásleves”: importálva „Gulyásleves (2)” néven", "„Weblapról”: importálva",
        "Összesen 3 recept: 3 importálva, 0 kihagyva, 0 nem importálva."},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const TResult result = RunTool(c.args);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(Lines(result.out), c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // Only the last case stored anything.
  testing::TOpenDatabase database(Sample());
  const std::vector<TSampleRecipe> recipes = database.Recipes();
  // The last case added three recipes, the renamed Gulyásleves among them.
  EXPECT_EQ(recipes.size(), ReadSampleRecipes(SampleRecipesBesideExecutable()).size() + 3);
}

// The register's own tables stay open while the tool imports; they show the new recipe
// once they read their records again.
TEST_F(RecipesCommandTest, ImportsIntoADatabaseAProgramHasOpen) {
  // This database and table stand in for the running program. The table is opened on the name
  // index before the tool runs and stays open through the import.
  dataset::TVdbDatabase program;
  program.SetAutoDatabaseName(true);
  program.SetLocation(FromUtf8(Sample().string()));
  dataset::TVdbTable recipes;
  recipes.SetDatabaseName(program.DatabaseName());
  recipes.SetTableName(u"Recept");
  recipes.SetIndexName(u"NEV");
  recipes.Open();
  const int before = recipes.RecordCount();

  const TResult result = RunTool(
      {"import", Sample().string(), Write("uj.json", R"({"@type": "Recipe", "name": "Új"})")});
  EXPECT_EQ(result.code, 0) << result.err;
  recipes.Refresh();
  EXPECT_EQ(recipes.RecordCount(), before + 1);
  // The NEV index set above lets FindKey look up the new recipe by its name.
  EXPECT_TRUE(recipes.FindKey({data::TFieldValue{std::u16string(u"Új")}}));
  recipes.Close();
}

TEST_F(RecipesCommandTest, WrongArgumentsAnswerTwoWithTheUsage) {
  const std::string db = Sample().string();
  const std::string file = Write("a.json", R"({"@type": "Recipe", "name": "A"})");
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "meg kell adni a parancsot"},
      {{"list", db}, "ismeretlen parancs: list"},
      {{"export"}, "meg kell adni az adatbázis könyvtárát"},
      {{"import", db}, "meg kell adni legalább egy importálandó állományt"},
      {{"import", db, file, "--rename", "--replace"}, "csak az egyik adható meg"},
      {{"import", db, file, "--name", "A"}, "ismeretlen kapcsoló: --name"},
      {{"export", db, "--fit"}, "ismeretlen kapcsoló: --fit"},
      {{"export", db, "--name"}, "a --name után meg kell adni"},
      {{"export", db, "a.json", "b.json"}, "csak egy kimeneti állomány"},
  };
  // Each wrong command line answers 2, with its reason and the usage on err.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const TResult result = RunTool(c.args);
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Használat:"), std::string::npos);
  }
  const TResult help = RunTool({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with("Használat:"));
  // This command line parses correctly, so the missing directory is caught by the later check and
  // answers 1, not 2.
  const TResult noDir = RunTool({"import", PathOf("nincs"), file});
  EXPECT_EQ(noDir.code, 1);
  EXPECT_EQ(noDir.err, "kulinex-recipes: nincs ilyen könyvtár: " + PathOf("nincs") + "\n");
}

}  // namespace
}  // namespace kx
