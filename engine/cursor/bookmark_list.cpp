/*
 * Implements the bookmark list as a vector of record numbers in which 0 marks an empty slot. FSize
 * counts used slots and FCount counts live ones, so FCount == FSize means there are no gaps, and
 * several methods use that as a fast path. Each path that empties a slot ends in
 * DropTrailingEmptySlots, which keeps the last used slot live. FData grows only through Reserve,
 * which keeps FCapacity equal to the vector's size.
 */
#include "engine/cursor/bookmark_list.h"

#include <algorithm>

namespace vdb {

void TVdbBookmarkList::Reserve(int32_t size) {
  if (size <= FCapacity) return;
  // Growth starts from at least 1024 slots and doubles. A list of capacity 1025 that needs 1026
  // slots goes to 2050, not 2048.
  int32_t capacity = std::max(FCapacity, kInitialCapacity);
  while (capacity < size) capacity *= 2;
  // The vector is resized, not just reserved, so slots up to the capacity can be written by index.
  // Slots past FSize hold stale values that no reader looks at.
  FData.resize(static_cast<size_t>(capacity));
  FCapacity = capacity;
}

void TVdbBookmarkList::DropTrailingEmptySlots() {
  while (FSize > 0 && FData[static_cast<size_t>(FSize - 1)] == 0) --FSize;
}

int32_t TVdbBookmarkList::Append(int32_t recNo) {
  if (recNo <= 0) return -1;
  Reserve(FSize + 1);
  FData[static_cast<size_t>(FSize)] = recNo;
  ++FCount;
  // Returns the position before the increment, so the first Append into an empty list returns 0.
  return FSize++;
}

bool TVdbBookmarkList::InsertAt(int32_t index, int32_t recNo) {
  if (recNo <= 0 || index < 0 || index > FSize) return false;
  Reserve(FSize + 1);
  // The iterator is taken after Reserve because resizing the vector can move its storage.
  const auto at = FData.begin() + index;
  // Shifts slots index..FSize-1 up by one, copying back to front so no slot is overwritten before
  // it is copied. With index == FSize the range is empty and this acts as an append.
  std::copy_backward(at, FData.begin() + FSize, FData.begin() + FSize + 1);
  *at = recNo;
  ++FSize;
  ++FCount;
  return true;
}

bool TVdbBookmarkList::Delete(int32_t recNo) {
  // Find gives -1 for a missing or non-positive number, and DeleteAt rejects -1, so these cases
  // return false with no change.
  return DeleteAt(Find(recNo));
}

bool TVdbBookmarkList::DeleteAt(int32_t index) {
  // GetItem yields 0 both for an empty slot and for an out-of-range index, so this one test
  // rejects both.
  if (GetItem(index) == 0) return false;
  FData[static_cast<size_t>(index)] = 0;
  --FCount;
  DropTrailingEmptySlots();
  return true;
}

int32_t TVdbBookmarkList::Find(int32_t recNo) const {
  if (recNo <= 0) return -1;
  const auto end = FData.begin() + FSize;
  const auto found = std::find(FData.begin(), end, recNo);
  return found == end ? -1 : static_cast<int32_t>(found - FData.begin());
}

int32_t TVdbBookmarkList::FindFirst() const {
  return FindNext(-1);
}

int32_t TVdbBookmarkList::FindLast() const {
  return FindPrev(FSize);
}

int32_t TVdbBookmarkList::FindNext(int32_t index) const {
  // Starts one past index, clamped to 0, so FindNext(-1) scans from the first slot.
  for (int32_t i = std::max(index + 1, 0); i < FSize; ++i) {
    if (FData[static_cast<size_t>(i)] != 0) return i;
  }
  return -1;
}

int32_t TVdbBookmarkList::FindPrev(int32_t index) const {
  // Starts just below index, clamped to FSize, so FindPrev(FSize) or any larger index scans from
  // the last used slot.
  for (int32_t i = std::min(index, FSize) - 1; i >= 0; --i) {
    if (FData[static_cast<size_t>(i)] != 0) return i;
  }
  return -1;
}

int32_t TVdbBookmarkList::FindSequence(int32_t sequenceNo) const {
  if (sequenceNo < 1 || sequenceNo > FCount) return -1;
  if (FCount == FSize) return sequenceNo - 1;  // no gaps
  int32_t seen = 0;
  for (int32_t i = 0; i < FSize; ++i) {
    // Counts live slots until it reaches the sequenceNo-th. For slots {7, 0, 9}, sequence 2 is at
    // position 2.
    if (FData[static_cast<size_t>(i)] != 0 && ++seen == sequenceNo) return i;
  }
  return -1;
}

int32_t TVdbBookmarkList::SequenceOf(int32_t index) const {
  // An index past the end counts up to the last used slot. Without gaps the answer is position +
  // 1; otherwise the live slots in 0..last are counted, so slots {7, 0, 9, 5} with index 3 give 3.
  const int32_t last = std::min(index, FSize - 1);
  if (FCount == FSize) return last + 1;
  return static_cast<int32_t>(
      std::count_if(FData.begin(), FData.begin() + last + 1, [](int32_t r) { return r != 0; }));
}

int32_t TVdbBookmarkList::GetItem(int32_t index) const {
  return index >= 0 && index < FSize ? FData[static_cast<size_t>(index)] : 0;
}

bool TVdbBookmarkList::SetItem(int32_t index, int32_t recNo) {
  if (index < 0 || index >= FSize || recNo < 0) return false;
  int32_t& slot = FData[static_cast<size_t>(index)];
  // Adjusts the live count while the old value is still in the slot. Live to empty adds -1, empty
  // to live adds +1, and live to live adds 0.
  FCount += (recNo != 0) - (slot != 0);
  slot = recNo;
  // If the last slot was just emptied, it must be dropped so that the last used slot stays live.
  DropTrailingEmptySlots();
  return true;
}

void TVdbBookmarkList::Clear() {
  // The slot contents stay. An FSize of 0 hides them from every reader, and Append overwrites
  // them.
  FCount = 0;
  FSize = 0;
}

void TVdbBookmarkList::Compress() {
  if (FCount == FSize) return;
  // std::remove moves the live numbers forward in their order. Afterwards FSize equals FCount,
  // which needs no change because only empty slots were removed.
  const auto end = std::remove(FData.begin(), FData.begin() + FSize, 0);
  FSize = static_cast<int32_t>(end - FData.begin());
}

void TVdbBookmarkList::Sort() {
  Compress();
  // Compressing first keeps the zeros of empty slots from sorting to the front.
  std::sort(FData.begin(), FData.begin() + FSize);
}

void TVdbBookmarkList::Shrink() {
  // No spare slot is left, so the next Append makes Reserve double from FSize.
  FData.resize(static_cast<size_t>(FSize));
  FData.shrink_to_fit();
  FCapacity = FSize;
}

void TVdbBookmarkList::Flip() {
  std::reverse(FData.begin(), FData.begin() + FSize);
  // The empty slots that were in front are now at the end.
  DropTrailingEmptySlots();
}

void TVdbBookmarkList::CopyFrom(const TVdbBookmarkList& other) {
  Clear();
  Reserve(other.FSize);
  // Empty slots are copied too, so the copy keeps the same positions and FCount.
  std::copy(other.FData.begin(), other.FData.begin() + other.FSize, FData.begin());
  FSize = other.FSize;
  FCount = other.FCount;
}

bool TVdbBookmarkList::BitSet(std::span<const uint8_t> bits, int64_t bitCount, int64_t bit) {
  // A negative bitCount reads every bit of the bytes; a larger one is cut to the bytes given. Bit
  // 9, for example, is bit 1 of byte 1.
  const int64_t limit = bitCount < 0 ? static_cast<int64_t>(bits.size()) * 8
                                     : std::min(bitCount, static_cast<int64_t>(bits.size()) * 8);
  return bit >= 0 && bit < limit && (bits[static_cast<size_t>(bit / 8)] >> (bit % 8) & 1) != 0;
}

void TVdbBookmarkList::CopyFromBitArray(std::span<const uint8_t> bits, int64_t bitCount) {
  Clear();
  // Caps the bits read at INT32_MAX so that bit + 1 always fits in an int32_t record number.
  const int64_t limit =
      std::min<int64_t>(bitCount < 0 ? INT64_MAX : bitCount,
                        std::min<int64_t>(static_cast<int64_t>(bits.size()) * 8, INT32_MAX));
  for (int64_t bit = 0; bit < limit; ++bit) {
    if (BitSet(bits, bitCount, bit)) Append(static_cast<int32_t>(bit + 1));
  }
}

void TVdbBookmarkList::IntersectWithBitArray(std::span<const uint8_t> bits, int64_t bitCount) {
  for (int32_t i = 0; i < FSize; ++i) {
    int32_t& slot = FData[static_cast<size_t>(i)];
    // Record r is tested at bit r - 1, matching the numbering that CopyFromBitArray uses.
    if (slot != 0 && !BitSet(bits, bitCount, int64_t{slot} - 1)) {
      slot = 0;
      --FCount;
    }
  }
  DropTrailingEmptySlots();
}

void TVdbBookmarkList::WriteTo(std::vector<int32_t>& target) const {
  target.clear();
  target.reserve(static_cast<size_t>(FCount));
  for (int32_t i = 0; i < FSize; ++i) {
    if (FData[static_cast<size_t>(i)] != 0) target.push_back(FData[static_cast<size_t>(i)]);
  }
}

}  // namespace vdb
