#include "storage/locks/lock_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <random>
#include <thread>

#include "platform/locale/code_page.h"
#include "platform/os/errors.h"
#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/locks/base_file_names.h"

namespace vdb {

namespace {

constexpr int kLoginFailed = 106;
constexpr int kInvalidConnectionId = 107;
constexpr int kIncompatibleLocks = 109;
constexpr int kTableLocked = 104;
constexpr int kLockingError = 110;
constexpr int kNoWriteAccess = 115;
constexpr int kIncompatibleLockFile = 185;

// Opening the lock or move file retries while another session creates or deletes it.
constexpr int kOpenAttempts = 1000;
constexpr int kMovePairSize = 8;
// A session waiting for a table lock looks for dead sessions this often, so that a lock
// left by a program that died is not waited for until the end.
constexpr int kRetriesBetweenCleanups = 16;

using TClock = std::chrono::steady_clock;

// Beyond every byte a session of the lock file ever locks (65535 entries), and the end of
// the positions byte-range locks take.
constexpr int64_t kLockedRangeEnd = 0xFFFFFFFF;
constexpr uint16_t kSessionNameCodePage = 1252;

[[noreturn]] void RaiseWithDetail(int code, std::u16string_view detail) {
  throw EVdbEngine(code, VdbEngineMessage(code) + u": " + std::u16string(detail));
}

// A lock or move file that cannot be read, written or sized after login.
[[noreturn]] void RaiseFileFailure(std::u16string_view what, const std::u16string& fileName) {
  RaiseWithDetail(kLockingError, kx::Format(u"cannot %s \"%s\"", {what, fileName}));
}

void SleepBriefly() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> wait(2, 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(wait(generator)));
}

int64_t EntryPos(int index) {
  return TVdbTableLockData::kSize + int64_t{TVdbSessionLockData::kSize} * index;
}

int64_t VitalSignPos(int index) {
  return EntryPos(index) + TVdbSessionLockData::kVitalSignOffset;
}

const kx::locale::TCodePage& SessionNameCodePage() {
  return *kx::locale::TCodePage::Find(kSessionNameCodePage);
}

int UsageLock(uint8_t lock) {
  switch (lock) {
    case tltRead:
      return 1;
    case tltUpgrade:
      return 2;
    case tltWrite:
      return -1;
    default:
      return 0;
  }
}

void Decrement(uint16_t& counter) {
  if (counter > 0) --counter;
}

// Adds one live entry to the recounted header.
void CountEntry(const TVdbSessionLockData& entry, TVdbTableLockData& counts) {
  switch (entry.TableLock) {
    case tltRead:
      ++counts.ReadLocks;
      break;
    case tltUpgrade:
      ++counts.UpgradeLocks;
      break;
    case tltWrite:
      ++counts.WriteLocks;
      break;
    default:
      break;
  }
  if (entry.DesiredLock != tltNone) ++counts.LockWaiters;
  if (entry.DesiredLock == tltWrite) ++counts.WriteWaiters;
  ++counts.SessionCount;
}

// The change count after count. A damaged file may hold the largest count: the count then
// wraps around instead of overflowing, and ChangedSince still sees the step.
int64_t NextChangeCount(int64_t count) {
  return static_cast<int64_t>(static_cast<uint64_t>(count) + 1);
}

// Whether count lies ahead of seen, measured across a wrap of the change count.
bool ChangedSince(int64_t count, int64_t seen) {
  return static_cast<int64_t>(static_cast<uint64_t>(count) - static_cast<uint64_t>(seen)) > 0;
}

void CheckCompatibleLocks(const TVdbTableLockData& counts) {
  if (counts.WriteLocks > 0 && (counts.ReadLocks > 0 || counts.WriteLocks > 1)) {
    RaiseWithDetail(kIncompatibleLocks, u"net file contains read and write locks");
  }
  if (counts.UpgradeLocks > 0 && (counts.UpgradeLocks > 1 || counts.WriteLocks > 0)) {
    RaiseWithDetail(kIncompatibleLocks, u"net file contains upgrade and write locks");
  }
}

}  // namespace

