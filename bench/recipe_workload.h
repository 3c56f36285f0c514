// The recipe workload that bench/recipe_vs_sqlite runs on both engines: recipes of 8
// ingredients and a description of about 1.2 KB, stored and read the way the recipe
// program does, behind one small interface per engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

constexpr int kIngredientsPerRecipe = 8;

struct TIngredient {
  std::u16string Name;
  double Quantity = 0;
  std::u16string Unit;
  std::u16string Remark;
};

struct TRecipe {
  std::u16string Name;
  std::u16string FoodType;
  std::u16string MainIngredient;
  int32_t Time = 0;
  int32_t Difficulty = 0;
  int32_t Energy = 0;
  std::u16string Description;
  std::vector<TIngredient> Ingredients;
};

// Recipe number i (0-based) of the workload, the same on every run. Names are unique and
// their order differs from the order of the numbers, so inserts land all over the indexes.
// Below 10,000,000 a name has at most 40 characters, the width of the NEV columns.
std::u16string RecipeName(int64_t i);
TRecipe MakeRecipe(int64_t i);

// Every column of a recipe as read back (the ingredient count included).
struct TRecipeRow {
  std::u16string Name;
  std::u16string FoodType;
  std::u16string MainIngredient;
  int32_t Time = 0;
  int32_t Difficulty = 0;
  int32_t Energy = 0;
  int32_t IngredientCount = 0;
  std::u16string Description;
};

// One engine holding the recipe register's two tables, Recept (indexes on NEV, unique, and
// JALAPA) and Recept_hv (indexes on NEV and HV_NEV). Every operation aborts the benchmark
// with a message on failure.
class TRecipeStore {
 public:
  virtual ~TRecipeStore() = default;

  // Makes the empty database in dir (which must not exist yet) and opens it.
  virtual void Create(const std::string& dir) = 0;
  // Opens the database in dir; `sync`: every commit reaches the disk before it returns.
  virtual void Open(const std::string& dir, bool sync) = 0;
  virtual void Close() = 0;

  // Many recipes in one unit of work (SQLite: one transaction).
  virtual void BeginBulk() = 0;
  virtual void EndBulk() = 0;
  // A recipe with its ingredients: one commit of its own outside a bulk.
  virtual void InsertRecipe(const TRecipe& recipe) = 0;

  // The recipe of that name with every column; false when there is none.
  virtual bool FindRecipe(std::u16string_view name, TRecipeRow& row) = 0;
  // Reads every recipe in name order with every column; answers how many.
  virtual int64_t ScanByName(TRecipeRow& row) = 0;
  // The ingredients of the recipe of that name, in the order of the ingredients' NEV index.
  virtual int ReadIngredients(std::u16string_view name, std::vector<TIngredient>& rows) = 0;
  // The first recipe in name order; false for an empty register.
  virtual bool ReadFirstRecipe(TRecipeRow& row) = 0;
};

std::unique_ptr<TRecipeStore> NewOurStore();
std::unique_ptr<TRecipeStore> NewSqliteStore();

[[noreturn]] void Fail(const std::string& what);

}  // namespace bench
