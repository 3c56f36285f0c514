#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/connection.h"

namespace kx::dataset {

class TVdbDataSet;

enum TVdbFlushMode : uint8_t { tfmDefault, tfmSecure, tfmFast };
enum TVdbDatabaseType : uint8_t { dbtDirectory, dbtSingleFile };
enum TVdbTransIsolation : uint8_t { ttiDirtyRead, ttiReadCommitted, ttiRepeatableRead };
enum TVdbManagementLevel : uint8_t { tmlUnmanaged, tmlManaged };

// The rights a relation is asked for (a set of these bits).
enum TVdbAccessRight : uint8_t { tarAppend = 1, tarEdit = 2, tarDelete = 4, tarIndex = 8 };
using TVdbAccessRights = uint8_t;
inline constexpr TVdbAccessRights kAllAccessRights = tarAppend | tarEdit | tarDelete | tarIndex;

// A table whose edit-lock setting is applied when the database connects.
struct TVdbTableDef {
  std::u16string Name;
  bool UseEditLocks = true;
};

// The component through which the program names and opens a database: on connecting it
// creates an engine session for its Location, gives it its settings and opens the database;
// on disconnecting it closes every dataset that uses it and ends the session. Table and
// query components find it by DatabaseName.
//
// States: disconnected (Handle 0) and connected (Handle above 0). A failure in any step of
// connecting leaves it disconnected, the session it made ended again.
//
// Every component is in one process-wide registry (guarded by a lock) from construction to
// destruction: to find a component by name, to refuse a second connected one with the same
// database name, and to route the engine's change notices and password requests to the
// component whose session they name. A component is used by the thread that owns it.
class TVdbDatabase : public data::TCustomConnection {
 public:
  // Asked for the password of an encrypted table: set password and retry to try again with it.
  using TPasswordEvent = std::function<void(TVdbDatabase& database, std::u16string_view tableName,
                                            bool& retry, std::u16string& password)>;
  // The program-wide handler asked when a component has no OnPassword.
  using TPasswordHandler =
      std::function<void(std::u16string_view tableName, bool& retry, std::u16string& password)>;

  TVdbDatabase();
  ~TVdbDatabase() override;

