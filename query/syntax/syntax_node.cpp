#include <vector>

#include "query/functions/sql_function.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

void TVdbSyntaxNode::TraverseDepthFirst(TVdbSyntaxNodeVisitor& visitor) {
  std::vector<TVdbSyntaxNode*> stack{this};
  std::vector<TVdbSyntaxNode*> children;
  while (!stack.empty()) {
    TVdbSyntaxNode* node = stack.back();
    stack.pop_back();
    visitor.PerformOperation(*node);
    children.clear();
    node->ForEachChild([&](TVdbSyntaxNode& child) { children.push_back(&child); });
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

void TVdbSyntaxNode::ReplaceAlias(std::u16string_view alias, std::u16string_view internalName) {
  TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
    auto* factor = dynamic_cast<TVdbSimpleFactor*>(&node);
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
    if (TVdbSqlVariable* variable = resolve(*factor)) factor->MakeOuterReference(*variable);
  });
  TraverseDepthFirst(visitor);
}

void TVdbSyntaxNode::ResetAggregations() {
  TVdbSyntaxNodeLambdaVisitor visitor([](TVdbSyntaxNode& node) {
    if (auto* function = dynamic_cast<TVdbFunction*>(&node)) function->ResetAggregation();
  });
  TraverseDepthFirst(visitor);
}

void TVdbSyntaxNode::CalcAggregations() {
  TVdbSyntaxNodeLambdaVisitor visitor([](TVdbSyntaxNode& node) {
    if (auto* function = dynamic_cast<TVdbFunction*>(&node)) function->CalcAggregation();
  });
  TraverseDepthFirst(visitor);
}

}  // namespace vdb
