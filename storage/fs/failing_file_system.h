#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdint>

#include "platform/os/errors.h"
#include "platform/os/exceptions.h"
#include "storage/fs/file_system_wrapper.h"

namespace vdb {

// For tests: once armed with N, fails the Nth transfer (read, write, size change or write
// through to the disk, counted together) and every one after it, the way a disk that went
// away would. Arm(0) only counts. With SetEndProcess the process is killed at the Nth
// transfer instead, the way a program that dies in the middle of its work ends.
class TkvFailingFileSystem : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;

  void Arm(int64_t failAt) {
    FCount = 0;
    FFailAt = failAt;
  }
  int64_t Count() const { return FCount; }
  void SetEndProcess(bool value) { FEndProcess = value; }
  // Only writes, size changes and syncs are counted and fail; reads always succeed.
  void SetWritesOnly(bool value) { FWritesOnly = value; }
  bool Failed() const { return FFailAt > 0 && FCount >= FFailAt; }

  int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) override {
    if (!FWritesOnly && Fail()) return 0;
    return TkvFileSystemWrapper::FileRead(handle, pos, data, count);
  }
  int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) override {
    if (Fail()) return 0;
    return TkvFileSystemWrapper::FileWrite(handle, pos, data, count);
  }
  void SetFileSize(TkvHandle handle, int64_t size) override {
    if (Fail()) throw kx::EInOutError(u"Cannot set end of file");
    TkvFileSystemWrapper::SetFileSize(handle, size);
  }
  bool SyncFile(TkvHandle handle) override {
    return !Fail() && TkvFileSystemWrapper::SyncFile(handle);
  }
  int GetLastError() override {
    return Failed() ? kx::os::kErrorGeneralFailure : TkvFileSystemWrapper::GetLastError();
  }

 private:
  bool Fail() {
    const bool fail = ++FCount >= FFailAt && FFailAt > 0;
    if (fail && FEndProcess) kill(getpid(), SIGKILL);
    return fail;
  }

  int64_t FCount = 0;
  int64_t FFailAt = 0;
  bool FEndProcess = false;
  bool FWritesOnly = false;
};

}  // namespace vdb
