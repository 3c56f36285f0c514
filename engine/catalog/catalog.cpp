/*
 * Runs a session's catalog: a directory opened as a database, numbered relation slots, and stored
 * tables opened into them. OpenDb checks the location, takes the options, attaches the shared file
 * system and the control file, then calls Open, which registers with the page manager, starts the
 * unlock thread and opens the managed tables. Close undoes these steps. Each slot access goes
 * through the recursive FRelationListSync, which the unlock thread also takes for UnlockPass.
 * OpenTableLocked lets that lock go while a table file opens and marks the slot Reserved, so no
 * other opener takes it.
 */
#include "engine/catalog/catalog.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "engine/catalog/catalog_run.h"
#include "engine/catalog/services.h"
#include "engine/catalog/unlock_thread.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "storage/fs/os_file_system.h"
#include "storage/fs/table_file_names.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

constexpr int kTableAlreadyOpen = 35;
constexpr int kFileNotFound = 37;
constexpr int kNoFreeSlot = 94;
constexpr int kRelationTableNotOpened = 154;
constexpr int kNoWriteAccess = 115;
constexpr int kNotSupported = 187;
constexpr int kBadCredentials = 38;
// The longest password taken from the password callback.
constexpr size_t kMaxPasswordLength = 80;

// The operating-system file systems that catalogs made for their directories. The page
// manager's registry only borrows them: the catalog that lets go of the last reference
// destroys the one it finds here.
struct TFileSystemKeeper {
  std::mutex Mutex;
  std::vector<std::unique_ptr<TkvFileSystem>> Owned;  // guarded by Mutex

  // Never destroyed: a catalog held by a static object (a program's static session, a
  // benchmark's shared tables) closes after function-local statics are gone, and must still
  // find the keeper then.
  static TFileSystemKeeper& Instance() {
    static auto* keeper = new TFileSystemKeeper;
    return *keeper;
  }
};

// A process-wide counter gives each catalog its own client handle, starting at 1; the page manager
// knows the catalog by it.
int64_t NextClientHdl() {
  static std::atomic<int64_t> counter{0};
  return ++counter;
}

bool IsSystemTableName(std::u16string_view name) {
  // The comparison ignores ASCII case: "SYS_log" counts as a system table, while "sys" (3
  // characters) does not.
  return name.size() >= 4 && kx::SameTextAscii(name.substr(0, 4), u"sys_");
}

}  // namespace

TVdbCatalog::TVdbCatalog(TVdbServices& services, TVdbPageManager& pageManager, int relationSlots)
    : FServices(services),
      FPageManager(pageManager),
      FSlotCount(std::clamp(relationSlots, 1, kMaxRelations)),
      FClientHdl(NextClientHdl()),
      FRelations(static_cast<size_t>(FSlotCount) + 1) {}

TVdbCatalog::~TVdbCatalog() {
  // Also runs for a catalog that was never opened; each step of Close then finds nothing to do.
  Close();
}

// ---- Opening and closing the database ----

std::u16string TVdbCatalog::ControlFileName(std::u16string_view directory) {
  // Example: "/data/Shop/" gives "/data/Shop/Shop.vdbd"; the control file is named after the
  // directory itself.
  const std::u16string dir = kx::ExcludeTrailingDelimiter(directory);
  return kx::IncludeTrailingDelimiter(dir) + kx::ExtractFileName(dir) +
         std::u16string(kControlFileExt);
}

std::u16string TVdbCatalog::NormalizeLocation(std::u16string_view location, bool& isDirectory) {
  const std::u16string expanded = kx::ExcludeTrailingDelimiter(kx::os::ExpandFileName(location));
  // An empty location counts as no directory, whatever it expands to.
  isDirectory = !location.empty() && FServices.OSFileSystem().DirectoryExists(expanded);
  return expanded;
}

