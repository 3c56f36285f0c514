/*
 * Puts a recipe sheet on three kinds of output, all through LayOutRecipeSheet and a page source. A
 * paged device (printer or PDF writer) is set to A4 portrait without margins and gets a new page
 * for each page after the first. The PDF file goes through a QSaveFile, so its target is replaced
 * only on commit. An image receives one page: the painter is handed out only for the wanted index,
 * and the other pages are only laid out. Every failure is raised as EReportError.
 */
#include "platform/report/recipe_sheet.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>

#include "platform/report/sheet_layout.h"

namespace kx::report {

namespace {

std::u16string Utf16(const QString& text) {
  // size() counts UTF-16 code units, the same units utf16() points at.
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace

int PaintRecipeSheet(QPagedPaintDevice& device, const TRecipeSheet& sheet,
                     const TSheetPrintInfo& info) {
  // Full-page mode puts the origin at the paper's corner instead of the printable area's.
  if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->setFullPage(true);
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                   QPageLayout::Millimeter));
  QPainter painter;
  if (!painter.begin(&device)) throw EReportError(u"cannot begin painting the recipe sheet");
  painter.setRenderHint(QPainter::Antialiasing);
  // One painter serves every page: page 0 is open from begin, and each later index first advances
  // the device.
  const int pages = LayOutRecipeSheet(device, sheet, info, [&](int pageIndex) {
    if (pageIndex > 0 && !device.newPage()) {
      throw EReportError(u"cannot start page " + Utf16(QString::number(pageIndex + 1)) +
                         u" of the recipe sheet");
    }
    return &painter;
  });
  // A failing end, for example when the PDF output cannot be finished, is raised as an error too.
  if (!painter.end()) throw EReportError(u"cannot finish the recipe sheet");
  return pages;
}

void WriteRecipeSheetPdf(const QString& path, const TRecipeSheet& sheet,
                         const TSheetPrintInfo& info) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw EReportError(u"cannot write " + Utf16(path) + u": " + Utf16(file.errorString()));
  }
  {
    // The writer lives in its own block so that it is gone before the file is committed.
    QPdfWriter writer(&file);
    writer.setTitle(sheet.title);
    writer.setCreator(kSheetProgramName);
    PaintRecipeSheet(writer, sheet, info);
  }
  // An exception thrown earlier leaves the QSaveFile uncommitted, and it discards what was
  // written; only here does the file take the place of path.
  if (!file.commit()) {
    throw EReportError(u"cannot write " + Utf16(path) + u": " + Utf16(file.errorString()));
  }
}

QImage RenderRecipeSheetPage(const TRecipeSheet& sheet, int pageIndex, const TSheetPrintInfo& info,
                             int dpi) {
  const QSizeF pageMm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  // A4 is 210 × 297 mm; at 96 dpi that is 793.7 × 1122.5, rounded to 794 × 1123 pixels.
  QImage image(static_cast<int>(std::lround(pageMm.width() * dpi / 25.4)),
               static_cast<int>(std::lround(pageMm.height() * dpi / 25.4)), QImage::Format_RGB32);
  // 96 / 0.0254 ≈ 3779.5, rounded to 3780 dots per metre. This sets the image's logical dpi, which
  // LayOutRecipeSheet uses to turn millimetres into pixels.
  const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(Qt::white);

  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const int pages = LayOutRecipeSheet(
      image, sheet, info, [&](int index) { return index == pageIndex ? &painter : nullptr; });
  painter.end();
  // The page count is known only after layout. For an index out of range nothing was painted, and
  // a null image is answered.
  return pageIndex >= 0 && pageIndex < pages ? image : QImage();
}

}  // namespace kx::report
