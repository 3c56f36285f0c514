/*
 * Implements the database component. It keeps the connection settings and, on connect, creates an
 * engine session for Location, sets the session up and opens the database; when a shared open
 * reports vsDatabaseNotFound it falls back to read-only exclusive use. It then reads the database
 * info back, passes the settings and opens the configured tables. A process-wide registry behind a
 * recursive lock lists every component, so that name lookups, the duplicate-name check on connect,
 * and the engine's static change-notice and password callbacks can reach the right component by
 * session handle. Datasets reach their component through ForDataSet, which may create an automatic
 * component that destroys itself when its last dataset unregisters.
 */
#include "dataset/components/vdb_database.h"

#include <algorithm>
#include <mutex>

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "dataset/components/vdb_dataset.h"
#include "dataset/components/velmora_errors.h"
#include "engine/definitions/field_spec.h"
#include "engine/types/data_value.h"
#include "platform/locale/text_case.h"

namespace kx::dataset {
namespace {

// AccessWord starts from kAccessBase and adds the four rights bits and these two flags to it.
constexpr uint16_t kAccessBase = 63728;  // 0xF8F0
constexpr uint16_t kAccessExclusive = 256;
constexpr uint16_t kAccessSecureFlush = 512;
// Limits Cut applies to the private directory and station name given to the session, and to a
// password a handler returns.
constexpr size_t kMaxParamText = 255;
constexpr size_t kMaxPassword = 80;

// Every database component of the process, and the automatic ones it owns.
struct TRegistry {
  // Recursive because code that holds it calls code that locks it again: ForDataSet constructs a
  // component while holding it, and RoutePassword calls AskPassword, which takes it once more.
  std::recursive_mutex Lock;
  // Raw pointers: the constructor adds the component and the destructor removes it, so an entry
  // never outlives its object.
  std::vector<TVdbDatabase*> Databases;                  // guarded by Lock
  // Owns the automatic components; each of them is also listed in Databases through its own
  // constructor.
  std::vector<std::unique_ptr<TVdbDatabase>> Automatic;  // guarded by Lock
  TVdbDatabase::TPasswordHandler GlobalPasswordHandler;  // guarded by Lock
};

// Never destroyed: automatic components still open when the process ends keep their
// sessions, which the session list ends on its own.
TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  return *registry;
}

std::u16string Cut(const std::u16string& text, size_t limit) {
  return text.substr(0, std::min(text.size(), limit));
}

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return locale::ToUpper(a) == locale::ToUpper(b);
}

}  // namespace

TVdbDatabase::TVdbDatabase() {
  TRegistry& registry = Registry();
  const std::lock_guard lock(registry.Lock);
  registry.Databases.push_back(this);
}

TVdbDatabase::~TVdbDatabase() {
  // Close may throw; only std::exception is caught, and a session that is still open afterwards is
  // ended directly so the engine handle is released before the object goes.
  if (Connected()) {
    try {
      Close();
    } catch (const std::exception&) {
      // A destructor cannot report; the session is ended below whatever failed.
    }
    if (FSessionHdl > 0) EndSession();
  }
  TRegistry& registry = Registry();
  const std::lock_guard lock(registry.Lock);
  std::erase(registry.Databases, this);
}

// ---- Properties ------------------------------------------------------------------------------

void TVdbDatabase::SetPrivateDir(std::u16string dir) {
  if (Connected()) data::DatabaseError(msg::kPrivateDirWhileOpen, this);
  FPrivateDir = std::move(dir);
}

void TVdbDatabase::SetDatabaseName(std::u16string name) {
  if (Connected()) data::DatabaseError(msg::kNameWhileConnected, this);
  FDatabaseName = std::move(name);
}

void TVdbDatabase::SetName(const std::u16string& name) {
  data::TCustomConnection::SetName(name);
  // For example, SetName(u"VdbDatabase1") with an empty database name makes the database name
  // "VdbDatabase1" as well; a database name set earlier is kept.
  if (FDatabaseName.empty()) FDatabaseName = name;
}

