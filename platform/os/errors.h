#pragma once

#include <string>

namespace kx::os {

// The operating system's failures as the few error numbers whose meaning the engine
// relies on (the numbering of the desktop platform the engine was first written for).
enum : int {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorNotSameDevice = 17,
  kErrorWriteProtect = 19,
  kErrorWriteFault = 29,
  kErrorReadFault = 30,
  kErrorGeneralFailure = 31,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorNegativeSeek = 131,
  kErrorDirectoryNotEmpty = 145,
  kErrorNotLocked = 158,
  kErrorAlreadyExists = 183,
  kErrorFileNameTooLong = 206,
};

// The calling thread's last error, set by every failing operation of this folder.
int LastError();
void SetLastError(int code);

// Maps an errno value onto the numbers above and records it as the last error.
int SetLastErrorFromErrno(int errnoValue);

// A short English text for an error number above ("Unknown error %d" for others).
std::u16string ErrorMessage(int code);

}  // namespace kx::os
