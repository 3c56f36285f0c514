#pragma once

// Test helpers of the recipe exchange: a recipe database of the test's own with a database
// component on it, the recipes and tables as comparable text. Header-only: no library
// contains it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/exchange/ingredient_line.h"
#include "app/exchange/own_table.h"
#include "app/exchange/recipe_file.h"
#include "app/exchange/recipe_import.h"
#include "app/exchange/stored_recipes.h"
#include "app/schema/recipe_database.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"

namespace kx::testing {

// A recipe as one text with every value, for comparisons whose failures can be read.
inline std::string RecipeText(const TSampleRecipe& recipe) {
  const auto number = [](const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  std::string text = ToUtf8(recipe.Name) + " | " + ToUtf8(recipe.FoodType) + " | " +
                     ToUtf8(recipe.MainIngredient) + " | " + number(recipe.PreparationTime) +
                     " | " + number(recipe.Difficulty) + " | " + number(recipe.Energy) + "\n";
  for (const TSampleIngredient& ingredient : recipe.Ingredients) {
    text += "  [" + ToUtf8(ingredient.Name) + "|" +
            (ingredient.Quantity ? ToUtf8(QuantityText(*ingredient.Quantity)) : "-") + "|" +
            ToUtf8(ingredient.Unit) + "|" + ToUtf8(ingredient.Remark) + "]\n";
  }
  std::string description = ToUtf8(recipe.Description);
  for (size_t at = 0; (at = description.find_first_of("\r\n", at)) != std::string::npos;) {
    description.replace(at, 1, description[at] == '\r' ? "\\r" : "\\n");
  }
  return text + "  " + description;
}

inline std::vector<std::string> RecipeTexts(const std::vector<TSampleRecipe>& recipes) {
  std::vector<std::string> texts;
  for (const TSampleRecipe& recipe : recipes) texts.push_back(RecipeText(recipe));
  return texts;
}

// A database component connected to the recipe database of a directory, and what the
// tests read and do through it.
class TOpenDatabase {
 public:
  explicit TOpenDatabase(const std::filesystem::path& dir) {
    Database.SetAutoDatabaseName(true);
    Database.SetLocation(FromUtf8(dir.string()));
    Database.Open();
  }

  std::vector<TSampleRecipe> Recipes() { return ReadStoredRecipes(Database).Recipes; }

  // Every record of the tables an import writes, each as the text of its fields: the
  // lookup lists in their order, the recipes by name, the ingredients by their recipe's name
  // and, within a recipe, in the order they were stored.
  std::vector<std::string> Tables() {
    std::vector<std::string> lines;
    for (const auto& [name, index] : {std::pair{u"Eteltip", u"ETELTIP"},
                                      {u"Jalapa", u"JALAPA"},
                                      {u"Recept", u"NEV"},
                                      {u"Recept_hv", u"NEV"}}) {
      TOwnTable own(Database, name, index);
      lines.push_back(ToUtf8(name));
      for (own.Table.First(); !own.Table.Eof(); own.Table.Next()) {
        std::string line;
        for (int i = 0; i < own.Table.FieldCount(); ++i) {
          line += ToUtf8(own.Table.Fields()[i].AsString()) + "|";
        }
        lines.push_back(line);
      }
    }
    return lines;
  }

  // The values of a lookup table in index order.
  std::vector<std::string> Lookup(const char16_t* table, const char16_t* column) {
    TOwnTable own(Database, table, column);
    std::vector<std::string> values;
    for (own.Table.First(); !own.Table.Eof(); own.Table.Next()) {
      values.push_back(ToUtf8(own.Table.FieldByName(column).AsString()));
    }
    return values;
  }

  // Reads text as a file of recipes and imports it.
  TImportReport Import(std::string_view text, TImportOptions options = {},
                       std::function<void()> beforeWrite = {}) {
    TRecipeImport import(Database, options);
    import.BeforeWrite = std::move(beforeWrite);
    return import.Run(ReadRecipeText(text, u"teszt.json"));
  }

  dataset::TVdbDatabase Database;
};

// A recipe database made in a directory of the test's own, before it is opened.
class TMadeDatabase {
 protected:
  explicit TMadeDatabase(const std::vector<TSampleRecipe>& recipes) {
    CreateRecipeDatabase(FDir.Path() / "db", &recipes);
  }
  TempDir FDir;
};

// A recipe database made for the test (empty, or with the recipes given), open.
class TExchangeDatabase : private TMadeDatabase, public TOpenDatabase {
 public:
  explicit TExchangeDatabase(const std::vector<TSampleRecipe>& recipes = {})
      : TMadeDatabase(recipes), TOpenDatabase(FDir.Path() / "db") {}

  std::filesystem::path Path() const { return FDir.Path() / "db"; }
};

// The lines of a report, as UTF-8.
inline std::vector<std::string> LinesOf(const TImportReport& report) {
  std::vector<std::string> lines;
  for (const TImportLine& line : report.Lines) lines.push_back(ToUtf8(line.Text));
  return lines;
}

}  // namespace kx::testing
