/*
 * Implements the subquery predicate node. Its left side is walked, rendered, compared, cloned and
 * prepared like any expression, while the subquery is rendered and compared through its own query
 * node. Evaluation is handed to the borrowed runner that the enclosing statement sets; the runner
 * answers from the left side's computed value, and the NOT flag is then applied in three-valued
 * logic. Prepare and Evaluate both raise 187 while no runner is set, so SetRunner must come before
 * either.
 */
#include "query/syntax/sql_subquery_comparison.h"

#include "query/syntax/sql_tree_support.h"
#include "storage/errors/engine_error.h"

namespace vdb {

TVdbSqlSubQueryComparison::TVdbSqlSubQueryComparison(TVdbComparisonOperator op,
                                                     std::unique_ptr<TVdbExpression> left,
                                                     TVdbSqlQuantifier quantifier,
                                                     std::unique_ptr<TVdbSqlQuery> subQuery)
    : TVdbBooleanFactor(op, std::move(left)),
      FQuantifier(quantifier),
      FSubQuery(std::move(subQuery)) {}

TVdbSqlSubQueryComparison::~TVdbSqlSubQueryComparison() = default;

// The subquery is a scope of its own: walks of the enclosing condition (aliases,
// aggregates, outer references) stop at it.
void TVdbSqlSubQueryComparison::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (Left() != nullptr) fn(*Left());
}

std::u16string TVdbSqlSubQueryComparison::SqlText() const {
  std::u16string text = IsNot() ? u"NOT " : u"";
  if (Left() != nullptr) text += Left()->SqlText() + u" ";
  text += SqlComparisonOperatorWord(Operator());
  // sqqNone adds no quantifier word, so only the operator word stands before the parenthesised
  // subquery.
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
  // The copy shares the same borrowed runner, so a clone can be evaluated without being set up
  // again; the runner has to outlive both.
  copy->FRunner = FRunner;
  return copy;
}

void TVdbSqlSubQueryComparison::Prepare(TVdbPrepareEnv& env) {
  if (FRunner == nullptr) VdbRaise(187, {u"sub-query in a condition"});
  // Only the left side is prepared; the subquery is left to the runner.
  if (Left() != nullptr) Left()->Prepare(env);
}

TVdbTruth TVdbSqlSubQueryComparison::Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  if (FRunner == nullptr) VdbRaise(187, {u"sub-query in a condition"});
  TVdbTruth truth;
  if (Left() != nullptr) {
    const TVdbDataValue& outer = Left()->Compute(state, tables);
    // The runner gets the outer value together with its type; without a left side (EXISTS) both
    // are passed as null.
    truth = FRunner->EvaluatePredicate(*this, &outer, Left()->DataType(), tables);
  } else {
    truth = FRunner->EvaluatePredicate(*this, nullptr, nullptr, tables);
  }
  // NOT keeps tvUnknown as it is and swaps the other two, e.g. a runner answer of tvTrue becomes
  // tvFalse.
  if (!IsNot() || truth == tvUnknown) return truth;
  return truth == tvTrue ? tvFalse : tvTrue;
}

}  // namespace vdb
