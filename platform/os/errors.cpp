/*
 * Keeps each thread's last error and translates errno values and error numbers into that numbering
 * and into English messages. Failing calls record a code through SetLastError or
 * SetLastErrorFromErrno. The value is thread-local, so one thread's failure never overwrites
 * another's.
 */
#include "platform/os/errors.h"

#include <cerrno>

#include "platform/os/format.h"

namespace kx::os {

namespace {
thread_local int tLastError = kErrorSuccess;

// Several errno values share one number: EMFILE and ENFILE both mean too many open files, and
// ENOSPC, EDQUOT and EFBIG all mean a full disk. Any errno not listed becomes
// kErrorGeneralFailure.
int MapErrno(int e) {
  switch (e) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    // Opening a directory for writing fails with EISDIR; it counts as access denied.
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EXDEV:
      return kErrorNotSameDevice;
    case EROFS:
      return kErrorWriteProtect;
    // fcntl reports a refused lock with EAGAIN or EACCES, but only EAGAIN becomes a lock violation
    // here; EACCES stays access denied.
    case EAGAIN:
      return kErrorLockViolation;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case ENOTEMPTY:
      return kErrorDirectoryNotEmpty;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENAMETOOLONG:
      return kErrorFileNameTooLong;
    default:
      return kErrorGeneralFailure;
  }
}
}  // namespace

int LastError() {
  return tLastError;
}

void SetLastError(int code) {
  tLastError = code;
}

// Returns the mapped code as well, so a caller can record and test it in one step; errno 0 maps to
// kErrorSuccess.
int SetLastErrorFromErrno(int errnoValue) {
  tLastError = MapErrno(errnoValue);
  return tLastError;
}

// Only the numbers of the enum have a fixed text; any other code, such as 7, falls to the default
// branch and is formatted into "Unknown error %d" with its number.
std::u16string ErrorMessage(int code) {
  switch (code) {
    case kErrorSuccess:
      return u"The operation completed successfully.";
    case kErrorInvalidFunction:
      return u"Incorrect function.";
    case kErrorFileNotFound:
      return u"The system cannot find the file specified.";
    case kErrorPathNotFound:
      return u"The system cannot find the path specified.";
    case kErrorTooManyOpenFiles:
      return u"The system cannot open the file.";
    case kErrorAccessDenied:
      return u"Access is denied.";
    case kErrorInvalidHandle:
      return u"The handle is invalid.";
    case kErrorNotEnoughMemory:
      return u"Not enough memory resources are available.";
    case kErrorNotSameDevice:
      return u"The system cannot move the file to a different disk drive.";
    case kErrorWriteProtect:
      return u"The media is write protected.";
    case kErrorWriteFault:
      return u"The system cannot write to the specified device.";
    case kErrorReadFault:
      return u"The system cannot read from the specified device.";
    case kErrorGeneralFailure:
      return u"A device attached to the system is not functioning.";
    case kErrorSharingViolation:
      return u"The process cannot access the file because it is being used by another process.";
    case kErrorLockViolation:
      return u"The process cannot access the file because another process has locked a portion "
             u"of the file.";
    case kErrorInvalidParameter:
      return u"The parameter is incorrect.";
    case kErrorDiskFull:
      return u"There is not enough space on the disk.";
    case kErrorNegativeSeek:
      return u"An attempt was made to move the file pointer before the beginning of the file.";
    case kErrorDirectoryNotEmpty:
      return u"The directory is not empty.";
    case kErrorNotLocked:
      return u"The segment is already unlocked.";
    case kErrorAlreadyExists:
      return u"Cannot create a file when that file already exists.";
    case kErrorFileNameTooLong:
      return u"The filename or extension is too long.";
    default:
      return Format(u"Unknown error %d", {code});
  }
}

}  // namespace kx::os