int TVdbCatalog::OpenDb(std::u16string_view location, const TVdbOpenDbOptions& options) {
  // The previous database is closed first, so a failed reopen leaves the catalog closed rather
  // than on the old database.
  if (FOpen) Close();
  const int result = Run([&] {
    bool isDirectory = false;
    const std::u16string path = NormalizeLocation(location, isDirectory);
    if (!isDirectory) {
      // A plain file at the location is refused with 187. Anything else missing gives 37 with the
      // location as the caller gave it.
      if (!location.empty() && FServices.OSFileSystem().FileExists(path)) {
        VdbRaise(kNotSupported, {u"single-file databases"});
      }
      VdbRaise(kFileNotFound, {location});
    }
    FLocation = path;
    FReadOnly = options.ReadOnly;
    FExclusive = options.Exclusive;
    FDeepFlush = options.DeepFlush;
    FSharedReadOnly = options.SharedReadOnly;
    // Without a cache every page read would first empty the cache of every database.
    FCacheSize = options.CacheSizeKB > 0 ? options.CacheSizeKB : kDefaultCacheSizeKB;
    FKey = options.Key;
    AttachFileSystem();
    FServices.SetDatabaseType(dbtDbDirectory);
    EnsureControlFile();
    return 0;
  });
  // Close gives back a file system that was already attached before the failure, so nothing stays
  // registered.
  if (result < 0) {
    Close();
    return result;
  }
  const int opened = Open();
  // A failing Open, for example on a managed table, also ends in the closed state.
  if (opened < 0) Close();
  return opened;
}

void TVdbCatalog::AttachFileSystem() {
  TFileSystemKeeper& keeper = TFileSystemKeeper::Instance();
  // The keeper's mutex spans both the look-up and the add, so two catalogs attaching the same
  // directory do not both make a file system.
  const std::lock_guard lock(keeper.Mutex);
  FFileSystem = FPageManager.GetFileSystem(FLocation);
  if (FFileSystem == nullptr) {
    // When none is registered, this catalog makes the file system and registers it, and the keeper
    // owns it, so it outlives this catalog while others share it.
    auto made = std::make_unique<TkvOSFileSystem>(FLocation);
    FPageManager.AddFileSystem(FLocation, made.get());
    FFileSystem = made.get();
    keeper.Owned.push_back(std::move(made));
  }
  // The services get the shared data file system plus a separate OS file system of their own over
  // the same directory.
  FServices.SetFileSystems(FFileSystem, std::make_unique<TkvOSFileSystem>(FLocation));
}

void TVdbCatalog::DetachFileSystem() {
  FServices.ReleaseFileSystems();
  if (FFileSystem == nullptr) return;
  TFileSystemKeeper& keeper = TFileSystemKeeper::Instance();
  const std::lock_guard lock(keeper.Mutex);
  try {
    // This gives back the reference that AttachFileSystem's look-up or registration counted.
    FPageManager.ReleaseFileSystem(FFileSystem);
  } catch (const std::exception&) {
    // Already forgotten by the registry; nothing is left to release.
  }
  // Still registered under the location: another session uses it. The look-up counted a
  // reference, which goes back at once.
  TkvFileSystem* stillRegistered = FPageManager.GetFileSystem(FLocation);
  if (stillRegistered != nullptr) FPageManager.ReleaseFileSystem(stillRegistered);
  // A null look-up, or another object under the location, means this file system is no longer
  // registered, so the keeper destroys it if it owns it. The same pointer still registered means
  // another session keeps it alive.
  if (stillRegistered != FFileSystem) {
    std::erase_if(keeper.Owned, [&](const auto& owned) { return owned.get() == FFileSystem; });
  }
  FFileSystem = nullptr;
}

void TVdbCatalog::EnsureControlFile() {
  TkvOSFileSystem& os = FServices.OSFileSystem();
  const std::u16string name = ControlFileName(FLocation);
  // An existing file is left as it is; its text is not checked.
  if (os.FileExists(name)) return;
  // A directory the user may not write to is still a database; the file is a marker only.
  const TkvHandle handle = os.CreateFile(name);
  if (!TkvFileSystem::IsValidHandle(handle)) return;
  os.FileWrite(handle, 0, kControlFileText.data(), static_cast<int32_t>(kControlFileText.size()));
  os.CloseFile(handle);
}

