#include "query/execution/run_condition.h"

#include "query/binding/sql_condition.h"

namespace vdb {

TVdbRunCondition::TVdbRunCondition(TVdbContextCondition* condition)
    : FCondition(condition), FSqlCondition(dynamic_cast<TVdbSqlCondition*>(condition)) {}

TVdbTruth TVdbRunCondition::Evaluate(TVdbRltnIdxSet* decidedBy) {
  if (FSqlCondition == nullptr) return FCondition->Evaluate(decidedBy);
  // Made on the run's first evaluation, and again when the condition was prepared anew.
  if (!FState || !FState->Fits(FSqlCondition->Layout())) FState.emplace(FSqlCondition->NewState());
  return FSqlCondition->Evaluate(*FState, decidedBy);
}

}  // namespace vdb
