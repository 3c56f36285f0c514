/*
 * Converts between UTF-16 and UTF-8 through ICU's substituting converters, and upper-cases or
 * compares only the ASCII letters, leaving every other code unit, non-ASCII letters included, as
 * it is.
 */
#include "platform/os/text.h"

#include <unicode/ustring.h>

#include <algorithm>

namespace kx {

namespace {
constexpr UChar32 kReplacement = 0xFFFD;

char16_t AsciiUpperUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c;
}
}  // namespace

std::string ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  // Three bytes per UTF-16 unit is always enough: a BMP character needs at most 3 bytes, and a
  // surrogate pair (2 units) needs 4.
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), kReplacement, nullptr, &status);
  // On a converter failure the result is empty, never a partial conversion.
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  if (text.empty()) return {};
  // UTF-16 never needs more units than the UTF-8 text has bytes: ASCII maps 1:1, and a 4-byte
  // sequence becomes 2 units.
  std::u16string out(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), kReplacement, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string out(text);
  std::transform(out.begin(), out.end(), out.begin(), AsciiUpperUnit);
  return out;
}

bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
  // The four-iterator form answers false whenever the lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return AsciiUpperUnit(x) == AsciiUpperUnit(y); });
}

}  // namespace kx
