/*
 * Runs an execution plan as nested loops over a tree of nodes. Relation leaves read one catalog
 * slot through the plan context's accessor: in record order, in bookmark order, through an index,
 * within a key range, or as one fixed record. Operator nodes pair each left row with the right
 * rows whose link columns are equal and whose ON condition is TRUE. A run calls Initialize, then
 * Reset before each pass, then FindNext until it answers false. An operator resets its right side
 * for every new left row, so link ranges follow the current left record. Outer joins keep
 * unmatched left rows by clearing the right side, and keep unmatched right rows by logging matched
 * records and replaying the rest once the left side is done.
 */
#include "query/execution/query_exec_node.h"

#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/relation/table_index.h"
#include "engine/relation/virtual_relation.h"
#include "query/execution/query_execution_plan.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

constexpr int kInvalidAccess = 87;
constexpr int32_t kNoRecord = -19;

TVdbAccessor* RequireAccessor(TVdbQueryExecutionPlan& plan, int rltnIdx) {
  TVdbAccessor* accessor = plan.Context().Get(rltnIdx);
  if (accessor == nullptr) VdbRaise(kInvalidAccess);
  return accessor;
}

// The record number of an accessor's move, or 0 when it ran off its order; raises its
// other errors.
int32_t Moved(const TVdbAccessor& accessor, int32_t result) {
  // A negative result counts as running off the order only when it is kNoRecord and the accessor
  // reports no error; e.g. 5 gives 5, kNoRecord with LastError 0 gives 0, and -3 with LastError 0
  // raises error 3.
  if (result >= 0 || (result == kNoRecord && accessor.LastError() == 0)) return std::max(result, 0);
  throw EVdbEngine(accessor.LastError() != 0 ? accessor.LastError() : -result,
                   accessor.LastErrorMessage());
}

void Require(const TVdbAccessor& accessor, int result) {
  // Any negative status raises; the accessor's own error code wins, and the negated status is the
  // fallback.
  if (result >= 0) return;
  throw EVdbEngine(accessor.LastError() != 0 ? accessor.LastError() : -result,
                   accessor.LastErrorMessage());
}

// The value of a column of the accessor's current record in the column's own type; false
// for null or no current record.
bool ColumnValue(TVdbAccessor& accessor, int columnNo, TVdbDataValue& value,
                 const TVdbDataType*& type) {
  const uint8_t* record = accessor.CurrentRecord();
  const TVdbColumnAccess columns = accessor.Relation().ColumnAccess();
  type = columns.Column(columnNo).GetDataType();
  // The record is checked first, so a node left with ToBot reads its columns as null.
  return record != nullptr && columns.GetValue(record, columnNo, value, *type);
}

}  // namespace

TVdbQueryExecNode::~TVdbQueryExecNode() = default;

// ---- Relation node ----------------------------------------------------------------------

TVdbQueryRelationNode::TVdbQueryRelationNode(TVdbQueryExecutionPlan& plan, int rltnIdx)
    : TVdbQueryExecNode(plan), FRltnIdx(rltnIdx), FAccessor(RequireAccessor(plan, rltnIdx)) {}

TVdbQueryRelationNode::~TVdbQueryRelationNode() = default;

bool TVdbQueryRelationNode::SetIndex(int indexNo) {
  // Only a node still in record order takes an index; bookmarks, or an index set by a filter, a
  // range or a link, are kept.
  if (FIndexNo != kRecordOrder) return false;
  FIndexNo = indexNo;
  return true;
}

bool TVdbQueryRelationNode::SetFilter(int indexNo, std::vector<uint8_t> firstIndexInfo,
                                      std::vector<uint8_t> lastIndexInfo) {
  // A filter may reuse the index already chosen (same number), but it never replaces another index
  // or an earlier filter.
  if ((FIndexNo != kRecordOrder && FIndexNo != indexNo) || !FFirstIndexInfo.empty() ||
      !FLastIndexInfo.empty()) {
    return false;
  }
  FIndexNo = indexNo;
  FFirstIndexInfo = std::move(firstIndexInfo);
  FLastIndexInfo = std::move(lastIndexInfo);
  return true;
}