EVdbLockFileBusy::EVdbLockFileBusy() : EVdbEngine(kTableLocked, VdbEngineMessage(kTableLocked)) {}

// Holds the lock file's mutex for its lifetime.
class TVdbLockFile::TMutexScope {
 public:
  explicit TMutexScope(TVdbLockFile& file, bool entered = false) : FFile(file) {
    if (!entered) FFile.Enter();
  }
  ~TMutexScope() { FFile.Leave(); }
  TMutexScope(const TMutexScope&) = delete;
  TMutexScope& operator=(const TMutexScope&) = delete;

 private:
  TVdbLockFile& FFile;
};

TVdbLockFile::TVdbLockFile(TkvFileSystem& fileSystem) : FFileSystem(fileSystem) {}

TVdbLockFile::~TVdbLockFile() {
  try {
    LogOut();
  } catch (...) {
    // Nothing can be reported from here; the others' cleanup finds the entry.
  }
}

// --- mutex -----------------------------------------------------------------------------

void TVdbLockFile::Enter() {
  if (FEntered > 0) {
    ++FEntered;
    return;
  }
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(FLockingTimeoutMs);
  while (!LockBytes(0, 4)) {
    if (TClock::now() >= deadline) throw EVdbLockFileBusy();
    SleepBriefly();
  }
  FEntered = 1;
  try {
    // Before login a header that cannot be read is left zero, which LogIn rejects.
    if (!ReadHeader() && IsLoggedIn()) {
      RaiseFileFailure(u"read", FNetFileName);
    }
    if (IsLoggedIn()) FSessionLockData = ReadEntry(FSessionDataPos);
  } catch (...) {
    Leave();
    throw;
  }
}

void TVdbLockFile::Leave() {
  if (FEntered <= 0) return;  // an Enter that raised took nothing
  if (--FEntered == 0) FNetFile->UnlockRange(0, 4);
}

void TVdbLockFile::PauseInMutex() {
  Leave();
  SleepBriefly();
  Enter();
}

void TVdbLockFile::RequireLogin() const {
  if (!IsLoggedIn()) RaiseWithDetail(kLoginFailed, u"the session is not logged in");
}

// --- login and logout ------------------------------------------------------------------

void TVdbLockFile::LogIn(std::u16string_view baseFileName, int tableLevel, bool isRelTable) {
  if (IsLoggedIn()) RaiseWithDetail(kLoginFailed, u"the session is already logged in");
  if (FSessionId == 0) VdbRaise(kInvalidConnectionId);
  FMovFileName = MoveFileNameOfBase(baseFileName, tableLevel, isRelTable);
  try {
    EnterNetFile(baseFileName, tableLevel, isRelTable);
    TMutexScope scope(*this, true);
    if (!FTableLockData.IsCompatible()) TakeOverDeadFile();
    CleanUpDeadSessions();
    TakeEntry();
    try {
      // Inside the mutex, so that no move is appended between opening and taking the end.
      OpenMoveFile();
    } catch (...) {
      ReleaseEntry();
      throw;
    }
    FTableLock = tltNone;
    FChangeCount = 0;
  } catch (...) {
    CloseFiles();
    throw;
  }
}

void TVdbLockFile::EnterNetFile(std::u16string_view baseFileName, int tableLevel, bool isRelTable) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    OpenNetFile(baseFileName, tableLevel, isRelTable);
    Enter();
    // The last session to log out removes the file inside the mutex: one opened just
    // before is not the lock file any more, and the next attempt makes a new one.
    if (FFileSystem.IsSameFile(FNetFile->Handle(), FNetFileName)) return;
    Leave();
    FNetFile.reset();
  }
  RaiseWithDetail(kLoginFailed, kx::Format(u"\"%s\" keeps vanishing", {FNetFileName}));
}

