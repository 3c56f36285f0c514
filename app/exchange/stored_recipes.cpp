/*
 * Reads recipe rows and their ingredient rows into TSampleRecipe values. ReadStoredRecipes opens
 * the recipe and ingredient tables with schema::kNEV. It either walks every recipe or looks up
 * each asked name with FindKey. For each recipe it calls RecipeOf, which reads the recipe table's
 * current record and then narrows the ingredient table to that name.
 */
#include "app/exchange/stored_recipes.h"

#include <optional>

#include "app/exchange/own_table.h"
#include "app/schema/recipe_schema.h"

namespace kx {

namespace {

using data::TFieldValue;

// A null column stays empty instead of becoming 0.
std::optional<int> IntegerOf(const data::TField& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsInteger();
}

// The current record of recipes with the ingredients of its name.
TSampleRecipe RecipeOf(dataset::TVdbTable& recipes, dataset::TVdbTable& ingredients) {
  TSampleRecipe recipe;
  recipe.Name = recipes.FieldByName(schema::kNEV).AsString();
  recipe.FoodType = recipes.FieldByName(schema::kETELTIP).AsString();
  recipe.MainIngredient = recipes.FieldByName(schema::kJALAPA).AsString();
  recipe.PreparationTime = IntegerOf(recipes.FieldByName(schema::kELKIDO));
  recipe.Difficulty = IntegerOf(recipes.FieldByName(schema::kELKNF));
  recipe.Energy = IntegerOf(recipes.FieldByName(schema::kENERG));
  recipe.Description = recipes.FieldByName(schema::kLEIRAS).AsString();

  // Equal low and high bounds limit the ingredient cursor to this name's rows. Each call sets the
  // range anew, so the same table serves every recipe in turn.
  ingredients.SetRange({TFieldValue{recipe.Name}}, {TFieldValue{recipe.Name}});
  for (ingredients.First(); !ingredients.Eof(); ingredients.Next()) {
    // The range of the index may take another spelling of the name; the link does not.
    if (ingredients.FieldByName(schema::kNEV).AsString() != recipe.Name) continue;
    TSampleIngredient ingredient;
    ingredient.Name = ingredients.FieldByName(schema::kHV_NEV).AsString();
    const data::TField& quantity = ingredients.FieldByName(schema::kHV_MENNY);
    // A null quantity stays empty.
    if (!quantity.IsNull()) ingredient.Quantity = quantity.AsFloat();
    ingredient.Unit = ingredients.FieldByName(schema::kHV_MENNYE).AsString();
    ingredient.Remark = ingredients.FieldByName(schema::kHV_MEGJ).AsString();
    recipe.Ingredients.push_back(std::move(ingredient));
  }
  return recipe;
}

}  // namespace

TStoredRecipes ReadStoredRecipes(dataset::TVdbDatabase& database,
                                 const std::vector<std::u16string>& names) {
  TOwnTable recipes(database, schema::kRecept, schema::kNEV);
  TOwnTable ingredients(database, schema::kRecept_hv, schema::kNEV);
  TStoredRecipes stored;
  // An empty list of names exports the whole table.
  if (names.empty()) {
    for (recipes.Table.First(); !recipes.Table.Eof(); recipes.Table.Next()) {
      stored.Recipes.push_back(RecipeOf(recipes.Table, ingredients.Table));
    }
    return stored;
  }
  for (const std::u16string& name : names) {
    // FindKey positions the recipe table on the match, and RecipeOf then reads that current
    // record. A name given twice is read twice.
    if (recipes.Table.FindKey({TFieldValue{name}})) {
      stored.Recipes.push_back(RecipeOf(recipes.Table, ingredients.Table));
    } else {
      stored.Missing.push_back(name);
    }
  }
  return stored;
}

}  // namespace kx
