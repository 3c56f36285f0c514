#pragma once

#include <optional>

#include "engine/cursor/query_services.h"
#include "query/syntax/evaluation_state.h"

namespace vdb {

class TVdbSqlCondition;

// A condition (borrowed) as the runs of an execution plan evaluate it. A condition of the
// query language is evaluated in a state of the run's own, so that its prepared tree is
// only read, whoever else evaluates it; any other condition through its own Evaluate.
class TVdbRunCondition {
 public:
  TVdbRunCondition() = default;
  // The condition may be null: none.
  explicit TVdbRunCondition(TVdbContextCondition* condition);
  TVdbRunCondition(const TVdbRunCondition&) = delete;
  TVdbRunCondition& operator=(const TVdbRunCondition&) = delete;
  TVdbRunCondition(TVdbRunCondition&&) noexcept = default;
  TVdbRunCondition& operator=(TVdbRunCondition&&) noexcept = default;

  TVdbContextCondition* Condition() const { return FCondition; }
  // A new run: the state of the last one is dropped; the next evaluation makes a new one.
  void StartRun() { FState.reset(); }
  // The condition's result for the current records (see TVdbContextCondition::Evaluate).
  TVdbTruth Evaluate(TVdbRltnIdxSet* decidedBy);

 private:
  TVdbContextCondition* FCondition = nullptr;
  TVdbSqlCondition* FSqlCondition = nullptr;
  std::optional<TVdbEvalState> FState;
};

}  // namespace vdb
