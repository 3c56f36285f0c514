/*
 * Keeps a B-tree index of fixed-size keys in page storage. Page 0 holds the header at FOffset and
 * page 1 is always the root. Each page holds a first child number, a 16-bit item count and up to 2
 * × order items, and each item is a child page number followed by a key. Every page operation
 * starts with BeginPageWork, which re-reads the header, then walks down from the root, filling
 * FPath and FPathPos with one page and one child position per level; stepping, splitting, merging
 * and rotating reuse that path instead of parent links. Freed pages form a list linked through
 * their first child slot, with its head in the header or, for narrow versions, in the last two
 * bytes of page 0.
 */
#include "storage/index/btree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/os/format.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_site.h"

namespace vdb {

namespace {
// The engine errors the tree raises.
constexpr int kItemTooLarge = 11;
constexpr int kCannotDelete = 5;
constexpr int kCapacityReached = 171;

// Up to this many pages CalcItemSequenceNo counts; above it estimates.
constexpr int64_t kExactSequencePages = 1000;

// A power of two has one set bit, so clearing its lowest bit leaves zero: 4096 & 4095 is 0, while
// 6 & 5 is 4.
bool IsPowerOfTwo(int64_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}
}  // namespace

// Narrow versions store child page numbers in 2 bytes, others in 4; a page header is one child
// number plus the 2-byte item count, so 4 or 6 bytes.
TVdbBTree::TVdbBTree(TVdbClientStorage& storage, int32_t offset, int32_t version, int32_t keySize)
    : TVdbTreeBase(storage, offset),
      FVersion(version),
      FNewKeySize(keySize),
      FPageNoSize(IsNarrow(version) ? 2 : 4),
      FPageHeaderSize(IsNarrow(version) ? 4 : 6) {}

TVdbBTree::~TVdbBTree() {
  Close();
}

// The order is how many items fit in half a page after its header. For a wide version with
// 4096-byte pages and 12-byte keys, items take 16 bytes and 4090 bytes remain; 4090 / 16 is 255,
// so the order is 127 and a page holds at most 254 items. Returns 0 for a non-positive key size or
// a page too small for its header.
int32_t TVdbBTree::OrderFor(int32_t version, int32_t pageSize, int32_t keySize) {
  const int64_t itemSize = int64_t{keySize} + (IsNarrow(version) ? 2 : 4);
  const int64_t room = int64_t{pageSize} - (IsNarrow(version) ? 4 : 6);
  if (keySize <= 0 || room <= 0) return 0;
  return static_cast<int32_t>(room / itemSize / 2);
}

int32_t TVdbBTree::MaxPageSizeFor(int32_t version) {
  return IsNarrow(version) ? kLegacyMaxPageSize : kMaxPageSize;
}

int64_t TVdbBTree::MaxPageCountFor(int32_t version) {
  return IsNarrow(version) ? kLegacyMaxPageCount : kMaxPageCount;
}

// Errors.

[[noreturn]] void TVdbBTree::Fail(TVdbTreeError code, std::u16string message) {
  // The code is recorded before throwing, so FTreeError can still be read after the exception.
  FTreeError = code;
  throw EVdbTree(code, std::move(message));
}

[[noreturn]] void TVdbBTree::Damaged(int64_t pageNo, std::u16string_view what) {
  Fail(teOutsidePage,
       kx::Format(u"Page %d of \"%s\" is damaged: %s", {pageNo, FStorage.Name(), what}));
}

// Page operations need the header site and page sites that Open creates and Close drops.
void TVdbBTree::CheckOpen() {
  if (!IsOpen()) {
    Fail(tePageNotRead, kx::Format(u"The tree of \"%s\" is not open", {FStorage.Name()}));
  }
}

// Header.

void TVdbBTree::LoadHeader() {
  // Decodes the header into a local copy and validates it before FHeader is replaced, so a failed
  // check leaves the previous header in place. The wide form keeps page size, page count and free
  // head in 32 bits; the narrow form has no free head field.
  const bool narrow = IsNarrow(FVersion);
  uint8_t raw[kHeaderSize];
  FHeaderSite->CopyTo(FOffset, raw, 0, HeaderSize());
  THeader h;
  if (narrow) {
    h.pageSize = LoadLE16(raw);
    h.keySize = LoadLE16(raw + 2);
    h.itemSize = LoadLE16(raw + 4);
    h.height = LoadLE16(raw + 6);
    h.pageCount = LoadLE16(raw + 8);
    h.order = LoadLE16(raw + 10);
    h.capacity = LoadLE16(raw + 12);
  } else {
    const int64_t pageSize = LoadLE32(raw);
    // A 32-bit size above kMaxPageSize becomes 0, which the power-of-two check below rejects.
    h.pageSize = pageSize > kMaxPageSize ? 0 : static_cast<int32_t>(pageSize);
    h.keySize = LoadLE16(raw + 4);
    h.itemSize = LoadLE16(raw + 6);
    h.height = LoadLE16(raw + 8);
    h.pageCount = LoadLE32(raw + 10);
    h.order = LoadLE16(raw + 14);
    h.capacity = LoadLE16(raw + 16);
    h.freePageNo = LoadLE32(raw + 18);
  }
  const std::u16string& name = FStorage.Name();
  if (!IsPowerOfTwo(h.pageSize) || h.pageSize < kMinPageSize ||
      h.pageSize > MaxPageSizeFor(FVersion) || FOffset + HeaderSize() > h.pageSize) {
    Fail(teInvalidPageSize, kx::Format(u"The tree header of \"%s\" gives the invalid page size %d",
                                       {name, h.pageSize}));
  }
  // Items must be a key plus a child number, capacity must be exactly twice the order, and a full
  // page must fit its page size.
  if (h.keySize < 1 || h.itemSize != h.keySize + FPageNoSize || h.order < 1 ||
      h.capacity != 2 * h.order ||
      FPageHeaderSize + int64_t{h.capacity} * h.itemSize > h.pageSize) {
    Fail(teInvalidPageSize,
         kx::Format(u"The tree header of \"%s\" gives key size %d, item size %d and order %d for "
                    u"%d-byte pages",
                    {name, h.keySize, h.itemSize, h.order, h.pageSize}));
  }
  auto damaged = [&](TVdbTreeError code, std::u16string_view what) {
    Fail(code, kx::Format(u"The tree header of \"%s\" is damaged: %s", {name, what}));
  };
  if (h.height > kMaxHeight) damaged(teOutsidePage, kx::Format(u"height %d", {h.height}));
  // Each level needs its own page, so a nonzero height needs at least that many pages.
  if (h.pageCount > MaxPageCountFor(FVersion) || (h.height > 0 && h.pageCount < h.height)) {
    damaged(teOutsidePage, kx::Format(u"%d pages at height %d", {h.pageCount, h.height}));
  }
  // Zero means an empty free list; any other head must name a page of the tree.
  if (h.freePageNo != 0 && (h.freePageNo < 1 || h.freePageNo > h.pageCount)) {
    damaged(tePageNotRead, kx::Format(u"free page %d of %d", {h.freePageNo, h.pageCount}));
  }
  FHeader = h;
}

// Writes FHeader back in the layout LoadHeader reads, truncating each field to its stored width.
void TVdbBTree::StoreHeader() {
  uint8_t raw[kHeaderSize] = {};
  if (IsNarrow(FVersion)) {
    StoreLE16(raw, static_cast<uint16_t>(FHeader.pageSize));
    StoreLE16(raw + 2, static_cast<uint16_t>(FHeader.keySize));
    StoreLE16(raw + 4, static_cast<uint16_t>(FHeader.itemSize));
    StoreLE16(raw + 6, static_cast<uint16_t>(FHeader.height));
    StoreLE16(raw + 8, static_cast<uint16_t>(FHeader.pageCount));
    StoreLE16(raw + 10, static_cast<uint16_t>(FHeader.order));
    StoreLE16(raw + 12, static_cast<uint16_t>(FHeader.capacity));
  } else {
    StoreLE32(raw, static_cast<uint32_t>(FHeader.pageSize));
    StoreLE16(raw + 4, static_cast<uint16_t>(FHeader.keySize));
    StoreLE16(raw + 6, static_cast<uint16_t>(FHeader.itemSize));
    StoreLE16(raw + 8, static_cast<uint16_t>(FHeader.height));
    StoreLE32(raw + 10, static_cast<uint32_t>(FHeader.pageCount));
    StoreLE16(raw + 14, static_cast<uint16_t>(FHeader.order));
    StoreLE16(raw + 16, static_cast<uint16_t>(FHeader.capacity));
    StoreLE32(raw + 18, static_cast<uint32_t>(FHeader.freePageNo));
  }
  FHeaderSite->CopyFrom(raw, 0, FOffset, HeaderSize());
}

// Each page operation calls this first. The header is re-read and its page size compared with the
// storage's, and FLoads restarts so LoadOnPath can bound this walk.
void TVdbBTree::BeginPageWork() {
  CheckOpen();
  LoadHeader();
  if (FHeader.pageSize != FStorage.PageSize()) {
    Fail(teInvalidPageSize, kx::Format(u"The tree of \"%s\" has %d-byte pages, the storage %d",
                                       {FStorage.Name(), FHeader.pageSize, FStorage.PageSize()}));
  }
  // Another tree object over the file may have changed the key size since Open.
  if (FPending.size() != static_cast<size_t>(FHeader.itemSize)) {
    FPending.assign(static_cast<size_t>(FHeader.itemSize), 0);
    FUp.assign(static_cast<size_t>(FHeader.itemSize), 0);
    FPrevious.assign(static_cast<size_t>(FHeader.keySize), 0);
  }
  FLoads = 0;
}

void TVdbBTree::CheckHeaderAgainstFile() {
  // Page 0 plus pageCount tree pages must all lie inside the file; Open, Undo and Update reject a
  // header that counts more.
  if ((FHeader.pageCount + 1) * FHeader.pageSize > FStorage.Size()) {
    Fail(tePageNotRead,
         kx::Format(u"The tree header of \"%s\" counts %d pages of %d bytes; the file has %d bytes",
                    {FStorage.Name(), FHeader.pageCount, FHeader.pageSize, FStorage.Size()}));
  }
}

int64_t TVdbBTree::LegacyFreeHead() {
  // Narrow versions keep the free-list head as an unsigned 16-bit number in the last two bytes of
  // page 0, outside the header fields; a number above the page count is rejected.
  const int64_t pageNo = static_cast<uint16_t>(FHeaderSite->ReadInt16(FHeader.pageSize - 2));
  if (pageNo > FHeader.pageCount) {
    Fail(tePageNotRead, kx::Format(u"The free-page head of \"%s\" names page %d of %d",
                                   {FStorage.Name(), pageNo, FHeader.pageCount}));
  }
  return pageNo;
}

void TVdbBTree::StoreLegacyFreeHead(int64_t pageNo) {
  FHeaderSite->WriteInt16(FHeader.pageSize - 2, static_cast<int16_t>(pageNo));
}

int64_t TVdbBTree::ReadFreeHead() {
  // Without a free list the head reads as 0, so AllocatePage appends.
  if (!KeepsFreeList()) return 0;
  return IsNarrow(FVersion) ? LegacyFreeHead() : FHeader.freePageNo;
}

void TVdbBTree::StoreFreeHead(int64_t pageNo) {
  if (!KeepsFreeList()) return;
  if (IsNarrow(FVersion)) {
    StoreLegacyFreeHead(pageNo);
  } else {
    // The wide head lives in the header, so the whole header is rewritten.
    FHeader.freePageNo = pageNo;
    StoreHeader();
  }
}

// Page fields.

uint32_t TVdbBTree::LoadPageNo(const uint8_t* p) const {
  return FPageNoSize == 4 ? LoadLE32(p) : LoadLE16(p);
}

void TVdbBTree::StorePageNo(uint8_t* p, uint32_t pageNo) const {
  if (FPageNoSize == 4) {
    StoreLE32(p, pageNo);
  } else {
    StoreLE16(p, static_cast<uint16_t>(pageNo));
  }
}

int32_t TVdbBTree::Count(TVdbStoragePageSite& site) {
  // The count sits right after the first child number; since every page load goes through here, a
  // count above capacity is caught before items are indexed with it.
  const int32_t count = LoadLE16(site.Memory() + FPageNoSize);
  if (count > FHeader.capacity) {
    Damaged(site.PageNo(),
            kx::Format(u"it counts %d items, a page holds %d", {count, FHeader.capacity}));
  }
  return count;
}

void TVdbBTree::SetCount(TVdbStoragePageSite& site, int32_t count) {
  StoreLE16(Writable(site) + FPageNoSize, static_cast<uint16_t>(count));
}

uint8_t* TVdbBTree::ItemAt(TVdbStoragePageSite& site, int32_t index) {
  // No bounds check: index may be the count, the slot just past the last item, where inserts and
  // merges append.
  return site.Memory() + FPageHeaderSize + static_cast<ptrdiff_t>(index) * FHeader.itemSize;
}

std::span<const uint8_t> TVdbBTree::KeyAt(TVdbStoragePageSite& site, int32_t index) {
  return {ItemAt(site, index) + FPageNoSize, static_cast<size_t>(FHeader.keySize)};
}

int64_t TVdbBTree::ChildAt(TVdbStoragePageSite& site, int32_t k) {
  // Child k lies right of key k − 1 and left of key k: child 0 is the page's first field, and
  // child k > 0 is the page number in item k − 1. Example: with keys 10, 20 and 30, child 2 comes
  // from item 1 and leads to keys between 20 and 30.
  return LoadPageNo(k == 0 ? site.Memory() : ItemAt(site, k - 1));
}

void TVdbBTree::SetChild(TVdbStoragePageSite& site, int32_t k, uint32_t pageNo) {
  StorePageNo(k == 0 ? Writable(site) : ItemAt(site, k - 1), pageNo);
}

// Marks the page as modified and returns its bytes; code that writes through ItemAt calls this on
// that page first.
uint8_t* TVdbBTree::Writable(TVdbStoragePageSite& site) {
  site.Modify();
  return site.Memory();
}

void TVdbBTree::CheckPageNo(int64_t pageNo, int64_t from) {
  // Page 0 holds the header, so only 1 through pageCount can be tree pages; from names the
  // referring page for the message.
  if (pageNo < 1 || pageNo > FHeader.pageCount) {
    Fail(tePageNotRead, kx::Format(u"Page %d of \"%s\" names page %d, outside the tree's %d pages",
                                   {from, FStorage.Name(), pageNo, FHeader.pageCount}));
  }
}

// The path.

void TVdbBTree::LoadOnPath(int32_t level, int64_t pageNo) {
  // A page already on the path above this level means a cycle. FLoads caps all loads since
  // BeginPageWork at pageCount + kMaxHeight, so damaged links cannot make a walk run on without
  // end.
  const int64_t from = level == 0 ? 0 : FPath[level - 1]->PageNo();
  CheckPageNo(pageNo, from);
  for (int32_t above = 0; above < level; ++above) {
    if (FPath[above]->PageNo() == pageNo) Damaged(from, u"a child leads back to a page above it");
  }
  if (++FLoads > FHeader.pageCount + kMaxHeight) {
    Damaged(pageNo,
            kx::Format(u"a walk visits more than the tree's %d pages", {FHeader.pageCount}));
  }
  FPath[level]->LoadPage(pageNo);
  Count(*FPath[level]);
}

void TVdbBTree::LoadWork(TVdbStoragePageSite& site, int64_t pageNo, int32_t level) {
  // Loads a sibling into a work site. Unlike LoadOnPath, the check includes the page at this level
  // itself, since a sibling equal to it would merge a page with itself.
  const int64_t from = level == 0 ? 0 : FPath[level - 1]->PageNo();
  CheckPageNo(pageNo, from);
  for (int32_t above = 0; above <= level; ++above) {
    if (FPath[above]->PageNo() == pageNo) Damaged(from, u"it names one page twice");
  }
  site.LoadPage(pageNo);
  Count(site);
}

int32_t TVdbBTree::SearchPage(TVdbStoragePageSite& site, std::span<const uint8_t> item,
                              bool& exact) {
  // Binary search with FOrder: returns the match and sets exact, or returns the insertion point,
  // which is also the child to follow. Example: keys 10, 20, 30 and item 25: middle 1 gives 20 <
  // 25 and low becomes 2; middle 2 gives 30 > 25 and high becomes 2; the result is 2 with exact
  // false.
  int32_t low = 0;
  int32_t high = Count(site);
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    const int c = FOrder->Compare(KeyAt(site, middle), item);
    if (c < 0) {
      low = middle + 1;
    } else if (c > 0) {
      high = middle;
    } else {
      exact = true;
      return middle;
    }
  }
  exact = false;
  return low;
}

