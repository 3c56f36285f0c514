/*
 * Gives every TkvFileSystem its shared helpers, built only from its virtual calls. Open-or-create
 * falls back to create, then open, when the first open fails. Existence tests run a directory
 * search and check the directory attribute. Copies move fixed-size chunks at absolute positions
 * until a short read. Tree copies walk a search of the source file system and recurse into
 * directories. A scoped handle closes both files on every exit path.
 */
#include "storage/fs/file_system.h"

#include <vector>

#include "platform/os/errors.h"
#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "storage/fs/fs_errors.h"

namespace vdb {

namespace {
constexpr int32_t kCopyFileChunk = 4096;
constexpr int32_t kCopyTreeChunk = 32768;
// Error codes below this value are the operating system's; GetErrorMessage gives this value and
// those above it their own texts.
constexpr int kLockingNotSupported = 1000;

// Closes a handle of a file system when it goes out of scope.
class ScopedHandle {
 public:
  // The handle may be invalid; the destructor still passes it to CloseFile, which ignores invalid
  // handles.
  ScopedHandle(TkvFileSystem& fs, TkvHandle handle) : FFileSystem(fs), FHandle(handle) {}
  ~ScopedHandle() { FFileSystem.CloseFile(FHandle); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  TkvHandle Get() const { return FHandle; }
  bool Valid() const { return TkvFileSystem::IsValidHandle(FHandle); }

 private:
  TkvFileSystem& FFileSystem;
  const TkvHandle FHandle;
};
}  // namespace

std::u16string TkvFileSystem::GetErrorMessage(int errorCode) {
  if (errorCode < kLockingNotSupported) return kx::os::ErrorMessage(errorCode);
  if (errorCode == kLockingNotSupported) return u"No locking support";
  return u"Unknown reason";
}

TkvHandle TkvFileSystem::OpenOrCreateFile(std::u16string_view filePath, uint32_t mode) {
  const TkvHandle handle = OpenFile(filePath, mode);
  // When the open failed but the file exists, the failed handle is returned rather than calling
  // CreateFile, which would truncate the existing file.
  if (IsValidHandle(handle) || FileExists(filePath)) return handle;
  // CreateFile opens read-write, so the new empty file is closed and then opened again with the
  // caller's mode.
  CloseFile(CreateFile(filePath));
  return OpenFile(filePath, mode);
}

bool TkvFileSystem::FileExists(std::u16string_view fileName) {
  TkvFindFileRec rec;
  // An attribute mask of 0 searches plain files; the attribute check also rejects any directory
  // the search returns.
  const bool found = FindFirstFile(fileName, 0, rec) && (rec.Attr & kFaDirectory) == 0;
  FindFileClose(rec);
  return found;
}

bool TkvFileSystem::DirectoryExists(std::u16string_view dirName) {
  TkvFindFileRec rec;
  // The trailing delimiter is removed so that the directory's own name is searched, with
  // kFaDirectory so that directory entries are found.
  const bool found = FindFirstFile(kx::ExcludeTrailingDelimiter(dirName), kFaDirectory, rec) &&
                     (rec.Attr & kFaDirectory) != 0;
  FindFileClose(rec);
  return found;
}

bool TkvFileSystem::CopyFile(std::u16string_view source, std::u16string_view target) {
  std::u16string targetPath(target);
  if (DirectoryExists(target)) {
    // For example, copying "a/b.dat" onto the existing directory "c" writes "c/b.dat".
    targetPath = kx::IncludeTrailingDelimiter(target) + kx::ExtractFileName(source);
  }
  ScopedHandle from(*this, OpenFile(source, kModeRead | kShareDenyWrite));
  if (!from.Valid()) return false;
  ScopedHandle to(*this, CreateFile(targetPath));
  if (!to.Valid()) return false;
  std::vector<char> chunk(kCopyFileChunk);
  int64_t pos = 0;
  for (;;) {
    const int32_t read = FileRead(from.Get(), pos, chunk.data(), kCopyFileChunk);
    // A short chunk is the last one; a failed read must not pass for the end of the file.
    if (read < 0 || (read < kCopyFileChunk && GetLastError() != kx::os::kErrorSuccess))
      return false;
    // A zero-length final read writes nothing.
    if (read > 0 && FileWrite(to.Get(), pos, chunk.data(), read) != read) return false;
    // For example, a 10000-byte file is read as 4096, 4096 and then 1808 bytes; the short third
    // read ends the copy.
    if (read < kCopyFileChunk) return true;
    pos += read;
  }
}

// Works like CopyFile, but reads through the source file system and writes through this one, and
// raises instead of returning false. A failed read is reported with the message for an unopenable
// source.
void TkvFileSystem::CopyTreeFile(TkvFileSystem& source, const std::u16string& srcPath,
                                 const std::u16string& dstPath) {
  ScopedHandle from(source, source.OpenFile(srcPath, kModeRead | kShareDenyWrite));
  if (!from.Valid()) {
    throw EkvFileSystemError(kx::Format(u"Cannot open source file \"%s\".", {srcPath}));
  }
  ScopedHandle to(*this, CreateFile(dstPath));
  if (!to.Valid()) {
    throw EkvFileSystemError(kx::Format(u"Cannot create file \"%s\".", {dstPath}));
  }
  std::vector<char> chunk(kCopyTreeChunk);
  int64_t pos = 0;
  for (;;) {
    const int32_t read = source.FileRead(from.Get(), pos, chunk.data(), kCopyTreeChunk);
    if (read < 0 || (read < kCopyTreeChunk && source.GetLastError() != kx::os::kErrorSuccess)) {
      throw EkvFileSystemError(kx::Format(u"Cannot open source file \"%s\".", {srcPath}));
    }
    if (read > 0 && FileWrite(to.Get(), pos, chunk.data(), read) != read) {
      throw EkvFileSystemError(kx::Format(u"Cannot create file \"%s\".", {dstPath}));
    }
    if (read < kCopyTreeChunk) return;
    pos += read;
  }
}

void TkvFileSystem::CopyFrom(TkvFileSystem& fileSystem, std::u16string_view srcDirName,
                             std::u16string_view dstDirName) {
  const std::u16string srcDir = kx::IncludeTrailingDelimiter(srcDirName);
  const std::u16string dstDir = kx::IncludeTrailingDelimiter(dstDirName);
  // The destination is created without its trailing delimiter, and only when it does not already
  // exist.
  if (!DirectoryExists(dstDir) && !CreateDir(kx::ExcludeTrailingDelimiter(dstDir))) {
    throw EkvFileSystemError(kx::Format(u"Cannot create directory \"%s\".", {dstDirName}));
  }
  TkvFindFileRec rec;
  // The "*" pattern with kFaDirectory lists both files and subdirectories of the source directory.
  for (bool found = fileSystem.FindFirstFile(srcDir + u"*", kFaDirectory, rec); found;
       found = fileSystem.FindNextFile(rec)) {
    const std::u16string name = rec.Name;
    if ((rec.Attr & kFaDirectory) != 0) {
      // Each subdirectory is copied completely before the search moves on.
      CopyFrom(fileSystem, srcDir + name, dstDir + name);
    } else {
      CopyTreeFile(fileSystem, srcDir + name, dstDir + name);
    }
  }
  fileSystem.FindFileClose(rec);
}

}  // namespace vdb
