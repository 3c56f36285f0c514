// The execution plan of a query: the order the FROM items are read in, the joins between
// them and the index ranges that keep scans short.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "query/binding/index_choice.h"
#include "query/binding/sql_condition.h"
#include "query/execution/query_command.h"
#include "query/execution/query_command_parts.h"
#include "query/execution/query_execution_plan.h"

namespace vdb {

namespace {

// A FROM item as the plan is built from it: a table (Slot) or a join of two items.
struct TPlanItem {
  int Slot = 0;
  TVdbJoinType JoinType = tjtNone;
  TVdbSqlCondition* On = nullptr;
  std::unique_ptr<TPlanItem> Left;
  std::unique_ptr<TPlanItem> Right;
  int Priority = 0;

  void Slots(std::set<int>& slots) const {
    if (Left == nullptr) {
      slots.insert(Slot);
      return;
    }
    Left->Slots(slots);
    Right->Slots(slots);
  }
};

// The plan item of a reference; tables take the FROM slots in order, ON conditions the
// compiled conditions in the order CompileOnConditions made them (depth first).
std::unique_ptr<TPlanItem> MakeItem(const TVdbSqlTableReference& reference,
                                    const std::vector<int>& slots, size_t& nextSlot,
                                    const std::vector<std::unique_ptr<TVdbSqlCondition>>& ons,
                                    size_t& nextOn) {
  auto item = std::make_unique<TPlanItem>();
  if (!reference.IsJoinedTable()) {
    item->Slot = slots[nextSlot++];
    return item;
  }
  item->Left = MakeItem(*reference.Left(), slots, nextSlot, ons, nextOn);
  item->Right = MakeItem(*reference.Right(), slots, nextSlot, ons, nextOn);
  item->JoinType = reference.JoinType();
  item->On = ons[nextOn++].get();
  return item;
}

// How well a condition's AND-ed predicates let the table of slot be searched: the sum of
// its columns' ratings.
int RatingOf(TVdbSqlCondition* condition, int slot, TVdbAccessorSet& context,
             TVdbAccessorContext& environment, TVdbSqlVariableList* parameters) {
  TVdbAccessor* accessor = context.Get(slot);
  if (condition == nullptr || condition->SearchCondition() == nullptr || accessor == nullptr) {
    return 0;
  }
  TVdbPrepareEnv env;
  env.Context = &environment;
  env.Variables = parameters;
  env.Options = condition->Options();
  TVdbIndexChoice choice(*condition->SearchCondition(), slot, accessor->Relation(), env);
  choice.CalculateFieldRatings();
  int sum = 0;
  for (const TVdbFieldRating& rating : choice.Ratings().FieldRatings) sum += rating.Rating;
  return sum;
}

// The columns an equality of the condition's AND-ed predicates links: a column of slot
// `right` equal to a column of one of `left`.
struct TLink {
  int LeftSlot = 0;
  std::vector<int> LeftColumns;
  std::vector<int> RightColumns;
};

TLink FindLink(TVdbSqlCondition* condition, const std::set<int>& left, int right) {
  TLink link;
  if (condition == nullptr || condition->SearchCondition() == nullptr) return link;
  const TVdbSearchCondition& tree = *condition->SearchCondition();
  if (tree.Rest() != nullptr) return link;
  for (const TVdbBooleanTerm* term = &tree.BooleanTerm(); term != nullptr; term = term->Rest()) {
    const TVdbBooleanFactor& factor = term->BooleanFactor();
    if (factor.IsNot() || factor.Operator() != tcoEqual || factor.Condition() != nullptr ||
        factor.IsSubQueryPredicate() || factor.Left() == nullptr || factor.Right() == nullptr) {
      continue;
    }
    const TVdbSimpleFactor* a = factor.Left()->SingleColumn();
    const TVdbSimpleFactor* b = factor.Right()->SingleColumn();
    if (a == nullptr || b == nullptr) continue;
    if (b->RltnPos() == right) std::swap(a, b);
    if (a->RltnPos() != right || !left.contains(b->RltnPos())) continue;
    if (link.LeftSlot != 0 && link.LeftSlot != b->RltnPos()) continue;
    link.LeftSlot = b->RltnPos();
    link.LeftColumns.push_back(b->FieldNo());
    link.RightColumns.push_back(a->FieldNo());
  }
  return link;
}

class TPlanBuilder {
 public:
  TPlanBuilder(TVdbQueryExecutionPlan& plan, TVdbSqlCondition* where)
      : FPlan(plan), FWhere(where) {}

