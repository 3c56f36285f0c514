#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/index/bplus_page.h"
#include "storage/index/tree_base.h"

namespace vdb {

class TVdbStoragePageSite;

// A B+-tree of variable-size items in slotted pages. Items live only in the leaves, which are
// chained both ways; inner pages hold separator keys (the first item of the right half as far
// as the order's SeparatorSize reaches) and child page numbers. Index files with variable-size
// keys and the B+ data file keep their items in it.
//
// Tree header, 22 bytes at the tree's offset in page 0 (little-endian):
//   +0  page count of the file, page 0 included (32-bit)
//   +4  height: 0 when empty, 1 when the root is a leaf (16-bit)
//   +6  root page (0 when empty)      +10 first free page (0 when none)
//   +14 page size in bytes            +18 item count
//
// Pages [first page, page count) belong to the tree; pages before the first page (page 0 at
// least) are the owner's. New pages are appended at the end of the file. A freed page is cut
// off when it is the last one and otherwise goes on the free list (its first 4 bytes link to
// the next free page); the list is kept for the file's readers but pages are not taken from it.
//
// Items are 0 to MaxItemSize() bytes and distinct under the tree's order. Inserting splits a
// full page into two halves that both fit; deleting merges a leaf below 30 % fill with a
// neighbour when both fit one page, and an inner page below 50 % likewise, up to the root,
// which is dropped when it has no entries left. There is no redistribution, so a page may stay
// sparse, and a leaf whose parent has no separator left may even stay empty; navigation steps
// over empty leaves.
//
// The tree keeps the path of its last descent, one page object per level, and reads the
// header from page 0 at the start of every operation, so other tree objects over the same
// cached file see its changes at once. A search allocates nothing. A walk (FindNext or
// FindPrev with the item the previous navigation answered) goes on from that leaf without
// descending again, as long as no tree object and no undo or refresh has changed the
// storage since (TVdbClientStorage::ChangeCount).
class TVdbBPlusTree final : public TVdbTreeBase {
 public:
  static constexpr int32_t kHeaderSize = 22;
  static constexpr int32_t kVersion = 6;
  static constexpr int32_t kDefaultPageSize = 4096;
  static constexpr int32_t kMinPageSize = 256;
  // Slot offsets are 16-bit: no page may be larger.
  static constexpr int32_t kMaxPageSize = 65536;
  // A header claiming more levels is taken as damaged.
  static constexpr int32_t kMaxHeight = 64;

  // A closed tree whose header lies at `offset` in page 0 and whose pages start at
  // firstPageNo (>= 1; pages before it are left to the owner).
  TVdbBPlusTree(TVdbClientStorage& storage, int32_t offset, int64_t firstPageNo = 1);
  ~TVdbBPlusTree() override;

  // The largest item a tree with pages of pageSize bytes takes: any two entries of this size
  // split into halves that fit, in a leaf and in an inner page.
  static int32_t MaxItemSizeFor(int32_t pageSize) { return pageSize / 2 - 9; }
  int32_t MaxItemSize() { return MaxItemSizeFor(PageSize()); }
  int64_t FirstPageNo() const { return FFirstPageNo; }
  // With the order check on, every page an entry goes into or out of must hold its keys in
  // order, and an entry going in must fit between its neighbours; otherwise the change
  // raises EVdbTree(teOutsidePage) before the page changes (a merge checks the page it made
  // and leaves the undo to the owner). Without it a change on a damaged page can make items
  // unreachable by search. It costs a comparison per entry of every page changed: the B+
  // data file, whose order compares two integers, turns it on. Off by default.
  void SetOrderChecked(bool checked) { FOrderChecked = checked; }
  // The page count and free-list head in the header.
  int64_t PageCount();
  int64_t FreePageNo();
  bool IsOpen() const { return FOrder != nullptr; }

