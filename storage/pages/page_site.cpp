/*
 * Gives a cursor access to one page of a client storage through the page manager's tile cache.
 * LoadPage or InitPage map a page number to a group of tiles and pin that group with a lock count.
 * Every later read or write first passes through Ensure, which reads the group again if the
 * manager has invalidated it, and then through Span, which checks the byte range against the page
 * size. Writes call Modify when the group is still clean, so the manager records the change for
 * this client. Shared manager state is touched only while holding the manager's critical section,
 * and numbers and strings are stored little-endian whatever the host.
 */
#include "storage/pages/page_site.h"

#include <cstring>
#include <vector>

#include "platform/os/format.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager_errors.h"

namespace vdb {

namespace {
// Strings carry a 16-bit length before their content, so at most 0xFFFF bytes or units fit.
constexpr size_t kLengthPrefix = 2;

// Builds the value from the highest byte down, so bytes 34 12 read as 0x1234 whatever the host
// byte order.
uint32_t ReadLittleEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Stores the lowest byte first; 0x1234 written in two bytes becomes 34 12.
void WriteLittleEndian(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rejects lengths the 16-bit prefix cannot hold, before any byte of the page is written.
void CheckStringLength(size_t length) {
  if (length > 0xFFFF) {
    throw EVdbPageManager(u"Writing page", kx::Format(u"String of %d units is too long", {length}));
  }
}
}  // namespace

TVdbStoragePageSite::TVdbStoragePageSite(TVdbClientStorage& clientStorage)
    : FClientStorage(clientStorage) {
  // The site stays registered for its whole lifetime and is unregistered in the destructor.
  FClientStorage.RegisterSite(this);
}

TVdbStoragePageSite::~TVdbStoragePageSite() {
  // The tile hold is released first, while the site is still registered with its storage.
  UnloadPage();
  FClientStorage.UnregisterSite(this);
}

int32_t TVdbStoragePageSite::PageSize() const {
  return FClientStorage.PageSize();
}

void TVdbStoragePageSite::LoadPage(int64_t pageNo) {
  std::lock_guard lock(FClientStorage.FPageManager.FCriticalSection);
  TVdbStorage& storage = FClientStorage.FPageManager.StorageLocked(FClientStorage.FStorageHdl);
  // Pages are counted by rounding the storage's byte length up: with 3 tiles and pages half a tile
  // long, pages 0 to 5 are valid.
  const int64_t pageCount =
      (storage.FTileCount * kTileSize + storage.FPageSize - 1) / storage.FPageSize;
  if (pageNo < 0 || pageNo >= pageCount) {
    throw EVdbPageManager(
        kx::Format(u"Loading page %d of storage \"%s\"", {pageNo, FClientStorage.Name()}),
        u"Page no is invalid");
  }
  // AttachLocked is used because the critical section is already held here; create is false, so
  // pages past the end are refused.
  AttachLocked(pageNo, false);
}

void TVdbStoragePageSite::InitPage(int64_t pageNo) {
  // Only negative numbers are refused here: a page beyond the end of the storage is created by
  // Attach.
  if (pageNo < 0) {
    throw EVdbPageManager(
        kx::Format(u"Loading page %d of storage \"%s\"", {pageNo, FClientStorage.Name()}),
        u"Page no is invalid");
  }
  Attach(pageNo, true);
}

void TVdbStoragePageSite::UnloadPage() {
  // With nothing attached there is nothing to release, so the lock is not taken.
  if (FStorageTile == nullptr) return;
  std::lock_guard lock(FClientStorage.FPageManager.FCriticalSection);
  DetachLocked();
}

void TVdbStoragePageSite::Attach(int64_t pageNo, bool create) {
  std::lock_guard lock(FClientStorage.FPageManager.FCriticalSection);
  AttachLocked(pageNo, create);
}

void TVdbStoragePageSite::AttachLocked(int64_t pageNo, bool create) {
  TVdbPageManager& manager = FClientStorage.FPageManager;
  const int storageHdl = FClientStorage.FStorageHdl;
  TVdbStorage& storage = manager.StorageLocked(storageHdl);
  const int64_t pageSize = storage.FPageSize;
  // tiles is how many tiles one page spans; pages no bigger than a tile share a single tile.
  const int tiles = pageSize <= kTileSize ? 1 : static_cast<int>(pageSize / kTileSize);
  const int64_t byte = pageNo * pageSize;
  // tileNo is the first tile of the page's group, rounded down to a multiple of tiles, and offset
  // is where the page starts inside a shared tile. With pages two tiles long, page 3 starts 6
  // tiles in, giving tileNo 6 and offset 0; with pages a quarter tile long, page 5 gives tileNo 1
  // and offset a quarter tile.
  const int64_t tileNo = ((byte / kTileSize) / tiles) * tiles;
  const int32_t offset = pageSize <= kTileSize ? static_cast<int32_t>(byte % kTileSize) : 0;

  const bool reattach = FStorageTile != nullptr;
  // Same storage, same tile group and not invalidated: the existing hold already covers the new
  // page, so only the page number and offset change.
  if (reattach && FStorageTile->FStorageHdl == storageHdl && FStorageTile->FTileNo == tileNo &&
      FStorageTile->FClientHdl != TVdbStoragePage::kInvalid) {
    FPageNo = pageNo;
    FTileOffset = offset;
    return;
  }
  // An invalidated group is read again, under a different label passed to the manager.
  const bool reloading = reattach && FStorageTile->FClientHdl == TVdbStoragePage::kInvalid;
  // The old hold is given back before the new group is read or created.
  DetachLocked();
  TVdbStoragePage* page = nullptr;
  // Groups inside the storage are read even when create is set; only groups past its end are
  // created.
  if (tileNo < storage.FTileCount) {
    page = manager.ReadStorageTileLocked(storageHdl, tileNo, tiles,
                                         reloading ? u"Reloading tile" : u"Loading tile",
                                         FClientStorage.FReadCount, FClientStorage.FCold);
  } else if (create) {
    page = manager.NewStorageTileLocked(storageHdl, tileNo, tiles, FClientStorage.FCold);
  } else {
    throw EVdbPageManager(
        kx::Format(u"Loading page %d of storage \"%s\"", {pageNo, FClientStorage.Name()}),
        u"Page no is invalid");
  }
  // The lock count pins the group while this site is attached; DetachLocked gives it back through
  // ReleaseHoldLocked.
  ++page->FLocks;
  FStorageTile = page;
  FPageNo = pageNo;
  FTileOffset = offset;
}

void TVdbStoragePageSite::DetachLocked() {
  if (FStorageTile != nullptr) FClientStorage.FPageManager.ReleaseHoldLocked(FStorageTile);
  FStorageTile = nullptr;
  // -1 marks a site with no page attached.
  FPageNo = -1;
}

void TVdbStoragePageSite::Ensure() {
  if (FStorageTile == nullptr) {
    throw EVdbPageManager(u"Accessing page of storage \"" + FClientStorage.Name() + u"\"",
                          u"No page is loaded");
  }
  // The handle is checked first without the lock for the common case, then again under it, because
  // the shared tile may change between the two checks.
  if (FStorageTile->FClientHdl != TVdbStoragePage::kInvalid) return;
  std::lock_guard lock(FClientStorage.FPageManager.FCriticalSection);
  // Attaching the same page number again reads the group anew; if the storage no longer reaches
  // that far, this raises.
  if (FStorageTile->FClientHdl == TVdbStoragePage::kInvalid) AttachLocked(FPageNo, false);
}

uint8_t* TVdbStoragePageSite::Span(int32_t offset, int64_t count) {
  Ensure();
  // offset + count is computed in 64 bits, so a large count cannot wrap past the check. A count of
  // 0 allows offset equal to the page size, the address just past the page.
  if (offset < 0 || count < 0 || offset + count > FClientStorage.PageSize()) {
    throw EVdbPageManager(
        kx::Format(u"Accessing page %d of storage \"%s\"", {FPageNo, FClientStorage.Name()}),
        kx::Format(u"Bytes %d to %d lie outside the page", {offset, offset + count}));
  }
  // FTileOffset skips the earlier pages that share the same tile.
  return FStorageTile->FMemory.get() + FTileOffset + offset;
}

uint8_t* TVdbStoragePageSite::WritableSpan(int32_t offset, int64_t count) {
  uint8_t* span = Span(offset, count);
  // Only a clean group needs marking; a group already marked changed is left as it is.
  if (FStorageTile->FClientHdl == TVdbStoragePage::kClean) Modify();
  return span;
}

void TVdbStoragePageSite::Modify() {
  Ensure();
  // Any state other than clean needs no call to the manager.
  if (FStorageTile->FClientHdl != TVdbStoragePage::kClean) return;
  TVdbPageManager& manager = FClientStorage.FPageManager;
  std::lock_guard lock(manager.FCriticalSection);
  manager.MarkModifiedLocked(manager.StorageLocked(FStorageTile->FStorageHdl), FStorageTile,
                             FClientStorage.ClientHdl());
}

void TVdbStoragePageSite::MovePage(int64_t pageNo) {
  const int32_t pageSize = PageSize();
  // The content is copied out first because InitPage releases the current group, after which this
  // site no longer holds it.
  std::vector<uint8_t> content(Span(0, pageSize), Span(0, pageSize) + pageSize);
  InitPage(pageNo);
  std::memcpy(WritableSpan(0, pageSize), content.data(), content.size());
}

uint8_t* TVdbStoragePageSite::Memory() {
  return Span(0, 0);
}

uint8_t* TVdbStoragePageSite::GetAddress(int32_t offset) {
  return Span(offset, 0);
}

void TVdbStoragePageSite::Copy(int32_t offsetFrom, int32_t offsetTo, int32_t count) {
  const uint8_t* from = Span(offsetFrom, count);
  // memmove, since source and target ranges on the same page may overlap.
  std::memmove(WritableSpan(offsetTo, count), from, count);
}

void TVdbStoragePageSite::CopyFrom(const void* source, int32_t offsetFrom, int32_t offsetTo,
                                   int32_t count) {
  std::memcpy(WritableSpan(offsetTo, count), static_cast<const uint8_t*>(source) + offsetFrom,
              count);
}

void TVdbStoragePageSite::CopyFrom(TVdbStoragePageSite& source, int32_t offsetFrom,
                                   int32_t offsetTo, int32_t count) {
  const uint8_t* from = source.Span(offsetFrom, count);
  // memmove, because the source site may be attached to this same page.
  std::memmove(WritableSpan(offsetTo, count), from, count);
}

void TVdbStoragePageSite::CopyTo(int32_t offsetFrom, void* dest, int32_t offsetTo, int32_t count) {
  std::memcpy(static_cast<uint8_t*>(dest) + offsetTo, Span(offsetFrom, count), count);
}

int8_t TVdbStoragePageSite::ReadInt8(int32_t offset) {
  return static_cast<int8_t>(*Span(offset, 1));
}

int16_t TVdbStoragePageSite::ReadInt16(int32_t offset) {
  return static_cast<int16_t>(ReadLittleEndian(Span(offset, 2), 2));
}

int32_t TVdbStoragePageSite::ReadInt32(int32_t offset) {
  return static_cast<int32_t>(ReadLittleEndian(Span(offset, 4), 4));
}

void TVdbStoragePageSite::WriteInt8(int32_t offset, int8_t value) {
  *WritableSpan(offset, 1) = static_cast<uint8_t>(value);
}

void TVdbStoragePageSite::WriteInt16(int32_t offset, int16_t value) {
  WriteLittleEndian(WritableSpan(offset, 2), static_cast<uint16_t>(value), 2);
}

void TVdbStoragePageSite::WriteInt32(int32_t offset, int32_t value) {
  WriteLittleEndian(WritableSpan(offset, 4), static_cast<uint32_t>(value), 4);
}

std::string TVdbStoragePageSite::ReadWPAnsiString(int32_t offset) {
  // The reference overload advances only this local copy, so the caller's offset is unchanged.
  return ReadWPAnsiString(offset, true);
}

std::string TVdbStoragePageSite::ReadWPAnsiString(int32_t& offset, bool advance) {
  // Bytes 03 00 61 62 63 at offset 10 give "abc", and with advance the offset moves to 15. The
  // second Span checks that the text also lies inside the page.
  const size_t length = ReadLittleEndian(Span(offset, kLengthPrefix), 2);
  const uint8_t* text = Span(offset + kLengthPrefix, length);
  std::string out(reinterpret_cast<const char*>(text), length);
  if (advance) offset += static_cast<int32_t>(kLengthPrefix + length);
  return out;
}

std::u16string TVdbStoragePageSite::ReadWPWideString(int32_t offset) {
  return ReadWPWideString(offset, true);
}

std::u16string TVdbStoragePageSite::ReadWPWideString(int32_t& offset, bool advance) {
  const size_t length = ReadLittleEndian(Span(offset, kLengthPrefix), 2);
  // length counts UTF-16 units of two little-endian bytes each, so two units take 6 bytes together
  // with the prefix.
  const uint8_t* units = Span(offset + kLengthPrefix, length * 2);
  std::u16string out(length, u'\0');
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char16_t>(ReadLittleEndian(units + 2 * i, 2));
  }
  if (advance) offset += static_cast<int32_t>(kLengthPrefix + 2 * length);
  return out;
}

void TVdbStoragePageSite::WriteWPAnsiString(int32_t offset, std::string_view text) {
  WriteWPAnsiString(offset, text, true);
}

void TVdbStoragePageSite::WriteWPAnsiString(int32_t& offset, std::string_view text, bool advance) {
  // Both the length and the whole span are checked before the first byte is written, so a refused
  // string leaves the page as it was.
  CheckStringLength(text.size());
  uint8_t* out = WritableSpan(offset, kLengthPrefix + text.size());
  WriteLittleEndian(out, static_cast<uint32_t>(text.size()), 2);
  std::memcpy(out + kLengthPrefix, text.data(), text.size());
  if (advance) offset += static_cast<int32_t>(kLengthPrefix + text.size());
}

void TVdbStoragePageSite::WriteWPWideString(int32_t offset, std::u16string_view text) {
  WriteWPWideString(offset, text, true);
}

void TVdbStoragePageSite::WriteWPWideString(int32_t& offset, std::u16string_view text,
                                            bool advance) {
  CheckStringLength(text.size());
  uint8_t* out = WritableSpan(offset, kLengthPrefix + 2 * text.size());
  WriteLittleEndian(out, static_cast<uint32_t>(text.size()), 2);
  // Each unit is written low byte first, after the 2-byte prefix.
  for (size_t i = 0; i < text.size(); ++i) WriteLittleEndian(out + 2 + 2 * i, text[i], 2);
  if (advance) offset += static_cast<int32_t>(kLengthPrefix + 2 * text.size());
}

}  // namespace vdb
