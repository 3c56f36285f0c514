/*
 * Serves each record operation of the alias by calling the same operation on the base relation and
 * passing the result through Forward. A non-negative result clears this relation's last error and
 * comes back unchanged.
 */
#include "engine/relation/virtual_relation.h"

namespace vdb {

TVdbVirtualRelation::TVdbVirtualRelation(TVdbRelation& base, std::u16string name)
    : FBase(base), FName(std::move(name)) {}

int32_t TVdbVirtualRelation::Forward(int32_t result) {
  if (result >= 0) {
    ClearLastError();
    return result;
  }
  // A negative result makes the base's error code, message and argument this relation's own, so a
  // caller that reads the alias's last error sees why the base failed. What is returned is
  // whatever SetLastError gives back.
  return SetLastError(FBase.LastError(), FBase.LastErrorMessage(), FBase.LastErrorArgument());
}

int TVdbVirtualRelation::ReadRecord(int32_t recNo, uint8_t* buffer) {
  return Forward(FBase.ReadRecord(recNo, buffer));
}

int TVdbVirtualRelation::InitRecord(uint8_t* buffer, bool preset) {
  return Forward(FBase.InitRecord(buffer, preset));
}

int32_t TVdbVirtualRelation::AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) {
  return Forward(FBase.AppendRecord(buffer, blobs));
}

int TVdbVirtualRelation::ReplaceRecord(uint8_t* buffer, const uint8_t* origBuffer,
                                       const std::vector<TVdbBlobData>& blobs, int32_t recNo) {
  return Forward(FBase.ReplaceRecord(buffer, origBuffer, blobs, recNo));
}

int TVdbVirtualRelation::DeleteRecord(const uint8_t* buffer, int32_t recNo) {
  return Forward(FBase.DeleteRecord(buffer, recNo));
}

int32_t TVdbVirtualRelation::ClearDat() {
  return Forward(FBase.ClearDat());
}

int TVdbVirtualRelation::Flush() {
  return Forward(FBase.Flush());
}

}  // namespace vdb
