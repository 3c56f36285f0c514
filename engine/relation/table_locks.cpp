#include "engine/relation/table_locks.h"

#include <time.h>

#include <chrono>
#include <random>
#include <thread>

#include "storage/errors/engine_error.h"
#include "storage/locks/lock_file.h"

namespace vdb {
namespace {

constexpr int64_t kUnlockDelayMs = 10;
constexpr int kUnlockAttempts = 3;
constexpr auto kUnlockPause = std::chrono::milliseconds(5);
// The unlock thread waits no longer than this for the lock file's mutex: it holds the
// catalog's relation list meanwhile, and a lock it cannot give back now goes next time.
constexpr int kUnlockMutexWaitMs = 20;
// One release in this many is done at once, so that other programs get a chance.
constexpr int kImmediateReleaseOdds = 3000;

bool OneChanceIn(int odds) {
  thread_local std::minstd_rand random{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, odds - 1)(random) == 0;
}

}  // namespace

TVdbTableLocks::TVdbTableLocks(THooks hooks) : FHooks(std::move(hooks)) {}

int64_t TVdbTableLocks::NowMs() {
  // Every request ends by noting the time; the coarse clock (a tick of a few milliseconds,
  // plenty for a delay of 10) costs a fraction of the precise one.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void TVdbTableLocks::SetLockFile(TVdbLockFile* lockFile) {
  std::lock_guard guard(FLockingMutex);
  FLockFile = lockFile;
  FUnlockAction = tltNone;
}

void TVdbTableLocks::SetUnlockActive(bool active) {
  std::lock_guard guard(FLockingMutex);
  FUnlockActive = active;
}

bool TVdbTableLocks::Raise(TVdbTableLockType to, bool wait) {
  if (FLockFile != nullptr && !FLockFile->LockTable(FUnlockAction, to, !wait)) return false;
  FUnlockAction = to;
  return true;
}

void TVdbTableLocks::Lower(TVdbTableLockType to) {
  if (FLockFile != nullptr) FLockFile->UnlockTable(FUnlockAction, to);
  FUnlockAction = to;
}

TVdbTableLockType TVdbTableLocks::Needed() const {
  if (FWriteLocks > 0 || FKeptWrite || FExclusiveLocks > 0 || FRecovering) return tltWrite;
  if (FUpgradeLocks > 0) return tltUpgrade;
  if (FReadLocks > 0 || FKeptRead) return tltRead;
  return tltNone;
}

void TVdbTableLocks::TakeOver(bool wait) {
  try {
    if (FLockFile != nullptr && !FRecovering && FHooks.NeedsRecovery && FHooks.NeedsRecovery()) {
      RecoverUnderWriteLock(wait);
    }
    RefreshIfChanged();
  } catch (...) {
    // The request fails; the lock just obtained goes back at once.
    LowerAfterFailure();
    throw;
  }
}

// Work left by a failure or a program that died is done before the lock just obtained is
// used, under the write lock, by whoever comes first; the others find nothing left to do.
void TVdbTableLocks::RecoverUnderWriteLock(bool wait) {
  const TVdbTableLockType obtained = FUnlockAction;
  if (obtained < tltWrite) {
    // A program that found the same work holds its lock the same way: each gives its own
    // back first, so that they do not wait for each other.
    Lower(tltNone);
    if (!Raise(tltWrite, wait)) VdbRaise(104);
  }
  FRecovering = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FRecovering};
  if (FHooks.Recover) FHooks.Recover();
  FRecovering = false;
  if (obtained < tltWrite) Lower(obtained);
}

void TVdbTableLocks::RefreshIfChanged() {
  if (FLockFile == nullptr) return;
  const bool changed = FLockFile->ChangedSinceLastSeen();
  const bool newIndexes = FHooks.IndexCount && FLockFile->TableIndexCount() > FHooks.IndexCount();
  if (!changed && !newIndexes) return;
  if (FHooks.Refresh) FHooks.Refresh();
  FLockFile->SetSessionChangeCount(FLockFile->TableChangeCount());
}

