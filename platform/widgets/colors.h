#pragma once

#include <QColor>

namespace kx::widgets {

// The background colours the windows give to columns and input fields they set apart.

// A highlighted input field or grid column (the name of a recipe, the date of a log line).
inline QColor HighlightColor() {
  return QColor(255, 255, 225);
}
inline QColor PaleGreenColor() {
  return QColor(192, 220, 192);
}
inline QColor SkyBlueColor() {
  return QColor(166, 202, 240);
}

}  // namespace kx::widgets
