#include "engine/relation/key_order.h"

#include <algorithm>

namespace vdb {

TVdbKeyOrder::TVdbKeyOrder(const TVdbKeyLayout& layout)
    : FLayout(layout),
      FScratchA(static_cast<size_t>(layout.MaxKeySize())),
      FScratchB(static_cast<size_t>(layout.MaxKeySize())) {}

const uint8_t* TVdbKeyOrder::Padded(std::span<const uint8_t> item,
                                    std::vector<uint8_t>& scratch) const {
  if (item.size() >= scratch.size()) return item.data();
  std::fill(std::copy(item.begin(), item.end(), scratch.begin()), scratch.end(), uint8_t{0});
  return scratch.data();
}

int TVdbKeyOrder::Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
  return FLayout.Compare(Padded(a, FScratchA), Padded(b, FScratchB));
}

}  // namespace vdb
