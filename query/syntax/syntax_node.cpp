/*
 * Walks syntax trees depth-first in pre-order, using an explicit stack instead of recursion, and
 * builds the tree-wide operations on that walk: rewriting column names qualified by an alias,
 * turning resolved columns into outer references, and resetting or accumulating aggregations. The
 * children come only from each node's ForEachChild, so a child a node leaves out there is skipped
 * by every one of these operations; a subquery predicate, for one, hands out only its left side.
 */
#include <vector>

#include "query/functions/sql_function.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

void TVdbSyntaxNode::TraverseDepthFirst(TVdbSyntaxNodeVisitor& visitor) {
  // One walk for both: the nodes below a node that may be changed may be changed too.
  VisitDepthFirst([&](const TVdbSyntaxNode& node) {
    visitor.PerformOperation(const_cast<TVdbSyntaxNode&>(node));
  });
}

void TVdbSyntaxNode::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
    auto* factor = dynamic_cast<TVdbSimpleFactor*>(&node);
    // Only column names qualified by exactly this alias change: with alias "e" and internal name
    // "T1", "e.salary" becomes "T1.salary".
    if (factor == nullptr || !factor->IsColumnName() || factor->Qualifier() != alias) return;
    factor->SetColumnNameOrLiteral(std::u16string(internalName) + u"." +
                                   std::u16string(factor->BareName()));
  });
  TraverseDepthFirst(visitor);
}

void TVdbSyntaxNode::ConvertColumnsToOuterRefs(
    const std::function<TVdbSqlVariable*(const TVdbSimpleFactor&)>& resolve) {
  TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
    auto* factor = dynamic_cast<TVdbSimpleFactor*>(&node);
    if (factor == nullptr || !factor->IsColumnName()) return;
    // resolve decides column by column; a null result leaves the column as it is.
    if (TVdbSqlVariable* variable = resolve(*factor)) factor->MakeOuterReference(*variable);
  });
  TraverseDepthFirst(visitor);
}

void TVdbSyntaxNode::VisitDepthFirst(const std::function<void(const TVdbSyntaxNode&)>& fn) const {
  std::vector<const TVdbSyntaxNode*> stack{this};
  std::vector<const TVdbSyntaxNode*> children;
  while (!stack.empty()) {
    const TVdbSyntaxNode* node = stack.back();
    stack.pop_back();
    // The node is handed out before its children are collected, so children that fn puts into this
    // node are the ones walked next.
    fn(*node);
    children.clear();
    // ForEachChild only hands the children out; nothing here changes them.
    const_cast<TVdbSyntaxNode*>(node)->ForEachChild(
        [&](TVdbSyntaxNode& child) { children.push_back(&child); });
    // Children are pushed in reverse so that the first one is popped first: for a node with
    // children a and b, the order is the node, a and its subtree, then b.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

void TVdbSyntaxNode::ResetAggregations(TVdbEvalState& state) const {
  VisitDepthFirst([&](const TVdbSyntaxNode& node) {
    if (const auto* function = dynamic_cast<const TVdbFunction*>(&node)) {
      function->ResetAggregation(state);
    }
  });
}

void TVdbSyntaxNode::CalcAggregations(TVdbEvalState& state) const {
  VisitDepthFirst([&](const TVdbSyntaxNode& node) {
    // Functions under a subquery predicate's subquery are not reached, since its ForEachChild
    // stops at the left side.
    if (const auto* function = dynamic_cast<const TVdbFunction*>(&node)) {
      function->CalcAggregation(state);
    }
  });
}

}  // namespace vdb
