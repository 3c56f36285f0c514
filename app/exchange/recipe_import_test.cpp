// Storing imported recipes: the columns' limits, name clashes, trial runs, failures.
#include "app/exchange/recipe_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/exchange/exchange_test_support.h"
#include "platform/testing/child_process.h"

namespace kx {
namespace {

using testing::LinesOf;
using testing::RecipeText;
using testing::RecipeTexts;
using testing::TExchangeDatabase;

// Builds a Recipe named "Próba" with the given members placed after the name, so properties must
// be JSON members with no trailing comma, because the closing brace follows them directly.
std::string OneRecipe(const std::string& properties) {
  return R"({"@type": "Recipe", "name": "Próba", )" + properties + "}";
}

// A value that does not fit: refused, naming the column and the value; with fitting, cut
// and the cut named. A shorter form that keeps the meaning needs no fitting.
TEST(RecipeImportTest, ValuesThatDoNotFitAreNeverCutSilently) {
  // One row per limit: with refusal set, the recipe is refused without fitting and stored with
  // fitting; with refusal null, it is stored without fitting and only the note and the stored text
  // are checked.
  struct Case {
    const char* what;
    std::string json;
    const char* refusal;  // nullptr: stored without fitting
    const char* note;     // what the line says about the value
    std::string stored;   // the stored recipe's text holds this
  };
  // 45 characters, five over the 40 that the refusal text gives for NEV, so fitting keeps the
  // first 40.
  const std::string longName(45, 'x');
  const std::vector<Case> cases = {
      {"a name too long", R"({"@type": "Recipe", "name": ")" + longName + "\"}",
       "NEV túl hosszú (45 karakter, legfeljebb 40)", "NEV levágva: „xxxxx",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx |"},
      {"a food type too long", OneRecipe(R"("recipeCategory": "Nagyon különleges ünnepi előétel")"),
       "ETELTIP túl hosszú (32 karakter, legfeljebb 20)", "ETELTIP levágva: „Nagyon különleges ün”",
       "| Nagyon különleges ün |"},
      {"an ingredient name too long",
       OneRecipe(R"("recipeIngredient": ["2 db bio szabadtartású tojás sárgája"])"),
       "1. hozzávaló HV_NEV túl hosszú (31 karakter, legfeljebb 25)",
       "1. hozzávaló HV_NEV levágva: „bio szabadtartású tojás s”",
       "[bio szabadtartású tojás s|2|db|]"},
      {"a remark too long",
       OneRecipe(R"("recipeIngredient": ["1 kg liszt, )" + std::string(101, 'r') + R"("])"),
       "1. hozzávaló HV_MEGJ túl hosszú (101 karakter, legfeljebb 100)", "HV_MEGJ levágva",
       "[liszt|1|kg|" + std::string(100, 'r') + "]"},
      {"a unit shortened to its abbreviation",
       OneRecipe(R"("recipeIngredient": ["2 púpozott evőkanál liszt"])"), nullptr,
       "1. hozzávaló HV_MENNYE „púpozott evőkanál” → „púpozott ek”", "[liszt|2|púpozott ek|]"},
      {"grams carried over to kilograms", OneRecipe(R"("recipeIngredient": ["1500 g liszt"])"),
       nullptr, "1. hozzávaló HV_MENNY „1500 g” → „1,5 kg”", "[liszt|1,5|kg|]"},
      {"a quantity too large", OneRecipe(R"("recipeIngredient": ["1500 db tojás"])"),
       "1. hozzávaló HV_MENNY értéke 1500, de 0 és 999,99 között kell lennie",
       "HV_MENNY értéke 999,99 lett", "[tojás|999,99|db|]"},
      {"a time too long", OneRecipe(R"("totalTime": "PT20H")"),
       "ELKIDO értéke 1200, de 0 és 999 között kell lennie", "ELKIDO értéke 999 lett", "| 999 |"},
      {"an energy too large", OneRecipe(R"("nutrition": {"calories": "12000 kcal"})"),
       "ENERG értéke 12000, de 0 és 9999 között kell lennie", "ENERG értéke 9999 lett", "| 9999\n"},
      {"a difficulty out of range", OneRecipe(R"("kulinex:difficulty": 7)"),
       "ELKNF értéke 7, de 1 és 5 között kell lennie", "ELKNF értéke 5 lett", "| 5 |"},
      {"a time that cannot be read", OneRecipe(R"("totalTime": "fél óra")"),
       "ELKIDO nem értelmezhető: „fél óra”", "ELKIDO üresen marad", "| - | - | -\n"},
      {"energy that cannot be read", OneRecipe(R"("nutrition": {"calories": ["sok"]})"),
       "ENERG nem értelmezhető: „[\"sok\"]”", "ENERG üresen marad", "| - | - | -\n"},
      {"characters the description's code page has not",
       OneRecipe(R"("recipeInstructions": "Jalapeño ½ csésze 😀")"),
       "LEIRAS olyan karaktert tartalmaz, amelyet a leírás kódlapja (1250) nem ismer: „ñ”, „😀”",
       "LEIRAS: ismeretlen karakterek helyett „?”", "Jalape?o 1/2 csésze ?\\r\\n"},
      {"a fraction in the description in its plain form",
       OneRecipe(R"("recipeInstructions": "Adjunk hozzá 1½ bögre lisztet.")"), nullptr,
       "LEIRAS „½” → „1/2”", "Adjunk hozzá 1 1/2 bögre lisztet.\\r\\n"},
  };
  // A refused case runs twice, each time in a fresh database: first with default options, then
  // with Fit. The inner block destroys the first database before the second is made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TExchangeDatabase database;
      // Default options: Clash is ncSkip and there is neither fitting nor a dry run.
      const TImportReport report = database.Import(c.json);
      ASSERT_EQ(report.Lines.size(), 1u);
      const std::string line = LinesOf(report)[0];
      if (c.refusal != nullptr) {
        EXPECT_EQ(report.Lines[0].Outcome, ioRefused);
        // The refusal is looked for after "nem importálva: ", so the line's leading name or source
        // is not pinned down here.
        EXPECT_NE(line.find(std::string("nem importálva: ") + c.refusal),
                  std::string::npos)
            << line;
        EXPECT_TRUE(database.Recipes().empty());
        // A refused recipe counts as not stored, so the report is not complete.
        EXPECT_FALSE(report.Complete());
      } else {
        EXPECT_EQ(report.Lines[0].Outcome, ioImported);
        EXPECT_NE(line.find(c.note), std::string::npos) << line;
        ASSERT_EQ(database.Recipes().size(), 1u);
        EXPECT_NE(RecipeText(database.Recipes()[0]).find(c.stored), std::string::npos)
            << RecipeText(database.Recipes()[0]);
      }
    }
    // Cases stored without fitting have nothing more to show with it.
    if (c.refusal == nullptr) continue;
    TExchangeDatabase database;
    // Only Fit is set, so the clash rule stays ncSkip.
    const TImportReport report = database.Import(c.json, {.Fit = true});
    const std::string line = LinesOf(report)[0];
    // A recipe stored after cuts still counts as ioImported; only its line's note tells of the
    // cut.
    EXPECT_EQ(report.Lines[0].Outcome, ioImported) << line;
    EXPECT_NE(line.find(c.note), std::string::npos) << line;
    EXPECT_TRUE(report.Complete());
    ASSERT_EQ(database.Recipes().size(), 1u);
    EXPECT_NE(RecipeText(database.Recipes()[0]).find(c.stored), std::string::npos)
        << RecipeText(database.Recipes()[0]);
  }
}