TVdbBTree::THit TVdbBTree::Descend(std::span<const uint8_t> item) {
  // Starts at root page 1 and records each page and position. Stops at the first level with an
  // exact match, which may be an inner page, or at the leaf holding the insertion point.
  int64_t pageNo = 1;
  for (int32_t level = 0;; ++level) {
    LoadOnPath(level, pageNo);
    bool exact = false;
    const int32_t position = SearchPage(*FPath[level], item, exact);
    FPathPos[level] = position;
    if (exact || level == FHeader.height - 1) return {level, position, exact};
    pageNo = ChildAt(*FPath[level], position);
  }
}

void TVdbBTree::DescendEdge(int32_t level, int64_t pageNo, bool leftmost) {
  // Follows child 0 or the last child down to the leaf. FPathPos is set only on inner levels, for
  // ClimbNext and ClimbPrev to read later; the leaf position is kept by the caller.
  for (;; ++level) {
    LoadOnPath(level, pageNo);
    if (level == FHeader.height - 1) return;
    const int32_t k = leftmost ? 0 : Count(*FPath[level]);
    FPathPos[level] = k;
    pageNo = ChildAt(*FPath[level], k);
  }
}

bool TVdbBTree::ClimbNext(int32_t& level, int32_t& index) {
  // After the last item of a subtree, the next item is the separator in the deepest ancestor whose
  // recorded child position k is below its count, namely item k. Returns false when every ancestor
  // was left through its last child.
  for (int32_t l = FHeader.height - 2; l >= 0; --l) {
    if (FPathPos[l] < Count(*FPath[l])) {
      level = l;
      index = FPathPos[l];
      return true;
    }
  }
  return false;
}