int TVdbTableLocks::BeginRead(bool wait) {
  std::lock_guard guard(FLockingMutex);
  if (FReadLocks == 0 && FUpgradeLocks == 0 && FWriteLocks == 0 && FUnlockAction == tltNone) {
    if (!Raise(tltRead, wait)) VdbRaise(104);
    TakeOver(wait);
  }
  ++FReadLocks;
  return 0;
}

int TVdbTableLocks::BeginUpgrade(bool wait) {
  std::lock_guard guard(FLockingMutex);
  // A reader of this process that upgraded would wait for itself.
  if (FReadLocks > 0 && FUpgradeLocks == 0 && FWriteLocks == 0 && !FKeptWrite && !FRecovering) {
    VdbRaise(104);
  }
  if (FUpgradeLocks == 0 && FWriteLocks == 0 && FUnlockAction <= tltRead) {
    bool granted = false;
    // A transaction's read lock is kept while it waits: giving it back would let others
    // change what the transaction read.
    if (FUnlockAction == tltRead && !FKeptRead) {
      granted = Raise(tltUpgrade, false);
      if (!granted && wait) Lower(tltNone);
    }
    if (!granted) granted = Raise(tltUpgrade, wait);
    if (!granted) VdbRaise(104);
    TakeOver(wait);
  }
  ++FUpgradeLocks;
  return 0;
}

int TVdbTableLocks::BeginWrite(bool wait) {
  std::lock_guard guard(FLockingMutex);
  if (FWriteError != 0) {
    const int code = FWriteError;
    FWriteError = 0;
    VdbRaise(code, {FHooks.TableName ? FHooks.TableName() : std::u16string()});
  }
  if (FUpgradeLocks == 0 && FWriteLocks == 0 && FReadLocks > 0 && !FKeptWrite && !FRecovering) {
    VdbRaise(104);
  }
  if (FWriteLocks == 0 && FUnlockAction < tltWrite) {
    bool granted = false;
    if (FUnlockAction == tltRead && !FKeptRead) {
      granted = Raise(tltWrite, false);
      if (!granted) Lower(tltNone);
    }
    if (!granted) granted = Raise(tltWrite, wait);
    if (!granted) VdbRaise(104);
    TakeOver(wait);
  }
  if (FIsolationLevel != tilNone && FHooks.StartRedoLog) FHooks.StartRedoLog();
  ++FWriteLocks;
  return 0;
}

int TVdbTableLocks::BeginExclusive() {
  std::lock_guard guard(FLockingMutex);
  if (FExclusiveLocks > 0) {
    ++FExclusiveLocks;
    return 0;
  }
  // Exclusive use is the write lock taken while no other session is logged in.
  if (FLockFile != nullptr && !FLockFile->LockExclusive(FUnlockAction)) {
    VdbRaise(103, {FHooks.TableName ? FHooks.TableName() : std::u16string()});
  }
  FUnlockAction = tltWrite;
  FUnlockActiveBeforeExclusive = FUnlockActive;
  FUnlockActive = false;
  ++FExclusiveLocks;
  try {
    TakeOver(true);
  } catch (...) {
    // A failed start keeps nothing of exclusive use.
    --FExclusiveLocks;
    FUnlockActive = FUnlockActiveBeforeExclusive;
    LowerAfterFailure();
    throw;
  }
  return 0;
}

int TVdbTableLocks::EndExclusive() {
  std::lock_guard guard(FLockingMutex);
  if (FExclusiveLocks == 0) return 0;
  if (--FExclusiveLocks > 0) return 0;
  FUnlockActive = FUnlockActiveBeforeExclusive;
  try {
    GiveBack();
  } catch (...) {
    // What could not be written stays with the caller's error; the lock goes back anyway.
    LowerAfterFailure();
    throw;
  }
  return 0;
}

