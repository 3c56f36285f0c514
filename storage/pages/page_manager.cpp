/*
 * Keeps one cache, shared by the whole process, of groups of tiles read from storage files through
 * registered file systems. One mutex guards all of it: each public method takes that mutex and
 * then calls the *Locked helpers. A cached group is in its storage's hash buckets, keyed by tile
 * number, and in one of two use orders (hot at index 0, cold at index 1) that eviction walks from
 * the oldest end; once changed, it is also in its storage's singly linked modified list. Buffers
 * that are given up go to free lists indexed by tile count rather than being deleted, and
 * TrimCacheLocked keeps FCacheSize near the limit that the clients registered. FlushTogether
 * records every changed group of several storages in a commit journal before writing any of them,
 * so they change together; Checkpoint later syncs the files and retires a chain of such commits.
 */
#include "storage/pages/page_manager.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "platform/os/file.h"
#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "storage/pages/commit_journal.h"
#include "storage/pages/page_manager_errors.h"

namespace vdb {

namespace {
constexpr std::u16string_view kLogSubsystem = u"Page Manager";

std::u16string CannotRead() {
  return u"Cannot read tile from storage";
}
}  // namespace

TVdbPageManager::TVdbPageManager() = default;

// Only groups still in hash chains are deleted here; a buffer sitting in a free list is held by a
// unique_ptr in FTileCaches and is freed along with it.
TVdbPageManager::~TVdbPageManager() {
  for (auto& storage : FStorages) {
    if (!storage) continue;
    for (TVdbStoragePage* head : storage->FCachedPages) {
      while (head != nullptr) {
        TVdbStoragePage* next = head->FNextInHash;
        delete head;
        head = next;
      }
    }
    storage->FFileSystem->CloseFile(storage->FFileHdl);
  }
}

TVdbPageManager& TVdbPageManager::Instance() {
  static TVdbPageManager manager;
  // A process forked while another of its threads works in the cache (the unlock thread
  // giving a lock back, say) would find the cache locked for ever in the child: the lock is
  // taken around the fork and given back on both sides, before the file handles' lock,
  // which work in the cache takes inside it.
  static const bool forkGuardInstalled = [] {
    kx::os::InstallForkGuard();
    // pthread_atfork runs prepare handlers in reverse order of registration, so registering after
    // InstallForkGuard makes this lock come first.
    pthread_atfork([] { manager.FCriticalSection.lock(); },
                   [] { manager.FCriticalSection.unlock(); },
                   [] { manager.FCriticalSection.unlock(); });
    return true;
  }();
  (void)forkGuardInstalled;
  return manager;
}

// The limit is the sum of every registered size in bytes; for example, 40960 KB adds 41,943,040.
// The client handle is not used.
void TVdbPageManager::RegisterClient(int64_t /*clientHdl*/, int64_t cacheSizeKB) {
  std::lock_guard lock(FCriticalSection);
  FCacheLimit += cacheSizeKB * 1024;
}

void TVdbPageManager::UnregisterClient(int64_t /*clientHdl*/, int64_t cacheSizeKB) {
  std::lock_guard lock(FCriticalSection);
  const int64_t bytes = cacheSizeKB * 1024;
  // The limit is clamped at zero so it never goes negative, and the trim that follows shrinks the
  // cache toward the lowered limit.
  FCacheLimit = FCacheLimit < bytes ? 0 : FCacheLimit - bytes;
  TrimCacheLocked();
}

bool TVdbPageManager::AddFileSystem(std::u16string_view name, TkvFileSystem* fileSystem) {
  std::lock_guard lock(FCriticalSection);
  // Names are compared with kx::SameTextAscii. A duplicate returns false and leaves the existing
  // entry as it was; a new entry starts with one reference.
  for (const FileSystemEntry& entry : FFileSystems) {
    if (kx::SameTextAscii(entry.name, name)) return false;
  }
  FFileSystems.push_back({std::u16string(name), fileSystem, 1});
  return true;
}

TkvFileSystem* TVdbPageManager::GetFileSystem(std::u16string_view name) {
  std::lock_guard lock(FCriticalSection);
  for (FileSystemEntry& entry : FFileSystems) {
    if (kx::SameTextAscii(entry.name, name)) {
      // Each successful lookup adds a reference that ReleaseFileSystem must give back. An unknown
      // name yields null and adds nothing.
      ++entry.references;
      return entry.fileSystem;
    }
  }
  return nullptr;
}

void TVdbPageManager::ReleaseFileSystem(TkvFileSystem* fileSystem) {
  std::lock_guard lock(FCriticalSection);
  auto it = std::find_if(FFileSystems.begin(), FFileSystems.end(),
                         [&](const FileSystemEntry& e) { return e.fileSystem == fileSystem; });
  if (it == FFileSystems.end()) {
    const std::u16string name = fileSystem != nullptr ? fileSystem->ExpandFileName(u"") : u"";
    throw EVdbPageManager(u"Releasing file system",
                          kx::Format(u"File system \"%s\" not fond", {name}));
  }
  // Only the last release closes the file system and removes its entry.
  if (--it->references > 0) return;
  it->fileSystem->Close();
  FFileSystems.erase(it);
}

void TVdbPageManager::UpdateStorageDir(int storageHdl) {
  std::lock_guard lock(FCriticalSection);
  SyncLocked(storageHdl);
}

void TVdbPageManager::SyncLocked(int storageHdl) {
  TVdbStorage& storage = StorageLocked(storageHdl);
  // Read-only storages are never synced. A failed sync throws so that callers such as Checkpoint
  // do not go on to retire the journal.
  if (storage.FReadOnly) return;
  if (!storage.FFileSystem->SyncFile(storage.FFileHdl)) {
    throw EVdbPageManager(u"Updating storage \"" + storage.FName + u"\"",
                          u"Cannot write storage to disk");
  }
}

// Builds one journal image from the changed groups of every storage, plus the optional outside
// file placed after them. The image is journaled before any group is written, then the groups are
// written, the files synced if required, and the outside file applied. A pending commit is cleared
// only when all of that succeeded, so a failure in between leaves something Recover can replay.
void TVdbPageManager::FlushTogether(std::span<const int> storageHdls, TVdbCommitJournal& journal,
                                    bool writeThrough, bool chain, const TVdbCommitFile* file) {
  std::lock_guard lock(FCriticalSection);
  TVdbJournalImage image;
  for (const int hdl : storageHdls) CollectChangesLocked(hdl, image);
  if (file != nullptr) {
    const auto fileIndex = static_cast<uint32_t>(image.Files.size());
    image.Files.push_back({kx::ExtractFileName(file->Name), file->Size});
    if (!file->Bytes.empty()) image.Writes.push_back({fileIndex, file->Position, file->Bytes});
  }
  // A commit that changes a file outside the cache is never left in a chain: replaying it
  // after that file moved on would set it back.
  const bool append = chain || journal.HasChain();
  // Chained commits of the cache alone are not synced here: with writeThrough and chain set and no
  // outside file, syncFiles is false, and the journal entry holds the commit until Checkpoint
  // syncs the storages.
  const bool syncFiles = writeThrough && (!chain || file != nullptr);
  // When nothing changed and there is no outside file, nothing is journaled, but flushAll still
  // runs and sets file sizes.
  if (!image.Writes.empty() || file != nullptr) {
    if (append) {
      journal.Append(image);
    } else {
      journal.Write(image, writeThrough);
    }
  }
  const auto flushAll = [&] {
    for (const int hdl : storageHdls) FlushLocked(hdl);
    if (syncFiles) {
      for (const int hdl : storageHdls) SyncLocked(hdl);
    }
    if (file == nullptr) return;
    try {
      file->Apply();
      // The journal is retired next; what it held for this file must be on the disk first.
      if (writeThrough && file->Sync) file->Sync();
    } catch (const EVdbPageManager&) {
      throw;
    } catch (const kx::Exception& e) {
      throw EVdbPageManager(u"Saving file \"" + file->Name + u"\"", e.Message());
    }
  };
  // The retry calls FlushLocked for every storage again. Storages already written have empty
  // modified lists, so only the remaining groups are written, and file->Apply may run a second
  // time. A second failure propagates with the commit still pending.
  try {
    flushAll();
  } catch (const EVdbPageManager&) {
    // Without a pending commit, nothing of this flush is recorded, so the failure is passed up as
    // it is.
    if (!journal.Pending()) throw;
    // The groups not written are still changed; a write that failed once may succeed now.
    flushAll();
  }
  if (journal.Pending()) journal.Clear();
  // An unchained commit was already cleared. A chain whose files were not synced stays for
  // Checkpoint or recovery.
  if (!append || !syncFiles) return;
  try {
    journal.Retire();
  } catch (const EVdbPageManager&) {
    // The commit is in the files, which are on the disk; the chain kept only repeats them.
  }
}

void TVdbPageManager::Checkpoint(std::span<const int> storageHdls, TVdbCommitJournal& journal) {
  // A pending commit may not be in the files yet, so the chain is kept. The storages are synced
  // before the retire, because retiring first could lose chained commits to a power failure.
  if (!journal.HasChain() || journal.Pending()) return;
  std::lock_guard lock(FCriticalSection);
  for (const int hdl : storageHdls) SyncLocked(hdl);
  journal.Retire();
}

void TVdbPageManager::CollectChangesLocked(int storageHdl, TVdbJournalImage& image) {
  TVdbStorage& storage = StorageLocked(storageHdl);
  if (storage.FReadOnly) return;
  const auto fileIndex = static_cast<uint32_t>(image.Files.size());
  // The recorded size is the storage's tile count times kTileSize, so a replay restores growth
  // too. Encrypted copies are kept in image.Copies so that they live as long as the image.
  image.Files.push_back({kx::ExtractFileName(storage.FName), storage.FTileCount * kTileSize});
  // A page size of 0 becomes 1, so every group passes the size check.
  const int32_t pageBytes = std::max(storage.FPageSize, 1);
  for (TVdbStoragePage* page = storage.FFirstModifiedPage; page != nullptr;
       page = page->FNextModified) {
    // The same groups FlushLocked writes, with the same bytes.
    if (page->FClientHdl <= 0 || page->FMemorySize < pageBytes) continue;
    const uint8_t* data = page->FMemory.get();
    if (storage.FEncryption) {
      auto copy = std::make_unique_for_overwrite<uint8_t[]>(page->FMemorySize);
      std::memcpy(copy.get(), data, page->FMemorySize);
      storage.FEncryption->EncryptBlock(copy.get(), page->FMemorySize);
      data = copy.get();
      image.Copies.push_back(std::move(copy));
    }
    image.Writes.push_back(
        {fileIndex, page->FTileNo * kTileSize, {data, static_cast<size_t>(page->FMemorySize)}});
  }
}

void TVdbPageManager::SetLog(TkvLog* log) {
  std::lock_guard lock(FCriticalSection);
  FLog = log;
}

int64_t TVdbPageManager::CacheLimit() {
  std::lock_guard lock(FCriticalSection);
  return FCacheLimit;
}

int64_t TVdbPageManager::CacheSize() {
  std::lock_guard lock(FCriticalSection);
  return FCacheSize;
}

int64_t TVdbPageManager::ChangedSize() {
  std::lock_guard lock(FCriticalSection);
  return FChangedSize;
}

int TVdbPageManager::OpenStorageCount() {
  std::lock_guard lock(FCriticalSection);
  return static_cast<int>(std::count_if(FStorages.begin(), FStorages.end(),
                                        [](const auto& s) { return s != nullptr; }));
}

TVdbStorage& TVdbPageManager::StorageLocked(int storageHdl) {
  // Handles are 1-based indices into FStorages; 0, an out-of-range value or a freed slot throws.
  if (storageHdl < 1 || storageHdl > static_cast<int>(FStorages.size()) ||
      !FStorages[storageHdl - 1]) {
    throw EVdbPageManager(u"Using storage", kx::Format(u"Storage %d is not open", {storageHdl}));
  }
  return *FStorages[storageHdl - 1];
}

int TVdbPageManager::FindStorageLocked(const TkvFileSystem* fs, std::u16string_view name) {
  for (size_t i = 0; i < FStorages.size(); ++i) {
    const auto& s = FStorages[i];
    if (s && s->FFileSystem == fs && s->FName == name) return static_cast<int>(i + 1);
  }
  // Returns 0 when no storage matches, since valid handles start at 1.
  return 0;
}

int TVdbPageManager::AddStorageLocked(std::unique_ptr<TVdbStorage> storage) {
  // The first empty slot is reused, so handles stay small; the log line appears only when the
  // vector grows.
  for (size_t i = 0; i < FStorages.size(); ++i) {
    if (!FStorages[i]) {
      FStorages[i] = std::move(storage);
      return static_cast<int>(i + 1);
    }
  }
  FStorages.push_back(std::move(storage));
  LogLocked(2, kx::Format(u"There are %d open storages", {FStorages.size()}));
  return static_cast<int>(FStorages.size());
}

void TVdbPageManager::RemoveStorageLocked(int storageHdl) {
  TVdbStorage& storage = StorageLocked(storageHdl);
  // Groups still held become invalid rather than freed.
  DropGroupsLocked(storage, [](const TVdbStoragePage*) { return true; });
  storage.FFileSystem->CloseFile(storage.FFileHdl);
  FStorages[storageHdl - 1].reset();
}

TVdbStoragePage* TVdbPageManager::FindCachedLocked(TVdbStorage& storage, int64_t tileNo) {
  // The bucket is chosen by tile number modulo the bucket count, so FCachedPages must not be
  // empty. Invalid groups, kept only for their holders, are never found, so a fresh read replaces
  // them.
  TVdbStoragePage* page = storage.FCachedPages[tileNo % storage.FCachedPages.size()];
  for (; page != nullptr; page = page->FNextInHash) {
    if (page->FTileNo == tileNo && page->FClientHdl != TVdbStoragePage::kInvalid) return page;
  }
  return nullptr;
}

void TVdbPageManager::LinkCachedLocked(TVdbStorage& storage, TVdbStoragePage* page) {
  // Once the count exceeds twice the bucket count, the buckets are quadrupled: with 16 buckets,
  // the 33rd group gives 64 buckets and a load near 0.5. Each chain is rebuilt by pushing onto the
  // new heads, which reverses the order within a bucket; no lookup relies on that order.
  if (++storage.FCachedCount > 2 * storage.FCachedPages.size()) {
    std::vector<TVdbStoragePage*> buckets(4 * storage.FCachedPages.size(), nullptr);
    for (TVdbStoragePage* chain : storage.FCachedPages) {
      while (chain != nullptr) {
        TVdbStoragePage* const next = chain->FNextInHash;
        TVdbStoragePage*& bucket = buckets[chain->FTileNo % buckets.size()];
        chain->FNextInHash = bucket;
        bucket = chain;
        chain = next;
      }
    }
    storage.FCachedPages = std::move(buckets);
  }
  TVdbStoragePage*& head = storage.FCachedPages[page->FTileNo % storage.FCachedPages.size()];
  page->FNextInHash = head;
  head = page;
}

// Pushes at the front, the newest end; Last is the oldest and is evicted first. FLruList records
// which order holds the group so that unlinking can find it.
void TVdbPageManager::LinkLruLocked(TVdbStoragePage* page, bool cold) {
  TUseOrder& order = FUseOrders[cold ? 1 : 0];
  page->FLruList = cold ? 1 : 0;
  page->FLruPrev = nullptr;
  page->FLruNext = order.First;
  (order.First != nullptr ? order.First->FLruPrev : order.Last) = page;
  order.First = page;
}

void TVdbPageManager::UnlinkLruLocked(TVdbStoragePage* page) {
  // -1 marks a group in no order, such as a free buffer, so unlinking twice is harmless.
  if (page->FLruList < 0) return;
  TUseOrder& order = FUseOrders[page->FLruList];
  (page->FLruPrev != nullptr ? page->FLruPrev->FLruNext : order.First) = page->FLruNext;
  (page->FLruNext != nullptr ? page->FLruNext->FLruPrev : order.Last) = page->FLruPrev;
  page->FLruPrev = page->FLruNext = nullptr;
  page->FLruList = -1;
}

void TVdbPageManager::UnlinkCachedLocked(TVdbStorage& storage, TVdbStoragePage* page) {
  TVdbStoragePage** link = &storage.FCachedPages[page->FTileNo % storage.FCachedPages.size()];
  while (*link != nullptr && *link != page) link = &(*link)->FNextInHash;
  // A group missing from its bucket leaves FCachedCount unchanged.
  if (*link == page) {
    *link = page->FNextInHash;
    --storage.FCachedCount;
  }
  page->FNextInHash = nullptr;
}

TVdbStoragePage* TVdbPageManager::ReadStorageTileLocked(int storageHdl, int64_t tileNo,
                                                        int tileCount, std::u16string_view context,
                                                        int64_t& readCount, bool cold) {
  TVdbStorage& storage = StorageLocked(storageHdl);
  const int32_t bytes = tileCount * kTileSize;
  // Every valid group of a storage has the size its page size gives: a change of the tiles
  // per page drops or invalidates all of them.
  if (TVdbStoragePage* cached = FindCachedLocked(storage, tileNo)) {
    // A hit always ends at the front of the hot order, so a cold group that is read again is
    // promoted; readCount counts only disk reads.
    if (cached != FUseOrders[0].First) {
      UnlinkLruLocked(cached);
      LinkLruLocked(cached, false);
    }
    return cached;
  }
  // Trimming happens before the buffer is taken, so that a free buffer of this size can be reused
  // and the new group does not push the cache past its limit.
  TrimCacheLocked(tileCount);
  TVdbStoragePage* page = TakeBufferLocked(tileCount);
  page->FStorageHdl = storageHdl;
  page->FTileNo = tileNo;
  const int32_t read = storage.FFileSystem->FileRead(storage.FFileHdl, tileNo * kTileSize,
                                                     page->FMemory.get(), bytes);
  // A short read with an error returns the buffer to its free list and throws. Otherwise the file
  // simply ended: if it ends 1000 bytes into a 4096-byte group, bytes 1000 to 4095 become zero.
  if (read < bytes) {
    if (read < 0 || storage.FFileSystem->GetLastError() != 0) {
      FreeBufferLocked(page);
      throw EVdbPageManager(std::u16string(context), CannotRead());
    }
    // Past the end of the file: never hand out what the buffer held before.
    std::memset(page->FMemory.get() + read, 0, bytes - read);
  }
  // The cache holds plain bytes; FlushLocked and CollectChangesLocked encrypt copies.
  if (storage.FEncryption) storage.FEncryption->DecryptBlock(page->FMemory.get(), bytes);
  LinkCachedLocked(storage, page);
  LinkLruLocked(page, cold);
  ++readCount;
  return page;
}

TVdbStoragePage* TVdbPageManager::NewStorageTileLocked(int storageHdl, int64_t tileNo,
                                                       int tileCount, bool cold) {
  TVdbStorage& storage = StorageLocked(storageHdl);
  TrimCacheLocked(tileCount);
  TVdbStoragePage* page = TakeBufferLocked(tileCount);
  page->FStorageHdl = storageHdl;
  page->FTileNo = tileNo;
  std::memset(page->FMemory.get(), 0, page->FMemorySize);
  LinkCachedLocked(storage, page);
  LinkLruLocked(page, cold);
  // Nothing is read, and FTileCount grows so that the next flush sets the file size; for example,
  // tileNo 6 with 2 tiles makes it at least 8.
  storage.FTileCount = std::max(storage.FTileCount, tileNo + tileCount);
  return page;
}

TVdbStoragePage* TVdbPageManager::TakeBufferLocked(int tileCount) {
  std::unique_ptr<TVdbStoragePage> page;
  // Only a free buffer of exactly this tile count is reused, and its bytes are already counted in
  // FCacheSize. A new allocation adds to FCacheSize.
  if (static_cast<size_t>(tileCount) < FTileCaches.size() && !FTileCaches[tileCount].empty()) {
    page = std::move(FTileCaches[tileCount].back());
    FTileCaches[tileCount].pop_back();
  } else {
    page = std::make_unique<TVdbStoragePage>();
    page->FMemorySize = tileCount * kTileSize;
    page->FMemory = std::make_unique_for_overwrite<uint8_t[]>(page->FMemorySize);
    FCacheSize += page->FMemorySize;
  }
  page->FClientHdl = TVdbStoragePage::kClean;
  page->FLocks = 0;
  page->FNextInHash = nullptr;
  page->FNextModified = nullptr;
  // The raw pointer is owned by the hash chain from now on, until FreeBufferLocked gives it back
  // to a free list.
  return page.release();
}

// Takes the group out of its use order only; callers must already have unlinked it from its hash
// bucket and modified list. Its bytes stay in FCacheSize until ShrinkFreeListsLocked drops it.
void TVdbPageManager::FreeBufferLocked(TVdbStoragePage* page) {
  UnlinkLruLocked(page);
  const size_t tiles = static_cast<size_t>(page->FMemorySize / kTileSize);
  if (FTileCaches.size() <= tiles) FTileCaches.resize(tiles + 1);
  page->FStorageHdl = 0;
  page->FNextInHash = nullptr;
  page->FNextModified = nullptr;
  FTileCaches[tiles].emplace_back(page);
}

void TVdbPageManager::MarkModifiedLocked(TVdbStorage& storage, TVdbStoragePage* page,
                                         int64_t clientHdl) {
  // Only clean groups are pushed, so a group is never listed twice, and the first client to change
  // it stays recorded.
  if (page->FClientHdl != TVdbStoragePage::kClean) return;
  page->FNextModified = storage.FFirstModifiedPage;
  storage.FFirstModifiedPage = page;
  page->FClientHdl = clientHdl;
  FChangedSize += page->FMemorySize;
}

void TVdbPageManager::UnlinkModifiedLocked(TVdbStorage& storage, TVdbStoragePage* page) {
  TVdbStoragePage** link = &storage.FFirstModifiedPage;
  while (*link != nullptr && *link != page) link = &(*link)->FNextModified;
  // FChangedSize falls only when the group was actually listed.
  if (*link == page) {
    *link = page->FNextModified;
    FChangedSize -= page->FMemorySize;
  }
  page->FNextModified = nullptr;
}

void TVdbPageManager::DropGroupsLocked(TVdbStorage& storage,
                                       const std::function<bool(const TVdbStoragePage*)>& which) {
  // Reloaded groups may hold other bytes than those dropped.
  ++storage.FChangeCount;
  for (TVdbStoragePage*& head : storage.FCachedPages) {
    TVdbStoragePage** link = &head;
    while (TVdbStoragePage* page = *link) {
      if (!which(page)) {
        link = &page->FNextInHash;
        continue;
      }
      if (page->FClientHdl > 0) UnlinkModifiedLocked(storage, page);
      // A held group stays in its bucket as invalid; ReleaseHoldLocked frees it when the last hold
      // ends.
      if (page->FLocks > 0) {
        page->FClientHdl = TVdbStoragePage::kInvalid;
        link = &page->FNextInHash;
        continue;
      }
      *link = page->FNextInHash;
      --storage.FCachedCount;
      FreeBufferLocked(page);
    }
  }
}

void TVdbPageManager::ReleaseHoldLocked(TVdbStoragePage* page) {
  // Frees only an invalid group whose last hold has just ended; otherwise it stays cached.
  if (--page->FLocks > 0 || page->FClientHdl != TVdbStoragePage::kInvalid) return;
  UnlinkCachedLocked(StorageLocked(page->FStorageHdl), page);
  FreeBufferLocked(page);
}

void TVdbPageManager::FlushLocked(int storageHdl) {
  TVdbStorage& storage = StorageLocked(storageHdl);
  // The file is resized before any group is written. Because FFileTiles is updated only at the
  // end, a flush that throws resizes the file again next time.
  if (!storage.FReadOnly && storage.FTileCount != storage.FFileTiles) {
    try {
      storage.FFileSystem->SetFileSize(storage.FFileHdl, storage.FTileCount * kTileSize);
    } catch (const kx::Exception&) {
      throw EVdbPageManager(u"Saving tile", u"Cannot write tile to storage");
    }
  }
  const int32_t pageBytes = std::max(storage.FPageSize, 1);
  std::unique_ptr<uint8_t[]> cipherText;
  int32_t cipherTextSize = 0;
  while (TVdbStoragePage* page = storage.FFirstModifiedPage) {
    const int64_t changedBy = page->FClientHdl;
    // Clean before the bytes are taken: a write that comes later marks the group again.
    page->FClientHdl = TVdbStoragePage::kClean;
    // Groups not owned by a client, or smaller than a page, leave the list without being written.
    if (changedBy > 0 && page->FMemorySize >= pageBytes) {
      const uint8_t* data = page->FMemory.get();
      if (storage.FEncryption) {
        // Encrypt a copy: page sites of other threads may be reading the plain bytes.
        if (cipherTextSize < page->FMemorySize) {
          cipherTextSize = page->FMemorySize;
          cipherText = std::make_unique_for_overwrite<uint8_t[]>(cipherTextSize);
        }
        std::memcpy(cipherText.get(), data, page->FMemorySize);
        storage.FEncryption->EncryptBlock(cipherText.get(), page->FMemorySize);
        data = cipherText.get();
      }
      const int32_t written = storage.FFileSystem->FileWrite(
          storage.FFileHdl, page->FTileNo * kTileSize, data, page->FMemorySize);
      // The group that failed and those after it stay changed for a later flush.
      if (written != page->FMemorySize) {
        page->FClientHdl = changedBy;
        throw EVdbPageManager(u"Saving tile", u"Cannot write tile to storage");
      }
    }
    // The list head advances only after a successful write, so a failed group remains first in the
    // list.
    storage.FFirstModifiedPage = page->FNextModified;
    page->FNextModified = nullptr;
    FChangedSize -= page->FMemorySize;
  }
  storage.FFileTiles = storage.FTileCount;
}

void TVdbPageManager::ShrinkFreeListsLocked() {
  // Halves the fullest free list until FCacheSize is below 70% of the limit, or every list is
  // empty. With a 40 MiB limit the target is 28 MiB, and a list of 9 buffers keeps 4.
  const int64_t target = FCacheLimit * 7 / 10;
  while (FCacheSize >= target) {
    auto fullest =
        std::max_element(FTileCaches.begin(), FTileCaches.end(),
                         [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (fullest == FTileCaches.end() || fullest->empty()) return;
    const size_t keep = fullest->size() / 2;
    for (size_t i = keep; i < fullest->size(); ++i) FCacheSize -= (*fullest)[i]->FMemorySize;
    fullest->resize(keep);
  }
}

// Walks each order from its oldest end, the cold order first, and skips held or changed groups.
// Dropped buffers move to the free lists, so FCacheSize does not fall here.
void TVdbPageManager::DropLeastUsedLocked(int64_t bytes) {
  int64_t dropped = 0;
  // The cold order first.
  for (int list = 1; list >= 0 && dropped < bytes; --list) {
    TVdbStoragePage* page = FUseOrders[list].Last;
    while (page != nullptr && dropped < bytes) {
      TVdbStoragePage* const newer = page->FLruPrev;
      if (page->FLocks == 0 && page->FClientHdl == TVdbStoragePage::kClean) {
        TVdbStorage& storage = StorageLocked(page->FStorageHdl);
        // As with every drop: a reader may not keep a position found in the group.
        ++storage.FChangeCount;
        UnlinkCachedLocked(storage, page);
        dropped += page->FMemorySize;
        FreeBufferLocked(page);
      }
      page = newer;
    }
  }
}

// The cache is trimmed in stages, for example a 40 MiB limit with 41 MiB in use. The free lists
// are shrunk first. If the cache is still at or over the limit, max(5 MiB, 1 MiB) = 5 MiB of
// groups are dropped into the free lists, and those lists are shrunk again while the cache is
// above the limit.
void TVdbPageManager::TrimCacheLocked(int tileCount) {
  if (FCacheSize < FCacheLimit) return;
  // A free group of the size wanted is taken without growing the cache.
  if (FCacheSize == FCacheLimit && static_cast<size_t>(tileCount) < FTileCaches.size() &&
      !FTileCaches[tileCount].empty()) {
    return;
  }
  ShrinkFreeListsLocked();
  if (FCacheSize < FCacheLimit) return;
  // The groups given up stay allocated in the free lists, for the reads that follow; a
  // cache above a lowered limit frees them.
  DropLeastUsedLocked(std::max<int64_t>(FCacheLimit / 8, FCacheSize - FCacheLimit));
  if (FCacheSize > FCacheLimit) ShrinkFreeListsLocked();
  const bool noneFree = std::all_of(FTileCaches.begin(), FTileCaches.end(),
                                    [](const auto& list) { return list.empty(); });
  // The log line is written only when nothing could be freed: every group left is held or changed.
  if (FCacheSize >= FCacheLimit && noneFree) {
    LogLocked(2, kx::Format(u"Cache size is over limit (%d) but cannot be reduced", {FCacheLimit}));
  }
}

void TVdbPageManager::LogLocked(int severity, std::u16string_view text) {
  // Without a log set, messages are dropped.
  if (FLog != nullptr) FLog->Write(severity, kLogSubsystem, text);
}

}  // namespace vdb