bool TVdbBTree::ClimbPrev(int32_t& level, int32_t& index) {
  // Mirror of ClimbNext: the deepest ancestor entered through child k > 0 gives item k − 1.
  for (int32_t l = FHeader.height - 2; l >= 0; --l) {
    if (FPathPos[l] > 0) {
      level = l;
      index = FPathPos[l] - 1;
      return true;
    }
  }
  return false;
}

bool TVdbBTree::StepNext(int32_t& level, int32_t& index) {
  // Moves (level, index) to the successor in order. From an inner item, the successor is the first
  // item of the leftmost leaf under child index + 1; setting FPathPos first makes a later climb
  // resume after this item. An empty leaf falls through to climbing.
  const int32_t leaf = FHeader.height - 1;
  if (level < leaf) {
    FPathPos[level] = index + 1;
    DescendEdge(level + 1, ChildAt(*FPath[level], index + 1), true);
    level = leaf;
    index = 0;
    return Count(*FPath[leaf]) > 0 || ClimbNext(level, index);
  }
  if (index + 1 < Count(*FPath[leaf])) {
    ++index;
    return true;
  }
  return ClimbNext(level, index);
}

bool TVdbBTree::StepPrev(int32_t& level, int32_t& index) {
  // Mirror of StepNext: from an inner item, the predecessor is the last item of the rightmost leaf
  // under child index, and FPathPos[level] = index lets ClimbPrev go on to index − 1.
  const int32_t leaf = FHeader.height - 1;
  if (level < leaf) {
    FPathPos[level] = index;
    DescendEdge(level + 1, ChildAt(*FPath[level], index), false);
    level = leaf;
    index = Count(*FPath[leaf]) - 1;
    return index >= 0 || ClimbPrev(level, index);
  }
  if (index > 0) {
    --index;
    return true;
  }
  return ClimbPrev(level, index);
}

