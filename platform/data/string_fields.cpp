/*
 * Turns values written to text and GUID fields into the text they store. TStringField converts any
 * non-null value to text and shortens it to the field size. TGuidField uses the same conversion,
 * turns empty text into null and checks every other text against the braced GUID layout before
 * storing it.
 */
#include "platform/data/string_fields.h"

#include "platform/data/data_errors.h"

namespace kx::data {

TStringField::TStringField(int size, TFieldType type) : TField(type, size) {}

TFieldValue TStringField::Coerce(const TFieldValue& value) const {
  if (IsNullValue(value)) return value;
  std::u16string text = AnyValueToText(value);
  // A size of 0 or less means no limit; with Size 5, "Budapest" is stored as "Budap". The length
  // counts UTF-16 units.
  if (Size() > 0 && static_cast<int>(text.size()) > Size()) text.resize(Size());
  return TFieldValue{std::move(text)};
}

std::u16string TStringField::FormatValue(const TFieldValue& value, bool) const {
  return std::get<std::u16string>(value);
}

namespace {

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "{8-4-4-4-12}" hexadecimal digits.
bool IsGuidText(std::u16string_view text) {
  // 38 is two braces, 32 hexadecimal digits and four dashes.
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    // Indices 9, 14, 19 and 24 follow groups of 8, 4, 4 and 4 digits that start after the brace at
    // 0; indices 25 to 36 hold the last 12 digits.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != u'-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

TFieldValue TGuidField::Coerce(const TFieldValue& value) const {
  if (IsNullValue(value)) return value;
  const std::u16string text = AnyValueToText(value);
  // An empty text becomes an empty TFieldValue rather than an error.
  if (text.empty()) return TFieldValue{};
  if (!IsGuidText(text)) ConversionError(msg::kInvalidGuidValue, text);
  // Digits of either case are accepted and stored as they were written, without any change of
  // case.
  return TFieldValue{text};
}

}  // namespace kx::data