// A missing name and a name of one space are both refused, and Fit does not change this. With no
// name to quote, each line starts with the candidate's source and its number.
TEST(RecipeImportTest, ARecipeWithoutANameIsRefusedEvenWhenFitting) {
  TExchangeDatabase database;
  const TImportReport report = database.Import(R"([{"@type": "Recipe", "recipeCategory": "Leves"},
                          {"@type": "Recipe", "name": " "}])",
                                               {.Fit = true});
  EXPECT_EQ(LinesOf(report),
            (std::vector<std::string>{"teszt.json, 1. recept: nem importálva: nincs neve (name)",
                                      "teszt.json, 2. recept: nem importálva: nincs neve (name)"}));
  EXPECT_TRUE(database.Recipes().empty());
}

// A recipe already in the database before an import, with food type Leves so that Eteltip starts
// with that value.
TSampleRecipe Stored(std::u16string name, std::vector<TSampleIngredient> ingredients = {}) {
  TSampleRecipe recipe;
  recipe.Name = std::move(name);
  recipe.FoodType = u"Leves";
  recipe.Ingredients = std::move(ingredients);
  return recipe;
}

TEST(RecipeImportTest, ANameAlreadyStoredIsSkippedRenamedOrReplaced) {
  // Exactly NEV's 40 characters, so a renamed copy has to shorten the name to make room for its "
  // (n)" suffix.
  const std::u16string longName = u"Nagymama vasárnapi húslevese csigatésztá";  // 40
  // "Gulyásleves (2)" is already taken, so renaming Gulyásleves has to reach "(3)". Gulyásleves
  // carries two ingredients, which a replacement must remove.
  const std::vector<TSampleRecipe> existing = {
      Stored(u"Gulyásleves", {{u"Marhahús", 60, u"dkg", u""}, {u"Burgonya", 50, u"dkg", u""}}),
      Stored(u"Gulyásleves (2)"), Stored(longName)};
  // The second recipe differs from the first only in letter case, and the index collation treats
  // it as the same name.
  const std::string json =
      R"([{"@type": "Recipe", "name": "Gulyásleves", "recipeCategory": "Egytál",
           "recipeIngredient": ["1 kg marhalábszár"]},
          {"@type": "Recipe", "name": "GULYÁSLEVES"},
          {"@type": "Recipe", "name": "Nagymama vasárnapi húslevese csigatésztá"},
          {"@type": "Recipe", "name": "Új recept"}])";

  {
    TExchangeDatabase database(existing);
    const TImportReport report = database.Import(json);
    // With ncSkip, all three clashing names are skipped and only "Új recept" is added: three
    // existing recipes plus one makes four.
    EXPECT_EQ(LinesOf(report),
              (std::vector<std::string>{"„Gulyásleves”: kihagyva, már van ilyen nevű recept",
                                        "„GULYÁSLEVES”: kihagyva, már van ilyen nevű recept",
                                        "„Nagymama vasárnapi húslevese csigatésztá”: kihagyva, "
                                        "már van ilyen nevű recept",
                                        "„Új recept”: importálva"}));
    // Deliberate skips do not count against Complete.
    EXPECT_TRUE(report.Complete());  // skipped on purpose
    EXPECT_EQ(ToUtf8(report.Summary()),
              "Összesen 4 recept: 1 importálva, 3 kihagyva, 0 nem importálva.");
    EXPECT_EQ(database.Recipes().size(), 4u);
  }
  {
    TExchangeDatabase database(existing);
    const TImportReport report = database.Import(json, {.Clash = ncRename});
    // "Gulyásleves" skips the taken (2) and gets (3). "GULYÁSLEVES" then finds (2) and (3) taken
    // under the collation and gets (4). The 40-character name loses "sztá" so that "csigaté (2)"
    // fits in 40 again.
    EXPECT_EQ(LinesOf(report),
              (std::vector<std::string>{
                  "„Gulyásleves”: importálva „Gulyásleves (3)” néven",
                  "„GULYÁSLEVES”: importálva „GULYÁSLEVES (4)” néven",
                  "„Nagymama vasárnapi húslevese csigatésztá”: importálva „Nagymama vasárnapi "
                  "húslevese csigaté (2)” néven",
                  "„Új recept”: importálva"}));
    // All four are added to the three existing recipes, making seven.
    EXPECT_EQ(database.Recipes().size(), 7u);
  }
  {
    TExchangeDatabase database(existing);
    // With ncReplace, the first recipe replaces the stored Gulyásleves, and "GULYÁSLEVES" then
    // replaces that replacement under the same collated name.
    const TImportReport report = database.Import(json, {.Clash = ncReplace});
    EXPECT_EQ(LinesOf(report)[0], "„Gulyásleves”: a tárolt receptet lecserélte");
    const std::vector<TSampleRecipe> recipes = database.Recipes();
    // Replacements take the place of the recipe they replace, so only "Új recept" is added: three
    // plus one.
    EXPECT_EQ(recipes.size(), 4u);
    // The second one replaced the first one's replacement: its name, nothing else.
    TSampleRecipe second;
    second.Name = u"GULYÁSLEVES";
    // The result is compared with a recipe that holds only the name, so no food type, ingredient
    // or other value of the earlier versions may survive.
    EXPECT_EQ(RecipeText(recipes[0]), RecipeText(second));
    // Egytál, added by the first replacement, stays in Eteltip after its recipe was replaced
    // again. Lookup values are only ever added.
    EXPECT_EQ(database.Lookup(u"Eteltip", u"ETELTIP"),
              (std::vector<std::string>{"Egytál", "Leves"}));
    // No ingredient of a replaced recipe is left behind.
    TOwnTable ingredients(database.Database, u"Recept_hv", u"NEV");
    EXPECT_EQ(ingredients.Table.RecordCount(), 0);
  }
}