void TVdbDatabase::SetLocation(std::u16string location) {
  if (Connected()) data::DatabaseError(msg::kLocationWhileOpen, this);
  FLocation = std::move(location);
}

void TVdbDatabase::CloseForChange() {
  if (Connected()) Close();
}

void TVdbDatabase::SetDatabaseType(TVdbDatabaseType type) {
  if (type == FDatabaseType) return;
  CloseForChange();
  FDatabaseType = type;
}

void TVdbDatabase::SetExclusive(bool exclusive) {
  if (exclusive == FExclusive) return;
  CloseForChange();
  FExclusive = exclusive;
}

void TVdbDatabase::SetReadOnly(bool readOnly) {
  CloseForChange();
  FReadOnly = readOnly;
}

void TVdbDatabase::SetSharedReadOnly(bool sharedReadOnly) {
  if (sharedReadOnly == FSharedReadOnly) return;
  CloseForChange();
  FSharedReadOnly = sharedReadOnly;
}

void TVdbDatabase::PassSettings() {
  // While disconnected the values are only stored; DoConnect passes all four in one call once the
  // database is open.
  if (!Connected()) return;
  VdbCheck(FSessionHdl, msg::kSettingTableProperties,
           vdb::VdbSessSetSettings(FSessionHdl, FCaseSensitive, FCaretSwitch, FAutoCreateIndexes,
                                   FLockingTimeout));
}

void TVdbDatabase::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  PassSettings();
}

void TVdbDatabase::SetCaretSwitch(bool value) {
  if (value == FCaretSwitch) return;
  FCaretSwitch = value;
  PassSettings();
}

void TVdbDatabase::SetAutoCreateIndexes(bool value) {
  if (value == FAutoCreateIndexes) return;
  FAutoCreateIndexes = value;
  PassSettings();
}

void TVdbDatabase::SetAutoDatabaseName(bool value) {
  FAutoDatabaseName = value;
  if (!value) return;
  TRegistry& registry = Registry();
  const std::lock_guard lock(registry.Lock);
  for (;;) {
    // Each try uses the next number kept in this component: if another component already has
    // "VdbDatabase1", letter case aside, then "VdbDatabase2" is tried, and so on. SetDatabaseName
    // still raises when this component is connected.
    std::u16string name = Format(u"VdbDatabase%d", {++FSessionNumber});
    const bool taken = std::any_of(
        registry.Databases.begin(), registry.Databases.end(), [&](const TVdbDatabase* other) {
          return other != this && SameNameIgnoringCase(other->FDatabaseName, name);
        });
    if (!taken) {
      SetDatabaseName(std::move(name));
      return;
    }
  }
}

void TVdbDatabase::SetBlobBlockSize(int32_t size) {
  // The value is stored before the engine call, so it is kept for the next connect even when that
  // call raises; both sizes always go to the engine together.
  FBlobBlockSize = size;
  if (Connected()) {
    VdbCheck(FSessionHdl, msg::kSettingTableProperties,
             vdb::VdbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize));
  }
}

void TVdbDatabase::SetIndexPageSize(int32_t size) {
  FIndexPageSize = size;
  if (Connected()) {
    VdbCheck(FSessionHdl, msg::kSettingTableProperties,
             vdb::VdbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize));
  }
}

void TVdbDatabase::SetLogLevel(int level) {
  FLogLevel = level;
  if (Connected()) {
    VdbCheck(FSessionHdl, msg::kSettingTableProperties,
             vdb::VdbSessSetLogLevel(FSessionHdl, FLogLevel));
  }
}

void TVdbDatabase::SetGlobalPasswordHandler(TPasswordHandler handler) {
  TRegistry& registry = Registry();
  const std::lock_guard lock(registry.Lock);
  registry.GlobalPasswordHandler = std::move(handler);
}

// ---- Connecting ------------------------------------------------------------------------------

