#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/fs/file_system.h"

namespace vdb {

class TVdbEncryption;

// File permissions a stream may be created with; the streams over a TkvFileSystem ignore them.
enum TVdbLowFileRight : uint8_t {
  lfrReadUser = 1 << 0,
  lfrWriteUser = 1 << 1,
  lfrReadGroup = 1 << 2,
  lfrWriteGroup = 1 << 3,
  lfrReadOthers = 1 << 4,
  lfrWriteOthers = 1 << 5,
};
using TVdbLowFileRights = uint8_t;

// Stream error codes, stored positive in Error() and returned negated.
enum : int16_t {
  kStreamOk = 0,
  kStreamOpenFailed = 1,
  kStreamReadFailed = 2,    // fewer bytes than asked; the handle was closed
  kStreamWriteFailed = 3,   // a write, create or cut failed; after a write the handle was closed
  kStreamLockError = 6,     // the operating system refused a lock with an error
  kStreamLockConflict = 9,  // another handle holds a lock on the bytes
};

// A file stream whose operations answer 0 or a negated error code instead of raising.
// It may encrypt what it writes and decrypt what it reads, block by block as the caller
// passes them.
class TVdbStream {
 public:
  TVdbStream() = default;
  virtual ~TVdbStream() = default;
  TVdbStream(const TVdbStream&) = delete;
  TVdbStream& operator=(const TVdbStream&) = delete;

  virtual int Reset(std::u16string_view name, uint32_t access) = 0;
  virtual int Rewrite(std::u16string_view name, uint32_t access, TVdbLowFileRights rights) = 0;
  virtual int Close() = 0;
  // Reads exactly n bytes at ab into v; decrypts them when encrypted is set.
  virtual int ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) = 0;
  // Writes n bytes of v at ab, encrypted when encrypted is set; v itself never changes.
  virtual int WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) = 0;
  virtual int TestNBytes(int64_t ab, int32_t n, const void* v) = 0;
  // The size of the file, or the negated error.
  virtual int64_t Size() = 0;
  virtual int Cut(int64_t pos) = 0;
  virtual int Erase() = 0;
  // A counted lock of the whole file (its first byte).
  virtual int Lock() = 0;
  virtual int Unlock() = 0;
  virtual bool LockRange(int64_t startPos, int64_t length, bool forWrite) = 0;
  virtual void UnlockRange(int64_t startPos, int64_t length) = 0;
  virtual bool IsRangeLocked(int64_t startPos, int64_t length) = 0;

  int16_t Error() const { return FError; }
  // The encryption applied to blocks read and written with `encrypted`; borrowed, may be
  // null (nothing is then transformed).
  TVdbEncryption* Encryption() const { return FEncryption; }
  void SetEncryption(TVdbEncryption* encryption) { FEncryption = encryption; }

 protected:
  // Records code as the error and answers its negation.
  int Fail(int16_t code) {
    FError = code;
    return -code;
  }

  int16_t FError = kStreamOk;
  TVdbEncryption* FEncryption = nullptr;
  std::vector<uint8_t> FEncryptBuffer;
};

// A TVdbStream over a TkvFileSystem. It remembers the name and mode it was opened with
// and reopens the file on demand: after Close, and after a failed read or write (other
// than a lock conflict), the next operation opens it again. The file system must outlive it.
class TkvFileSystemVdbStream : public TVdbStream {
 public:
  explicit TkvFileSystemVdbStream(TkvFileSystem& fileSystem) : FFileSystem(fileSystem) {}
  ~TkvFileSystemVdbStream() override;

  int Reset(std::u16string_view name, uint32_t access) override;
  int Rewrite(std::u16string_view name, uint32_t access, TVdbLowFileRights rights) override;
  int Close() override;
  int ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) override;
  int WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) override;
  int TestNBytes(int64_t ab, int32_t n, const void* v) override;
  int64_t Size() override;
  int Cut(int64_t pos) override;
  int Erase() override;
  // Writes what was written to the file through to the disk; false when it cannot.
  bool Sync();
  // Retries a refused lock after random waits of 100 to 199 ms; gives up with -9 after
  // 1001 attempts. A failure of the operating system answers -6.
  int Lock() override;
  int Unlock() override;
  bool LockRange(int64_t startPos, int64_t length, bool forWrite) override;
  void UnlockRange(int64_t startPos, int64_t length) override;
  bool IsRangeLocked(int64_t startPos, int64_t length) override;

  bool IsOpen() const { return TkvFileSystem::IsValidHandle(FHandle); }
  const std::u16string& FileName() const { return FFileName; }
  int LockCount() const { return FLockCount; }

  // Replaces the wait between lock attempts (tests make it instant).
  using SleepFunction = std::function<void(std::chrono::milliseconds)>;
  void SetLockRetrySleep(SleepFunction sleep) { FSleep = std::move(sleep); }

 private:
  // Opens the remembered file when the handle is closed; false with error 1 when it cannot.
  bool EnsureOpen();
  void CloseHandle();
  // Error 9 for a lock violation, otherwise `code` with the handle closed.
  int FailTransfer(int16_t code);

  TkvFileSystem& FFileSystem;
  TkvHandle FHandle = kInvalidFileHandle;
  std::u16string FFileName;
  uint32_t FFileMode = 0;
  int FLockCount = 0;
  SleepFunction FSleep;
};

}  // namespace vdb