  // Adds the item's tables and joins; `built` receives the slots added so far.
  void Add(const TPlanItem& item, std::set<int>& built) {
    if (item.Left == nullptr) {
      FPlan.AddRelation(item.Slot);
      built.insert(item.Slot);
      return;
    }
    std::set<int> left;
    Add(*item.Left, left);
    std::set<int> right;
    Add(*item.Right, right);
    Join(item.JoinType, item.On, left, *item.Right);
    built.insert(left.begin(), left.end());
    built.insert(right.begin(), right.end());
  }

  // Joins the two items pushed last: through an index of the right table when an
  // equality links it to the left side (the ON condition, or for a cross join the WHERE
  // condition), else by testing each pair.
  void Join(TVdbJoinType type, TVdbSqlCondition* on, const std::set<int>& left,
            const TPlanItem& right) {
    if (right.Left == nullptr) {
      TLink link = FindLink(type == tjtCrossJoin ? FWhere : on, left, right.Slot);
      if (link.LeftSlot != 0) {
        FPlan.AddOperator(type == tjtCrossJoin ? tjtInnerJoin : type, link.LeftSlot, right.Slot,
                          std::move(link.LeftColumns), std::move(link.RightColumns), on);
        FLinked.insert(right.Slot);
        return;
      }
    }
    FPlan.AddOperator(type, on);
  }

  // The slots read through the index of a link.
  const std::set<int>& Linked() const { return FLinked; }

 private:
  TVdbQueryExecutionPlan& FPlan;
  TVdbSqlCondition* FWhere;
  std::set<int> FLinked;
};

// The range of one relation's index that the WHERE condition allows, its bounds computed
// from constants, parameters and the current records of the relations read before it.
class TConditionRange final : public TVdbIndexRange {
 public:
  TConditionRange(TVdbSearchCondition& condition, int slot, TVdbBaseTable& table,
                  const TVdbPrepareEnv& env, std::vector<int> earlier)
      : FCondition(condition),
        FSlot(slot),
        FTable(table),
        FEnv(env),
        FEarlier(std::move(earlier)),
        FChoice(std::make_unique<TVdbIndexChoice>(condition, slot, table, env)) {
    FChoice->KeepJoinsWith(FEarlier);
  }

  // The index that serves the condition best, or -1.
  int BestIndex() {
    bool reverse = false;
    FIndexNo = FChoice->FindBestIndex(reverse);
    return FIndexNo;
  }
  bool Compute(std::vector<uint8_t>& lower, std::vector<uint8_t>& upper) override {
    FChoice->CalculateIndexBounds(FIndexNo, lower, upper);
    return true;
  }
  std::unique_ptr<TVdbIndexRange> Copy() const override {
    auto copy = std::make_unique<TConditionRange>(FCondition, FSlot, FTable, FEnv, FEarlier);
    copy->FIndexNo = FIndexNo;
    return copy;
  }