void TVdbLockFile::OpenNetFile(std::u16string_view baseFileName, int tableLevel, bool isRelTable) {
  FNetFileName = LockFileNameOfBase(baseFileName, tableLevel, isRelTable);
  const std::u16string directory = kx::ExtractFilePath(FNetFileName);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // Opened, or made empty, in one step: the header is written inside the mutex (where a
    // file that is no lock file yet is taken over), so no program ever empties or reads
    // half a header of a file that another one is making.
    const TkvHandle handle = FFileSystem.OpenOrCreateFile(FNetFileName, kModeReadWriteShared);
    if (TkvFileSystem::IsValidHandle(handle)) {
      FNetFile = TkvFileSystemStream::CreateFromHandle(handle, FFileSystem);
      return;
    }
    const int error = FFileSystem.GetLastError();
    if (error == kx::os::kErrorSharingViolation) {
      SleepBriefly();
    } else if (!directory.empty() && !FFileSystem.DirectoryExists(directory)) {
      FFileSystem.ForcePath(directory);
      if (!FFileSystem.DirectoryExists(directory)) VdbRaise(kNoWriteAccess, {FNetFileName});
    } else if (error == kx::os::kErrorAccessDenied || error == kx::os::kErrorWriteProtect ||
               error == kx::os::kErrorFileNotFound || error == kx::os::kErrorPathNotFound) {
      VdbRaise(kNoWriteAccess, {FNetFileName});
    } else {
      RaiseWithDetail(kLoginFailed, kx::Format(u"cannot open \"%s\": %s",
                                               {FNetFileName, FFileSystem.GetErrorMessage(error)}));
    }
  }
  RaiseWithDetail(kLoginFailed, kx::Format(u"\"%s\" stays in use", {FNetFileName}));
}

// A lock file that is not ours (empty, cut short, of another version) is taken over when no
// live program holds any of its bytes: logged-in sessions hold their vital signs, and the
// mutex is ours.
void TVdbLockFile::TakeOverDeadFile() {
  if (FNetFile->IsRangeLocked(4, kLockedRangeEnd - 4)) {
    VdbRaise(kIncompatibleLockFile, {FNetFileName});
  }
  FTableLockData = TVdbTableLockData::Fresh();
  try {
    FFileSystem.SetFileSize(FNetFile->Handle(), TVdbTableLockData::kSize);
  } catch (const kx::Exception& e) {
    RaiseWithDetail(kLoginFailed, e.Message());
  }
  WriteHeader();
}

void TVdbLockFile::TakeEntry() {
  int index = -1;
  for (int i = 0; i < FTableLockData.ItemCount && index < 0; ++i) {
    if (!ReadEntry(i).InUse()) index = i;
  }
  if (index < 0) {
    if (FTableLockData.ItemCount == UINT16_MAX) {
      RaiseWithDetail(kLoginFailed, kx::Format(u"\"%s\" is full", {FNetFileName}));
    }
    index = FTableLockData.ItemCount++;
  }
  TVdbSessionLockData entry;
  entry.Id = FSessionId;
  entry.Name = SessionNameCodePage().FromUnicode(FSessionName);
  entry.VitalSign = TVdbSessionLockData::kAlive;
  WriteEntry(index, entry, TVdbSessionLockData::kSize);
  ++FTableLockData.SessionCount;
  WriteHeader();
  if (!LockBytes(VitalSignPos(index), 1)) {
    WriteEntry(index, TVdbSessionLockData{}, TVdbSessionLockData::kSize);
    Decrement(FTableLockData.SessionCount);
    WriteHeader();
    RaiseWithDetail(kLoginFailed, kx::Format(u"cannot lock the entry in \"%s\"", {FNetFileName}));
  }
  FSessionDataPos = index;
  FSessionLockData = entry;
}