int TVdbCatalog::Open() {
  // Open without a preceding OpenDb, when no file system is attached, fails with 37 naming
  // FLocation.
  if (FFileSystem == nullptr) return FServices.SetLastError(kFileNotFound, {FLocation});
  // A second Open on an open catalog does nothing and answers 0.
  if (FOpen) return 0;
  FPageManager.RegisterClient(FClientHdl, FCacheSize);
  FClientRegistered = true;
  FOpen = true;
  // The level starts unmanaged on each open; only OpenManagedTables can change it.
  FManagementLevel = tmlUnmanaged;
  // The thread is started before the managed tables open, so their deferred locks are given back
  // as well.
  FUnlockThread = std::make_unique<TVdbUnlockThread>([this] { UnlockPass(); });
  return Run([&] {
    if (HoldsCatalogTables()) OpenManagedTables();
    return 0;
  });
}

void TVdbCatalog::Close() {
  if (FUnlockThread) {
    // Stopped first, so no pass runs over tables that are being closed.
    FUnlockThread->Stop();
    FUnlockThread.reset();
  }
  CloseRelations();
  FAdlModel.Clear();
  FLegalFiles.clear();
  if (FFileSystem != nullptr && FFileSystem->DirectoryExists(MetadataDirectory())) {
    FFileSystem->RemoveDir(MetadataDirectory());
  }
  FInTransaction = false;
  if (FClientRegistered) {
    // Unregisters with the same cache size it registered with, and only when Open registered it.
    FPageManager.UnregisterClient(FClientHdl, FCacheSize);
    FClientRegistered = false;
  }
  DetachFileSystem();
  FOpen = false;
  FManagementLevel = tmlUnmanaged;
}

void TVdbCatalog::UnlockPass() {
  const std::lock_guard lock(FRelationListSync);
  // One timestamp serves the whole pass, so every table is checked against the same moment.
  const int64_t now = TVdbTableLocks::NowMs();
  for (int i = 1; i <= FSlotCount; ++i) {
    TVdbBaseTable* table = FRelations[static_cast<size_t>(i)].Table;
    // Empty slots, relations that are no stored table, and closed tables are skipped.
    if (table == nullptr || !table->IsOpen()) continue;
    try {
      table->Locks().CheckUnlock(now);
    } catch (...) {
      // A lock that cannot be given back now is tried again on the next pass.
    }
  }
}

TkvFileSystem& TVdbCatalog::DataFileSystem() const {
  if (FFileSystem == nullptr) VdbRaise(kFileNotFound, {FLocation});
  return *FFileSystem;
}

// ---- Slots ----

TVdbCatalog::TSlot* TVdbCatalog::SlotOf(int rltnIdx) {
  // Out-of-range numbers and slots without a relation both give null; a Reserved slot still being
  // opened has no relation yet.
  if (rltnIdx < 1 || rltnIdx > FSlotCount) return nullptr;
  TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
  return slot.Relation ? &slot : nullptr;
}

bool TVdbCatalog::IsValidRltnIdx(int rltnIdx) {
  const std::lock_guard lock(FRelationListSync);
  return SlotOf(rltnIdx) != nullptr;
}

TVdbRelation* TVdbCatalog::GetRelation(int rltnIdx) {
  const std::lock_guard lock(FRelationListSync);
  TSlot* slot = SlotOf(rltnIdx);
  return slot != nullptr ? slot->Relation.get() : nullptr;
}

TVdbBaseTable* TVdbCatalog::GetBaseTable(int rltnIdx) {
  const std::lock_guard lock(FRelationListSync);
  TSlot* slot = SlotOf(rltnIdx);
  return slot != nullptr ? slot->Table : nullptr;
}

bool TVdbCatalog::IsTemporary(int rltnIdx) {
  const std::lock_guard lock(FRelationListSync);
  TSlot* slot = SlotOf(rltnIdx);
  return slot != nullptr && slot->Temporary;
}

// The lowest slot with neither a relation nor a reservation; 0 means none, because slot 0 is never
// valid.
int TVdbCatalog::GetFreeRltnIdxLocked() const {
  for (int i = 1; i <= FSlotCount; ++i) {
    const TSlot& slot = FRelations[static_cast<size_t>(i)];
    if (!slot.Relation && !slot.Reserved) return i;
  }
  return 0;
}