bool TVdbBTree::First(int32_t& level, int32_t& index) {
  // Positions on the smallest item; returns false when the tree holds none, as with an empty root
  // after every item was deleted.
  DescendEdge(0, 1, true);
  level = FHeader.height - 1;
  index = 0;
  return Count(*FPath[level]) > 0 || ClimbNext(level, index);
}

int TVdbBTree::CopyOut(int32_t level, int32_t index, std::span<uint8_t> out, int32_t& outSize) {
  const std::span<const uint8_t> key = KeyAt(*FPath[level], index);
  // outSize reports the full key size while at most out.size() bytes are copied, so a caller can
  // spot a short buffer.
  outSize = static_cast<int32_t>(key.size());
  const size_t count = std::min(key.size(), out.size());
  if (count > 0) std::memmove(out.data(), key.data(), count);
  return frFound;
}

// Lifecycle.

int32_t TVdbBTree::PageSizeRule(int32_t version, int32_t keySize, int32_t maxPageSize) {
  // Doubles from 4096, first until the page exceeds w + 8 bytes, then until pageSize / w + 1
  // reaches 40, each time only while the doubled size stays within maxPageSize. Example: wide
  // version with 200-byte keys, so w is 204: 4096 already exceeds 212, 4096 / 204 + 1 is 21, so it
  // doubles to 8192, where 40 + 1 is at least 40.
  const int64_t w = int64_t{keySize} + (IsNarrow(version) ? 6 : 4);
  int64_t pageSize = 4096;
  while (pageSize < w + 8 && pageSize * 2 <= maxPageSize) pageSize *= 2;
  while (pageSize / w + 1 < 40 && pageSize * 2 <= maxPageSize) pageSize *= 2;
  return static_cast<int32_t>(pageSize);
}

// The unnamed count argument does not affect the result.
int32_t TVdbBTree::CalcPageSize(int32_t version, int32_t maxKeySize, int64_t) const {
  return PageSizeRule(version, maxKeySize, MaxPageSizeFor(version));
}

int32_t TVdbBTree::CalcCapacity() {
  CheckOpen();
  LoadHeader();
  return FHeader.capacity;
}

std::unique_ptr<TVdbTreeBase> TVdbBTree::Clone(TVdbClientStorage& storage) const {
  // Builds an unopened tree with the same offset, version and key size over another storage.
  return std::make_unique<TVdbBTree>(storage, FOffset, FVersion, FNewKeySize);
}

// Writes the header of an empty tree (height 0, no pages) to page 0 and flushes, then opens it
// like an existing tree. The page size must match the storage's, leave room for the header at
// FOffset and allow an order of at least 1.
void TVdbBTree::New(int32_t pageSize, const TVdbItemOrder& order) {
  Close();
  FTreeError = teNone;
  const int32_t n = OrderFor(FVersion, pageSize, FNewKeySize);
  const int32_t itemSize = FNewKeySize + FPageNoSize;
  if (!IsPowerOfTwo(pageSize) || pageSize < kMinPageSize || pageSize > MaxPageSizeFor(FVersion) ||
      pageSize != FStorage.PageSize() || FOffset < 0 || FOffset + HeaderSize() > pageSize ||
      n < 1 || itemSize > 0xFFFF) {
    Fail(teInvalidPageSize,
         kx::Format(u"A tree of \"%s\" cannot have %d-byte pages for %d-byte keys (storage %d, "
                    u"header at %d)",
                    {FStorage.Name(), pageSize, FNewKeySize, FStorage.PageSize(), FOffset}));
  }
  FHeaderSite = FStorage.NewPage(0);
  FHeader = THeader{pageSize, FNewKeySize, itemSize, 0, 0, n, 2 * n, 0};
  StoreHeader();
  if (IsNarrow(FVersion) && KeepsFreeList()) StoreLegacyFreeHead(0);
  FHeaderSite.reset();
  FStorage.Flush();
  Open(order);
}

