#pragma once

// The accessor's own plumbing, shared by its implementation files.

#include "engine/cursor/accessor.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// A read request on the table for the life of the object; raises the table's error when
// the request is refused.
class TVdbAccessor::TReadRequest {
 public:
  explicit TReadRequest(TVdbBaseTable& table);
  ~TReadRequest();
  TReadRequest(const TReadRequest&) = delete;
  TReadRequest& operator=(const TReadRequest&) = delete;

 private:
  TVdbBaseTable& FTable;
};

// Runs an operation at the accessor's boundary: an engine error becomes its negated code,
// with the message kept as the accessor's last error.
template <typename Op>
auto TVdbAccessor::Run(Op&& op) -> decltype(op()) {
  FLastError = 0;
  FLastErrorMessage.clear();
  try {
    return op();
  } catch (const EVdbEngine& e) {
    FLastError = e.Code();
    FLastErrorMessage = e.Message();
    return static_cast<decltype(op())>(-e.Code());
  }
}

}  // namespace vdb
