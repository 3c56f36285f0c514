#include "storage/index/index_definition.h"

#include <algorithm>

#include "storage/fs/byte_order.h"

namespace vdb {

namespace {
constexpr size_t kEntrySize = 5;
constexpr uint16_t kCalculatedMark = 0xFFFF;
constexpr uint16_t kDescendingBit = 0x8000;
constexpr uint8_t kUniqueFlag = 0xFF;
}  // namespace

bool VdbWriteIndexVector(const TVdbIndexDefinition& def,
                         std::span<uint8_t, kVdbIndexVectorSize> vector) {
  std::fill(vector.begin(), vector.end(), uint8_t{0});
  uint8_t* p = vector.data();
  if (def.IsCalculated) {
    if (def.Source.size() > kVdbIndexVectorMaxSource) return false;
    if (std::any_of(def.Source.begin(), def.Source.end(), [](char16_t c) { return c > 0xFF; })) {
      return false;
    }
    StoreLE16(p, kCalculatedMark);
    StoreLE16(p + 2, def.ResultSize);
    p[4] = def.ResultType;
    p[5] = static_cast<uint8_t>(def.Source.size());
    for (size_t i = 0; i < def.Source.size(); ++i) p[6 + i] = static_cast<uint8_t>(def.Source[i]);
    return true;
  }
  if (def.Parts.size() > kVdbIndexVectorMaxParts) return false;
  for (const TVdbIndexPart& part : def.Parts) {
    if (part.ColumnNo == 0 || part.ColumnNo >= kDescendingBit) {
      std::fill(vector.begin(), vector.end(), uint8_t{0});
      return false;
    }
    StoreLE16(p, static_cast<uint16_t>(part.ColumnNo | (part.Descending ? kDescendingBit : 0)));
    StoreLE16(p + 2, part.Size);
    p[4] = part.ColumnType;
    p += kEntrySize;
  }
  if (def.Parts.size() < kVdbIndexVectorMaxParts) p[4] = def.IsUnique ? kUniqueFlag : 0;
  return true;
}

TVdbIndexDefinition VdbReadIndexVector(std::span<const uint8_t, kVdbIndexVectorSize> vector) {
  TVdbIndexDefinition def;
  const uint8_t* p = vector.data();
  if (LoadLE16(p) == kCalculatedMark) {
    def.IsCalculated = true;
    def.ResultSize = LoadLE16(p + 2);
    def.ResultType = p[4];
    const size_t length = std::min<size_t>(p[5], kVdbIndexVectorMaxSource);
    def.Source.assign(p + 6, p + 6 + length);
    def.ItemSize = 4 + def.ResultSize;
    return def;
  }
  def.ItemSize = 4;
  for (size_t i = 0; i < kVdbIndexVectorMaxParts; ++i, p += kEntrySize) {
    const uint16_t column = LoadLE16(p);
    if (column == 0) {
      def.IsUnique = p[4] == kUniqueFlag;
      break;
    }
    TVdbIndexPart part;
    part.ColumnNo = column & ~kDescendingBit;
    part.Descending = (column & kDescendingBit) != 0;
    part.Size = LoadLE16(p + 2);
    part.ColumnType = p[4];
    def.Parts.push_back(part);
    def.ItemSize += part.Size;
  }
  return def;
}

}  // namespace vdb
