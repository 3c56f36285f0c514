#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "storage/locks/lock_data.h"

namespace vdb {

class TVdbLockFile;

// How long a session's locks outlive the operations of its transaction.
enum TVdbIsolationLevel : uint8_t {
  tilNone = 0,
  tilDirtyRead = 1,
  tilReadCommited = 2,
  tilRepeatableRead = 3,
};

// A table's own count of the read, upgrade, write and exclusive requests of this process,
// and the lock it holds for them in the table's lock file.
//
// A request is counted; the lock file is asked only when the counters need a higher lock
// than the one held. Ending a request only counts down: the lock stays held until it is
// given back (GiveBack; CheckUnlock does so some 10 ms after the last request ended while
// the deferred release is on, End* at once while it is off). A write lock is given back
// only after the table was flushed. Without a lock file (a table used exclusively or
// read-only) every request is granted at once.
//
// Whenever a lock was newly obtained, work that a failure or a program that died left behind
// is done first (under the write lock, which is taken for it and given back down to the lock
// obtained), and when the lock file shows that another program changed the table, or added
// an index, the table is refreshed (the Refresh hook) before the request returns.
//
// Begin* raise EVdbEngine: 104 "Table is locked by another session", 103 for exclusive use
// that is refused, the error a deferred write left, or a lock-file error. End* never raise:
// a flush that fails when a lock is given back is kept for the next BeginWrite. Every
// operation runs inside the table's locking mutex, which the owner may hold around several.
class TVdbTableLocks {
 public:
  struct THooks {
    // Writes the table's changes (secure flush); raises EVdbEngine on failure.
    std::function<void()> Flush;
    // Takes over the changes another program made; raises EVdbEngine on failure.
    std::function<void()> Refresh;
    // The number of indexes the table has open.
    std::function<int()> IndexCount;
    // A write lock was taken while a transaction runs: the table starts its redo log.
    std::function<void()> StartRedoLog;
    // The table's name for error 103.
    std::function<std::u16string()> TableName;
    // Whether a failure or a program that died left work to be done before the table is
    // used: a commit to write back into the files, a transaction to roll back.
    std::function<bool()> NeedsRecovery;
    // Does that work, under the write lock; nothing when another program did it already.
    // Raises EVdbEngine on failure.
    std::function<void()> Recover;
  };

  explicit TVdbTableLocks(THooks hooks);
  TVdbTableLocks(const TVdbTableLocks&) = delete;
  TVdbTableLocks& operator=(const TVdbTableLocks&) = delete;

  // The lock file to ask (borrowed; null for none). Only while no request is open.
  void SetLockFile(TVdbLockFile* lockFile);

  // 0 when the request is counted.
  int BeginRead(bool wait);
  int BeginUpgrade(bool wait);
  int BeginWrite(bool wait);
  int BeginExclusive();
  void EndRead();
  void EndUpgrade();
  void EndWrite();
  // The last exclusive request flushes the table and gives exclusive use back (also when
  // the flush fails, whose error it raises).
  int EndExclusive();

  // Gives back what the open requests no longer need, flushing first when a write lock
  // goes. Raises EVdbEngine when the flush or the lock file fails.
  void GiveBack();
  // The unlock thread's pass: gives the lock back when the deferred release is on, a
  // lock is held beyond the requests, and at least 10 ms passed since the last request
  // ended. Never waits for the mutex.
  void CheckUnlock(int64_t nowMs);
  // Gives back everything at once, dropping open requests; for closing the table.
  void ReleaseAll();
  // The transaction ended: the locks it kept go back.
  void EndTransaction();

  bool UnlockActive() const { return FUnlockActive; }
  void SetUnlockActive(bool active);
  TVdbIsolationLevel IsolationLevel() const { return FIsolationLevel; }
  void SetIsolationLevel(TVdbIsolationLevel level) { FIsolationLevel = level; }
  // A failure of a deferred write, reported by the next BeginWrite.
  void SetWriteError(int code) { FWriteError = code; }

  int32_t ReadLocks() const { return FReadLocks; }
  int32_t UpgradeLocks() const { return FUpgradeLocks; }
  int32_t WriteLocks() const { return FWriteLocks; }
  int32_t ExclusiveLocks() const { return FExclusiveLocks; }
  // The lock held in the lock file (tltNone without one).
  TVdbTableLockType Held() const { return FUnlockAction; }

  std::recursive_mutex& Mutex() { return FLockingMutex; }

  // Milliseconds of a steady clock, as CheckUnlock takes them.
  static int64_t NowMs();

 private:
  // Asks the lock file to raise the held lock to `to`; false when refused.
  bool Raise(TVdbTableLockType to, bool wait);
  TVdbTableLockType Needed() const;
  void Lower(TVdbTableLockType to);
  // Gives back what the requests no longer need without flushing; for failure paths.
  void LowerAfterFailure();
  // After a lock was newly obtained: recovery when needed, then the refresh.
  void TakeOver(bool wait);
  void RecoverUnderWriteLock(bool wait);
  void RefreshIfChanged();
  void EndRequest(int32_t& counter);

  THooks FHooks;
  TVdbLockFile* FLockFile = nullptr;
  std::recursive_mutex FLockingMutex;
  int32_t FReadLocks = 0;
  int32_t FUpgradeLocks = 0;
  int32_t FWriteLocks = 0;
  int32_t FExclusiveLocks = 0;
  // Locks a transaction keeps after its operations ended (by its isolation level); they
  // are not requests, so the transaction can still read and then change the table.
  bool FKeptRead = false;
  bool FKeptWrite = false;
  // Recovery runs: the write lock is needed whatever the requests say.
  bool FRecovering = false;
  TVdbTableLockType FUnlockAction = tltNone;
  bool FUnlockActive = false;
  bool FUnlockActiveBeforeExclusive = false;
  int64_t FUnlockTime = 0;
  int FWriteError = 0;
  TVdbIsolationLevel FIsolationLevel = tilNone;
};

}  // namespace vdb
