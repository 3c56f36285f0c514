#pragma once

#include <QImage>
#include <QString>
#include <vector>

#include "platform/report/report.h"

class QPagedPaintDevice;

namespace kx {

// The printed sheet of one recipe: an A4 portrait page (and as many more as a long
// ingredient list or preparation text needs). Every page has the page header (the title and
// "/Tárolt étel adatai/") and the page footer (date and time, program name, page number,
// credit line); the first page carries the recipe's data and column headings, then come the
// ingredient rows, then "Elkészítés:" with the text. Ingredient rows continuing on a new
// page repeat the column headings above them.

// The title the sheet carries until the caller puts the recipe's name there.
inline const QString kSheetTitlePlaceholder = QStringLiteral("Tárolt címtár adat");
inline const QString kSheetProgramName =
    QStringLiteral("Kulinex - Étel recept nyilvántartó program");
inline const QString kSheetCreditLine =
    QStringLiteral("Kiadó: Fakanál Szoftverműhely Bt. (kitalált kiadó) – www.kulinex.example");

// One ingredient row, as the texts to print.
struct TRecipeSheetIngredient {
  QString name;      // HV_NEV
  QString quantity;  // HV_MENNY, as displayed
  QString unit;      // HV_MENNYE
  QString remark;    // HV_MEGJ
};

// The values of one recipe as the texts to print; a value left empty prints nothing.
struct TRecipeSheet {
  QString title = kSheetTitlePlaceholder;  // page header; the caller sets the name here
  QString name;                            // NEV
  QString characteristicIngredient;        // JALAPA
  QString preparationTime;                 // ELKIDO, minutes
  QString difficulty;                      // ELKNF
  QString energy;                          // ENERG, calories
  QString ingredientCount;                 // HVALOSZ
  std::vector<TRecipeSheetIngredient> ingredients;
  QString preparation;  // LEIRAS; line breaks start new paragraphs
};

// What the page footer shows besides the program name and the page number.
struct TSheetPrintInfo {
  QString printedAt;  // the moment of printing, as the caller writes it; empty prints nothing
  QString creditLine = kSheetCreditLine;
};

// The sheet as a printed report, titled with the sheet's title.
class TRecipeSheetReport : public report::TReport {
 public:
  TRecipeSheetReport(TRecipeSheet sheet, TSheetPrintInfo info);

  QString Title() const override { return FSheet.title; }
  QString Creator() const override { return kSheetProgramName; }
  int LayOut(QPaintDevice& device, const report::TPageSource& pages) const override;

  const TRecipeSheet& Sheet() const { return FSheet; }

 private:
  const TRecipeSheet FSheet;
  const TSheetPrintInfo FInfo;
};

// The sheet painted on device (report::PaintReport); answers the number of pages. Raises
// report::EReportError.
int PaintRecipeSheet(QPagedPaintDevice& device, const TRecipeSheet& sheet,
                     const TSheetPrintInfo& info = {});

// The sheet written as a PDF file at path, whole or not at all (report::WriteReportPdf).
// Raises report::EReportError.
void WriteRecipeSheetPdf(const QString& path, const TRecipeSheet& sheet,
                         const TSheetPrintInfo& info = {});

// The page pageIndex (0 for the first) of the sheet as a white A4 image of dpi dots per
// inch; a null image when the sheet has fewer pages.
QImage RenderRecipeSheetPage(const TRecipeSheet& sheet, int pageIndex,
                             const TSheetPrintInfo& info = {}, int dpi = 96);

}  // namespace kx
