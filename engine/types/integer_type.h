#pragma once

#include "engine/types/numeric_type.h"

namespace vdb {

// The integer types, chosen by the column type code:
// SmallInt (2, signed 16-bit), Byte (4, unsigned 8-bit), Boolean (5, one byte, 0 False,
// anything else True), RecordId (9, signed 32-bit, never null), Link (10, signed 32-bit,
// 0 = null), Integer (16, signed 32-bit), BigInt (20, signed 64-bit). Link and RecordId
// have no null byte; the others have one when nullable.
//
// Assigning a number outside the type's range raises EVdbEngine 81 "Value %s of type %s
// exceeds the allowed range from %s to %s" (Boolean accepts 0 and 1). Conversions from
// other numbers check the range the same way; only Boolean maps every non-zero number
// to True.
class TVdbIntegerType : public TVdbNumericType {
 public:
  // Use TVdbDataType::GetDataType.
  TVdbIntegerType(int16_t columnType, int16_t level, bool nullable);

  static int32_t ValueSizeOf(int16_t columnType);
  int64_t MinValue() const;
  int64_t MaxValue() const;

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TVdbDataValue& value) const override;
  void GetMaximum(TVdbDataValue& value) const override;
  void GetMinimum(TVdbDataValue& value) const override;
  bool IsNull(const TVdbDataValue& value) const override;
  void SetInteger(TVdbDataValue& value, int64_t v) const override;
  int64_t GetInteger(const TVdbDataValue& value) const override;
  void SetDouble(TVdbDataValue& value, double v) const override;
  double GetDouble(const TVdbDataValue& value) const override;
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;
  // Decimal text; Boolean "True" or "False".
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  // Decimal text (blanks around it allowed): EVdbConvertError '"%s" is not a valid integer
  // value', or EVdbEngine 81 out of range. Boolean takes "True" and "False" (case and
  // accents ignored); other text raises EVdbEngine 81 with the range 0 to 1.
  void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                         const TVdbFormatSettings& format = kVdbDefaultFormat) const override;

 private:
  int64_t ReadRaw(const uint8_t* layout) const;
  // Checks the range (error 81 with valueText, or the number when empty) and stores.
  void Store(TVdbDataValue& value, int64_t v, std::u16string_view valueText = {}) const;
  [[noreturn]] void RaiseRange(std::u16string_view valueText) const;
};

}  // namespace vdb