int TVdbCatalog::GetFreeRltnIdx() {
  const std::lock_guard lock(FRelationListSync);
  return GetFreeRltnIdxLocked();
}

int TVdbCatalog::FindRltnIdxLocked(std::u16string_view name) const {
  // The path is reduced with TableBaseName, so a table matches by that name, not by the path it
  // was opened with.
  const std::u16string wanted = TableBaseName(name);
  for (int i = 1; i <= FSlotCount; ++i) {
    const TSlot& slot = FRelations[static_cast<size_t>(i)];
    // Table names follow the file names of the platform, which tell letter case apart.
    if (slot.Table != nullptr && slot.Table->StdName() == wanted) return i;
    // Relations from AddRelation have no stored table and match by the slot's Name instead.
    if (slot.Table == nullptr && slot.Relation && slot.Name == wanted) return i;
  }
  return 0;
}

int TVdbCatalog::FindRltnIdx(std::u16string_view name) {
  const std::lock_guard lock(FRelationListSync);
  // The hook's answer counts only for a slot in range that holds a relation; otherwise the own
  // search decides.
  if (const TVdbFindRltnIdxHook& hook = FServices.OnFindRltnIdx()) {
    const int rltnIdx = hook(name);
    if (rltnIdx > 0 && rltnIdx <= FSlotCount && FRelations[static_cast<size_t>(rltnIdx)].Relation) {
      return rltnIdx;
    }
  }
  return FindRltnIdxLocked(name);
}

int TVdbCatalog::CalcRltnHdl(int relationNo) const {
  if (const TVdbCalcRltnHdlHook& hook = FServices.OnCalcRltnHdl()) {
    const int rltnIdx = hook(relationNo);
    // A hook answer of 0 or less falls back to the number itself.
    if (rltnIdx > 0) return rltnIdx;
  }
  return relationNo;
}

void TVdbCatalog::FreeSlot(int rltnIdx) {
  TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
  // A scratch table is the session's alone: its files go with it.
  std::vector<std::u16string> scratchFiles;
  // The names are collected while the table is still open, because they come from it.
  if (slot.Temporary && slot.Table != nullptr) scratchFiles = AllFilesOf(*slot.Table);
  if (slot.Table != nullptr) slot.Table->Locks().SetUnlockActive(false);
  slot.DefaultAccessor.reset();
  if (slot.Relation) slot.Relation->Close();
  slot.Relation.reset();
  // Table only borrowed the pointer Relation owned, so it is cleared after the reset.
  slot.Table = nullptr;
  // The cryptor goes after the relation, because the table borrows it.
  slot.Cryptor.reset();
  slot.Temporary = false;
  slot.Name.clear();
  slot.Held = false;
  FLegalFiles.erase(rltnIdx);
  for (const std::u16string& name : scratchFiles) {
    // Scratch files are deleted only after the relation has closed them; missing ones are skipped.
    if (FFileSystem->FileExists(name)) FFileSystem->DeleteFile(name);
  }
}

bool TVdbCatalog::IsUsed(const TSlot& slot) const {
  // Example: with a default accessor, 2 listeners means used and 1 means unused; without one, any
  // listener means used.
  return slot.Relation &&
         (slot.Held || slot.Relation->ListenerCount() > (slot.DefaultAccessor ? 1 : 0));
}

TVdbRecordListener* TVdbCatalog::GetAccessor(int rltnIdx) {
  const std::lock_guard lock(FRelationListSync);
  const TSlot* slot = SlotOf(rltnIdx);
  return slot != nullptr ? slot->DefaultAccessor.get() : nullptr;
}

int TVdbCatalog::CloseRelation(int rltnIdx) {
  const std::lock_guard lock(FRelationListSync);
  if (SlotOf(rltnIdx) == nullptr) return FServices.SetLastError(kVdbInvalidAccess);
  FreeSlot(rltnIdx);
  return 0;
}

bool TVdbCatalog::TryCloseRelation(int rltnIdx) {
  const std::lock_guard lock(FRelationListSync);
  TSlot* slot = SlotOf(rltnIdx);
  if (slot == nullptr || IsUsed(*slot)) return false;
  FreeSlot(rltnIdx);
  return true;
}

