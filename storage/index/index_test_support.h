#pragma once

// Index keys for the tests, in the shape the table engine builds them, and a reader of B-tree
// files that checks every rule a sound tree satisfies, independently of the tree's own code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "storage/index/index_definition.h"
#include "storage/index/item_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_site.h"

namespace vdb::index_testing {

inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

inline uint32_t Le16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}

inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One key part: a 32-bit integer column, or a string column of which the part keeps a prefix:
// a length byte and size - 1 characters (only the used ones in a variable-size key).
struct KeyPart {
  bool isString = false;
  bool descending = false;
  int size = 4;
};

using PartValue = std::variant<int32_t, std::string>;

// Keys of a record number (signed 32-bit) followed by the parts, ordered part by part, a
// descending part reversed, strings by their bytes with the shorter first, and equal parts
// by the record number. Reads only inside the spans it is given.
class TestKeyOrder final : public TVdbItemOrder {
 public:
  TestKeyOrder(std::vector<KeyPart> parts, bool varSize)
      : FParts(std::move(parts)), FVarSize(varSize) {}

  int32_t MaxSize() const {
    int32_t size = 4;
    for (const KeyPart& part : FParts) size += part.size;
    return size;
  }
  bool VarSize() const { return FVarSize; }
  const std::vector<KeyPart>& Parts() const { return FParts; }

  // The definition an index file records for keys of this shape (columns 1, 2, ...).
  TVdbIndexDefinition Definition(bool unique = false) const {
    TVdbIndexDefinition def;
    def.IsUnique = unique;
    def.IsVarSize = FVarSize;
    uint16_t column = 1;
    for (const KeyPart& part : FParts) {
      def.Parts.push_back({column++, part.descending, static_cast<uint16_t>(part.size),
                           static_cast<uint8_t>(part.isString ? 1 : 16)});
    }
    def.ItemSize = MaxSize();
    return def;
  }

  // The key of record recNo; a string longer than its part is cut to the part.
  std::string Key(int32_t recNo, const std::vector<PartValue>& values) const {
    std::string key(4, '\0');
    std::memcpy(key.data(), &recNo, 4);
    for (size_t i = 0; i < FParts.size(); ++i) {
      const KeyPart& part = FParts[i];
      if (!part.isString) {
        const int32_t v = std::get<int32_t>(values[i]);
        key.append(reinterpret_cast<const char*>(&v), 4);
        continue;
      }
      std::string text = std::get<std::string>(values[i]);
      text.resize(std::min<size_t>(text.size(), static_cast<size_t>(part.size - 1)));
      key.push_back(static_cast<char>(text.size()));
      key += text;
      if (!FVarSize) key.append(static_cast<size_t>(part.size - 1) - text.size(), '\0');
    }
    return key;
  }

  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    size_t pa = 4;
    size_t pb = 4;
    for (const KeyPart& part : FParts) {
      int c = part.isString ? CompareStrings(a, pa, b, pb, part) : CompareInts(a, pa, b, pb);
      if (part.descending) c = -c;
      if (c != 0) return c;
    }
    const int32_t ra = Int(a, 0);
    const int32_t rb = Int(b, 0);
    return (ra > rb) - (ra < rb);
  }

 private:
  static int32_t Int(std::span<const uint8_t> s, size_t at) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
      if (at + i < s.size()) bytes[i] = s[at + i];
    }
    int32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  }

  static int CompareInts(std::span<const uint8_t> a, size_t& pa, std::span<const uint8_t> b,
                         size_t& pb) {
    const int32_t x = Int(a, pa);
    const int32_t y = Int(b, pb);
    pa += 4;
    pb += 4;
    return (x > y) - (x < y);
  }

  std::span<const uint8_t> Text(std::span<const uint8_t> s, size_t& p, const KeyPart& part) const {
    const size_t start = std::min(p, s.size());
    size_t length = start < s.size() ? s[start] : 0;
    length = std::min<size_t>(length, static_cast<size_t>(part.size - 1));
    const size_t from = std::min(start + 1, s.size());
    length = std::min(length, s.size() - from);
    p += FVarSize ? 1 + length : static_cast<size_t>(part.size);
    return s.subspan(from, length);
  }

  int CompareStrings(std::span<const uint8_t> a, size_t& pa, std::span<const uint8_t> b, size_t& pb,
                     const KeyPart& part) const {
    const std::span<const uint8_t> x = Text(a, pa, part);
    const std::span<const uint8_t> y = Text(b, pb, part);
    const size_t common = std::min(x.size(), y.size());
    const int c = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
    if (c != 0) return c;
    return (x.size() > y.size()) - (x.size() < y.size());
  }

  std::vector<KeyPart> FParts;
  bool FVarSize;
};

