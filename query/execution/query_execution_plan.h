#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/query_services.h"
#include "query/execution/query_exec_node.h"
#include "query/execution/run_condition.h"

namespace vdb {

class TVdbAccessor;
class TVdbAccessorSet;
class TVdbCatalog;

// How rows of several relations are found: a tree of relation and join nodes over the
// accessors of a context, evaluated as nested loops, and an optional condition every row
// must satisfy. Built once (BeginBuild, AddRelation, AddOperator, EndBuild, or one of the
// InitFrom forms), then Initialize, Reset and FindNext as often as needed; each row found
// leaves the context's accessors on its records.
//
// After a row fails the condition, the relation at the highest plan position among those
// whose columns decided the failure moves on; the relations after it are not stepped
// through (the cut).
//
// Errors: building raises EVdbEngine 52 "Unknown error: %s" with "Invalid link" (a link
// whose relations do not lie in its operands), "Invalid plan" (not exactly one tree at the
// end) and "Could not open indexes."; 187 for a RIGHT or FULL OUTER join whose right side
// is a join; 87 for a slot the context has no accessor for. Finding rows raises the accessors' and
// tables' errors. The context and conditions are borrowed and must outlive the plan. A condition of
// the query language is evaluated in states of the plan's own, made again for every run
// (Initialize, Reset): its prepared tree is only read, so the cursor or statement it
// belongs to and copies of the plan may use it too. A plan is used by one thread.
class TVdbQueryExecutionPlan {
 public:
  explicit TVdbQueryExecutionPlan(TVdbCatalog& catalog);
  ~TVdbQueryExecutionPlan();
  TVdbQueryExecutionPlan(const TVdbQueryExecutionPlan&) = delete;
  TVdbQueryExecutionPlan& operator=(const TVdbQueryExecutionPlan&) = delete;

  // An independent plan over the same context with a copy of the tree.
  std::unique_ptr<TVdbQueryExecutionPlan> CreateCopy() const;

  TVdbCatalog& Catalog() const { return FCatalog; }
  TVdbAccessorSet& Context() const { return *FContext; }

  // ---- Building ----

  void BeginBuild(TVdbAccessorSet& context);
  // Pushes a relation node for slot rltnIdx.
  void AddRelation(int rltnIdx);
  // Joins the two nodes pushed last (left, then right) under an ON condition (borrowed,
  // may be null).
  void AddOperator(TVdbJoinType joinType, TVdbContextCondition* searchCondition);
  // Joins the two nodes pushed last by an equate link between leftRltnIdx and
  // rightRltnIdx on the column lists (numbers from 1), and the ON condition when one is
  // given; when the relations lie the other way round, they are swapped with their
  // columns. The right relation reads through an index of its link columns when its table
  // has one.
  void AddOperator(TVdbJoinType joinType, int leftRltnIdx, int rightRltnIdx,
                   std::vector<int> leftColumns, std::vector<int> rightColumns,
                   TVdbContextCondition* searchCondition = nullptr);
  // Takes the one remaining node as the tree, records the relation order and numbers the
  // relation nodes.
  void EndBuild();
  // A plan of one relation.
  void InitFromRelation(TVdbAccessorSet& context, int rltnIdx);

  // The WHERE condition, or the condition a cursor filters by; either is borrowed, null
  // for none (every row passes).
  void SetSearchCondition(TVdbContextCondition* condition) {
    FSearchCondition = TVdbRunCondition(condition);
  }
  void SetFilter(TVdbContextCondition* condition) { FFilter = TVdbRunCondition(condition); }
  // Called after every row found, before the condition.
  void SetOnNeedOuterReferences(std::function<void()> callback) {
    FOnNeedOuterReferences = std::move(callback);
  }

  // Handed down to the relation node of the slot; false when none took it (no such node,
  // or it has one already).
  bool SetFixedRecord(int rltnIdx, int32_t recNo);
  bool SetFilter(int rltnIdx, int indexNo, std::vector<uint8_t> firstIndexInfo,
                 std::vector<uint8_t> lastIndexInfo);
  bool SetIndex(int rltnIdx, int indexNo);
  // The node of the slot reads index indexNo within the range computed at its every reset
  // (taken over); false when the node has an index, a range or a link already.
  bool SetIndexRange(int rltnIdx, int indexNo, std::unique_ptr<TVdbIndexRange> range);
  bool HasLink(int rltnIdx);

  // ---- Finding rows ----

  void Initialize();
  void Reset();
  // The next row: true when one is found (the accessors stand on its records).
  bool FindNext();
  int32_t RowAccessCount() const { return FRowAccessCount; }

  // The relations in plan order, the position of a slot in it (-1 when absent), its
  // accessor (null when absent).
  const std::vector<int>& RltnIdxVector() const { return FRltnIdxVector; }
  int GetRltnIdx(int index) const;
  int GetRltnPos(int rltnIdx) const;
  TVdbAccessor* GetAccessor(int rltnIdx) const;
  std::u16string GetExpressionText() const;

 private:
  TVdbCatalog& FCatalog;
  std::function<void()> FOnNeedOuterReferences;
  std::unique_ptr<TVdbQueryExecNode> FRelationTree;
  std::vector<std::unique_ptr<TVdbQueryExecNode>> FBuildingStack;
  TVdbRunCondition FSearchCondition;
  TVdbRunCondition FFilter;
  TVdbAccessorSet* FContext = nullptr;
  std::vector<int> FRltnIdxVector;
  int32_t FRowAccessCount = 0;
};

}  // namespace vdb
