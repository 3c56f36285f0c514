/*
 * Keeps a B+-tree of variable-length byte items in paged storage, with its header at FOffset in
 * page 0 and its pages from FFirstPageNo on. Each public page operation starts with BeginPageWork,
 * which reloads and checks the header. Descend then walks from the root through the inner-page
 * objects in FPages, level 0 being the root, and records in FPathIndex the child index taken at
 * each level, ending in FLeaf. Leaf-to-leaf steps climb and re-descend that path. Insert splits
 * full pages upwards through InsertAt, while Delete merges thin pages through Rebalance and
 * ShrinkRoot, and each header change is stored at once.
 */
#include "storage/index/bplus_tree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/os/format.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_site.h"

namespace vdb {

namespace {
// Header fields, relative to the tree's offset in page 0.
constexpr int32_t kPageCountAt = 0;
// Height is the only 16-bit field, which is why the root field starts at 6; every other field is
// 32 bits.
constexpr int32_t kHeightAt = 4;
constexpr int32_t kRootAt = 6;
constexpr int32_t kFreePageAt = 10;
constexpr int32_t kPageSizeAt = 14;
constexpr int32_t kItemCountAt = 18;

// Page numbers and counts are stored in 32 bits and read as non-negative signed values.
constexpr int64_t kMaxPageCount = INT32_MAX;
// The item count is checked against this before each insert, so it never passes the signed 32-bit
// range it is stored in.
constexpr int64_t kMaxItemCount = INT32_MAX;

// A leaf below this fill, and an inner page below the other, is merged with a neighbour when
// the two fit one page.
constexpr int32_t kLeafMergeFill = 30;
// Rebalance also uses this to decide whether a parent that lost an entry is rebalanced in turn.
constexpr int32_t kInnerMergeFill = 50;

// Up to this many pages CalcItemSequenceNo counts; above it estimates.
constexpr int64_t kExactSequencePages = 1000;

// The engine errors Insert raises.
constexpr int kItemTooLarge = 11;
constexpr int kCapacityReached = 171;

// A power of two has one bit set, so p & (p - 1) is zero: 4096 & 4095 == 0, while 6144 & 6143 !=
// 0.
bool IsUsablePageSize(int64_t pageSize) {
  return pageSize >= TVdbBPlusTree::kMinPageSize && pageSize <= TVdbBPlusTree::kMaxPageSize &&
         (pageSize & (pageSize - 1)) == 0;
}
}  // namespace

// firstPageNo stays between 1 and kMaxPageCount - 1: page 0 holds the header, and an empty tree's
// page count equals firstPageNo, which LoadHeader requires not to exceed kMaxPageCount.
TVdbBPlusTree::TVdbBPlusTree(TVdbClientStorage& storage, int32_t offset, int64_t firstPageNo)
    : TVdbTreeBase(storage, offset), FFirstPageNo(firstPageNo) {
  if (firstPageNo < 1 || firstPageNo >= kMaxPageCount) {
    throw std::invalid_argument("TVdbBPlusTree: the first tree page must lie after page 0");
  }
}

// Close releases every page object and page site before the borrowed storage can go away.
TVdbBPlusTree::~TVdbBPlusTree() {
  Close();
}

// Header.

[[noreturn]] void TVdbBPlusTree::Fail(TVdbTreeError code, std::u16string message) {
  // FTreeError is the variable every page object was built with, so the tree and its pages report
  // faults through one code.
  FTreeError = code;
  throw EVdbTree(code, std::move(message));
}

void TVdbBPlusTree::CheckOpen() {
  if (!IsOpen()) {
    Fail(tePageNotRead, kx::Format(u"The tree of \"%s\" is not open", {FStorage.Name()}));
  }
}

// Copies the header out of page 0 and checks each field into a local copy. FHeader is replaced
// only after all checks pass, so a failing header leaves the previous values in place.
void TVdbBPlusTree::LoadHeader() {
  // Whatever follows may move the leaf and the path.
  FWalkPosition = -1;
  uint8_t raw[kHeaderSize];
  FHeaderPageSite->CopyTo(FOffset, raw, 0, kHeaderSize);
  THeader header;
  header.pageCount = LoadLE32(raw + kPageCountAt);
  header.height = LoadLE16(raw + kHeightAt);
  header.rootPageNo = LoadLE32(raw + kRootAt);
  header.freePageNo = LoadLE32(raw + kFreePageAt);
  // Read into 64 bits so that a huge stored value stays positive and is rejected by the size check
  // rather than wrapping.
  const int64_t pageSize = LoadLE32(raw + kPageSizeAt);
  header.itemCount = static_cast<int32_t>(LoadLE32(raw + kItemCountAt));

  const std::u16string& name = FStorage.Name();
  if (!IsUsablePageSize(pageSize) || FOffset + kHeaderSize > pageSize) {
    Fail(teInvalidPageSize,
         kx::Format(u"The tree header of \"%s\" gives the invalid page size %d", {name, pageSize}));
  }
  header.pageSize = static_cast<int32_t>(pageSize);
  auto damaged = [&](TVdbTreeError code, std::u16string_view what) {
    Fail(code, kx::Format(u"The tree header of \"%s\" is damaged: %s", {name, what}));
  };
  // An empty tree has exactly FFirstPageNo pages, as New writes it, so fewer means damage.
  if (header.pageCount < FFirstPageNo || header.pageCount > kMaxPageCount) {
    damaged(teOutsidePage, kx::Format(u"page count %d", {header.pageCount}));
  }
  // Height and root are zero together: height 0 is the empty tree with no root page.
  if (header.height > kMaxHeight || (header.height == 0) != (header.rootPageNo == 0)) {
    damaged(teOutsidePage,
            kx::Format(u"height %d with root page %d", {header.height, header.rootPageNo}));
  }
  if (header.rootPageNo != 0 &&
      (header.rootPageNo < FFirstPageNo || header.rootPageNo >= header.pageCount)) {
    damaged(tePageNotRead,
            kx::Format(u"root page %d of %d pages", {header.rootPageNo, header.pageCount}));
  }
  if (header.freePageNo != 0 &&
      (header.freePageNo < FFirstPageNo || header.freePageNo >= header.pageCount)) {
    damaged(tePageNotRead,
            kx::Format(u"free page %d of %d pages", {header.freePageNo, header.pageCount}));
  }
  // Only a tree with pages can hold items.
  if (header.itemCount < 0 || (header.height == 0 && header.itemCount != 0)) {
    damaged(teOutsidePage,
            kx::Format(u"item count %d at height %d", {header.itemCount, header.height}));
  }
  FHeader = header;
}

// Every operation that reads or writes pages begins here, so it sees the current header, and the
// tree's page size must equal the storage's before any page is attached.
void TVdbBPlusTree::BeginPageWork() {
  CheckOpen();
  LoadHeader();
  if (FHeader.pageSize != FStorage.PageSize()) {
    Fail(teInvalidPageSize, kx::Format(u"The tree of \"%s\" has %d-byte pages, the storage %d",
                                       {FStorage.Name(), FHeader.pageSize, FStorage.PageSize()}));
  }
}

// The file must hold every page the header counts: 100 pages of 4096 bytes need at least 409600
// bytes.
void TVdbBPlusTree::CheckHeaderAgainstFile() {
  if (FHeader.pageCount * FHeader.pageSize > FStorage.Size()) {
    Fail(tePageNotRead,
         kx::Format(u"The tree header of \"%s\" counts %d pages of %d bytes; the file has %d bytes",
                    {FStorage.Name(), FHeader.pageCount, FHeader.pageSize, FStorage.Size()}));
  }
}

// Writes all six fields back little-endian at FOffset; callers store after each change to FHeader
// so page 0 follows the pages.
void TVdbBPlusTree::StoreHeader() {
  uint8_t raw[kHeaderSize];
  StoreLE32(raw + kPageCountAt, static_cast<uint32_t>(FHeader.pageCount));
  StoreLE16(raw + kHeightAt, static_cast<uint16_t>(FHeader.height));
  StoreLE32(raw + kRootAt, static_cast<uint32_t>(FHeader.rootPageNo));
  StoreLE32(raw + kFreePageAt, static_cast<uint32_t>(FHeader.freePageNo));
  StoreLE32(raw + kPageSizeAt, static_cast<uint32_t>(FHeader.pageSize));
  StoreLE32(raw + kItemCountAt, static_cast<uint32_t>(FHeader.itemCount));
  FHeaderPageSite->CopyFrom(raw, 0, FOffset, kHeaderSize);
}

// Lifecycle.

int32_t TVdbBPlusTree::CalcPageSize(int32_t, int32_t maxKeySize, int64_t) const {
  int32_t pageSize = kDefaultPageSize;
  while (pageSize < kMaxPageSize && MaxItemSizeFor(pageSize) < maxKeySize) pageSize *= 2;
  return pageSize;
}

// How many 4-byte items one leaf takes, each costing 4 bytes plus a 2-byte slot after the 8-byte
// header and the 2-byte count: 4096-byte pages give (4096 - 8 - 2) / 6 = 681.
int32_t TVdbBPlusTree::CalcCapacity() {
  const int32_t slot = 2;
  return (PageSize() - TVdbBPlusLeafPage::kItemOffset - slot) / (4 + slot);
}

// The clone shares the offset, first page and order-check setting but is not opened; its caller
// must call Open or New on it.
std::unique_ptr<TVdbTreeBase> TVdbBPlusTree::Clone(TVdbClientStorage& storage) const {
  auto clone = std::make_unique<TVdbBPlusTree>(storage, FOffset, FFirstPageNo);
  clone->SetOrderChecked(FOrderChecked);
  return clone;
}

// Closes, checks the size against the storage and the header's place, writes an empty header to a
// new page 0, flushes, and then opens the result as any existing tree would be opened.
void TVdbBPlusTree::New(int32_t pageSize, const TVdbItemOrder& order) {
  Close();
  FTreeError = teNone;
  if (!IsUsablePageSize(pageSize) || pageSize != FStorage.PageSize() || FOffset < 0 ||
      FOffset + kHeaderSize > pageSize) {
    Fail(teInvalidPageSize,
         kx::Format(u"A tree of \"%s\" cannot have %d-byte pages (storage %d, header at %d)",
                    {FStorage.Name(), pageSize, FStorage.PageSize(), FOffset}));
  }
  // The pages before the tree's first page must exist for the header's page count to hold.
  if (FStorage.PageCount() < FFirstPageNo) FStorage.NewPage(FFirstPageNo - 1);
  FHeaderPageSite = FStorage.NewPage(0);
  // An empty tree: its page count is the first tree page, with height, root, free page and item
  // count all zero.
  FHeader = THeader{FFirstPageNo, 0, 0, 0, pageSize, 0};
  StoreHeader();
  // Released so that Open reads page 0 afresh through its own site.
  FHeaderPageSite.reset();
  FStorage.Flush();
  Open(order);
}

// Either every page object is created or Close undoes the partial work; FOrder is set only after
// success and is kept as a pointer, so the order object must outlive the open tree.
void TVdbBPlusTree::Open(const TVdbItemOrder& order) {
  Close();
  FTreeError = teNone;
  try {
    if (FOffset < 0 || FOffset + kHeaderSize > FStorage.PageSize()) {
      Fail(teInvalidPageSize, kx::Format(u"The tree header of \"%s\" at %d lies outside page 0",
                                         {FStorage.Name(), FOffset}));
    }
    FHeaderPageSite = FStorage.ReadPage(0);
    LoadHeader();
    CheckHeaderAgainstFile();
    FWorkPageSite = FStorage.CreatePageSite();
    FLeaf = std::make_unique<TVdbBPlusLeafPage>(FStorage, FTreeError);
    FWorkLeaf = std::make_unique<TVdbBPlusLeafPage>(FStorage, FTreeError);
    FWorkInner = std::make_unique<TVdbBPlusInnerPage>(FStorage, FTreeError);
    FPages.reserve(10);
    FPathIndex.reserve(10);
    // A separator is at most a key from a page, so each buffer never grows past one page.
    for (std::vector<uint8_t>& separator : FSeparator) separator.reserve(FHeader.pageSize);
    // ChooseSplit pushes count + 1 sizes, and each entry costs at least a 2-byte slot, so a page
    // has at most about pageSize / 2 entries.
    FSizes.reserve(FHeader.pageSize / 2 + 2);
  } catch (...) {
    Close();
    throw;
  }
  FOrder = &order;
}

// Attaches each tree page in turn through the work site, then releases the last one.
void TVdbBPlusTree::Preload() {
  BeginPageWork();
  for (int64_t pageNo = FFirstPageNo; pageNo < FHeader.pageCount; ++pageNo) {
    FWorkPageSite->LoadPage(pageNo);
  }
  FWorkPageSite->UnloadPage();
}

// After the flush, storage pages beyond the header's page count are cut off, so the file ends
// where the tree does.
void TVdbBPlusTree::Flush() {
  CheckOpen();
  FStorage.Flush();
  LoadHeader();
  // Pages the storage holds beyond the tree (tile rounding, pages appended by a failed
  // operation) are cut off.
  if (FStorage.PageCount() <= FHeader.pageCount) return;
  try {
    FStorage.SetPageCount(FHeader.pageCount);
    FStorage.Flush();
  } catch (...) {
    // The code is recorded so the tree's error shows the trimming step failed, and the exception
    // goes on unchanged.
    FTreeError = tePageCountNotWritten;
    throw;
  }
}

// Every page object is detached before the storage rolls back, so none keeps bytes of the undone
// state; the restored header is then checked against the file.
void TVdbBPlusTree::Undo() {
  CheckOpen();
  UnloadAll();
  FStorage.Undo();
  LoadHeader();
  CheckHeaderAgainstFile();
}

// As Undo, but the storage discards its cached pages instead of rolling back.
void TVdbBPlusTree::Update() {
  CheckOpen();
  UnloadAll();
  FStorage.Invalidate();
  LoadHeader();
  CheckHeaderAgainstFile();
}

void TVdbBPlusTree::UpdateDir() {
  CheckOpen();
  FStorage.UpdateDir();
}

// Each step accepts an already empty member, so closing twice, or closing a tree that failed to
// open, does no harm.
void TVdbBPlusTree::Close() {
  FWalkPosition = -1;
  FOrder = nullptr;
  FPages.clear();
  FPathIndex.clear();
  FLeaf.reset();
  FWorkLeaf.reset();
  FWorkInner.reset();
  FWorkPageSite.reset();
  FHeaderPageSite.reset();
}

// Properties.

int32_t TVdbBPlusTree::Height() {
  // Each property reloads the header instead of trusting FHeader, so it reports what page 0 holds
  // now.
  CheckOpen();
  LoadHeader();
  return FHeader.height;
}

int64_t TVdbBPlusTree::ItemCount() {
  CheckOpen();
  LoadHeader();
  return FHeader.itemCount;
}

int64_t TVdbBPlusTree::Size() {
  CheckOpen();
  LoadHeader();
  return FHeader.pageCount * FHeader.pageSize;
}

int32_t TVdbBPlusTree::PageSize() {
  CheckOpen();
  LoadHeader();
  return FHeader.pageSize;
}

int64_t TVdbBPlusTree::PageCount() {
  CheckOpen();
  LoadHeader();
  return FHeader.pageCount;
}

int64_t TVdbBPlusTree::FreePageNo() {
  CheckOpen();
  LoadHeader();
  return FHeader.freePageNo;
}

// The path.

TVdbBPlusInnerPage& TVdbBPlusTree::InnerAt(int32_t level) {
  // Level 0 is the root; an inner page at level L is FPages[L], and the leaf level, height - 1, is
  // kept in FLeaf instead.
  return *FPages[level];
}

// A tree of height h has h - 1 inner levels, and none at height 1. The vectors only grow, so
// objects above the current height stay as spares that GrowRoot reuses.
void TVdbBPlusTree::EnsurePath(int32_t height) {
  const size_t inner = height > 1 ? static_cast<size_t>(height - 1) : 0;
  while (FPages.size() < inner) {
    FPages.push_back(std::make_unique<TVdbBPlusInnerPage>(FStorage, FTreeError));
  }
  if (FPathIndex.size() < inner) FPathIndex.resize(inner);
}

// Page 0, the pages before the tree and pages beyond the header's count are refused before the
// page object touches them.
void TVdbBPlusTree::Attach(TVdbBPlusPage& page, int64_t pageNo) {
  if (pageNo < FFirstPageNo || pageNo >= FHeader.pageCount) {
    Fail(tePageNotRead, kx::Format(u"Page %d of \"%s\" lies outside the tree (pages %d to %d)",
                                   {pageNo, FStorage.Name(), FFirstPageNo, FHeader.pageCount - 1}));
  }
  page.LoadPage(pageNo);
}

int64_t TVdbBPlusTree::ChildOf(TVdbBPlusInnerPage& page, int32_t index) {
  return page.GetChildPageNo(index);
}

// Detaches every page object and the work site, skipping objects that were never created.
void TVdbBPlusTree::UnloadAll() {
  for (auto& page : FPages) page->UnloadPage();
  for (TVdbBPlusPage* page :
       {static_cast<TVdbBPlusPage*>(FLeaf.get()), static_cast<TVdbBPlusPage*>(FWorkLeaf.get()),
        static_cast<TVdbBPlusPage*>(FWorkInner.get())}) {
    if (page != nullptr) page->UnloadPage();
  }
  if (FWorkPageSite) FWorkPageSite->UnloadPage();
}

// Detaches pageNo from whichever objects hold it, so none keeps a page that is being freed or cut
// off. Unlike UnloadAll it expects every object to exist.
void TVdbBPlusTree::UnloadPageNo(int64_t pageNo) {
  for (auto& page : FPages) {
    if (page->PageNo() == pageNo) page->UnloadPage();
  }
  for (TVdbBPlusPage* page :
       {static_cast<TVdbBPlusPage*>(FLeaf.get()), static_cast<TVdbBPlusPage*>(FWorkLeaf.get()),
        static_cast<TVdbBPlusPage*>(FWorkInner.get())}) {
    if (page->PageNo() == pageNo) page->UnloadPage();
  }
  if (FWorkPageSite->PageNo() == pageNo) FWorkPageSite->UnloadPage();
}

// A page already attached on the path above is refused, so a damaged child link leading back to an
// ancestor fails instead of being followed.
void TVdbBPlusTree::AttachOnPath(int32_t level, TVdbBPlusPage& page, int64_t pageNo) {
  for (int32_t above = 0; above < level; ++above) {
    if (InnerAt(above).PageNo() == pageNo) {
      Fail(teOutsidePage, kx::Format(u"Page %d of \"%s\" is damaged: a child leads back to it",
                                     {pageNo, FStorage.Name()}));
    }
  }
  Attach(page, pageNo);
}

// At each inner level FPathIndex[level] receives the index of the child taken, which NextLeaf,
// PrevLeaf, InsertAt and Rebalance rely on. The result is FLeaf's search: when Exact, the item is
// entry Position - 1.
TVdbPageSearch TVdbBPlusTree::Descend(std::span<const uint8_t> item) {
  EnsurePath(FHeader.height);
  int64_t pageNo = FHeader.rootPageNo;
  for (int32_t level = 0; level < FHeader.height - 1; ++level) {
    TVdbBPlusInnerPage& page = InnerAt(level);
    AttachOnPath(level, page, pageNo);
    const TVdbBPlusInnerPage::TFollowUp next = page.FindFollowUpPage(*FOrder, item);
    FPathIndex[level] = next.Index;
    pageNo = next.PageNo;
  }
  AttachOnPath(FHeader.height - 1, *FLeaf, pageNo);
  return FLeaf->Search(*FOrder, item);
}

// Follows child 0, or child count, at each level from `level` down, recording the indexes as
// Descend does, so stepping can continue from the edge leaf reached.
void TVdbBPlusTree::DescendEdge(int32_t level, int64_t pageNo, bool leftmost) {
  EnsurePath(FHeader.height);
  for (; level < FHeader.height - 1; ++level) {
    TVdbBPlusInnerPage& page = InnerAt(level);
    AttachOnPath(level, page, pageNo);
    const int32_t index = leftmost ? 0 : page.Count();
    FPathIndex[level] = index;
    pageNo = ChildOf(page, index);
  }
  AttachOnPath(FHeader.height - 1, *FLeaf, pageNo);
}

// Climbs to the lowest level whose path index is not yet its last child, advances it and goes down
// the leftmost edge below. With path [1, 4] and 4 entries at level 1, level 0 moves from 1 to 2.
// It returns false at the rightmost leaf, and at height 1 the loop never runs.
bool TVdbBPlusTree::NextLeaf() {
  for (int32_t level = FHeader.height - 2; level >= 0; --level) {
    TVdbBPlusInnerPage& page = InnerAt(level);
    if (FPathIndex[level] < page.Count()) {
      const int32_t index = ++FPathIndex[level];
      DescendEdge(level + 1, ChildOf(page, index), true);
      return true;
    }
  }
  return false;
}

// The mirror of NextLeaf: the lowest level not at child 0 moves back one, then the rightmost edge
// is followed down.
bool TVdbBPlusTree::PrevLeaf() {
  for (int32_t level = FHeader.height - 2; level >= 0; --level) {
    TVdbBPlusInnerPage& page = InnerAt(level);
    if (FPathIndex[level] > 0) {
      const int32_t index = --FPathIndex[level];
      DescendEdge(level + 1, ChildOf(page, index), false);
      return true;
    }
  }
  return false;
}

// More leaves visited than the tree has pages means the walk does not end, so it fails instead of
// going on.
void TVdbBPlusTree::CountStep(int64_t& steps) {
  if (++steps > FHeader.pageCount) {
    Fail(teOutsidePage, kx::Format(u"The leaves of \"%s\" do not end within its %d pages",
                                   {FStorage.Name(), FHeader.pageCount}));
  }
}

// A leaf can stay empty when Rebalance finds no neighbour that fits, so callers step past empty
// leaves.
bool TVdbBPlusTree::SkipEmptyForward() {
  int64_t steps = 0;
  while (FLeaf->Count() == 0) {
    CountStep(steps);
    if (!NextLeaf()) return false;
  }
  return true;
}

bool TVdbBPlusTree::SkipEmptyBackward() {
  int64_t steps = 0;
  while (FLeaf->Count() == 0) {
    CountStep(steps);
    if (!PrevLeaf()) return false;
  }
  return true;
}

// At most out.size() bytes are copied, while outSize always reports the full item size, so the
// caller can see when the buffer was too short.
int TVdbBPlusTree::CopyOut(std::span<const uint8_t> item, std::span<uint8_t> out,
                           int32_t& outSize) {
  outSize = static_cast<int32_t>(item.size());
  const size_t count = std::min(item.size(), out.size());
  if (count > 0) std::memmove(out.data(), item.data(), count);
  return frFound;
}

// Remembers the answered entry and the storage's change count so that a following FindNext or
// FindPrev with the same item can skip the descent.
int TVdbBPlusTree::Answer(int32_t position, std::span<uint8_t> out, int32_t& outSize) {
  FWalkPosition = position;
  FWalkChangeCount = FStorage.ChangeCount();
  return CopyOut(FLeaf->GetItem(position), out, outSize);
}

// The remembered position is used at most once: it counts only when the storage has not changed
// since, the index still lies within FLeaf, and the entry there equals item byte for byte.
// Otherwise -1 tells the caller to descend.
int32_t TVdbBPlusTree::TakeWalkPosition(std::span<const uint8_t> item) {
  const int32_t position = std::exchange(FWalkPosition, -1);
  if (position < 0 || FWalkChangeCount != FStorage.ChangeCount() || position >= FLeaf->Count()) {
    return -1;
  }
  const std::span<const uint8_t> answered = FLeaf->GetItem(position);
  const bool same =
      answered.size() == item.size() && std::equal(answered.begin(), answered.end(), item.begin());
  return same ? position : -1;
}

// Navigation.

int TVdbBPlusTree::FindFirst(std::span<uint8_t> out, int32_t& outSize) {
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNone;
  DescendEdge(0, FHeader.rootPageNo, true);
  if (!SkipEmptyForward()) return frNone;
  return Answer(0, out, outSize);
}

int TVdbBPlusTree::FindLast(std::span<uint8_t> out, int32_t& outSize) {
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNone;
  DescendEdge(0, FHeader.rootPageNo, false);
  if (!SkipEmptyBackward()) return frNone;
  return Answer(FLeaf->Count() - 1, out, outSize);
}

int TVdbBPlusTree::FindNext(std::span<const uint8_t> item, std::span<uint8_t> out,
                            int32_t& outSize) {
  // Taken before BeginPageWork, because LoadHeader sets FWalkPosition to -1.
  const int32_t walked = TakeWalkPosition(item);
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNotInTree;
  int32_t next = walked + 1;
  if (walked < 0) {
    const TVdbPageSearch hit = Descend(item);
    if (!hit.Exact) return frNotInTree;
    // An exact hit leaves item at Position - 1, so its successor is entry Position.
    next = hit.Position;
  }
  if (next < FLeaf->Count()) return Answer(next, out, outSize);
  if (!NextLeaf() || !SkipEmptyForward()) return frNone;
  return Answer(0, out, outSize);
}

int TVdbBPlusTree::FindPrev(std::span<const uint8_t> item, std::span<uint8_t> out,
                            int32_t& outSize) {
  // Otherwise the descent finds the item at Position - 1, and its predecessor is entry index - 1
  // or the last entry of an earlier non-empty leaf.
  int32_t index = TakeWalkPosition(item);  // the item itself
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNotInTree;
  if (index < 0) {
    const TVdbPageSearch hit = Descend(item);
    if (!hit.Exact) return frNotInTree;
    index = hit.Position - 1;
  }
  if (index > 0) return Answer(index - 1, out, outSize);
  if (!PrevLeaf() || !SkipEmptyBackward()) return frNone;
  return Answer(FLeaf->Count() - 1, out, outSize);
}

// Answers the item itself when present, otherwise the smallest greater item: with leaf keys [b,
// d], searching c gives Position 1, not Exact, and answers d. Past the leaf's last key, the next
// non-empty leaf's first item is answered.
int TVdbBPlusTree::Find(std::span<const uint8_t> item, std::span<uint8_t> out, int32_t& outSize) {
  BeginPageWork();
  outSize = 0;
  if (FHeader.height == 0) return frNone;
  const TVdbPageSearch hit = Descend(item);
  if (hit.Exact) return Answer(hit.Position - 1, out, outSize);
  if (hit.Position < FLeaf->Count()) return Answer(hit.Position, out, outSize);
  if (!NextLeaf() || !SkipEmptyForward()) return frNone;
  return Answer(0, out, outSize);
}

// Walks every leaf from left to right, counting items and the neighbouring pairs that do not rise
// strictly. The previous key is copied into FSeparator[0] because a span from GetItem is invalid
// once the next leaf is attached.
void TVdbBPlusTree::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  BeginPageWork();
  itemCount = 0;
  wrongSortCount = 0;
  if (FHeader.height == 0) return;
  std::vector<uint8_t>& previous = FSeparator[0];
  bool hasPrevious = false;
  int64_t steps = 0;
  DescendEdge(0, FHeader.rootPageNo, true);
  do {
    CountStep(steps);
    const int32_t count = FLeaf->Count();
    for (int32_t k = 0; k < count; ++k) {
      const std::span<const uint8_t> item = FLeaf->GetItem(k);
      if (hasPrevious && FOrder->Compare(previous, item) >= 0) ++wrongSortCount;
      previous.assign(item.begin(), item.end());
      hasPrevious = true;
      ++itemCount;
    }
  } while (NextLeaf());
}

