#pragma once

#include <QImage>
#include <QString>
#include <functional>

#include "platform/os/exceptions.h"

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace kx::report {

// A printed report: pages of A4 portrait laid out in millimetres. What a report shows is
// its own; painting it on a printer, writing it as a PDF file, rendering a page as an image
// and previewing it are the same for every report.

class EReportError : public Exception {
 public:
  using Exception::Exception;
};

// Hands out the painter for page pageIndex (0 for the first), already set up for that page,
// or nullptr when that page is only to be laid out, not painted.
using TPageSource = std::function<QPainter*(int pageIndex)>;

class TReport {
 public:
  virtual ~TReport() = default;

  // The document's name: the PDF file's title, the printer's document name.
  virtual QString Title() const = 0;
  // The program that made it, as a PDF file names it.
  virtual QString Creator() const = 0;
  // Lays the report out on A4 pages measured for device (its resolution decides the text
  // metrics) and paints each page through the painter pages hands out; coordinates are
  // device pixels from the paper's top-left corner. Answers the number of pages.
  virtual int LayOut(QPaintDevice& device, const TPageSource& pages) const = 0;
};

// Paints the report on device, which is set to A4 portrait without margins (a printer
// prints its full page), starting a new page of the device for every page after the
// first. Answers the number of pages. Raises EReportError when painting cannot begin on
// the device (an output file that cannot be written, for one).
int PaintReport(QPagedPaintDevice& device, const TReport& report);

// Writes the report as a PDF file at path. The file appears whole or not at all: it is written
// beside its place and renamed there when complete. Raises EReportError with the path and the
// reason.
void WriteReportPdf(const QString& path, const TReport& report);

// The page pageIndex (0 for the first) of the report as a white A4 image of dpi dots per
// inch; a null image when the report has fewer pages.
QImage RenderReportPage(const TReport& report, int pageIndex, int dpi = 96);

}  // namespace kx::report
