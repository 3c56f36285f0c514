/*
 * The same three outputs for any TReport, through its virtual LayOut: a margin-free A4 paged
 * device, an atomically replaced PDF file, and a single page as an image. Error messages carry the
 * report's title.
 */
#include "platform/report/report.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>

namespace kx::report {

namespace {

std::u16string Utf16(const QString& text) {
  return text.toStdU16String();
}

}  // namespace

int PaintReport(QPagedPaintDevice& device, const TReport& report) {
  if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->setFullPage(true);
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                   QPageLayout::Millimeter));
  QPainter painter;
  if (!painter.begin(&device))
    throw EReportError(u"cannot begin painting " + Utf16(report.Title()));
  painter.setRenderHint(QPainter::Antialiasing);
  // The page source advances the device for every index after 0 and always hands out the one
  // painter. A failed newPage throws out of LayOut, so painting stops at that page.
  const int pages = report.LayOut(device, [&](int pageIndex) {
    if (pageIndex > 0 && !device.newPage()) {
      throw EReportError(u"cannot start page " + Utf16(QString::number(pageIndex + 1)) + u" of " +
                         Utf16(report.Title()));
    }
    return &painter;
  });
  // A failing end is raised as an error, so that a PDF that could not be finished is not committed
  // by WriteReportPdf.
  if (!painter.end()) throw EReportError(u"cannot finish " + Utf16(report.Title()));
  return pages;
}

void WriteReportPdf(const QString& path, const TReport& report) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw EReportError(u"cannot write " + Utf16(path) + u": " + Utf16(file.errorString()));
  }
  {
    // Title and creator are set before painting begins, so they are in place when PaintReport
    // opens the writer.
    QPdfWriter writer(&file);
    writer.setTitle(report.Title());
    writer.setCreator(report.Creator());
    PaintReport(writer, report);
  }
  // Whatever was written is discarded unless this commit succeeds; on failure the file at path
  // stays as it was.
  if (!file.commit()) {
    throw EReportError(u"cannot write " + Utf16(path) + u": " + Utf16(file.errorString()));
  }
}

QImage RenderReportPage(const TReport& report, int pageIndex, int dpi) {
  const QSizeF pageMm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  QImage image(static_cast<int>(std::lround(pageMm.width() * dpi / 25.4)),
               static_cast<int>(std::lround(pageMm.height() * dpi / 25.4)), QImage::Format_RGB32);
  // At the default 96 dpi this is 3780 dots per metre, which makes the image's logical dpi match
  // the pixel size computed above.
  const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(Qt::white);

  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const int pages =
      report.LayOut(image, [&](int index) { return index == pageIndex ? &painter : nullptr; });
  painter.end();
  return pageIndex >= 0 && pageIndex < pages ? image : QImage();
}

}  // namespace kx::report
