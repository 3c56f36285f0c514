#pragma once

#include <QFont>
#include <QString>

#include "platform/report/report.h"

class QPainter;
class QPaintDevice;

namespace kx::report {

// Where the parts of an A4 portrait page go, in millimetres from the paper's top-left
// corner.
struct TPageGeometry {
  double left = 15;           // the left edge of the content
  double contentWidth = 180;  // the width of the content
  double top = 12;            // the top of the page header
  double bodyBottom = 267;    // the bands end above this line
  double footerTop = 270;     // the top of the page footer
};

// The millimetre geometry and the paging every report's layout needs. A report derives
// from it, paints its page header (ending with StartBody), its bands (PaintBody, moving
// on with NewPageUnlessRoomFor) and its page footer, and Run lays out page after page.
// Horizontal places are measured from the content's left edge, vertical ones from the
// paper's top edge; while a page is only laid out (its painter is null), nothing is
// painted but every measure is the same.
class TPagedLayout {
 public:
  TPagedLayout(QPaintDevice& device, const TPageSource& pages, const TPageGeometry& geometry = {});
  virtual ~TPagedLayout() = default;
  TPagedLayout(const TPagedLayout&) = delete;
  TPagedLayout& operator=(const TPagedLayout&) = delete;

  // Lays out every page: the first page's header, the body, the last page's footer.
  // Answers the number of pages.
  int Run();

 protected:
  virtual void PaintPageHeader() = 0;
  virtual void PaintBody() = 0;
  virtual void PaintPageFooter() = 0;

  // Where the bands start on this page, below its header, in mm.
  void StartBody(double top);
  // Starts a new page (footer of this one, header of the next) unless height more
  // millimetres fit on this one, or nothing has been put on this one yet; true when it did.
  bool NewPageUnlessRoomFor(double height);

  // Device pixels from millimetres and back.
  double X(double mm) const { return (FGeometry.left + mm) * FPxPerMmX; }
  double Y(double mm) const { return mm * FPxPerMmY; }
  double Mm(double pxY) const { return pxY / FPxPerMmY; }
  double Width(double mm) const { return mm * FPxPerMmX; }

  double LineHeight(const QFont& font) const;
  double TextWidth(const QFont& font, const QString& text) const;

  // One line of text in the box [left, left + width) at top, in the font's line height.
  void Text(double left, double top, double width, const QFont& font, const QString& text,
            Qt::Alignment alignment = Qt::AlignLeft);
  // A caption and its value right after it; answers where the value ends.
  double CaptionAndValue(double left, double top, const QString& caption, const QString& value,
                         const QFont& captionFont, const QFont& valueFont);
  // A horizontal rule at top from left to right, widthMm thick.
  void Rule(double top, double left, double right, double widthMm, Qt::PenStyle style);

  QPaintDevice& Device() const { return FDevice; }
  const TPageGeometry& Geometry() const { return FGeometry; }
  // The painter of the current page; null while it is only laid out.
  QPainter* Painter() const { return FPainter; }
  int PageIndex() const { return FPageIndex; }

  double FY = 0;  // where the next band goes, in mm

 private:
  void StartPage();

  QPaintDevice& FDevice;
  const TPageSource& FPages;
  const TPageGeometry FGeometry;
  const double FPxPerMmX;
  const double FPxPerMmY;

  QPainter* FPainter = nullptr;
  int FPageIndex = -1;
  double FBodyTop = 0;
};

// The report's fonts: Liberation Sans (Arial's metrics) in points.
QFont ReportFont(double points, bool bold = false, bool underline = false);

}  // namespace kx::report
