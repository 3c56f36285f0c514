/*
 * Converts doubles to and from text and builds the floating-point column type on top of those two
 * helpers. VdbFormatFloat prints the value in a 15-significant-digit exponent form and rebuilds
 * fixed or exponent text from its digits. VdbParseFloat checks the grammar itself and hands an
 * ASCII copy to from_chars. The type keeps the double at FValueOffset inside the value layout,
 * reads null as 0, and sends string conversions through these helpers with the format's decimal
 * separator.
 */
#include "engine/types/float_type.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/types/type_errors.h"
#include "platform/os/format.h"

namespace vdb {

std::u16string VdbFormatFloat(double value, char16_t decimalSeparator) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  if (value == 0) return u"0";
  char buffer[40];
  // %.14e gives one digit before the point and 14 after, which are the 15 significant digits the
  // type keeps; for example, 3.14 prints as "3.14000000000000e+00".
  std::snprintf(buffer, sizeof buffer, "%.14e", value);  // "-d.dddddddddddddde+XX"
  const char* p = buffer;
  std::u16string out;
  if (*p == '-') {
    out.push_back(u'-');
    ++p;
  }
  std::string digits;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  // Trailing zeros are dropped next, so 3.14 ends up as digits "314" with exponent 0.
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // Exponent notation applies outside -5..14: 1e20 gives digits "1" and prints "1E20"; 1.5e-7
  // gives digits "15" with exponent -7 and prints "1.5E-7".
  if (exponent < -5 || exponent >= 15) {
    out.push_back(static_cast<char16_t>(digits[0]));
    if (digits.size() > 1) {
      out.push_back(decimalSeparator);
      for (size_t i = 1; i < digits.size(); ++i) out.push_back(static_cast<char16_t>(digits[i]));
    }
    out += kx::Format(u"E%d", {exponent});
    return out;
  }
  // Small numbers get "0", the separator and -exponent-1 zeros: 0.00123 has digits "123" and
  // exponent -3, so it becomes "0.00123".
  if (exponent < 0) {
    out += u"0";
    out.push_back(decimalSeparator);
    out.append(static_cast<size_t>(-exponent - 1), u'0');
    for (char d : digits) out.push_back(static_cast<char16_t>(d));
    return out;
  }
  // The first exponent+1 digits form the integer part, padded with zeros when the digits run out:
  // 1200 has digits "12" and exponent 3, so it prints "1200" with no separator; 3.14 gets the
  // separator after its first digit.
  const size_t integerDigits = static_cast<size_t>(exponent) + 1;
  for (size_t i = 0; i < std::max(integerDigits, digits.size()); ++i) {
    if (i == integerDigits) out.push_back(decimalSeparator);
    out.push_back(i < digits.size() ? static_cast<char16_t>(digits[i]) : u'0');
  }
  return out;
}

bool VdbParseFloat(std::u16string_view text, char16_t decimalSeparator, double& value) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  // Checked here so that the grammar does not depend on from_chars' own.
  std::string ascii;
  // The text is copied into ascii while it is checked, with the separator turned into '.' and a
  // leading '+' dropped, so from_chars always sees one fixed syntax whatever the format's
  // separator.
  size_t i = 0;
  auto digitsAt = [&](size_t& pos) {
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
      ascii.push_back(static_cast<char>(text[pos]));
      ++pos;
    }
    return pos - start;
  };
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') ascii.push_back('-');
    ++i;
  }
  // Digits on either side of the separator count, so a lone sign or a lone separator fails here.
  size_t mantissaDigits = digitsAt(i);
  if (i < text.size() && text[i] == decimalSeparator) {
    ascii.push_back('.');
    ++i;
    mantissaDigits += digitsAt(i);
  }
  if (mantissaDigits == 0) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
      ascii.push_back(static_cast<char>(text[i]));
      ++i;
    }
    if (digitsAt(i) == 0) return false;
  }
  if (i != text.size()) return false;
  double parsed = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
  // Values that from_chars reports as out of range, or that are not finite, are refused rather
  // than stored.
  if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

TVdbFloatType::TVdbFloatType(int16_t level, bool nullable, int16_t scale)
    : TVdbNumericType(dtFloat, level, nullable, HasNullByteFor(dtFloat, nullable, level), 8,
                      level >= 6, u"DOUBLE"),
      FScale(scale) {}

const TVdbDataType* TVdbFloatType::GetNullableType(bool nullable) const {
  return GetFloatType(dtFloat, nullable, FScale, FLevel);
}

const TVdbDataType* TVdbFloatType::GetLevelType(int16_t level) const {
  return GetFloatType(dtFloat, FNullable, FScale, level);
}

void TVdbFloatType::GetMaximum(TVdbDataValue& value) const {
  SetDouble(value, std::numeric_limits<double>::max());
}

void TVdbFloatType::GetMinimum(TVdbDataValue& value) const {
  SetDouble(value, -std::numeric_limits<double>::max());
}

void TVdbFloatType::SetInteger(TVdbDataValue& value, int64_t v) const {
  SetDouble(value, static_cast<double>(v));
}

void TVdbFloatType::SetDouble(TVdbDataValue& value, double v) const {
  uint8_t* layout = PrepareLayout(value);
  VdbStore(layout + FValueOffset, v);
  MarkAssigned(layout);
}

double TVdbFloatType::GetDouble(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  // A null value reads as 0, so a caller that must tell null from zero has to check IsNull first.
  return LayoutIsNull(layout) ? 0 : VdbLoad<double>(layout + FValueOffset);
}

void TVdbFloatType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                                const TVdbDataType& from) const {
  // Null sources become null or default. Strings go through the text parser, floats copy their
  // double, and other numeric types pass through GetInteger, so they arrive as whole numbers.
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
  } else if (from.IsStringType()) {
    ConvertFromString(thisValue, from.GetWideString(fromValue));
  } else if (from.GetColumnType() == dtFloat) {
    SetDouble(thisValue, from.GetDouble(fromValue));
  } else if (from.IsNumericType()) {
    SetDouble(thisValue, static_cast<double>(from.GetInteger(fromValue)));
  } else {
    TVdbDataType::ConvertFrom(thisValue, fromValue, from);
  }
}

std::u16string TVdbFloatType::ConvertToString(const TVdbDataValue& value,
                                              const TVdbFormatSettings& format) const {
  if (IsNull(value)) return {};
  return VdbFormatFloat(GetDouble(value), format.DecimalSeparator);
}

void TVdbFloatType::ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                      const TVdbFormatSettings& format) const {
  // Only exactly empty text counts as null; text made only of blanks is trimmed by the parser,
  // then fails for lack of digits and raises the error.
  if (text.empty()) {
    SetNullOrDefault(value);
    return;
  }
  double parsed = 0;
  if (!VdbParseFloat(text, format.DecimalSeparator, parsed)) {
    VdbConvertError(u"Invalid double: \"%s\"", {text});
  }
  SetDouble(value, parsed);
}

}  // namespace vdb