bool TVdbQueryRelationNode::SetIndexRange(int indexNo, std::unique_ptr<TVdbIndexRange> range) {
  // A range is refused when the node already has an index, a range or a link.
  if (FIndexNo != kRecordOrder || FRange != nullptr || FLinkRltnIdx != 0) return false;
  FIndexNo = indexNo;
  FRange = std::move(range);
  return true;
}

bool TVdbQueryRelationNode::SetFixedRecord(int32_t recNo) {
  // A positive fixed record overrides every ordering: Reset then skips access and range setup, and
  // FindNext goes straight to that record.
  if (FFixedRecNo > 0) return false;
  FFixedRecNo = recNo;
  return true;
}

bool TVdbQueryRelationNode::SetLink(int linkRltnIdx, std::vector<int> linkColumns,
                                    std::vector<int> columns) {
  // Only the first link is kept; DefineLinks later picks an index for it.
  if (FLinkRltnIdx != 0) return false;
  FLinkRltnIdx = linkRltnIdx;
  FLinkIndexDef = std::move(linkColumns);
  FLinkColumns = std::move(columns);
  return true;
}

// Only configuration is copied, with the range copied deeply. Run state such as FRowNo, FEmpty,
// FFixedDone, the browse mode and the visited rows starts fresh, and the copy looks up its own
// accessor in the new plan's context.
std::unique_ptr<TVdbQueryExecNode> TVdbQueryRelationNode::Copy(TVdbQueryExecutionPlan& plan) const {
  auto copy = std::make_unique<TVdbQueryRelationNode>(plan, FRltnIdx);
  copy->FRltnVectorIdx = FRltnVectorIdx;
  copy->FIndexNo = FIndexNo;
  copy->FFirstIndexInfo = FFirstIndexInfo;
  copy->FLastIndexInfo = FLastIndexInfo;
  copy->FFixedRecNo = FFixedRecNo;
  copy->FLinkRltnIdx = FLinkRltnIdx;
  copy->FLinkIndexDef = FLinkIndexDef;
  copy->FLinkColumns = FLinkColumns;
  copy->FLinkIndexed = FLinkIndexed;
  if (FRange) copy->FRange = FRange->Copy();
  return copy;
}

std::u16string TVdbQueryRelationNode::GetExpressionText() const {
  TVdbBaseTable& table = FAccessor->Relation();
  std::u16string text = table.StdName();
  // An alias in the catalog slot names the node instead of the table.
  if (auto* alias =
          dynamic_cast<TVdbVirtualRelation*>(FQueryExecPlan.Catalog().GetRelation(FRltnIdx))) {
    text = alias->Name();
  }
  // Only real index numbers show a specification; record order (-1) and bookmarks (-2) print the
  // bare name.
  if (FIndexNo >= 0 && FIndexNo < table.IndexCount()) {
    const TVdbTableIndex& index = table.Index(FIndexNo);
    const auto def =
        TVdbTableIndex::SortDefinition(index.File().IndexDef(), index.Name(), table.Level());
    text += u"(" + def->CalcSpecification(table.ColumnDefs(), true, false, 0, false) + u")";
  }
  return text;
}

TVdbQueryRelationNode* TVdbQueryRelationNode::FindRelation(int rltnIdx) {
  return rltnIdx == FRltnIdx ? this : nullptr;
}

bool TVdbQueryRelationNode::CheckIndexesOpen() const {
  // Negative numbers (record order, bookmarks) need no index, so they always pass.
  return FIndexNo < 0 || FIndexNo < FAccessor->Relation().IndexCount();
}