void TVdbDatabase::DoConnect() {
  {
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.Lock);
    for (const TVdbDatabase* other : registry.Databases) {
      // Only connected components conflict, and here names are compared exactly, whereas
      // ForDataSet and SetAutoDatabaseName compare them letter case aside.
      if (other != this && other->Connected() && other->FDatabaseName == FDatabaseName) {
        data::DatabaseErrorFmt(msg::kDuplicateDatabaseName, {Name()});
      }
    }
  }
  const int session = vdb::VdbCreateSession(FLocation);
  // A negative result is a status and not a handle; it is raised with session 0, before
  // FSessionHdl is set.
  if (session < 0) VdbRaiseStatus(0, Format(msg::kConnecting, {FLocation}), session);
  FSessionHdl = static_cast<int16_t>(session);
  try {
    SetUpSession();
    OpenDatabase();
    vdb::TVdbDatabaseInfo info;
    VdbCheck(FSessionHdl, Format(msg::kOpeningDatabase, {FLocation}),
             vdb::VdbSessGetDbInfo(FSessionHdl, info));
    // The engine's info overwrites DatabaseType, so the value set before connecting does not
    // survive a connect.
    FManagementLevel = static_cast<TVdbManagementLevel>(info.ManagementLevel);
    FEncryptionMethod = info.EncryptionMethod;
    FDatabaseType = info.SingleFile ? dbtSingleFile : dbtDirectory;
    PassSettings();
    VdbCheck(FSessionHdl, msg::kSettingTableProperties,
             vdb::VdbSessSetLogLevel(FSessionHdl, FLogLevel));
    ApplyTableDefs();
  } catch (...) {
    EndSession();
    throw;
  }
}

void TVdbDatabase::SetUpSession() {
  const std::u16string context = Format(msg::kConnecting, {FLocation});
  vdb::TVdbSessionParams params;
  VdbCheck(FSessionHdl, context, vdb::VdbSessGetParams(FSessionHdl, params));
  params.PrivateDir = Cut(FPrivateDir, kMaxParamText);
  params.StationName = Cut(FConnectionName, kMaxParamText);
  FConnectionId = params.StationNumber;
  // ServerTimeout 0 means the session's own value is taken and stored; any other value replaces
  // the session's. For example, with 0 and a session value of 30000 the property becomes 30000.
  if (FServerTimeout == 0) {
    FServerTimeout = params.ServerTimeout;
  } else {
    params.ServerTimeout = FServerTimeout;
  }
  VdbCheck(FSessionHdl, context, vdb::VdbSessSetParams(FSessionHdl, params));
  // Both callbacks are static; they find this component in the registry by FSessionHdl, which
  // DoConnect has already set at this point.
  VdbCheck(FSessionHdl, context, vdb::VdbSessSetPasswordCallback(FSessionHdl, &RoutePassword));
  VdbCheck(FSessionHdl, context,
           vdb::VdbSessSetChangeNoticeCallback(FSessionHdl, &RouteChangeNotice));
  VdbCheck(FSessionHdl, context,
           vdb::VdbSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize));
}

void TVdbDatabase::OpenDatabase() {
  uint16_t attributes = 0;
  if (FReadOnly) attributes |= vdb::odaReadOnly;
  if (FExclusive) attributes |= vdb::odaExclusive;
  if (FFlushMode == tfmSecure) attributes |= vdb::odaSecureFlush;
  if (FSharedReadOnly) attributes |= vdb::odaSharedReadOnly;
  int result =
      vdb::VdbSessOpenDb(FSessionHdl, FLocation, FUserName, FPassword, FCacheSize, attributes);
  // The retry asks for both read-only and exclusive use; it runs only when neither was requested,
  // and the final result, from either open, is the one checked.
  if (result == vdb::vsDatabaseNotFound && !FReadOnly && !FExclusive) {
    // A database that cannot be shared (a directory this user cannot write) still opens
    // for this program alone, read-only.
    result = vdb::VdbSessOpenDb(FSessionHdl, FLocation, FUserName, FPassword, FCacheSize,
                                attributes | vdb::odaReadOnly | vdb::odaExclusive);
    if (result >= 0) {
      // The properties are updated so that they report how the database was really opened.
      FReadOnly = true;
      FExclusive = true;
    }
  }
  VdbCheck(FSessionHdl, Format(msg::kOpeningDatabase, {FLocation}), result);
}

