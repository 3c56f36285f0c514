/*
 * Lays out and paints the recipe sheet as a paged report: TRecipeSheetLayout adds the sheet's
 * bands to report::TPagedLayout, and TRecipeSheetReport keeps a sheet and its footer info and
 * builds a fresh layout for each LayOut call. The header hands the body its start with StartBody,
 * and PaintBody then moves FY, the running top in mm, down through the detail, the ingredient rows
 * and the preparation. Rows and preparation lines each ask NewPageUnlessRoomFor before they are
 * placed. The free functions wrap a temporary report for printing, PDF output or one page image.
 */
#include "app/sheet/recipe_sheet.h"

#include <QPainter>
#include <algorithm>
#include <utility>

#include "platform/report/paged_layout.h"
#include "platform/report/text_block.h"

namespace kx {

namespace {

using report::ReportFont;
using report::TTextBlock;

// The value column of the first two detail lines, and the ingredient columns (left, width),
// in mm from the content's left edge.
constexpr double kValueLeft = 45;
// The ingredient columns run name 0–55, quantity 57–77, unit 80–110 and remark 112–180 mm, so each
// pair has a 2 mm gap and the content must be at least 180 mm wide.
struct TColumn {
  double left;
  double width;
};
constexpr TColumn kNameColumn{0, 55};
constexpr TColumn kQuantityColumn{57, 20};
constexpr TColumn kUnitColumn{80, 30};
constexpr TColumn kRemarkColumn{112, 68};

// The space in mm left under the page header and above the preparation caption.
constexpr double kBandGap = 4;
// The space in mm added under the tallest block of each ingredient row.
constexpr double kRowGap = 0.8;

// The bands of the sheet, top to bottom: the page header, the detail with the column
// headings, the ingredient rows, the preparation; the page footer on every page.
class TRecipeSheetLayout : public report::TPagedLayout {
 public:
  TRecipeSheetLayout(QPaintDevice& device, const TRecipeSheet& sheet, const TSheetPrintInfo& info,
                     const report::TPageSource& pages)
      : TPagedLayout(device, pages), FSheet(sheet), FInfo(info) {}

 protected:
  void PaintPageHeader() override {
    // The title wraps to the content width and is centred, so a long name can take more than one
    // line; the subtitle goes 1 mm under the title's measured height.
    const double top = Geometry().top;
    const TTextBlock title(FSheet.title, FTitleFont, Width(Geometry().contentWidth), &Device(),
                           Qt::AlignHCenter);
    // Drawing happens only when there is a painter, but y still advances, so the body starts at
    // the same place either way.
    if (Painter() != nullptr) title.Draw(*Painter(), X(0), Y(top));
    double y = top + Mm(title.Height()) + 1;
    Text(0, y, Geometry().contentWidth, FTextFont, QStringLiteral("/Tárolt étel adatai/"),
         Qt::AlignHCenter);
    y += LineHeight(FTextFont);
    StartBody(y + kBandGap);
  }

  void PaintBody() override {
    PaintDetail();
    PaintIngredients();
    PaintPreparation();
  }

  // Date, program name and page number share one baseline with left, centre and right alignment;
  // the credit line goes one footer line plus 1 mm below them, e.g. "3. oldal" for PageIndex() 2.
  void PaintPageFooter() override {
    const double width = Geometry().contentWidth;
    const double footerTop = Geometry().footerTop;
    Rule(footerTop, 0, width, 0.3, Qt::SolidLine);
    const double y = footerTop + 1.5;
    Text(0, y, width, FFooterFont, FInfo.printedAt);
    Text(0, y, width, FFooterFont, kSheetProgramName, Qt::AlignHCenter);
    Text(0, y, width, FFooterFont, QString::number(PageIndex() + 1) + QStringLiteral(". oldal"),
         Qt::AlignRight);
    Text(0, y + LineHeight(FFooterFont) + 1, width, FCreditFont, FInfo.creditLine,
         Qt::AlignHCenter);
  }

 private:
  // The captions of the first two lines take the first 45 mm and their values the rest of the
  // width. The third line's captions start at 0, 65 and 112 mm; 112 matches the remark column.
  void PaintDetail() {
    const double width = Geometry().contentWidth;
    const double line = LineHeight(FTextFont) + 1;
    double y = FY;
    Text(0, y, kValueLeft, FBoldFont, QStringLiteral("Név:"));
    Text(kValueLeft, y, width - kValueLeft, FBoldFont, FSheet.name);
    y += line;
    Text(0, y, kValueLeft, FTextFont, QStringLiteral("Jellemző hozzávaló:"));
    Text(kValueLeft, y, width - kValueLeft, FTextFont, FSheet.characteristicIngredient);
    y += line;
    CaptionAndValue(0, y, QStringLiteral("Elkészítési idő [perc]:"), FSheet.preparationTime,
                    FTextFont, FTextFont);
    CaptionAndValue(65, y, QStringLiteral("Nehézségi fok:"), FSheet.difficulty, FTextFont,
                    FTextFont);
    CaptionAndValue(112, y, QStringLiteral("Energia tartalom [kal.]:"), FSheet.energy, FTextFont,
                    FTextFont);
    y += line + 2;

    const QString caption = QStringLiteral("Hozzávalók -");
    // The count sits in a 12 mm centred box 2 mm after the caption's measured width, and the
    // dashed rule runs from 2 mm past the box to the right edge, at half the bold line's height.
    const double boxLeft = TextWidth(FBoldFont, caption) + 2;
    constexpr double kBoxWidth = 12;
    Text(0, y, boxLeft, FBoldFont, caption);
    Text(boxLeft, y, kBoxWidth, FBoldFont, FSheet.ingredientCount, Qt::AlignHCenter);
    Rule(y + LineHeight(FBoldFont) / 2, boxLeft + kBoxWidth + 2, width, 0.5, Qt::DashLine);
    y += line + 1;
    // FY is set before the headings because PaintColumnHeadings reads it and moves it down by one
    // heading line plus 1 mm.
    FY = y;
    PaintColumnHeadings();
  }