// The item's 1-based rank: one more than the number of smaller items. Trees of up to
// kExactSequencePages pages are scanned leaf by leaf; larger ones are estimated from the path, and
// the result always lies in [1, itemCount + 1].
int64_t TVdbBPlusTree::CalcItemSequenceNo(std::span<const uint8_t> item) {
  BeginPageWork();
  if (FHeader.height == 0) return 1;
  if (FHeader.pageCount <= kExactSequencePages) {
    int64_t before = 0;
    int64_t steps = 0;
    DescendEdge(0, FHeader.rootPageNo, true);
    do {
      CountStep(steps);
      const int32_t count = FLeaf->Count();
      if (count == 0) continue;
      const TVdbPageSearch hit = FLeaf->Search(*FOrder, item);
      // The number of keys in this leaf below item; when it is less than count, the item's place
      // lies in this leaf. With leaf counts 3 and 3, an item between the second leaf's first and
      // second keys gives 3 + 1 + 1 = 5.
      const int32_t smaller = hit.Position - (hit.Exact ? 1 : 0);
      if (smaller < count) return before + smaller + 1;
      before += count;
    } while (NextLeaf());
    return before + 1;
  }
  // The item's place along its path, as a fraction of the whole tree.
  const TVdbPageSearch hit = Descend(item);
  // Each level narrows the interval by the share of children before the one taken. With 4 root
  // children, path index 2, and 5 of a leaf's 10 keys below item: 2/4 + (1/4)(5/10) = 0.625, and
  // 800 items give 501.
  double low = 0;
  double width = 1;
  for (int32_t level = 0; level < FHeader.height - 1; ++level) {
    const int32_t children = InnerAt(level).Count() + 1;
    low += width * FPathIndex[level] / children;
    width /= children;
  }
  const int32_t count = FLeaf->Count();
  if (count > 0) low += width * (hit.Position - (hit.Exact ? 1 : 0)) / count;
  const int64_t estimate = std::llround(low * static_cast<double>(FHeader.itemCount)) + 1;
  return std::clamp<int64_t>(estimate, 1, FHeader.itemCount + 1);
}

