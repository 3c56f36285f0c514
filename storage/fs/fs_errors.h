#pragma once

#include "platform/os/exceptions.h"

namespace vdb {

// A file that had to be created exists already.
class EkvFileAlreadyExistsError : public kx::EFCreateError {
 public:
  using kx::EFCreateError::EFCreateError;
};

// A file that had to be opened does not exist.
class EkvFileNotFoundError : public kx::EFOpenError {
 public:
  using kx::EFOpenError::EFOpenError;
};

// A failure of a file system that is not a stream's: copying a directory tree.
class EkvFileSystemError : public kx::Exception {
 public:
  using kx::Exception::Exception;
};

}  // namespace vdb
