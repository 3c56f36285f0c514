/*
 * Gives files handles with an access mode, a sharing mode and byte-range locks on top of POSIX
 * descriptors, recording every failure as the thread's last error. Sharing is carried by
 * open-file-description locks on five reserved bytes at 2^62, far above any range a caller may
 * read, write or lock. Handles of other processes and other handles of this process therefore see
 * each other alike. An open takes the guard byte, checks the other handles' sharing bytes against
 * its own access and denials, and takes its own bytes. Only then is the descriptor entered in a
 * table that records its access and its locked ranges. Reads, writes and locks look the handle up
 * there first and refuse ranges another handle has locked.
 */
#include "platform/os/file.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/os/errors.h"
#include "platform/os/text.h"

namespace kx::os {

namespace {

// Reserved bytes, far beyond any real data, that carry the sharing of every open handle.
// A handle holds a shared lock on the byte of each access it has and each access it denies;
// the guard byte makes the test-and-take of an open atomic between processes.
constexpr uint64_t kShareBase = uint64_t{1} << 62;
constexpr uint64_t kHasReadByte = kShareBase + 0;
constexpr uint64_t kHasWriteByte = kShareBase + 1;
constexpr uint64_t kDeniesReadByte = kShareBase + 2;
constexpr uint64_t kDeniesWriteByte = kShareBase + 3;
constexpr uint64_t kGuardByte = kShareBase + 4;
// With the 50 µs pause between attempts in TakeGuard, this gives about 2000 × 50 µs = 100 ms of
// waiting before an open gives up with a sharing violation.
constexpr int kGuardAttempts = 2000;

struct LockedRange {
  uint64_t start;
  uint64_t length;
};

// FindState hands out a copy of this, so reads and writes do not hold the table's mutex during
// I/O. locks lists only ranges taken through LockRange.
struct HandleState {
  bool canRead = false;
  bool canWrite = false;
  // False when the file could be opened only read-only. The handle then takes shared locks instead
  // of exclusive ones, since fcntl refuses a write lock on a descriptor not open for writing.
  bool fdWritable = false;  // the descriptor itself is open for writing
  std::vector<LockedRange> locks;
};

std::mutex gHandlesMutex;
// Keyed by descriptor number. CloseFile closes only descriptors found here.
std::unordered_map<int, HandleState> gHandles;  // guarded by gHandlesMutex

// A process forked while another of its threads holds the handle table's lock would find
// it locked for ever in the child: the lock is taken around the fork and given back on
// both sides.
const bool gForkGuardInstalled = [] {
  InstallForkGuard();
  return true;
}();

// Copies the state out under the mutex; false for a handle not in the table, such as one already
// closed.
bool FindState(FileHandle handle, HandleState& state) {
  std::lock_guard lock(gHandlesMutex);
  auto it = gHandles.find(handle);
  if (it == gHandles.end()) return false;
  state = it->second;
  return true;
}

// OFD locks belong to the open file description, not to the process, so two handles of this
// process conflict just as two processes would. F_OFD_SETLK never waits: it fails at once on a
// conflict.
bool SetOfdLock(int fd, short type, uint64_t start, uint64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description holds a lock that conflicts with `type` on the range.
bool HeldByOther(int fd, short type, uint64_t start, uint64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  // With type F_WRLCK any lock of another description is found, shared or exclusive; with F_RDLCK
  // only exclusive ones. A failing query counts as no conflict.
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// fcntl reports a conflicting lock with either of these two values.
bool IsLockConflict(int e) {
  return e == EAGAIN || e == EACCES;
}

struct Sharing {
  bool wantRead;
  bool wantWrite;
  bool denyRead;
  bool denyWrite;
};

Sharing SharingOf(uint32_t mode) {
  // The two low bits give the access and bits 4 to 6 the sharing. Both denials start set, and only
  // the listed sharing values clear them.
  const uint32_t access = mode & 3;
  Sharing s{access == kAccessRead || access == kAccessReadWrite,
            access == kAccessWrite || access == kAccessReadWrite, true, true};
  switch (mode & 0x70) {
    case kShareDenyWrite:
      s.denyRead = false;
      break;
    case kShareDenyRead:
      s.denyWrite = false;
      break;
    case kShareDenyNone:
      s.denyRead = s.denyWrite = false;
      break;
    default:
      break;  // exclusive, and the compatibility mode, deny both
  }
  return s;
}

bool TakeGuard(int fd) {
  for (int attempt = 0; attempt < kGuardAttempts; ++attempt) {
    if (SetOfdLock(fd, F_WRLCK, kGuardByte, 1)) return true;
    // Only lock conflicts are retried; any other error ends the attempts at once.
    if (!IsLockConflict(errno)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

// Checks the new handle's access and sharing against every open handle of the file and
// takes its own sharing bytes. Sets the last error and answers false on a conflict.
bool AcquireSharing(int fd, bool fdWritable, const Sharing& s) {
  // A read-only descriptor cannot take the write lock of the guard; it goes without.
  const bool guarded = fdWritable && TakeGuard(fd);
  // A writable descriptor that cannot get the guard in time, because other opens keep taking it,
  // fails like any sharing conflict.
  if (fdWritable && !guarded) {
    SetLastError(kErrorSharingViolation);
    return false;
  }
  // The checks cross over: wanting read conflicts with another handle's deny-read byte, denying
  // read with another's has-read byte, and likewise for write. Holding the guard keeps another
  // open that takes the guard from taking its bytes between these tests and the locks below.
  const bool conflict = (s.wantRead && HeldByOther(fd, F_WRLCK, kDeniesReadByte, 1)) ||
                        (s.wantWrite && HeldByOther(fd, F_WRLCK, kDeniesWriteByte, 1)) ||
                        (s.denyRead && HeldByOther(fd, F_WRLCK, kHasReadByte, 1)) ||
                        (s.denyWrite && HeldByOther(fd, F_WRLCK, kHasWriteByte, 1));
  bool ok = !conflict;
  // Each byte is held with a shared lock, so any number of handles can mark the same access or
  // denial, and a later open sees all of them.
  const std::pair<bool, uint64_t> marks[] = {{s.wantRead, kHasReadByte},
                                             {s.wantWrite, kHasWriteByte},
                                             {s.denyRead, kDeniesReadByte},
                                             {s.denyWrite, kDeniesWriteByte}};
  for (const auto& [wanted, byte] : marks) {
    // Stops taking bytes after the first failure; bytes already taken go away when the caller
    // closes the descriptor.
    if (ok && wanted && !SetOfdLock(fd, F_RDLCK, byte, 1)) ok = false;
  }
  // Released whether or not the sharing was won, so the next open can go ahead.
  if (guarded) SetOfdLock(fd, F_UNLCK, kGuardByte, 1);
  if (!ok) SetLastError(kErrorSharingViolation);
  return ok;
}

void Register(int fd, const Sharing& s, bool fdWritable) {
  std::lock_guard lock(gHandlesMutex);
  // Starts with no range locks; the access recorded here is what ReadAt, WriteAt and SetEndOfFile
  // check.
  gHandles[fd] = HandleState{s.wantRead, s.wantWrite, fdWritable, {}};
}

int OpenDescriptor(const std::string& path, int extraFlags, bool readOnlyAllowed,
                   bool& fdWritable) {
  fdWritable = true;
  // Opens read-write even for read-only access, so the handle can take the guard and exclusive
  // range locks. A read-only retry is made only when the caller asked for no write access and the
  // read-write open was refused for permissions or a read-only file system. The mode 0666 is
  // reduced by the umask.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | extraFlags, 0666);
  if (fd < 0 && readOnlyAllowed && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fdWritable = false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
  }
  if (fd < 0) SetLastErrorFromErrno(errno);
  return fd;
}

bool IsDirectoryFd(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Keeps data ranges below the sharing bytes. Both values are non-negative int64, so their sum fits
// in uint64 without overflow. For example, pos 2^62 - 10 with count 20 ends at 2^62 + 10 and is
// refused.
bool RangeFits(int64_t pos, int64_t count) {
  return pos >= 0 && count >= 0 &&
         static_cast<uint64_t>(pos) + static_cast<uint64_t>(count) <= kShareBase;
}

// True when another handle has the file open; deleting or renaming it then would pull it
// from under that handle.
bool OpenElsewhere(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Its own description asks about the four access and denial bytes with a write lock, so any
  // handle holding any of them, in this process or another, makes the file count as open. A file
  // that cannot be opened counts as not open.
  const bool held = HeldByOther(fd, F_WRLCK, kHasReadByte, 4);
  close(fd);
  return held;
}

}  // namespace

std::string NativePath(std::u16string_view path) {
  return ToUtf8(path);
}

namespace {

FileHandle OpenWithFlags(std::u16string_view path, uint32_t mode, int extraFlags) {
  // Access value 3 has no meaning and is refused.
  if ((mode & 3) == 3) {
    SetLastError(kErrorInvalidParameter);
    return kInvalidHandle;
  }
  const Sharing sharing = SharingOf(mode);
  bool fdWritable = false;
  // A descriptor that ends up read-only is allowed only when the caller did not ask to write.
  const int fd = OpenDescriptor(NativePath(path), extraFlags, !sharing.wantWrite, fdWritable);
  if (fd < 0) return kInvalidHandle;
  // Directories cannot be opened as files; they are refused with access denied.
  if (IsDirectoryFd(fd)) {
    close(fd);
    SetLastError(kErrorAccessDenied);
    return kInvalidHandle;
  }
  if (!AcquireSharing(fd, fdWritable, sharing)) {
    close(fd);
    return kInvalidHandle;
  }
  Register(fd, sharing, fdWritable);
  // Success is set explicitly, so LastError after a good open never shows an earlier failure.
  SetLastError(kErrorSuccess);
  return fd;
}

}  // namespace

FileHandle OpenFile(std::u16string_view path, uint32_t mode) {
  return OpenWithFlags(path, mode, 0);
}

FileHandle OpenOrCreateFile(std::u16string_view path, uint32_t mode) {
  return OpenWithFlags(path, mode, O_CREAT);
}

bool IsSameFile(FileHandle handle, std::u16string_view path) {
  struct stat open;
  struct stat named;
  if (fstat(handle, &open) != 0) return SetLastErrorFromErrno(errno), false;
  if (stat(NativePath(path).c_str(), &named) != 0) return SetLastErrorFromErrno(errno), false;
  // A file deleted while open has no links left and never matches, whatever now has its name.
  // Otherwise the same device and inode mean the same file.
  return open.st_nlink > 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

FileHandle CreateFile(std::u16string_view path, uint32_t shareMode) {
  // Always read-write; only the caller's sharing bits are used.
  const Sharing sharing = SharingOf(kAccessReadWrite | (shareMode & 0x70));
  bool fdWritable = false;
  const int fd = OpenDescriptor(NativePath(path), O_CREAT, false, fdWritable);
  if (fd < 0) return kInvalidHandle;
  if (!AcquireSharing(fd, fdWritable, sharing)) {
    close(fd);
    return kInvalidHandle;
  }
  // Truncates only after the sharing is won, so a file whose writes another handle denies keeps
  // its contents when the create is refused.
  if (ftruncate(fd, 0) != 0) {
    SetLastErrorFromErrno(errno);
    close(fd);
    return kInvalidHandle;
  }
  Register(fd, sharing, fdWritable);
  SetLastError(kErrorSuccess);
  return fd;
}

void CloseFile(FileHandle handle) {
  std::lock_guard lock(gHandlesMutex);
  // An unknown handle is left alone and no descriptor is closed. Closing the descriptor drops all
  // its OFD locks, the sharing bytes and the ranges together.
  if (gHandles.erase(handle) == 0) return;
  close(handle);
}

int64_t ReadAt(FileHandle handle, int64_t pos, void* data, int64_t count) {
  HandleState state;
  if (!FindState(handle, state)) return SetLastError(kErrorInvalidHandle), -1;
  if (!state.canRead) return SetLastError(kErrorAccessDenied), -1;
  if (!RangeFits(pos, count))
    return SetLastError(pos < 0 ? kErrorNegativeSeek : kErrorInvalidParameter), -1;
  // Refused when another handle holds an exclusive lock on any part of the range. The handle's own
  // locks never block it, because locks of one description do not conflict with each other.
  if (count > 0 && HeldByOther(handle, F_RDLCK, pos, count))
    return SetLastError(kErrorLockViolation), -1;
  auto* bytes = static_cast<char*>(data);
  int64_t done = 0;
  // Loops over short reads and interrupted calls. At end of file it stops and returns the bytes
  // read, which may be fewer than count.
  while (done < count) {
    const ssize_t n = pread(handle, bytes + done, count - done, pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  SetLastError(kErrorSuccess);
  return done;
}

int64_t WriteAt(FileHandle handle, int64_t pos, const void* data, int64_t count) {
  HandleState state;
  if (!FindState(handle, state)) return SetLastError(kErrorInvalidHandle), -1;
  if (!state.canWrite || !state.fdWritable) return SetLastError(kErrorAccessDenied), -1;
  if (!RangeFits(pos, count))
    return SetLastError(pos < 0 ? kErrorNegativeSeek : kErrorDiskFull), -1;
  // Any lock another handle holds on the range, shared or exclusive, blocks a write.
  if (count > 0 && HeldByOther(handle, F_WRLCK, pos, count))
    return SetLastError(kErrorLockViolation), -1;
  const auto* bytes = static_cast<const char*>(data);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(handle, bytes + done, count - done, pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return -1;
    }
    // A write that makes no progress would loop for ever, so it is reported as a full disk.
    if (n == 0) return SetLastError(kErrorDiskFull), -1;
    done += n;
  }
  SetLastError(kErrorSuccess);
  return done;
}

// Only fstat is asked; the handle table is not consulted.
int64_t FileSize(FileHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return SetLastErrorFromErrno(errno), -1;
  return st.st_size;
}

bool SetEndOfFile(FileHandle handle, int64_t size) {
  HandleState state;
  if (!FindState(handle, state)) return SetLastError(kErrorInvalidHandle), false;
  if (!state.canWrite || !state.fdWritable) return SetLastError(kErrorAccessDenied), false;
  if (size < 0) return SetLastError(kErrorNegativeSeek), false;
  if (ftruncate(handle, size) != 0) return SetLastErrorFromErrno(errno), false;
  return true;
}

bool SyncFile(FileHandle handle) {
  // fdatasync flushes the data and the metadata needed to read it back, but not times such as the
  // modification time.
  if (fdatasync(handle) != 0) return SetLastErrorFromErrno(errno), false;
  return true;
}

bool SyncDirectory(std::u16string_view path) {
  // An empty path means the current directory. Syncing a directory makes the creations, deletions
  // and renames in it durable.
  const int fd =
      open(path.empty() ? "." : NativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SetLastErrorFromErrno(errno), false;
  const bool synced = fsync(fd) == 0;
  if (!synced) SetLastErrorFromErrno(errno);
  close(fd);
  return synced;
}

LockResult LockRange(FileHandle handle, uint64_t start, uint64_t length) {
  std::lock_guard lock(gHandlesMutex);
  auto it = gHandles.find(handle);
  if (it == gHandles.end()) return SetLastError(kErrorInvalidHandle), LockResult::kFailed;
  // Written so that start + length cannot overflow: together the two tests require the range to
  // end at or below kShareBase, away from the sharing bytes.
  if (start >= kShareBase || length > kShareBase - start) {
    return SetLastError(kErrorInvalidParameter), LockResult::kFailed;
  }
  // fcntl would read a length of 0 as "to the end of the file and beyond", so a zero-length range
  // is granted without any lock; UnlockRange accepts it the same way.
  if (length == 0) return LockResult::kGranted;
  HandleState& state = it->second;
  // Locks of one description merge instead of conflicting, so overlaps with this handle's own
  // ranges are refused here. For example, with start 10 and length 10 held, a request at 15 for 10
  // gives 15 < 20 and 10 < 25 and is refused.
  for (const LockedRange& held : state.locks) {
    if (start < held.start + held.length && held.start < start + length) {
      return SetLastError(kErrorLockViolation), LockResult::kRefused;
    }
  }
  // A read-only descriptor takes a shared lock: it blocks writers but not readers, and two
  // read-only handles can lock the same range.
  if (!SetOfdLock(handle, state.fdWritable ? F_WRLCK : F_RDLCK, start, length)) {
    const int e = errno;
    // kRefused separates a conflict with another handle from a failing call, which gives kFailed.
    if (IsLockConflict(e)) return SetLastError(kErrorLockViolation), LockResult::kRefused;
    return SetLastErrorFromErrno(e), LockResult::kFailed;
  }
  state.locks.push_back({start, length});
  return LockResult::kGranted;
}

bool UnlockRange(FileHandle handle, uint64_t start, uint64_t length) {
  std::lock_guard lock(gHandlesMutex);
  auto it = gHandles.find(handle);
  if (it == gHandles.end()) return SetLastError(kErrorInvalidHandle), false;
  if (length == 0) return true;
  auto& locks = it->second.locks;
  for (auto held = locks.begin(); held != locks.end(); ++held) {
    // Only a range exactly as it was locked can be unlocked; unlocking part of one fails with
    // kErrorNotLocked.
    if (held->start == start && held->length == length) {
      locks.erase(held);
      SetOfdLock(handle, F_UNLCK, start, length);
      return true;
    }
  }
  SetLastError(kErrorNotLocked);
  return false;
}

// The static flag registers the handlers once, however often this is called. The child unlocks as
// well: it inherits the mutex locked by the forking thread, which is its only thread.
void InstallForkGuard() {
  static const bool installed = [] {
    pthread_atfork([] { gHandlesMutex.lock(); }, [] { gHandlesMutex.unlock(); },
                   [] { gHandlesMutex.unlock(); });
    return true;
  }();
  (void)installed;
}

bool DeleteFile(std::u16string_view path) {
  const std::string native = NativePath(path);
  // Refused while any handle, here or in another process, has the file open. RemoveFileName below
  // unlinks without this check.
  if (OpenElsewhere(native)) return SetLastError(kErrorSharingViolation), false;
  if (unlink(native.c_str()) != 0) return SetLastErrorFromErrno(errno), false;
  return true;
}

bool RemoveFileName(std::u16string_view path) {
  if (unlink(NativePath(path).c_str()) != 0) return SetLastErrorFromErrno(errno), false;
  return true;
}

bool RenameFile(std::u16string_view oldPath, std::u16string_view newPath) {
  const std::string from = NativePath(oldPath);
  const std::string to = NativePath(newPath);
  if (OpenElsewhere(from)) return SetLastError(kErrorSharingViolation), false;
  // RENAME_NOREPLACE refuses an existing target in one step; EINVAL or ENOSYS mean the flag is not
  // supported.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return SetLastErrorFromErrno(errno), false;
  // The file system cannot refuse an existing target by itself (some network ones).
  struct stat st;
  // lstat is used so that even a dangling symbolic link at the target counts as existing.
  if (lstat(to.c_str(), &st) == 0) return SetLastError(kErrorAlreadyExists), false;
  if (rename(from.c_str(), to.c_str()) != 0) return SetLastErrorFromErrno(errno), false;
  return true;
}

bool CreateDirectory(std::u16string_view path) {
  // The mode 0777 is reduced by the umask.
  if (mkdir(NativePath(path).c_str(), 0777) != 0) return SetLastErrorFromErrno(errno), false;
  return true;
}

bool RemoveDirectory(std::u16string_view path) {
  if (rmdir(NativePath(path).c_str()) != 0) return SetLastErrorFromErrno(errno), false;
  return true;
}

bool ForceDirectories(std::u16string_view path) {
  std::error_code ec;
  std::filesystem::create_directories(NativePath(path), ec);
  // The error code's value is taken as an errno value.
  if (ec) return SetLastErrorFromErrno(ec.value()), false;
  return true;
}

std::u16string ExpandFileName(std::u16string_view path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(NativePath(path), ec);
  // On failure the path comes back unchanged. lexically_normal drops "." and "name/.." without
  // following links, so "/db/x/../a" becomes "/db/a".
  if (ec) return std::u16string(path);
  return FromUtf8(absolute.lexically_normal().string());
}

}  // namespace kx::os
