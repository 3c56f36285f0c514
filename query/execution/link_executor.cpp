/*
 * Collects a detail link's record numbers for one master record through a two-relation execution
 * plan: an inner join of master to detail on the link's columns, with the master fixed at that
 * record.
 */
#include "query/execution/link_executor.h"

#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "query/execution/query_execution_plan.h"

namespace vdb {

void TVdbPlanLinkExecutor::CollectLinkedRecords(TVdbAccessorSet& context,
                                                const TVdbEquateLink& link, int32_t masterRecNo,
                                                std::vector<int32_t>& recNos) {
  // A master number of zero or below yields nothing; found numbers are appended, and recNos is not
  // cleared first.
  if (masterRecNo <= 0) return;
  TVdbQueryExecutionPlan plan(context.Catalog());
  plan.BeginBuild(context);
  plan.AddRelation(link.MasterRltnIdx);
  plan.AddRelation(link.DetailRltnIdx);
  plan.AddOperator(tjtInnerJoin, link.MasterRltnIdx, link.DetailRltnIdx, link.MasterColumns,
                   link.DetailColumns);
  plan.EndBuild();
  plan.SetFixedRecord(link.MasterRltnIdx, masterRecNo);
  plan.Initialize();
  plan.Reset();
  TVdbAccessor& detail = *context.Get(link.DetailRltnIdx);
  while (plan.FindNext()) recNos.push_back(detail.RecordNo());
}

}  // namespace vdb
