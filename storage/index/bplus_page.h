#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "storage/index/item_order.h"
#include "storage/index/tree_base.h"

namespace vdb {

class TVdbClientStorage;
class TVdbStoragePageSite;

// Where a binary search in a page ends.
struct TVdbPageSearch {
  int32_t Position = 0;  // the first entry whose key sorts after the item (upper bound)
  bool Exact = false;    // the entry just before Position equals the item
};

// One page of a B+-tree seen through its own page site. Both page kinds share one frame:
//
//   [0, item offset)          the kind's header: leaf 8 bytes (previous and next leaf),
//                             inner 4 bytes (leftmost child)
//   [item offset, used end)   the entries, packed upwards; entry k ends where k + 1 starts
//   free space
//   slot table                slot k (1..c), the 16-bit word at page size - 2 - 2k, holds the
//                             end of entry k - 1, which is the start of entry k
//   page size - 2             the entry count c (16-bit)
//
// An entry is a key followed by a tail: the 32-bit child page in an inner page, the value
// part (none) in a leaf. Offsets and the count are unsigned 16-bit, so pages are at most
// 65536 bytes.
//
// Damaged data never takes an access outside the page: reading an entry checks its slots
// against the frame, and every change first checks the whole slot table. What does not fit
// the frame raises EVdbTree(teOutsidePage) naming the page and the fault, and records the
// code in the tree's error. The page manager's bounds checks stay behind these as a last
// line. The storage and the error variable are borrowed from the tree and outlive the page.
class TVdbBPlusPage {
 public:
  TVdbBPlusPage(TVdbClientStorage& storage, int32_t itemOffset, int32_t keyTail,
                TVdbTreeError& treeError);
  virtual ~TVdbBPlusPage();
  TVdbBPlusPage(const TVdbBPlusPage&) = delete;
  TVdbBPlusPage& operator=(const TVdbBPlusPage&) = delete;

  // Attaches page pageNo, creating it beyond the end of the file, and gives it an empty frame.
  void CreatePage(int64_t pageNo);
  // Attaches page pageNo (nothing to do when it is attached already) and checks its count.
  // The caller checks that pageNo belongs to the tree.
  void LoadPage(int64_t pageNo);
  void UnloadPage();
  // The attached page, -1 when none.
  int64_t PageNo() const;

  int32_t ItemOffset() const { return FItemOffset; }
  int32_t Count();
  // The end of the last entry (the item offset when there is none).
  int32_t UsedEnd();
  // Bytes left between the entries and the slot table.
  int32_t FreeSpace();
  // (used end + 2c + 2) * 100 / page size, rounded down.
  int32_t Fill();
  // The key of entry index, pointing into the page: valid until the page changes or is
  // unloaded.
  std::span<const uint8_t> GetItem(int32_t index);
  // The size of the whole entry index, tail included.
  int32_t EntrySize(int32_t index);
  // Binary search for the upper bound of item among the keys.
  TVdbPageSearch Search(const TVdbItemOrder& order, std::span<const uint8_t> item);
  // Removes entry index; the entries after it move down.
  void DeleteKey(int32_t index);
  // Moves entries [from, count) to the end of `fresh`, a page of the same kind; this page
  // keeps entries [0, from).
  void MoveEntriesTo(int32_t from, TVdbBPlusPage& fresh);
  // Checks the whole slot table; raises EVdbTree(teOutsidePage) when it does not fit.
  void Validate();
  // Raises EVdbTree(teOutsidePage) unless the keys rise strictly under order. A search in a
  // page out of order still answers, but a change that shifts its entries may move others
  // where no search finds them again.
  void RequireOrdered(const TVdbItemOrder& order);

  // The size of the key of entry index.
  virtual int32_t GetKeySize(int32_t index) = 0;
  // Merge: appends every entry of `right`, the next page of the same kind and level. An inner
  // page first appends `separator` with right's leftmost child, since the parent's separator
  // comes down between the two.
  virtual void AppendEntriesFrom(TVdbBPlusPage& right, std::span<const uint8_t> separator) = 0;
  // Whether an entry with a key of keySize bytes fits.
  virtual bool CanInsert(int32_t keySize) = 0;
  // Whether this page can take all entries of `right` (and the separator, in an inner page).
  virtual bool CanMerge(int32_t separatorSize, TVdbBPlusPage& right) = 0;
  // Writes an empty frame: no entries, zero header.
  virtual void InitializePage() = 0;
  // Inserts an entry at index: key, then data as the tail (an inner page's child page; a
  // leaf has no tail and ignores it). Raises when it does not fit; check CanInsert first.
  virtual void InsertKey(int32_t index, std::span<const uint8_t> key, uint32_t data) = 0;

