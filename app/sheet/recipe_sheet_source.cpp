/*
 * Fills a TRecipeSheet from the recipe register's Recept and Recept_hv datasets, either from
 * datasets the caller already has positioned (RecipeSheetOf) or by opening the database in a
 * directory read-only for one call (ReadRecipeSheet). ReadRecipeSheet links the ingredient table
 * to the recipe table as a detail on NEV, finds the recipe by its key, and only then opens the
 * ingredients and hands both to RecipeSheetOf. Open failures of a table come back as
 * data::EDatabaseError with the table's name in the message. The footer's moment is written in one
 * fixed form, whatever the locale.
 */
#include "app/sheet/recipe_sheet_source.h"

#include <QLocale>

#include "app/schema/recipe_schema.h"
#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_table.h"
#include "platform/data/data_errors.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/os/text.h"

namespace kx {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Uses the field's display text, so numbers come out as the field formats them and a null value
// gives an empty string.
QString Shown(const data::TDataSet& dataSet, std::u16string_view column) {
  return ToQString(dataSet.FieldByName(column).DisplayText());
}

// A read-only table component of the database databaseName, in the order of index.
void SetUpTable(dataset::TVdbTable& table, const std::u16string& databaseName,
                const char16_t* tableName, const char16_t* index) {
  table.SetDatabaseName(databaseName);
  table.SetTableName(tableName);
  table.SetIndexName(index);
  table.SetReadOnly(true);
}

// Opens table; a failure is raised again with the table's name in front.
void OpenTable(dataset::TVdbTable& table) {
  try {
    table.Open();
  } catch (const data::EDatabaseError& e) {
    // The new error keeps the original message after the table name, e.g. "A(z) Recept tábla nem
    // nyitható meg: …".
    throw data::EDatabaseError(u"A(z) " + table.TableName() + u" tábla nem nyitható meg: " +
                               e.Message());
  }
}

}  // namespace

TRecipeSheet RecipeSheetOf(const data::TDataSet& recipes, data::TDataSet& ingredients) {
  TRecipeSheet sheet;
  sheet.name = Shown(recipes, schema::kNEV);
  // The page header shows the recipe's name instead of the placeholder.
  sheet.title = sheet.name;
  sheet.characteristicIngredient = Shown(recipes, schema::kJALAPA);
  sheet.preparationTime = Shown(recipes, schema::kELKIDO);
  sheet.difficulty = Shown(recipes, schema::kELKNF);
  sheet.energy = Shown(recipes, schema::kENERG);
  sheet.ingredientCount = Shown(recipes, schema::kHVALOSZ);
  // The preparation is read with AsString rather than DisplayText so the text comes whole, line
  // breaks included.
  sheet.preparation = ToQString(recipes.FieldByName(schema::kLEIRAS).AsString());

  // Controls stay disabled for the life of quiet, which ends after the return expression, so the
  // final First() also happens with them disabled.
  const data::TControlsDisabled quiet(ingredients);
  for (ingredients.First(); !ingredients.Eof(); ingredients.Next()) {
    sheet.ingredients.push_back(
        {Shown(ingredients, schema::kHV_NEV), Shown(ingredients, schema::kHV_MENNY),
         Shown(ingredients, schema::kHV_MENNYE), Shown(ingredients, schema::kHV_MEGJ)});
  }
  // Leaves the dataset on its first record for the caller.
  ingredients.First();
  return sheet;
}

std::optional<TRecipeSheet> ReadRecipeSheet(const std::filesystem::path& dir,
                                            std::u16string_view name) {
  dataset::TVdbDatabase database;
  // The database's name comes from its location, and both tables are pointed at that name below.
  database.SetAutoDatabaseName(true);
  database.SetLocation(FromUtf8(dir.string()));
  database.SetReadOnly(true);
  // Declared in the order they are linked, so that they go in reverse before the database.
  dataset::TVdbTable recipes;
  data::TDataSource recipeSource;
  dataset::TVdbTable ingredients;
  SetUpTable(recipes, database.DatabaseName(), schema::kRecept, schema::kNEV);
  SetUpTable(ingredients, database.DatabaseName(), schema::kRecept_hv, schema::kNEV);
  recipeSource.SetDataSet(&recipes);
  // Making ingredients a detail of the recipe table on NEV narrows it to the rows of whichever
  // recipe is current.
  ingredients.SetMasterSource(&recipeSource);
  ingredients.SetMasterFields(schema::kNEV);

  // The database opens before either table. The recipe table opens and is positioned before the
  // ingredients open, so the ingredients are linked to the found recipe.
  database.Open();
  OpenTable(recipes);
  // An exact key lookup on the NEV index, so a prefix such as "Rakott" finds nothing. A miss
  // returns before the ingredient table is opened.
  if (!recipes.FindKey({data::TFieldValue{std::u16string(name)}})) return std::nullopt;
  OpenTable(ingredients);
  return RecipeSheetOf(recipes, ingredients);
}

QString SheetMomentText(const QDateTime& moment) {
  // Written in a fixed form, whatever the locale of the machine.
  return QLocale::c().toString(moment, QStringLiteral("yyyy.MM.dd. H:mm:ss"));
}

TSheetPrintInfo SheetPrintInfo(const QDateTime& moment) {
  TSheetPrintInfo info;
  // The credit line keeps its default.
  info.printedAt = SheetMomentText(moment);
  return info;
}

}  // namespace kx