// Gives the own entry up; inside the mutex. The session counts as logged out afterwards
// even when writing fails: with its vital sign released the others clean the entry up.
void TVdbLockFile::ReleaseEntry() {
  const int index = FSessionDataPos;
  FNetFile->UnlockRange(VitalSignPos(index), 1);
  FSessionDataPos = -1;
  FSessionLockData = TVdbSessionLockData{};
  FTableLock = tltNone;
  WriteEntry(index, FSessionLockData, TVdbSessionLockData::kLiveSize);
  Decrement(FTableLockData.SessionCount);
  WriteHeader();
}

void TVdbLockFile::OpenMoveFile() {
  FMovFile = std::make_unique<TkvFileSystemVdbStream>(FFileSystem);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (FMovFile->Reset(FMovFileName, kModeReadWriteShared) == kStreamOk) {
      const int64_t size = FMovFile->Size();
      if (size >= 0) {
        // A pair cut short by a crash is overwritten by the next move.
        FMovePos = size - size % kMovePairSize;
        FOwnMoves.clear();
        return;
      }
    } else if (!FFileSystem.FileExists(FMovFileName)) {
      // Created empty; a session creating it at the same time makes this fail harmlessly.
      FMovFile->Rewrite(FMovFileName, kModeReadWriteShared, 0);
      continue;
    }
    SleepBriefly();
  }
  RaiseWithDetail(kLoginFailed, kx::Format(u"cannot open \"%s\"", {FMovFileName}));
}

void TVdbLockFile::LogOut() {
  if (!IsLoggedIn()) return;
  int remaining = 1;
  std::exception_ptr failure;
  try {
    TMutexScope scope(*this);
    ReleaseEntry();
    CleanUpDeadSessions();
    remaining = FTableLockData.SessionCount;
    if (remaining == 0) RemoveFiles();
  } catch (...) {
    failure = std::current_exception();
  }
  CloseFiles();
  if (failure) std::rethrow_exception(failure);
}

// Inside the mutex, with no session logged in: nobody else has the move file open, and a
// program that opened the lock file meanwhile finds its name gone once it gets the mutex.
void TVdbLockFile::RemoveFiles() {
  FMovFile.reset();
  FFileSystem.DeleteFile(FMovFileName);
  FFileSystem.RemoveFileName(FNetFileName);
}

void TVdbLockFile::CloseFiles() {
  FMovFile.reset();
  FNetFile.reset();
  FSessionDataPos = -1;
  FEntered = 0;
}

// --- reading and writing the lock file -----------------------------------------------------

bool TVdbLockFile::ReadHeader() {
  std::array<uint8_t, TVdbTableLockData::kSize> bytes{};
  const bool complete = FFileSystem.FileRead(FNetFile->Handle(), 0, bytes.data(),
                                             TVdbTableLockData::kSize) == TVdbTableLockData::kSize;
  if (!complete) bytes.fill(0);
  FTableLockData.Load(bytes.data());
  return complete;
}

void TVdbLockFile::WriteHeader() {
  std::array<uint8_t, TVdbTableLockData::kSize> bytes{};
  FTableLockData.Store(bytes.data());
  if (FFileSystem.FileWrite(FNetFile->Handle(), 0, bytes.data(), TVdbTableLockData::kSize) !=
      TVdbTableLockData::kSize) {
    RaiseFileFailure(u"write", FNetFileName);
  }
}

TVdbSessionLockData TVdbLockFile::ReadEntry(int index) {
  std::array<uint8_t, TVdbSessionLockData::kSize> bytes{};
  if (FFileSystem.FileRead(FNetFile->Handle(), EntryPos(index), bytes.data(),
                           TVdbSessionLockData::kLiveSize) != TVdbSessionLockData::kLiveSize) {
    RaiseWithDetail(kLockingError,
                    kx::Format(u"cannot read entry %d of \"%s\"", {index, FNetFileName}));
  }
  TVdbSessionLockData entry;
  entry.Load(bytes.data());
  return entry;
}

