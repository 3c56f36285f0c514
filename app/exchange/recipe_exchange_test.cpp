// Export and import through files: the round trip, foreign JSON-LD, saved pages, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "app/exchange/exchange_errors.h"
#include "app/exchange/exchange_test_support.h"
#include "app/exchange/recipe_jsonld.h"
#include "app/schema/sample_recipes.h"

namespace kx {
namespace {

using testing::LinesOf;
using testing::RecipeText;
using testing::RecipeTexts;
using testing::TExchangeDatabase;

// Recipes whose values the schema.org forms cannot carry exactly by themselves.
std::vector<TSampleRecipe> AwkwardRecipes() {
  // Edge values for the round trip: a preparation time of zero, difficulty 5 and a four-digit
  // energy.
  TSampleRecipe memo;
  memo.Name = u"Árvíztűrő tükörfúrógép leves";
  memo.FoodType = u"Leves";
  memo.Difficulty = 5;
  memo.PreparationTime = 0;
  memo.Energy = 9999;
  // Typed in the entry window: a line per Enter, blank lines, spaces at a line's end.
  memo.Description = u"Első sor\r\n\r\n\r\n  behúzott sor \r\nutolsó sor, sortörés nélkül";
  // Two of these cannot survive the line form. "Só, bors" reads back as the name "Só" with the
  // remark "bors". The second is written as "2,68 marék Liszt (BL55), (szitálva)", which reads
  // back as the name "Liszt", the quantity 2.68 and the remark "BL55, (szitálva)".
  memo.Ingredients = {{u"Só, bors", std::nullopt, u"", u""},
                      {u"Liszt (BL55)", 2.675, u"marék", u"(szitálva)"},
                      {u"7 Up", 1, u"üveg", u""},
                      {u"Víz", 0, u"l", u"2-3"}};
  // Only a name and a food type; every optional part stays empty.
  TSampleRecipe bare;
  bare.Name = u"Csak név";
  bare.FoodType = u"Egyéb";
  return {memo, bare};
}

TEST(RecipeExchangeTest, AnExportImportsIntoAnEmptyDatabaseAsItWas) {
  std::vector<TSampleRecipe> recipes = ReadSampleRecipes(SampleRecipesBesideExecutable());
  for (TSampleRecipe& recipe : AwkwardRecipes()) recipes.push_back(std::move(recipe));
  TExchangeDatabase source(recipes);
  TExchangeDatabase target;

  // The export is built from the records read back out of the source database, not from the input
  // list, so the test covers what was stored.
  const std::string json = RecipesJsonLd(ReadStoredRecipes(source.Database).Recipes);
  const TImportReport report = target.Import(json);
  // Every recipe must be stored, and the report must be complete. Its summary is printed on
  // failure.
  EXPECT_EQ(report.Stored(), static_cast<int>(recipes.size()));
  EXPECT_TRUE(report.Complete()) << ToUtf8(report.Summary());
  // The whole tables of both databases must be equal, not only the recipes read back from them.
  EXPECT_EQ(target.Tables(), source.Tables());

  // The sample recipes need nothing but schema.org's properties and the two of JALAPA
  // and ELKNF; the awkward one carries its description and ingredients along.
  const auto count = [&json](const std::string& text) {
    // Counts occurrences of a text, starting each search one character after the last match.
    size_t found = 0;
    for (size_t at = json.find(text); at != std::string::npos; at = json.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count("\"kulinex:description\""), 1u);
  EXPECT_EQ(count("\"kulinex:ingredients\""), 1u);
  // Expects one own main-ingredient property per recipe that has a main ingredient, and none for a
  // recipe whose main ingredient is empty.
  EXPECT_EQ(count("\"kulinex:mainIngredient\""),
            static_cast<size_t>(std::count_if(recipes.begin(), recipes.end(), [](const auto& r) {
              return !r.MainIngredient.empty();
            })));
  // This also fixes the output layout: eight spaces of indentation inside the array, and a sample
  // ingredient written as quantity, unit, name and then the remark after a comma.
  EXPECT_NE(json.find("\"recipeIngredient\": [\n        \"60 dkg Marhalábszár, 2 cm-es kockákra "
                      "vágva\""),
            std::string::npos);
  // A duration of 150 minutes is written as PT2H30M.
  EXPECT_NE(json.find("\"totalTime\": \"PT2H30M\""), std::string::npos);
  EXPECT_NE(json.find("\"calories\": \"520 kcal\""), std::string::npos);
}

// A recipe changed by another program is read from what that program wrote: the own
// properties count only where the schema.org values are still theirs.
TEST(RecipeExchangeTest, ChangesMadeElsewhereWinOverTheCarriedValues) {
  TExchangeDatabase source(AwkwardRecipes());
  const TSampleRecipe original = source.Recipes().at(0);
  // Only the first awkward recipe is exported.
  std::string json = RecipesJsonLd({original});
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\"Só, bors\"", "\"Só és bors\""},
        {"\"text\": \"Első sor\"", "\"text\": \"Átírt első sor\""}}) {
    // find replaces only the first occurrence of each text. The ASSERT stops the test if a text is
    // not in the export.
    const size_t at = json.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    json.replace(at, from.size(), to);
  }
  TExchangeDatabase target;
  target.Import(json);
  const TSampleRecipe stored = target.Recipes().at(0);
  // The edited line has no comma, so the whole of it is read as the name.
  EXPECT_EQ(stored.Ingredients[0].Name, u"Só és bors");
  // The second line was not edited, so the carried ingredient wins, including its unrounded
  // quantity of 2.675.
  EXPECT_EQ(stored.Ingredients[1].Name, u"Liszt (BL55)");  // unchanged: the carried value
  EXPECT_EQ(stored.Ingredients[1].Quantity, original.Ingredients[1].Quantity);
  // Once the text is edited, the description comes from the edited instructions. The three line
  // breaks become one blank line, the spaces around "behúzott sor" are gone, and a final CRLF is
  // added.
  EXPECT_EQ(stored.Description,
            u"Átírt első sor\r\n\r\nbehúzott sor\r\nutolsó sor, sortörés nélkül\r\n");
}

