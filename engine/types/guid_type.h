#pragma once

#include "engine/types/data_type.h"

namespace vdb {

// Guid (code 21): the 16 bytes of a GUID in its in-memory order, null byte when nullable.
// Order: Data1 unsigned, Data2, Data3, then bytes 8-9 as one little-endian 16-bit
// number, then bytes 15 down to 10. Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// Default the zero GUID; minimum null when nullable at level 4 or higher, else zero;
// maximum all bytes 0xFF.
class TVdbGuidType : public TVdbDataType {
 public:
  // Use TVdbDataType::GetDataType.
  TVdbGuidType(int16_t level, bool nullable);

  // Orders two stored GUIDs (16 bytes each): negative, 0 or positive.
  static int CompareStored(const uint8_t* a, const uint8_t* b);
  static std::u16string ToText(const TVdbGuid& guid);
  // Braced hexadecimal text, either case; false for anything else.
  static bool FromText(std::u16string_view text, TVdbGuid& guid);

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  void GetMaximum(TVdbDataValue& value) const override;
  void GetMinimum(TVdbDataValue& value) const override;
  void SetGuid(TVdbDataValue& value, const TVdbGuid& v) const override;
  TVdbGuid GetGuid(const TVdbDataValue& value) const override;
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const override;
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  // Raises EVdbConvertError '"%s" is not a valid GUID'.
  void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                         const TVdbFormatSettings& format = kVdbDefaultFormat) const override;
};

}  // namespace vdb
