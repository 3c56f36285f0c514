#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/fs/file_system.h"

namespace vdb {

// A byte stream over one file of a TkvFileSystem, with byte-range locks. It owns its
// handle and closes it when destroyed. The file system must outlive it.
class TkvFileSystemStream {
 public:
  enum SeekOrigin { kFromBeginning = 0, kFromCurrent = 1, kFromEnd = 2 };

  // With kModeCreate creates (or truncates) the file, otherwise opens it with mode.
  // Raises EkvFileAlreadyExistsError / kx::EFCreateError ("Cannot create file \"%s\". %s")
  // or EkvFileNotFoundError / kx::EFOpenError ("Cannot open file \"%s\". %s").
  TkvFileSystemStream(std::u16string_view fileName, uint32_t mode, TkvFileSystem& fileSystem);
  // Takes over a handle that is already open.
  static std::unique_ptr<TkvFileSystemStream> CreateFromHandle(TkvHandle handle,
                                                               TkvFileSystem& fileSystem);
  ~TkvFileSystemStream();
  TkvFileSystemStream(const TkvFileSystemStream&) = delete;
  TkvFileSystemStream& operator=(const TkvFileSystemStream&) = delete;

  // Read or write at the current position and move past what was transferred; the
  // number of bytes transferred.
  int32_t Read(void* buffer, int32_t count);
  int32_t Write(const void* buffer, int32_t count);
  // Like Read and Write, but raise kx::EReadError / kx::EWriteError on a short transfer.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // The new position.
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Position() const { return FPosition; }
  void SetPosition(int64_t position) { FPosition = position; }
  int64_t Size() { return FFileSystem.GetFileSize(FHandle); }

  // Locks [startPos, startPos + length); false when another handle holds part of it.
  // Raises kx::EStreamError when the operating system fails.
  bool LockRange(int64_t startPos, int64_t length, bool forWrite);
  void UnlockRange(int64_t startPos, int64_t length);
  // True when the range cannot be locked now; takes nothing.
  bool IsRangeLocked(int64_t startPos, int64_t length);

  TkvHandle Handle() const { return FHandle; }
  const std::u16string& FileName() const { return FFileName; }

 private:
  TkvFileSystemStream(TkvHandle handle, TkvFileSystem& fileSystem);

  std::u16string FFileName;
  TkvHandle FHandle = kInvalidFileHandle;
  int64_t FPosition = 0;
  TkvFileSystem& FFileSystem;
};

}  // namespace vdb
