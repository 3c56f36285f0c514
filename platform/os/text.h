#pragma once

#include <string>
#include <string_view>

namespace kx {

// UTF-16 (the engine's text) to UTF-8 (file paths, std::exception::what) and back.
// Ill-formed input is replaced by U+FFFD rather than rejected.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// ASCII-only helpers: letters a-z/A-Z change, every other code unit stays.
std::u16string AsciiUpper(std::u16string_view text);
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

}  // namespace kx
