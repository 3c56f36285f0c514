/*
 * Builds a tree of relation and join nodes on a stack and then finds its rows one at a time.
 * AddRelation pushes a leaf, AddOperator pops two nodes and pushes their join, and EndBuild takes
 * the single node left as the tree and records the order of its relations. Initialize, then Reset,
 * restart the conditions and the tree. FindNext then asks the tree for rows until one satisfies
 * the search condition or filter. The per-relation setters reach a relation node through
 * FindRelation, so they only work after EndBuild.
 */
#include "query/execution/query_execution_plan.h"

#include <algorithm>

#include "engine/cursor/accessor_set.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

constexpr int kUnknownError = 52;

// Every build failure goes through here, with the text as the one message argument.
[[noreturn]] void RaisePlanError(std::u16string_view text) {
  VdbRaise(kUnknownError, {text});
}

// True when the subtree under node holds the relation node of this slot.
bool HasRelation(TVdbQueryExecNode& node, int rltnIdx) {
  return node.FindRelation(rltnIdx) != nullptr;
}

}  // namespace

TVdbQueryExecutionPlan::TVdbQueryExecutionPlan(TVdbCatalog& catalog) : FCatalog(catalog) {}

TVdbQueryExecutionPlan::~TVdbQueryExecutionPlan() = default;

// The conditions are wrapped in fresh run states through the setters rather than having their run
// state copied. The context pointer is shared with the original.
std::unique_ptr<TVdbQueryExecutionPlan> TVdbQueryExecutionPlan::CreateCopy() const {
  auto copy = std::make_unique<TVdbQueryExecutionPlan>(FCatalog);
  copy->FContext = FContext;
  copy->SetSearchCondition(FSearchCondition.Condition());
  copy->SetFilter(FFilter.Condition());
  copy->FOnNeedOuterReferences = FOnNeedOuterReferences;
  copy->FRltnIdxVector = FRltnIdxVector;
  // The tree copy is handed the new plan, not this one.
  if (FRelationTree) copy->FRelationTree = FRelationTree->Copy(*copy);
  return copy;
}

// ---- Building ----

void TVdbQueryExecutionPlan::BeginBuild(TVdbAccessorSet& context) {
  // Dropping the old tree, stack and order lets a plan be built again from scratch.
  FContext = &context;
  FRelationTree.reset();
  FBuildingStack.clear();
  FRltnIdxVector.clear();
}

void TVdbQueryExecutionPlan::AddRelation(int rltnIdx) {
  FBuildingStack.push_back(std::make_unique<TVdbQueryRelationNode>(*this, rltnIdx));
}

void TVdbQueryExecutionPlan::AddOperator(TVdbJoinType joinType,
                                         TVdbContextCondition* searchCondition) {
  // A join needs two operands on the stack.
  if (FBuildingStack.size() < 2) RaisePlanError(u"Invalid plan");
  if ((joinType == tjtRightOuterJoin || joinType == tjtFullOuterJoin) &&
      dynamic_cast<TVdbQueryRelationNode*>(FBuildingStack.back().get()) == nullptr) {
    VdbRaise(187, {u"RIGHT or FULL OUTER JOIN of a joined table"});
  }
  // The right operand is popped first because it was pushed last; the left one lies beneath it.
  std::unique_ptr<TVdbQueryExecNode> right = std::move(FBuildingStack.back());
  FBuildingStack.pop_back();
  std::unique_ptr<TVdbQueryExecNode> left = std::move(FBuildingStack.back());
  FBuildingStack.pop_back();
  auto node =
      std::make_unique<TVdbQueryOperatorNode>(*this, std::move(left), joinType, std::move(right));
  node->SetSearchCondition(searchCondition);
  FBuildingStack.push_back(std::move(node));
}

void TVdbQueryExecutionPlan::AddOperator(TVdbJoinType joinType, int leftRltnIdx, int rightRltnIdx,
                                         std::vector<int> leftColumns,
                                         std::vector<int> rightColumns,
                                         TVdbContextCondition* searchCondition) {
  if (FBuildingStack.size() < 2) RaisePlanError(u"Invalid plan");
  // The operands are only looked at here; the other AddOperator pops them.
  TVdbQueryExecNode& left = *FBuildingStack[FBuildingStack.size() - 2];
  TVdbQueryExecNode& right = *FBuildingStack.back();
  // Example: Recept is pushed, then Hozzavalo, and the call names (Hozzavalo, Recept). The first
  // test fails and the reversed one passes, so the slots and their column lists are swapped and
  // leftRltnIdx becomes Recept.
  if (!HasRelation(left, leftRltnIdx) || !HasRelation(right, rightRltnIdx)) {
    if (!HasRelation(left, rightRltnIdx) || !HasRelation(right, leftRltnIdx)) {
      RaisePlanError(u"Invalid link");
    }
    std::swap(leftRltnIdx, rightRltnIdx);
    std::swap(leftColumns, rightColumns);
  }
  // Columns pair up one to one, so the lists must have equal, non-zero length.
  if (leftColumns.size() != rightColumns.size() || leftColumns.empty()) {
    RaisePlanError(u"Invalid link");
  }
  // The operator node just pushed is now on top, which is what makes the cast below valid.
  AddOperator(joinType, searchCondition);
  static_cast<TVdbQueryOperatorNode&>(*FBuildingStack.back())
      .SetLinkColumns(leftRltnIdx, rightRltnIdx, std::move(leftColumns), std::move(rightColumns));
}