// A link reads through the index whose leading columns are the link's columns, the one with
// the fewest columns when several are.
void TVdbQueryRelationNode::DefineLinks() {
  // This runs only for a linked node that has no index yet. Without a chosen index the node reads
  // every record, and the operator's link comparison filters them.
  if (FLinkRltnIdx == 0 || FIndexNo != kRecordOrder) return;
  const TVdbBaseTable& table = FAccessor->Relation();
  size_t best = SIZE_MAX;
  for (int i = 0; i < table.IndexCount(); ++i) {
    const std::vector<TVdbIndexPart>& parts = table.Index(i).File().IndexDef().Parts;
    // Indexes shorter than the link, or not shorter than the best found, are skipped, so ties keep
    // the lower index number; e.g. link columns {2,3} with index 0 on (2,3,5) and index 1 on (2,3)
    // end on index 1.
    if (parts.size() < FLinkColumns.size() || parts.size() >= best) continue;
    const bool leading =
        std::equal(FLinkColumns.begin(), FLinkColumns.end(), parts.begin(),
                   [](int column, const TVdbIndexPart& part) { return part.ColumnNo == column; });
    if (leading) {
      FIndexNo = i;
      best = parts.size();
      FLinkIndexed = true;
    }
  }
}

void TVdbQueryRelationNode::GetRltnIdxVector(std::vector<int>& slots) const {
  slots.push_back(FRltnIdx);
}

int TVdbQueryRelationNode::CalcRltnVectorIdx(int next) {
  FRltnVectorIdx = next;
  return next + 1;
}

void TVdbQueryRelationNode::Initialize() {
  FRowNo = 0;
  FFixedDone = false;
}

bool TVdbQueryRelationNode::SetLinkRange() {
  TVdbAccessor* link = FQueryExecPlan.GetAccessor(FLinkRltnIdx);
  if (link == nullptr) return false;
  TVdbBaseTable& table = FAccessor->Relation();
  // A scratch record of this table gets the linking record's values in its link columns. A lower
  // and an upper key over the first `items` parts of the chosen index, which are those columns,
  // become the accessor's range.
  std::vector<uint8_t> bounds(static_cast<size_t>(table.RecordSize()));
  if (table.InitRecord(bounds.data(), false) < 0) {
    throw EVdbEngine(table.LastError(), table.LastErrorMessage());
  }
  const TVdbColumnAccess target = table.ColumnAccess();
  for (size_t i = 0; i < FLinkColumns.size(); ++i) {
    TVdbDataValue value;
    const TVdbDataType* type = nullptr;
    // A null value or no current linking record gives false; Reset then marks the node empty, so a
    // null link never matches.
    if (!ColumnValue(*link, FLinkIndexDef[i], value, type)) return false;
    try {
      target.SetValue(bounds.data(), FLinkColumns[i], value, *type);
    } catch (const std::exception&) {
      // A value the column cannot hold equals none of its values.
      return false;
    }
  }
  const int items = static_cast<int>(FLinkColumns.size());
  std::vector<uint8_t> lower;
  std::vector<uint8_t> upper;
  Require(*FAccessor, FAccessor->MakeRangeKey(FIndexNo, bounds.data(), items, false, lower));
  Require(*FAccessor, FAccessor->MakeRangeKey(FIndexNo, bounds.data(), items, true, upper));
  Require(*FAccessor, FAccessor->SetRange(lower, upper));
  return true;
}

void TVdbQueryRelationNode::Reset() {
  FRowNo = 0;
  FFixedDone = false;
  FEmpty = false;
  // A fixed-record node leaves its access and range untouched.
  if (FFixedRecNo > 0) return;
  // Outer mode reads plain record-number order with no range, so every unvisited record can be
  // reached.
  if (FBrowseMode == qbmOuter) {
    Require(*FAccessor, FAccessor->SetAccess(tatRecordNo));
  } else if (FIndexNo >= 0) {
    Require(*FAccessor, FAccessor->SetAccess(tatIndex, FIndexNo));
  } else {
    Require(*FAccessor, FAccessor->SetAccess(FIndexNo == kBookmarks ? tatBookmarks : tatRecordNo));
  }
  // The previous reset's range is dropped before a new one is set; in outer mode none is set.
  FAccessor->ClearRange();
  if (FBrowseMode != qbmOuter) {
    // Preference order: explicit filter keys, then the computed range, then the link range. FEmpty
    // makes FindNext fail without moving.
    if (!FFirstIndexInfo.empty() || !FLastIndexInfo.empty()) {
      Require(*FAccessor, FAccessor->SetRange(FFirstIndexInfo, FLastIndexInfo));
    } else if (FRange) {
      std::vector<uint8_t> lower;
      std::vector<uint8_t> upper;
      FEmpty = !FRange->Compute(lower, upper);
      if (!FEmpty) Require(*FAccessor, FAccessor->SetRange(lower, upper));
    } else if (FLinkIndexed) {
      FEmpty = !SetLinkRange();
    }
  }
  FAccessor->ToBoT();
}

