#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vdb {

// A list of record numbers (bookmarks) in a chosen order: the records a cursor walks in
// bookmark order, a user's marks, the hits of a static filter.
//
// Slots: an entry removed from the middle leaves 0 in its slot, so the positions of the
// others do not shift, until Compress (or Sort) closes the gaps; empty slots at the end are
// dropped at once, so the last used slot always holds a live entry. Positions count from 0;
// "not found" is -1. Record numbers of 0 or less are never stored and never found.
//
// Storage starts at 1024 slots and doubles when full. Used by one thread at a time.
class TVdbBookmarkList {
 public:
  static constexpr int32_t kInitialCapacity = 1024;

  // Live entries, used slots (live and empty), allocated slots.
  int32_t Count() const { return FCount; }
  int32_t Size() const { return FSize; }
  int32_t Capacity() const { return FCapacity; }

  // Adds recNo after the last slot; its position, or -1 for a number of 0 or less.
  int32_t Append(int32_t recNo);
  // Puts recNo at position index (0..Size), moving the slots from there one up. False for
  // a number of 0 or less or a position out of range.
  bool InsertAt(int32_t index, int32_t recNo);
  // Empties the slot holding recNo; false when it is not in the list.
  bool Delete(int32_t recNo);
  // Empties slot index; false for an empty slot or a position out of range.
  bool DeleteAt(int32_t index);
  // The position of recNo, or -1.
  int32_t Find(int32_t recNo) const;
  // Positions of live entries, skipping empty slots; -1 when there is none.
  int32_t FindFirst() const;
  int32_t FindLast() const;
  int32_t FindNext(int32_t index) const;
  int32_t FindPrev(int32_t index) const;
  // The position of the sequenceNo-th live entry (from 1), or -1.
  int32_t FindSequence(int32_t sequenceNo) const;
  // The live entries up to and including position index: the 1-based sequence number of
  // the entry there.
  int32_t SequenceOf(int32_t index) const;
  // The record number in slot index (0 for an empty slot or a position out of range).
  int32_t GetItem(int32_t index) const;
  // Stores recNo (0 empties the slot) in an existing slot; false out of range or for a
  // negative number.
  bool SetItem(int32_t index, int32_t recNo);
  // Removes every entry; the storage is kept.
  void Clear();
  // Closes the gaps left by deleted entries, keeping the order.
  void Compress();
  // Compresses, then orders the entries by ascending record number.
  void Sort();
  // Gives back the storage beyond the used slots.
  void Shrink();
  // Reverses the order of the slots.
  void Flip();
  void CopyFrom(const TVdbBookmarkList& other);
  // One entry per set bit, in bit order: bit i (bit i % 8 of byte i / 8) stands for record
  // i + 1. bitCount limits the bits read (negative: every bit of the bytes).
  void CopyFromBitArray(std::span<const uint8_t> bits, int64_t bitCount = -1);
  // Keeps only the entries whose bit is set (a record beyond the bits is dropped).
  void IntersectWithBitArray(std::span<const uint8_t> bits, int64_t bitCount = -1);
  // The live entries in list order.
  void WriteTo(std::vector<int32_t>& target) const;

 private:
  void Reserve(int32_t size);
  void DropTrailingEmptySlots();
  static bool BitSet(std::span<const uint8_t> bits, int64_t bitCount, int64_t bit);

  int32_t FCount = 0;
  int32_t FSize = 0;
  int32_t FCapacity = 0;
  std::vector<int32_t> FData;
};

}  // namespace vdb
