#pragma once

#include "engine/types/numeric_type.h"

namespace vdb {

// Floating-point type (code 3): an 8-byte IEEE double, null byte when nullable.
// FPrecision (always 15) is the number of significant digits that count for equality;
// FScale the number of decimals shown (2 by default).
class TVdbFloatType : public TVdbNumericType {
 public:
  // Use TVdbDataType::GetFloatType.
  TVdbFloatType(int16_t level, bool nullable, int16_t scale);

  int16_t GetPrecision() const { return FPrecision; }
  int16_t GetScale() const { return FScale; }

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  // Default 0, minimum -1.7976931348623157E308, maximum 1.7976931348623157E308.
  void GetMaximum(TVdbDataValue& value) const override;
  void GetMinimum(TVdbDataValue& value) const override;
  void SetInteger(TVdbDataValue& value, int64_t v) const override;
  void SetDouble(TVdbDataValue& value, double v) const override;
  double GetDouble(const TVdbDataValue& value) const override;
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;
  // General format with 15 significant digits ("3.14", "1E20", "1.5E-7").
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  // Optional blanks, sign, digits with the format's decimal separator, optional exponent;
  // anything else raises EVdbConvertError 'Invalid double: "%s"'.
  void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                         const TVdbFormatSettings& format = kVdbDefaultFormat) const override;

 private:
  const int16_t FPrecision = 15;
  const int16_t FScale;
};

// The general text of a double with 15 significant digits: fixed notation for exponents
// -5 to 14, else "<mantissa>E<exponent>"; "NAN", "INF", "-INF".
std::u16string VdbFormatFloat(double value, char16_t decimalSeparator = u'.');
// Parses the text form above; false for anything else (also for out-of-range values).
bool VdbParseFloat(std::u16string_view text, char16_t decimalSeparator, double& value);

}  // namespace vdb