void TVdbQueryRelationNode::ToBot() {
  // The node switches to record order before leaving its record; the next Reset chooses the access
  // again.
  Require(*FAccessor, FAccessor->SetAccess(tatRecordNo));
  FAccessor->ToBoT();
}

bool TVdbQueryRelationNode::FindNext(int cutRltnPos) {
  if (FBrowseMode == qbmOuter) {
    // Every record in record-number order that log mode never marked.
    for (;;) {
      const int32_t recNo = Moved(*FAccessor, FAccessor->Next());
      if (recNo <= 0) return false;
      if (Visited(recNo)) continue;
      FRowNo = recNo;
      return true;
    }
  }
  // A relation placed after the cut fails at once so the relation at the cut moves on; e.g. with
  // cut 1, a node numbered 2 answers false.
  if (cutRltnPos < FRltnVectorIdx) return false;
  int32_t recNo = 0;
  if (FFixedRecNo > 0) {
    // A fixed record is handed out at most once per Reset; a GotoRecord that runs off gives 0,
    // which means no row.
    if (FFixedDone) return false;
    FFixedDone = true;
    recNo = Moved(*FAccessor, FAccessor->GotoRecord(FFixedRecNo));
  } else if (!FEmpty) {
    recNo = Moved(*FAccessor, FAccessor->Next());
  }
  if (recNo <= 0) return false;
  FRowNo = recNo;
  return true;
}

void TVdbQueryRelationNode::SwitchMode(TVdbQueryBrowseMode mode) {
  // Entering log mode forgets earlier marks; entering outer mode resets the node, so the scan
  // restarts in record order without a range.
  if (mode == qbmLog) FVisitedRows.clear();
  FBrowseMode = mode;
  if (mode == qbmOuter) Reset();
}

void TVdbQueryRelationNode::MarkVisited() {
  const int32_t recNo = FAccessor->RecordNo();
  // Record n sets bit n-1; record numbers below 1 are ignored.
  if (recNo < 1) return;
  const auto bit = static_cast<size_t>(recNo - 1);
  // Starts with room for a million records and doubles when a record lies beyond.
  if (bit >= FVisitedRows.size()) {
    // E.g. an empty vector and record 5 grow to 1,000,000 bits; 1,000,000 bits and record
    // 1,000,001 grow to 2,000,000.
    FVisitedRows.resize(std::max<size_t>({1000000, bit + 1, FVisitedRows.size() * 2}), false);
  }
  FVisitedRows[bit] = true;
}

bool TVdbQueryRelationNode::Visited(int32_t recNo) const {
  const auto bit = static_cast<size_t>(recNo - 1);
  // Records below 1, or beyond the grown vector, count as not visited.
  return recNo >= 1 && bit < FVisitedRows.size() && FVisitedRows[bit];
}

// ---- Operator node ----------------------------------------------------------------------

TVdbQueryOperatorNode::TVdbQueryOperatorNode(TVdbQueryExecutionPlan& plan,
                                             std::unique_ptr<TVdbQueryExecNode> left,
                                             TVdbJoinType joinType,
                                             std::unique_ptr<TVdbQueryExecNode> right)
    : TVdbQueryExecNode(plan),
      FLeftOperand(std::move(left)),
      FOperator(joinType),
      FRightOperand(std::move(right)) {}

// Operands go first.
TVdbQueryOperatorNode::~TVdbQueryOperatorNode() {
  FRightOperand.reset();
  FLeftOperand.reset();
}

void TVdbQueryOperatorNode::SetLinkColumns(int leftRltnIdx, int rightRltnIdx,
                                           std::vector<int> leftColumns,
                                           std::vector<int> rightColumns) {
  FLeftRltnIdx = leftRltnIdx;
  FRightRltnIdx = rightRltnIdx;
  FLeftIndexDef = std::move(leftColumns);
  FRightIndexDef = std::move(rightColumns);
}