// In a trial run, the first Lecsó counts as stored, so with ncRename the second gets "(2)". The
// refused Pörkölt shows that the limits are checked as in a real run.
TEST(RecipeImportTest, ATrialRunReportsWhatWouldHappenAndStoresNothing) {
  TExchangeDatabase database({Stored(u"Gulyásleves")});
  // A snapshot of every table, used to show afterwards that the trial changed nothing.
  const std::vector<std::string> before = database.Tables();
  const TImportReport report = database.Import(
      R"([{"@type": "Recipe", "name": "Lecsó", "recipeCategory": "Főzelék"},
          {"@type": "Recipe", "name": "Lecsó"},
          {"@type": "Recipe", "name": "Gulyásleves"},
          {"@type": "Recipe", "name": "Pörkölt", "totalTime": "PT20H"}])",
      {.Clash = ncRename, .DryRun = true});
  EXPECT_EQ(LinesOf(report),
            (std::vector<std::string>{
                "„Lecsó”: importálható", "„Lecsó”: importálható „Lecsó (2)” néven",
                "„Gulyásleves”: importálható „Gulyásleves (2)” néven",
                "„Pörkölt”: nem importálva: ELKIDO értéke 1200, de 0 és 999 között "
                "kell lennie"}));
  // In a trial, the summary says "importálható" in place of "importálva" and adds that the
  // database did not change.
  EXPECT_EQ(ToUtf8(report.Summary()),
            "Összesen 4 recept: 3 importálható, 0 kihagyva, 1 nem importálható. Próba volt: az "
            "adatbázis nem változott.");
  EXPECT_EQ(database.Tables(), before);
}