void TVdbLockFile::WriteEntry(int index, const TVdbSessionLockData& entry, int size) {
  std::array<uint8_t, TVdbSessionLockData::kSize> bytes{};
  entry.Store(bytes.data());
  if (FFileSystem.FileWrite(FNetFile->Handle(), EntryPos(index), bytes.data(), size) != size) {
    RaiseWithDetail(kLockingError,
                    kx::Format(u"cannot write entry %d of \"%s\"", {index, FNetFileName}));
  }
}

void TVdbLockFile::WriteOwnEntry() {
  WriteEntry(FSessionDataPos, FSessionLockData, TVdbSessionLockData::kLiveSize);
}

bool TVdbLockFile::LockBytes(int64_t pos, int64_t length) {
  try {
    return FNetFile->LockRange(pos, length, true);
  } catch (const kx::EStreamError& e) {
    RaiseWithDetail(kLockingError, e.Message());
  }
}

// --- dead sessions -----------------------------------------------------------------------

bool TVdbLockFile::CleanUpDeadSessions() {
  DropIncompleteEntries();
  TVdbTableLockData counts = FTableLockData;
  counts.ReadLocks = counts.UpgradeLocks = counts.WriteLocks = 0;
  counts.LockWaiters = counts.WriteWaiters = counts.SessionCount = 0;
  bool removed = false;
  bool mayHaveChanged = false;
  for (int i = 0; i < FTableLockData.ItemCount; ++i) {
    const bool own = i == FSessionDataPos;
    const TVdbSessionLockData entry = own ? FSessionLockData : ReadEntry(i);
    if (!entry.InUse()) continue;
    if (!own && !VitalSignHeld(i)) {
      WriteEntry(i, TVdbSessionLockData{}, TVdbSessionLockData::kSize);
      removed = true;
      mayHaveChanged = mayHaveChanged || entry.TableLock >= tltUpgrade;
      continue;
    }
    CountEntry(entry, counts);
  }
  // A session that died holding the upgrade or write lock may have changed the files
  // without giving the lock back: the others must take the files over as they are now.
  if (mayHaveChanged) counts.ChangeCount = NextChangeCount(counts.ChangeCount);
  CheckCompatibleLocks(counts);
  if (mayHaveChanged || !counts.SameCounts(FTableLockData)) {
    FTableLockData = counts;
    WriteHeader();
  }
  if (removed && FOnHijack) FOnHijack();
  return removed;
}

// A file cut short (a session died while appending its entry) keeps its complete entries.
void TVdbLockFile::DropIncompleteEntries() {
  const int64_t size = FNetFile->Size();
  if (size < 0) RaiseFileFailure(u"size", FNetFileName);
  const int64_t complete =
      std::max<int64_t>(0, size - TVdbTableLockData::kSize) / TVdbSessionLockData::kSize;
  if (FTableLockData.ItemCount <= complete) return;
  FTableLockData.ItemCount = static_cast<uint16_t>(complete);
  try {
    FFileSystem.SetFileSize(FNetFile->Handle(), EntryPos(FTableLockData.ItemCount));
  } catch (const kx::Exception& e) {
    RaiseWithDetail(kLockingError, e.Message());
  }
  WriteHeader();
}

bool TVdbLockFile::VitalSignHeld(int index) {
  return FNetFile->IsRangeLocked(VitalSignPos(index), 1);
}

// --- table locks -------------------------------------------------------------------------

bool TVdbLockFile::LockTable(TVdbTableLockType fromLock, TVdbTableLockType toLock, bool immediate) {
  RequireLogin();
  try {
    TMutexScope scope(*this);
    if (fromLock != FTableLock || toLock <= fromLock || toLock > tltWrite) return false;
    if (TryLockTable(fromLock, toLock)) return true;
    if (immediate) return false;
    return WaitForTableLock(fromLock, toLock);
  } catch (const EVdbLockFileBusy&) {
    return false;
  }
}