void TVdbQueryExecutionPlan::EndBuild() {
  // For example, two AddRelation calls with no AddOperator leave two nodes and fail here.
  if (FBuildingStack.size() != 1) RaisePlanError(u"Invalid plan");
  FRelationTree = std::move(FBuildingStack.back());
  FBuildingStack.clear();
  FRltnIdxVector.clear();
  FRelationTree->GetRltnIdxVector(FRltnIdxVector);
  // Numbers the relation nodes by plan position, starting from 0.
  FRelationTree->CalcRltnVectorIdx(0);
  if (!FRelationTree->CheckIndexesOpen()) RaisePlanError(u"Could not open indexes.");
}

void TVdbQueryExecutionPlan::InitFromRelation(TVdbAccessorSet& context, int rltnIdx) {
  BeginBuild(context);
  AddRelation(rltnIdx);
  EndBuild();
}

// ---- Settings handed to the relation nodes ----

bool TVdbQueryExecutionPlan::SetFixedRecord(int rltnIdx, int32_t recNo) {
  // Before EndBuild there is no tree, so every setter returns false.
  TVdbQueryRelationNode* node = FRelationTree ? FRelationTree->FindRelation(rltnIdx) : nullptr;
  return node != nullptr && node->SetFixedRecord(recNo);
}

bool TVdbQueryExecutionPlan::SetFilter(int rltnIdx, int indexNo,
                                       std::vector<uint8_t> firstIndexInfo,
                                       std::vector<uint8_t> lastIndexInfo) {
  TVdbQueryRelationNode* node = FRelationTree ? FRelationTree->FindRelation(rltnIdx) : nullptr;
  return node != nullptr &&
         node->SetFilter(indexNo, std::move(firstIndexInfo), std::move(lastIndexInfo));
}

bool TVdbQueryExecutionPlan::SetIndexRange(int rltnIdx, int indexNo,
                                           std::unique_ptr<TVdbIndexRange> range) {
  TVdbQueryRelationNode* node = FRelationTree ? FRelationTree->FindRelation(rltnIdx) : nullptr;
  return node != nullptr && node->SetIndexRange(indexNo, std::move(range));
}

bool TVdbQueryExecutionPlan::SetIndex(int rltnIdx, int indexNo) {
  TVdbQueryRelationNode* node = FRelationTree ? FRelationTree->FindRelation(rltnIdx) : nullptr;
  return node != nullptr && node->SetIndex(indexNo);
}

bool TVdbQueryExecutionPlan::HasLink(int rltnIdx) {
  TVdbQueryRelationNode* node = FRelationTree ? FRelationTree->FindRelation(rltnIdx) : nullptr;
  return node != nullptr && node->HasLink();
}

// ---- Finding rows ----

void TVdbQueryExecutionPlan::Initialize() {
  // Must come before Reset and FindNext. It zeroes the row counter, restarts both conditions,
  // defines the links and checks the indexes again.
  if (!FRelationTree) RaisePlanError(u"Invalid plan");
  FRowAccessCount = 0;
  FSearchCondition.StartRun();
  FFilter.StartRun();
  FRelationTree->DefineLinks();
  if (!FRelationTree->CheckIndexesOpen()) RaisePlanError(u"Could not open indexes.");
  FRelationTree->Initialize();
}

// Assumes a built tree. The tree is initialized again before it is reset.
void TVdbQueryExecutionPlan::Reset() {
  FSearchCondition.StartRun();
  FFilter.StartRun();
  FRelationTree->Initialize();
  FRelationTree->Reset();
}

bool TVdbQueryExecutionPlan::FindNext() {
  // The first step of a call uses no cut.
  int cut = kVdbNoCut;
  for (;;) {
    if (!FRelationTree->FindNext(cut)) return false;
    ++FRowAccessCount;
    if (FOnNeedOuterReferences) FOnNeedOuterReferences();
    // A search condition takes precedence; the filter is used only when there is none.
    TVdbRunCondition& condition =
        FSearchCondition.Condition() != nullptr ? FSearchCondition : FFilter;
    if (condition.Condition() == nullptr) return true;
    TVdbRltnIdxSet decidedBy;
    if (condition.Evaluate(&decidedBy) == tvTrue) return true;
    // The latest relation that decided the failure moves on; those after it do not.
    cut = 0;
    for (const int rltnIdx : decidedBy) cut = std::max(cut, GetRltnPos(rltnIdx));
  }
}

// Returns -1 for a position outside the recorded order.
int TVdbQueryExecutionPlan::GetRltnIdx(int index) const {
  return index >= 0 && index < static_cast<int>(FRltnIdxVector.size())
             ? FRltnIdxVector[static_cast<size_t>(index)]
             : -1;
}

int TVdbQueryExecutionPlan::GetRltnPos(int rltnIdx) const {
  const auto found = std::find(FRltnIdxVector.begin(), FRltnIdxVector.end(), rltnIdx);
  return found == FRltnIdxVector.end() ? -1 : static_cast<int>(found - FRltnIdxVector.begin());
}

// Null before BeginBuild has set a context.
TVdbAccessor* TVdbQueryExecutionPlan::GetAccessor(int rltnIdx) const {
  return FContext != nullptr ? FContext->Get(rltnIdx) : nullptr;
}

std::u16string TVdbQueryExecutionPlan::GetExpressionText() const {
  return FRelationTree ? FRelationTree->GetExpressionText() : std::u16string();
}

}  // namespace vdb