 private:
  TVdbSearchCondition& FCondition;
  const int FSlot;
  TVdbBaseTable& FTable;
  const TVdbPrepareEnv FEnv;
  const std::vector<int> FEarlier;
  std::unique_ptr<TVdbIndexChoice> FChoice;
  int FIndexNo = -1;
};

int SumPriority(TPlanItem& item, const std::map<int, int>& ratings) {
  if (item.Left == nullptr) {
    const auto found = ratings.find(item.Slot);
    item.Priority = found == ratings.end() ? 0 : found->second;
    return item.Priority;
  }
  item.Priority = SumPriority(*item.Left, ratings) + SumPriority(*item.Right, ratings);
  return item.Priority;
}

// Inside every join the side that serves its conditions better comes first, unless that
// would turn a LEFT OUTER join around; a swapped LEFT OUTER join is a RIGHT OUTER join and
// the other way round.
void SwapSides(TPlanItem& item) {
  if (item.Left == nullptr) return;
  SwapSides(*item.Left);
  SwapSides(*item.Right);
  const int left = item.Left->Priority;
  const int right = item.Right->Priority;
  const bool swap = (left < right && item.JoinType != tjtLeftOuterJoin) ||
                    (left == right && item.JoinType == tjtRightOuterJoin);
  if (!swap) return;
  std::swap(item.Left, item.Right);
  if (item.JoinType == tjtLeftOuterJoin) {
    item.JoinType = tjtRightOuterJoin;
  } else if (item.JoinType == tjtRightOuterJoin) {
    item.JoinType = tjtLeftOuterJoin;
  }
}

}  // namespace

void TVdbQuery::DoInitExecution() {
  if (FLiveSet == nullptr || FLiveSet->QueryExecutionPlan() != nullptr) return;
  BuildPlan(*FLiveSet);
}

// Ratings come from the ON conditions (only for the table an outer join may leave
// without a match) and the WHERE condition; the FROM items are read in order of their
// ratings, highest first, each later item joined to what comes before it.
void TVdbQuery::BuildPlan(TVdbResultSet& set) {
  const TVdbSqlSelectExpression& select = Select();
  std::vector<std::unique_ptr<TPlanItem>> items;
  size_t nextSlot = 0;
  size_t nextOn = 0;
  for (const auto& reference : select.TableReferences()) {
    items.push_back(MakeItem(*reference, FFromSlots, nextSlot, FOnConditions, nextOn));
  }
  std::map<int, int> ratings;
  for (const int slot : FFromSlots) {
    ratings[slot] = RatingOf(FWhere.get(), slot, *FContext, *FEnvironment, FParameters);
  }
  std::function<void(const TPlanItem&)> rateOn = [&](const TPlanItem& item) {
    if (item.Left == nullptr) return;
    rateOn(*item.Left);
    rateOn(*item.Right);
    std::set<int> bounded;
    if (item.JoinType != tjtRightOuterJoin && item.JoinType != tjtFullOuterJoin) {
      item.Right->Slots(bounded);
    }
    if (item.JoinType != tjtLeftOuterJoin && item.JoinType != tjtFullOuterJoin) {
      item.Left->Slots(bounded);
    }
    for (const int slot : bounded) {
      ratings[slot] += RatingOf(item.On, slot, *FContext, *FEnvironment, FParameters);
    }
  };
  for (const auto& item : items) rateOn(*item);
  for (auto& item : items) {
    SumPriority(*item, ratings);
    SwapSides(*item);
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a->Priority > b->Priority; });

  auto plan = std::make_unique<TVdbQueryExecutionPlan>(FCatalog);
  plan->SetSearchCondition(FWhere.get());
  plan->BeginBuild(*FContext);
  TPlanBuilder builder(*plan, FWhere.get());
  std::set<int> built;
  for (size_t i = 0; i < items.size(); ++i) {
    std::set<int> added;
    builder.Add(*items[i], added);
    if (i > 0) builder.Join(tjtCrossJoin, nullptr, built, *items[i]);
    built.insert(added.begin(), added.end());
  }
  plan->EndBuild();
  SetIndexRanges(*plan, builder.Linked());
  set.SetQueryExecutionPlan(std::move(plan));
}

// Every relation not read through a link is read within the best index range the WHERE
// condition allows; a comparison with another table's column bounds it only when that
// table is read before it.
void TVdbQuery::SetIndexRanges(TVdbQueryExecutionPlan& plan, const std::set<int>& linked) {
  if (FWhere == nullptr || FWhere->SearchCondition() == nullptr) return;
  TVdbPrepareEnv env;
  env.Context = FEnvironment.get();
  env.Variables = FParameters;
  env.Options = FWhere->Options();
  std::vector<int> earlier;
  for (const int slot : plan.RltnIdxVector()) {
    TVdbAccessor* accessor = FContext->Get(slot);
    if (!linked.contains(slot) && accessor != nullptr) {
      auto range = std::make_unique<TConditionRange>(*FWhere->SearchCondition(), slot,
                                                     accessor->Relation(), env, earlier);
      const int indexNo = range->BestIndex();
      if (indexNo >= 0) plan.SetIndexRange(slot, indexNo, std::move(range));
    }
    earlier.push_back(slot);
  }
}

}  // namespace vdb