void TVdbCatalog::CloseRelations() {
  const std::lock_guard lock(FRelationListSync);
  // Every slot is freed, used or not, from the highest down.
  for (int i = FSlotCount; i >= 1; --i) FreeSlot(i);
}

int TVdbCatalog::CloseUnneededTables(bool temporaryOnly, bool includeSystem) {
  const std::lock_guard lock(FRelationListSync);
  int closed = 0;
  // Passes repeat until one closes nothing, since closing one relation may leave unused another
  // that the pass already went by.
  for (bool closedSome = true; closedSome;) {
    closedSome = false;
    for (int i = 1; i <= FSlotCount; ++i) {
      TSlot& slot = FRelations[static_cast<size_t>(i)];
      if (!slot.Relation || IsUsed(slot) || (temporaryOnly && !slot.Temporary)) continue;
      // Only stored tables are tested by name, so relations from AddRelation never count as system
      // tables.
      if (!includeSystem && slot.Table != nullptr && IsSystemTableName(slot.Table->StdName())) {
        continue;
      }
      FreeSlot(i);
      ++closed;
      closedSome = true;
    }
  }
  return closed;
}

// ---- Opening a table ----

std::u16string TVdbCatalog::FindTableFile(std::u16string_view name, bool datFirst) {
  TkvFileSystem& fs = DataFileSystem();
  // A name with an extension is taken as it is, and answered only when that file exists.
  if (!kx::ExtractFileExt(name).empty()) {
    return fs.FileExists(name) ? std::u16string(name) : std::u16string();
  }
  const std::u16string_view first = datFirst ? u".dat" : u".vdbt";
  const std::u16string_view second = datFirst ? u".vdbt" : u".dat";
  // Example: "Orders" with datFirst tries "Orders.dat", then "Orders.vdbt"; the first that exists
  // wins, "" when neither does.
  for (const std::u16string_view ext : {first, second}) {
    std::u16string file = std::u16string(name) + std::u16string(ext);
    if (fs.FileExists(file)) return file;
  }
  return {};
}

std::u16string TVdbCatalog::ResolveTableFile(std::u16string_view storagePath) {
  return FindTableFile(storagePath, true);
}

std::u16string TVdbCatalog::ExistingTableFile(std::u16string_view name) {
  return FindTableFile(name, false);
}

uint16_t TVdbCatalog::AdjustRights(uint16_t rights) const {
  // A read-only database removes the data rights, so the shared-read-only test below then applies
  // as well.
  if (FReadOnly) rights &= static_cast<uint16_t>(~rrAll);
  if (FExclusive) rights |= kAccessExclusive;
  if (FSharedReadOnly && (rights & rrAll) == 0) rights |= kAccessSharedReadOnly;
  return rights;
}

std::unique_ptr<TVdbBaseTable> TVdbCatalog::NewTable(const std::u16string& fileName,
                                                     uint16_t rights) {
  // Deep flush on the database makes every table secure; otherwise the kAccessSecureFlush bit
  // decides per table.
  const bool secure = FDeepFlush || (rights & kAccessSecureFlush) != 0;
  auto table = std::make_unique<TVdbBaseTable>(FPageManager, DataFileSystem(), FClientHdl, fileName,
                                               secure ? tfmSecure : tfmDefault);
  table->SetConnection(FServices.Station(), FServices.IDName());
  table->SetSharedReadOnly((rights & kAccessSharedReadOnly) != 0);
  table->SetLockingTimeout(FServices.LockingTimeout());
  // The table gets only the data rights; the access bits were used above.
  table->SetRights(rights & rrAll);
  table->SetAutoCreateIndexes(FServices.AutoCreateIndexes());
  table->SetExpressionFactory(FServices.ExpressionFactory());
  // A table opened during a transaction joins it with the session's isolation level.
  table->SetIsolationLevel(FInTransaction ? FServices.IsolationLevel() : tilNone);
  return table;
}