// Changes.

int64_t TVdbBPlusTree::AppendPage() {
  // New pages always come from the end of the file, and the grown count is stored at once.
  if (FHeader.pageCount >= kMaxPageCount) VdbRaise(kCapacityReached, {FStorage.Name()});
  const int64_t pageNo = FHeader.pageCount++;
  StoreHeader();
  return pageNo;
}

// Every object holding the page is detached first. The last page shrinks the file; any other page
// is pushed on the free list by writing the old head into its first 4 bytes and making it the new
// head.
void TVdbBPlusTree::FreePage(int64_t pageNo) {
  UnloadPageNo(pageNo);
  if (pageNo == FHeader.pageCount - 1) {
    --FHeader.pageCount;
    StoreHeader();
    FStorage.SetPageCount(FHeader.pageCount);
    return;
  }
  FWorkPageSite->LoadPage(pageNo);
  FWorkPageSite->WriteInt32(0, static_cast<int32_t>(FHeader.freePageNo));
  FWorkPageSite->UnloadPage();
  FHeader.freePageNo = pageNo;
  StoreHeader();
}

// Writes a leaf's previous-leaf link, bytes 0 to 3, through the work site, so FLeaf and FWorkLeaf
// keep their pages attached.
void TVdbBPlusTree::SetPrevLeafOf(uint32_t pageNo, uint32_t prevPageNo) {
  if (pageNo < FFirstPageNo || pageNo >= FHeader.pageCount) {
    Fail(tePageNotRead, kx::Format(u"Leaf link to page %d of \"%s\" lies outside the tree",
                                   {pageNo, FStorage.Name()}));
  }
  FWorkPageSite->LoadPage(pageNo);
  FWorkPageSite->WriteInt32(0, static_cast<int32_t>(prevPageNo));
  FWorkPageSite->UnloadPage();
}

