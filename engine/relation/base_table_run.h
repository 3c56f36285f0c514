#pragma once

// How the stored table's operations turn engine errors into status codes; shared by the
// files that implement the table.
#include <exception>

#include "engine/relation/base_table.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

template <typename Op>
int TVdbBaseTable::Run(Op&& op) {
  try {
    ClearLastError();
    return op();
  } catch (const EVdbEngine& e) {
    if (IsOpen() && !FCommitPending) UndoFiles();
    return SetLastError(e.Code(), e.Message());
  } catch (const std::exception& e) {
    if (IsOpen() && !FCommitPending) UndoFiles();
    return SetLastError(3, kx::FromUtf8(e.what()));
  }
}

}  // namespace vdb
