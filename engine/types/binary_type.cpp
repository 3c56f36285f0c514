/*
 * Implements the byte-valued column types. A value either refers into a record layout
 * (IsReference) or owns its bytes through Blob. SetBytes keeps at most FMaxLength bytes. A
 * reference gets them copied into its fixed field with the rest zero-filled; an owned value gets a
 * malloc'd copy, or the shared kNoBytes when there are none. Assign and ConvertFrom read through
 * GetBytes, copy into a vector and write through SetBytes. A blob reference supports only null,
 * default and copying its block number from another reference.
 */
#include "engine/types/binary_type.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/types/type_errors.h"

namespace vdb {

namespace {

// Buffer shared by every owned value with no bytes. Its pointer is not null, so IsNull tells an
// empty value from a null one.
alignas(8) uint8_t kNoBytes[8] = {};

}  // namespace

// The data size is 4 for a blob (the block number) and 4 + maxLength for fixed binary (a length
// prefix, then the bytes). For example, maxLength 10 gives 14 and the name BINARY(10).
TVdbBinaryType::TVdbBinaryType(int16_t columnType, int16_t level, bool nullable, int32_t maxLength)
    : TVdbDataType(columnType, level, nullable, HasNullByteFor(columnType, nullable, level),
                   columnType == dtBlob ? 4 : 4 + maxLength, level >= 6,
                   columnType == dtBlob ? std::u16string(u"LONGVARBINARY")
                                        : kx::Format(u"BINARY(%d)", {maxLength})),
      FMaxLength(maxLength) {}

const TVdbDataType* TVdbBinaryType::GetNullableType(bool nullable) const {
  return GetBinaryType(FColumnType, nullable, FMaxLength, FLevel);
}

const TVdbDataType* TVdbBinaryType::GetLevelType(int16_t level) const {
  return GetBinaryType(FColumnType, FNullable, FMaxLength, level);
}

bool TVdbBinaryType::HoldsBytes(const TVdbDataValue& value) const {
  return !value.IsReference() && (value.ColumnType == dtBlob || value.ColumnType == dtFixedBinary);
}

// A blob reference gets block 0, which reads as null. A fixed reference gets length 0 and is
// marked assigned, so it is empty but not null.
void TVdbBinaryType::GetDefault(TVdbDataValue& value) const {
  if (value.IsReference()) {
    if (IsBlob()) {
      VdbStore(value.Reference, int32_t{0});
    } else {
      VdbStore(value.Reference + FValueOffset, int32_t{0});
      MarkAssigned(value.Reference);
    }
    return;
  }
  value.Release();
  value.ColumnType = FColumnType;
  value.Blob = {kNoBytes, 0, 0};
}

int32_t TVdbBinaryType::GetSize(const TVdbDataValue& value) const {
  return static_cast<int32_t>(GetBytes(value).size());
}

bool TVdbBinaryType::IsNull(const TVdbDataValue& value) const {
  if (value.IsReference()) {
    if (IsBlob()) return VdbLoad<int32_t>(value.Reference) == 0;
    return LayoutIsNull(value.Reference);
  }
  // Owned values stay non-null when empty only because they point at kNoBytes rather than at
  // nothing.
  return !HoldsBytes(value) || value.Blob.Blob == nullptr;
}

void TVdbBinaryType::SetNull(TVdbDataValue& value) const {
  CheckNullable();
  if (value.IsReference()) {
    std::memset(value.Reference, 0, static_cast<size_t>(IsBlob() ? 4 : FDataSize));
    return;
  }
  value.Release();
  value.ColumnType = FColumnType;
}

// With maxLength 4, six bytes keep the first four with length 4. Two bytes are copied, two zeroed,
// and the length is 2. memmove allows the source to overlap the field.
void TVdbBinaryType::SetBytes(TVdbDataValue& value, std::span<const uint8_t> bytes) const {
  const size_t length = std::min<size_t>(bytes.size(), static_cast<size_t>(FMaxLength));
  if (value.IsReference()) {
    if (IsBlob()) VdbTypeError(type_error::kNotImplemented);
    uint8_t* data = value.Reference + FValueOffset + 4;
    if (length > 0) std::memmove(data, bytes.data(), length);
    std::memset(data + length, 0, static_cast<size_t>(FMaxLength) - length);
    VdbStore(value.Reference + FValueOffset, static_cast<int32_t>(length));
    MarkAssigned(value.Reference);
    return;
  }
  uint8_t* buffer = kNoBytes;
  if (length > 0) {
    buffer = static_cast<uint8_t*>(std::malloc(length));
    if (buffer == nullptr) throw std::bad_alloc();
    std::memcpy(buffer, bytes.data(), length);
  }
  value.Release();
  value.ColumnType = FColumnType;
  value.Blob = {buffer, static_cast<int32_t>(length),
                static_cast<int32_t>(length > 0 ? length : 0)};
}

std::span<const uint8_t> TVdbBinaryType::GetBytes(const TVdbDataValue& value) const {
  if (value.IsReference()) {
    if (IsBlob()) VdbTypeError(type_error::kNotBinary);
    if (LayoutIsNull(value.Reference)) return {};
    const int32_t stored = VdbLoad<int32_t>(value.Reference + FValueOffset);
    // The stored length is clamped, so a stored 70000 with maxLength 100 reads 100 bytes and a
    // negative length reads none, never past the field.
    const size_t length = static_cast<size_t>(std::clamp(stored, 0, FMaxLength));
    return {value.Reference + FValueOffset + 4, length};
  }
  if (!HoldsBytes(value) || value.Blob.Blob == nullptr) return {};
  return {value.Blob.Blob, static_cast<size_t>(std::max(value.Blob.BlobLength, 0))};
}

void TVdbBinaryType::Assign(TVdbDataValue& dest, const TVdbDataValue& source) const {
  if (IsBlob() && dest.IsReference()) {
    if (source.IsReference()) {
      // Only the 4-byte block number is copied; the blob's bytes stay where the relation keeps
      // them.
      std::memmove(dest.Reference, source.Reference, 4);
    } else if (IsNull(source)) {
      SetNull(dest);
    } else {
      VdbTypeError(type_error::kNotImplemented);
    }
    return;
  }
  if (IsNull(source)) {
    SetNullOrDefault(dest);
    return;
  }
  // Copied first: source and dest may share the bytes.
  const std::span<const uint8_t> bytes = GetBytes(source);
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  SetBytes(dest, copy);
}

bool TVdbBinaryType::CanCompareTo(const TVdbDataType& other) const {
  return !IsBlob() && other.GetColumnType() == dtFixedBinary;
}

// For example, {1,2} against {1,2,3} matches on two bytes and the shorter is Less. {2} against
// {1,9} is Greater at the first byte, whatever the lengths.
TVdbCompareResult TVdbBinaryType::CompareTo(const TVdbDataValue& thisValue,
                                            const TVdbDataValue& otherValue,
                                            const TVdbDataType& other, TStrCmpOptions) const {
  if (!CanCompareTo(other)) VdbTypeError(type_error::kCannotCompare);
  if (IsNull(thisValue) || other.IsNull(otherValue)) return vcrNotComparable;
  const std::span<const uint8_t> a = GetBytes(thisValue);
  const std::span<const uint8_t> b = other.GetBytes(otherValue);
  const size_t common = std::min(a.size(), b.size());
  int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (order == 0) order = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  return order < 0 ? vcrLess : (order > 0 ? vcrGreater : vcrEqual);
}

bool TVdbBinaryType::CanConvertTo(const TVdbDataType& to, bool) const {
  return to.GetColumnType() == dtBlob || to.GetColumnType() == dtFixedBinary;
}

bool TVdbBinaryType::CanConvertFrom(const TVdbDataType& from, bool) const {
  return from.GetColumnType() == dtBlob || from.GetColumnType() == dtFixedBinary ||
         from.GetColumnType() == dtUnknown;
}

void TVdbBinaryType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                                 const TVdbDataType& from) const {
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
    return;
  }
  // Any type accepted by CanConvertFrom, dtUnknown included, is read through its GetBytes; the
  // copy guards against shared bytes as in Assign.
  const std::span<const uint8_t> bytes = from.GetBytes(fromValue);
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  SetBytes(thisValue, copy);
}

}  // namespace vdb