// Builds an expected recipe; Difficulty keeps its default.
TSampleRecipe Recipe(std::u16string name, std::u16string foodType, std::u16string mainIngredient,
                     std::optional<int> time, std::optional<int> energy,
                     std::vector<TSampleIngredient> ingredients, std::u16string description) {
  TSampleRecipe recipe;
  recipe.Name = std::move(name);
  recipe.FoodType = std::move(foodType);
  recipe.MainIngredient = std::move(mainIngredient);
  recipe.PreparationTime = time;
  recipe.Energy = energy;
  recipe.Ingredients = std::move(ingredients);
  recipe.Description = std::move(description);
  return recipe;
}

TSampleRecipe WithDifficulty(TSampleRecipe recipe, int difficulty) {
  recipe.Difficulty = difficulty;
  return recipe;
}

TEST(RecipeExchangeTest, ForeignShapesAreStoredAsTheColumnsTakeThem) {
  struct Case {
    const char* what;
    const char* json;
    std::vector<TSampleRecipe> stored;
  };
  // Worked values for these cases: prepTime PT15M plus cookTime PT1H gives 75 minutes, and 2092 kJ
  // divided by 4.184 gives 500 kcal. From a category list only the first entry is stored. Steps
  // are joined with a blank line, each ending in CRLF, and section names become steps of their
  // own. A recipe whose type list includes Recipe counts as a recipe.
  const std::vector<Case> cases = {
      {"a single object with a text of instructions",
       R"({"@context": "https://schema.org", "@type": "Recipe", "name": "Palacsinta",
           "recipeCategory": "Desszert", "totalTime": "PT30M",
           "recipeIngredient": ["2 tojás", "2,5 dl tej", "20 dkg liszt, finomliszt"],
           "recipeInstructions": "Összekeverjük.\nKisütjük."})",
       {Recipe(u"Palacsinta", u"Desszert", u"", 30, std::nullopt,
               {{u"tojás", 2, u"", u""},
                {u"tej", 2.5, u"dl", u""},
                {u"liszt", 20, u"dkg", u"finomliszt"}},
               u"Összekeverjük.\r\nKisütjük.\r\n")}},
      {"an array, things besides recipes left alone",
       R"([{"@type": "Person", "name": "Szakács"},
           {"@type": "Recipe", "name": "Egy", "recipeInstructions": ["Első.", "Második."]},
           {"@type": ["Recipe", "NewsArticle"], "name": "Kettő"}])",
       {Recipe(u"Egy", u"", u"", std::nullopt, std::nullopt, {}, u"Első.\r\n\r\nMásodik.\r\n"),
        Recipe(u"Kettő", u"", u"", std::nullopt, std::nullopt, {}, u"")}},
      {"an @graph with HowToSteps, kJ and a category list",
       R"({"@context": "https://schema.org", "@graph": [
           {"@type": "WebPage", "name": "Oldal"},
           {"@type": "Recipe", "name": "Pörkölt", "recipeCategory": ["Főétel", "Hús"],
            "nutrition": {"@type": "NutritionInformation", "calories": "2092 kJ"},
            "recipeInstructions": [{"@type": "HowToStep", "text": "Pirítjuk."},
                                   {"@type": "HowToStep", "name": "Főzzük."}]}]})",
       {Recipe(u"Pörkölt", u"Főétel", u"", std::nullopt, 500, {},
               u"Pirítjuk.\r\n\r\nFőzzük.\r\n")}},
      {"HowToSections with their names",
       R"({"@type": "Recipe", "name": "Rétes", "recipeInstructions": [
           {"@type": "HowToSection", "name": "A tésztához", "itemListElement": [
              {"@type": "HowToStep", "text": "Összegyúrjuk."}]},
           {"@type": "HowToSection", "name": "A töltelékhez", "itemListElement": [
              {"@type": "HowToStep", "text": "Reszeljük."},
              {"@type": "HowToStep", "text": "Összekeverjük."}]}]})",
       {Recipe(u"Rétes", u"", u"", std::nullopt, std::nullopt, {},
               u"A tésztához\r\n\r\nÖsszegyúrjuk.\r\n\r\nA töltelékhez\r\n\r\nReszeljük.\r\n"
               u"\r\nÖsszekeverjük.\r\n")}},
      {"prepTime and cookTime",
       R"({"@type": "Recipe", "name": "Sütemény", "prepTime": "PT15M", "cookTime": "PT1H"})",
       {Recipe(u"Sütemény", u"", u"", 75, std::nullopt, {}, u"")}},
      {"recipeIngredient as one text, the older ingredients and nested in a page",
       R"({"@type": "WebPage", "mainEntity": {"@type": "schema:Recipe", "name": "Pancakes",
           "recipeIngredient": "2 eggs\n1 cup flour\n\n"},
           "hasPart": {"@type": "http://schema.org/Recipe", "name": "Régi",
           "ingredients": ["1 kg alma"]}})",
       {Recipe(u"Pancakes", u"", u"", std::nullopt, std::nullopt,
               {{u"eggs", 2, u"", u""}, {u"flour", 1, u"cup", u""}}, u""),
        Recipe(u"Régi", u"", u"", std::nullopt, std::nullopt, {{u"alma", 1, u"kg", u""}}, u"")}},
      {"keywords: the first already in Jalapa, as Jalapa spells it",
       R"([{"@type": "Recipe", "name": "Gulyás", "keywords": "magyaros, marhahús, leves"},
           {"@type": "Recipe", "name": "Saláta", "keywords": ["nyári", "könnyű"]},
           {"@type": "Recipe", "name": "Saját", "keywords": "marhahús",
            "kulinex:mainIngredient": "Bárány", "kulinex:difficulty": "4"}])",
       {Recipe(u"Gulyás", u"", u"Marhahús", std::nullopt, std::nullopt, {}, u""),
        Recipe(u"Saláta", u"", u"", std::nullopt, std::nullopt, {}, u""),
        WithDifficulty(Recipe(u"Saját", u"", u"Bárány", std::nullopt, std::nullopt, {}, u""), 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case imports into a database that already holds a recipe with the main ingredient
    // "Marhahús". That is why the keyword "marhahús" of "Gulyás" is stored as "Marhahús", while
    // the keywords of "Saláta" give no main ingredient.
    TSampleRecipe known =
        Recipe(u"Ismert", u"Leves", u"Marhahús", std::nullopt, std::nullopt, {}, u"");
    TExchangeDatabase database({known});
    const TImportReport report = database.Import(c.json);
    EXPECT_TRUE(report.Complete()) << ::testing::PrintToString(LinesOf(report));
    std::vector<TSampleRecipe> expected = c.stored;
    expected.push_back(known);
    std::vector<std::string> want = RecipeTexts(expected);
    std::vector<std::string> got = RecipeTexts(database.Recipes());
    // Both lists are sorted, so the order in which recipes are stored is not checked.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

// "Desszert" is named twice but is listed once. A category of only spaces adds nothing, and the
// two main ingredients are listed in import order.
TEST(RecipeExchangeTest, NewFoodTypesAndMainIngredientsJoinTheirListsOnce) {
  TExchangeDatabase database;
  database.Import(R"([{"@type": "Recipe", "name": "A", "recipeCategory": "Desszert",
                       "kulinex:mainIngredient": "Alma"},
                      {"@type": "Recipe", "name": "B", "recipeCategory": "Desszert",
                       "kulinex:mainIngredient": "Körte"},
                      {"@type": "Recipe", "name": "C", "recipeCategory": "  "}])");
  EXPECT_EQ(database.Lookup(u"Eteltip", u"ETELTIP"), std::vector<std::string>{"Desszert"});
  EXPECT_EQ(database.Lookup(u"Jalapa", u"JALAPA"), (std::vector<std::string>{"Alma", "Körte"}));
}

