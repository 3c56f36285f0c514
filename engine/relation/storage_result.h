#pragma once

#include <cstdint>

#include "storage/errors/engine_error.h"

namespace vdb {

// Raises the failure a storage object (data, index, memo or blob file) reported when
// result is negative; answers result otherwise.
template <typename File>
int32_t VdbRequire(int32_t result, const File& file) {
  if (result < 0) throw EVdbEngine(-result, file.LastErrorMessage());
  return result;
}

}  // namespace vdb
