#pragma once

// The sample recipes a new database may be filled with, read from a plain UTF-8 text
// file that is written and edited by hand:
//
//   # A line that begins with "#" (and not "### ") is a comment.
//   ### Gulyásleves                      <- a recipe begins with its name
//   Étel típus: Leves
//   Jellemző hozzávaló: Marhahús
//   Elkészítési idő: 150                 <- minutes; these three may be left empty
//   Nehézségi fok: 3
//   Energia tartalom: 520
//   Hozzávalók:
//   Marhalábszár | 60 | dkg | kockára vágva     <- name | quantity | unit | remark
//   Só | | izlés szer. |                        <- the quantity may be empty
//   Elkészítés:
//   The first paragraph, on as many lines as it takes;
//   lines that follow each other are joined with a space.
//
//   A blank line begins the next paragraph.
//
// Quantities are written with a decimal comma ("0,5"). The description runs to the next
// recipe or the end of the file and is stored with its paragraphs separated by an empty
// line, every line ending in CR LF, as the entry window stores what a user types.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct TSampleIngredient {
  std::u16string Name;
  std::optional<double> Quantity;
  std::u16string Unit;
  std::u16string Remark;
};

struct TSampleRecipe {
  std::u16string Name;
  std::u16string FoodType;
  std::u16string MainIngredient;
  std::optional<int> PreparationTime;
  std::optional<int> Difficulty;
  std::optional<int> Energy;
  std::vector<TSampleIngredient> Ingredients;
  std::u16string Description;
  int Line = 0;  // where the recipe begins in its file
};

// A sample file that cannot be read or is not sound; what() names the file, the line and
// what was wrong, in Hungarian (UTF-8).
class ESampleRecipes : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the recipes of `text` (UTF-8) and checks every value against the columns and
// input limits of the database: a name of 1 to 40 characters that no earlier recipe has
// (letter case aside), a food type of 1 to 20 characters, a characteristic ingredient of
// at most 20, a time of 0 to 999, a difficulty of 1 to 5, an energy of 0 to 9999;
// ingredients with a name of 1 to 25 characters, a quantity of 0 to 999,99 with at most
// two decimals, a unit of at most 15 and a remark of at most 100 characters; a
// description the memo's code page can hold. Raises ESampleRecipes at the first fault,
// with `source` (the file name) and the line in its message.
std::vector<TSampleRecipe> ParseSampleRecipes(std::string_view text, std::string_view source);

// Reads and parses a sample file; ESampleRecipes also when it cannot be read.
std::vector<TSampleRecipe> ReadSampleRecipes(const std::filesystem::path& file);

// The name of the sample file, which the build copies beside the programs that use it.
inline constexpr char kSampleRecipesFileName[] = "sample_recipes.txt";

// The sample file beside the running executable (whether it exists or not).
std::filesystem::path SampleRecipesBesideExecutable();

}  // namespace kx
