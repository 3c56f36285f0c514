#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/index/tree_base.h"

namespace vdb {

class TVdbStoragePageSite;

// The classic B-tree of fixed-size items: every page holds items, and each item carries the
// number of the page to its right. Index files with fixed-size keys keep their keys in it.
//
// Two layouts, chosen by the file's version:
//   version 4 and up   32-bit page numbers, header of 24 bytes:
//     +0 page size (32)  +4 key size (16)  +6 item size = key size + 4 (16)  +8 height (16)
//     +10 page count, page 0 not counted (32)  +14 order n (16)  +16 capacity 2n (16)
//     +18 first free page, 0 when none (32)  +22 reserved (16)
//   versions 1 to 3    16-bit page numbers, header of 14 bytes: page size, key size, item
//     size (key size + 2), height, page count, order and capacity, 16 bits each. Version 3
//     keeps its free-page head in the last 16-bit word of page 0; versions 1 and 2 keep no
//     free list, so a freed page stays unused.
//
// Page (wide layout; the narrow one has 16-bit numbers, the count at 2 and items from 4):
//   +0 leftmost child (0 in a leaf)   +4 item count c (16-bit)
//   +6 c items, each the child page to its right (0 in a leaf) followed by the key.
// Child k of a page (k from 0 to c) is the leftmost child for k = 0 and otherwise the page
// number in item k - 1. The root is always page 1; the height is 0 when the tree is empty and
// 1 when the root is a leaf. Every page but the root holds n to 2n items; the root holds 1 to
// 2n, or none at height 1 after every item was deleted. A freed page has count 0 and the
// negated next free page in its first page-number field.
//
// The header is reread from page 0 at the start of every operation, so other tree objects over
// the same cached file see changes at once. Every page number, count and header field read
// from the file is checked before it is followed: a page outside the tree, a child that leads
// back to a page above it, more items than a page holds, or a walk that visits more pages than
// the tree has raises EVdbTree naming the file and the page. A search allocates nothing.
class TVdbBTree final : public TVdbTreeBase {
 public:
  static constexpr int32_t kHeaderSize = 24;
  static constexpr int32_t kLegacyHeaderSize = 14;
  // The path of a search has room for this many levels; a deeper header is damaged.
  static constexpr int32_t kMaxHeight = 31;
  static constexpr int32_t kMinPageSize = 256;
  static constexpr int32_t kMaxPageSize = 16777216;
  static constexpr int32_t kLegacyMaxPageSize = 16384;
  static constexpr int64_t kMaxPageCount = 1073741822;
  static constexpr int64_t kLegacyMaxPageCount = 32766;

  // A closed tree for a file of `version` whose header lies at `offset` in page 0. keySize is
  // the size of the keys New makes the tree for; Open takes the key size from the header.
  TVdbBTree(TVdbClientStorage& storage, int32_t offset, int32_t version, int32_t keySize);
  ~TVdbBTree() override;

  // Versions 1 to 3 have 16-bit page numbers.
  static bool IsNarrow(int32_t version) { return version <= 3; }
  // ⌊⌊(page size - page header) / item size⌋ / 2⌋ for keys of keySize bytes; 0 when not even
  // two items fit a page.
  static int32_t OrderFor(int32_t version, int32_t pageSize, int32_t keySize);
  static int32_t MaxPageSizeFor(int32_t version);
  static int64_t MaxPageCountFor(int32_t version);
  // The page size rule of index files for keys of keySize bytes: 4096, doubled while a page is
  // smaller than w + 8, w being the key size + 4 (+ 2 in the narrow layout), and doubled further
  // while a page holds fewer than 39 such items, never beyond maxPageSize.
  static int32_t PageSizeRule(int32_t version, int32_t keySize, int32_t maxPageSize);

  int32_t KeySize();
  int32_t Order();
  // Tree pages, page 0 not counted.
  int64_t PageCount();
  int64_t FreePageNo();
  bool IsOpen() const { return FOrder != nullptr; }

  // PageSizeRule up to MaxPageSizeFor(version); the capacity does not count.
  int32_t CalcPageSize(int32_t version, int32_t maxKeySize, int64_t capacity) const override;
  // 2n.
  int32_t CalcCapacity() override;
  std::unique_ptr<TVdbTreeBase> Clone(TVdbClientStorage& storage) const override;

  // pageSize must be a power of two from kMinPageSize to MaxPageSizeFor(version) that the
  // storage works with and that holds two items and the header; otherwise raises
  // EVdbTree(teInvalidPageSize).
  void New(int32_t pageSize, const TVdbItemOrder& order) override;
  // Raises EVdbTree for a header that does not describe a tree of this file. The storage may
  // still work with another page size; the owner switches it to PageSize() before any other
  // operation, which raises EVdbTree(teInvalidPageSize) until then.
  void Open(const TVdbItemOrder& order) override;
  void Preload() override;
  // Flushes the storage and cuts the file to the tree's pages when it holds more. A failure
  // of the cut sets tePageCountNotWritten and passes the page manager's error on.
  void Flush() override;
  void Undo() override;
  void Update() override;
  void UpdateDir() override;
  void Close() override;

  void Check(int64_t& itemCount, int64_t& wrongSortCount) override;
  int FindFirst(std::span<uint8_t> out, int32_t& outSize) override;
  int FindLast(std::span<uint8_t> out, int32_t& outSize) override;
  int FindNext(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) override;
  int FindPrev(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) override;
  int Find(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) override;
  // The exact rank while the tree has at most 1000 pages; above that the estimate
  // pages × 1.5 × n × r ÷ (root items) + 1, r being the item's position in the root.
  int64_t CalcItemSequenceNo(std::span<const uint8_t> item) override;

