/*
 * Converts values written to date, time and date-time fields into a TDateTime of the field's kind,
 * and formats such values back as text. Coerce parses text with the parser that matches DataType
 * and takes a TDateTime or double as it is. It then cuts the moment down to its day for ftDate or
 * to its time of day for ftTime. Reading any of these fields as a boolean raises.
 */
#include "platform/data/date_time_fields.h"

#include "platform/data/data_errors.h"
#include "platform/data/text_conversions.h"

namespace kx::data {

TFieldValue TDateTimeField::Coerce(const TFieldValue& value) const {
  // Null passes through unchanged.
  if (IsNullValue(value)) return value;
  TDateTime moment;
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    const std::u16string text = TrimSpaces(*s);
    // A blank or all-space text writes null instead of failing to parse.
    if (text.empty()) return TFieldValue{};
    const bool ok = DataType() == ftDate   ? TryStrToDate(text, moment)
                    : DataType() == ftTime ? TryStrToTime(text, moment)
                                           : TryStrToDateTime(text, moment);
    if (!ok) {
      // ConversionError never returns, so moment is used only after a successful parse.
      ConversionError(DataType() == ftDate   ? msg::kInvalidDateValue
                      : DataType() == ftTime ? msg::kInvalidTimeValue
                                             : msg::kInvalidDateTimeValue,
                      *s);
    }
  } else if (const auto* t = std::get_if<TDateTime>(&value)) {
    moment = *t;
  } else if (const auto* d = std::get_if<double>(&value)) {
    moment = TDateTime{*d};
  } else {
    // Any other kind, such as an integer, a boolean or bytes, raises the access error with the
    // field's type name.
    AccessError(FieldTypeName(DataType()));
  }
  if (DataType() == ftDate) return TFieldValue{DateOf(moment)};
  if (DataType() == ftTime) return TFieldValue{TimeOf(moment)};
  return TFieldValue{moment};
}

std::u16string TDateTimeField::FormatValue(const TFieldValue& value, bool) const {
  // Receives only non-null values of the field's kind, which Coerce has made a TDateTime.
  const TDateTime moment = std::get<TDateTime>(value);
  if (DataType() == ftDate) return DateToStr(moment);
  if (DataType() == ftTime) return TimeToStr(moment);
  return DateTimeToStr(moment);
}

bool TDateTimeField::ToBoolean(const TFieldValue&) const {
  AccessError(u"Boolean");
}

}  // namespace kx::data