// Only the block in the body is a Recipe. The first block is an Organization, the plain script is
// not JSON-LD, and the commented-out block is inside an HTML comment. The body's script has an
// upper-case tag and a type with spaces, mixed case and a charset parameter, and the page has
// unclosed <p> elements.
constexpr char kSavedPage[] = R"(<!DOCTYPE html>
<html><head><title>Túrós csusza - Receptoldal</title>
<script type="application/ld+json">{"@context": "https://schema.org", "@type": "Organization",
  "name": "Receptoldal"}</script>
<script>var data = {"@type": "Recipe", "name": "Hamis"}; if (a < b) {}</script>
<!-- <script type="application/ld+json">{"@type": "Recipe", "name": "Megjegyzés"}</script> -->
</head><body><p>Túrós csusza<p>Nagyon finom!
<SCRIPT TYPE=" Application/LD+JSON; charset=utf-8">
{"@context": "https://schema.org", "@type": "Recipe", "name": "Túrós csusza",
 "recipeCategory": "Tészta", "totalTime": "PT40M",
 "recipeIngredient": ["50 dkg széles metélt", "50 dkg túró", "2 dl tejföl", "20 dkg szalonna"],
 "recipeInstructions": [{"@type": "HowToStep", "text": "A tésztát kifőzzük."},
                        {"@type": "HowToStep", "text": "Túróval, tejföllel, pörccel tálaljuk."}]}