void TVdbTableLocks::LowerAfterFailure() {
  try {
    if (Needed() < FUnlockAction) Lower(Needed());
  } catch (const EVdbEngine&) {
    // The lock goes with the session's entry at the latest.
  }
}

void TVdbTableLocks::EndRequest(int32_t& counter) {
  if (counter > 0) --counter;
  FUnlockTime = NowMs();
  try {
    if (!FUnlockActive) {
      GiveBack();
    } else if (OneChanceIn(kImmediateReleaseOdds)) {
      if (Needed() != tltNone) {
        if (FUnlockAction == tltWrite && FHooks.Flush) FHooks.Flush();
      } else {
        GiveBack();
        std::this_thread::yield();
      }
    }
  } catch (const EVdbEngine& e) {
    // Ending a request never fails; the next write request reports it.
    FWriteError = e.Code();
  }
}

void TVdbTableLocks::EndRead() {
  std::lock_guard guard(FLockingMutex);
  // A repeatable read keeps the table as it read it until the transaction ends.
  if (FIsolationLevel == tilRepeatableRead) FKeptRead = true;
  EndRequest(FReadLocks);
}

void TVdbTableLocks::EndUpgrade() {
  std::lock_guard guard(FLockingMutex);
  if (FIsolationLevel == tilRepeatableRead) FKeptRead = true;
  EndRequest(FUpgradeLocks);
}

void TVdbTableLocks::EndWrite() {
  std::lock_guard guard(FLockingMutex);
  // Inside a transaction what was written stays locked: against others' changes at every
  // level, and against others' reading as well unless reads may be dirty.
  if (FIsolationLevel == tilReadCommited || FIsolationLevel == tilRepeatableRead) {
    FKeptWrite = true;
  } else if (FIsolationLevel == tilDirtyRead) {
    FKeptRead = true;
  }
  EndRequest(FWriteLocks);
}

void TVdbTableLocks::GiveBack() {
  std::lock_guard guard(FLockingMutex);
  const TVdbTableLockType needed = Needed();
  if (FUnlockAction == tltWrite && needed < tltWrite && FHooks.Flush) FHooks.Flush();
  if (needed < FUnlockAction) Lower(needed);
}

void TVdbTableLocks::CheckUnlock(int64_t nowMs) {
  std::unique_lock guard(FLockingMutex, std::defer_lock);
  for (int attempt = 0; attempt < kUnlockAttempts && !guard.try_lock(); ++attempt) {
    std::this_thread::sleep_for(kUnlockPause);
  }
  if (!guard.owns_lock()) return;
  if (!FUnlockActive || FUnlockAction == Needed() || nowMs - FUnlockTime < kUnlockDelayMs) return;
  const int timeout = FLockFile != nullptr ? FLockFile->LockingTimeout() : 0;
  if (FLockFile != nullptr) FLockFile->SetLockingTimeout(kUnlockMutexWaitMs);
  try {
    GiveBack();
  } catch (const EVdbLockFileBusy&) {
    // Tried again on the next pass.
  } catch (const EVdbEngine& e) {
    FWriteError = e.Code();
  }
  if (FLockFile != nullptr) FLockFile->SetLockingTimeout(timeout);
}

void TVdbTableLocks::ReleaseAll() {
  std::lock_guard guard(FLockingMutex);
  FReadLocks = FUpgradeLocks = FWriteLocks = FExclusiveLocks = 0;
  FKeptRead = FKeptWrite = false;
  try {
    GiveBack();
  } catch (const EVdbEngine&) {
    // Closing goes on; the table reports its own flush failure.
    LowerAfterFailure();
  }
}

void TVdbTableLocks::EndTransaction() {
  std::lock_guard guard(FLockingMutex);
  FKeptRead = FKeptWrite = false;
  GiveBack();
}

}  // namespace vdb
