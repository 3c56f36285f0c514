#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kx {

// Base of every exception the program raises itself. The message is kept as UTF-16,
// the program's text; what() gives it as UTF-8.
class Exception : public std::runtime_error {
 public:
  explicit Exception(std::u16string message);

  const std::u16string& Message() const { return FMessage; }

 private:
  std::u16string FMessage;
};

// Failures of byte streams: a file that cannot be created or opened, a short read or
// write, a lock the operating system refused.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A failure of the operating system outside the streams (setting a file's end, for one).
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace kx
