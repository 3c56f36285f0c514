#pragma once

#include "storage/fs/file_system.h"

namespace vdb {

// The file system of a directory database: the operating system's files below a base
// directory. Every name it is given is resolved against that directory:
//   - an empty name is the base directory with a trailing delimiter;
//   - with an empty base directory a name is used as given, and so is an absolute one;
//   - otherwise a leading "./" is dropped, each leading "../" takes the base one directory
//     up, and the rest is appended to the base.
class TkvOSFileSystem : public TkvFileSystem {
 public:
  TkvOSFileSystem() = default;
  explicit TkvOSFileSystem(std::u16string_view baseDirectory) { SetBaseDirectory(baseDirectory); }

  const std::u16string& BaseDirectory() const { return FBaseDirectory; }
  void SetBaseDirectory(std::u16string_view directory);
  // The path a name resolves to, by the rule above.
  std::u16string ResolvePath(std::u16string_view name) const;

  bool SupportsExclusiveFiles() override { return true; }
  int GetLastError() override;
  TkvHandle CreateFile(std::u16string_view filePath) override;
  // Passes mode on unchanged, except that a physically exclusive file system always
  // opens for exclusive use.
  TkvHandle OpenFile(std::u16string_view filePath, uint32_t mode) override;
  TkvHandle OpenOrCreateFile(std::u16string_view filePath, uint32_t mode) override;
  bool IsSameFile(TkvHandle handle, std::u16string_view filePath) override;
  bool RemoveFileName(std::u16string_view fileName) override;
  int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) override;
  int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) override;
  int64_t GetFileSize(TkvHandle handle) override;
  void SetFileSize(TkvHandle handle, int64_t size) override;
  bool SyncFile(TkvHandle handle) override;
  bool SyncDirectory(std::u16string_view dirPath) override;
  void CloseFile(TkvHandle handle) override;
  // Uses the low 32 bits of the positions; every lock is exclusive whatever writeLock says.
  int LockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  void UnlockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  bool CreateDir(std::u16string_view dirPath) override;
  bool RemoveDir(std::u16string_view dirPath) override;
  bool FindFirstFile(std::u16string_view path, int attr, TkvFindFileRec& rec) override;
  bool FindNextFile(TkvFindFileRec& rec) override;
  void FindFileClose(TkvFindFileRec& rec) override;
  bool DeleteFile(std::u16string_view fileName) override;
  bool RenameFile(std::u16string_view oldName, std::u16string_view newName) override;
  std::u16string ExpandFileName(std::u16string_view fileName) override;
  bool ForcePath(std::u16string_view dirPath) override;
  // Always the 8192-byte tile; setting it is ignored.
  int GetPageSize() override { return 8192; }
  void SetPageSize(int) override {}

 private:
  std::u16string FBaseDirectory;
};

}  // namespace vdb
