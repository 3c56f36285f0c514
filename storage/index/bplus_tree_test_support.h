/*
 * Decodes B+-tree index files straight from the storage pages and checks their structure for
 * tests. The helpers read little-endian fields, the header stored in page 0 at a given offset, and
 * the frame of one tree page. In that frame, entries are packed from the front, a slot array of
 * 16-bit end offsets grows back from the page end, and the entry count sits in the last two bytes.
 * TreeChecker walks down from the header's root, collecting leaves, chain links and items in key
 * order. It then checks the leaf chain, the free list and the counts, and reports only the first
 * failure.
 */
#pragma once

// Reading B+-tree files byte by byte for the tests, independently of the tree's own code,
// and checking everything a sound tree must satisfy.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "storage/index/item_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_site.h"

namespace vdb::bplus_testing {

// Low byte first: the bytes 0x34, 0x12 give 0x1234.
inline uint32_t Le16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}

inline uint32_t Le32(const uint8_t* p) {
  // p[3] is cast before the 24-bit shift because it would otherwise promote to int, and a set high
  // bit would overflow the signed shift.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Copies the whole page, PageSize bytes from offset 0, into a vector that the caller owns.
inline std::vector<uint8_t> PageBytes(TVdbClientStorage& storage, int64_t pageNo) {
  auto site = storage.ReadPage(pageNo);
  std::vector<uint8_t> bytes(storage.PageSize());
  site->CopyTo(0, bytes.data(), 0, storage.PageSize());
  return bytes;
}

struct RawHeader {
  uint32_t pageCount, height, root, freePage, pageSize;
  int32_t itemCount;
};

// Field offsets are relative to `offset` inside page 0: page count at 0, a 16-bit height at 4,
// root at 6, free-list head at 10, page size at 14 and item count at 18.
inline RawHeader ReadHeader(TVdbClientStorage& storage, int32_t offset) {
  const std::vector<uint8_t> page = PageBytes(storage, 0);
  const uint8_t* h = page.data() + offset;
  return {Le32(h),      Le16(h + 4),  Le32(h + 6),
          Le32(h + 10), Le32(h + 14), static_cast<int32_t>(Le32(h + 18))};
}

// One tree page decoded from its bytes; `error` says what does not fit the frame.
struct RawPage {
  bool leaf = false;
  uint32_t prev = 0, next = 0, leftmost = 0;
  std::vector<std::string> keys;
  std::vector<uint32_t> children;  // inner: all count + 1 children
  int32_t usedEnd = 0;
  int32_t fill = 0;
  std::string error;
};

// Leaves begin with their prev and next links (8 bytes) and inner pages with their leftmost child
// (4 bytes). Slot k, at size-2-2k, holds the end of entry k-1, and each entry starts where the
// previous one ended.
inline RawPage DecodePage(TVdbClientStorage& storage, int64_t pageNo, bool leaf) {
  const std::vector<uint8_t> b = PageBytes(storage, pageNo);
  const int32_t size = static_cast<int32_t>(b.size());
  RawPage page;
  page.leaf = leaf;
  const int32_t itemOffset = leaf ? 8 : 4;
  const int32_t count = static_cast<int32_t>(Le16(b.data() + size - 2));
  // For example, a 4096-byte page with count 3 gives slotBase 4096-2-6 = 4088, so every entry must
  // end by byte 4088.
  const int32_t slotBase = size - 2 - 2 * count;
  if (slotBase < itemOffset) {
    page.error = "count " + std::to_string(count) + " does not fit";
    return page;
  }
  if (leaf) {
    page.prev = Le32(b.data());
    page.next = Le32(b.data() + 4);
  } else {
    page.leftmost = Le32(b.data());
    page.children.push_back(page.leftmost);
  }
  int32_t start = itemOffset;
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t end = static_cast<int32_t>(Le16(b.data() + size - 2 - 2 * k));
    // An inner entry needs at least 4 bytes for its trailing child number, while keys may be
    // empty. An end past slotBase would overlap the slots.
    if (end < start + (leaf ? 0 : 4) || end > slotBase) {
      page.error = "entry " + std::to_string(k - 1) + " spans " + std::to_string(start) + ".." +
                   std::to_string(end);
      return page;
    }
    const int32_t keyEnd = leaf ? end : end - 4;
    page.keys.emplace_back(reinterpret_cast<const char*>(b.data()) + start, keyEnd - start);
    if (!leaf) page.children.push_back(Le32(b.data() + end - 4));
    start = end;
  }
  page.usedEnd = start;
  // Integer percentage of the page taken by entries, slots and the count. For example, usedEnd
  // 1000 with 10 keys on 4096 bytes gives (1000+22)*100/4096 = 24.
  page.fill = (start + 2 * count + 2) * 100 / size;
  return page;
}

inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Walks a tree file and checks, against `expected` (the items in order): the header (page
// size, height and root, item count), every page's frame, the order of the keys within each
// page and against the separators above it, that every path from the root has the same length
// and ends in a page of the leaf chain, the chain's links both ways, the fill rules (no page
// holds more than fits it; the root is never empty, since an emptied root is dropped), and the
// free list (in range, no repeats, disjoint from the tree, and together with the tree covering
// every page from firstPage on).
class TreeChecker {
 public:
  // Pages below firstPage belong neither to the tree nor to the free list.
  TreeChecker(TVdbClientStorage& storage, int32_t offset, int64_t firstPage,
              const TVdbItemOrder& order)
      : FStorage(storage), FOffset(offset), FFirstPage(firstPage), FOrder(order) {}

  ::testing::AssertionResult Check(const std::vector<std::string>& expected) {
    // All collected state is reset, so one checker can run Check repeatedly.
    FError.clear();
    FPages.clear();
    FLeaves.clear();
    FPrevLinks.clear();
    FNextLinks.clear();
    FItems.clear();
    const RawHeader h = ReadHeader(FStorage, FOffset);
    FHeader = h;
    if (h.pageSize != static_cast<uint32_t>(FStorage.PageSize())) Fail("page size in header");
    if (h.pageCount < FFirstPage) Fail("page count below the first page");
    // An empty tree has both height and root at 0, and a nonzero value in only one of them is
    // inconsistent.
    if ((h.height == 0) != (h.root == 0)) Fail("height and root disagree");
    if (h.height > 0) Visit(h.root, 0, nullptr, nullptr);
    if (FError.empty()) CheckChain();
    if (FError.empty()) CheckFreeList();
    if (FError.empty() && static_cast<size_t>(h.itemCount) != FItems.size()) {
      Fail("header counts " + std::to_string(h.itemCount) + " items, leaves hold " +
           std::to_string(FItems.size()));
    }
    if (FError.empty() && FItems != expected) {
      Fail("items differ from the model: " + std::to_string(FItems.size()) + " vs " +
           std::to_string(expected.size()));
    }
    if (FError.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << FError;
  }

  const std::vector<uint32_t>& Leaves() const { return FLeaves; }
  const RawHeader& Header() const { return FHeader; }

 private:
  // Later messages are dropped, so the reported error is the earliest failure found.
  void Fail(const std::string& what) {
    if (FError.empty()) FError = what;
  }

  // The range is half-open, low <= key < high, and a null bound leaves that side open.
  bool InBounds(const std::string& key, const std::string* low, const std::string* high) {
    if (low != nullptr && FOrder.Compare(Bytes(*low), Bytes(key)) > 0) return false;
    if (high != nullptr && FOrder.Compare(Bytes(key), Bytes(*high)) >= 0) return false;
    return true;
  }

  void Visit(uint32_t pageNo, uint32_t level, const std::string* low, const std::string* high) {
    if (!FError.empty()) return;
    const std::string where = "page " + std::to_string(pageNo) + ": ";
    // The range is checked before the page is recorded, so FPages holds only valid page numbers.
    if (pageNo < FFirstPage || pageNo >= FHeader.pageCount) return Fail(where + "out of range");
    // A page reached twice means a cycle or a child shared by two parents.
    if (!FPages.insert(pageNo).second) return Fail(where + "reached twice");
    // Leafness comes only from depth, so every path is decoded as exactly height levels. A page of
    // the wrong kind then shows up as a frame, order or chain mismatch.
    const bool leaf = level + 1 == FHeader.height;
    const RawPage page = DecodePage(FStorage, pageNo, leaf);
    if (!page.error.empty()) return Fail(where + page.error);
    const bool root = level == 0;
    if (root && page.keys.empty()) return Fail(where + "empty root");
    // Entries, slots and the count must fit the page size taken from the header.
    if (page.usedEnd + 2 * static_cast<int64_t>(page.keys.size()) + 2 > int64_t{FHeader.pageSize}) {
      return Fail(where + "overfull");
    }
    for (size_t k = 0; k < page.keys.size(); ++k) {
      if (k > 0 && FOrder.Compare(Bytes(page.keys[k - 1]), Bytes(page.keys[k])) >= 0) {
        return Fail(where + "keys out of order at " + std::to_string(k));
      }
      if (!InBounds(page.keys[k], low, high)) {
        return Fail(where + "key " + std::to_string(k) + " outside the separators above");
      }
    }
    if (leaf) {
      FLeaves.push_back(pageNo);
      FPrevLinks.push_back(page.prev);
      FNextLinks.push_back(page.next);
      // The visit is depth-first from left to right, so FLeaves is in key order and FItems is the
      // sorted item sequence.
      FItems.insert(FItems.end(), page.keys.begin(), page.keys.end());
      return;
    }
    const size_t count = page.keys.size();
    // With 2 keys, child 0 lies in [low, key0), child 1 in [key0, key1) and child 2 in [key1,
    // high). The outer children inherit the parent's bounds.
    for (size_t k = 0; k <= count; ++k) {
      Visit(page.children[k], level + 1, k == 0 ? low : &page.keys[k - 1],
            k == count ? high : &page.keys[k]);
    }
  }

  void CheckChain() {
    for (size_t i = 0; i < FLeaves.size(); ++i) {
      // The first and last leaves must link to 0 at their open ends.
      const uint32_t prev = i == 0 ? 0 : FLeaves[i - 1];
      const uint32_t next = i + 1 == FLeaves.size() ? 0 : FLeaves[i + 1];
      if (FPrevLinks[i] != prev || FNextLinks[i] != next) {
        return Fail("leaf " + std::to_string(FLeaves[i]) + " links " +
                    std::to_string(FPrevLinks[i]) + "/" + std::to_string(FNextLinks[i]) +
                    ", expected " + std::to_string(prev) + "/" + std::to_string(next));
      }
    }
  }

  void CheckFreeList() {
    std::set<uint32_t> free;
    // Each free page stores the next free page in its first 4 bytes, and 0 ends the list. The
    // repeat check below stops any cycle.
    for (uint32_t pageNo = FHeader.freePage; pageNo != 0;) {
      if (pageNo < FFirstPage || pageNo >= FHeader.pageCount) {
        return Fail("free page " + std::to_string(pageNo) + " out of range");
      }
      if (FPages.count(pageNo) != 0) return Fail("free page in the tree");
      if (!free.insert(pageNo).second) return Fail("free list repeats a page");
      pageNo = Le32(PageBytes(FStorage, pageNo).data());
    }
    // Because the free list was checked to be disjoint from the tree, the sum counts no page twice
    // and must equal the pages from firstPage to pageCount-1.
    if (static_cast<int64_t>(FPages.size() + free.size()) != FHeader.pageCount - FFirstPage) {
      Fail(std::to_string(FPages.size()) + " tree pages and " + std::to_string(free.size()) +
           " free pages do not cover " + std::to_string(FHeader.pageCount - FFirstPage));
    }
  }

  TVdbClientStorage& FStorage;
  const int32_t FOffset;
  const int64_t FFirstPage;
  const TVdbItemOrder& FOrder;
  RawHeader FHeader{};
  std::string FError;
  // Holds every tree page reached, which CheckFreeList needs for its disjointness and coverage
  // tests.
  std::set<uint32_t> FPages;
  std::vector<uint32_t> FLeaves, FPrevLinks, FNextLinks;
  std::vector<std::string> FItems;
};

}  // namespace vdb::bplus_testing
