#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "storage/pages/page_manager.h"

namespace vdb {

class TkvCryptor;
class TVdbStoragePageSite;

// One client's view of a page file: the client's logical page size over the shared
// tiles of the page manager. The client handle (the session's handle, > 0) marks the
// groups this client changes. Page sites made by a client must not outlive it; Close
// detaches them. The page manager, file system and cryptor must outlive the client.
class TVdbClientStorage {
 public:
  TVdbClientStorage(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                    TkvCryptor* cryptor);
  // A client of the same manager, file system and client handle, without encryption.
  std::unique_ptr<TVdbClientStorage> CreateSibling() const;
  ~TVdbClientStorage();
  TVdbClientStorage(const TVdbClientStorage&) = delete;
  TVdbClientStorage& operator=(const TVdbClientStorage&) = delete;

  // Creates (or truncates) the file and opens it for reading and writing, shared with the
  // other clients of this process unless `exclusive`. The page size becomes the tile size
  // when none was set. Raises EVdbPageManager ("Cannot create storage NAME: Error N").
  void NewStorage(std::u16string_view name, bool exclusive = false);
  // Opens the file, or joins the storage already open for it. Raises EVdbPMStorageNotFound
  // when the file does not exist and EVdbPMStorageAccessDenied when it cannot be opened or
  // its exclusivity or encryption conflicts with the storage already open.
  void Open(std::u16string_view name, bool readOnly, bool exclusive);
  // Drops this client's reference; the last one closes the file. Unflushed changes are lost.
  void Close();
  bool IsOpen() const { return FStorageHdl != 0; }

  // Writes every changed group of the storage, whichever client changed it; does nothing
  // while flushes are deferred. Raises EVdbPageManager ("Saving tile: Cannot write tile to
  // storage").
  void Flush();
  // While deferred, Flush leaves the changes to the owner, which writes them together with
  // those of its other files (TVdbPageManager::FlushTogether).
  void SetDeferFlush(bool defer) { FDeferFlush = defer; }
  bool DeferFlush() const { return FDeferFlush; }
  // A cold client's groups are the first the cache gives up (values read mostly once, as
  // memo texts are); a group it uses again counts as recently used like any other.
  void SetCold(bool cold) { FCold = cold; }
  bool Cold() const { return FCold; }
  // Throws away the storage's unflushed changes.
  void Undo();
  // Throws away every cached group of the storage, after another program changed the file.
  void Invalidate();
  // Writes the file through to the disk.
  void UpdateDir();

  void SetPageSize(int32_t pageSize);
  void SetPageCount(int64_t pageCount);

  // Page sites of this client. ReadPage raises EVdbPageManager for a page number outside
  // [0, PageCount); NewPage attaches a fresh page that may lie beyond the end.
  std::unique_ptr<TVdbStoragePageSite> CreatePageSite();
  std::unique_ptr<TVdbStoragePageSite> ReadPage(int64_t pageNo);
  std::unique_ptr<TVdbStoragePageSite> NewPage(int64_t pageNo);

  // Raw transfers that bypass the cache and the encryption; the number of bytes moved.
  int32_t ReadDirect(int64_t pos, void* data, int32_t count);
  int32_t WriteDirect(int64_t pos, const void* data, int32_t count);

  const std::u16string& Name() const { return FName; }
  bool ReadOnly();
  bool Exclusive();
  int64_t ClientHdl() const { return FPageManClientHdl; }
  TVdbPageManager& PageManager() const { return FPageManager; }
  TkvFileSystem& FileSystem() const { return FFileSystem; }
  TkvCryptor* Cryptor() const { return FCryptor; }
  // The file's size as the cache sees it: tiles × 8192.
  int64_t Size();
  int32_t PageSize() const { return FPageSize; }
  int64_t PageCount();
  // Tiles this client loaded from the disk.
  int64_t ReadCount() const { return FReadCount; }
  // A count shared by every client of the storage that goes up whenever its cached pages may
  // change other than by a flush: with each NoteChange, undo, invalidation and page-count
  // change. A reader may keep a position found in the pages while the count stays the same.
  uint64_t ChangeCount() const { return FChangeCount != nullptr ? FChangeCount->load() : 0; }
  // Called by a writer that changes the structure of the pages (a tree insert or delete).
  void NoteChange() {
    if (FChangeCount != nullptr) ++*FChangeCount;
  }
  int StorageHdl() const { return FStorageHdl; }

 private:
  friend class TVdbStoragePageSite;

  void JoinStorageLocked(int storageHdl);
  void RegisterSite(TVdbStoragePageSite* site);
  void UnregisterSite(TVdbStoragePageSite* site);

  TVdbPageManager& FPageManager;
  TkvFileSystem& FFileSystem;
  TkvCryptor* const FCryptor;
  int32_t FPageSize = 0;
  const int64_t FPageManClientHdl;
  int FStorageHdl = 0;
  // The storage's change count, while open.
  std::atomic<uint64_t>* FChangeCount = nullptr;
  std::u16string FName;
  std::unique_ptr<TVdbStoragePageSite> FWorkPage;
  int64_t FReadCount = 0;
  std::set<TVdbStoragePageSite*> FSites;  // every live site of this client
  bool FDeferFlush = false;
  bool FCold = false;
};

}  // namespace vdb
