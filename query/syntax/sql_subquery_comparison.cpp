#include "query/syntax/sql_subquery_comparison.h"

#include "query/syntax/sql_tree_support.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

std::u16string_view OperatorText(TVdbComparisonOperator op) {
  switch (op) {
    case tcoEqual:
      return u"=";
    case tcoUnequal:
      return u"<>";
    case tcoLess:
      return u"<";
    case tcoLessOrEqual:
      return u"<=";
    case tcoGreater:
      return u">";
    case tcoGreaterOrEqual:
      return u">=";
    case tcoIn:
      return u"IN";
    default:
      return u"EXISTS";
  }
}

}  // namespace

TVdbSqlSubQueryComparison::TVdbSqlSubQueryComparison(TVdbComparisonOperator op,
                                                     std::unique_ptr<TVdbExpression> left,
                                                     TVdbSqlQuantifier quantifier,
                                                     std::unique_ptr<TVdbSqlQuery> subQuery)
    : TVdbBooleanFactor(op, std::move(left)),
      FQuantifier(quantifier),
      FSubQuery(std::move(subQuery)) {}

TVdbSqlSubQueryComparison::~TVdbSqlSubQueryComparison() = default;

void TVdbSqlSubQueryComparison::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (Left() != nullptr) fn(*Left());
  fn(*FSubQuery);
}

std::u16string TVdbSqlSubQueryComparison::SqlText() const {
  std::u16string text = IsNot() ? u"NOT " : u"";
  if (Left() != nullptr) text += Left()->SqlText() + u" ";
  text += OperatorText(Operator());
  if (FQuantifier == sqqAll) text += u" ALL";
  if (FQuantifier == sqqAny) text += u" ANY";
  return text + u" (" + FSubQuery->SqlText() + u")";
}

bool TVdbSqlSubQueryComparison::IsSyntacticallyEqual(const TVdbBooleanFactor& other) const {
  const auto* comparison = dynamic_cast<const TVdbSqlSubQueryComparison*>(&other);
  return comparison != nullptr && IsNot() == comparison->IsNot() &&
         Operator() == comparison->Operator() && FQuantifier == comparison->FQuantifier &&
         SqlSameNode(Left(), comparison->Left()) &&
         FSubQuery->IsSyntacticallyEqual(*comparison->FSubQuery);
}

std::unique_ptr<TVdbBooleanFactor> TVdbSqlSubQueryComparison::Clone() const {
  auto copy = std::make_unique<TVdbSqlSubQueryComparison>(
      Operator(), Left() ? Left()->Clone() : nullptr, FQuantifier, FSubQuery->CloneQuery());
  CopyFlagsTo(*copy);
  return copy;
}

void TVdbSqlSubQueryComparison::Prepare(TVdbPrepareEnv& /*env*/) {
  VdbRaise(187, {u"sub-query in a condition"});
}

TVdbTruth TVdbSqlSubQueryComparison::Evaluate(TVdbRltnIdxSet* /*tables*/) {
  VdbRaise(187, {u"sub-query in a condition"});
}

}  // namespace vdb