  void PaintColumnHeadings() {
    Text(kNameColumn.left, FY, kNameColumn.width, FHeadingFont, QStringLiteral("Név"));
    Text(kQuantityColumn.left, FY, kQuantityColumn.width, FHeadingFont, QStringLiteral("Menny."),
         Qt::AlignHCenter);
    Text(kUnitColumn.left, FY, kUnitColumn.width, FHeadingFont, QStringLiteral("Menny. egys."));
    Text(kRemarkColumn.left, FY, kRemarkColumn.width, FHeadingFont, QStringLiteral("Egyéb"));
    FY += LineHeight(FHeadingFont) + 1;
  }

  void PaintIngredients() {
    for (const TRecipeSheetIngredient& row : FSheet.ingredients) {
      const TTextBlock name(row.name, FTextFont, Width(kNameColumn.width), &Device());
      const TTextBlock quantity(row.quantity, FTextFont, Width(kQuantityColumn.width), &Device(),
                                Qt::AlignHCenter);
      const TTextBlock unit(row.unit, FTextFont, Width(kUnitColumn.width), &Device());
      const TTextBlock remark(row.remark, FTextFont, Width(kRemarkColumn.width), &Device());
      // A row is as tall as its tallest wrapped cell: a remark that wraps to two lines makes the
      // whole row two lines tall, plus 0.8 mm.
      const double height =
          Mm(std::max({name.Height(), quantity.Height(), unit.Height(), remark.Height()})) +
          kRowGap;
      // The headings are repeated only when this row starts a new page. They take room on that
      // page before the row's own FY is used.
      if (NewPageUnlessRoomFor(height)) PaintColumnHeadings();
      if (QPainter* const painter = Painter()) {
        painter->setFont(FTextFont);
        name.Draw(*painter, X(kNameColumn.left), Y(FY));
        quantity.Draw(*painter, X(kQuantityColumn.left), Y(FY));
        unit.Draw(*painter, X(kUnitColumn.left), Y(FY));
        remark.Draw(*painter, X(kRemarkColumn.left), Y(FY));
      }
      // FY advances even with no painter, so heights and page breaks come out the same whether or
      // not the page is drawn.
      FY += height;
    }
  }

  void PaintPreparation() {
    FY += kBandGap;
    const TTextBlock text(FSheet.preparation, FTextFont, Width(Geometry().contentWidth), &Device());
    const double captionHeight = LineHeight(FTextFont) + 1;
    // The caption stays with the first line of the text.
    NewPageUnlessRoomFor(captionHeight + (text.LineCount() > 0 ? Mm(text.LineHeight(0)) : 0));
    Text(0, FY, Geometry().contentWidth, FTextFont, QStringLiteral("Elkészítés:"));
    FY += captionHeight;
    // Each line asks for room on its own, so the text can break between any two lines, including
    // paragraph breaks.
    for (int i = 0; i < text.LineCount(); ++i) {
      const double height = Mm(text.LineHeight(i));
      NewPageUnlessRoomFor(height);
      if (Painter() != nullptr) text.DrawLine(*Painter(), i, X(0), Y(FY));
      FY += height;
    }
  }

  const TRecipeSheet& FSheet;
  const TSheetPrintInfo& FInfo;
  const QFont FTitleFont = ReportFont(16, true, true);
  const QFont FTextFont = ReportFont(10);
  const QFont FBoldFont = ReportFont(10, true);
  const QFont FHeadingFont = ReportFont(7.5, true);
  const QFont FFooterFont = ReportFont(8);
  const QFont FCreditFont = ReportFont(7);
};

}  // namespace

TRecipeSheetReport::TRecipeSheetReport(TRecipeSheet sheet, TSheetPrintInfo info)
    : FSheet(std::move(sheet)), FInfo(std::move(info)) {}

// Each call builds a new layout over the stored sheet and info and answers what its Run answers.
int TRecipeSheetReport::LayOut(QPaintDevice& device, const report::TPageSource& pages) const {
  return TRecipeSheetLayout(device, FSheet, FInfo, pages).Run();
}

int PaintRecipeSheet(QPagedPaintDevice& device, const TRecipeSheet& sheet,
                     const TSheetPrintInfo& info) {
  return report::PaintReport(device, TRecipeSheetReport(sheet, info));
}

void WriteRecipeSheetPdf(const QString& path, const TRecipeSheet& sheet,
                         const TSheetPrintInfo& info) {
  report::WriteReportPdf(path, TRecipeSheetReport(sheet, info));
}

QImage RenderRecipeSheetPage(const TRecipeSheet& sheet, int pageIndex, const TSheetPrintInfo& info,
                             int dpi) {
  return report::RenderReportPage(TRecipeSheetReport(sheet, info), pageIndex, dpi);
}

}  // namespace kx
