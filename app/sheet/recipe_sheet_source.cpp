#include "app/sheet/recipe_sheet_source.h"

#include <QLocale>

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

QString Shown(const data::TDataSet& dataSet, std::u16string_view column) {
  return ToQString(dataSet.FieldByName(column).DisplayText());
}

// Enables the controls again however the walk ends.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(data::TDataSet& dataSet) : FDataSet(dataSet) {
    FDataSet.DisableControls();
  }
  ~TControlsDisabled() { FDataSet.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  data::TDataSet& FDataSet;
};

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
    throw data::EDatabaseError(u"A(z) " + table.TableName() + u" tábla nem nyitható meg: " +
                               e.Message());
  }
}

}  // namespace

report::TRecipeSheet RecipeSheetOf(const data::TDataSet& recipes, data::TDataSet& ingredients) {
  report::TRecipeSheet sheet;
  sheet.name = Shown(recipes, u"NEV");
  sheet.title = sheet.name;
  sheet.characteristicIngredient = Shown(recipes, u"JALAPA");
  sheet.preparationTime = Shown(recipes, u"ELKIDO");
  sheet.difficulty = Shown(recipes, u"ELKNF");
  sheet.energy = Shown(recipes, u"ENERG");
  sheet.ingredientCount = Shown(recipes, u"HVALOSZ");
  sheet.preparation = ToQString(recipes.FieldByName(u"LEIRAS").AsString());

  const TControlsDisabled quiet(ingredients);
  for (ingredients.First(); !ingredients.Eof(); ingredients.Next()) {
    sheet.ingredients.push_back({Shown(ingredients, u"HV_NEV"), Shown(ingredients, u"HV_MENNY"),
                                 Shown(ingredients, u"HV_MENNYE"), Shown(ingredients, u"HV_MEGJ")});
  }
  ingredients.First();
  return sheet;
}

std::optional<report::TRecipeSheet> ReadRecipeSheet(const std::filesystem::path& dir,
                                                    std::u16string_view name) {
  dataset::TVdbDatabase database;
  database.SetAutoDatabaseName(true);
  database.SetLocation(FromUtf8(dir.string()));
  database.SetReadOnly(true);
  // Declared in the order they are linked, so that they go in reverse before the database.
  dataset::TVdbTable recipes;
  data::TDataSource recipeSource;
  dataset::TVdbTable ingredients;
  SetUpTable(recipes, database.DatabaseName(), u"Recept", u"NEV");
  SetUpTable(ingredients, database.DatabaseName(), u"Recept_hv", u"NEV");
  recipeSource.SetDataSet(&recipes);
  ingredients.SetMasterSource(&recipeSource);
  ingredients.SetMasterFields(u"NEV");

  database.Open();
  OpenTable(recipes);
  if (!recipes.FindKey({data::TFieldValue{std::u16string(name)}})) return std::nullopt;
  OpenTable(ingredients);
  return RecipeSheetOf(recipes, ingredients);
}

QString SheetMomentText(const QDateTime& moment) {
  // Written in a fixed form, whatever the locale of the machine.
  return QLocale::c().toString(moment, QStringLiteral("yyyy.MM.dd. H:mm:ss"));
}

report::TSheetPrintInfo SheetPrintInfo(const QDateTime& moment) {
  report::TSheetPrintInfo info;
  info.printedAt = SheetMomentText(moment);
  return info;
}

}  // namespace kx
