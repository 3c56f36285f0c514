/*
 * Implements the millimetre paging engine. Run opens page 0 and calls the derived report's body,
 * and NewPageUnlessRoomFor inserts footer/header pairs between pages; the body finishes with the
 * last footer. Each page's painter comes from the page source by index. A null painter means the
 * page is only laid out: Text and Rule return early, but every measure still comes from the
 * device's metrics, so page breaks fall the same way on every pass.
 */
#include "platform/report/paged_layout.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace kx::report {

QFont ReportFont(double points, bool bold, bool underline) {
  QFont font;
  // Falls back to Arial when Liberation Sans is absent; the style hint picks some sans-serif font
  // when neither is installed.
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

TPagedLayout::TPagedLayout(QPaintDevice& device, const TPageSource& pages,
                           const TPageGeometry& geometry)
    : FDevice(device),
      FPages(pages),
      FGeometry(geometry),
      FPxPerMmX(device.logicalDpiX() / 25.4),
      FPxPerMmY(device.logicalDpiY() / 25.4) {}

int TPagedLayout::Run() {
  StartPage();
  PaintBody();
  PaintPageFooter();
  // FPageIndex starts at -1 and counts from 0, so after two page breaks it is 2 and three pages
  // are answered.
  return FPageIndex + 1;
}

void TPagedLayout::StartPage() {
  ++FPageIndex;
  FPainter = FPages(FPageIndex);
  if (FPainter != nullptr) FPainter->setPen(Qt::black);
  PaintPageHeader();
}

void TPagedLayout::StartBody(double top) {
  FBodyTop = top;
  FY = top;
}

bool TPagedLayout::NewPageUnlessRoomFor(double height) {
  // The second test keeps a band taller than the whole body from breaking pages forever: at the
  // body's top it is placed anyway. For example, FY == FBodyTop with height 300 answers false.
  if (FY + height <= FGeometry.bodyBottom || FY <= FBodyTop) return false;
  PaintPageFooter();
  StartPage();
  return true;
}

double TPagedLayout::LineHeight(const QFont& font) const {
  return Mm(QFontMetricsF(font, &FDevice).lineSpacing());
}

double TPagedLayout::TextWidth(const QFont& font, const QString& text) const {
  // Divides by the horizontal resolution, since a device's X and Y resolutions can differ.
  return QFontMetricsF(font, &FDevice).horizontalAdvance(text) / FPxPerMmX;
}

void TPagedLayout::Text(double left, double top, double width, const QFont& font,
                        const QString& text, Qt::Alignment alignment) {
  if (FPainter == nullptr || text.isEmpty()) return;
  FPainter->setFont(font);
  // The box is one line high (millimetres turned back into vertical pixels), and the text is
  // centred vertically in it.
  FPainter->drawText(QRectF(X(left), Y(top), Width(width), Y(LineHeight(font))),
                     alignment | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

double TPagedLayout::CaptionAndValue(double left, double top, const QString& caption,
                                     const QString& value, const QFont& captionFont,
                                     const QFont& valueFont) {
  const double captionWidth = TextWidth(captionFont, caption);
  // 1 mm more than measured, so that the rectangle drawText clips to does not cut the last glyph.
  Text(left, top, captionWidth + 1, captionFont, caption);
  // The value starts 2 mm after the caption; the answer is where the value ends, without the 1 mm
  // slack.
  const double valueLeft = left + captionWidth + 2;
  const double valueWidth = TextWidth(valueFont, value);
  Text(valueLeft, top, valueWidth + 1, valueFont, value);
  return valueLeft + valueWidth;
}

void TPagedLayout::Rule(double top, double left, double right, double widthMm, Qt::PenStyle style) {
  if (FPainter == nullptr) return;
  // The thickness is scaled vertically, as a horizontal rule's thickness is. FlatCap keeps the
  // ends exactly at left and right instead of extending them by half the width.
  QPen pen(Qt::black, Y(widthMm), style, Qt::FlatCap);
  FPainter->setPen(pen);
  FPainter->drawLine(QPointF(X(left), Y(top)), QPointF(X(right), Y(top)));
  // Restores the thin black pen so that later text is not drawn with the rule's pen.
  FPainter->setPen(Qt::black);
}

}  // namespace kx::report