// Creates one page site per path level plus two work sites, and sizes FPending, FUp and FPrevious
// from the header. Any failure closes again before rethrowing. The order is kept by pointer, so it
// must outlive the open tree.
void TVdbBTree::Open(const TVdbItemOrder& order) {
  Close();
  FTreeError = teNone;
  try {
    if (FOffset < 0 || FOffset + HeaderSize() > FStorage.PageSize()) {
      Fail(teInvalidPageSize, kx::Format(u"The tree header of \"%s\" at %d lies outside page 0",
                                         {FStorage.Name(), FOffset}));
    }
    FHeaderSite = FStorage.ReadPage(0);
    LoadHeader();
    CheckHeaderAgainstFile();
    for (auto& site : FPath) site = FStorage.CreatePageSite();
    FWork = FStorage.CreatePageSite();
    FWork2 = FStorage.CreatePageSite();
    FPending.assign(static_cast<size_t>(FHeader.itemSize), 0);
    FUp.assign(static_cast<size_t>(FHeader.itemSize), 0);
    FPrevious.assign(static_cast<size_t>(FHeader.keySize), 0);
  } catch (...) {
    Close();
    throw;
  }
  FOrder = &order;
}

// Loads each tree page once through FWork, in page order, then drops it.
void TVdbBTree::Preload() {
  BeginPageWork();
  for (int64_t pageNo = 1; pageNo <= FHeader.pageCount; ++pageNo) FWork->LoadPage(pageNo);
  FWork->UnloadPage();
}

void TVdbBTree::Flush() {
  CheckOpen();
  FStorage.Flush();
  BeginPageWork();
  const int64_t pages = FHeader.pageCount + 1;
  // Trims the storage to page 0 plus the counted tree pages when it holds more; a failing trim
  // leaves tePageCountNotWritten in FTreeError.
  if (FStorage.PageCount() <= pages) return;
  try {
    FStorage.SetPageCount(pages);
    FStorage.Flush();
  } catch (...) {
    FTreeError = tePageCountNotWritten;
    throw;
  }
}

void TVdbBTree::Undo() {
  CheckOpen();
  // Pages are dropped from every site before the storage discards its changes, so no site keeps
  // stale content; the header is then read back from the restored page 0.
  for (auto& site : FPath) site->UnloadPage();
  FWork->UnloadPage();
  FWork2->UnloadPage();
  FStorage.Undo();
  LoadHeader();
  CheckHeaderAgainstFile();
}

void TVdbBTree::Update() {
  CheckOpen();
  // Follows the same order as Undo, with Invalidate in place of Undo.
  for (auto& site : FPath) site->UnloadPage();
  FWork->UnloadPage();
  FWork2->UnloadPage();
  FStorage.Invalidate();
  LoadHeader();
  CheckHeaderAgainstFile();
}

void TVdbBTree::UpdateDir() {
  CheckOpen();
  FStorage.UpdateDir();
}

void TVdbBTree::Close() {
  // Resetting already empty sites changes nothing, so Close may run on a closed tree.
  FOrder = nullptr;
  for (auto& site : FPath) site.reset();
  FWork.reset();
  FWork2.reset();
  FHeaderSite.reset();
}

// Properties.

int32_t TVdbBTree::Height() {
  CheckOpen();
  LoadHeader();
  return FHeader.height;
}

int64_t TVdbBTree::ItemCount() {
  // Counts by walking every item through Check, so the cost grows with the tree.
  int64_t items = 0;
  int64_t wrongSort = 0;
  Check(items, wrongSort);
  return items;
}

int64_t TVdbBTree::Size() {
  CheckOpen();
  LoadHeader();
  // Counts page 0 as well as the tree pages.
  return (FHeader.pageCount + 1) * FHeader.pageSize;
}

int32_t TVdbBTree::PageSize() {
  CheckOpen();
  LoadHeader();
  return FHeader.pageSize;
}

int32_t TVdbBTree::KeySize() {
  CheckOpen();
  LoadHeader();
  return FHeader.keySize;
}

int32_t TVdbBTree::Order() {
  CheckOpen();
  LoadHeader();
  return FHeader.order;
}

int64_t TVdbBTree::PageCount() {
  CheckOpen();
  LoadHeader();
  return FHeader.pageCount;
}

int64_t TVdbBTree::FreePageNo() {
  BeginPageWork();
  return ReadFreeHead();
}

// Navigation.

int TVdbBTree::FindFirst(std::span<uint8_t> out, int32_t& outSize) {
  BeginPageWork();
  outSize = 0;
  int32_t level = 0;
  int32_t index = 0;
  // Height 0 means a tree with no pages at all, as after New or Clear.
  if (FHeader.height == 0 || !First(level, index)) return frNone;
  return CopyOut(level, index, out, outSize);
}

int TVdbBTree::FindLast(std::span<uint8_t> out, int32_t& outSize) {
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNone;
  // Goes to the rightmost leaf and its last item; an empty leaf falls back to ClimbPrev.
  DescendEdge(0, 1, false);
  int32_t level = FHeader.height - 1;
  int32_t index = Count(*FPath[level]) - 1;
  if (index < 0 && !ClimbPrev(level, index)) return frNone;
  return CopyOut(level, index, out, outSize);
}

// Finds the item equal to item and steps one place in order. Returns frNotInTree when item itself
// is absent and frNone when it is the last item (forward) or the first (backward).
int TVdbBTree::FindNeighbour(std::span<const uint8_t> item, std::span<uint8_t> out,
                             int32_t& outSize, bool forward) {
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNotInTree;
  const THit hit = Descend(item);
  if (!hit.exact) return frNotInTree;
  int32_t level = hit.level;
  int32_t index = hit.index;
  if (!(forward ? StepNext(level, index) : StepPrev(level, index))) return frNone;
  return CopyOut(level, index, out, outSize);
}

