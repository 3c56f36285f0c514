#pragma once

#include "engine/types/data_type.h"

namespace vdb {

// The type of the NULL literal (code -1, "<null type>"): every value is null, it compares
// with everything (never comparable) and converts to anything as null (or the target's
// default). It cannot be a reference.
class TVdbNullType : public TVdbDataType {
 public:
  // Use TVdbDataType::GetNullType.
  explicit TVdbNullType(int16_t level);

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TVdbDataValue& value) const override;
  bool IsNull(const TVdbDataValue& value) const override;
  void SetNull(TVdbDataValue& value) const override;
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
  void ConvertTo(const TVdbDataValue& thisValue, TVdbDataValue& toValue,
                 const TVdbDataType& to) const override;
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  const TVdbDataType* GetSuperType(const TVdbDataType& other) const override;
};

// Relation (code 12): an n:m relation kept in a separate relation table. It occupies no
// bytes in a record; a value may carry a borrowed object (the relation's accessor).
class TVdbRelationType : public TVdbDataType {
 public:
  // Use TVdbDataType::GetDataType.
  explicit TVdbRelationType(int16_t level);

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TVdbDataValue& value) const override;
  // Null when no object is set.
  bool IsNull(const TVdbDataValue& value) const override;
  void SetObject(TVdbDataValue& value, void* object) const override;
  void* GetObject(const TVdbDataValue& value) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
};

}  // namespace vdb