</SCRIPT></body></html>)";

TEST(RecipeExchangeTest, ASavedPageGivesTheRecipeOfItsJsonLdBlocks) {
  const std::vector<TRecipeCandidate> candidates = ReadRecipeText(kSavedPage, u"csusza.html");
  ASSERT_EQ(candidates.size(), 1u);
  // The source numbers the blocks the parser found, so the Organization block is first and the
  // commented-out block is not counted.
  EXPECT_EQ(candidates[0].Source, u"csusza.html, 2. JSON-LD blokk, 1. recept");
  EXPECT_EQ(
      RecipeText(candidates[0].Recipe),
      RecipeText(Recipe(u"Túrós csusza", u"Tészta", u"", 40, std::nullopt,
                        {{u"széles metélt", 50, u"dkg", u""},
                         {u"túró", 50, u"dkg", u""},
                         {u"tejföl", 2, u"dl", u""},
                         {u"szalonna", 20, u"dkg", u""}},
                        u"A tésztát kifőzzük.\r\n\r\nTúróval, tejföllel, pörccel tálaljuk.\r\n")));
}

// Each bad input is refused with a clear message before anything is read into a recipe.
TEST(RecipeExchangeTest, BadInputGivesAClearErrorAndNoRecipe) {
  // write stores the bytes unchanged in the temporary directory and returns the file's path.
  testing::TempDir dir;
  const auto write = [&dir](const std::string& name, const std::string& bytes) {
    std::ofstream(dir.Path() / name, std::ios::binary) << bytes;
    return dir.Path() / name;
  };
  // Ten thousand nested arrays, far past the 64 levels named in the expected message.
  const std::string nested = std::string(10000, '[') + std::string(10000, ']');
  std::string huge = R"({"@type": "Recipe", "name": ")";
  // More than 50 MB of name, past the 16 MB in the expected message.
  huge += std::string(50 << 20, 'a') + "\"}";
  std::string deepPage = "<html><body>";
  // Sixty thousand unclosed elements, the kind of page the HTML limits refuse.
  for (int i = 0; i < 60000; ++i) deepPage += "<div>";
  struct Case {
    std::filesystem::path file;
    const char* message;
  };
  // In the latin2 case, 30 bytes come before the first byte that is not valid UTF-8, so the
  // message names the 31st place. A missing file and a directory both give "nincs ilyen állomány".
  const std::vector<Case> cases = {
      {write("szoveg.json", "Ez nem JSON, csak szöveg."), "sem JSON, sem HTML"},
      {write("hibas.json", "{\n  \"@type\": \"Recipe\",\n  \"name\": \"A\" \"B\"\n}"),
       "nem érvényes JSON (3. sor, 17. oszlop)"},
      {write("recept_nelkul.json", R"({"@type": "Person", "name": "Szakács"})"),
       "nincs benne recept"},
      {write("nagy.json", huge), "túl nagy állomány (legfeljebb 16 MB"},
      {write("mely.json", nested), "túl mélyen egymásba ágyazott JSON (legfeljebb 64 szint)"},
      {write("latin2.json", "{\"@type\": \"Recipe\", \"name\": \"F\xF5zel\xE9k\"}"),
       "nem UTF-8 kódolású szöveg (hibás bájt a(z) 31. helyen)"},
      {write("ures.json", " \n"), "üres állomány"},
      {dir.Path() / "nincs.json", "nincs ilyen állomány"},
      {dir.Path(), "nincs ilyen állomány"},
      {write("lap.html", "<html><body><p>Receptek</p></body></html>"),
       "a weblapon nincs JSON-LD adat"},
      {write("rossz_lap.html",
             "<script type=\"application/ld+json\">{\"@type\": \"Recipe\",</script>"),
       "a weblapon nincs recept (schema.org Recipe); "},
      {write("mely.html", deepPage), "a weblap szerkezete túl bonyolult"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const auto started = std::chrono::steady_clock::now();
    try {
      // Only the time limit is set, to half a second; the other limit fields keep their defaults.
      ReadRecipeFile(c.file, {.time = std::chrono::milliseconds(500)});
      ADD_FAILURE() << "read without an error";
    } catch (const EExchangeInput& error) {
      const std::string message = ToUtf8(error.Message());
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      // Every message must begin with the path of the file, which is the source the error names.
      EXPECT_TRUE(message.starts_with(c.file.string())) << message;
    }
    // Each case, the deep page included, must end well within twenty seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  }
}

}  // namespace
}  // namespace kx
