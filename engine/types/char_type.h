#pragma once

#include "engine/types/data_type.h"

namespace vdb {

// CHAR(1) (code 0): one byte in the engine's code page (1252), null byte when nullable
// (only at level 4 or higher). Chars compare by unsigned byte and with strings through
// the string's collation. Default and minimum code 0 (minimum null when nullable),
// maximum code 254.
class TVdbCharType : public TVdbDataType {
 public:
  // Use TVdbDataType::GetDataType.
  TVdbCharType(int16_t level, bool nullable);

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  void GetMaximum(TVdbDataValue& value) const override;
  void GetMinimum(TVdbDataValue& value) const override;
  // The character code, 0..255 (else EVdbEngine 81).
  void SetInteger(TVdbDataValue& value, int64_t v) const override;
  int64_t GetInteger(const TVdbDataValue& value) const override;
  // Text of at most one character (an empty text gives null or code 0); longer text
  // raises EVdbConvertError "String too long".
  void SetAnsiString(TVdbDataValue& value, std::string_view text) const override;
  std::string GetAnsiString(const TVdbDataValue& value) const override;
  void SetWideString(TVdbDataValue& value, std::u16string_view text) const override;
  std::u16string GetWideString(const TVdbDataValue& value) const override;
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
  bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const override;
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                         const TVdbFormatSettings& format = kVdbDefaultFormat) const override;
  const TVdbDataType* GetSuperType(const TVdbDataType& other) const override;

 private:
  void StoreByte(TVdbDataValue& value, uint8_t byte) const;
};

}  // namespace vdb