void TVdbBPlusTree::RequireOrdered(TVdbBPlusPage& page) {
  if (FOrderChecked) page.RequireOrdered(*FOrder);
}

// Besides the page order, the new key must sort strictly between entry index - 1 and entry index,
// so a key equal to a neighbour fails as well.
void TVdbBPlusTree::RequireOrderedAround(TVdbBPlusPage& page, int32_t index,
                                         std::span<const uint8_t> key) {
  if (!FOrderChecked) return;
  page.RequireOrdered(*FOrder);
  const bool fits = (index == 0 || FOrder->Compare(page.GetItem(index - 1), key) < 0) &&
                    (index >= page.Count() || FOrder->Compare(key, page.GetItem(index)) < 0);
  if (!fits) {
    Fail(teOutsidePage, kx::Format(u"Page %d of \"%s\" is damaged: a key does not fit at entry %d",
                                   {page.PageNo(), FStorage.Name(), index}));
  }
}

bool TVdbBPlusTree::Insert(std::span<const uint8_t> item) {
  BeginPageWork();
  FStorage.NoteChange();
  const int32_t maxSize = MaxItemSizeFor(FHeader.pageSize);
  if (item.size() > static_cast<size_t>(maxSize)) {
    VdbRaise(kItemTooLarge, {kx::Format(u"an item of %d bytes; pages of %d bytes take %d",
                                        {item.size(), FHeader.pageSize, maxSize})});
  }
  if (FHeader.itemCount >= kMaxItemCount) VdbRaise(kCapacityReached, {FStorage.Name()});
  // The first item creates a single leaf that is also the root, giving height 1.
  if (FHeader.height == 0) {
    const int64_t pageNo = AppendPage();
    FLeaf->CreatePage(pageNo);
    FHeader.height = 1;
    FHeader.rootPageNo = pageNo;
    FLeaf->InsertKey(0, item, 0);
  } else {
    const TVdbPageSearch hit = Descend(item);
    // The item is present already; no page or header is changed.
    if (hit.Exact) return false;
    InsertAt(FHeader.height - 1, hit.Position, item, 0);
  }
  ++FHeader.itemCount;
  StoreHeader();
  return true;
}

