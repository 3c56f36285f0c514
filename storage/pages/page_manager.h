#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/crypto/encryption.h"
#include "storage/fs/file_system.h"
#include "storage/fs/log.h"

namespace vdb {

class TkvCryptor;
class TVdbClientStorage;
class TVdbCommitJournal;
struct TVdbCommitFile;
struct TVdbJournalImage;
class TVdbStoragePageSite;

// The unit the page cache reads and writes: 8192 bytes of a file.
constexpr int32_t kTileSize = 8192;

// One cached group of tiles: the tiles of one logical page, or one tile that holds several
// small pages. Its state (FClientHdl) is
//   0   clean: equals the file               (read, flushed or newly created)
//   > 0 changed by that client handle; the group is on its storage's changed list
//   -1  invalid: must be reloaded before use (undo, invalidate or page-count change while
//                a page site held the group; such a group is never on the changed list)
// A group held by a page site (FLocks > 0) never goes back to a free list.
// Every cached group is also on one of the manager's two use orders (FLruPrev, FLruNext;
// FLruList 0 for groups used again or read by other clients, 1 for those of cold clients
// read once), each from the most recently used group to the one the cache gives up first.
struct TVdbStoragePage {
  std::unique_ptr<uint8_t[]> FMemory;
  int32_t FMemorySize = 0;  // kTileSize × tiles in the group
  std::atomic<int64_t> FClientHdl{0};
  int FStorageHdl = 0;
  int64_t FTileNo = 0;
  TVdbStoragePage* FNextInHash = nullptr;
  int FLocks = 0;
  TVdbStoragePage* FNextModified = nullptr;
  TVdbStoragePage* FLruPrev = nullptr;
  TVdbStoragePage* FLruNext = nullptr;
  int8_t FLruList = -1;  // -1 while on neither order

  static constexpr int64_t kClean = 0;
  static constexpr int64_t kInvalid = -1;
};

// One open file of the cache, shared by every client that opened it.
struct TVdbStorage {
  std::u16string FName;
  TkvFileSystem* FFileSystem = nullptr;
  bool FReadOnly = false;
  bool FExclusive = false;
  TkvHandle FFileHdl = kInvalidFileHandle;
  std::unique_ptr<TVdbEncryption> FEncryption;
  int64_t FTileCount = 0;
  // The tiles the file held when it was opened, reread or last flushed: a flush sets the
  // file's size only when FTileCount differs.
  int64_t FFileTiles = 0;
  int32_t FPageSize = 0;  // 0 until a client sets one
  int FRefCounter = 0;
  std::vector<TVdbStoragePage*> FCachedPages;  // hash buckets; the storage owns the groups
  // The groups in FCachedPages; the buckets grow with them, so that chains stay short.
  size_t FCachedCount = 0;
  TVdbStoragePage* FFirstModifiedPage = nullptr;
  // Raised whenever cached pages may change other than by a flush (TVdbClientStorage::
  // ChangeCount); read without the mutex.
  std::atomic<uint64_t> FChangeCount{0};
};

// The process-wide page cache through which every engine file is read and written.
// Files are split into 8192-byte tiles; tiles read are kept in one cache shared by all
// databases and tables; changed tiles reach the disk only on an explicit flush. When the
// cache reaches its limit it gives up the clean groups nobody holds that were used least
// recently, an eighth of the limit at a time. Groups of cold clients (the values of memo
// and blob files, read mostly once) wait in an order of their own, which it gives up first,
// so they go before the index and record pages that lookups pass again and again; used
// again, they join the others.
// One mutex guards all of its state; page bytes themselves are read and written without it
// (a page site belongs to one thread at a time).
class TVdbPageManager {
 public:
  TVdbPageManager();
  ~TVdbPageManager();
  TVdbPageManager(const TVdbPageManager&) = delete;
  TVdbPageManager& operator=(const TVdbPageManager&) = delete;

  // The manager every database of the process shares, made on first use.
  static TVdbPageManager& Instance();

  // A database adds its cache size (KiB) to the cache limit while it is open.
  void RegisterClient(int64_t clientHdl, int64_t cacheSizeKB);
  // Takes the size back off the limit (down to 0) and trims the cache.
  void UnregisterClient(int64_t clientHdl, int64_t cacheSizeKB);

  // Named file systems shared by several databases; names compare regardless of case.
  // The manager borrows the file system: its owner keeps it alive until it is released.
  bool AddFileSystem(std::u16string_view name, TkvFileSystem* fileSystem);
  // Finds one and counts a reference; null when the name is unknown.
  TkvFileSystem* GetFileSystem(std::u16string_view name);
  // Drops a reference; the last one closes the file system and forgets it.
  // Raises EVdbPageManager for an unknown file system.
  void ReleaseFileSystem(TkvFileSystem* fileSystem);

  // Writes the storage's file through to the disk, so that other programs and machines
  // see its size and content.
  void UpdateStorageDir(int storageHdl);

