/*
 * Gives one client its handle on a storage that the page manager shares among clients. Open either
 * opens the file and registers a new TVdbStorage, or joins one already registered under the same
 * expanded name after checking exclusivity and encryption. JoinStorageLocked then counts the
 * reference and settles the page size that all clients of the storage use. Close detaches the
 * client's page sites and drops the reference, and the last reference removes the storage. Methods
 * that read or change the shared storage take the page manager's critical section first.
 */
#include "storage/pages/client_storage.h"

#include "platform/os/format.h"
#include "storage/crypto/cryptor.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/pages/page_site.h"

namespace vdb {

namespace {
// A page at or below the tile size shares one tile; a page twice the tile size takes 2 tiles.
int TilesPerPage(int32_t pageSize) {
  return pageSize <= kTileSize ? 1 : pageSize / kTileSize;
}

// Pages are packed into tiles or span whole tiles; any other size would straddle tiles.
bool IsValidPageSize(int32_t pageSize) {
  // Zero or a negative size is rejected here, before the modulo below could divide by zero.
  if (pageSize <= 0) return false;
  // Half a tile divides the tile and is valid; one and a half tiles is not a whole multiple and is
  // rejected.
  return pageSize <= kTileSize ? kTileSize % pageSize == 0 : pageSize % kTileSize == 0;
}

// Rounds up, so a file one byte past a whole tile counts one more tile; an empty file counts 0.
int64_t TilesOfSize(int64_t size) {
  return (size + kTileSize - 1) / kTileSize;
}

// About one bucket per ten tiles, never fewer than 64: 5000 tiles give 500 buckets, 100 tiles give
// 64.
size_t HashBuckets(int64_t tileCount) {
  return std::max<size_t>(64, static_cast<size_t>(tileCount / 10));
}
}  // namespace

TVdbClientStorage::TVdbClientStorage(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                                     int64_t clientHdl, TkvCryptor* cryptor)
    : FPageManager(pageManager),
      FFileSystem(fileSystem),
      FCryptor(cryptor),
      FPageManClientHdl(clientHdl) {}

std::unique_ptr<TVdbClientStorage> TVdbClientStorage::CreateSibling() const {
  // With no cryptor, Open refuses the sibling for a storage that is encrypted, because both sides
  // must agree.
  return std::make_unique<TVdbClientStorage>(FPageManager, FFileSystem, FPageManClientHdl, nullptr);
}

TVdbClientStorage::~TVdbClientStorage() {
  // Close returns at once when the client is not open.
  Close();
}

void TVdbClientStorage::NewStorage(std::u16string_view name, bool exclusive) {
  Close();
  const TkvHandle created = FFileSystem.CreateFile(name);
  if (!TkvFileSystem::IsValidHandle(created)) {
    throw EVdbPageManager(u"Cannot create storage " + std::u16string(name),
                          kx::Format(u"Error %d", {FFileSystem.GetLastError()}));
  }
  // The created handle is closed so that Open reopens the file with the requested access and share
  // mode.
  FFileSystem.CloseFile(created);
  // When the storage is already registered, JoinStorageLocked takes its page size instead of this
  // one.
  if (FPageSize == 0) FPageSize = kTileSize;
  Open(name, false, exclusive);
}

void TVdbClientStorage::Open(std::u16string_view name, bool readOnly, bool exclusive) {
  Close();
  // Lookup and registration share one lock, so two clients opening the same file at once end up on
  // one storage.
  std::lock_guard lock(FPageManager.FCriticalSection);
  // The storage is found by the expanded name, but the existence check and the open below use the
  // name as given.
  const std::u16string resolved = FFileSystem.ExpandFileName(name);
  int storageHdl = FPageManager.FindStorageLocked(&FFileSystem, resolved);
  if (storageHdl == 0) {
    if (!FFileSystem.FileExists(name)) {
      throw EVdbPMStorageNotFound(kx::Format(u"Storage \"%s\" not found", {name}));
    }
    const uint32_t mode =
        (readOnly ? kModeRead : kModeReadWrite) | (exclusive ? kShareExclusive : kShareDenyNone);
    const TkvHandle handle = FFileSystem.OpenFile(name, mode);
    if (!TkvFileSystem::IsValidHandle(handle)) {
      throw EVdbPMStorageAccessDenied(
          kx::Format(u"Cannot open storage \"%s\": %s",
                     {name, FFileSystem.GetErrorMessage(FFileSystem.GetLastError())}));
    }
    auto storage = std::make_unique<TVdbStorage>();
    storage->FName = resolved;
    storage->FFileSystem = &FFileSystem;
    storage->FReadOnly = readOnly;
    storage->FExclusive = exclusive;
    storage->FFileHdl = handle;
    if (FCryptor != nullptr) storage->FEncryption = FCryptor->CreateEncryption();
    storage->FTileCount = TilesOfSize(FFileSystem.GetFileSize(handle));
    storage->FFileTiles = storage->FTileCount;
    // The bucket count is fixed once, from the file's size at opening.
    storage->FCachedPages.assign(HashBuckets(storage->FTileCount), nullptr);
    storageHdl = FPageManager.AddStorageLocked(std::move(storage));
    FPageManager.LogLocked(1, kx::Format(u"Storage \"%s\" opened.", {resolved}));
  } else {
    TVdbStorage& storage = FPageManager.StorageLocked(storageHdl);
    // An exclusive opener is refused while anyone holds the storage, and anyone is refused while
    // an exclusive holder has it. The joiner's readOnly is not compared; ReadOnly reports the
    // first opener's mode.
    if (exclusive || storage.FExclusive) {
      throw EVdbPMStorageAccessDenied(kx::Format(
          u"Cannot open storage \"%s\": May not be opened twice if one is exclusive", {name}));
    }
    const bool clientEncrypts = FCryptor != nullptr;
    const bool storageEncrypts = storage.FEncryption != nullptr;
    // Both sides must encrypt or neither, and the client's cryptor must accept the storage's
    // encryption.
    if (clientEncrypts != storageEncrypts ||
        (clientEncrypts && !FCryptor->IsCorrectEncryption(storage.FEncryption.get()))) {
      throw EVdbPMStorageAccessDenied(u"Wrong encryption");
    }
  }
  JoinStorageLocked(storageHdl);
  FName = name;
  FWorkPage = std::make_unique<TVdbStoragePageSite>(*this);
}

void TVdbClientStorage::JoinStorageLocked(int storageHdl) {
  TVdbStorage& storage = FPageManager.StorageLocked(storageHdl);
  ++storage.FRefCounter;
  FStorageHdl = storageHdl;
  FChangeCount = &storage.FChangeCount;
  // The first client to join fixes the page size; later clients adopt it, overriding any size they
  // set before opening.
  if (storage.FPageSize != 0) {
    FPageSize = storage.FPageSize;
  } else {
    if (FPageSize == 0) FPageSize = kTileSize;
    storage.FPageSize = FPageSize;
  }
}

void TVdbClientStorage::Close() {
  if (!IsOpen()) return;
  FWorkPage.reset();
  std::lock_guard lock(FPageManager.FCriticalSection);
  // Each site is detached under the lock, before the reference drops and the storage may be
  // removed.
  for (TVdbStoragePageSite* site : FSites) site->DetachLocked();
  TVdbStorage& storage = FPageManager.StorageLocked(FStorageHdl);
  if (--storage.FRefCounter == 0) FPageManager.RemoveStorageLocked(FStorageHdl);
  FStorageHdl = 0;
  FChangeCount = nullptr;
}

void TVdbClientStorage::Flush() {
  if (FDeferFlush) return;
  std::lock_guard lock(FPageManager.FCriticalSection);
  FPageManager.FlushLocked(FStorageHdl);
}

void TVdbClientStorage::Undo() {
  std::lock_guard lock(FPageManager.FCriticalSection);
  TVdbStorage& storage = FPageManager.StorageLocked(FStorageHdl);
  FPageManager.DropGroupsLocked(storage,
                                [](const TVdbStoragePage* page) { return page->FClientHdl > 0; });
  storage.FFirstModifiedPage = nullptr;
  // The tile count is taken again from the file, discarding growth made through SetPageCount.
  storage.FTileCount = TilesOfSize(storage.FFileSystem->GetFileSize(storage.FFileHdl));
  storage.FFileTiles = storage.FTileCount;
}

void TVdbClientStorage::Invalidate() {
  std::lock_guard lock(FPageManager.FCriticalSection);
  TVdbStorage& storage = FPageManager.StorageLocked(FStorageHdl);
  // Unlike Undo, every group is dropped, changed or not.
  FPageManager.DropGroupsLocked(storage, [](const TVdbStoragePage*) { return true; });
  storage.FFirstModifiedPage = nullptr;
  storage.FTileCount = TilesOfSize(storage.FFileSystem->GetFileSize(storage.FFileHdl));
  storage.FFileTiles = storage.FTileCount;
}

void TVdbClientStorage::UpdateDir() {
  FPageManager.UpdateStorageDir(FStorageHdl);
}

void TVdbClientStorage::SetPageSize(int32_t pageSize) {
  if (!IsValidPageSize(pageSize)) {
    throw EVdbPageManager(u"Setting page size", kx::Format(u"Page size %d is invalid", {pageSize}));
  }
  std::lock_guard lock(FPageManager.FCriticalSection);
  // When closed, only the client's own size is recorded, and JoinStorageLocked uses it if this
  // client opens first.
  if (IsOpen()) {
    TVdbStorage& storage = FPageManager.StorageLocked(FStorageHdl);
    const int32_t current = storage.FPageSize != 0 ? storage.FPageSize : kTileSize;
    // Going from a half-tile page to a quarter-tile page keeps 1 tile per page and the cache.
    // Going from one tile to two changes the grouping, so everything is dropped, unflushed changes
    // included.
    if (TilesPerPage(current) != TilesPerPage(pageSize)) {
      FPageManager.DropGroupsLocked(storage, [](const TVdbStoragePage*) { return true; });
    }
    storage.FPageSize = pageSize;
  }
  FPageSize = pageSize;
}

void TVdbClientStorage::SetPageCount(int64_t pageCount) {
  std::lock_guard lock(FPageManager.FCriticalSection);
  TVdbStorage& storage = FPageManager.StorageLocked(FStorageHdl);
  // With half-tile pages, 3 pages give 2 tiles. Zero pages still give 1 tile, because -1 /
  // kTileSize truncates to 0.
  const int64_t tiles = ((pageCount * storage.FPageSize - 1) / kTileSize) + 1;
  if (tiles == storage.FTileCount) return;
  storage.FTileCount = tiles;
  // The work page is detached before groups past the new end are dropped.
  if (FWorkPage) FWorkPage->DetachLocked();
  FPageManager.DropGroupsLocked(
      storage, [tiles](const TVdbStoragePage* page) { return page->FTileNo >= tiles; });
}

std::unique_ptr<TVdbStoragePageSite> TVdbClientStorage::CreatePageSite() {
  return std::make_unique<TVdbStoragePageSite>(*this);
}

std::unique_ptr<TVdbStoragePageSite> TVdbClientStorage::ReadPage(int64_t pageNo) {
  auto site = CreatePageSite();
  site->LoadPage(pageNo);
  return site;
}

std::unique_ptr<TVdbStoragePageSite> TVdbClientStorage::NewPage(int64_t pageNo) {
  auto site = CreatePageSite();
  site->InitPage(pageNo);
  return site;
}

int32_t TVdbClientStorage::ReadDirect(int64_t pos, void* data, int32_t count) {
  std::lock_guard lock(FPageManager.FCriticalSection);
  TVdbStorage& storage = FPageManager.StorageLocked(FStorageHdl);
  return FFileSystem.FileRead(storage.FFileHdl, pos, data, count);
}

int32_t TVdbClientStorage::WriteDirect(int64_t pos, const void* data, int32_t count) {
  std::lock_guard lock(FPageManager.FCriticalSection);
  TVdbStorage& storage = FPageManager.StorageLocked(FStorageHdl);
  return FFileSystem.FileWrite(storage.FFileHdl, pos, data, count);
}

bool TVdbClientStorage::ReadOnly() {
  std::lock_guard lock(FPageManager.FCriticalSection);
  return IsOpen() && FPageManager.StorageLocked(FStorageHdl).FReadOnly;
}

bool TVdbClientStorage::Exclusive() {
  std::lock_guard lock(FPageManager.FCriticalSection);
  return IsOpen() && FPageManager.StorageLocked(FStorageHdl).FExclusive;
}

int64_t TVdbClientStorage::Size() {
  std::lock_guard lock(FPageManager.FCriticalSection);
  // The size is counted in whole tiles, so it is a multiple of kTileSize, and 0 when closed.
  return IsOpen() ? FPageManager.StorageLocked(FStorageHdl).FTileCount * kTileSize : 0;
}

int64_t TVdbClientStorage::PageCount() {
  const int64_t size = Size();
  // Rounds up: with half-tile pages, 2 tiles give 4 pages. A page size of 0 gives 0.
  return FPageSize > 0 ? (size + FPageSize - 1) / FPageSize : 0;
}

void TVdbClientStorage::RegisterSite(TVdbStoragePageSite* site) {
  // FSites is a set, so registering the same site twice keeps a single entry.
  FSites.insert(site);
}

void TVdbClientStorage::UnregisterSite(TVdbStoragePageSite* site) {
  FSites.erase(site);
}

}  // namespace vdb