// Inserts key at index on `level` and, while a page is full, splits it and carries the separator
// up to the parent. key may point into the separator buffer the previous split filled, so each
// split writes into the other one.
void TVdbBPlusTree::InsertAt(int32_t level, int32_t index, std::span<const uint8_t> key,
                             uint32_t child) {
  int next = 0;  // the separator buffer the next split writes; key may lie in the other one
  for (;;) {
    TVdbBPlusPage& page =
        level == FHeader.height - 1 ? static_cast<TVdbBPlusPage&>(*FLeaf) : InnerAt(level);
    RequireOrderedAround(page, index, key);
    if (page.CanInsert(static_cast<int32_t>(key.size()))) {
      page.InsertKey(index, key, child);
      return;
    }
    if (level == 0) {
      GrowRoot();
      // GrowRoot moves the path down one level, so the full page is now at level 1 under an empty
      // root.
      level = 1;
    }
    const int64_t right = level == FHeader.height - 1 ? SplitLeaf(index, key, next)
                                                      : SplitInner(level, index, key, child, next);
    key = FSeparator[next];
    next = 1 - next;
    child = static_cast<uint32_t>(right);
    // The parent's child at path index i was split, so the separator goes in as entry i, and its
    // tail, child i + 1, is the new right page.
    index = FPathIndex[level - 1];
    --level;
  }
}

