/*
 * Backs a TVdbStream with a TkvFileSystem handle that is opened lazily: each operation first calls
 * EnsureOpen, which reopens the remembered name and mode whenever the handle is closed. Failures
 * go through Fail, which keeps the positive code in FError and answers its negation. A short read
 * or write closes the handle unless the file system reports a lock violation, so the next call
 * starts from a fresh open. The whole-file lock is a counted lock of byte 0 to 1 retried after
 * random waits, and encrypted writes are staged in FEncryptBuffer so the caller's bytes stay as
 * they were.
 */
#include "storage/fs/vdb_stream.h"

#include <cstring>
#include <random>
#include <thread>

#include "platform/os/errors.h"
#include "platform/os/exceptions.h"
#include "storage/crypto/encryption.h"

namespace vdb {

namespace {
// The number of waits before giving up; the loop makes one attempt more than this, 1001 in all.
constexpr int kLockWaits = 1000;

std::chrono::milliseconds RandomLockWait() {
  // One generator per thread, seeded once, so threads never share its state; the distribution
  // covers 100 to 199 ms inclusive.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> wait(100, 199);
  return std::chrono::milliseconds(wait(generator));
}

bool HasWriteAccess(uint32_t mode) {
  // Read-write and write-only modes take a write lock; any other mode asks for a read lock.
  return (mode & (kModeWrite | kModeReadWrite)) != 0;
}
}  // namespace

TkvFileSystemVdbStream::~TkvFileSystemVdbStream() {
  CloseHandle();
}

void TkvFileSystemVdbStream::CloseHandle() {
  if (IsOpen()) FFileSystem.CloseFile(FHandle);
  // The handle is marked invalid even when it was not open, so IsOpen is false afterwards.
  FHandle = kInvalidFileHandle;
}

bool TkvFileSystemVdbStream::EnsureOpen() {
  if (IsOpen()) return true;
  FHandle = FFileSystem.OpenFile(FFileName, FFileMode);
  if (IsOpen()) return true;
  Fail(kStreamOpenFailed);
  return false;
}

int TkvFileSystemVdbStream::FailTransfer(int16_t code) {
  // A lock violation leaves the handle open and answers -9. Any other short transfer closes it, so
  // the next call reopens the file.
  if (FFileSystem.GetLastError() == kx::os::kErrorLockViolation) return Fail(kStreamLockConflict);
  CloseHandle();
  return Fail(code);
}

int TkvFileSystemVdbStream::Reset(std::u16string_view name, uint32_t access) {
  CloseHandle();
  FFileName = name;
  FFileMode = access;
  // Reset opens an existing file only. A missing file answers -1, and each later call tries the
  // open again.
  return EnsureOpen() ? kStreamOk : -kStreamOpenFailed;
}

int TkvFileSystemVdbStream::Rewrite(std::u16string_view name, uint32_t access,
                                    TVdbLowFileRights /*rights*/) {
  CloseHandle();
  FFileName = name;
  FFileMode = access;
  // The file is created, closed and reopened with the requested mode, because CreateFile takes no
  // mode. A failed create, for example in a missing directory, answers -3.
  const TkvHandle created = FFileSystem.CreateFile(name);
  if (!TkvFileSystem::IsValidHandle(created)) return Fail(kStreamWriteFailed);
  FFileSystem.CloseFile(created);
  return EnsureOpen() ? kStreamOk : -kStreamOpenFailed;
}

int TkvFileSystemVdbStream::Close() {
  CloseHandle();
  // Closing also clears the recorded error.
  FError = kStreamOk;
  return kStreamOk;
}

int TkvFileSystemVdbStream::ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) {
  if (!EnsureOpen()) return -kStreamOpenFailed;
  // Anything short of n bytes is a failure, so reading past the end of the file answers -2.
  if (FFileSystem.FileRead(FHandle, ab, v, n) != n) return FailTransfer(kStreamReadFailed);
  // Decryption happens in place in the caller's buffer, after the bytes have been read.
  if (encrypted && FEncryption != nullptr) FEncryption->DecryptBlock(static_cast<uint8_t*>(v), n);
  return kStreamOk;
}

