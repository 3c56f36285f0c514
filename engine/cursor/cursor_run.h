#pragma once

// The cursor's own plumbing, shared by its implementation files.

#include <exception>

#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/cursor.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// What a detail cursor keeps of its link: the link as the model holds it, the slots and
// columns it joins, and the accessors the executor walks it with (one on this cursor's
// table, one on the master's or, when both are one table, on an alias of it).
struct TVdbCursor::TLinkState {
  TVdbStaticLink Link;
  TVdbEquateLink Equate;
  int MasterTableRltnIdx = 0;
  int AliasRltnIdx = 0;
  std::unique_ptr<TVdbAccessorSet> Context;
};

// Runs an operation at the cursor's boundary: the session's last error is cleared first;
// an engine error is recorded there and answered as its negated code.
template <typename Op>
int32_t TVdbCursor::Run(Op&& op) {
  TVdbServices& services = FSession.Services();
  try {
    services.ClearLastError();
    return static_cast<int32_t>(op());
  } catch (const EVdbEngine& e) {
    return services.SetLastError(e);
  } catch (const std::exception& e) {
    return services.SetLastError(52, {kx::FromUtf8(e.what())});
  }
}

// A read request on a table for the life of the object; raises the table's error when it
// is refused.
class TVdbCursorReadLock {
 public:
  explicit TVdbCursorReadLock(TVdbBaseTable& table) : FTable(table) {
    const int result = FTable.BeginRead(true);
    if (result < 0) throw EVdbEngine(-result, FTable.LastErrorMessage());
  }
  ~TVdbCursorReadLock() { FTable.EndRead(); }
  TVdbCursorReadLock(const TVdbCursorReadLock&) = delete;
  TVdbCursorReadLock& operator=(const TVdbCursorReadLock&) = delete;

 private:
  TVdbBaseTable& FTable;
};

template <typename Op>
int32_t TVdbCursor::Move(Op&& op, int32_t endCode) {
  const int32_t result = Run(op);
  if (result >= 0) return result;
  if (result == -19 && FSession.Services().LastErrorCode() == 0) return endCode;
  return -201;
}

}  // namespace vdb
