#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/types/index_key.h"
#include "storage/index/item_order.h"

namespace vdb {

// The order of an index file's items: the table's index keys compared by their columns'
// types through a TVdbKeyLayout. An item shorter than the layout's largest key (a
// variable-size key, or an entry of a damaged page) is read as if padded with zeros, so
// the comparison never reads outside the item. The separator of an item is the whole
// item: parts compare by collation, so no shorter prefix is known to decide.
//
// Borrows the layout, which must outlive the order. Keeps scratch buffers, so one order
// serves one thread at a time (its table's).
class TVdbKeyOrder final : public TVdbItemOrder {
 public:
  explicit TVdbKeyOrder(const TVdbKeyLayout& layout);

  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override;

 private:
  // The item, or a copy of it padded with zeros in scratch, whose bytes beyond `used` are
  // zero (kept so, so that only what the last copy left there needs zeroing).
  const uint8_t* Padded(std::span<const uint8_t> item, std::vector<uint8_t>& scratch,
                        size_t& used) const;

  const TVdbKeyLayout& FLayout;
  mutable std::vector<uint8_t> FScratchA;
  mutable std::vector<uint8_t> FScratchB;
  mutable size_t FUsedA = 0;
  mutable size_t FUsedB = 0;
};

}  // namespace vdb
