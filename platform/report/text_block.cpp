/*
 * Breaks a text into one QTextLayout per paragraph and indexes all their lines in one flat list.
 * Callers can then ask for any line's height or draw single lines by a running index. Height is
 * the sum of the line heights. Draw stacks the lines one below another, while DrawLine lets a
 * caller place lines one by one, for example across a page break.
 */
#include "platform/report/text_block.h"

#include <QPainter>
#include <QTextOption>

namespace kx::report {

TTextBlock::TTextBlock(const QString& text, const QFont& font, double width, QPaintDevice* device,
                       Qt::Alignment alignment) {
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QString plain = text;
  // "\r\n" is replaced first so it becomes one break, not two. For example "a\r\nb" becomes
  // "a\nb", which gives two paragraphs.
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  for (const QString& paragraph : plain.split(u'\n')) {
    auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(width);
      // Lines are placed from y 0 within their own paragraph's layout.
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout->endLayout();
    // The references point at the layouts themselves. Moving the unique_ptr into FParagraphs
    // leaves each layout where it is, so the pointers stay valid.
    for (int i = 0; i < layout->lineCount(); ++i) FLines.push_back({layout.get(), i});
    FParagraphs.push_back(std::move(layout));
  }
}

double TTextBlock::LineHeight(int line) const {
  const LineRef& ref = FLines.at(static_cast<size_t>(line));
  return ref.layout->lineAt(ref.index).height();
}

double TTextBlock::Height() const {
  double height = 0;
  for (int i = 0; i < LineCount(); ++i) height += LineHeight(i);
  return height;
}

void TTextBlock::DrawLine(QPainter& painter, int line, double left, double top) const {
  const LineRef& ref = FLines.at(static_cast<size_t>(line));
  const QTextLine textLine = ref.layout->lineAt(ref.index);
  // QTextLine::draw adds the line's own position in its layout. Subtracting y puts the line's top
  // exactly at top.
  textLine.draw(&painter, QPointF(left, top - textLine.y()));
}

void TTextBlock::Draw(QPainter& painter, double left, double top) const {
  for (int i = 0; i < LineCount(); ++i) {
    DrawLine(painter, i, left, top);
    top += LineHeight(i);
  }
}

}  // namespace kx::report