struct ModelLess {
  const TVdbItemOrder* order;
  bool operator()(const std::string& a, const std::string& b) const {
    return order->Compare(Bytes(a), Bytes(b)) < 0;
  }
};
using Model = std::set<std::string, ModelLess>;

inline std::vector<uint8_t> PageBytes(TVdbClientStorage& storage, int64_t pageNo) {
  auto site = storage.ReadPage(pageNo);
  std::vector<uint8_t> bytes(static_cast<size_t>(storage.PageSize()));
  site->CopyTo(0, bytes.data(), 0, storage.PageSize());
  return bytes;
}

// The header of a B-tree file at `offset` of page 0 (narrow: versions 1 to 3).
struct BTreeHeader {
  uint32_t pageSize = 0, keySize = 0, itemSize = 0, height = 0, pageCount = 0, order = 0,
           capacity = 0, freePage = 0;
};

inline BTreeHeader ReadBTreeHeader(TVdbClientStorage& storage, int32_t offset, bool narrow) {
  const std::vector<uint8_t> page = PageBytes(storage, 0);
  const uint8_t* h = page.data() + offset;
  BTreeHeader header;
  if (narrow) {
    header = {Le16(h),     Le16(h + 2),  Le16(h + 4),  Le16(h + 6),
              Le16(h + 8), Le16(h + 10), Le16(h + 12), 0};
    if (header.pageSize <= page.size()) header.freePage = Le16(page.data() + header.pageSize - 2);
  } else {
    header = {Le32(h),      Le16(h + 4),  Le16(h + 6),  Le16(h + 8),
              Le32(h + 10), Le16(h + 14), Le16(h + 16), Le32(h + 18)};
  }
  return header;
}

// Walks a B-tree file and checks, against `expected` (the items in order): the header's
// fields (item size, capacity 2n), that the root is page 1, every page's count (n to 2n, the
// root 1 to 2n, or 0 when the tree is empty at height 1), the order of the keys in each page
// and against the items above them, that all leaves lie at the tree's height and have no
// children, that no page is reached twice, and the free list (in range, count 0, no repeats,
// disjoint from the tree and, where the version keeps one, covering every page the tree does
// not use).
class BTreeChecker {
 public:
  BTreeChecker(TVdbClientStorage& storage, int32_t offset, int32_t version,
               const TVdbItemOrder& order)
      : FStorage(storage),
        FOffset(offset),
        FNarrow(version <= 3),
        FKeepsFreeList(version >= 3),
        FOrder(order) {}