// Three recipes, each with ingredients and lookup values of its own.
const std::string kEachRecipe[] = {
    R"({"@type": "Recipe", "name": "Első", "recipeCategory": "Leves",
        "kulinex:mainIngredient": "Bab", "recipeIngredient": ["20 dkg bab", "1 db sárgarépa"]})",
    R"({"@type": "Recipe", "name": "Második", "recipeCategory": "Főétel",
        "kulinex:mainIngredient": "Hús",
        "recipeIngredient": ["50 dkg hús", "1 fej hagyma", "só"]})",
    R"({"@type": "Recipe", "name": "Harmadik", "recipeCategory": "Desszert",
        "kulinex:mainIngredient": "Alma", "recipeIngredient": ["1 kg alma"]})"};
const std::string kThreeRecipes =
    "[" + kEachRecipe[0] + ", " + kEachRecipe[1] + ", " + kEachRecipe[2] + "]";

class RecipeImportFailureTest : public ::testing::Test {
 protected:
  // Imports the three recipes one after another into one reference database and counts every write
  // through the hook. FCommits keeps the running write number at which each recipe committed: with
  // commits at 6, 14 and 19, the second recipe took writes 7 to 14.
  RecipeImportFailureTest() {
    TExchangeDatabase reference;
    for (const std::string& recipe : kEachRecipe) {
      reference.Import(recipe, {}, [this] { ++FWrites; });
      FCommits.push_back(FWrites);  // a recipe's last write is its commit
    }
    // The texts of the three recipes as an import without faults stores them, used as the whole
    // forms later results must match.
    FWhole = RecipeTexts(reference.Recipes());
  }

  // How many recipes were committed before write number `write` began.
  int CommittedBefore(int write) const {
    // Counts the commits numbered below the failing write. With commits at 6, 14 and 19, failing
    // write 6 gives 0, because that recipe's own commit failed, while failing write 7 gives 1.
    return static_cast<int>(std::count_if(FCommits.begin(), FCommits.end(),
                                          [write](int commit) { return commit < write; }));
  }

