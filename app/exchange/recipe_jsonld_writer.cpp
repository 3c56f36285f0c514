// Writing recipes as a JSON-LD document.
#include <nlohmann/json.hpp>

#include "app/exchange/ingredient_line.h"
#include "app/exchange/recipe_jsonld.h"
#include "app/exchange/schema_values.h"
#include "platform/os/text.h"

namespace kx {

namespace {

using TJson = nlohmann::ordered_json;

// Builds a key of the form "prefix:property" with kOwnPrefix, which the @context written by
// RecipesJsonLd maps to kOwnNamespace, so these keys stay apart from schema.org terms.
std::string Own(const char* property) {
  return std::string(kOwnPrefix) + ":" + property;
}

// Every field must match exactly; two quantities match when both are empty or both hold the same
// number.
bool SameIngredient(const TSampleIngredient& a, const TSampleIngredient& b) {
  return a.Name == b.Name && a.Quantity == b.Quantity && a.Unit == b.Unit && a.Remark == b.Remark;
}

// Whether every ingredient comes back from its line as it is.
bool LinesSuffice(const std::vector<TSampleIngredient>& ingredients) {
  for (const TSampleIngredient& ingredient : ingredients) {
    // Each ingredient goes through its text line and is parsed back. A change in any field, such
    // as a quantity or remark the line cannot carry, makes the lines insufficient. An empty list
    // passes.
    if (!SameIngredient(ParseIngredientLine(IngredientLineOf(ingredient)), ingredient)) {
      return false;
    }
  }
  return true;
}

TJson IngredientObject(const TSampleIngredient& ingredient) {
  TJson object;
  object["name"] = ToUtf8(ingredient.Name);
  // A missing quantity is written as null rather than dropped, so every object has the same four
  // keys.
  object["quantity"] = ingredient.Quantity ? TJson(*ingredient.Quantity) : TJson(nullptr);
  object["unit"] = ToUtf8(ingredient.Unit);
  object["remark"] = ToUtf8(ingredient.Remark);
  return object;
}

TJson RecipeObject(const TSampleRecipe& recipe) {
  TJson object;
  object["@type"] = "Recipe";
  object["name"] = ToUtf8(recipe.Name);
  if (!recipe.FoodType.empty()) object["recipeCategory"] = ToUtf8(recipe.FoodType);
  if (!recipe.MainIngredient.empty()) object["keywords"] = ToUtf8(recipe.MainIngredient);
  if (recipe.PreparationTime) object["totalTime"] = IsoDurationOf(*recipe.PreparationTime);
  if (recipe.Energy) {
    object["nutrition"] = {{"@type", "NutritionInformation"},
                           {"calories", EnergyText(*recipe.Energy)}};
  }

  TJson lines = TJson::array();
  for (const TSampleIngredient& ingredient : recipe.Ingredients) {
    lines.push_back(ToUtf8(IngredientLineOf(ingredient)));
  }
  object["recipeIngredient"] = std::move(lines);

  // The paragraphs are computed once and serve two uses: as the steps, and for the check below of
  // whether they rebuild the description.
  const std::vector<std::u16string> paragraphs = DescriptionParagraphs(recipe.Description);
  TJson steps = TJson::array();
  for (const std::u16string& paragraph : paragraphs) {
    steps.push_back({{"@type", "HowToStep"}, {"text", ToUtf8(paragraph)}});
  }
  object["recipeInstructions"] = std::move(steps);

  if (!recipe.MainIngredient.empty()) {
    object[Own("mainIngredient")] = ToUtf8(recipe.MainIngredient);
  }
  if (recipe.Difficulty) object[Own("difficulty")] = *recipe.Difficulty;
  // The raw description is added only when the steps would not rebuild it exactly. For example,
  // "A\nB" gives the paragraph "A\nB", which is rebuilt as "A\r\nB\r\n"; that differs, so the raw
  // text is kept.
  if (DescriptionOf(paragraphs) != recipe.Description) {
    object[Own("description")] = ToUtf8(recipe.Description);
  }
  // The structured list is added only when some ingredient is not carried whole by its line.
  if (!LinesSuffice(recipe.Ingredients)) {
    TJson ingredients = TJson::array();
    for (const TSampleIngredient& ingredient : recipe.Ingredients) {
      ingredients.push_back(IngredientObject(ingredient));
    }
    object[Own("ingredients")] = std::move(ingredients);
  }
  return object;
}

}  // namespace

std::string RecipesJsonLd(const std::vector<TSampleRecipe>& recipes) {
  TJson document;
  document["@context"] = TJson::array({"https://schema.org", {{kOwnPrefix, kOwnNamespace}}});
  TJson graph = TJson::array();
  for (const TSampleRecipe& recipe : recipes) graph.push_back(RecipeObject(recipe));
  document["@graph"] = std::move(graph);
  // ordered_json keeps the keys in insertion order, and dump(2) indents by two spaces. An empty
  // recipe list gives an empty @graph.
  return document.dump(2) + "\n";
}

}  // namespace kx
