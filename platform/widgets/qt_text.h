#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kx::widgets {

// The program's UTF-16 text as a QString and back; both are UTF-16, so nothing is lost.
inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return text.toStdU16String();
}

}  // namespace kx::widgets