  // 4096, doubled while a page that size could not take an item of maxKeySize bytes (up to
  // kMaxPageSize).
  int32_t CalcPageSize(int32_t version, int32_t maxKeySize, int64_t capacity) const override;
  // The number of 4-byte items (a bare record number, the smallest item either store
  // writes) a leaf holds.
  int32_t CalcCapacity() override;
  std::unique_ptr<TVdbTreeBase> Clone(TVdbClientStorage& storage) const override;

  // pageSize must be a power of two from kMinPageSize to kMaxPageSize that the storage works
  // with, and page 0 must hold the header at the tree's offset; otherwise raises
  // EVdbTree(teInvalidPageSize).
  void New(int32_t pageSize, const TVdbItemOrder& order) override;
  // Raises EVdbTree for a header that does not describe a tree of this file: a page size of
  // no use, a page count outside the file, a root, height or free page out of range, a
  // negative item count. The storage may still work with another page size; the owner
  // switches it to PageSize() before any other operation, which raises
  // EVdbTree(teInvalidPageSize) until then.
  void Open(const TVdbItemOrder& order) override;
  void Preload() override;
  // Flushes the storage, then cuts the file to the header's page count when it holds more
  // and flushes again.
  // A failure of the cut sets tePageCountNotWritten and passes the page manager's error on.
  void Flush() override;
  void Undo() override;
  void Update() override;
  void UpdateDir() override;
  void Close() override;

  // Walks the leaves in key order (through the inner pages, not the leaf chain).
  void Check(int64_t& itemCount, int64_t& wrongSortCount) override;
  int FindFirst(std::span<uint8_t> out, int32_t& outSize) override;
  int FindLast(std::span<uint8_t> out, int32_t& outSize) override;
  int FindNext(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) override;
  int FindPrev(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) override;
  int Find(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) override;
  // Exact while the file has at most 1000 pages; above, an estimate from the item's position
  // along its path.
  int64_t CalcItemSequenceNo(std::span<const uint8_t> item) override;

  // Raises EVdbEngine 11 for an item larger than MaxItemSize(), and EVdbEngine 171 when the
  // file or the item count would outgrow 32-bit numbers.
  bool Insert(std::span<const uint8_t> item) override;
  bool Delete(std::span<const uint8_t> item) override;
  // Height, root, free list and item count go to 0, the page count back to the first page,
  // and the file is cut there.
  void Clear() override;

  int32_t HeaderSize() const override { return kHeaderSize; }
  int32_t Version() const override { return kVersion; }
  int32_t Height() override;
  int64_t ItemCount() override;
  int64_t Size() override;
  int32_t PageSize() override;

 private:
  struct THeader {
    int64_t pageCount = 0;
    int32_t height = 0;
    int64_t rootPageNo = 0;
    int64_t freePageNo = 0;
    int32_t pageSize = 0;
    int64_t itemCount = 0;
  };

  void CheckOpen();
  // Reads and checks the header into FHeader; the cheap checks every operation makes.
  void LoadHeader();
  // CheckOpen and LoadHeader for an operation on the tree's pages, which also needs the
  // storage to work with the tree's page size.
  void BeginPageWork();
  // The checks Open, Undo and Update add: the page count against the file.
  void CheckHeaderAgainstFile();
  void StoreHeader();
  [[noreturn]] void Fail(TVdbTreeError code, std::u16string message);

  TVdbBPlusInnerPage& InnerAt(int32_t level);
  void EnsurePath(int32_t height);
  void Attach(TVdbBPlusPage& page, int64_t pageNo);
  // Attach for the page at `level` of a descent, which must not be one of the pages above it.
  void AttachOnPath(int32_t level, TVdbBPlusPage& page, int64_t pageNo);
  int64_t ChildOf(TVdbBPlusInnerPage& page, int32_t index);
  void UnloadAll();
  void UnloadPageNo(int64_t pageNo);