bool TVdbCatalog::CannotWrite(const std::u16string& fileName) {
  TkvFileSystem& fs = DataFileSystem();
  // Opening shared for reading and writing probes the write right; the file is closed again at
  // once.
  const TkvHandle handle = fs.OpenFile(fileName, kModeReadWriteShared);
  if (TkvFileSystem::IsValidHandle(handle)) {
    fs.CloseFile(handle);
    return false;
  }
  // Only access-denied counts; other open failures do not mean the file cannot be written.
  return fs.GetLastError() == kx::os::kErrorAccessDenied;
}

int TVdbCatalog::OpenTable(std::u16string_view storagePath, std::u16string_view key,
                           uint16_t rights, bool withRelTables, bool force, bool internal) {
  // The lock is handed to OpenTableLocked so it can be let go around the file opening, and it is
  // held again through OpenRelationTables.
  std::unique_lock lock(FRelationListSync);
  return Run([&] {
    const int rltnIdx = OpenTableLocked(storagePath, key, rights, force, internal, &lock);
    if (withRelTables) OpenRelationTables(rltnIdx, key, rights, force, internal);
    return rltnIdx;
  });
}

void TVdbCatalog::OpenRelationTables(int rltnIdx, std::u16string_view key, uint16_t rights,
                                     bool force, bool internal) {
  const TVdbBaseTable& table = *FRelations[static_cast<size_t>(rltnIdx)].Table;
  const std::u16string dir = kx::ExtractFilePath(table.FileName());
  const std::u16string tableName = table.StdName();
  const int level = table.Level();
  std::vector<int> opened;
  for (int i = 0; i < table.ColumnDefs().Count(); ++i) {
    const TVdbColumnDef& column = table.ColumnDefs().At(i);
    if (column.GetColumnType() != dtRelation) continue;
    const std::u16string fileName = RelationTableFileName(dir, tableName, column.GetName(), level);
    // Relation tables that are open already are skipped, and a later failure does not close them.
    if (FindRltnIdxLocked(TableBaseName(fileName)) != 0) continue;
    try {
      // These opens keep the list lock held, since no lock is passed.
      opened.push_back(OpenTableLocked(fileName, key, rights, force, internal));
    } catch (const EVdbEngine&) {
      // With force, a relation table that fails is skipped and the remaining ones are still tried.
      if (force) continue;
      // Nothing this call opened stays open.
      for (auto it = opened.rbegin(); it != opened.rend(); ++it) FreeSlot(*it);
      // The column name is copied before FreeSlot, because column refers into the table that is
      // about to be freed.
      const std::u16string columnName = column.GetName();
      FreeSlot(rltnIdx);
      VdbRaise(kRelationTableNotOpened, {tableName + u"." + columnName});
    }
  }
}