// The copy borrows the same ON condition object and gets copies of both operand subtrees for plan.
std::unique_ptr<TVdbQueryExecNode> TVdbQueryOperatorNode::Copy(TVdbQueryExecutionPlan& plan) const {
  auto copy = std::make_unique<TVdbQueryOperatorNode>(plan, FLeftOperand->Copy(plan), FOperator,
                                                      FRightOperand->Copy(plan));
  copy->FRltnVectorIdx = FRltnVectorIdx;
  copy->SetLinkColumns(FLeftRltnIdx, FRightRltnIdx, FLeftIndexDef, FRightIndexDef);
  copy->SetSearchCondition(FSearchCondition.Condition());
  return copy;
}

std::u16string TVdbQueryOperatorNode::GetExpressionText() const {
  std::u16string_view join;
  // Cross and unspecified joins add no separator; e.g. an inner join of A and B prints "A\r\nIJ
  // B", while a cross join prints "AB".
  switch (FOperator) {
    case tjtInnerJoin:
      join = u"\r\nIJ ";
      break;
    case tjtLeftOuterJoin:
      join = u"\r\nLJ ";
      break;
    case tjtRightOuterJoin:
      join = u"\r\nRJ ";
      break;
    case tjtFullOuterJoin:
      join = u"\r\nFJ ";
      break;
    case tjtNone:
    case tjtCrossJoin:
      break;
  }
  return FLeftOperand->GetExpressionText() + std::u16string(join) +
         FRightOperand->GetExpressionText();
}

TVdbQueryRelationNode* TVdbQueryOperatorNode::FindRelation(int rltnIdx) {
  TVdbQueryRelationNode* found = FLeftOperand->FindRelation(rltnIdx);
  // The left subtree is searched first.
  return found != nullptr ? found : FRightOperand->FindRelation(rltnIdx);
}

bool TVdbQueryOperatorNode::CheckIndexesOpen() const {
  return FLeftOperand->CheckIndexesOpen() && FRightOperand->CheckIndexesOpen();
}

void TVdbQueryOperatorNode::DefineLinks() {
  if (FLeftRltnIdx != 0) {
    // The link is handed to the right relation before the recursion, so that relation's
    // DefineLinks already sees it and can pick an index.
    if (TVdbQueryRelationNode* right = FRightOperand->FindRelation(FRightRltnIdx)) {
      right->SetLink(FLeftRltnIdx, FLeftIndexDef, FRightIndexDef);
    }
  }
  FLeftOperand->DefineLinks();
  FRightOperand->DefineLinks();
}

void TVdbQueryOperatorNode::GetRltnIdxVector(std::vector<int>& slots) const {
  FLeftOperand->GetRltnIdxVector(slots);
  FRightOperand->GetRltnIdxVector(slots);
}

// The operator shares the number of its leftmost relation; e.g. (A join B) join C numbered from 0
// gives both operators 0, A 0, B 1, C 2, and returns 3.
int TVdbQueryOperatorNode::CalcRltnVectorIdx(int next) {
  FRltnVectorIdx = next;
  return FRightOperand->CalcRltnVectorIdx(FLeftOperand->CalcRltnVectorIdx(next));
}

void TVdbQueryOperatorNode::Initialize() {
  FRowNo = 0;
  FHasLeftRow = false;
  // Each run starts a fresh evaluation state for the ON condition. The right side is not reset
  // here; FindNext resets it for each left row.
  FSearchCondition.StartRun();
  FLeftOperand->Initialize();
  FRightOperand->Initialize();
}

void TVdbQueryOperatorNode::Reset() {
  FRowNo = 0;
  FHasLeftRow = false;
  FLeftMatched = false;
  // Only the left side is reset here. When right rows must be kept, log mode starts the pass with
  // an empty visited set.
  FRightOperand->SwitchMode(KeepsRightRows() ? qbmLog : qbmNormal);
  FLeftOperand->Reset();
}

void TVdbQueryOperatorNode::ToBot() {
  // Both sides leave their rows, so every column under this node reads as nothing.
  FHasLeftRow = false;
  FLeftOperand->ToBot();
  FRightOperand->ToBot();
}