// The new root starts with no entries and the old root as child 0; InsertAt then inserts the
// separator at path index 0.
void TVdbBPlusTree::GrowRoot() {
  const int64_t pageNo = AppendPage();
  const int32_t height = FHeader.height;
  EnsurePath(height + 1);
  // The spare object after the path becomes level 0; the old levels move down one.
  std::rotate(FPages.begin(), FPages.begin() + (height - 1), FPages.begin() + height);
  std::rotate(FPathIndex.begin(), FPathIndex.begin() + (height - 1), FPathIndex.begin() + height);
  FPathIndex[0] = 0;
  TVdbBPlusInnerPage& root = InnerAt(0);
  root.CreatePage(pageNo);
  root.SetChildPageNo(0, static_cast<uint32_t>(FHeader.rootPageNo));
  FHeader.height = height + 1;
  FHeader.rootPageNo = pageNo;
  StoreHeader();
}

// Sizes cover count + 1 entries, the pending one placed at index, each with its 2-byte slot. A
// leaf keeps [0, k) and the right half takes the rest, k starting at 1 so neither half is empty.
// In an inner page entry k moves up and belongs to neither half. The most even split whose halves
// both fit is chosen.
int32_t TVdbBPlusTree::ChooseSplit(TVdbBPlusPage& page, int32_t index, int32_t pendingSize,
                                   bool inner) {
  const int32_t slot = 2;
  const int32_t count = page.Count();
  FSizes.clear();
  int64_t total = 0;
  for (int32_t k = 0; k <= count; ++k) {
    const int32_t size = k == index ? pendingSize : page.EntrySize(k < index ? k : k - 1);
    FSizes.push_back(size + slot);
    total += size + slot;
  }
  // Bytes for entries and slots: the page less its header and the count.
  const int64_t capacity = FHeader.pageSize - page.ItemOffset() - 2;
  int32_t best = -1;
  int64_t bestGap = INT64_MAX;
  int64_t left = 0;
  for (int32_t k = 0; k <= count; ++k) {
    // Leaf: entries [0, k) stay, k starts the right half (k from 1). Inner: k moves up.
    const int64_t right = inner ? total - left - FSizes[k] : total - left;
    if ((inner || k > 0) && left <= capacity && right <= capacity) {
      const int64_t gap = left > right ? left - right : right - left;
      if (gap < bestGap) {
        bestGap = gap;
        best = k;
      }
    }
    left += FSizes[k];
  }
  if (best < 0) {
    Fail(teOutsidePage, kx::Format(u"Page %d of \"%s\" is damaged: its entries cannot be split",
                                   {page.PageNo(), FStorage.Name()}));
  }
  return best;
}