bool TVdbLockFile::TryLockTable(TVdbTableLockType fromLock, TVdbTableLockType toLock) {
  TVdbTableLockData& h = FTableLockData;
  switch (toLock) {
    case tltRead:
      if (h.WriteLocks > 0 || h.WriteWaiters > 0) return false;
      ++h.ReadLocks;
      break;
    case tltUpgrade:
      if (h.UpgradeLocks > 0 || h.WriteLocks > 0) return false;
      if (fromLock == tltRead) Decrement(h.ReadLocks);
      h.UpgradeLocks = 1;
      break;
    case tltWrite: {
      // Only the lock this session gives up for it may be held.
      const int otherReads = h.ReadLocks - (fromLock == tltRead ? 1 : 0);
      const int otherUpgrades = h.UpgradeLocks - (fromLock == tltUpgrade ? 1 : 0);
      if (otherReads != 0 || otherUpgrades != 0 || h.WriteLocks != 0) return false;
      if (fromLock == tltRead) Decrement(h.ReadLocks);
      if (fromLock == tltUpgrade) ReleaseChangingLock();
      h.WriteLocks = 1;
      break;
    }
    default:
      return false;
  }
  SetOwnLock(toLock);
  return true;
}

bool TVdbLockFile::WaitForTableLock(TVdbTableLockType fromLock, TVdbTableLockType toLock) {
  SetWaiting(toLock, true);
  bool granted = false;
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(FLockingTimeoutMs);
  try {
    for (int retry = 1; retry <= FLockRetries && !granted && TClock::now() < deadline; ++retry) {
      PauseInMutex();
      granted = TryLockTable(fromLock, toLock);
      if (!granted && retry % kRetriesBetweenCleanups == 0 && CleanUpDeadSessions()) {
        granted = TryLockTable(fromLock, toLock);
      }
    }
    if (!granted && CleanUpDeadSessions()) granted = TryLockTable(fromLock, toLock);
  } catch (...) {
    try {
      SetWaiting(toLock, false);
    } catch (const kx::Exception&) {
      // The first failure is the one to report.
    }
    throw;
  }
  SetWaiting(toLock, false);
  return granted;
}

void TVdbLockFile::SetWaiting(TVdbTableLockType toLock, bool waiting) {
  TVdbTableLockData& h = FTableLockData;
  if (waiting) {
    ++h.LockWaiters;
    if (toLock == tltWrite) ++h.WriteWaiters;
  } else {
    Decrement(h.LockWaiters);
    if (toLock == tltWrite) Decrement(h.WriteWaiters);
  }
  FSessionLockData.DesiredLock = waiting ? toLock : tltNone;
  WriteOwnEntry();
  WriteHeader();
}

// Gives back an upgrade or write lock, which tells the others that the table changed.
void TVdbLockFile::ReleaseChangingLock() {
  TVdbTableLockData& h = FTableLockData;
  if (FTableLock == tltUpgrade) h.UpgradeLocks = 0;
  if (FTableLock == tltWrite) h.WriteLocks = 0;
  // The own count follows only when it had seen every change before: one it has not taken
  // over yet stays to be taken over.
  const bool seenAll = FChangeCount == h.ChangeCount;
  h.ChangeCount = NextChangeCount(h.ChangeCount);
  if (seenAll) FChangeCount = h.ChangeCount;
}

void TVdbLockFile::SetOwnLock(TVdbTableLockType lock) {
  FTableLock = lock;
  FSessionLockData.TableLock = lock;
  WriteOwnEntry();
  WriteHeader();
}

