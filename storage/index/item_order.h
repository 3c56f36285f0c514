#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vdb {

// The order of the items a tree keeps. Compare answers a negative number when a sorts before
// b, 0 when a and b are the same item, and a positive number when a sorts after b. It must be
// a strict total order on the items of one tree (a tree never holds two items that compare
// equal). It must not read outside the two spans: an entry of a damaged page may be shorter
// than any item the owner ever stored. It may raise; the tree operation then stops with the
// exception. A tree borrows its order: the order must outlive the open tree.
class TVdbItemOrder {
 public:
  TVdbItemOrder() = default;
  virtual ~TVdbItemOrder() = default;
  TVdbItemOrder(const TVdbItemOrder&) = delete;
  TVdbItemOrder& operator=(const TVdbItemOrder&) = delete;

  virtual int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const = 0;

  // How many leading bytes of item decide its place: a prefix of that length compares like the
  // whole item. Inner pages keep only that prefix as a separator key. The whole item unless an
  // order knows better.
  virtual size_t SeparatorSize(std::span<const uint8_t> item) const { return item.size(); }
};

// Items ordered by their first 32-bit value, little-endian, taken as a signed integer: the
// record id at the start of a record kept in a B+ data file. The bytes after the first four
// do not count, so two records with the same id are the same item. An item shorter than four
// bytes reads as if it were padded with zero bytes.
class TVdbSignedInt32Order final : public TVdbItemOrder {
 public:
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override;
  // The first four bytes.
  size_t SeparatorSize(std::span<const uint8_t> item) const override;

  // The first 32-bit value of item as the order reads it.
  static int32_t Key(std::span<const uint8_t> item);
  // One shared instance; the order has no state.
  static const TVdbSignedInt32Order& Instance();
};

}  // namespace vdb
