/*
 * Converts case by copying the text into an ICU string, mapping it with the root locale's rules,
 * and copying the result back to UTF-16.
 */
#include "platform/locale/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kx::locale {

namespace {

// getBuffer points into the string, so the copy is made while the temporary from FromView is still
// alive, within one expression.
std::u16string ToUtf16(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

icu::UnicodeString FromView(std::u16string_view text) {
  return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

std::u16string ToUpper(std::u16string_view text) {
  return ToUtf16(FromView(text).toUpper(icu::Locale::getRoot()));
}

std::u16string ToLower(std::u16string_view text) {
  return ToUtf16(FromView(text).toLower(icu::Locale::getRoot()));
}

}  // namespace kx::locale