void TVdbDatabase::ApplyTableDefs() {
  for (const TVdbTableDef& def : FTableDefs) {
    // Each table def is opened with all rights, not exclusive and with the default flush mode; a
    // failing open or lock setting raises and aborts the connect.
    const int relation =
        OpenRelation(def.Name, {}, false, AccessWord(kAllAccessRights, false, tfmDefault));
    VdbCheck(FSessionHdl, msg::kSettingTableProperties, relation);
    VdbCheck(FSessionHdl, msg::kSettingTableProperties,
             vdb::VdbRltnActivateEditLocks(FSessionHdl, static_cast<int16_t>(relation),
                                           def.UseEditLocks));
  }
}

void TVdbDatabase::EndSession() {
  // The results of both calls are not checked, so the handle is always reset; GetConnected tests
  // for a handle above 0.
  vdb::VdbSessCloseDb(FSessionHdl);
  vdb::VdbSessDelete(FSessionHdl);
  FSessionHdl = 0;
  FInTransaction = false;
}

// ---- Transactions --------------------------------------------------------------------------

namespace {

vdb::TVdbIsolationLevel EngineIsolation(TVdbTransIsolation isolation) {
  switch (isolation) {
    case ttiReadCommitted:
      return vdb::tilReadCommited;
    case ttiRepeatableRead:
      return vdb::tilRepeatableRead;
    case ttiDirtyRead:
      break;
  }
  // ttiDirtyRead, and any value the switch does not list, maps to dirty read.
  return vdb::tilDirtyRead;
}

}  // namespace

void TVdbDatabase::StartTransaction() {
  CheckConnected();
  VdbCheck(FSessionHdl, msg::kStartingTransaction,
           vdb::VdbSessBeginTransaction(FSessionHdl, EngineIsolation(FTransIsolation)));
  // The flag is set only after the engine call has succeeded.
  FInTransaction = true;
}

void TVdbDatabase::Commit() {
  CheckConnected();
  // The flag is cleared before the call, so it reads false even when the call raises.
  FInTransaction = false;
  VdbCheck(FSessionHdl, msg::kEndingTransaction, vdb::VdbSessEndTransaction(FSessionHdl, true));
}

void TVdbDatabase::Rollback() {
  CheckConnected();
  FInTransaction = false;
  VdbCheck(FSessionHdl, msg::kEndingTransaction, vdb::VdbSessEndTransaction(FSessionHdl, false));
}

void TVdbDatabase::DoDisconnect() {
  FDisconnecting = true;
  std::vector<data::TDataSet*> dataSets;
  // The list is copied first because closing a dataset can unregister it and change the DataSets
  // indexing during the loop.
  for (int i = 0; i < DataSetCount(); ++i) dataSets.push_back(DataSets(i));
  try {
    // Datasets are closed in reverse order of registration; TVdbDataSet instances get
    // CloseForDatabase, and all others get a plain Close.
    for (auto it = dataSets.rbegin(); it != dataSets.rend(); ++it) {
      if (auto* own = dynamic_cast<TVdbDataSet*>(*it)) {
        own->CloseForDatabase();
      } else {
        (*it)->Close();
      }
    }
  } catch (...) {
    // On a failure the session stays open and the flag is reset, so later unregistering can again
    // remove an automatic component.
    FDisconnecting = false;
    throw;
  }
  FDisconnecting = false;
  EndSession();
}

void TVdbDatabase::CheckConnected() const {
  if (!Connected()) data::DatabaseError(msg::kDatabaseDisconnected, this);
}

// ---- Datasets --------------------------------------------------------------------------------

