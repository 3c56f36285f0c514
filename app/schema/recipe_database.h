#pragma once

// Making a new recipe database, empty or with the sample recipes. The program itself
// never creates one; the database tool does, and tests that need a fresh database.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/schema/sample_recipes.h"

namespace kx {

// A database that could not be made; what() says why, in Hungarian (UTF-8).
class ERecipeDatabase : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files of the database (kRecipeDatabaseFiles) that exist in dir, in their order.
std::vector<std::string> ExistingRecipeDatabaseFiles(const std::filesystem::path& dir);

// Makes the seven tables of the recipe register in dir (RecipeTableCreations), creating
// dir and its missing parents, and appends `recipes` when given: each recipe with its
// ingredients (HVALOSZ their count, quantities rounded to hundredths, the description in
// the memo), and every food type and characteristic ingredient they use, once, to
// Eteltip and Jalapa. Config and M_Naplo stay empty.
//
// Refuses, changing nothing, a dir that holds any file of the database or that is not a
// directory. On any failure raises ERecipeDatabase, after removing whatever it made: the
// files it wrote and the directories it created. Uses the process-wide page cache and a
// session of the process's session list for the time of the call.
void CreateRecipeDatabase(const std::filesystem::path& dir,
                          const std::vector<TSampleRecipe>* recipes = nullptr);

// The same, with the recipes of the sample file beside the running executable when
// withSample; a sample file that cannot be read or is not sound raises ERecipeDatabase
// before anything is made.
void CreateRecipeDatabase(const std::filesystem::path& dir, bool withSample);

}  // namespace kx
