/*
 * Maps stream calls onto one TkvFileSystem handle. The stream keeps its own position and turns
 * each Read or Write into a positioned transfer that advances by the bytes moved. The constructor
 * chooses create or open, and turns failures into exceptions with the file system's error text.
 * Range locks pass to LockFile and UnlockFile with an exclusive end of startPos + length.
 */
#include "storage/fs/file_system_stream.h"

#include "platform/os/errors.h"
#include "platform/os/format.h"
#include "storage/fs/fs_errors.h"

namespace vdb {

TkvFileSystemStream::TkvFileSystemStream(std::u16string_view fileName, uint32_t mode,
                                         TkvFileSystem& fileSystem)
    : FFileName(fileName), FFileSystem(fileSystem) {
  // Only the exact value kModeCreate creates; a create value with sharing bits added goes to
  // OpenFile instead.
  if (mode == kModeCreate) {
    FHandle = fileSystem.CreateFile(fileName);
    if (!TkvFileSystem::IsValidHandle(FHandle)) {
      // The error is taken before ExpandFileName and GetErrorMessage run, so the code reported
      // belongs to the failed create.
      const int error = fileSystem.GetLastError();
      const std::u16string message =
          kx::Format(u"Cannot create file \"%s\". %s",
                     {fileSystem.ExpandFileName(fileName), fileSystem.GetErrorMessage(error)});
      // An already-existing file gets its own exception class; every other error gets
      // EFCreateError.
      if (error == kx::os::kErrorAlreadyExists) throw EkvFileAlreadyExistsError(message);
      throw kx::EFCreateError(message);
    }
    return;
  }
  FHandle = fileSystem.OpenFile(fileName, mode);
  if (!TkvFileSystem::IsValidHandle(FHandle)) {
    const int error = fileSystem.GetLastError();
    const std::u16string message =
        kx::Format(u"Cannot open file \"%s\". %s",
                   {fileSystem.ExpandFileName(fileName), fileSystem.GetErrorMessage(error)});
    // A missing file gets its own exception class; every other error gets EFOpenError.
    if (error == kx::os::kErrorFileNotFound) throw EkvFileNotFoundError(message);
    throw kx::EFOpenError(message);
  }
}

// FFileName stays empty here, so a lock error raised by such a stream names no file.
TkvFileSystemStream::TkvFileSystemStream(TkvHandle handle, TkvFileSystem& fileSystem)
    : FHandle(handle), FFileSystem(fileSystem) {}

std::unique_ptr<TkvFileSystemStream> TkvFileSystemStream::CreateFromHandle(
    TkvHandle handle, TkvFileSystem& fileSystem) {
  return std::unique_ptr<TkvFileSystemStream>(new TkvFileSystemStream(handle, fileSystem));
}

TkvFileSystemStream::~TkvFileSystemStream() {
  FFileSystem.CloseFile(FHandle);
}

int32_t TkvFileSystemStream::Read(void* buffer, int32_t count) {
  const int32_t n = FFileSystem.FileRead(FHandle, FPosition, buffer, count);
  // The position advances only by what was transferred, so a failed transfer (0) leaves it
  // unchanged.
  FPosition += n;
  return n;
}

int32_t TkvFileSystemStream::Write(const void* buffer, int32_t count) {
  const int32_t n = FFileSystem.FileWrite(FHandle, FPosition, buffer, count);
  FPosition += n;
  return n;
}

void TkvFileSystemStream::ReadBuffer(void* buffer, int32_t count) {
  // A zero count never reaches the file system and never raises.
  if (count != 0 && Read(buffer, count) != count) throw kx::EReadError(u"Stream read error");
}

void TkvFileSystemStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw kx::EWriteError(u"Stream write error");
}

int64_t TkvFileSystemStream::Seek(int64_t offset, SeekOrigin origin) {
  switch (origin) {
    case kFromBeginning:
      FPosition = offset;
      break;
    case kFromCurrent:
      FPosition += offset;
      break;
    case kFromEnd:
      // For example, an 8-byte file with offset -3 gives position 5.
      FPosition = FFileSystem.GetFileSize(FHandle) + offset;
      break;
  }
  return FPosition;
}

bool TkvFileSystemStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  const int result = FFileSystem.LockFile(FHandle, startPos, startPos + length, forWrite);
  // Any other answer is kLockFailed combined with an error, which LockRange raises as
  // EStreamError.
  if (result == 0 || result == 1) return result == 1;
  throw kx::EStreamError(kx::Format(u"Cannot lock storage \"%s\"; error code = %d",
                                    {FFileName, FFileSystem.GetLastError()}));
}

void TkvFileSystemStream::UnlockRange(int64_t startPos, int64_t length) {
  // The range is always released as a write lock, whatever kind of lock was taken.
  FFileSystem.UnlockFile(FHandle, startPos, startPos + length, true);
}

bool TkvFileSystemStream::IsRangeLocked(int64_t startPos, int64_t length) {
  // Probes with a write lock. A refusal and an operating-system failure both count as locked, so
  // this method never raises.
  if (FFileSystem.LockFile(FHandle, startPos, startPos + length, true) != 1) return true;
  // The probe's lock is released at once, so the test leaves nothing held.
  FFileSystem.UnlockFile(FHandle, startPos, startPos + length, true);
  return false;
}

}  // namespace vdb
