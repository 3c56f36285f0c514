#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/query_services.h"
#include "query/execution/run_condition.h"
#include "query/syntax/join_type.h"

namespace vdb {

class TVdbAccessor;
class TVdbAccessorSet;
class TVdbQueryExecutionPlan;
class TVdbQueryRelationNode;

// How a plan node hands out its rows.
enum TVdbQueryBrowseMode : uint8_t {
  qbmNormal,
  qbmLog,    // remembers which rows were matched
  qbmOuter,  // hands out the rows that were never matched
};

// The key range of an index that a relation node is read within, computed anew at every
// reset of the node (its bounds may come from the current records of relations read
// before it, and from parameters).
class TVdbIndexRange {
 public:
  virtual ~TVdbIndexRange() = default;
  // The lower and upper keys of the index; false when no record can lie in the range.
  virtual bool Compute(std::vector<uint8_t>& lower, std::vector<uint8_t>& upper) = 0;
  virtual std::unique_ptr<TVdbIndexRange> Copy() const = 0;
};

// The position a plan starts finding rows with: no relation is cut off.
inline constexpr int kVdbNoCut = 32767;

// A node of an execution plan, evaluated as nested loops: a relation (a leaf) or a join of
// two subtrees. Each relation node has a position in the plan order (0 outermost).
//
// Finding rows: Reset positions the node before its first row (its range computed anew
// from the current records of the relations before it); FindNext(cut) moves on to the
// next row and answers whether there is one. A relation placed after `cut` is not
// advanced on its own but fails at once, so that the relation that decided a failed
// condition (at position cut) moves on instead.
//
// Raises EVdbEngine for errors of the accessors and tables below. Nodes borrow the
// accessors of the plan's context.
class TVdbQueryExecNode {
 public:
  explicit TVdbQueryExecNode(TVdbQueryExecutionPlan& plan) : FQueryExecPlan(plan) {}
  virtual ~TVdbQueryExecNode();
  TVdbQueryExecNode(const TVdbQueryExecNode&) = delete;
  TVdbQueryExecNode& operator=(const TVdbQueryExecNode&) = delete;

  // A new node of the same kind and content, for plan (operands copied).
  virtual std::unique_ptr<TVdbQueryExecNode> Copy(TVdbQueryExecutionPlan& plan) const = 0;
  // The plan below this node for diagnosis: a relation's name, with "(" index
  // specification ")" when it is read through an index; joins as "\r\nIJ " and the like.
  virtual std::u16string GetExpressionText() const = 0;
  // The relation node of slot rltnIdx in this subtree, or null.
  virtual TVdbQueryRelationNode* FindRelation(int rltnIdx) = 0;
  // Whether the indexes the subtree reads through are open.
  virtual bool CheckIndexesOpen() const = 0;
  // Lets relation nodes that a link reaches read through an index of its columns.
  virtual void DefineLinks() = 0;
  // The slots of the subtree's relations, left to right.
  virtual void GetRltnIdxVector(std::vector<int>& slots) const = 0;
  // Numbers the relation nodes from `next` on, left to right; answers the next free number.
  virtual int CalcRltnVectorIdx(int next) = 0;
  virtual void Initialize() = 0;
  virtual void Reset() = 0;
  // No current row: the relations' columns read as nothing.
  virtual void ToBot() = 0;
  virtual bool FindNext(int cutRltnPos) = 0;

  // Log mode remembers the rows handed out (a relation node: its record numbers) until the
  // next switch; outer mode hands out only the rows never handed out in log mode.
  virtual void SwitchMode(TVdbQueryBrowseMode mode) { FBrowseMode = mode; }
  TVdbQueryBrowseMode BrowseMode() const { return FBrowseMode; }
  int RltnVectorIdx() const { return FRltnVectorIdx; }
  int32_t RowNo() const { return FRowNo; }

 protected:
  int FRltnVectorIdx = 0;
  TVdbQueryBrowseMode FBrowseMode = qbmNormal;
  int32_t FRowNo = 0;
  TVdbQueryExecutionPlan& FQueryExecPlan;
};

// A leaf of the plan: one relation, read through its context accessor in record-number
// order (FIndexNo -1), the accessor's bookmark list (-2) or an index, within a fixed key
// range, or within the range a link gives from the current record of the linking relation;
// or exactly one fixed record.
class TVdbQueryRelationNode final : public TVdbQueryExecNode {
 public:
  static constexpr int kRecordOrder = -1;
  static constexpr int kBookmarks = -2;

  // Raises EVdbEngine 87 when the context has no accessor for rltnIdx.
  TVdbQueryRelationNode(TVdbQueryExecutionPlan& plan, int rltnIdx);
  ~TVdbQueryRelationNode() override;

  int RltnIdx() const { return FRltnIdx; }
  TVdbAccessor& Accessor() const { return *FAccessor; }
  int IndexNo() const { return FIndexNo; }
  // Each answers false when the node has its index, range or fixed record already.
  bool SetIndex(int indexNo);
  bool SetFilter(int indexNo, std::vector<uint8_t> firstIndexInfo,
                 std::vector<uint8_t> lastIndexInfo);
  bool SetFixedRecord(int32_t recNo);
  // The node reads index indexNo within the range computed at every reset.
  bool SetIndexRange(int indexNo, std::unique_ptr<TVdbIndexRange> range);
  // The node's rows are those whose `columns` equal linkColumns of the current record of
  // slot linkRltnIdx (a relation earlier in the plan). Read through an index whose leading
  // columns are `columns` when the table has one and the node has no index yet.
  bool SetLink(int linkRltnIdx, std::vector<int> linkColumns, std::vector<int> columns);
  bool HasLink() const { return FLinkRltnIdx != 0; }