int64_t TVdbBPlusTree::SplitLeaf(int32_t index, std::span<const uint8_t> item, int next) {
  TVdbBPlusLeafPage& left = *FLeaf;
  const int32_t split = ChooseSplit(left, index, static_cast<int32_t>(item.size()), false);
  const int64_t rightNo = AppendPage();
  TVdbBPlusLeafPage& right = *FWorkLeaf;
  right.CreatePage(rightNo);
  // Split counts the pending entry too. With index 1 and split 3 the left half is e0, new, e1, so
  // the page keeps its entries [0, 2) and then takes new at index 1.
  if (index < split) {
    left.MoveEntriesTo(split - 1, right);
    left.InsertKey(index, item, 0);
  } else {
    left.MoveEntriesTo(split, right);
    right.InsertKey(index - split, item, 0);
  }
  const uint32_t oldNext = left.NextPageNo();
  right.SetPrevPageNo(static_cast<uint32_t>(left.PageNo()));
  right.SetNextPageNo(oldNext);
  left.SetNextPageNo(static_cast<uint32_t>(rightNo));
  // The right page is linked between the left page and its old successor, whose previous link must
  // now name the right page.
  if (oldNext != 0) SetPrevLeafOf(oldNext, static_cast<uint32_t>(rightNo));
  const std::span<const uint8_t> first = right.GetItem(0);
  // The separator is the prefix of the right page's first item that the order asks for, never
  // longer than the item.
  const size_t separatorSize = std::min(FOrder->SeparatorSize(first), first.size());
  FSeparator[next].assign(first.begin(), first.begin() + separatorSize);
  return rightNo;
}

int64_t TVdbBPlusTree::SplitInner(int32_t level, int32_t index, std::span<const uint8_t> key,
                                  uint32_t child, int next) {
  TVdbBPlusInnerPage& page = InnerAt(level);
  const int32_t up = ChooseSplit(page, index, static_cast<int32_t>(key.size()) + 4, true);
  const int64_t rightNo = AppendPage();
  TVdbBPlusInnerPage& right = *FWorkInner;
  right.CreatePage(rightNo);
  std::vector<uint8_t>& separator = FSeparator[next];
  if (index == up) {
    // The pending entry itself moves up; its child leads the right half.
    separator.assign(key.begin(), key.end());
    right.SetChildPageNo(0, child);
    page.MoveEntriesTo(up, right);
    return rightNo;
  }
  // With index 5 and up 2, page entry 2 moves up. The right page takes page entries 3 and 4 at 0
  // and 1, and the pending entry goes to 5 - 2 - 1 = 2.
  const int32_t moving = index < up ? up - 1 : up;  // the page's entry that moves up
  const std::span<const uint8_t> upKey = page.GetItem(moving);
  // Copied before DeleteKey, because upKey points into the page.
  separator.assign(upKey.begin(), upKey.end());
  // The child to the right of the moving key becomes the right page's leftmost child.
  right.SetChildPageNo(0, page.GetChildPageNo(moving + 1));
  page.MoveEntriesTo(moving + 1, right);
  page.DeleteKey(moving);
  if (index < up) {
    page.InsertKey(index, key, child);
  } else {
    right.InsertKey(index - up - 1, key, child);
  }
  return rightNo;
}

