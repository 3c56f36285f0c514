#pragma once

#include <initializer_list>
#include <string>

#include "platform/os/format.h"

namespace vdb {

class EVdbEngine;

// Where definition operations record their errors. Definition operations answer 0 or a
// negated engine error code; the formatted message of every error they set goes to the
// sink, and the last one set is the one that counts. The session services implement
// this for the engine; TVdbLastError keeps the last error for callers without a session.
class TVdbErrorSink {
 public:
  virtual ~TVdbErrorSink() = default;
  // Records code (a positive engine error code) and its formatted message.
  virtual void SetLastError(int code, std::u16string message) = 0;
};

// Keeps the last error it was given.
class TVdbLastError final : public TVdbErrorSink {
 public:
  void SetLastError(int code, std::u16string message) override {
    FCode = code;
    FMessage = std::move(message);
  }
  void Clear() {
    FCode = 0;
    FMessage.clear();
  }
  // 0 when no error was recorded.
  int Code() const { return FCode; }
  const std::u16string& Message() const { return FMessage; }

 private:
  int FCode = 0;
  std::u16string FMessage;
};

// Records engine error code with its message filled with args and answers -code.
int VdbReportError(TVdbErrorSink& errors, int code, std::initializer_list<kx::FormatArg> args = {});
// Records a raised engine error and answers its negated code.
int VdbReportError(TVdbErrorSink& errors, const EVdbEngine& error);

}  // namespace vdb