  ::testing::AssertionResult Check(const std::vector<std::string>& expected) {
    FError.clear();
    FPages.clear();
    FItems.clear();
    FHeader = ReadBTreeHeader(FStorage, FOffset, FNarrow);
    const BTreeHeader& h = FHeader;
    const uint32_t ptr = FNarrow ? 2 : 4;
    if (h.pageSize != static_cast<uint32_t>(FStorage.PageSize())) Fail("page size in header");
    if (h.itemSize != h.keySize + ptr) Fail("item size");
    if (h.capacity != 2 * h.order || h.order == 0) Fail("order and capacity");
    if (FError.empty() && h.height > 0) Visit(1, 0, nullptr, nullptr);
    if (FError.empty()) CheckFreeList();
    if (FError.empty() && FItems != expected) {
      Fail("items differ from the model: " + std::to_string(FItems.size()) + " vs " +
           std::to_string(expected.size()));
    }
    if (FError.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << FError;
  }

  const BTreeHeader& Header() const { return FHeader; }
  size_t TreePages() const { return FPages.size(); }

 private:
  void Fail(const std::string& what) {
    if (FError.empty()) FError = what;
  }

  uint32_t PageNo(const uint8_t* p) const { return FNarrow ? Le16(p) : Le32(p); }

  void Visit(uint32_t pageNo, uint32_t level, const std::string* low, const std::string* high) {
    if (!FError.empty()) return;
    const std::string where = "page " + std::to_string(pageNo) + ": ";
    if (pageNo < 1 || pageNo > FHeader.pageCount) return Fail(where + "out of range");
    if (!FPages.insert(pageNo).second) return Fail(where + "reached twice");
    const std::vector<uint8_t> b = PageBytes(FStorage, pageNo);
    const uint32_t ptr = FNarrow ? 2 : 4;
    const uint32_t count = Le16(b.data() + ptr);
    const uint32_t first = ptr + 2;
    const bool root = level == 0;
    const bool leaf = level + 1 == FHeader.height;
    if (count > FHeader.capacity) return Fail(where + "overfull");
    if (!root && count < FHeader.order) return Fail(where + "underfull: " + std::to_string(count));
    if (root && count == 0 && FHeader.height > 1) return Fail(where + "empty inner root");
    std::vector<std::string> keys;
    std::vector<uint32_t> children{PageNo(b.data())};
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* item = b.data() + first + i * FHeader.itemSize;
      children.push_back(PageNo(item));
      keys.emplace_back(reinterpret_cast<const char*>(item + ptr), FHeader.keySize);
    }
    for (size_t k = 0; k < keys.size(); ++k) {
      if (k > 0 && FOrder.Compare(Bytes(keys[k - 1]), Bytes(keys[k])) >= 0) {
        return Fail(where + "keys out of order at " + std::to_string(k));
      }
      if ((low != nullptr && FOrder.Compare(Bytes(*low), Bytes(keys[k])) >= 0) ||
          (high != nullptr && FOrder.Compare(Bytes(keys[k]), Bytes(*high)) >= 0)) {
        return Fail(where + "key " + std::to_string(k) + " outside the items above");
      }
    }
    if (leaf) {
      for (uint32_t child : children) {
        if (child != 0) return Fail(where + "leaf with a child");
      }
      FItems.insert(FItems.end(), keys.begin(), keys.end());
      return;
    }
    for (size_t k = 0; k <= keys.size(); ++k) {
      Visit(children[k], level + 1, k == 0 ? low : &keys[k - 1],
            k == keys.size() ? high : &keys[k]);
      if (k < keys.size()) FItems.push_back(keys[k]);
    }
  }

  void CheckFreeList() {
    std::set<uint32_t> free;
    const uint32_t ptr = FNarrow ? 2 : 4;
    for (uint32_t pageNo = FKeepsFreeList ? FHeader.freePage : 0; pageNo != 0;) {
      if (pageNo < 1 || pageNo > FHeader.pageCount) return Fail("free page out of range");
      if (FPages.count(pageNo) != 0) return Fail("free page in the tree");
      if (!free.insert(pageNo).second) return Fail("free list repeats a page");
      const std::vector<uint8_t> b = PageBytes(FStorage, pageNo);
      if (Le16(b.data() + ptr) != 0) return Fail("free page with items");
      const int64_t link =
          FNarrow ? static_cast<int16_t>(Le16(b.data())) : static_cast<int32_t>(Le32(b.data()));
      pageNo = static_cast<uint32_t>(-link);
    }
    const size_t used = FPages.size() + free.size();
    if (FKeepsFreeList ? used != FHeader.pageCount : used > FHeader.pageCount) {
      Fail(std::to_string(FPages.size()) + " tree pages and " + std::to_string(free.size()) +
           " free pages against " + std::to_string(FHeader.pageCount));
    }
  }

  TVdbClientStorage& FStorage;
  const int32_t FOffset;
  const bool FNarrow;
  const bool FKeepsFreeList;
  const TVdbItemOrder& FOrder;
  BTreeHeader FHeader;
  std::string FError;
  std::set<uint32_t> FPages;
  std::vector<std::string> FItems;
};

}  // namespace vdb::index_testing
