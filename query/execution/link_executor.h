#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursor/query_services.h"

namespace vdb {

// Walks a detail cursor's link with an execution plan: the master relation fixed at one
// record, joined to the detail relation by the link's columns; the detail reads through an
// index of its link columns when it has one, else in record-number order with every record
// tested. What the query layer's services answer for LinkExecutor().
class TVdbPlanLinkExecutor final : public TVdbLinkExecutor {
 public:
  void CollectLinkedRecords(TVdbAccessorSet& context, const TVdbEquateLink& link,
                            int32_t masterRecNo, std::vector<int32_t>& recNos) override;
};

}  // namespace vdb
