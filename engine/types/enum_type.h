#pragma once

#include <span>
#include <vector>

#include "engine/types/data_type.h"

namespace vdb {

// Enumeration (code 8): one byte holding an item's value; 0 reads as null. A flag
// enumeration (FFlags) holds any combination of its items' values.
// Default: 0 when an item has the value 0, else the first item's value. Minimum: null
// when nullable at level 4 or higher, else the smallest item value. Maximum: the largest
// item value, or all flags combined.
class TVdbEnumType : public TVdbDataType {
 public:
  // Use TVdbDataType::GetEnumType.
  TVdbEnumType(int16_t level, bool nullable, bool flags, std::vector<TVdbEnumItem> items);

  const std::u16string& GetName() const { return FName; }
  bool GetFlags() const { return FFlags; }
  const std::vector<TVdbEnumItem>& GetEnumItems() const { return FEnumItems; }
  int32_t GetEnumCount() const { return static_cast<int32_t>(FEnumItems.size()); }

  // The name of the item with that value, "" when there is none.
  std::u16string FindEnumName(int32_t value) const;
  // The value of the item with that name (ASCII letters match either case); raises
  // EVdbConvertError '"%s" is not a valid enumeration value for %s.'.
  int32_t FindEnumValue(std::u16string_view name) const;
  bool TryFindEnumValue(std::u16string_view name, int32_t& value) const;
  bool HasEnumName(std::u16string_view name) const;
  // Item by 0-based position; EVdbDataTypeError "Enum overflow" outside the list.
  const std::u16string& GetEnumName(int32_t index) const;
  int32_t GetEnumValue(int32_t index) const;
  // The names joined with separator, each wrapped in quote when quote is not 0.
  static std::u16string CalcEnumNames(std::span<const std::u16string> names, char16_t separator,
                                      char16_t quote);
  // "Enum1", "Enum2", ... joined the same way.
  static std::u16string CalcDefaultEnumNames(int32_t count, char16_t separator, char16_t quote);

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TVdbDataValue& value) const override;
  void GetMaximum(TVdbDataValue& value) const override;
  void GetMinimum(TVdbDataValue& value) const override;
  bool IsNull(const TVdbDataValue& value) const override;
  // A value that is no item (no combination of items for flags) raises "Enum overflow".
  void SetInteger(TVdbDataValue& value, int64_t v) const override;
  int64_t GetInteger(const TVdbDataValue& value) const override;
  double GetDouble(const TVdbDataValue& value) const override;
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
  bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const override;
  // From numbers: a value that matches no item raises EVdbConvertError
  // '"%d" is not a valid enumeration value for %s.'.
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;
  // The item's name; for flags the names of the items set, joined with ",".
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                         const TVdbFormatSettings& format = kVdbDefaultFormat) const override;
  // The same enumeration, nullable when either is.
  const TVdbDataType* GetSuperType(const TVdbDataType& other) const override;

 private:
  bool IsValidValue(int64_t v) const;
  void StoreByte(TVdbDataValue& value, int64_t v) const;
  int32_t AllFlags() const;

  const std::u16string FName;
  const bool FFlags;
  const std::vector<TVdbEnumItem> FEnumItems;
};

}  // namespace vdb
