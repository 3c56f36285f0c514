#pragma once

// The recipes of a database as plain values, for an export.

#include <string>
#include <vector>

#include "app/schema/sample_recipes.h"
#include "dataset/components/vdb_database.h"

namespace kx {

struct TStoredRecipes {
  std::vector<TSampleRecipe> Recipes;
  std::vector<std::u16string> Missing;  // names asked for that no recipe has
};

// The recipes of the database (connected), each with every column and its ingredients in
// the order the program shows them (the NEV index, then the order they were stored in).
// All of them in the order of the NEV index when names is empty; otherwise the recipe of
// each name (looked up in the NEV index), in the order of names, a name found for no
// recipe listed in Missing. Reads through table components of its own. Raises
// data::EDatabaseError when a table cannot be opened or read.
TStoredRecipes ReadStoredRecipes(dataset::TVdbDatabase& database,
                                 const std::vector<std::u16string>& names = {});

}  // namespace kx