bool TVdbBPlusTree::Delete(std::span<const uint8_t> item) {
  BeginPageWork();
  FStorage.NoteChange();
  if (FHeader.height == 0) return false;
  // A hit leaves the item at entry Position - 1, which is removed below.
  const TVdbPageSearch hit = Descend(item);
  if (!hit.Exact) return false;
  if (FHeader.itemCount <= 0) {
    Fail(teOutsidePage, kx::Format(u"The tree header of \"%s\" is damaged: item count %d",
                                   {FStorage.Name(), FHeader.itemCount}));
  }
  RequireOrdered(*FLeaf);
  FLeaf->DeleteKey(hit.Position - 1);
  --FHeader.itemCount;
  StoreHeader();
  // At height 1 this reaches ShrinkRoot directly, which frees the root leaf only once it is empty.
  if (FLeaf->Fill() < kLeafMergeFill) Rebalance(FHeader.height - 1);
  return true;
}

// A thin page first tries to take in its right sibling, then to be taken in by its left one. The
// siblings use the work objects so the path stays attached. A merge removes a parent entry, so the
// parent is rebalanced next while its fill is below kInnerMergeFill.
void TVdbBPlusTree::Rebalance(int32_t level) {
  for (;;) {
    if (level == 0) {
      ShrinkRoot();
      return;
    }
    const bool leaf = level == FHeader.height - 1;
    TVdbBPlusPage& page = leaf ? static_cast<TVdbBPlusPage&>(*FLeaf) : InnerAt(level);
    TVdbBPlusPage& sibling = leaf ? static_cast<TVdbBPlusPage&>(*FWorkLeaf) : *FWorkInner;
    TVdbBPlusInnerPage& parent = InnerAt(level - 1);
    const int32_t position = FPathIndex[level - 1];
    const int32_t parentCount = parent.Count();
    auto attachSibling = [&](int32_t index) {
      Attach(sibling, ChildOf(parent, index));
      // A parent naming the same page as two neighbouring children would merge a page into itself.
      if (sibling.PageNo() == page.PageNo()) {
        Fail(teOutsidePage, kx::Format(u"Page %d of \"%s\" is damaged: it names page %d twice",
                                       {parent.PageNo(), FStorage.Name(), page.PageNo()}));
      }
    };
    bool merged = false;
    if (position < parentCount) {
      attachSibling(position + 1);
      // The separator's size is passed because an inner merge brings it down into the merged page.
      if (page.CanMerge(parent.GetKeySize(position), sibling)) {
        Merge(level, page, sibling, position);
        merged = true;
      }
    }
    if (!merged && position > 0) {
      attachSibling(position - 1);
      if (sibling.CanMerge(parent.GetKeySize(position - 1), page)) {
        Merge(level, sibling, page, position - 1);
        merged = true;
      }
    }
    // Without a merge the parent is unchanged, and a parent at least half full needs no further
    // work.
    if (!merged || parent.Fill() >= kInnerMergeFill) return;
    --level;
  }
}

// The separator entry's tail is the right page, so deleting it from the parent removes the only
// link to that page before it is freed. An inner merge first brings the separator down with the
// right page's leftmost child.
void TVdbBPlusTree::Merge(int32_t level, TVdbBPlusPage& left, TVdbBPlusPage& right,
                          int32_t separatorIndex) {
  TVdbBPlusInnerPage& parent = InnerAt(level - 1);
  RequireOrdered(parent);
  if (level == FHeader.height - 1) {
    auto& leftLeaf = static_cast<TVdbBPlusLeafPage&>(left);
    auto& rightLeaf = static_cast<TVdbBPlusLeafPage&>(right);
    leftLeaf.AppendEntriesFrom(rightLeaf, {});
    const uint32_t next = rightLeaf.NextPageNo();
    leftLeaf.SetNextPageNo(next);
    if (next != 0) SetPrevLeafOf(next, static_cast<uint32_t>(leftLeaf.PageNo()));
  } else {
    left.AppendEntriesFrom(right, parent.GetItem(separatorIndex));
  }
  RequireOrdered(left);
  // Read before FreePage detaches the right page from its object.
  const int64_t rightNo = right.PageNo();
  parent.DeleteKey(separatorIndex);
  FreePage(rightNo);
}

// An empty leaf root empties the tree; an inner root without entries has only child 0, which
// becomes the root. The loop repeats because the new root may be empty too.
void TVdbBPlusTree::ShrinkRoot() {
  while (FHeader.height > 0) {
    const bool leafRoot = FHeader.height == 1;
    TVdbBPlusPage& root = leafRoot ? static_cast<TVdbBPlusPage&>(*FLeaf) : InnerAt(0);
    Attach(root, FHeader.rootPageNo);
    if (root.Count() > 0) return;
    const int64_t oldRoot = FHeader.rootPageNo;
    if (leafRoot) {
      FHeader.height = 0;
      FHeader.rootPageNo = 0;
    } else {
      const int64_t child = ChildOf(InnerAt(0), 0);
      const int32_t height = FHeader.height;
      // The old root's object moves to the end as a spare: [R, A] becomes [A, R].
      std::rotate(FPages.begin(), FPages.begin() + 1, FPages.begin() + (height - 1));
      std::rotate(FPathIndex.begin(), FPathIndex.begin() + 1, FPathIndex.begin() + (height - 1));
      FHeader.height = height - 1;
      FHeader.rootPageNo = child;
    }
    StoreHeader();
    FreePage(oldRoot);
  }
}

// Every item is dropped at once: the page count goes back to the first tree page, the free list is
// emptied and the storage is cut to that size.
void TVdbBPlusTree::Clear() {
  BeginPageWork();
  FStorage.NoteChange();
  UnloadAll();
  FHeader.height = 0;
  FHeader.rootPageNo = 0;
  FHeader.freePageNo = 0;
  FHeader.pageCount = FFirstPageNo;
  FHeader.itemCount = 0;
  StoreHeader();
  FStorage.SetPageCount(FHeader.pageCount);
}

}  // namespace vdb