int TVdbBTree::FindNext(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) {
  return FindNeighbour(item, out, outSize, true);
}

int TVdbBTree::FindPrev(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) {
  return FindNeighbour(item, out, outSize, false);
}

// Returns the first item not less than item: the exact match if present, else the next item in
// order; frNone when every item is smaller.
int TVdbBTree::Find(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) {
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNone;
  const THit hit = Descend(item);
  int32_t level = hit.level;
  int32_t index = hit.index;
  // Without a hit the search ends in a leaf, before the first greater item of that leaf or,
  // past its end, before the item of the nearest ancestor it descended left of.
  if (!hit.exact && index >= Count(*FPath[level]) && !ClimbNext(level, index)) return frNone;
  return CopyOut(level, index, out, outSize);
}

// Walks all items in order, counting them and also counting each item that is not strictly greater
// than the one before it, so duplicates count as wrongly sorted. FPrevious carries the prior key
// between steps.
void TVdbBTree::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  BeginPageWork();
  itemCount = 0;
  wrongSortCount = 0;
  int32_t level = 0;
  int32_t index = 0;
  if (FHeader.height == 0 || !First(level, index)) return;
  do {
    const std::span<const uint8_t> key = KeyAt(*FPath[level], index);
    if (itemCount > 0 && FOrder->Compare(FPrevious, key) >= 0) ++wrongSortCount;
    std::memcpy(FPrevious.data(), key.data(), key.size());
    ++itemCount;
  } while (StepNext(level, index));
}

// Returns the 1-based position item would take, one more than the number of smaller items. Up to
// kExactSequencePages pages it counts by walking; larger trees scale the root position, treating
// each page as holding 1.5 × order items.
int64_t TVdbBTree::CalcItemSequenceNo(std::span<const uint8_t> item) {
  BeginPageWork();
  if (FHeader.height == 0) return 1;
  if (FHeader.pageCount <= kExactSequencePages) {
    int64_t rank = 1;
    int32_t level = 0;
    int32_t index = 0;
    if (!First(level, index)) return rank;
    do {
      if (FOrder->Compare(KeyAt(*FPath[level], index), item) >= 0) return rank;
      ++rank;
    } while (StepNext(level, index));
    return rank;
  }
  // Only the root position FPathPos[0] is used from this descent.
  Descend(item);
  const int32_t rootCount = Count(*FPath[0]);
  if (rootCount == 0) return 1;
  // Example: 2000 pages, order 127, and a descent through root child 3 of 6 keys: 2000 × 1.5 × 127
  // × 3 / 6 is 190500, so the result is 190501.
  const double estimate =
      static_cast<double>(FHeader.pageCount) * 1.5 * FHeader.order * FPathPos[0] / rootCount;
  return std::max<int64_t>(1, std::llround(estimate) + 1);
}

// Changes.

int64_t TVdbBTree::AllocatePage(TVdbStoragePageSite& site, int32_t level) {
  // Takes the free-list head if there is one, else appends page pageCount + 1; either way the page
  // comes back loaded in site and zeroed. A reused page is checked against the path down to level,
  // so a damaged list cannot hand out a page in use.
  const int64_t freeNo = ReadFreeHead();
  int64_t pageNo = 0;
  if (freeNo != 0) {
    for (int32_t above = 0; above <= level; ++above) {
      if (FPath[above]->PageNo() == freeNo) Damaged(freeNo, u"the free list names a tree page");
    }
    site.LoadPage(freeNo);
    const uint8_t* bytes = site.Memory();
    // Free pages store the next free page negated in their first child slot, read back as signed,
    // with 0 ending the list; a free page must also count 0 items and must not link to itself.
    const int64_t link = FPageNoSize == 4 ? static_cast<int32_t>(LoadLE32(bytes))
                                          : static_cast<int16_t>(LoadLE16(bytes));
    const int64_t next = -link;
    if (LoadLE16(bytes + FPageNoSize) != 0 || next < 0 || next > FHeader.pageCount ||
        next == freeNo) {
      Damaged(freeNo, kx::Format(u"a free page links to %d", {next}));
    }
    StoreFreeHead(next);
    pageNo = freeNo;
  } else {
    if (FHeader.pageCount >= MaxPageCountFor(FVersion)) {
      VdbRaise(kCapacityReached, {FStorage.Name()});
    }
    pageNo = ++FHeader.pageCount;
    StoreHeader();
    site.InitPage(pageNo);
  }
  // Zeroing clears the free link and count left on a reused page.
  std::memset(Writable(site), 0, static_cast<size_t>(FHeader.pageSize));
  return pageNo;
}

// Empties the page and, with a free list, pushes it onto the head by storing the negated old head
// in its first child slot. Without a free list the page stays counted in the header, empty.
void TVdbBTree::FreePage(TVdbStoragePageSite& site) {
  SetCount(site, 0);
  if (!KeepsFreeList()) return;
  const int64_t head = ReadFreeHead();
  uint8_t* bytes = Writable(site);
  if (FPageNoSize == 4) {
    StoreLE32(bytes, static_cast<uint32_t>(-static_cast<int32_t>(head)));
  } else {
    StoreLE16(bytes, static_cast<uint16_t>(-static_cast<int16_t>(head)));
  }
  StoreFreeHead(site.PageNo());
}

