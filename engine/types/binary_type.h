#pragma once

#include "engine/types/data_type.h"

namespace vdb {

// LONGVARBINARY (11, blob) and fixed binary (22).
// - A blob holds a 4-byte block number in a record (0 = null); its bytes are held in
//   values and read and written by the relation, so a blob reference supports only
//   IsNull, SetNull and copying to another blob reference. Blobs do not compare.
// - A fixed binary column holds [null byte, level 6] [4-byte length] [MaxLength bytes]
//   [null byte, below level 6]; assignment keeps at most MaxLength bytes. Fixed binaries
//   compare byte by byte (unsigned), then by length.
class TVdbBinaryType : public TVdbDataType {
 public:
  static constexpr int32_t kUnlimited = 0x7FFFFFFF;
  static constexpr int32_t kMaxFixedLength = 65531;

  // Use TVdbDataType::GetBinaryType.
  TVdbBinaryType(int16_t columnType, int16_t level, bool nullable, int32_t maxLength);

  int32_t GetMaxLength() const { return FMaxLength; }
  bool IsBlob() const { return FColumnType == dtBlob; }

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  // Default: no bytes.
  void GetDefault(TVdbDataValue& value) const override;
  int32_t GetSize(const TVdbDataValue& value) const override;
  void Assign(TVdbDataValue& dest, const TVdbDataValue& source) const override;
  bool IsNull(const TVdbDataValue& value) const override;
  void SetNull(TVdbDataValue& value) const override;
  void SetBytes(TVdbDataValue& value, std::span<const uint8_t> bytes) const override;
  std::span<const uint8_t> GetBytes(const TVdbDataValue& value) const override;
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
  bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const override;
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;

 private:
  bool HoldsBytes(const TVdbDataValue& value) const;

  const int32_t FMaxLength;
};

}  // namespace vdb