  // Descends from the root to item's leaf (into FLeaf), remembering the path.
  TVdbPageSearch Descend(std::span<const uint8_t> item);
  // Descends from page pageNo at `level` to a leaf along the leftmost or rightmost children.
  void DescendEdge(int32_t level, int64_t pageNo, bool leftmost);
  // Moves FLeaf to the next or previous leaf along the path; false at the end.
  bool NextLeaf();
  bool PrevLeaf();
  // Counts one more leaf visited by a walk; a walk longer than the file is damaged.
  void CountStep(int64_t& steps);
  // Moves FLeaf forward (backward) past empty leaves; false when none is left.
  bool SkipEmptyForward();
  bool SkipEmptyBackward();
  int CopyOut(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize);
  // Answers the item at position of FLeaf and remembers where it lies for the next walk step.
  int Answer(int32_t position, std::span<uint8_t> out, int32_t& outSize);
  // Takes the place the previous navigation answered: its position in FLeaf when item is
  // that answer and the storage has not changed since, else -1. Either way the place is
  // forgotten.
  int32_t TakeWalkPosition(std::span<const uint8_t> item);

  // With the order check on: raises unless page is in order and key fits at index in it.
  void RequireOrderedAround(TVdbBPlusPage& page, int32_t index, std::span<const uint8_t> key);
  void RequireOrdered(TVdbBPlusPage& page);

  int64_t AppendPage();
  void FreePage(int64_t pageNo);
  void GrowRoot();
  // Inserts an entry at index of the page at level, splitting pages up the path as needed.
  void InsertAt(int32_t level, int32_t index, std::span<const uint8_t> key, uint32_t child);
  // Splits the full page at level, placing the pending entry, and leaves the separator for
  // the parent in FSeparator[next]; answers the new right page.
  int64_t SplitLeaf(int32_t index, std::span<const uint8_t> item, int next);
  int64_t SplitInner(int32_t level, int32_t index, std::span<const uint8_t> key, uint32_t child,
                     int next);
  // The split point giving the most even halves that both fit: for a leaf the first entry
  // of the right half, for an inner page the entry that moves up.
  int32_t ChooseSplit(TVdbBPlusPage& page, int32_t index, int32_t pendingSize, bool inner);
  void Rebalance(int32_t level);
  void ShrinkRoot();
  void Merge(int32_t level, TVdbBPlusPage& left, TVdbBPlusPage& right, int32_t separatorIndex);
  // Points the previous-leaf link of leaf pageNo at prevPageNo.
  void SetPrevLeafOf(uint32_t pageNo, uint32_t prevPageNo);

  const int64_t FFirstPageNo;
  bool FOrderChecked = false;
  const TVdbItemOrder* FOrder = nullptr;
  THeader FHeader;
  std::unique_ptr<TVdbStoragePageSite> FHeaderPageSite;
  std::unique_ptr<TVdbStoragePageSite> FWorkPageSite;
  // The path: inner pages of levels 0 .. height - 2 (root first) and the leaf, with the child
  // index followed at each inner level. Objects beyond height - 1 are spares.
  std::vector<std::unique_ptr<TVdbBPlusInnerPage>> FPages;
  std::vector<int32_t> FPathIndex;
  std::unique_ptr<TVdbBPlusLeafPage> FLeaf;
  // Siblings and new pages during splits and merges.
  std::unique_ptr<TVdbBPlusLeafPage> FWorkLeaf;
  std::unique_ptr<TVdbBPlusInnerPage> FWorkInner;
  // Separator keys on their way up during a split, and the previous item during Check.
  std::vector<uint8_t> FSeparator[2];
  // Entry sizes of a page being split.
  std::vector<int32_t> FSizes;
  // The place of the last navigation's answer in FLeaf (-1: none) and the storage's change
  // count then. Every operation but a navigation forgets it (LoadHeader).
  int32_t FWalkPosition = -1;
  uint64_t FWalkChangeCount = 0;
};

}  // namespace vdb
