#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/errors/engine_error.h"
#include "storage/fs/file_system.h"
#include "storage/fs/file_system_stream.h"
#include "storage/fs/vdb_stream.h"
#include "storage/locks/lock_data.h"

namespace vdb {

// One session entry of a lock file as GetLockInfo reports it.
struct TVdbSessionUsage {
  std::u16string Name;
  int64_t Id = 0;
  bool InUse = false;
  int Lock = 0;  // 0 none, 1 read, 2 upgrade, -1 write
  int32_t EditRecNo = 0;
};

// The state of a lock file as GetLockInfo reports it.
struct TVdbTableUsage {
  int ItemCount = 0;
  int SessionCount = 0;
  int ReadLocks = 0;
  int UpgradeLocks = 0;
  int WriteLocks = 0;
  int LockWaiters = 0;
  int WriteWaiters = 0;
  int64_t ChangeCount = 0;
  std::vector<TVdbSessionUsage> Sessions;  // one per entry, used or free, in file order
};

// The lock file's mutex stayed with another session for the whole locking timeout:
// error 104, "Table is locked by another session".
class EVdbLockFileBusy : public EVdbEngine {
 public:
  EVdbLockFileBusy();
};

// A session's view of the lock file that the sessions sharing a table coordinate through
// (layout in lock_data.h), and of the table's record-move file.
//
// Every operation runs inside the lock file's mutex, a byte-range lock on bytes 0 to 3:
// entering it retries the lock, sleeping 2 to 6 ms between attempts, for at most the
// locking timeout (then EVdbLockFileBusy), then reads the header and the own entry;
// entering nests. Nobody holds the mutex longer than one operation. A logged-in session keeps a
// byte-range lock on its entry's vital-sign byte; an entry in use whose byte nobody holds
// belongs to a session that died, and the dead-session cleanup (at login, logout,
// exclusive locking and when a lock wait runs out) zeroes it and calls OnHijack.
//
// Table locks: tltRead is shared, tltUpgrade is held by at most one session next to
// readers, tltWrite by one session alone. A session waiting for a write lock keeps new
// readers out. Giving back an upgrade or write lock raises the table's change count,
// which tells the other sessions to refresh (CheckUpdate).
//
// A lock file that is not of this version, or empty or cut short by a crash, is taken over
// at login when no live program holds a byte of it; otherwise login fails with 185.
//
// Errors are raised as EVdbEngine: 104 the mutex stayed busy (EVdbLockFileBusy; the
// operations that answer a refusal answer false instead), 115 the lock file cannot be created, 106
// any other failure to log in, 185 the file is not a lock file of this version, 109 the file
// records locks that cannot coexist, 107 a session id of 0, 110 the lock file cannot be read,
// written or locked once logged in.
//
// Not thread-safe: the table serialises its use. The file system must outlive the object.
class TVdbLockFile {
 public:
  using TNotify = std::function<void()>;
  static constexpr int kDefaultLockRetries = 4000;
  static constexpr int kDefaultLockingTimeoutMs = 20000;

  explicit TVdbLockFile(TkvFileSystem& fileSystem);
  // Gives back exclusive use and logs out when still logged in; errors are dropped.
  ~TVdbLockFile();
  TVdbLockFile(const TVdbLockFile&) = delete;
  TVdbLockFile& operator=(const TVdbLockFile&) = delete;

  // Opens (or creates) the lock file of the table whose physical directory and name
  // without extension are baseFileName, takes a session entry, and opens (or creates) the
  // record-move file, reading only moves appended from now on. SessionId must be set.
  void LogIn(std::u16string_view baseFileName, int tableLevel, bool isRelTable);
  // Gives up the entry and closes both files; the last session deletes them. Does nothing
  // when not logged in. The files are closed even when the cleanup raises.
  void LogOut();
  bool IsLoggedIn() const { return FSessionDataPos >= 0; }

  void GetLockInfo(TVdbTableUsage& usage);
  // True when another session changed the table since this one last saw its change count.
  bool CheckUpdate();
  // The same as of the last lock-file operation, without reading the file again.
  bool ChangedSinceLastSeen() const;

  // Raises the own table lock from fromLock (the lock held now) to toLock. When refused
  // and not immediate, waits up to LockRetries retries of 2 to 6 ms and at most the
  // locking timeout, looking for dead sessions now and then and once more at the end.
  // False when refused; a request that does not raise the held lock is refused at once.
  bool LockTable(TVdbTableLockType fromLock, TVdbTableLockType toLock, bool immediate);
  // Lowers the own lock from fromLock to toLock. Raises 110 unless fromLock is the lock
  // held and toLock is lower.
  void UnlockTable(TVdbTableLockType fromLock, TVdbTableLockType toLock);
  // UnlockTable only while another session waits for a table lock; true when it did.
  bool UnlockTableIfRequired(TVdbTableLockType fromLock, TVdbTableLockType toLock);

  // Raises the own lock from fromLock to the write lock, but only while this is the only
  // session logged in: true when it did. Sessions logging in meanwhile get no table or
  // record lock until it is given back (UnlockExclusive, or UnlockTable from tltWrite).
  bool LockExclusive(TVdbTableLockType fromLock);
  // Gives the write lock of exclusive use back, down to toLock.
  void UnlockExclusive(TVdbTableLockType toLock = tltNone);