TVdbDatabase& TVdbDatabase::ForDataSet(TVdbDataSet& dataSet) {
  TVdbDatabase* database = dataSet.Database();
  if (database == nullptr) {
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.Lock);
    for (TVdbDatabase* candidate : registry.Databases) {
      // Every registered component is checked, so a second match raises even when the first match
      // was already found.
      if (!SameNameIgnoringCase(candidate->FDatabaseName, dataSet.DatabaseName())) continue;
      if (database != nullptr) {
        data::DatabaseErrorFmt(msg::kDatabaseNameNotUnique, {dataSet.DatabaseName()});
      }
      database = candidate;
    }
    if (database == nullptr) {
      auto made = std::make_unique<TVdbDatabase>();
      made->FDatabaseName = dataSet.DatabaseName();
      // The DatabaseName serves as both the name and the location of the new component.
      made->FLocation = dataSet.DatabaseName();
      made->FAutomatic = true;
      database = made.get();
      registry.Automatic.push_back(std::move(made));
    }
  }
  // Connects the component it found or made, whether that component is registered, automatic or
  // already attached to the dataset.
  if (!database->Connected()) database->Open();
  return *database;
}

void TVdbDatabase::RegisterClient(data::TDataSet* dataSet) {
  data::TCustomConnection::RegisterClient(dataSet);
}

void TVdbDatabase::UnRegisterClient(data::TDataSet* dataSet) {
  data::TCustomConnection::UnRegisterClient(dataSet);
  // Nothing is done for a non-automatic component, during DoDisconnect, or while other datasets
  // are still registered.
  if (!FAutomatic || FDisconnecting || DataSetCount() > 0) return;
  std::unique_ptr<TVdbDatabase> self;
  {
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.Lock);
    const auto found = std::find_if(
        registry.Automatic.begin(), registry.Automatic.end(),
        [&](const std::unique_ptr<TVdbDatabase>& owned) { return owned.get() == this; });
    if (found == registry.Automatic.end()) return;
    // The owner is moved out under the lock, so the destructor, which locks again to leave
    // Databases, runs after this block.
    self = std::move(*found);
    registry.Automatic.erase(found);
  }
  // Nothing of this object is used after it goes.
  self.reset();
}

uint16_t TVdbDatabase::AccessWord(TVdbAccessRights rights, bool exclusive,
                                  TVdbFlushMode flushMode) const {
  // Example: tarAppend and tarEdit, not exclusive, with a component that is not exclusive and is
  // not in tfmSecure mode, give 63728 + 1 + 2 = 63731; tfmDefault defers to the component's
  // FlushMode.
  uint16_t word = kAccessBase;
  if (rights & tarAppend) word += 1;
  if (rights & tarEdit) word += 2;
  if (rights & tarDelete) word += 4;
  if (rights & tarIndex) word += 8;
  if (exclusive || FExclusive) word += kAccessExclusive;
  if (flushMode == tfmSecure || (flushMode == tfmDefault && FFlushMode == tfmSecure)) {
    word += kAccessSecureFlush;
  }
  return word;
}

int TVdbDatabase::OpenRelation(std::u16string_view tableName, std::u16string password, bool force,
                               uint16_t accessWord) {
  CheckConnected();
  // A nonzero handle means the relation is already open in this session; it is returned whatever
  // rights or password were asked for.
  const int open = vdb::VdbSessFindRltnHdl(FSessionHdl, tableName);
  if (open != 0) return open;
  int result = vdb::VdbSessOpenTable(FSessionHdl, tableName, password, accessWord, true, force);
  // On vsOutOfMemory the session's unneeded tables are closed and the open is tried exactly once
  // more.
  if (result == vdb::vsOutOfMemory) {
    VdbCheck(FSessionHdl, msg::kClosingTables, vdb::VdbSessCloseUnneededTables(FSessionHdl));
    result = vdb::VdbSessOpenTable(FSessionHdl, tableName, password, accessWord, true, force);
  }
  // The loop repeats as long as the engine rejects the password and the handler sets retry; when
  // the handler declines, vsWrongPassword is returned without raising.
  while (result == vdb::vsWrongPassword) {
    password.clear();
    if (!AskPassword(tableName, password)) return vdb::vsWrongPassword;
    result = vdb::VdbSessOpenTable(FSessionHdl, tableName, password, accessWord, true, force);
  }
  // Linked tables are opened only after the relation itself is open, so a table that links to
  // itself, or back to a table already open, is found by VdbSessFindRltnHdl and skipped; this ends
  // cycles.
  if (result > 0) OpenLinkedTables(static_cast<int16_t>(result));
  return result;
}

