/*
 * Sorts byte-string elements in memory. Each element is appended to one contiguous buffer and
 * recorded as an offset and size pair. Sorting reorders only the pairs, and reading walks Position
 * through them. InitSort and ExitSort push and pop the whole sort state on FSaved.
 */
#include "engine/catalog/sorter.h"

#include <algorithm>
#include <cstring>

namespace vdb {

void TVdbSorter::InitSort() {
  // Each InitSort pushes, even over an empty idle sort, so Depth counts the InitSort calls not yet
  // matched by an ExitSort.
  FSaved.push_back(std::move(FCurrent));
  FCurrent = TSort();
}

void TVdbSorter::ExitSort() {
  // With nothing saved, ExitSort only resets the current sort to empty.
  if (FSaved.empty()) {
    FCurrent = TSort();
    return;
  }
  FCurrent = std::move(FSaved.back());
  FSaved.pop_back();
}

void TVdbSorter::ToSort(std::span<const uint8_t> element) {
  // Offsets, unlike pointers, stay valid when Bytes reallocates.
  FCurrent.Order.emplace_back(FCurrent.Bytes.size(), element.size());
  FCurrent.Bytes.insert(FCurrent.Bytes.end(), element.begin(), element.end());
}

void TVdbSorter::WStrToSort(std::u16string_view text) {
  // Texts are cut at 65535 characters; "abc" becomes 8 bytes, a 2-byte length in native order
  // followed by 6 bytes of characters.
  const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
  std::vector<uint8_t> element(2 + size_t{length} * 2);
  std::memcpy(element.data(), &length, 2);
  std::memcpy(element.data() + 2, text.data(), size_t{length} * 2);
  ToSort(element);
}

void TVdbSorter::SortStart(const TLess& less, TVdbRelation* relation) {
  const uint8_t* bytes = FCurrent.Bytes.data();
  // A stable sort keeps equal elements in the order they were handed in.
  std::stable_sort(FCurrent.Order.begin(), FCurrent.Order.end(), [&](const auto& a, const auto& b) {
    return less({bytes + a.first, a.second}, {bytes + b.first, b.second}, relation);
  });
  FCurrent.Position = 0;
}

std::span<const uint8_t> TVdbSorter::NextFromSort() {
  if (SortEmpty()) {
    FCurrent.Error = true;
    return {};
  }
  const auto [offset, size] = FCurrent.Order[FCurrent.Position++];
  return {FCurrent.Bytes.data() + offset, size};
}

int32_t TVdbSorter::FromSort(std::span<uint8_t> element) {
  if (SortEmpty()) {
    FCurrent.Error = true;
    return -1;
  }
  std::span<const uint8_t> next = NextFromSort();
  // The element is consumed even when it is not copied.
  if (next.size() > element.size()) {
    FCurrent.Error = true;
    return -1;
  }
  std::copy(next.begin(), next.end(), element.begin());
  return static_cast<int32_t>(next.size());
}

bool TVdbSorter::WStrFromSort(std::u16string& text) {
  if (SortEmpty()) {
    FCurrent.Error = true;
    return false;
  }
  std::span<const uint8_t> next = NextFromSort();
  if (next.size() < 2) {
    FCurrent.Error = true;
    return false;
  }
  uint16_t length = 0;
  std::memcpy(&length, next.data(), 2);
  // The stored length is honoured only up to the bytes that are actually present.
  text.resize(std::min<size_t>(length, (next.size() - 2) / 2));
  std::memcpy(text.data(), next.data() + 2, text.size() * 2);
  return true;
}

// Only the current sort is cleared; the saved sorts and VarSize stay.
void TVdbSorter::ClearSort() {
  FCurrent.Bytes.clear();
  FCurrent.Order.clear();
  FCurrent.Position = 0;
  FCurrent.Error = false;
}

}  // namespace vdb