int TkvFileSystemVdbStream::WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) {
  if (!EnsureOpen()) return -kStreamOpenFailed;
  const void* data = v;
  // The buffer only grows and is reused across writes; a zero-length write skips the copy.
  if (encrypted && FEncryption != nullptr && n > 0) {
    if (FEncryptBuffer.size() < static_cast<size_t>(n)) FEncryptBuffer.resize(n);
    std::memcpy(FEncryptBuffer.data(), v, n);
    FEncryption->EncryptBlock(FEncryptBuffer.data(), n);
    data = FEncryptBuffer.data();
  }
  if (FFileSystem.FileWrite(FHandle, ab, data, n) != n) return FailTransfer(kStreamWriteFailed);
  return kStreamOk;
}

// Writes the bytes unencrypted, exactly as WriteNBytes with encrypted unset.
int TkvFileSystemVdbStream::TestNBytes(int64_t ab, int32_t n, const void* v) {
  return WriteNBytes(ab, n, v, false);
}

int64_t TkvFileSystemVdbStream::Size() {
  // A failed open comes back as -1 in the 64-bit size.
  if (!EnsureOpen()) return -kStreamOpenFailed;
  return FFileSystem.GetFileSize(FHandle);
}

bool TkvFileSystemVdbStream::Sync() {
  return EnsureOpen() && FFileSystem.SyncFile(FHandle);
}

int TkvFileSystemVdbStream::Cut(int64_t pos) {
  if (!EnsureOpen()) return -kStreamOpenFailed;
  try {
    // SetFileSize reports failure by raising kx::Exception, turned here into -3 with the handle
    // left open.
    FFileSystem.SetFileSize(FHandle, pos);
  } catch (const kx::Exception&) {
    return Fail(kStreamWriteFailed);
  }
  return kStreamOk;
}

int TkvFileSystemVdbStream::Erase() {
  CloseHandle();
  // The lock count restarts at zero because the handle that held the lock is gone.
  FLockCount = 0;
  // Deletes by the remembered name, so it also works after a failed open; a failed delete answers
  // -3.
  return FFileSystem.DeleteFile(FFileName) ? kStreamOk : Fail(kStreamWriteFailed);
}

int TkvFileSystemVdbStream::Lock() {
  // A nested Lock only raises the count and answers 1 instead of 0.
  if (FLockCount++ > 0) return 1;
  if (!EnsureOpen()) {
    --FLockCount;
    return -kStreamOpenFailed;
  }
  const bool forWrite = HasWriteAccess(FFileMode);
  for (int attempt = 0;; ++attempt) {
    // A result of 1 means granted. A result with kLockFailed set is an operating-system error and
    // is not retried. Any other result means the byte is held elsewhere.
    const int result = FFileSystem.LockFile(FHandle, 0, 1, forWrite);
    if (result == 1) return kStreamOk;
    if ((result & kLockFailed) != 0) {
      --FLockCount;
      return Fail(kStreamLockError);
    }
    // Attempts count from 0, so the loop stops after the 1001st attempt and 1000 waits.
    if (attempt == kLockWaits) break;
    const std::chrono::milliseconds wait = RandomLockWait();
    if (FSleep) {
      FSleep(wait);
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
  --FLockCount;
  return Fail(kStreamLockConflict);
}

int TkvFileSystemVdbStream::Unlock() {
  if (FLockCount <= 0) return kStreamOk;
  // Only the Unlock that brings the count to zero releases the byte; calls at zero do nothing.
  if (--FLockCount == 0 && IsOpen())
    FFileSystem.UnlockFile(FHandle, 0, 1, HasWriteAccess(FFileMode));
  return kStreamOk;
}

bool TkvFileSystemVdbStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  if (!EnsureOpen()) return false;
  // The file system takes a start and an end, so (10, 5) locks from 10 to 15.
  return FFileSystem.LockFile(FHandle, startPos, startPos + length, forWrite) == 1;
}

void TkvFileSystemVdbStream::UnlockRange(int64_t startPos, int64_t length) {
  // Always released as a write lock, whatever mode the lock was taken in.
  if (IsOpen()) FFileSystem.UnlockFile(FHandle, startPos, startPos + length, true);
}

bool TkvFileSystemVdbStream::IsRangeLocked(int64_t startPos, int64_t length) {
  if (!EnsureOpen()) return false;
  // Probes by trying a write lock. Any answer but 1, including an operating-system error, counts
  // as locked, and a granted probe is released at once.
  if (FFileSystem.LockFile(FHandle, startPos, startPos + length, true) != 1) return true;
  FFileSystem.UnlockFile(FHandle, startPos, startPos + length, true);
  return false;
}

}  // namespace vdb
