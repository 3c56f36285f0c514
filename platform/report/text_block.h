#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace kx::report {

// A text broken into lines of a given width for a given device: line breaks in the
// text start new paragraphs, long lines wrap at word boundaries (inside a word only when
// one word is wider than the line). Sizes are in the device's pixels.
class TTextBlock {
 public:
  TTextBlock(const QString& text, const QFont& font, double width, QPaintDevice* device,
             Qt::Alignment alignment = Qt::AlignLeft);
  TTextBlock(const TTextBlock&) = delete;
  TTextBlock& operator=(const TTextBlock&) = delete;

  int LineCount() const { return static_cast<int>(FLines.size()); }
  double LineHeight(int line) const;
  double Height() const;

  // Draws one line with its top at top and the block's left edge at left.
  void DrawLine(QPainter& painter, int line, double left, double top) const;
  // Draws every line, the first with its top at top.
  void Draw(QPainter& painter, double left, double top) const;

 private:
  struct LineRef {
    const QTextLayout* layout;
    int index;
  };

  std::vector<std::unique_ptr<QTextLayout>> FParagraphs;
  std::vector<LineRef> FLines;
};

}  // namespace kx::report
