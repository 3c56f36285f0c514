#pragma once

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>
#include <functional>

#include "app/data_module/data_module2.h"
#include "platform/report/recipe_sheet.h"

class QAction;

namespace kx {

// Shows the sheet of a recipe and returns when its preview is closed.
using TSheetPreviewer = std::function<void(const report::TRecipeSheet& sheet)>;

// Prints the current recipe of tbl_Recept ("N" of the main window). tbl_Recept is
// narrowed to that recipe for the time of the preview: its Filter becomes "NEV = " and the
// name as a quoted text, compared whole (foNoPartialCompare: a name ending in "*" is no
// wildcard), and filtering is switched on. The sheet, titled with the name and with the
// ingredients tbl_Recept_hv shows for it, is handed to preview. Afterwards the Filter,
// Filtered and FilterOptions of before are put back (a restriction of the filter window is
// in force again), and the first recipe of the list is current — also when preview or the
// narrowing raises, which is then raised on.
void PrintCurrentRecipe(TDataModule2& dataModule, const TSheetPreviewer& preview);

// The printer a sheet preview draws on, made before the dialog that uses it.
class TSheetPrinter {
 protected:
  QPrinter FPrinter{QPrinter::HighResolution};
};

// The print preview of a recipe sheet: the pages of the sheet on A4 portrait as they will
// be printed, zoomed to fit the page, with the toolbar of the preview (zoom, pages, page
// set-up, print) and one more button that saves the sheet as a PDF file.
class TSheetPreview : private TSheetPrinter, public QPrintPreviewDialog {
 public:
  TSheetPreview(report::TRecipeSheet sheet, report::TSheetPrintInfo info,
                QWidget* parent = nullptr);

  // The button "PDF": asks for a file (ChoosePdfPath) and writes the sheet there; a file
  // that cannot be written shows "A PDF állomány nem írható: " and the reason
  // ("PDF mentése:").
  QAction* SavePdfAction = nullptr;
  // Answers the path of the PDF file to write, or an empty text when the user gives up.
  // By default a file dialog, starting with the recipe's name in the working directory.
  std::function<QString()> ChoosePdfPath;

  // The number of pages the preview shows.
  int PageCount() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Paint(QPrinter& printer);
  void SavePdf();

  const report::TRecipeSheet FSheet;
  const report::TSheetPrintInfo FInfo;
};

// Shows the preview of sheet modally over parent, printed now, and returns when it is
// closed.
void ShowSheetPreview(const report::TRecipeSheet& sheet, QWidget* parent);

}  // namespace kx