void TVdbLockFile::UnlockTable(TVdbTableLockType fromLock, TVdbTableLockType toLock) {
  RequireLogin();
  TMutexScope scope(*this);
  if (fromLock != FTableLock || toLock >= fromLock) {
    RaiseWithDetail(kLockingError,
                    kx::Format(u"cannot go from table lock %d to %d while holding %d",
                               {static_cast<int>(fromLock), static_cast<int>(toLock),
                                static_cast<int>(FTableLock)}));
  }
  TVdbTableLockData& h = FTableLockData;
  if (fromLock == tltRead) {
    Decrement(h.ReadLocks);
  } else {
    ReleaseChangingLock();
  }
  // Going down to a lower lock needs no check.
  if (toLock == tltRead) ++h.ReadLocks;
  if (toLock == tltUpgrade) h.UpgradeLocks = 1;
  SetOwnLock(toLock);
}

bool TVdbLockFile::UnlockTableIfRequired(TVdbTableLockType fromLock, TVdbTableLockType toLock) {
  RequireLogin();
  TMutexScope scope(*this);
  if (FTableLockData.LockWaiters == 0) return false;
  UnlockTable(fromLock, toLock);
  return true;
}

bool TVdbLockFile::CheckUpdate() {
  RequireLogin();
  TMutexScope scope(*this);
  return ChangedSince(FTableLockData.ChangeCount, FChangeCount);
}

bool TVdbLockFile::ChangedSinceLastSeen() const {
  return ChangedSince(FTableLockData.ChangeCount, FChangeCount);
}

int TVdbLockFile::ReadLockWaiters() {
  RequireLogin();
  TMutexScope scope(*this);
  return FTableLockData.LockWaiters;
}

void TVdbLockFile::WriteIndexCount(int indexCount) {
  RequireLogin();
  TMutexScope scope(*this);
  FTableLockData.IndexCount = static_cast<uint16_t>(indexCount);
  WriteHeader();
}

// --- exclusive use -----------------------------------------------------------------------

bool TVdbLockFile::LockExclusive(TVdbTableLockType fromLock) {
  RequireLogin();
  try {
    TMutexScope scope(*this);
    CleanUpDeadSessions();
    if (fromLock != FTableLock || FTableLockData.SessionCount != 1) return false;
    return fromLock == tltWrite || TryLockTable(fromLock, tltWrite);
  } catch (const EVdbLockFileBusy&) {
    return false;
  }
}

void TVdbLockFile::UnlockExclusive(TVdbTableLockType toLock) {
  if (IsLoggedIn() && FTableLock == tltWrite && toLock < tltWrite) UnlockTable(tltWrite, toLock);
}

// --- record locks ------------------------------------------------------------------------

bool TVdbLockFile::LockRecord(int32_t recordNo) {
  RequireLogin();
  if (recordNo <= 0) return false;
  try {
    TMutexScope scope(*this);
    if (TryLockRecord(recordNo)) return true;
    PauseInMutex();
    if (TryLockRecord(recordNo)) return true;
    return CleanUpDeadSessions() && TryLockRecord(recordNo);
  } catch (const EVdbLockFileBusy&) {
    return false;
  }
}

bool TVdbLockFile::TryLockRecord(int32_t recordNo) {
  if (FTableLockData.WriteLocks > 0 && FTableLock != tltWrite) return false;
  for (int i = 0; i < FTableLockData.ItemCount; ++i) {
    if (i == FSessionDataPos) continue;
    const TVdbSessionLockData entry = ReadEntry(i);
    if (entry.InUse() && entry.EditRecNo == recordNo) return false;
  }
  FSessionLockData.EditRecNo = recordNo;
  WriteOwnEntry();
  return true;
}

void TVdbLockFile::UnlockRecord(int32_t /*recordNo*/) {
  RequireLogin();
  TMutexScope scope(*this);
  FSessionLockData.EditRecNo = 0;
  WriteOwnEntry();
}