// Returns false when an equal key is already present. FPending is built as a zero child number
// followed by the key, the form an item takes in a leaf.
bool TVdbBTree::Insert(std::span<const uint8_t> item) {
  BeginPageWork();
  if (item.size() != static_cast<size_t>(FHeader.keySize)) {
    VdbRaise(kItemTooLarge, {kx::Format(u"an item of %d bytes; the index \"%s\" takes %d",
                                        {item.size(), FStorage.Name(), FHeader.keySize})});
  }
  std::memset(FPending.data(), 0, static_cast<size_t>(FPageNoSize));
  std::memcpy(FPending.data() + FPageNoSize, item.data(), item.size());
  if (FHeader.height == 0) {
    // Pages a cleared tree left behind are not reused: the tree starts over at page 1.
    FHeader.height = 1;
    FHeader.pageCount = 1;
    FHeader.freePageNo = 0;
    StoreHeader();
    if (IsNarrow(FVersion) && KeepsFreeList()) StoreLegacyFreeHead(0);
    TVdbStoragePageSite& root = *FPath[0];
    root.InitPage(1);
    uint8_t* bytes = Writable(root);
    std::memset(bytes, 0, static_cast<size_t>(FHeader.pageSize));
    std::memcpy(ItemAt(root, 0), FPending.data(), FPending.size());
    SetCount(root, 1);
    return true;
  }
  const THit hit = Descend(item);
  if (hit.exact) return false;
  // A split of every page up to a root at the deepest level the path holds would need one
  // level more: refuse before anything changes.
  if (FHeader.height == kMaxHeight) {
    bool allFull = true;
    for (int32_t level = 0; level < FHeader.height && allFull; ++level) {
      allFull = Count(*FPath[level]) == FHeader.capacity;
    }
    if (allFull) VdbRaise(kCapacityReached, {FStorage.Name()});
  }
  InsertPending(FHeader.height - 1, hit.index);
  return true;
}

// Inserts FPending at index and, while pages are full, splits upward. Each split leaves the risen
// item in FUp, which becomes the pending item for the parent at the position FPathPos recorded;
// inserting it there places the new right page just right of the split page.
void TVdbBTree::InsertPending(int32_t level, int32_t index) {
  const int32_t size = FHeader.itemSize;
  const int32_t n = FHeader.order;
  for (;;) {
    TVdbStoragePageSite& page = *FPath[level];
    const int32_t count = Count(page);
    if (count < FHeader.capacity) {
      Writable(page);
      uint8_t* at = ItemAt(page, index);
      std::memmove(at + size, at, static_cast<size_t>(count - index) * size);
      std::memcpy(at, FPending.data(), static_cast<size_t>(size));
      SetCount(page, count + 1);
      return;
    }
    // The page holds 2n items; with the pending one that makes 2n + 1, of which the middle
    // one moves up and n stay on either side.
    const int64_t rightNo = AllocatePage(*FWork, level);
    TVdbStoragePageSite& right = *FWork;
    Writable(page);
    // Example with order 2 and the full page 10, 20, 30, 40: inserting 25 (index 2) sends 25 up
    // with 10, 20 left and 30, 40 right; inserting 35 (index 3) sends 30 up with 35, 40 on the
    // right.
    if (index > n) {
      const int32_t before = index - n - 1;
      std::memcpy(FUp.data(), ItemAt(page, n), static_cast<size_t>(size));
      std::memcpy(ItemAt(right, 0), ItemAt(page, n + 1), static_cast<size_t>(before) * size);
      std::memcpy(ItemAt(right, before), FPending.data(), static_cast<size_t>(size));
      std::memcpy(ItemAt(right, before + 1), ItemAt(page, index),
                  static_cast<size_t>(2 * n - index) * size);
    } else if (index == n) {
      std::memcpy(FUp.data(), FPending.data(), static_cast<size_t>(size));
      std::memcpy(ItemAt(right, 0), ItemAt(page, n), static_cast<size_t>(n) * size);
    } else {
      std::memcpy(FUp.data(), ItemAt(page, n - 1), static_cast<size_t>(size));
      std::memcpy(ItemAt(right, 0), ItemAt(page, n), static_cast<size_t>(n) * size);
      std::memmove(ItemAt(page, index + 1), ItemAt(page, index),
                   static_cast<size_t>(n - 1 - index) * size);
      std::memcpy(ItemAt(page, index), FPending.data(), static_cast<size_t>(size));
    }
    SetCount(page, n);
    SetCount(right, n);
    // The right page starts with the child of the item that moves up; that item now leads
    // to the right page.
    SetChild(right, 0, LoadPageNo(FUp.data()));
    StorePageNo(FUp.data(), static_cast<uint32_t>(rightNo));
    // Splitting the root needs a new level above it, which GrowRoot builds from FUp.
    if (level == 0) {
      GrowRoot();
      return;
    }
    // The risen item becomes the pending one; swapping keeps both buffers at item size.
    FPending.swap(FUp);
    --level;
    index = FPathPos[level];
  }
}

void TVdbBTree::GrowRoot() {
  // The root keeps page 1: its content moves to a new page, and page 1 becomes the root
  // above it and the split's right page.
  TVdbStoragePageSite& root = *FPath[0];
  // FWork still holds the split's right page, so the copy goes to FWork2.
  const int64_t copyNo = AllocatePage(*FWork2, 0);
  std::memcpy(Writable(*FWork2), root.Memory(), static_cast<size_t>(FHeader.pageSize));
  Writable(root);
  SetChild(root, 0, static_cast<uint32_t>(copyNo));
  std::memcpy(ItemAt(root, 0), FUp.data(), FUp.size());
  SetCount(root, 1);
  ++FHeader.height;
  StoreHeader();
}

// Removes the key equal to item, returning false when it is absent, then repairs underfull pages
// from the leaf upward and lowers an emptied root.
bool TVdbBTree::Delete(std::span<const uint8_t> item) {
  BeginPageWork();
  if (FHeader.height == 0) return false;
  const THit hit = Descend(item);
  if (!hit.exact) return false;
  const int32_t leaf = FHeader.height - 1;
  int32_t index = hit.index;
  if (hit.level < leaf) {
    // An inner item takes the key of its successor, the first item of the leftmost leaf of
    // its right subtree, and keeps its own child; the successor leaves its leaf.
    TVdbStoragePageSite& inner = *FPath[hit.level];
    // FPathPos must name child index + 1 so that FixUnderflow finds the successor's leaf under the
    // right separator.
    FPathPos[hit.level] = index + 1;
    DescendEdge(hit.level + 1, ChildAt(inner, index + 1), true);
    // An empty leaf under an inner item is refused before any page changes.
    if (Count(*FPath[leaf]) == 0) VdbRaise(kCannotDelete, {FStorage.Name()});
    Writable(inner);
    std::memcpy(ItemAt(inner, index) + FPageNoSize, KeyAt(*FPath[leaf], 0).data(),
                static_cast<size_t>(FHeader.keySize));
    index = 0;
  }
  TVdbStoragePageSite& page = *FPath[leaf];
  const int32_t count = Count(page);
  Writable(page);
  std::memmove(ItemAt(page, index), ItemAt(page, index + 1),
               static_cast<size_t>(count - index - 1) * FHeader.itemSize);
  SetCount(page, count - 1);
  FixUnderflow(leaf);
  ShrinkRoot();
  return true;
}