  std::unique_ptr<TVdbQueryExecNode> Copy(TVdbQueryExecutionPlan& plan) const override;
  std::u16string GetExpressionText() const override;
  TVdbQueryRelationNode* FindRelation(int rltnIdx) override;
  bool CheckIndexesOpen() const override;
  void DefineLinks() override;
  void GetRltnIdxVector(std::vector<int>& slots) const override;
  int CalcRltnVectorIdx(int next) override;
  void Initialize() override;
  void Reset() override;
  void ToBot() override;
  bool FindNext(int cutRltnPos) override;
  void SwitchMode(TVdbQueryBrowseMode mode) override;
  // Notes the current record as matched (log mode).
  void MarkVisited();

 private:
  // The range of the link for the linking record; false when its values cannot give one
  // (a null value).
  bool SetLinkRange();
  bool Visited(int32_t recNo) const;

  const int FRltnIdx;
  TVdbAccessor* const FAccessor;
  int FIndexNo = kRecordOrder;
  std::vector<uint8_t> FFirstIndexInfo;
  std::vector<uint8_t> FLastIndexInfo;
  int32_t FFixedRecNo = 0;
  int FLinkRltnIdx = 0;
  std::vector<int> FLinkIndexDef;  // the linking relation's columns
  std::vector<int> FLinkColumns;   // this relation's columns they give values to
  // The node reads through the index DefineLinks chose for the link.
  bool FLinkIndexed = false;
  // Reset found nothing to read (an empty link range); a fixed record was handed out.
  bool FEmpty = false;
  bool FFixedDone = false;
  std::unique_ptr<TVdbIndexRange> FRange;
  // Records matched in log mode (bit n-1 for record n); grows on demand.
  std::vector<bool> FVisitedRows;
};

// A join of two subtrees: every left row with every right row that satisfies the join.
// A link join (between a relation of each side, on column lists) matches rows whose link
// columns are equal; an ON condition must be TRUE (evaluated in a state of the node's own
// for each run, from Initialize on). Inner and cross joins are built; outer joins are
// refused when the plan is built.
class TVdbQueryOperatorNode final : public TVdbQueryExecNode {
 public:
  TVdbQueryOperatorNode(TVdbQueryExecutionPlan& plan, std::unique_ptr<TVdbQueryExecNode> left,
                        TVdbJoinType joinType, std::unique_ptr<TVdbQueryExecNode> right);
  ~TVdbQueryOperatorNode() override;

  // An equate link between relation leftRltnIdx (in the left subtree) and rightRltnIdx (in
  // the right one) on the column lists (numbers from 1).
  void SetLinkColumns(int leftRltnIdx, int rightRltnIdx, std::vector<int> leftColumns,
                      std::vector<int> rightColumns);
  // The ON condition (borrowed; null: none).
  void SetSearchCondition(TVdbContextCondition* condition) {
    FSearchCondition = TVdbRunCondition(condition);
  }
  TVdbQueryExecNode& Left() const { return *FLeftOperand; }
  TVdbQueryExecNode& Right() const { return *FRightOperand; }
  TVdbJoinType JoinType() const { return FOperator; }

  std::unique_ptr<TVdbQueryExecNode> Copy(TVdbQueryExecutionPlan& plan) const override;
  std::u16string GetExpressionText() const override;
  TVdbQueryRelationNode* FindRelation(int rltnIdx) override;
  bool CheckIndexesOpen() const override;
  void DefineLinks() override;
  void GetRltnIdxVector(std::vector<int>& slots) const override;
  int CalcRltnVectorIdx(int next) override;
  void Initialize() override;
  void Reset() override;
  void ToBot() override;
  bool FindNext(int cutRltnPos) override;

 private:
  bool NextRightMatch(int cutRltnPos);
  bool Matches();
  bool LinkColumnsEqual();
  bool KeepsLeftRows() const {
    return FOperator == tjtLeftOuterJoin || FOperator == tjtFullOuterJoin;
  }
  bool KeepsRightRows() const {
    return FOperator == tjtRightOuterJoin || FOperator == tjtFullOuterJoin;
  }
  // Hands out the right rows never matched, once the left side is done.
  bool NextUnmatchedRight();

  std::unique_ptr<TVdbQueryExecNode> FLeftOperand;
  TVdbJoinType FOperator;
  std::unique_ptr<TVdbQueryExecNode> FRightOperand;
  int FLeftRltnIdx = 0;
  int FRightRltnIdx = 0;
  std::vector<int> FLeftIndexDef;
  std::vector<int> FRightIndexDef;
  TVdbRunCondition FSearchCondition;
  bool FHasLeftRow = false;
  // The current left row has had a match.
  bool FLeftMatched = false;
};

}  // namespace vdb
