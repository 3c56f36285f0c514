/*
 * Compares index items through the layout after widening any item shorter than the layout's
 * largest key with zeros. Each side has its own scratch buffer, so padding `b` cannot overwrite
 * the padded copy of `a` before the layout compares them.
 */
#include "engine/relation/key_order.h"

#include <algorithm>
#include <cstring>

namespace vdb {

TVdbKeyOrder::TVdbKeyOrder(const TVdbKeyLayout& layout)
    : FLayout(layout),
      FScratchA(static_cast<size_t>(layout.MaxKeySize())),
      FScratchB(static_cast<size_t>(layout.MaxKeySize())) {}

const uint8_t* TVdbKeyOrder::Padded(std::span<const uint8_t> item, std::vector<uint8_t>& scratch,
                                    size_t& used) const {
  if (item.size() >= scratch.size()) return item.data();
  if (!item.empty()) std::memcpy(scratch.data(), item.data(), item.size());
  // Only bytes the previous copy wrote past this item can be non-zero, so only those are cleared;
  // e.g. used 8 and a 5-byte item zero bytes 5 to 7.
  if (used > item.size()) std::memset(scratch.data() + item.size(), 0, used - item.size());
  used = item.size();
  return scratch.data();
}

int TVdbKeyOrder::Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
  return FLayout.Compare(Padded(a, FScratchA, FUsedA), Padded(b, FScratchB, FUsedB));
}

}  // namespace vdb
