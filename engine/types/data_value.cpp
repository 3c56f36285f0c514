/*
 * Moves transfer the tag and union bytes and leave the source unset; Release frees owned text or
 * bytes before unsetting.
 */
#include "engine/types/data_value.h"

#include <cstdlib>
#include <cstring>

namespace vdb {

TVdbDataValue::TVdbDataValue(TVdbDataValue&& other) noexcept : Inline{} {
  ColumnType = other.ColumnType;
  std::memcpy(Inline, other.Inline, sizeof Inline);
  // Unsetting the source keeps its destructor from freeing the Blob memory now owned here.
  other.ColumnType = kUnset;
  std::memset(other.Inline, 0, sizeof other.Inline);
}

TVdbDataValue& TVdbDataValue::operator=(TVdbDataValue&& other) noexcept {
  if (this != &other) {
    Release();
    ColumnType = other.ColumnType;
    std::memcpy(Inline, other.Inline, sizeof Inline);
    other.ColumnType = kUnset;
    std::memset(other.Inline, 0, sizeof other.Inline);
  }
  return *this;
}

bool TVdbDataValue::HoldsBlob() const {
  // Switches on the raw tag, so a reference (flag set, negative) returns false and its record
  // buffer is never freed.
  switch (ColumnType) {
    case dtString:
    case dtMemo:
    case dtWideString:
    case dtWideMemo:
    case dtBlob:
    case dtFixedBinary:
      return true;
    default:
      return false;
  }
}

void TVdbDataValue::Release() {
  // BlobSize 0 marks borrowed memory, which stays with its owner.
  if (HoldsBlob() && Blob.BlobSize > 0) std::free(Blob.Blob);
  ColumnType = kUnset;
  std::memset(Inline, 0, sizeof Inline);
}

}  // namespace vdb
