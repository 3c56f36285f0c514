#include "engine/definitions/named_def.h"

#include "engine/types/collation.h"

namespace vdb {

bool VdbSameIdentifier(std::u16string_view a, std::u16string_view b) {
  // Neither case- nor accent-sensitive: the options stay empty.
  return VdbEngineCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                          static_cast<int32_t>(b.size()), TStrCmpOptions{0}) == 0;
}

}  // namespace vdb
