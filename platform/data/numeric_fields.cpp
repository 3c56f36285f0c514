/*
 * Converts incoming values for integer, floating and boolean fields and turns stored values into
 * text. Coerce gives null for blank input, checks the range or finiteness of numbers, and produces
 * int64, double or bool. FormatValue and ToBoolean then read these back with std::get. Conversions
 * that a type does not offer raise through AccessError.
 */
#include "platform/data/numeric_fields.h"

#include <cmath>

#include "platform/data/data_errors.h"
#include "platform/data/text_conversions.h"
#include "platform/os/text.h"

namespace kx::data {

TFieldValue TIntegerField::Coerce(const TFieldValue& value) const {
  if (IsBlankNumber(value, u"Integer")) return TFieldValue{};
  const int64_t number = ToLargeInt(value);
  // A TByteField given 300 fails here, and the message carries the number, the field's display
  // name and the range 0 to 255.
  if (number < FMinValue || number > FMaxValue) {
    DatabaseErrorFmt(msg::kFieldRangeError, {number, DisplayName(), FMinValue, FMaxValue});
  }
  return TFieldValue{number};
}

std::u16string TIntegerField::FormatValue(const TFieldValue& value, bool) const {
  return FromUtf8(std::to_string(std::get<int64_t>(value)));
}

bool TIntegerField::ToBoolean(const TFieldValue&) const {
  AccessError(u"Boolean");
}

TDateTime TIntegerField::ToDateTime(const TFieldValue&) const {
  AccessError(u"DateTime");
}

TFieldValue TFloatField::Coerce(const TFieldValue& value) const {
  if (IsBlankNumber(value, u"Float")) return TFieldValue{};
  const double number = ToFloat(value);
  if (!std::isfinite(number)) {
    ConversionError(msg::kInvalidFloatValue, FloatToStr(number));
  }
  return TFieldValue{number};
}

std::u16string TFloatField::FormatValue(const TFieldValue& value, bool) const {
  return FloatToStr(std::get<double>(value), DefaultFormatSettings(), FPrecision);
}

bool TFloatField::ToBoolean(const TFieldValue&) const {
  AccessError(u"Boolean");
}

void TBooleanField::SetDisplayValues(std::u16string_view values) {
  const size_t separator = values.find(u';');
  FTrueText = std::u16string(values.substr(0, separator));
  // "Yes;No" gives "Yes" and "No"; "Yes" alone leaves the false text empty, so false then formats
  // as an empty text.
  FFalseText = separator == std::u16string_view::npos
                   ? std::u16string()
                   : std::u16string(values.substr(separator + 1));
  LayoutChanged();
}

TFieldValue TBooleanField::Coerce(const TFieldValue& value) const {
  if (IsNullValue(value) || std::holds_alternative<bool>(value)) return value;
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    const std::u16string text = TrimSpaces(*s);
    if (text.empty()) return TFieldValue{};
    // The display texts are tried first, ignoring ASCII case, and an empty one is never matched;
    // any other text falls back to the base conversion.
    if (!FTrueText.empty() && SameTextAscii(text, FTrueText)) return TFieldValue{true};
    if (!FFalseText.empty() && SameTextAscii(text, FFalseText)) return TFieldValue{false};
    return TFieldValue{TField::ToBoolean(value)};
  }
  AccessError(u"Boolean");
}

std::u16string TBooleanField::FormatValue(const TFieldValue& value, bool) const {
  return std::get<bool>(value) ? FTrueText : FFalseText;
}

bool TBooleanField::ToBoolean(const TFieldValue& value) const {
  return std::get<bool>(value);
}

}  // namespace kx::data