void TVdbLockFile::SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo) {
  RequireLogin();
  TMutexScope scope(*this);
  for (int i = 0; i < FTableLockData.ItemCount; ++i) {
    const bool own = i == FSessionDataPos;
    TVdbSessionLockData entry = own ? FSessionLockData : ReadEntry(i);
    if (!entry.InUse() || entry.EditRecNo != fromRecNo) continue;
    entry.EditRecNo = toRecNo;
    if (own) FSessionLockData = entry;
    WriteEntry(i, entry, TVdbSessionLockData::kLiveSize);
  }
}

int32_t TVdbLockFile::GetLockedRecord() {
  RequireLogin();
  TMutexScope scope(*this);
  return FSessionLockData.EditRecNo;
}

// --- record moves ------------------------------------------------------------------------

void TVdbLockFile::AddRecordMove(int32_t fromRecNo, int32_t toRecNo) {
  RequireLogin();
  TMutexScope scope(*this);
  const int64_t size = FMovFile->Size();
  if (size < 0) RaiseFileFailure(u"read", FMovFileName);
  const int64_t pos = size - size % kMovePairSize;
  std::array<uint8_t, kMovePairSize> pair{};
  StoreLE32(pair.data(), static_cast<uint32_t>(toRecNo));
  StoreLE32(pair.data() + 4, static_cast<uint32_t>(fromRecNo));
  if (FMovFile->WriteNBytes(pos, kMovePairSize, pair.data(), false) != kStreamOk) {
    RaiseFileFailure(u"write", FMovFileName);
  }
  // Moves of others that this session has not read yet stay readable; only its own pair
  // is passed over.
  if (FMovePos == pos) {
    FMovePos = pos + kMovePairSize;
  } else {
    FOwnMoves.push_back(pos);
  }
}

bool TVdbLockFile::ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo) {
  RequireLogin();
  TMutexScope scope(*this);
  const int64_t size = FMovFile->Size();
  if (size < 0) RaiseFileFailure(u"read", FMovFileName);
  for (;;) {
    if (FMovePos + kMovePairSize > size) return false;
    const int64_t pos = FMovePos;
    FMovePos += kMovePairSize;
    const auto own = std::find(FOwnMoves.begin(), FOwnMoves.end(), pos);
    if (own != FOwnMoves.end()) {
      FOwnMoves.erase(own);
      continue;
    }
    std::array<uint8_t, kMovePairSize> pair{};
    if (FMovFile->ReadNBytes(pos, kMovePairSize, pair.data(), false) != kStreamOk) {
      FMovePos = pos;
      RaiseFileFailure(u"read", FMovFileName);
    }
    toRecNo = static_cast<int32_t>(LoadLE32(pair.data()));
    fromRecNo = static_cast<int32_t>(LoadLE32(pair.data() + 4));
    return true;
  }
}

// --- reports -----------------------------------------------------------------------------

void TVdbLockFile::GetLockInfo(TVdbTableUsage& usage) {
  RequireLogin();
  TMutexScope scope(*this);
  const TVdbTableLockData& h = FTableLockData;
  usage.ItemCount = h.ItemCount;
  usage.SessionCount = h.SessionCount;
  usage.ReadLocks = h.ReadLocks;
  usage.UpgradeLocks = h.UpgradeLocks;
  usage.WriteLocks = h.WriteLocks;
  usage.LockWaiters = h.LockWaiters;
  usage.WriteWaiters = h.WriteWaiters;
  usage.ChangeCount = h.ChangeCount;
  usage.Sessions.clear();
  for (int i = 0; i < h.ItemCount; ++i) {
    const TVdbSessionLockData entry = i == FSessionDataPos ? FSessionLockData : ReadEntry(i);
    usage.Sessions.push_back({SessionNameCodePage().ToUnicode(entry.Name), entry.Id, entry.InUse(),
                              UsageLock(entry.TableLock), entry.EditRecNo});
  }
}

}  // namespace vdb