  // ---- Properties ----
  int16_t Handle() const { return FSessionHdl; }
  bool Automatic() const { return FAutomatic; }
  const std::u16string& ConnectionName() const { return FConnectionName; }
  void SetConnectionName(std::u16string name) { FConnectionName = std::move(name); }
  uint32_t ConnectionId() const { return FConnectionId; }
  const std::u16string& PrivateDir() const { return FPrivateDir; }
  // Refused while connected ("Cannot change private directory while database is open").
  void SetPrivateDir(std::u16string dir);
  const std::u16string& DatabaseName() const { return FDatabaseName; }
  // Refused while connected ("Cannot change the database name when connected").
  void SetDatabaseName(std::u16string name);
  // A name given while DatabaseName is empty becomes the database name too.
  void SetName(const std::u16string& name) override;
  const std::u16string& Location() const { return FLocation; }
  // Refused while connected ("Cannot change location while database is open").
  void SetLocation(std::u16string location);
  // Changing DatabaseType, Exclusive or SharedReadOnly closes a connected component first;
  // setting ReadOnly closes it even when the value stays.
  TVdbDatabaseType DatabaseType() const { return FDatabaseType; }
  void SetDatabaseType(TVdbDatabaseType type);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool exclusive);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);
  bool SharedReadOnly() const { return FSharedReadOnly; }
  void SetSharedReadOnly(bool sharedReadOnly);
  // Passed to a connected session at once (with VdbSessSetSettings).
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  bool CaretSwitch() const { return FCaretSwitch; }
  void SetCaretSwitch(bool value);
  bool AutoCreateIndexes() const { return FAutoCreateIndexes; }
  void SetAutoCreateIndexes(bool value);
  TVdbFlushMode FlushMode() const { return FFlushMode; }
  void SetFlushMode(TVdbFlushMode mode) { FFlushMode = mode; }
  TVdbManagementLevel ManagementLevel() const { return FManagementLevel; }
  uint8_t EncryptionMethod() const { return FEncryptionMethod; }
  const std::u16string& UserName() const { return FUserName; }
  void SetUserName(std::u16string name) { FUserName = std::move(name); }
  const std::u16string& Password() const { return FPassword; }
  void SetPassword(std::u16string password) { FPassword = std::move(password); }
  bool AutoDatabaseName() const { return FAutoDatabaseName; }
  // Gives the component a database name no other component has ("VdbDatabase" and a number).
  void SetAutoDatabaseName(bool value);
  // Passed to a connected session at once (with VdbSessSetSystemSettings).
  int32_t BlobBlockSize() const { return FBlobBlockSize; }
  void SetBlobBlockSize(int32_t size);
  int32_t IndexPageSize() const { return FIndexPageSize; }
  void SetIndexPageSize(int32_t size);
  TVdbTransIsolation TransIsolation() const { return FTransIsolation; }
  void SetTransIsolation(TVdbTransIsolation isolation) { FTransIsolation = isolation; }
  // Passed to a connected session at once.
  int LogLevel() const { return FLogLevel; }
  void SetLogLevel(int level);
  int32_t CacheSizeKB() const { return FCacheSize; }
  void SetCacheSizeKB(int32_t size) { FCacheSize = size; }
  int32_t LockingTimeout() const { return FLockingTimeout; }
  void SetLockingTimeout(int32_t milliseconds) { FLockingTimeout = milliseconds; }
  int32_t ServerTimeout() const { return FServerTimeout; }
  void SetServerTimeout(int32_t milliseconds) { FServerTimeout = milliseconds; }
  std::vector<TVdbTableDef>& TableDefs() { return FTableDefs; }

  TPasswordEvent OnPassword;
  static void SetGlobalPasswordHandler(TPasswordHandler handler);

  // ---- Transactions ----

  // Starts a transaction of the session at TransIsolation: every change the component's
  // datasets make from now on is undone by Rollback, or kept by Commit. Raises
  // EVelmoraError when disconnected or when a transaction runs already. Open datasets show
  // the records as they are; after a Rollback each must be refreshed by its user.
  void StartTransaction();
  // Ends the transaction, keeping its changes. Raises EVelmoraError when they cannot be
  // kept; the transaction has ended even then.
  void Commit();
  // Ends the transaction, undoing its changes. Raises EVelmoraError when they cannot all be
  // undone; the transaction has ended even then.
  void Rollback();
  bool InTransaction() const { return FInTransaction; }

  // ---- What datasets use ----

  // The database component of a dataset: the one it has, else the registered component of
  // its DatabaseName (letter case aside; "Database name "%s" is not unique" for several),
  // else a new automatic component whose name and location are that DatabaseName and which
  // goes away when its last dataset unregisters. Connects it when it is not connected.
  static TVdbDatabase& ForDataSet(TVdbDataSet& dataSet);
  // The access word a relation is opened with for rights, exclusive use and flush mode.
  uint16_t AccessWord(TVdbAccessRights rights, bool exclusive, TVdbFlushMode flushMode) const;
  // Opens a relation of the session (sharing one open already): the relation handle or a
  // negative status code (raises only for a disconnected component).
  int OpenRelation(std::u16string_view tableName, std::u16string password, bool force,
                   uint16_t accessWord);
  // Raises "Cannot perform this action on a disconnected database" when disconnected.
  void CheckConnected() const;
  void RegisterClient(data::TDataSet* dataSet) override;
  // An automatic component destroys itself when its last dataset goes.
  void UnRegisterClient(data::TDataSet* dataSet) override;

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return FSessionHdl > 0; }

 private:
  // Connecting, after the session exists; raises (the caller ends the session).
  void SetUpSession();
  void OpenDatabase();
  void ApplyTableDefs();
  void PassSettings();
  void EndSession();
  // Asks OnPassword or the global handler; true with a password to try (cut to 80
  // characters).
  bool AskPassword(std::u16string_view tableName, std::u16string& password);
  // Opens the tables that link or relation columns of the relation name.
  void OpenLinkedTables(int16_t rltnHdl);
  // Closes a connected component before a setting that needs a new connection.
  void CloseForChange();
  static void RouteChangeNotice(int16_t sessionHdl, int32_t tableHdl, int32_t recordA,
                                int32_t recordB);
  static bool RoutePassword(int16_t sessionHdl, std::u16string_view tableName, bool again,
                            std::u16string& password);

  int16_t FSessionHdl = 0;
  bool FAutomatic = false;
  std::u16string FConnectionName;
  uint32_t FConnectionId = 0;
  std::u16string FPrivateDir;
  std::u16string FDatabaseName;
  int FSessionNumber = 0;
  std::u16string FLocation;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FCaseSensitive = false;
  bool FCaretSwitch = false;
  bool FAutoCreateIndexes = true;
  TVdbFlushMode FFlushMode = tfmDefault;
  bool FSharedReadOnly = false;
  TVdbDatabaseType FDatabaseType = dbtDirectory;
  TVdbManagementLevel FManagementLevel = tmlUnmanaged;
  uint8_t FEncryptionMethod = 0;
  std::u16string FUserName;
  std::u16string FPassword;
  bool FAutoDatabaseName = false;
  int32_t FBlobBlockSize = 512;
  int32_t FIndexPageSize = 4096;
  TVdbTransIsolation FTransIsolation = ttiDirtyRead;
  int FLogLevel = 0;
  int32_t FCacheSize = 40960;
  int32_t FLockingTimeout = 20000;
  int32_t FServerTimeout = 0;
  std::vector<TVdbTableDef> FTableDefs;
  // While disconnecting, datasets closing do not make an automatic component go.
  bool FDisconnecting = false;
  bool FInTransaction = false;
};

}  // namespace kx::dataset