bool TVdbQueryOperatorNode::LinkColumnsEqual() {
  // No link means every pair goes straight to the ON condition. A null on either side, or no
  // current record, fails the link.
  if (FLeftRltnIdx == 0) return true;
  TVdbAccessor* left = FQueryExecPlan.GetAccessor(FLeftRltnIdx);
  TVdbAccessor* right = FQueryExecPlan.GetAccessor(FRightRltnIdx);
  if (left == nullptr || right == nullptr) return false;
  for (size_t i = 0; i < FLeftIndexDef.size(); ++i) {
    TVdbDataValue leftValue;
    TVdbDataValue rightValue;
    const TVdbDataType* leftType = nullptr;
    const TVdbDataType* rightType = nullptr;
    if (!ColumnValue(*left, FLeftIndexDef[i], leftValue, leftType) ||
        !ColumnValue(*right, FRightIndexDef[i], rightValue, rightType)) {
      return false;
    }
    // Compared as the right (linked) column compares: its collation decides.
    if (TVdbDataType::Compare(rightValue, leftValue, *rightType, *leftType) != vcrEqual) {
      return false;
    }
  }
  return true;
}

bool TVdbQueryOperatorNode::Matches() {
  if (!LinkColumnsEqual()) return false;
  // The ON condition must be TRUE; FALSE and unknown both reject the pair.
  return FSearchCondition.Condition() == nullptr || FSearchCondition.Evaluate(nullptr) == tvTrue;
}

bool TVdbQueryOperatorNode::NextRightMatch(int cutRltnPos) {
  // Only the first FindNext on the right side carries the cut; later ones search in full.
  for (int cut = cutRltnPos; FRightOperand->FindNext(cut); cut = kVdbNoCut) {
    if (Matches()) return true;
  }
  return false;
}

bool TVdbQueryOperatorNode::NextUnmatchedRight() {
  if (!FRightOperand->FindNext(kVdbNoCut)) return false;
  // Each unmatched right row counts as a row of this node.
  ++FRowNo;
  return true;
}

// The cut applies to the first step only: once the relation it names has moved on, the
// others are searched in full again.
bool TVdbQueryOperatorNode::FindNext(int cutRltnPos) {
  // Once the right side is in outer mode, the left side is exhausted and only unmatched right rows
  // remain.
  if (FRightOperand->BrowseMode() == qbmOuter) return NextUnmatchedRight();
  int cut = cutRltnPos;
  // The current left row's scan of the right side continues first.
  if (FHasLeftRow && NextRightMatch(cut)) {
    FLeftMatched = true;
    // When right rows must be kept, the matched right record is logged so the outer pass skips it.
    if (KeepsRightRows()) static_cast<TVdbQueryRelationNode&>(*FRightOperand).MarkVisited();
    ++FRowNo;
    return true;
  }
  for (;; cut = kVdbNoCut) {
    if (!FLeftOperand->FindNext(cut)) {
      FHasLeftRow = false;
      if (!KeepsRightRows()) return false;
      // The left side is done: the right rows that never matched, beside no left row.
      FRightOperand->SwitchMode(qbmOuter);
      // The left side leaves its row, so its columns read as nothing beside the unmatched right
      // rows.
      FLeftOperand->ToBot();
      return NextUnmatchedRight();
    }
    FHasLeftRow = true;
    FLeftMatched = false;
    // The right side is reset for each new left row, so link and index ranges follow the new left
    // record.
    FRightOperand->Reset();
    if (NextRightMatch(kVdbNoCut)) {
      FLeftMatched = true;
      if (KeepsRightRows()) static_cast<TVdbQueryRelationNode&>(*FRightOperand).MarkVisited();
      ++FRowNo;
      return true;
    }
    if (KeepsLeftRows()) {
      // A left row without a match, once, beside no right row.
      FRightOperand->ToBot();
      // Clearing FHasLeftRow makes the next call advance the left side instead of rescanning the
      // right side.
      FHasLeftRow = false;
      ++FRowNo;
      return true;
    }
  }
}

}  // namespace vdb