int TVdbCatalog::OpenTableLocked(std::u16string_view storagePath, std::u16string_view key,
                                 uint16_t rights, bool force, bool internal,
                                 std::unique_lock<std::recursive_mutex>* listLock) {
  // When no slot is free, unused non-system tables are closed first, and only then does 94 follow.
  int rltnIdx = GetFreeRltnIdxLocked();
  if (rltnIdx == 0) {
    CloseUnneededTables(false, false);
    rltnIdx = GetFreeRltnIdxLocked();
    if (rltnIdx == 0) VdbRaise(kNoFreeSlot);
  }
  const std::u16string name = TableBaseName(storagePath);
  if (FindRltnIdxLocked(name) != 0) VdbRaise(kTableAlreadyOpen, {name});
  const std::u16string fileName = ResolveTableFile(storagePath);
  // In an unmanaged database, a missing file that names a metadata table opens the built-in
  // metadata table instead.
  if (fileName.empty() && FManagementLevel == tmlUnmanaged && IsMetadataTableName(storagePath)) {
    return OpenMetadataTable(storagePath);
  }
  if (fileName.empty()) VdbRaise(kFileNotFound, {storagePath});
  // Internal callers keep their rights as given.
  if (!internal) rights = AdjustRights(rights);

  auto cryptor = std::make_unique<TkvCryptor>();
  // An empty key falls back to the database's key.
  cryptor->SetKey(std::u16string(key.empty() ? std::u16string_view(FKey) : key));
  // Opening may wait for other programs; the unlock thread must meanwhile give back this
  // session's other locks, which they may be waiting for, and it needs the list for that.
  struct TListUnlocked {
    TSlot& Slot;
    std::unique_lock<std::recursive_mutex>* Lock;
    TListUnlocked(TSlot& slot, std::unique_lock<std::recursive_mutex>* lock)
        : Slot(slot), Lock(lock) {
      // Reserved keeps GetFreeRltnIdxLocked from giving this slot to another opener while the lock
      // is let go.
      Slot.Reserved = true;
      if (Lock != nullptr) Lock->unlock();
    }
    ~TListUnlocked() {
      // The lock is taken again before Reserved clears, so the slot never turns free without the
      // lock held.
      if (Lock != nullptr) Lock->lock();
      Slot.Reserved = false;
    }
  };
  // Kept in an optional so it can end before FillSlot. When opening raises, its destructor takes
  // the lock again during unwinding.
  std::optional<TListUnlocked> unlocked(std::in_place, FRelations[static_cast<size_t>(rltnIdx)],
                                        listLock);
  std::unique_ptr<TVdbBaseTable> table = NewTable(fileName, rights);
  int opened =
      table->Open((rights & rrAll) == 0, (rights & kAccessExclusive) != 0, *cryptor, force);
  // If opening with data rights fails with 115, or the probe finds the file not writable, the open
  // is retried without data rights, so a read-only file opens read-only.
  if (opened < 0 && (rights & rrAll) != 0 && (-opened == kNoWriteAccess || CannotWrite(fileName))) {
    rights &= static_cast<uint16_t>(~rrAll);
    table = NewTable(fileName, rights);
    opened = table->Open(true, (rights & kAccessExclusive) != 0, *cryptor, force);
  }
  // A key that does not open an encrypted table: the password callback may know another.
  for (bool again = false; opened == -kBadCredentials && AskPassword(name, again, *cryptor);
       again = true) {
    // Each retry builds a new table on the same cryptor, which now holds the callback's password.
    // The loop ends once the error is no longer 38 or the callback gives none.
    table = NewTable(fileName, rights);
    opened = table->Open((rights & rrAll) == 0, (rights & kAccessExclusive) != 0, *cryptor, force);
  }
  // The table's own code and message are raised.
  if (opened < 0) throw EVdbEngine(-opened, table->LastErrorMessage());
  // The lock is taken again and the reservation dropped before the slot is filled.
  unlocked.reset();
  FillSlot(rltnIdx, std::move(table), std::move(cryptor), false);
  return rltnIdx;
}

void TVdbCatalog::FillSlot(int rltnIdx, std::unique_ptr<TVdbBaseTable> table,
                           std::unique_ptr<TkvCryptor> cryptor, bool temporary) {
  // Deferred release is switched on before the unlock thread can see the table in the slot.
  table->Locks().SetUnlockActive(true);
  TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
  slot.Cryptor = std::move(cryptor);
  // Table borrows the same object that Relation owns.
  slot.Table = table.get();
  slot.Relation = std::move(table);
  slot.Temporary = temporary;
  if (FDefaultAccessorFactory) slot.DefaultAccessor = FDefaultAccessorFactory(*slot.Table);
  // The slot is recorded as opened during the current operation.
  FLegalFiles.insert(rltnIdx);
}

bool TVdbCatalog::AskPassword(const std::u16string& name, bool again, TkvCryptor& cryptor) {
  const TVdbPasswordCallback& callback = FServices.PasswordCallback();
  std::u16string password;
  // Without a callback, or when it declines, the password retries end.
  if (!callback || !callback(FServices.SessionHdl(), name, again, password)) return false;
  // At most the first 80 characters become the key.
  cryptor.SetKey(password.substr(0, kMaxPasswordLength));
  return true;
}

void TVdbCatalog::SetDecimalChar(char16_t value) {
  // The decimal character lives in the services; the catalog only forwards it.
  FServices.SetDecimalChar(value);
}

char16_t TVdbCatalog::GetDecimalChar() const {
  return FServices.DecimalChar();
}

}  // namespace vdb
