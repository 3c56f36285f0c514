#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::os {

// Operating-system files with access and sharing modes, 64-bit positions and
// byte-range locks. Every function reports failure through its result and LastError();
// none of them raises and none of them ever waits for another holder of a lock.
//
// Sharing modes are kept with open-file-description locks on reserved bytes far beyond
// any real data, taken when a file is opened and held until it is closed; they work
// between handles of one process as between processes. Byte-range locks are
// open-file-description locks too: a range locked through one handle is refused to
// every other handle, for locking and for reading and writing, and closing one handle
// leaves the locks of the others alone.

using FileHandle = int;
constexpr FileHandle kInvalidHandle = -1;

// Mode words: access in the low two bits, sharing in bits 4 to 6.
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kAccessWrite = 1;
constexpr uint32_t kAccessReadWrite = 2;
constexpr uint32_t kShareCompat = 0;  // treated as exclusive
constexpr uint32_t kShareExclusive = 16;
constexpr uint32_t kShareDenyWrite = 32;
constexpr uint32_t kShareDenyRead = 48;
constexpr uint32_t kShareDenyNone = 64;
constexpr uint32_t kModeCreate = 0xFF00;

// Opens an existing file. Fails with kErrorSharingViolation when the sharing of this or
// of an already open handle forbids the combination.
FileHandle OpenFile(std::u16string_view path, uint32_t mode);
// Creates a file, or truncates an existing one, opened for reading and writing with the
// sharing of `shareMode` (exclusive unless told). An existing file whose open handles
// forbid this is left untouched (kErrorSharingViolation).
FileHandle CreateFile(std::u16string_view path, uint32_t shareMode = kShareExclusive);
// Opens a file with mode, creating it empty when it does not exist; an existing file is
// never truncated, so programs that open it at the same moment all get the same file.
FileHandle OpenOrCreateFile(std::u16string_view path, uint32_t mode);
// True when path still names the file the handle has open (it was neither removed nor
// replaced since).
bool IsSameFile(FileHandle handle, std::u16string_view path);
// Closes the handle and drops every lock taken through it; ignores an invalid handle.
void CloseFile(FileHandle handle);

// Read or write count bytes at pos. Return the number transferred, or -1 on failure
// (kErrorLockViolation when another handle has locked part of the range).
int64_t ReadAt(FileHandle handle, int64_t pos, void* data, int64_t count);
int64_t WriteAt(FileHandle handle, int64_t pos, const void* data, int64_t count);

// The size of the file, or -1.
int64_t FileSize(FileHandle handle);
// Sets the end of the file at size.
bool SetEndOfFile(FileHandle handle, int64_t size);
// Writes the file's data through to the disk.
bool SyncFile(FileHandle handle);
// Writes the directory's entries through to the disk, so that a file created in it is still
// there after a power failure ("" is the working directory).
bool SyncDirectory(std::u16string_view path);

enum class LockResult { kGranted, kRefused, kFailed };

// Locks [start, start + length) for this handle alone. Refused when another handle holds
// any part of it, or when this handle already holds an overlapping range; fails when the
// operating system reports an error. A lock on a read-only handle is shared: it keeps
// out writers but not other readers' locks.
LockResult LockRange(FileHandle handle, uint64_t start, uint64_t length);
// Releases exactly a range that this handle locked; false (kErrorNotLocked) otherwise.
bool UnlockRange(FileHandle handle, uint64_t start, uint64_t length);

// Names in the directory tree. Paths are UTF-16 here and UTF-8 at the operating system.
bool DeleteFile(std::u16string_view path);

// Makes a fork take the handle table's lock (once per process; done when the program
// starts). A layer that takes its own lock around a fork and may take this one while
// holding it installs its guard after calling this: a fork takes the locks in the
// reverse order of installing, which must be the order the threads take them in.
void InstallForkGuard();
// Removes the name of a file although handles have it open; they go on using the removed
// file (IsSameFile tells them).
bool RemoveFileName(std::u16string_view path);
// Fails with kErrorAlreadyExists when newPath exists.
bool RenameFile(std::u16string_view oldPath, std::u16string_view newPath);
bool CreateDirectory(std::u16string_view path);
bool RemoveDirectory(std::u16string_view path);
// Creates the directory and every missing parent.
bool ForceDirectories(std::u16string_view path);
// The absolute, normalised form of a path.
std::u16string ExpandFileName(std::u16string_view path);
// The path converted for the operating system.
std::string NativePath(std::u16string_view path);

}  // namespace kx::os
