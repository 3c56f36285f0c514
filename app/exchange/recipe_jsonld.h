#pragma once

// Recipes as schema.org Recipe objects in JSON-LD, written and read.
//
// The columns travel as: NEV name; ETELTIP recipeCategory; LEIRAS recipeInstructions, one
// HowToStep per paragraph; ELKIDO totalTime ("PT1H30M"); ENERG nutrition.calories ("320
// kcal"); each ingredient one recipeIngredient line ("20 dkg liszt, finomliszt"); JALAPA
// and ELKNF, which schema.org has no property for, as kulinex:mainIngredient (also given as
// keywords, for other programs) and kulinex:difficulty. Where a description or an
// ingredient would not come back from its schema.org form exactly (an ingredient whose
// name holds a comma, a description with lines of spaces), its stored form goes along as
// kulinex:description or kulinex:ingredients; reading takes it only where the schema.org
// value is still the one it gives, so that a recipe changed by another program is read
// from what that program wrote.

#include <string>
#include <string_view>
#include <vector>

#include "app/exchange/recipe_fit.h"
#include "app/schema/sample_recipes.h"

namespace kx {

// The prefix of the program's own properties and the IRI the document's context gives it.
inline constexpr char kOwnPrefix[] = "kulinex";
inline constexpr char kOwnNamespace[] = "urn:kulinex:";

// A JSON-LD document (UTF-8, indented) with the recipes in its @graph, in their order.
std::string RecipesJsonLd(const std::vector<TSampleRecipe>& recipes);

// A recipe read from a file, before it meets the database.
struct TRecipeCandidate {
  std::u16string Source;  // where it was read: "receptek.json, 3. recept"
  TSampleRecipe Recipe;   // as read: values may pass the columns' limits
  // Values that could not be read ("PT1Y", "sok kalória"): left empty, and the recipe is
  // stored only when the user agrees.
  std::vector<TRecipeFault> Faults;
  // Whether JALAPA was given (kulinex:mainIngredient); if not, a keyword already in Jalapa
  // may stand for it.
  bool MainIngredientGiven = false;
  std::vector<std::u16string> Keywords;
};

// The deepest nesting of arrays and objects a document may have.
inline constexpr int kMaxJsonDepth = 64;

// Every schema.org Recipe of a JSON document (UTF-8), in document order, wherever it is:
// the document itself, an element of an array, of an @graph, or a value of any property
// (a page's mainEntity, an ItemList); a Recipe is not looked into for more. A Recipe is
// an object whose @type is, or lists, "Recipe" (also as "schema:Recipe" or the full IRI).
// source names the file in the candidates' Source. Raises EExchangeInput when text is not
// JSON (with the line and column of the fault) or is nested deeper than kMaxJsonDepth;
// answers no candidate for JSON without a Recipe.
//
// Reading: name and recipeCategory as text (the first of a list); recipeInstructions as
// a text, a list of texts, HowToSteps (their text, else their name) and HowToSections (their
// name as a paragraph, then their steps), each a paragraph of LEIRAS; totalTime, else
// prepTime plus cookTime; nutrition.calories in kcal or kJ; recipeIngredient (or the older
// ingredients) as a list of lines or one text of lines, each parsed by
// ParseIngredientLine; keywords as a list or a comma-separated text. Control characters
// in texts become spaces (line breaks are kept in the description).
std::vector<TRecipeCandidate> ReadJsonLdRecipes(std::string_view text, std::u16string_view source);

}  // namespace kx
