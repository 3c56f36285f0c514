/*
 * Lays out B+ tree pages inside a storage page. Entries are packed upward from FItemOffset, and a
 * table of 16-bit little-endian slots grows down from the page end, below a 16-bit entry count in
 * the last two bytes. Slot k holds where entry k-1 ends and entry 0 starts at FItemOffset, so the
 * last slot marks the end of the used area. Every accessor re-reads the frame and checks offsets;
 * a bad value sets the shared tree error and throws through Damaged. Inner pages keep their
 * leftmost child page number in the first four bytes and a child page number at the end of each
 * entry. Leaves keep the previous and next page numbers in the first eight bytes.
 */
#include "storage/index/bplus_page.h"

#include <cstring>

#include "platform/os/format.h"
#include "storage/fs/byte_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_site.h"

namespace vdb {

namespace {
constexpr int32_t kCountSize = 2;
constexpr int32_t kSlotSize = 2;

// Slot 0 would be the count itself: with a 4096-byte page, slot 1 sits at 4092 and slot k at 4094
// - 2k.
int32_t SlotAddress(int32_t pageSize, int32_t slot) {
  return pageSize - kCountSize - kSlotSize * slot;
}

int32_t ReadSlot(const uint8_t* bytes, int32_t pageSize, int32_t slot) {
  return LoadLE16(bytes + SlotAddress(pageSize, slot));
}

void WriteSlot(uint8_t* bytes, int32_t pageSize, int32_t slot, int32_t value) {
  StoreLE16(bytes + SlotAddress(pageSize, slot), static_cast<uint16_t>(value));
}

void WriteCount(uint8_t* bytes, int32_t pageSize, int32_t count) {
  StoreLE16(bytes + pageSize - kCountSize, static_cast<uint16_t>(count));
}
}  // namespace

// FStoragePage is a page site created by the storage. FTreeError is the caller's variable, written
// before any exception is thrown.
TVdbBPlusPage::TVdbBPlusPage(TVdbClientStorage& storage, int32_t itemOffset, int32_t keyTail,
                             TVdbTreeError& treeError)
    : FStorage(storage),
      FStoragePage(storage.CreatePageSite()),
      FItemOffset(itemOffset),
      FKeyTail(keyTail),
      FTreeError(treeError) {}

TVdbBPlusPage::~TVdbBPlusPage() = default;

void TVdbBPlusPage::CreatePage(int64_t pageNo) {
  FStoragePage->InitPage(pageNo);
  InitializePage();
}

void TVdbBPlusPage::LoadPage(int64_t pageNo) {
  // Reloads only when a different page is asked for, then checks the frame of the page now held.
  if (FStoragePage->PageNo() != pageNo) FStoragePage->LoadPage(pageNo);
  ReadFrame();
}

void TVdbBPlusPage::UnloadPage() {
  FStoragePage->UnloadPage();
}

int64_t TVdbBPlusPage::PageNo() const {
  return FStoragePage->PageNo();
}

[[noreturn]] void TVdbBPlusPage::Damaged(std::u16string_view what) {
  // The caller's tree error is set before the exception leaves, so it still says teOutsidePage
  // after the exception is caught.
  FTreeError = teOutsidePage;
  throw EVdbTree(teOutsidePage, kx::Format(u"Page %d of \"%s\" is damaged: %s",
                                           {PageNo(), FStorage.Name(), what}));
}

TVdbBPlusPage::Frame TVdbBPlusPage::ReadFrame() {
  uint8_t* bytes = FStoragePage->Memory();
  const int32_t pageSize = FStoragePage->PageSize();
  const int32_t count = LoadLE16(bytes + pageSize - kCountSize);
  // slotBase is the lowest byte of the slot table, and entries must end at or before it. With 4096
  // bytes and 3 entries it is 4088.
  const int32_t slotBase = SlotAddress(pageSize, count);
  // A count so large that its slot table would reach below FItemOffset.
  if (slotBase < FItemOffset) {
    Damaged(kx::Format(u"%d entries do not fit the page", {count}));
  }
  if (count > 0) {
    // The last slot is where the used area ends.
    const int32_t usedEnd = ReadSlot(bytes, pageSize, count);
    if (usedEnd < FItemOffset || usedEnd > slotBase) {
      Damaged(
          kx::Format(u"the entries end at %d, outside %d to %d", {usedEnd, FItemOffset, slotBase}));
    }
  }
  return Frame{bytes, pageSize, count, slotBase};
}

void TVdbBPlusPage::CheckIndex(const Frame& frame, int32_t index, int32_t limit) {
  if (index < 0 || index >= limit) {
    Damaged(kx::Format(u"entry %d asked for, the page has %d", {index, frame.count}));
  }
}

int32_t TVdbBPlusPage::Start(const Frame& frame, int32_t index) {
  // Entry 0 has no slot of its own; every other entry starts where the previous one ends.
  if (index == 0) return FItemOffset;
  const int32_t start = ReadSlot(frame.bytes, frame.pageSize, index);
  if (start < FItemOffset || start > frame.slotBase) {
    Damaged(kx::Format(u"entry %d starts at %d, outside %d to %d",
                       {index, start, FItemOffset, frame.slotBase}));
  }
  return start;
}

int32_t TVdbBPlusPage::End(const Frame& frame, int32_t index) {
  const int32_t start = Start(frame, index);
  const int32_t end = ReadSlot(frame.bytes, frame.pageSize, index + 1);
  // Each entry holds at least FKeyTail bytes after its key, so an end below start plus FKeyTail is
  // damage.
  if (end < start + FKeyTail || end > frame.slotBase) {
    Damaged(kx::Format(u"entry %d spans %d to %d", {index, start, end}));
  }
  return end;
}

int32_t TVdbBPlusPage::Count() {
  return ReadFrame().count;
}

int32_t TVdbBPlusPage::UsedEnd() {
  const Frame frame = ReadFrame();
  return frame.count == 0 ? FItemOffset : ReadSlot(frame.bytes, frame.pageSize, frame.count);
}

int32_t TVdbBPlusPage::FreeSpace() {
  const Frame frame = ReadFrame();
  // FreeSpace does not subtract the slot a new entry needs; CanInsert adds it.
  return frame.slotBase - UsedEnd();
}

int32_t TVdbBPlusPage::Fill() {
  const Frame frame = ReadFrame();
  // Counts the slot table and the count as used. 2000 bytes of entries, 50 slots and a 4096-byte
  // page give (2000 + 100 + 2) * 100 / 4096 = 51 percent.
  return (UsedEnd() + kSlotSize * frame.count + kCountSize) * 100 / frame.pageSize;
}

std::span<const uint8_t> TVdbBPlusPage::GetItem(int32_t index) {
  const Frame frame = ReadFrame();
  CheckIndex(frame, index, frame.count);
  const int32_t start = Start(frame, index);
  const int32_t end = End(frame, index);
  // The key excludes the FKeyTail bytes at the end of the entry.
  return {frame.bytes + start, static_cast<size_t>(end - FKeyTail - start)};
}

int32_t TVdbBPlusPage::EntrySize(int32_t index) {
  const Frame frame = ReadFrame();
  CheckIndex(frame, index, frame.count);
  return End(frame, index) - Start(frame, index);
}

TVdbPageSearch TVdbBPlusPage::Search(const TVdbItemOrder& order, std::span<const uint8_t> item) {
  const Frame frame = ReadFrame();
  TVdbPageSearch result;
  int32_t high = frame.count;
  // Finds the first entry greater than item, so Position counts the entries not greater than it,
  // and Exact tells whether the entry just before Position equals item. With keys 10, 20, 30 and
  // item 20, middle 1 compares equal and Position becomes 2 with Exact set. Middle 2 is greater,
  // high becomes 2, and the search ends at 2.
  while (result.Position < high) {
    const int32_t middle = result.Position + (high - result.Position) / 2;
    const int32_t start = Start(frame, middle);
    const int32_t end = End(frame, middle);
    const int compared =
        order.Compare(item, {frame.bytes + start, static_cast<size_t>(end - FKeyTail - start)});
    if (compared < 0) {
      high = middle;
    } else {
      result.Position = middle + 1;
      result.Exact = compared == 0;
    }
  }
  return result;
}

void TVdbBPlusPage::Validate() {
  const Frame frame = ReadFrame();
  int32_t previous = FItemOffset;
  // Each end must lie at least FKeyTail bytes past the one before it and stay out of the slot
  // table.
  for (int32_t slot = 1; slot <= frame.count; ++slot) {
    const int32_t end = ReadSlot(frame.bytes, frame.pageSize, slot);
    if (end < previous + FKeyTail || end > frame.slotBase) {
      Damaged(kx::Format(u"entry %d spans %d to %d", {slot - 1, previous, end}));
    }
    previous = end;
  }
}

void TVdbBPlusPage::RequireOrdered(const TVdbItemOrder& order) {
  const Frame frame = ReadFrame();
  std::span<const uint8_t> previous;
  for (int32_t index = 0; index < frame.count; ++index) {
    const int32_t start = Start(frame, index);
    const std::span<const uint8_t> key{frame.bytes + start,
                                       static_cast<size_t>(End(frame, index) - FKeyTail - start)};
    // Keys must rise strictly under order, so two equal neighbours count as damage too.
    if (index > 0 && order.Compare(previous, key) >= 0) {
      Damaged(kx::Format(u"entries %d and %d are out of order", {index - 1, index}));
    }
    previous = key;
  }
}

uint8_t* TVdbBPlusPage::WritableBytes() {
  // Every write path takes its pointer from here, so the storage page's Modify is called before
  // any byte changes.
  FStoragePage->Modify();
  return FStoragePage->Memory();
}

void TVdbBPlusPage::InsertEntry(int32_t index, std::span<const uint8_t> head,
                                std::span<const uint8_t> tail) {
  // Validate checks every slot first, so the shifts below work on a consistent table.
  Validate();
  const Frame frame = ReadFrame();
  // index may equal count, which appends.
  CheckIndex(frame, index, frame.count + 1);
  const int32_t size = static_cast<int32_t>(head.size() + tail.size());
  const int32_t used = UsedEnd();
  // Room is needed for the entry bytes and one more slot.
  if (frame.slotBase - used < size + kSlotSize) {
    Damaged(kx::Format(u"no room for an entry of %d bytes", {size}));
  }
  const int32_t start = Start(frame, index);
  uint8_t* bytes = WritableBytes();
  // Moves everything from start to the used end up by size to open the gap.
  std::memmove(bytes + start + size, bytes + start, used - start);
  if (!head.empty()) std::memcpy(bytes + start, head.data(), head.size());
  if (!tail.empty()) std::memcpy(bytes + start + head.size(), tail.data(), tail.size());
  // Slots index + 1 .. count move one place down the table and grow by size.
  for (int32_t slot = frame.count; slot > index; --slot) {
    // Runs downward because each slot is copied to the next lower address, which was either read
    // one step earlier or is the new slot. Ends 20 and 35 with 10 bytes inserted at index 1 become
    // 20, 30, 45.
    WriteSlot(bytes, frame.pageSize, slot + 1, ReadSlot(bytes, frame.pageSize, slot) + size);
  }
  // The new entry ends size bytes after where it starts.
  WriteSlot(bytes, frame.pageSize, index + 1, start + size);
  WriteCount(bytes, frame.pageSize, frame.count + 1);
}

void TVdbBPlusPage::DeleteKey(int32_t index) {
  Validate();
  const Frame frame = ReadFrame();
  CheckIndex(frame, index, frame.count);
  const int32_t start = Start(frame, index);
  const int32_t end = End(frame, index);
  const int32_t used = UsedEnd();
  const int32_t size = end - start;
  uint8_t* bytes = WritableBytes();
  // Slides the entries after the deleted one down over it.
  std::memmove(bytes + start, bytes + end, used - end);
  // Runs upward because each slot is copied to the next higher address, whose value was read one
  // step earlier. Ends 20, 30, 45 with index 1 (10 bytes) deleted become 20, 35.
  for (int32_t slot = index + 2; slot <= frame.count; ++slot) {
    WriteSlot(bytes, frame.pageSize, slot - 1, ReadSlot(bytes, frame.pageSize, slot) - size);
  }
  WriteCount(bytes, frame.pageSize, frame.count - 1);
}

void TVdbBPlusPage::MoveEntriesTo(int32_t from, TVdbBPlusPage& fresh) {
  Validate();
  fresh.Validate();
  const Frame frame = ReadFrame();
  CheckIndex(frame, from, frame.count + 1);
  const Frame target = fresh.ReadFrame();
  const int32_t start = Start(frame, from);
  const int32_t used = UsedEnd();
  const int32_t moved = frame.count - from;
  const int32_t targetUsed = fresh.UsedEnd();
  // The target must fit the moved bytes, plus one slot per moved entry, between its used end and
  // its slot table.
  if (target.slotBase - kSlotSize * moved - targetUsed < used - start) {
    fresh.Damaged(kx::Format(u"no room for %d entries", {moved}));
  }
  uint8_t* to = fresh.WritableBytes();
  const uint8_t* bytes = frame.bytes;
  // Copies the moved entries as one block onto the end of the target's used area.
  std::memcpy(to + targetUsed, bytes + start, used - start);
  for (int32_t k = 0; k < moved; ++k) {
    const int32_t end = ReadSlot(bytes, frame.pageSize, from + k + 1);
    // Each end is rebased from the source's start to the target's used end.
    WriteSlot(to, target.pageSize, target.count + k + 1, end - start + targetUsed);
  }
  WriteCount(to, target.pageSize, target.count + moved);
  // Lowering the source count to from drops the moved entries; their bytes remain but lie past the
  // used end.
  WriteCount(WritableBytes(), frame.pageSize, from);
}

void TVdbBPlusPage::AppendEntries(TVdbBPlusPage& source) {
  // Moves every entry of source onto this page, leaving source with a count of zero.
  source.MoveEntriesTo(0, *this);
}

// Inner pages.

int32_t TVdbBPlusInnerPage::GetKeySize(int32_t index) {
  // Inner entries end with a four-byte child page number.
  return EntrySize(index) - 4;
}

void TVdbBPlusInnerPage::AppendEntriesFrom(TVdbBPlusPage& right,
                                           std::span<const uint8_t> separator) {
  // right is taken to be an inner page.
  auto& inner = static_cast<TVdbBPlusInnerPage&>(right);
  // The separator goes in first, carrying right's leftmost child, so right's keys land after it in
  // order.
  InsertKey(Count(), separator, inner.GetChildPageNo(0));
  AppendEntries(right);
}

bool TVdbBPlusInnerPage::CanInsert(int32_t keySize) {
  return FreeSpace() >= keySize + 4 + kSlotSize;
}

bool TVdbBPlusInnerPage::CanMerge(int32_t separatorSize, TVdbBPlusPage& right) {
  // Adds this page's used area, right's entry bytes, the separator and its child number, one slot
  // per entry plus the separator's, and the count, all in 64 bits.
  const int64_t needed = int64_t{UsedEnd()} + (right.UsedEnd() - right.ItemOffset()) +
                         separatorSize + 4 + kSlotSize * (Count() + right.Count() + 1) + kCountSize;
  return needed <= ReadFrame().pageSize;
}

void TVdbBPlusInnerPage::InitializePage() {
  const int32_t pageSize = FStoragePage->PageSize();
  // A fresh inner page has a zero leftmost child and no entries.
  uint8_t* bytes = WritableBytes();
  StoreLE32(bytes, 0);
  WriteCount(bytes, pageSize, 0);
}

void TVdbBPlusInnerPage::InsertKey(int32_t index, std::span<const uint8_t> key, uint32_t data) {
  uint8_t child[4];
  StoreLE32(child, data);
  InsertEntry(index, key, child);
}

uint32_t TVdbBPlusInnerPage::GetChildPageNo(int32_t k) {
  const Frame frame = ReadFrame();
  // Child 0 lives in the first four bytes and child k in the last four bytes of entry k - 1, so k
  // runs from 0 to count.
  if (k == 0) return LoadLE32(frame.bytes);
  CheckIndex(frame, k - 1, frame.count);
  return LoadLE32(frame.bytes + End(frame, k - 1) - 4);
}

void TVdbBPlusInnerPage::SetChildPageNo(int32_t k, uint32_t pageNo) {
  const Frame frame = ReadFrame();
  int32_t offset = 0;
  if (k > 0) {
    CheckIndex(frame, k - 1, frame.count);
    offset = End(frame, k - 1) - 4;
  }
  StoreLE32(WritableBytes() + offset, pageNo);
}

TVdbBPlusInnerPage::TFollowUp TVdbBPlusInnerPage::FindFollowUpPage(const TVdbItemOrder& order,
                                                                   std::span<const uint8_t> item) {
  // Position is the number of keys not greater than item, which is the index of the child to
  // follow.
  const int32_t index = Search(order, item).Position;
  return {index, GetChildPageNo(index)};
}

// Leaves.

int32_t TVdbBPlusLeafPage::GetKeySize(int32_t index) {
  // Leaf key sizes exclude kValueSize bytes.
  return EntrySize(index) - kValueSize;
}

// The separator is ignored for leaves; right's entries are appended as they are.
void TVdbBPlusLeafPage::AppendEntriesFrom(TVdbBPlusPage& right, std::span<const uint8_t>) {
  AppendEntries(right);
}

bool TVdbBPlusLeafPage::CanInsert(int32_t keySize) {
  return FreeSpace() >= keySize + kValueSize + kSlotSize;
}

bool TVdbBPlusLeafPage::CanMerge(int32_t, TVdbBPlusPage& right) {
  // No separator is added, so only both pages' entries, their slots and one count must fit.
  const int64_t needed = int64_t{UsedEnd()} + (right.UsedEnd() - right.ItemOffset()) +
                         kSlotSize * (Count() + right.Count()) + kCountSize;
  return needed <= ReadFrame().pageSize;
}

void TVdbBPlusLeafPage::InitializePage() {
  const int32_t pageSize = FStoragePage->PageSize();
  uint8_t* bytes = WritableBytes();
  StoreLE32(bytes, 0);
  // A fresh leaf has zero for both neighbour page numbers and no entries.
  StoreLE32(bytes + 4, 0);
  WriteCount(bytes, pageSize, 0);
}

void TVdbBPlusLeafPage::InsertKey(int32_t index, std::span<const uint8_t> key, uint32_t) {
  // The data argument is ignored; only key goes in, with nothing after it.
  InsertEntry(index, key, {});
}

uint32_t TVdbBPlusLeafPage::PrevPageNo() {
  return LoadLE32(ReadFrame().bytes);
}

uint32_t TVdbBPlusLeafPage::NextPageNo() {
  return LoadLE32(ReadFrame().bytes + 4);
}

void TVdbBPlusLeafPage::SetPrevPageNo(uint32_t pageNo) {
  // Goes through WritableBytes so that Modify is called on the page.
  StoreLE32(WritableBytes(), pageNo);
}

void TVdbBPlusLeafPage::SetNextPageNo(uint32_t pageNo) {
  StoreLE32(WritableBytes() + 4, pageNo);
}

}  // namespace vdb
