#include "engine/relation/relation.h"

namespace vdb {

TVdbRelation::~TVdbRelation() = default;

int TVdbRelation::SetLastError(int code, std::u16string message) {
  FLastError = code;
  FLastErrorMessage = std::move(message);
  return -code;
}

void TVdbRelation::ClearLastError() {
  FLastError = 0;
  FLastErrorMessage.clear();
}

}  // namespace vdb