  // Flushes several storages as one unit: every changed group first goes into the journal,
  // then into the files (written through to the disk before the journal is retired when
  // `writeThrough`). With `chain` (and `writeThrough`) the commit is added to the journal's
  // chain and written through alone; the files are written but not synced, and the chain is
  // kept until Checkpoint syncs them (at once when `file` is given). A failure before the
  // journal is complete leaves the files untouched and the groups changed. A failure after
  // it is retried once; if that fails too, the journal stays pending (journal.Pending()) for
  // the next open to replay. `file`, when given, is changed in the same unit, after the
  // storages. Raises EVdbPageManager.
  void FlushTogether(std::span<const int> storageHdls, TVdbCommitJournal& journal,
                     bool writeThrough, bool chain = false, const TVdbCommitFile* file = nullptr);
  // Syncs the storages that the journal's chain of commits changed (the caller names all
  // of them) and retires the chain; nothing without a chain or while a commit is pending.
  // Raises EVdbPageManager.
  void Checkpoint(std::span<const int> storageHdls, TVdbCommitJournal& journal);

  void SetLog(TkvLog* log);
  int64_t CacheLimit();
  int64_t CacheSize();
  // The bytes of the changed groups of every storage, which the cache cannot give up until
  // they are flushed.
  int64_t ChangedSize();
  int OpenStorageCount();

 private:
  friend class TVdbClientStorage;
  friend class TVdbStoragePageSite;

  struct FileSystemEntry {
    std::u16string name;
    TkvFileSystem* fileSystem;
    int references;
  };

  // Everything below runs with FCriticalSection held.
  TVdbStorage& StorageLocked(int storageHdl);
  int FindStorageLocked(const TkvFileSystem* fs, std::u16string_view name);
  int AddStorageLocked(std::unique_ptr<TVdbStorage> storage);
  void RemoveStorageLocked(int storageHdl);
  TVdbStoragePage* FindCachedLocked(TVdbStorage& storage, int64_t tileNo);
  void LinkCachedLocked(TVdbStorage& storage, TVdbStoragePage* page);
  void UnlinkCachedLocked(TVdbStorage& storage, TVdbStoragePage* page);
  // Returns the cached group (now the most recently used) or reads it; `context` names the
  // read in an error; a group read for a `cold` client joins the cold use order.
  TVdbStoragePage* ReadStorageTileLocked(int storageHdl, int64_t tileNo, int tileCount,
                                         std::u16string_view context, int64_t& readCount,
                                         bool cold = false);
  // Makes a zero-filled group without reading, growing the tile count when needed.
  TVdbStoragePage* NewStorageTileLocked(int storageHdl, int64_t tileNo, int tileCount,
                                        bool cold = false);
  // The use orders: a group joins one at its most recently used end when it is cached or
  // used again and leaves it when it is freed.
  void LinkLruLocked(TVdbStoragePage* page, bool cold);
  void UnlinkLruLocked(TVdbStoragePage* page);
  // Gives up the least recently used clean groups nobody holds, `bytes` of them at least
  // (fewer when not enough can go), into the free lists.
  void DropLeastUsedLocked(int64_t bytes);
  TVdbStoragePage* TakeBufferLocked(int tileCount);
  void FreeBufferLocked(TVdbStoragePage* page);
  void MarkModifiedLocked(TVdbStorage& storage, TVdbStoragePage* page, int64_t clientHdl);
  void UnlinkModifiedLocked(TVdbStorage& storage, TVdbStoragePage* page);
  // Drops the groups `which` selects: held ones become invalid, the rest go to the free lists.
  void DropGroupsLocked(TVdbStorage& storage,
                        const std::function<bool(const TVdbStoragePage*)>& which);
  // Detaches a page site's hold; an invalid group nobody holds any more is freed.
  void ReleaseHoldLocked(TVdbStoragePage* page);
  void FlushLocked(int storageHdl);
  // Adds the storage's size and changed groups, as the disk will hold them, to image.
  void CollectChangesLocked(int storageHdl, TVdbJournalImage& image);
  void SyncLocked(int storageHdl);
  // Brings the cache under its limit before a group of tileCount tiles is taken (0: none).
  void TrimCacheLocked(int tileCount = 0);
  void ShrinkFreeListsLocked();
  void LogLocked(int severity, std::u16string_view text);

  std::mutex FCriticalSection;
  std::vector<FileSystemEntry> FFileSystems;            // guarded by FCriticalSection
  std::vector<std::unique_ptr<TVdbStorage>> FStorages;  // guarded; handle = index + 1
  // FTileCaches[i]: unused groups of i tiles. Guarded by FCriticalSection.
  std::vector<std::vector<std::unique_ptr<TVdbStoragePage>>> FTileCaches;
  TkvLog* FLog = nullptr;    // guarded
  int64_t FCacheLimit = 0;   // guarded
  int64_t FCacheSize = 0;    // guarded
  int64_t FChangedSize = 0;  // guarded
  // The two use orders (guarded): First is the most recently used group, Last the group
  // given up first.
  struct TUseOrder {
    TVdbStoragePage* First = nullptr;
    TVdbStoragePage* Last = nullptr;
  };
  TUseOrder FUseOrders[2];
};

}  // namespace vdb
