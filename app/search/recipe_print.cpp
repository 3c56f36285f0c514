#include "app/search/recipe_print.h"

#include <utility>

#include "app/schema/recipe_schema.h"
#include "app/search/filter_condition.h"
#include "app/sheet/recipe_sheet_source.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// What tbl_Recept filtered by before printing.
struct TFilterState {
  std::u16string filter;
  bool filtered;
  data::TFilterOptions options;
};

// Puts back the condition, the flag and the options of tbl_Recept and goes to the first
// recipe. An earlier condition that was refused when filtering was switched on is only
// stored again, never passed while the flag is on.
void RestoreFilter(dataset::TVdbTable& recipes, const TFilterState& state) {
  recipes.SetFilterOptions(state.options);
  if (!state.filtered) recipes.SetFiltered(false);
  recipes.SetFilter(state.filter);
  recipes.First();
}

}  // namespace

void PrintCurrentRecipe(TDataModule2& dataModule, const TSheetPreviewer& preview) {
  dataset::TVdbTable& recipes = dataModule.tbl_Recept;
  const TFilterState state{recipes.Filter(), recipes.Filtered(), recipes.FilterOptions()};
  const std::u16string name = recipes.FieldByName(schema::kNEV).AsString();
  try {
    // The whole name: a trailing "*" would otherwise compare only the beginning.
    recipes.SetFilterOptions(state.options | data::foNoPartialCompare);
    recipes.SetFilter(u"NEV = " + QuotedText(widgets::ToQString(name)));
    recipes.SetFiltered(true);
    TRecipeSheet sheet = RecipeSheetOf(recipes, dataModule.tbl_Recept_hv);
    sheet.title = widgets::ToQString(name);
    preview(sheet);
  } catch (...) {
    try {
      RestoreFilter(recipes, state);
    } catch (const data::EDatabaseError&) {
      // the first failure is the one reported
    }
    throw;
  }
  RestoreFilter(recipes, state);
}

TSheetPreview::TSheetPreview(TRecipeSheet sheet, TSheetPrintInfo info, QWidget* parent)
    : TSheetReportHolder(std::move(sheet), std::move(info)),
      report::TReportPreview(
          FSheetReport,
          FSheetReport.Sheet().name.isEmpty() ? u"receptlap"_s : FSheetReport.Sheet().name,
          u"A recept lapjának mentése PDF állományba:"_s, parent) {
  setObjectName(u"SheetPreview"_s);
}

void ShowSheetPreview(const TRecipeSheet& sheet, QWidget* parent) {
  TSheetPreview preview(sheet, SheetPrintInfo(), parent);
  preview.exec();
}

}  // namespace kx