  // The stored recipes are whole ones of the three, as many as were committed, and the
  // lookups hold only their values.
  void ExpectWholeRecipesOnly(TExchangeDatabase& database, int committed, const std::string& when) {
    // Every stored recipe must equal one of the whole texts, so a half-written recipe shows up as
    // a mismatch.
    const std::vector<std::string> stored = RecipeTexts(database.Recipes());
    EXPECT_EQ(static_cast<int>(stored.size()), committed) << when;
    for (const std::string& recipe : stored) {
      EXPECT_NE(std::find(FWhole.begin(), FWhole.end(), recipe), FWhole.end())
          << when << ": " << recipe;
    }
    // Each of the three recipes brings its own food type and main ingredient, so a fresh database
    // whose lookups start empty holds exactly one entry per stored recipe in each.
    EXPECT_EQ(database.Lookup(u"Eteltip", u"ETELTIP").size(), stored.size()) << when;
    EXPECT_EQ(database.Lookup(u"Jalapa", u"JALAPA").size(), stored.size()) << when;
    // The ingredient table is counted directly, so ingredients left without their recipe are
    // caught as well.
    TOwnTable ingredients(database.Database, u"Recept_hv", u"NEV");
    int expected = 0;
    for (const TSampleRecipe& recipe : database.Recipes()) {
      expected += static_cast<int>(recipe.Ingredients.size());
    }
    EXPECT_EQ(ingredients.Table.RecordCount(), expected) << when;
  }

  int FWrites = 0;
  std::vector<int> FCommits;
  std::vector<std::string> FWhole;
};

TEST_F(RecipeImportFailureTest, AWriteThatFailsLeavesWholeRecipesOnly) {
  // More than ten writes, so failures fall at the start, the middle and the commit of each recipe.
  ASSERT_GT(FWrites, 10);
  // Each write number in turn is made to fail once, in a fresh database.
  for (int failing = 1; failing <= FWrites; ++failing) {
    const std::string when = "write " + std::to_string(failing) + " failing";
    TExchangeDatabase database;
    int writes = 0;
    // The third argument is called before each write, and throwing at the chosen count makes that
    // write fail.
    const TImportReport report = database.Import(kThreeRecipes, {}, [&] {
      if (++writes == failing) throw std::runtime_error("a lemez megtelt");
    });
    // Recipes committed before the failing write must stay, and nothing of the failing recipe may
    // remain.
    const int stored = CommittedBefore(failing);
    ExpectWholeRecipesOnly(database, stored, when);
    ASSERT_EQ(report.Stored(), stored) << when;
    // failing never exceeds FWrites, so some recipe always meets the failure and fewer than three
    // are stored.
    ASSERT_LT(stored, 3) << when;
    // The failing recipe's line directly follows the lines of the stored ones.
    EXPECT_EQ(report.Lines[stored].Outcome, ioFailed) << when;
    EXPECT_NE(LinesOf(report)[stored].find("adatbázis-hiba: a lemez megtelt"), std::string::npos);
    // Every recipe after the failing one is marked not reached.
    EXPECT_EQ(report.Count(ioNotReached), 2 - stored) << when;
    EXPECT_FALSE(report.Complete());
    // The next import picks up where this one stopped.
    const TImportReport again = database.Import(kThreeRecipes);
    EXPECT_EQ(again.Stored(), 3 - stored) << when;
    EXPECT_EQ(RecipeTexts(database.Recipes()), FWhole) << when;
  }
}

// A child process ends without unwinding at a chosen write, so no rollback runs in the program;
// reopening the database must drop the unfinished transaction.
TEST_F(RecipeImportFailureTest, AnImportKilledInTheMiddleLeavesWholeRecipesOnly) {
  // RunInChild needs a process that may start threads, and opening a session may start them.
  if (!testing::kChildrenMayStartThreads) GTEST_SKIP() << "the child opens a session";
  // Every other write number is tried, to keep the number of child processes down.
  for (int killed = 1; killed <= FWrites; killed += 2) {
    const std::string when = "killed at write " + std::to_string(killed);
    TExchangeDatabase database;
    // The parent closes its session so that the child opens one of its own, and the parent reopens
    // afterwards to look at what the child left.
    database.Database.Close();
    const int status = testing::RunInChild([&] {
      database.Database.Open();
      int writes = 0;
      database.Import(kThreeRecipes, {}, [&] {
        // _exit ends the child at once, without destructors or the import's failure handling.
        // Status 7 tells this end apart from the normal return of 0.
        if (++writes == killed) _exit(7);
      });
      return 0;
    });
    EXPECT_EQ(status, 7) << when;
    database.Database.Open();
    // After the kill, only the recipes committed before that write may be there, each one whole.
    ExpectWholeRecipesOnly(database, CommittedBefore(killed), when);
  }
}

}  // namespace
}  // namespace kx