void TVdbDatabase::OpenLinkedTables(int16_t rltnHdl) {
  // A temporary cursor is used only to read the field specs, and it is deleted before any linked
  // table is opened; if it cannot be created or described, no linked tables are opened.
  const int32_t cursor = vdb::VdbTableCreate(FSessionHdl, rltnHdl, u"CheckRelationOpen_Temp");
  if (cursor <= 0) return;
  std::vector<vdb::TVdbFieldSpec> specs;
  const int described = vdb::VdbTableGetFieldSpecs(cursor, specs);
  vdb::VdbTableDelete(cursor);
  if (described < 0) return;
  for (const vdb::TVdbFieldSpec& spec : specs) {
    if (spec.FldType != vdb::dtLink && spec.FldType != vdb::dtRelation) continue;
    if (spec.SelectOrLink.empty() || vdb::VdbSessFindRltnHdl(FSessionHdl, spec.SelectOrLink) != 0) {
      continue;
    }
    // The result of opening a linked table is ignored; a failure there does not fail the open of
    // the outer relation.
    OpenRelation(spec.SelectOrLink, {}, false, AccessWord(kAllAccessRights, false, tfmDefault));
  }
}

bool TVdbDatabase::AskPassword(std::u16string_view tableName, std::u16string& password) {
  bool retry = false;
  // The component's own OnPassword takes precedence; the global handler is asked only when it is
  // unset.
  if (OnPassword) {
    OnPassword(*this, tableName, retry, password);
  } else {
    TPasswordHandler handler;
    {
      TRegistry& registry = Registry();
      const std::lock_guard lock(registry.Lock);
      // The handler is copied under the lock and called outside it, so a handler that sets a new
      // global handler does not change the copy being called.
      handler = registry.GlobalPasswordHandler;
    }
    if (!handler) return false;
    handler(tableName, retry, password);
  }
  // Applied whichever handler answered, and even when retry is false.
  password = Cut(password, kMaxPassword);
  return retry;
}

// ---- Routing engine callbacks ------------------------------------------------------------------

void TVdbDatabase::RouteChangeNotice(int16_t sessionHdl, int32_t tableHdl, int32_t recordA,
                                     int32_t recordB) {
  TRegistry& registry = Registry();
  const std::lock_guard lock(registry.Lock);
  for (TVdbDatabase* database : registry.Databases) {
    if (database->FSessionHdl != sessionHdl) continue;
    for (int i = 0; i < database->DataSetCount(); ++i) {
      auto* dataSet = dynamic_cast<TVdbDataSet*>(database->DataSets(i));
      // Every dataset of the matching component whose table handle equals tableHdl gets the
      // notice, so two datasets sharing a handle are both told.
      if (dataSet != nullptr && dataSet->Handle() == tableHdl) {
        dataSet->ChangeNotice(recordA, recordB);
      }
    }
  }
}

bool TVdbDatabase::RoutePassword(int16_t sessionHdl, std::u16string_view tableName, bool /*again*/,
                                 std::u16string& password) {
  TRegistry& registry = Registry();
  const std::lock_guard lock(registry.Lock);
  for (TVdbDatabase* database : registry.Databases) {
    // The first component with this session handle answers; when none matches the request is
    // declined with false.
    if (database->FSessionHdl == sessionHdl) return database->AskPassword(tableName, password);
  }
  return false;
}

}  // namespace kx::dataset