  // Locks a record for editing: refused while another session holds the write lock or the
  // same record. One retry after 2 to 6 ms, then one after a cleanup that removed someone.
  // A session holds at most one record lock; a new one replaces it.
  bool LockRecord(int32_t recordNo);
  // Gives up the own record lock, whichever record it is on.
  void UnlockRecord(int32_t recordNo);
  // Moves every session's record lock on fromRecNo to toRecNo (the record was renumbered).
  void SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo);
  int32_t GetLockedRecord();

  // Appends "record fromRecNo is now toRecNo" to the move file; toRecNo 0 says that record
  // fromRecNo was deleted (AddRecordDelete). The session never reads its own moves back.
  void AddRecordMove(int32_t fromRecNo, int32_t toRecNo);
  void AddRecordDelete(int32_t recNo) { AddRecordMove(recNo, 0); }
  // The next move another session appended; false when there is none. A deletion comes
  // as toRecNo 0; files of programs that did not write deletions hold moves only.
  bool ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo);

  int ReadLockWaiters();
  void WriteIndexCount(int indexCount);

  // Identify the session in its entry; set them before LogIn. The id must not be 0.
  int64_t SessionId() const { return FSessionId; }
  void SetSessionId(int64_t id) { FSessionId = id; }
  const std::u16string& SessionName() const { return FSessionName; }
  void SetSessionName(std::u16string_view name) { FSessionName = name; }
  // The change count this session last saw or produced; the table takes over the lock
  // file's count after it refreshed.
  int64_t SessionChangeCount() const { return FChangeCount; }
  void SetSessionChangeCount(int64_t count) { FChangeCount = count; }
  // Header values as of the last lock-file operation.
  int64_t TableChangeCount() const { return FTableLockData.ChangeCount; }
  int32_t TableRecordCount() const { return 0; }
  int TableIndexCount() const { return FTableLockData.IndexCount; }
  int SessionCount() const { return FTableLockData.SessionCount; }
  TVdbTableLockType TableLock() const { return FTableLock; }
  // Kept for the table that owns the lock file; the lock file itself never calls it.
  const TNotify& OnCheckRollback() const { return FOnCheckRollback; }
  void SetOnCheckRollback(TNotify handler) { FOnCheckRollback = std::move(handler); }
  // Called when the cleanup removed a dead session, inside the mutex.
  const TNotify& OnHijack() const { return FOnHijack; }
  void SetOnHijack(TNotify handler) { FOnHijack = std::move(handler); }
  // How often a refused table lock is retried before LockTable gives up.
  int LockRetries() const { return FLockRetries; }
  void SetLockRetries(int retries) { FLockRetries = retries; }
  // How long, in milliseconds, a wait for the mutex or for a table lock may last.
  int LockingTimeout() const { return FLockingTimeoutMs; }
  void SetLockingTimeout(int milliseconds) { FLockingTimeoutMs = milliseconds; }

 private:
  class TMutexScope;

  void Enter();
  void Leave();
  // Leaves the mutex, sleeps 2 to 6 ms and enters again.
  void PauseInMutex();
  void RequireLogin() const;

  // Opens the lock file and enters its mutex, making sure it is the file of that name.
  void EnterNetFile(std::u16string_view baseFileName, int tableLevel, bool isRelTable);
  void OpenNetFile(std::u16string_view baseFileName, int tableLevel, bool isRelTable);
  void TakeOverDeadFile();
  void TakeEntry();
  void ReleaseEntry();
  void OpenMoveFile();
  void RemoveFiles();
  void CloseFiles();

  bool ReadHeader();
  void WriteHeader();
  TVdbSessionLockData ReadEntry(int index);
  void WriteEntry(int index, const TVdbSessionLockData& entry, int size);
  void WriteOwnEntry();
  bool LockBytes(int64_t pos, int64_t length);

  bool CleanUpDeadSessions();
  void DropIncompleteEntries();
  bool VitalSignHeld(int index);

  bool TryLockTable(TVdbTableLockType fromLock, TVdbTableLockType toLock);
  bool WaitForTableLock(TVdbTableLockType fromLock, TVdbTableLockType toLock);
  void SetWaiting(TVdbTableLockType toLock, bool waiting);
  void ReleaseChangingLock();
  void SetOwnLock(TVdbTableLockType lock);
  bool TryLockRecord(int32_t recordNo);

  TkvFileSystem& FFileSystem;
  int64_t FSessionId = 0;
  std::u16string FSessionName;
  std::unique_ptr<TkvFileSystemStream> FNetFile;
  std::unique_ptr<TkvFileSystemVdbStream> FMovFile;
  std::u16string FNetFileName;
  std::u16string FMovFileName;
  int64_t FChangeCount = 0;
  TVdbTableLockData FTableLockData;
  TVdbTableLockType FTableLock = tltNone;
  int FSessionDataPos = -1;
  TVdbSessionLockData FSessionLockData;
  int64_t FMovePos = 0;
  std::vector<int64_t> FOwnMoves;  // positions of own moves not yet passed by FMovePos
  int FEntered = 0;
  int FLockRetries = kDefaultLockRetries;
  int FLockingTimeoutMs = kDefaultLockingTimeoutMs;
  TNotify FOnCheckRollback;
  TNotify FOnHijack;
};

}  // namespace vdb
