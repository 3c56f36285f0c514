/*
 * Forwards every TkvFileSystem operation unchanged to a target held by reference, so a subclass
 * can override one virtual and pass the rest straight through. Each forward runs on the target, so
 * calls the target makes internally reach the target's own methods, not the wrapper's overrides.
 * Inherited TkvFileSystem methods not overridden here run on the wrapper and reach the target
 * through these forwards, which is how an override such as a failing FileWrite is seen by them.
 * Handles and search records come from the target and mean something only to it.
 */
#pragma once

#include "storage/fs/file_system.h"

namespace vdb {

// Forwards every call to another file system. Derive from it to change one operation,
// for instance to fail the Nth write in a test. The target must outlive the wrapper.
class TkvFileSystemWrapper : public TkvFileSystem {
 public:
  explicit TkvFileSystemWrapper(TkvFileSystem& target) : FTarget(target) {}

  // Returns a non-const reference even from a const wrapper, so a subclass or test can reach the
  // target directly and bypass any override.
  TkvFileSystem& Target() const { return FTarget; }

  void Open() override { FTarget.Open(); }
  void Close() override { FTarget.Close(); }
  bool SupportsExclusiveFiles() override { return FTarget.SupportsExclusiveFiles(); }
  int GetLastError() override { return FTarget.GetLastError(); }
  // The handle is the target's own, so it may be passed to the target directly as well as back
  // through the wrapper.
  TkvHandle CreateFile(std::u16string_view filePath) override {
    return FTarget.CreateFile(filePath);
  }
  TkvHandle OpenFile(std::u16string_view filePath, uint32_t mode) override {
    return FTarget.OpenFile(filePath, mode);
  }
  TkvHandle OpenOrCreateFile(std::u16string_view filePath, uint32_t mode) override {
    return FTarget.OpenOrCreateFile(filePath, mode);
  }
  bool IsSameFile(TkvHandle handle, std::u16string_view filePath) override {
    return FTarget.IsSameFile(handle, filePath);
  }
  int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) override {
    return FTarget.FileRead(handle, pos, data, count);
  }
  int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) override {
    return FTarget.FileWrite(handle, pos, data, count);
  }
  int64_t GetFileSize(TkvHandle handle) override { return FTarget.GetFileSize(handle); }
  void SetFileSize(TkvHandle handle, int64_t size) override { FTarget.SetFileSize(handle, size); }
  bool SyncFile(TkvHandle handle) override { return FTarget.SyncFile(handle); }
  bool SyncDirectory(std::u16string_view dirPath) override {
    return FTarget.SyncDirectory(dirPath);
  }
  // Forwarded whole: an override of GetFileSize in a subclass does not change what EndOfFile
  // reports.
  bool EndOfFile(TkvHandle handle, int64_t pos) override { return FTarget.EndOfFile(handle, pos); }
  void CloseFile(TkvHandle handle) override { FTarget.CloseFile(handle); }
  int LockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override {
    return FTarget.LockFile(handle, startPos, endPos, writeLock);
  }
  void UnlockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool writeLock) override {
    FTarget.UnlockFile(handle, startPos, endPos, writeLock);
  }
  bool CreateDir(std::u16string_view dirPath) override { return FTarget.CreateDir(dirPath); }
  bool RemoveDir(std::u16string_view dirPath) override { return FTarget.RemoveDir(dirPath); }
  // The search state stored in rec is created by the target, so FindNextFile and FindFileClose for
  // the same rec must go to the same target.
  bool FindFirstFile(std::u16string_view path, int attr, TkvFindFileRec& rec) override {
    return FTarget.FindFirstFile(path, attr, rec);
  }
  bool FindNextFile(TkvFindFileRec& rec) override { return FTarget.FindNextFile(rec); }
  void FindFileClose(TkvFindFileRec& rec) override { FTarget.FindFileClose(rec); }
  bool DeleteFile(std::u16string_view fileName) override { return FTarget.DeleteFile(fileName); }
  bool RemoveFileName(std::u16string_view fileName) override {
    return FTarget.RemoveFileName(fileName);
  }
  int Clear() override { return FTarget.Clear(); }
  bool RenameFile(std::u16string_view oldName, std::u16string_view newName) override {
    return FTarget.RenameFile(oldName, newName);
  }
  std::u16string ExpandFileName(std::u16string_view fileName) override {
    return FTarget.ExpandFileName(fileName);
  }
  bool ForcePath(std::u16string_view dirPath) override { return FTarget.ForcePath(dirPath); }
  int GetPageSize() override { return FTarget.GetPageSize(); }
  void SetPageSize(int pageSize) override { FTarget.SetPageSize(pageSize); }

 private:
  // A reference member: the wrapper cannot be pointed at another target after construction, and
  // copies of it share the same target.
  TkvFileSystem& FTarget;
};

}  // namespace vdb