  // Raises EVdbEngine 11 for an item whose size is not the key size, EVdbEngine 171 (with the
  // file name) when the tree would outgrow MaxPageCountFor(version) pages or kMaxHeight levels.
  bool Insert(std::span<const uint8_t> item) override;
  // Raises EVdbEngine 5 when an inner item has no successor to take its place (damage).
  bool Delete(std::span<const uint8_t> item) override;
  // Height, page count and free list go to 0, and the file is cut to page 0.
  void Clear() override;

  int32_t HeaderSize() const override {
    return IsNarrow(FVersion) ? kLegacyHeaderSize : kHeaderSize;
  }
  int32_t Version() const override { return FVersion; }
  int32_t Height() override;
  // Counts the items by a walk: the header keeps no count.
  int64_t ItemCount() override;
  int64_t Size() override;
  int32_t PageSize() override;

 private:
  struct THeader {
    int32_t pageSize = 0;
    int32_t keySize = 0;
    int32_t itemSize = 0;
    int32_t height = 0;
    int64_t pageCount = 0;
    int32_t order = 0;
    int32_t capacity = 0;
    int64_t freePageNo = 0;
  };
  // Where a search ended: the level and index of the exact hit, or the leaf position.
  struct THit {
    int32_t level = 0;
    int32_t index = 0;
    bool exact = false;
  };

  [[noreturn]] void Fail(TVdbTreeError code, std::u16string message);
  [[noreturn]] void Damaged(int64_t pageNo, std::u16string_view what);
  void CheckOpen();
  void LoadHeader();
  void StoreHeader();
  void BeginPageWork();
  void CheckHeaderAgainstFile();
  bool KeepsFreeList() const { return FVersion >= 3; }
  // Version 3 keeps its free-page head in the last word of page 0; read during page work.
  int64_t LegacyFreeHead();
  void StoreLegacyFreeHead(int64_t pageNo);
  int64_t ReadFreeHead();
  void StoreFreeHead(int64_t pageNo);

  // Page fields, on a page attached to site.
  uint32_t LoadPageNo(const uint8_t* p) const;
  void StorePageNo(uint8_t* p, uint32_t pageNo) const;
  int32_t Count(TVdbStoragePageSite& site);
  void SetCount(TVdbStoragePageSite& site, int32_t count);
  uint8_t* ItemAt(TVdbStoragePageSite& site, int32_t index);
  std::span<const uint8_t> KeyAt(TVdbStoragePageSite& site, int32_t index);
  int64_t ChildAt(TVdbStoragePageSite& site, int32_t k);
  void SetChild(TVdbStoragePageSite& site, int32_t k, uint32_t pageNo);
  // The page's bytes, marked changed.
  uint8_t* Writable(TVdbStoragePageSite& site);
  void CheckPageNo(int64_t pageNo, int64_t from);

  // Attaches pageNo at `level` of the path after checking it lies in the tree and is none of
  // the pages above; counts the load for walks.
  void LoadOnPath(int32_t level, int64_t pageNo);
  // Attaches a sibling or other page to a work site after the same checks against the path
  // down to `level`.
  void LoadWork(TVdbStoragePageSite& site, int64_t pageNo, int32_t level);
  int32_t SearchPage(TVdbStoragePageSite& site, std::span<const uint8_t> item, bool& exact);
  THit Descend(std::span<const uint8_t> item);
  void DescendEdge(int32_t level, int64_t pageNo, bool leftmost);
  bool ClimbNext(int32_t& level, int32_t& index);
  bool ClimbPrev(int32_t& level, int32_t& index);
  // The item after (forward) or before an item that must be in the tree.
  int FindNeighbour(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize,
                    bool forward);
  bool StepNext(int32_t& level, int32_t& index);
  bool StepPrev(int32_t& level, int32_t& index);
  bool First(int32_t& level, int32_t& index);
  int CopyOut(int32_t level, int32_t index, std::span<uint8_t> out, int32_t& outSize);

  // Takes the first free page or appends one, attaches it to site and zeroes it. The free
  // page must be none of the path's pages down to `level`.
  int64_t AllocatePage(TVdbStoragePageSite& site, int32_t level);
  void FreePage(TVdbStoragePageSite& site);
  // Inserts the tree item in FPending at index of the page at level, splitting up the path.
  void InsertPending(int32_t level, int32_t index);
  void GrowRoot();
  void FixUnderflow(int32_t level);
  void ShrinkRoot();

  const int32_t FVersion;
  const int32_t FNewKeySize;
  const int32_t FPageNoSize;      // 4, or 2 in the narrow layout
  const int32_t FPageHeaderSize;  // 6, or 4
  const TVdbItemOrder* FOrder = nullptr;
  THeader FHeader;
  std::unique_ptr<TVdbStoragePageSite> FHeaderSite;
  // The path: the page of each level of the last descent and the position taken there (the
  // child followed, or the item hit at the level where a search ended).
  std::array<std::unique_ptr<TVdbStoragePageSite>, kMaxHeight> FPath;
  std::array<int32_t, kMaxHeight> FPathPos{};
  std::unique_ptr<TVdbStoragePageSite> FWork;
  std::unique_ptr<TVdbStoragePageSite> FWork2;
  // A tree item on its way into a page, and the item that moves up in a split.
  std::vector<uint8_t> FPending;
  std::vector<uint8_t> FUp;
  // The previous item of a Check walk.
  std::vector<uint8_t> FPrevious;
  int64_t FLoads = 0;
};

}  // namespace vdb
