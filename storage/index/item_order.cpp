/*
 * Implements the signed 32-bit record-id order, where Key decides everything: Compare orders two
 * items by it alone, and SeparatorSize keeps only the four bytes it reads.
 */
#include "storage/index/item_order.h"

#include <algorithm>
#include <cstring>

#include "storage/fs/byte_order.h"

namespace vdb {

int32_t TVdbSignedInt32Order::Key(std::span<const uint8_t> item) {
  if (item.size() >= 4) return static_cast<int32_t>(LoadLE32(item.data()));
  // A shorter item is zero-padded, so bytes 05 01 read as 261.
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (!item.empty()) std::memcpy(bytes, item.data(), std::min<size_t>(item.size(), 4));
  return static_cast<int32_t>(LoadLE32(bytes));
}

int TVdbSignedInt32Order::Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
  const int32_t x = Key(a);
  const int32_t y = Key(b);
  return (x > y) - (x < y);
}

size_t TVdbSignedInt32Order::SeparatorSize(std::span<const uint8_t> item) const {
  return std::min<size_t>(item.size(), 4);
}

const TVdbSignedInt32Order& TVdbSignedInt32Order::Instance() {
  // A function-local static, built once on first use.
  static const TVdbSignedInt32Order instance;
  return instance;
}

}  // namespace vdb
