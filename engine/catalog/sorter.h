#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdb {

class TVdbRelation;

// The session's sorter of byte strings (index keys, texts): elements are handed in one by
// one, sorted in memory and taken out in order.
//
// States: idle, or sorting between InitSort and ExitSort, where elements are handed in
// (ToSort), sorted (SortStart) and taken out (FromSort). Sorts nest: InitSort keeps the
// running sort's elements and position aside and ExitSort brings them back, so a sort
// started while another one is taking its elements out (a subquery recalculated while an
// outer query collects sorted rows) disturbs nothing. One thread at a time.
class TVdbSorter {
 public:
  // Whether element a sorts before element b; the relation is the one SortStart was
  // given (keys compare as its index of that definition would order them).
  using TLess = std::function<bool(std::span<const uint8_t> a, std::span<const uint8_t> b,
                                   TVdbRelation* relation)>;

  TVdbSorter() = default;
  TVdbSorter(const TVdbSorter&) = delete;
  TVdbSorter& operator=(const TVdbSorter&) = delete;

  // Starts a new, empty sort, keeping the running one aside.
  void InitSort();
  // Drops the current sort's elements and returns to the sort kept aside.
  void ExitSort();
  // The size in bytes of the elements FromSort hands out when none is given (ToSort's
  // size decides otherwise).
  void InitSortVar(int32_t size) { FCurrent.VarSize = size; }
  // Hands in a copy of the bytes.
  void ToSort(std::span<const uint8_t> element);
  // Hands in a text as its 16-bit length followed by its characters.
  void WStrToSort(std::u16string_view text);
  // Sorts the elements handed in (a stable merge sort) and goes to the first.
  void SortStart(const TLess& less, TVdbRelation* relation = nullptr);
  // Whether no element is left to take out.
  bool SortEmpty() const { return FCurrent.Position >= FCurrent.Order.size(); }
  // Copies the next element into element (which must hold it) and answers its size; -1
  // with SortError set when no element is left.
  int32_t FromSort(std::span<uint8_t> element);
  // The next element's bytes without copying (valid until the sort changes), or empty
  // with SortError set.
  std::span<const uint8_t> NextFromSort();
  // Reads a text handed in with WStrToSort; false with SortError set when none is left.
  bool WStrFromSort(std::u16string& text);
  // Back to the first element.
  void ToStart() { FCurrent.Position = 0; }
  // Drops every element of the current sort and clears SortError.
  void ClearSort();
  bool SortError() const { return FCurrent.Error; }
  size_t Count() const { return FCurrent.Order.size(); }
  // How many sorts are kept aside (0 while only one or none runs).
  size_t Depth() const { return FSaved.size(); }

 private:
  struct TSort {
    std::vector<uint8_t> Bytes;                    // the elements one after another
    std::vector<std::pair<size_t, size_t>> Order;  // offset and size of each, in sort order
    size_t Position = 0;
    int32_t VarSize = 0;
    bool Error = false;
  };

  TSort FCurrent;
  std::vector<TSort> FSaved;
};

}  // namespace vdb