// Repairs pages below order n from level upward, using FPathPos for each page's child position k
// in its parent. A merge removes a separator from the parent, which may leave it underfull in
// turn, so the loop goes one level up; a rotation keeps the parent's count and ends the loop. The
// root, at level 0, may hold fewer.
void TVdbBTree::FixUnderflow(int32_t level) {
  const int32_t n = FHeader.order;
  const int32_t size = FHeader.itemSize;
  const size_t keySize = static_cast<size_t>(FHeader.keySize);
  while (level > 0) {
    TVdbStoragePageSite& page = *FPath[level];
    if (Count(page) >= n) return;
    TVdbStoragePageSite& parent = *FPath[level - 1];
    const int32_t parentCount = Count(parent);
    const int32_t k = FPathPos[level - 1];
    if (parentCount == 0 || k > parentCount) {
      Damaged(parent.PageNo(), u"an underfull child has no sibling");
    }
    // The right sibling for the leftmost child, otherwise the left one.
    const bool rightSibling = k == 0;
    const int32_t separator = rightSibling ? 0 : k - 1;
    LoadWork(*FWork, ChildAt(parent, rightSibling ? 1 : k - 1), level);
    TVdbStoragePageSite& left = rightSibling ? page : *FWork;
    TVdbStoragePageSite& right = rightSibling ? *FWork : page;
    const int32_t leftCount = Count(left);
    const int32_t rightCount = Count(right);
    Writable(left);
    Writable(right);
    Writable(parent);
    uint8_t* separatorItem = ItemAt(parent, separator);
    // With the page at n − 1 items and a sibling of at least n, the sum is below 2n only for a
    // sibling of exactly n, and the merged page then holds n − 1 + 1 + n = 2n. Example with order
    // 2: one item plus a sibling of 2 merges into 4, while a sibling of 3 rotates.
    if (leftCount + rightCount < 2 * n) {
      // Merge: the separator comes down with the right page's leftmost child, followed by
      // the right page's items.
      uint8_t* end = ItemAt(left, leftCount);
      StorePageNo(end, static_cast<uint32_t>(ChildAt(right, 0)));
      std::memcpy(end + FPageNoSize, separatorItem + FPageNoSize, keySize);
      std::memcpy(ItemAt(left, leftCount + 1), ItemAt(right, 0),
                  static_cast<size_t>(rightCount) * size);
      SetCount(left, leftCount + 1 + rightCount);
      std::memmove(separatorItem, separatorItem + size,
                   static_cast<size_t>(parentCount - separator - 1) * size);
      // Removing the separator drops its child number, which named the right page; the left page
      // stays reachable through the entry before it.
      SetCount(parent, parentCount - 1);
      FreePage(right);
      --level;
      continue;
    }
    // Rotation: one item moves from the sibling through the parent.
    if (rightSibling) {
      uint8_t* end = ItemAt(left, leftCount);
      StorePageNo(end, static_cast<uint32_t>(ChildAt(right, 0)));
      std::memcpy(end + FPageNoSize, separatorItem + FPageNoSize, keySize);
      SetCount(left, leftCount + 1);
      std::memcpy(separatorItem + FPageNoSize, KeyAt(right, 0).data(), keySize);
      SetChild(right, 0, static_cast<uint32_t>(ChildAt(right, 1)));
      std::memmove(ItemAt(right, 0), ItemAt(right, 1), static_cast<size_t>(rightCount - 1) * size);
      SetCount(right, rightCount - 1);
    } else {
      // Left sibling: the separator comes down to the front of the right page, carrying the right
      // page's old first child; the left page's last child becomes the right page's first child,
      // and its last key goes up.
      std::memmove(ItemAt(right, 1), ItemAt(right, 0), static_cast<size_t>(rightCount) * size);
      uint8_t* front = ItemAt(right, 0);
      StorePageNo(front, static_cast<uint32_t>(ChildAt(right, 0)));
      std::memcpy(front + FPageNoSize, separatorItem + FPageNoSize, keySize);
      SetChild(right, 0, static_cast<uint32_t>(ChildAt(left, leftCount)));
      std::memcpy(separatorItem + FPageNoSize, KeyAt(left, leftCount - 1).data(), keySize);
      SetCount(left, leftCount - 1);
      SetCount(right, rightCount + 1);
    }
    return;
  }
}

// Page 1 stays the root: while it is empty above the leaf level, its only child's content is
// copied into it and the child is freed, lowering the height. An empty root at height 1 is kept.
void TVdbBTree::ShrinkRoot() {
  TVdbStoragePageSite& root = *FPath[0];
  while (FHeader.height > 1 && Count(root) == 0) {
    LoadWork(*FWork, ChildAt(root, 0), 0);
    std::memcpy(Writable(root), FWork->Memory(), static_cast<size_t>(FHeader.pageSize));
    FreePage(*FWork);
    --FHeader.height;
    StoreHeader();
  }
}

void TVdbBTree::Clear() {
  // Drops every loaded page, then writes a header with no pages and cuts the storage back to page
  // 0 alone.
  BeginPageWork();
  for (auto& site : FPath) site->UnloadPage();
  FWork->UnloadPage();
  FWork2->UnloadPage();
  FHeader.height = 0;
  FHeader.pageCount = 0;
  FHeader.freePageNo = 0;
  StoreHeader();
  if (IsNarrow(FVersion) && KeepsFreeList()) StoreLegacyFreeHead(0);
  FStorage.SetPageCount(1);
}

}  // namespace vdb
