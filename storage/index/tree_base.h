#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/os/exceptions.h"
#include "storage/index/item_order.h"

namespace vdb {

class TVdbClientStorage;

// Results of the navigation operations.
enum TVdbFindResult : int {
  frNotInTree = -1,  // FindNext, FindPrev: the given item is not in the tree
  frFound = 0,       // an item was found and copied out
  frNone = 1,        // no such item: the tree is empty, or the walk ran past its end
};

// The error a tree keeps in TreeError() and raises with EVdbTree.
enum TVdbTreeError : int {
  teNone = 0,
  teOutsidePage = 1,          // a position outside a page or a runaway search: damaged page data
  tePageNotRead = 2,          // a page could not be read: a page number outside the tree
  tePageCountNotWritten = 3,  // the file could not be cut to the tree's page count
  teInvalidPageSize = 98,     // invalid page size or order
};

// A tree found its file damaged or unusable. The message names the file, the page and what
// was wrong with it.
class EVdbTree : public kx::Exception {
 public:
  EVdbTree(TVdbTreeError code, std::u16string message)
      : kx::Exception(std::move(message)), FCode(code) {}

  TVdbTreeError Code() const { return FCode; }

 private:
  TVdbTreeError FCode;
};

// Hands BulkInsert one item after the other: sets item and answers true, or answers false
// when there are no more. The bytes must stay valid until the next call.
using TVdbNextItem = std::function<bool(std::span<const uint8_t>& item)>;

// A balanced search tree of items kept in the pages of one client storage, with its header
// at a fixed offset of page 0. Index files and record stores reach their trees through this
// interface; the classic B-tree and the B+-tree implement it.
//
// A tree is closed after construction, open after New or Open, and closed again by Close.
// Operations other than New, Open, Clone and CalcPageSize need an open tree. Changes stay in
// the page cache until Flush. A tree belongs to one thread at a time. The storage is
// borrowed and must outlive the tree; the tree never opens or closes it.
//
// Failures: damaged page data raises EVdbTree (and sets TreeError); the page manager's
// failures (EVdbPageManager) pass through; the engine errors an operation names are raised as
// EVdbEngine. An operation that raises may leave the tree's pages partly changed; the owner
// then undoes the storage's unflushed changes.
class TVdbTreeBase {
 public:
  TVdbTreeBase(TVdbClientStorage& storage, int32_t offset) : FStorage(storage), FOffset(offset) {}
  virtual ~TVdbTreeBase() = default;
  TVdbTreeBase(const TVdbTreeBase&) = delete;
  TVdbTreeBase& operator=(const TVdbTreeBase&) = delete;

  // The page size a new tree of this kind wants for keys of up to maxKeySize bytes.
  virtual int32_t CalcPageSize(int32_t version, int32_t maxKeySize, int64_t capacity) const = 0;
  // How many items a page holds.
  virtual int32_t CalcCapacity() = 0;
  // A closed tree of the same kind and header offset over another storage of the same file.
  virtual std::unique_ptr<TVdbTreeBase> Clone(TVdbClientStorage& storage) const = 0;

  // Writes an empty tree's header into page 0, flushes the storage and opens the tree.
  // The storage must already work with pageSize. Raises EVdbTree(teInvalidPageSize) for a
  // page size this tree cannot use.
  virtual void New(int32_t pageSize, const TVdbItemOrder& order) = 0;
  // Attaches to the header in page 0 and checks it. Raises EVdbTree for a damaged header.
  virtual void Open(const TVdbItemOrder& order) = 0;
  // Reads every page of the tree into the page cache.
  virtual void Preload() = 0;
  // Writes the changed pages and cuts the file to the tree's size.
  virtual void Flush() = 0;
  // Throws away the changes since the last flush and rereads the header.
  virtual void Undo() = 0;
  // Drops every cached page of the file, after another program changed it, and rereads the
  // header.
  virtual void Update() = 0;
  // Writes the file through to the disk.
  virtual void UpdateDir() = 0;
  // Detaches from the storage. Unflushed changes stay in the page cache.
  virtual void Close() = 0;

  // Walks all items in order: itemCount receives their number, wrongSortCount the number of
  // places where an item does not sort after its predecessor.
  virtual void Check(int64_t& itemCount, int64_t& wrongSortCount) = 0;

  // The navigation operations copy the item they find into `out` and set outSize to the
  // item's full size. A copy never runs past `out`: an item longer than `out` is cut, which
  // the caller sees from outSize > out.size(). `out` may share memory with `item`.
  //
  // The first or last item: frFound, or frNone when the tree is empty.
  virtual int FindFirst(std::span<uint8_t> out, int32_t& outSize) = 0;
  virtual int FindLast(std::span<uint8_t> out, int32_t& outSize) = 0;
  // The item after or before `item`: frFound, frNone at the end, or frNotInTree when `item`
  // itself is not in the tree.
  virtual int FindNext(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) = 0;
  virtual int FindPrev(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) = 0;
  // `item` itself or the first item after it: frFound, or frNone when there is none.
  virtual int Find(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) = 0;
  // The position (from 1) of `item` in the tree's order, or the position it would take.
  // Exact for small trees, an estimate for large ones.
  virtual int64_t CalcItemSequenceNo(std::span<const uint8_t> item) = 0;

  // Stores a copy of `item`. Answers false, and changes nothing, when an item equal to it is
  // already in the tree. Raises EVdbEngine 11 when the item is larger than the tree takes.
  virtual bool Insert(std::span<const uint8_t> item) = 0;
  // Removes the item equal to `item`. Answers false, and changes nothing, when there is none.
  virtual bool Delete(std::span<const uint8_t> item) = 0;
  // Removes every item and gives the pages back.
  virtual void Clear() = 0;
  // Inserts the items `next` hands over until it answers false; the number stored.
  virtual int64_t BulkInsert(const TVdbNextItem& next);

  // The header's position in page 0 and its size in bytes.
  int32_t Offset() const { return FOffset; }
  virtual int32_t HeaderSize() const = 0;
  // The file format generation the tree reports.
  virtual int32_t Version() const = 0;
  // 0 when empty, 1 when the root is the only level.
  virtual int32_t Height() = 0;
  virtual int64_t ItemCount() = 0;
  // The bytes of the file the tree accounts for: its page count times its page size.
  virtual int64_t Size() = 0;
  virtual int32_t PageSize() = 0;

  // The last error the tree raised, teNone when none did since New or Open.
  TVdbTreeError TreeError() const { return FTreeError; }
  TVdbClientStorage& Storage() const { return FStorage; }

 protected:
  TVdbClientStorage& FStorage;
  const int32_t FOffset;
  TVdbTreeError FTreeError = teNone;
};

}  // namespace vdb
