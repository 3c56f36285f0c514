#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/dir_search.h"

namespace vdb {

// File handles of a TkvFileSystem; every failed open or create gives a negative one.
using TkvHandle = int;
constexpr TkvHandle kInvalidFileHandle = -1;

// Open modes: access in the low two bits, sharing in bits 4 to 6.
constexpr uint32_t kModeRead = 0;
constexpr uint32_t kModeWrite = 1;
constexpr uint32_t kModeReadWrite = 2;
constexpr uint32_t kShareExclusive = 16;
constexpr uint32_t kShareDenyWrite = 32;
constexpr uint32_t kShareDenyRead = 48;
constexpr uint32_t kShareDenyNone = 64;
constexpr uint32_t kModeCreate = 0xFF00;
// The combinations the engine opens its files with.
constexpr uint32_t kModeReadShared = kModeRead | kShareDenyNone;                // 64
constexpr uint32_t kModeReadWriteShared = kModeReadWrite | kShareDenyNone;      // 66
constexpr uint32_t kModeReadExclusive = kModeRead | kShareExclusive;            // 16
constexpr uint32_t kModeReadWriteExclusive = kModeReadWrite | kShareExclusive;  // 18

// File attributes of a directory search.
constexpr int kFaReadOnly = kx::os::kAttrReadOnly;
constexpr int kFaHidden = kx::os::kAttrHidden;
constexpr int kFaSysFile = kx::os::kAttrSysFile;
constexpr int kFaDirectory = kx::os::kAttrDirectory;

// LockFile's answer when the operating system failed (bit 15 set); 1 is granted, 0 refused.
constexpr int kLockFailed = 0x8000;

// The state of one directory search.
struct TkvFindFileRec {
  int64_t Time = 0;  // modification time, seconds since 1970
  int64_t Size = 0;
  int Attr = 0;  // kFaDirectory for a directory
  std::u16string Name;
  int ExcludeAttr = 0;
  std::unique_ptr<kx::os::DirectorySearch> FindHandle;  // the operating system's search
  // Used by file systems that keep their own directories.
  int DirIndex = 0;
  bool VirtDir = false;
  std::u16string PathPattern;
};

// The one interface through which the engine touches files: integer handles, reads and
// writes at absolute 64-bit positions, byte-range locks, directories. Implementations
// report failure through results (a negative handle, false, a short count) and keep the
// operating system's error for GetLastError; only SetFileSize raises.
// The objects hold no locks of their own: callers serialise their use.
class TkvFileSystem {
 public:
  TkvFileSystem() = default;
  virtual ~TkvFileSystem() = default;
  TkvFileSystem(const TkvFileSystem&) = delete;
  TkvFileSystem& operator=(const TkvFileSystem&) = delete;

  virtual void Open() {}
  virtual void Close() {}
  virtual bool SupportsExclusiveFiles() = 0;
  virtual int GetLastError() = 0;
  // Creates or truncates a file, opened for reading and writing.
  virtual TkvHandle CreateFile(std::u16string_view filePath) = 0;
  // Opens an existing file with an open mode (kMode* | kShare*).
  virtual TkvHandle OpenFile(std::u16string_view filePath, uint32_t mode) = 0;
  // Opens a file with an open mode, creating it empty when it is missing; never truncates.
  // File systems that cannot do this as one step create and then open.
  virtual TkvHandle OpenOrCreateFile(std::u16string_view filePath, uint32_t mode);
  // True when filePath still names the file the handle has open (it was neither removed
  // nor replaced since).
  virtual bool IsSameFile(TkvHandle /*handle*/, std::u16string_view /*filePath*/) { return true; }
  // Read or write up to count bytes at pos; the number transferred (0 on failure).
  virtual int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) = 0;
  virtual int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) = 0;
  virtual int64_t GetFileSize(TkvHandle handle) = 0;
  // Truncates the file to size when it is larger; a larger size changes nothing.
  // Raises kx::EInOutError when the file cannot be cut.
  virtual void SetFileSize(TkvHandle handle, int64_t size) = 0;
  // Writes the file's data through to the disk; false when that fails.
  virtual bool SyncFile(TkvHandle /*handle*/) { return true; }
  // Writes the entries of a directory through to the disk (a file created there survives a
  // power failure). dirPath may end with a delimiter; "" is the working directory.
  virtual bool SyncDirectory(std::u16string_view /*dirPath*/) { return true; }
  virtual bool EndOfFile(TkvHandle handle, int64_t pos) { return pos >= GetFileSize(handle); }
  // Closes the handle; an invalid handle is ignored.
  virtual void CloseFile(TkvHandle handle) = 0;
  // Locks the bytes [startPos, endPos): 1 granted, 0 refused, kLockFailed | error on a
  // failure of the operating system. Never waits.
  virtual int LockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual void UnlockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual bool CreateDir(std::u16string_view dirPath) = 0;
  virtual bool RemoveDir(std::u16string_view dirPath) = 0;
  // Starts a search for the names matching the pattern in path. attr adds hidden, system
  // and directory entries to the plain files that are always found.
  virtual bool FindFirstFile(std::u16string_view path, int attr, TkvFindFileRec& rec) = 0;
  virtual bool FindNextFile(TkvFindFileRec& rec) = 0;
  virtual void FindFileClose(TkvFindFileRec& rec) = 0;
  virtual bool DeleteFile(std::u16string_view fileName) = 0;
  // Removes a file's name although handles have it open; they go on using the removed file
  // (IsSameFile tells them). For files that coordinate their users themselves.
  virtual bool RemoveFileName(std::u16string_view fileName) { return DeleteFile(fileName); }
  // Removes all content; 0 when done.
  virtual int Clear() { return 0; }
  // Fails when newName exists.
  virtual bool RenameFile(std::u16string_view oldName, std::u16string_view newName) = 0;
  // The full path a name resolves to.
  virtual std::u16string ExpandFileName(std::u16string_view fileName) = 0;
  // Makes sure a directory path exists.
  virtual bool ForcePath(std::u16string_view /*dirPath*/) { return true; }
  // The tile size of the page cache.
  virtual int GetPageSize() { return FPageSize; }
  virtual void SetPageSize(int pageSize) { FPageSize = pageSize; }

  static bool IsValidHandle(TkvHandle handle) { return handle >= 0; }
  // The operating system's text below 1000, "No locking support" for 1000,
  // "Unknown reason" above.
  std::u16string GetErrorMessage(int errorCode);
  bool FileExists(std::u16string_view fileName);
  bool DirectoryExists(std::u16string_view dirName);
  // Copies a file in 4096-byte chunks; into a directory when target is one. True when the
  // whole file was read and written.
  bool CopyFile(std::u16string_view source, std::u16string_view target);
  // Copies the directory tree srcDirName of another file system into dstDirName of this
  // one, depth first. Raises EkvFileSystemError on the first failure.
  void CopyFrom(TkvFileSystem& fileSystem, std::u16string_view srcDirName,
                std::u16string_view dstDirName);

  bool PhysicallyExclusive() const { return FPhysicallyExclusive; }
  void SetPhysicallyExclusive(bool value) { FPhysicallyExclusive = value; }

 protected:
  bool FPhysicallyExclusive = false;

 private:
  void CopyTreeFile(TkvFileSystem& source, const std::u16string& srcPath,
                    const std::u16string& dstPath);

  int FPageSize = 8192;
};

}  // namespace vdb
