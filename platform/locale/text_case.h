#pragma once

#include <string>
#include <string_view>

namespace kx::locale {

// Upper- and lower-case forms of a text by Unicode's language-neutral case mapping
// (ő becomes Ő; ß becomes SS, so the result may be longer). Thread-safe.
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);

}  // namespace kx::locale
