#pragma once

#include <QString>
#include <functional>
#include <utility>

#include "app/data_module/data_module2.h"
#include "app/sheet/recipe_sheet.h"
#include "platform/report/report_preview.h"

namespace kx {

// Shows the sheet of a recipe and returns when its preview is closed.
using TSheetPreviewer = std::function<void(const TRecipeSheet& sheet)>;

// Prints the current recipe of tbl_Recept ("N" of the main window). tbl_Recept is
// narrowed to that recipe for the time of the preview: its Filter becomes "NEV = " and the
// name as a quoted text, compared whole (foNoPartialCompare: a name ending in "*" is no
// wildcard), and filtering is switched on. The sheet, titled with the name and with the
// ingredients tbl_Recept_hv shows for it, is handed to preview. Afterwards the Filter,
// Filtered and FilterOptions of before are put back (a restriction of the filter window is
// in force again), and the first recipe of the list is current — also when preview or the
// narrowing raises, which is then raised on.
void PrintCurrentRecipe(TDataModule2& dataModule, const TSheetPreviewer& preview);

// The sheet a preview shows, made before the preview that borrows it.
class TSheetReportHolder {
 protected:
  TSheetReportHolder(TRecipeSheet sheet, TSheetPrintInfo info)
      : FSheetReport(std::move(sheet), std::move(info)) {}
  const TRecipeSheetReport FSheetReport;
};

// The print preview of a recipe sheet (report::TReportPreview): its "PDF" button asks
// "A recept lapjának mentése PDF állományba:", starting with the recipe's name (or
// "receptlap") and ".pdf" in the working directory.
class TSheetPreview : private TSheetReportHolder, public report::TReportPreview {
 public:
  TSheetPreview(TRecipeSheet sheet, TSheetPrintInfo info, QWidget* parent = nullptr);
};

// Shows the preview of sheet modally over parent, printed now, and returns when it is
// closed.
void ShowSheetPreview(const TRecipeSheet& sheet, QWidget* parent);

}  // namespace kx