 protected:
  // The checked frame of the attached page.
  struct Frame {
    uint8_t* bytes;
    int32_t pageSize;
    int32_t count;
    int32_t slotBase;  // the lowest byte of the slot table; entries end at or below it
  };

  Frame ReadFrame();
  // Start and end of entry index, checked against the frame.
  int32_t Start(const Frame& frame, int32_t index);
  int32_t End(const Frame& frame, int32_t index);
  void CheckIndex(const Frame& frame, int32_t index, int32_t limit);
  // Inserts an entry made of `head` followed by `tail` at index.
  void InsertEntry(int32_t index, std::span<const uint8_t> head, std::span<const uint8_t> tail);
  // Appends every entry of source.
  void AppendEntries(TVdbBPlusPage& source);
  // The page's bytes after marking it changed.
  uint8_t* WritableBytes();
  [[noreturn]] void Damaged(std::u16string_view what);

  TVdbClientStorage& FStorage;
  const std::unique_ptr<TVdbStoragePageSite> FStoragePage;
  const int32_t FItemOffset;
  const int32_t FKeyTail;
  TVdbTreeError& FTreeError;
};

// An inner page: the leftmost child at byte 0, then entries of a separator key and the child
// page to its right. Child k (from 0) is the leftmost child for k = 0 and the tail of entry
// k - 1 otherwise.
class TVdbBPlusInnerPage final : public TVdbBPlusPage {
 public:
  static constexpr int32_t kItemOffset = 4;

  TVdbBPlusInnerPage(TVdbClientStorage& storage, TVdbTreeError& treeError)
      : TVdbBPlusPage(storage, kItemOffset, 4, treeError) {}

  int32_t GetKeySize(int32_t index) override;
  void AppendEntriesFrom(TVdbBPlusPage& right, std::span<const uint8_t> separator) override;
  bool CanInsert(int32_t keySize) override;
  bool CanMerge(int32_t separatorSize, TVdbBPlusPage& right) override;
  void InitializePage() override;
  void InsertKey(int32_t index, std::span<const uint8_t> key, uint32_t data) override;

  // Child k, for k in [0, count].
  uint32_t GetChildPageNo(int32_t k);
  void SetChildPageNo(int32_t k, uint32_t pageNo);
  // The child to follow for item: its index and page number.
  struct TFollowUp {
    int32_t Index;
    uint32_t PageNo;
  };
  TFollowUp FindFollowUpPage(const TVdbItemOrder& order, std::span<const uint8_t> item);
};

// A leaf: the previous and next leaf's page numbers (0 at either end) at bytes 0 and 4, then
// the items. An entry is the item followed by a value part of kValueSize bytes, which is 0 in
// every tree this engine makes, so an entry is exactly the item.
class TVdbBPlusLeafPage final : public TVdbBPlusPage {
 public:
  static constexpr int32_t kItemOffset = 8;
  static constexpr int32_t kValueSize = 0;

  TVdbBPlusLeafPage(TVdbClientStorage& storage, TVdbTreeError& treeError)
      : TVdbBPlusPage(storage, kItemOffset, kValueSize, treeError) {}

  int32_t GetKeySize(int32_t index) override;
  void AppendEntriesFrom(TVdbBPlusPage& right, std::span<const uint8_t> separator) override;
  bool CanInsert(int32_t keySize) override;
  bool CanMerge(int32_t separatorSize, TVdbBPlusPage& right) override;
  void InitializePage() override;
  void InsertKey(int32_t index, std::span<const uint8_t> key, uint32_t data) override;

  std::span<const uint8_t> GetKey(int32_t index) { return GetItem(index); }
  uint32_t PrevPageNo();
  uint32_t NextPageNo();
  void SetPrevPageNo(uint32_t pageNo);
  void SetNextPageNo(uint32_t pageNo);
};

}  // namespace vdb
