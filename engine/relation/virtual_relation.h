#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/relation/relation.h"

namespace vdb {

// Another name for an open relation, as a query uses when it names one table twice: every
// operation goes to the base relation, whose failures it reports as its own. Closing the
// alias leaves the base open. The base must outlive the alias.
class TVdbVirtualRelation final : public TVdbRelation {
 public:
  TVdbVirtualRelation(TVdbRelation& base, std::u16string name);

  TVdbRelation& Base() const { return FBase; }
  const std::u16string& Name() const { return FName; }

  int32_t RecordCount() override { return FBase.RecordCount(); }
  const TVdbColumnDefs& ColumnDefs() const override { return FBase.ColumnDefs(); }
  int32_t RecordSize() const override { return FBase.RecordSize(); }
  int ReadRecord(int32_t recNo, uint8_t* buffer) override;
  int InitRecord(uint8_t* buffer, bool preset) override;
  int32_t AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) override;
  int ReplaceRecord(uint8_t* buffer, const uint8_t* origBuffer,
                    const std::vector<TVdbBlobData>& blobs, int32_t recNo) override;
  int DeleteRecord(const uint8_t* buffer, int32_t recNo) override;
  int32_t ClearDat() override;
  int Flush() override;
  void Close() override {}

 private:
  // Passes result on, taking over the base's error when it is one.
  int32_t Forward(int32_t result);

  TVdbRelation& FBase;
  const std::u16string FName;
};

}  // namespace vdb
