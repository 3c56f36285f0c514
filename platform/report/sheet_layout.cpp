/*
 * Lays a recipe sheet out on A4 pages and paints it: positions are kept in millimetres and turned
 * into device pixels only when drawing. TSheetLayout is used once. Run paints the header of the
 * first page, then the detail lines, the ingredient rows, the preparation text and the last
 * footer. A band that does not fit above kBodyBottom first closes the page with its footer and
 * opens the next with its header. The page source may hand out a null painter; then every draw is
 * skipped while all measuring still runs. As a result the page breaks, and the page count Run
 * answers, do not depend on which pages are painted. FY, FBodyTop and FPageIndex are the shared
 * state the painting steps advance.
 */
#include "platform/report/sheet_layout.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "platform/report/text_block.h"

namespace kx::report {

namespace {

// Page geometry in millimetres from the paper's top-left corner.
constexpr double kLeft = 15;
// Content spans 15 to 195 mm across the 210 mm A4 width.
constexpr double kContentWidth = 180;
constexpr double kTop = 12;
constexpr double kFooterTop = 270;  // the rule along the footer's top edge
// The body ends 3 mm above the footer rule at 270 mm.
constexpr double kBodyBottom = 267;

// Value column of the first two detail lines, and the ingredient columns (left, width).
constexpr double kValueLeft = 45;
// Column offsets are in millimetres from the content's left edge, not from the paper's edge.
struct Column {
  double left;
  double width;
};
constexpr Column kNameColumn{0, 55};
constexpr Column kQuantityColumn{57, 20};
constexpr Column kUnitColumn{80, 30};
constexpr Column kRemarkColumn{112, 68};

constexpr double kBandGap = 4;
constexpr double kRowGap = 0.8;

// The family list gives a fallback when the first font is not installed.
QFont SheetFont(double points, bool bold = false, bool underline = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

class TSheetLayout {
 public:
  TSheetLayout(QPaintDevice& device, const TRecipeSheet& sheet, const TSheetPrintInfo& info,
               const TPageSource& pages)
      : FDevice(device),
        FSheet(sheet),
        FInfo(info),
        FPages(pages),
        FPxPerMmX(device.logicalDpiX() / 25.4),
        FPxPerMmY(device.logicalDpiY() / 25.4),
        FTitleFont(SheetFont(16, true, true)),
        FTextFont(SheetFont(10)),
        FBoldFont(SheetFont(10, true)),
        FHeadingFont(SheetFont(7.5, true)),
        FFooterFont(SheetFont(8)),
        FCreditFont(SheetFont(7)) {}

  // FPageIndex starts at -1 and each StartPage raises it first. After two pages it is 1, so Run
  // answers 2.
  int Run() {
    StartPage();
    PaintDetail();
    PaintIngredients();
    PaintPreparation();
    PaintPageFooter();
    return FPageIndex + 1;
  }

 private:
  // Only X adds the left margin; vertical millimetres already count from the paper's top edge. At
  // 96 dpi one millimetre is about 3.78 px, so X(0) is about 56.7 px.
  double X(double mm) const { return (kLeft + mm) * FPxPerMmX; }
  double Y(double mm) const { return mm * FPxPerMmY; }
  // Turns vertical pixels back into millimetres with the vertical scale. LineHeight uses it so
  // font metrics join the millimetre positions.
  double Mm(double pxY) const { return pxY / FPxPerMmY; }
  double Width(double mm) const { return mm * FPxPerMmX; }

  double LineHeight(const QFont& font) const {
    return Mm(QFontMetricsF(font, &FDevice).lineSpacing());
  }
  double TextWidth(const QFont& font, const QString& text) const {
    return QFontMetricsF(font, &FDevice).horizontalAdvance(text) / FPxPerMmX;
  }

  // One line of text in the box [left, left + width) at top, in the font's line height.
  void Text(double left, double top, double width, const QFont& font, const QString& text,
            Qt::Alignment alignment = Qt::AlignLeft) {
    // With no painter the page is only being laid out. Empty text has nothing to draw.
    if (FPainter == nullptr || text.isEmpty()) return;
    FPainter->setFont(font);
    // The box is one line high, so vertical centring puts the text on its line.
    FPainter->drawText(QRectF(X(left), Y(top), Width(width), Y(LineHeight(font))),
                       alignment | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  // A caption and its value right after it; answers where the value ends.
  double CaptionAndValue(double left, double top, const QString& caption, const QString& value,
                         const QFont& captionFont, const QFont& valueFont) {
    const double captionWidth = TextWidth(captionFont, caption);
    // The box is 1 mm wider than the measured caption so the text is not cut off at the box edge.
    Text(left, top, captionWidth + 1, captionFont, caption);
    // The value starts 2 mm after the caption. A 30 mm caption at 0 puts the value at 32 mm.
    const double valueLeft = left + captionWidth + 2;
    const double valueWidth = TextWidth(valueFont, value);
    Text(valueLeft, top, valueWidth + 1, valueFont, value);
    return valueLeft + valueWidth;
  }
  void Rule(double top, double left, double right, double widthMm, Qt::PenStyle style) {
    if (FPainter == nullptr) return;
    // The line width is scaled vertically like the top position. Afterwards the pen goes back to a
    // plain black pen so later text is not drawn with it.
    QPen pen(Qt::black, Y(widthMm), style, Qt::FlatCap);
    FPainter->setPen(pen);
    FPainter->drawLine(QPointF(X(left), Y(top)), QPointF(X(right), Y(top)));
    FPainter->setPen(Qt::black);
  }

  // The index is raised before the page source is asked, so the first page is index 0.
  void StartPage() {
    ++FPageIndex;
    FPainter = FPages(FPageIndex);
    if (FPainter != nullptr) FPainter->setPen(Qt::black);
    PaintPageHeader();
  }
  // The footer must come before StartPage, because it prints FPageIndex + 1 as the number of the
  // page it closes.
  void NextPage() {
    PaintPageFooter();
    StartPage();
  }
  // Starts a new page unless height more millimetres fit on this one; true when it did.
  bool NewPageUnlessRoomFor(double height) {
    // FY <= FBodyTop means nothing has been placed on this page yet. A band taller than the whole
    // body is then put there anyway instead of opening empty pages. Example: FY 250 and height 20
    // reach 270, past 267, so a new page starts.
    if (FY + height <= kBodyBottom || FY <= FBodyTop) return false;
    NextPage();
    return true;
  }

  void PaintPageHeader() {
    // The title wraps to the content width, so its height, and with it where the body starts,
    // depends on how many lines it takes.
    const TTextBlock title(FSheet.title, FTitleFont, Width(kContentWidth), &FDevice,
                           Qt::AlignHCenter);
    if (FPainter != nullptr) title.Draw(*FPainter, X(0), Y(kTop));
    double y = kTop + Mm(title.Height()) + 1;
    Text(0, y, kContentWidth, FTextFont, QStringLiteral("/Tárolt étel adatai/"), Qt::AlignHCenter);
    y += LineHeight(FTextFont);
    // The bands start 4 mm below the subtitle on every page.
    FBodyTop = y + kBandGap;
    FY = FBodyTop;
  }

  void PaintPageFooter() {
    Rule(kFooterTop, 0, kContentWidth, 0.3, Qt::SolidLine);
    const double y = kFooterTop + 1.5;
    Text(0, y, kContentWidth, FFooterFont, FInfo.printedAt);
    Text(0, y, kContentWidth, FFooterFont, kSheetProgramName, Qt::AlignHCenter);
    Text(0, y, kContentWidth, FFooterFont,
         QString::number(FPageIndex + 1) + QStringLiteral(". oldal"), Qt::AlignRight);
    Text(0, y + LineHeight(FFooterFont) + 1, kContentWidth, FCreditFont, FInfo.creditLine,
         Qt::AlignHCenter);
  }

  void PaintDetail() {
    // Each detail line moves down one text line plus 1 mm.
    const double line = LineHeight(FTextFont) + 1;
    double y = FY;
    Text(0, y, kValueLeft, FBoldFont, QStringLiteral("Név:"));
    Text(kValueLeft, y, kContentWidth - kValueLeft, FBoldFont, FSheet.name);
    y += line;
    Text(0, y, kValueLeft, FTextFont, QStringLiteral("Jellemző hozzávaló:"));
    Text(kValueLeft, y, kContentWidth - kValueLeft, FTextFont, FSheet.characteristicIngredient);
    y += line;
    CaptionAndValue(0, y, QStringLiteral("Elkészítési idő [perc]:"), FSheet.preparationTime,
                    FTextFont, FTextFont);
    // The second and third pairs start at fixed offsets of 65 and 112 mm, so where the earlier
    // value ends is not used.
    CaptionAndValue(65, y, QStringLiteral("Nehézségi fok:"), FSheet.difficulty, FTextFont,
                    FTextFont);
    CaptionAndValue(112, y, QStringLiteral("Energia tartalom [kal.]:"), FSheet.energy, FTextFont,
                    FTextFont);
    y += line + 2;

    const QString caption = QStringLiteral("Hozzávalók -");
    // The count goes in a 12 mm box 2 mm after the caption. The dashed rule then runs from 2 mm
    // past the box to the right edge, at half the line's height.
    const double boxLeft = TextWidth(FBoldFont, caption) + 2;
    constexpr double kBoxWidth = 12;
    Text(0, y, boxLeft, FBoldFont, caption);
    Text(boxLeft, y, kBoxWidth, FBoldFont, FSheet.ingredientCount, Qt::AlignHCenter);
    Rule(y + LineHeight(FBoldFont) / 2, boxLeft + kBoxWidth + 2, kContentWidth, 0.5, Qt::DashLine);
    y += line + 1;
    FY = y;
    // The headings move FY down, so the first ingredient row goes below them.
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
      const TTextBlock name(row.name, FTextFont, Width(kNameColumn.width), &FDevice);
      const TTextBlock quantity(row.quantity, FTextFont, Width(kQuantityColumn.width), &FDevice,
                                Qt::AlignHCenter);
      const TTextBlock unit(row.unit, FTextFont, Width(kUnitColumn.width), &FDevice);
      const TTextBlock remark(row.remark, FTextFont, Width(kRemarkColumn.width), &FDevice);
      // A row is as tall as its tallest wrapped cell plus the row gap, and all four cells start at
      // the same FY.
      const double height =
          Mm(std::max({name.Height(), quantity.Height(), unit.Height(), remark.Height()})) +
          kRowGap;
      // A row that moves to a new page gets the column headings repeated above it.
      if (NewPageUnlessRoomFor(height)) PaintColumnHeadings();
      if (FPainter != nullptr) {
        FPainter->setFont(FTextFont);
        name.Draw(*FPainter, X(kNameColumn.left), Y(FY));
        quantity.Draw(*FPainter, X(kQuantityColumn.left), Y(FY));
        unit.Draw(*FPainter, X(kUnitColumn.left), Y(FY));
        remark.Draw(*FPainter, X(kRemarkColumn.left), Y(FY));
      }
      FY += height;
    }
  }

  void PaintPreparation() {
    // Leaves a band gap between the last ingredient row and the preparation caption.
    FY += kBandGap;
    const TTextBlock text(FSheet.preparation, FTextFont, Width(kContentWidth), &FDevice);
    const double captionHeight = LineHeight(FTextFont) + 1;
    // The caption stays with the first line of the text.
    NewPageUnlessRoomFor(captionHeight + (text.LineCount() > 0 ? Mm(text.LineHeight(0)) : 0));
    Text(0, FY, kContentWidth, FTextFont, QStringLiteral("Elkészítés:"));
    FY += captionHeight;
    // Each line of the text gets its own room check, so the text can break across pages between
    // any two lines.
    for (int i = 0; i < text.LineCount(); ++i) {
      const double height = Mm(text.LineHeight(i));
      NewPageUnlessRoomFor(height);
      if (FPainter != nullptr) text.DrawLine(*FPainter, i, X(0), Y(FY));
      FY += height;
    }
  }

  QPaintDevice& FDevice;
  const TRecipeSheet& FSheet;
  const TSheetPrintInfo& FInfo;
  const TPageSource& FPages;
  const double FPxPerMmX;
  const double FPxPerMmY;
  const QFont FTitleFont;
  const QFont FTextFont;
  const QFont FBoldFont;
  const QFont FHeadingFont;
  const QFont FFooterFont;
  const QFont FCreditFont;

  QPainter* FPainter = nullptr;  // of the current page; null while it is only laid out
  // Starts at -1 so the first StartPage makes it 0.
  int FPageIndex = -1;
  double FBodyTop = 0;  // where the bands start below the page header, in mm
  double FY = 0;        // where the next band goes, in mm
};

}  // namespace

// Each call lays out anew with its own state.
int LayOutRecipeSheet(QPaintDevice& device, const TRecipeSheet& sheet, const TSheetPrintInfo& info,
                      const TPageSource& pages) {
  return TSheetLayout(device, sheet, info, pages).Run();
}

}  // namespace kx::report
