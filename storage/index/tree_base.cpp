/*
 * Default BulkInsert: calls Insert for each handed item, counting only items actually stored.
 */
#include "storage/index/tree_base.h"

namespace vdb {

int64_t TVdbTreeBase::BulkInsert(const TVdbNextItem& next) {
  int64_t stored = 0;
  std::span<const uint8_t> item;
  while (next(item)) stored += Insert(item) ? 1 : 0;
  return stored;
}

}  // namespace vdb
