#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "query/syntax/sql_commands.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

// How a comparison with a subquery is quantified.
enum TVdbSqlQuantifier : uint8_t {
  sqqNone,  // x = (query), EXISTS (query), x IN (query)
  sqqAll,   // x op ALL (query)
  sqqAny,   // x op ANY (query), x op SOME (query)
};

// A predicate over the rows of a subquery: EXISTS (query) (operator tcoExists, no left
// side), x IN (query) (tcoIn), and x op [ALL | ANY | SOME] (query) for the six comparison
// operators. The subquery's parent command is set by the statement that holds it.
class TVdbSqlSubQueryComparison final : public TVdbBooleanFactor {
 public:
  TVdbSqlSubQueryComparison(TVdbComparisonOperator op, std::unique_ptr<TVdbExpression> left,
                            TVdbSqlQuantifier quantifier, std::unique_ptr<TVdbSqlQuery> subQuery);
  ~TVdbSqlSubQueryComparison() override;

  TVdbSqlQuantifier Quantifier() const { return FQuantifier; }
  bool IsAll() const { return FQuantifier == sqqAll; }
  TVdbSqlQuery& SubQuery() const { return *FSubQuery; }

  bool IsSubQueryPredicate() const override { return true; }
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbBooleanFactor& other) const override;
  std::unique_ptr<TVdbBooleanFactor> Clone() const override;
  // Subqueries are prepared and evaluated by the statement that runs them; preparing one
  // as part of a lone condition is refused with 187.
  void Prepare(TVdbPrepareEnv& env) override;
  TVdbTruth Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;

 private:
  TVdbSqlQuantifier FQuantifier;
  std::unique_ptr<TVdbSqlQuery> FSubQuery;
};

}  // namespace vdb
