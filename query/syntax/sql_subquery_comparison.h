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

class TVdbSqlSubQueryComparison;

// What runs the subquery of a predicate once its statement has set it up, and answers the
// predicate for the current records (borrowed by the predicate and its copies).
class TVdbSubQueryRunner {
 public:
  virtual ~TVdbSubQueryRunner() = default;
  // outer: the value of the predicate's left side (nullptr for EXISTS) of type outerType.
  // tables receives the slots of the enclosing queries' tables whose values decided it.
  virtual TVdbTruth EvaluatePredicate(const TVdbSqlSubQueryComparison& predicate,
                                      const TVdbDataValue* outer, const TVdbDataType* outerType,
                                      TVdbRltnIdxSet* tables) = 0;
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
  // x = (query) without a quantifier is x IN (query).
  void MakeIn() { SetOperator(tcoIn); }
  TVdbSubQueryRunner* Runner() const { return FRunner; }
  void SetRunner(TVdbSubQueryRunner* runner) { FRunner = runner; }

  bool IsSubQueryPredicate() const override { return true; }
  // The left side only: the subquery is a scope of its own, walked through SubQuery().
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbBooleanFactor& other) const override;
  std::unique_ptr<TVdbBooleanFactor> Clone() const override;
  // Prepares the left side; a predicate without a runner (one outside a statement) is
  // refused with 187.
  void Prepare(TVdbPrepareEnv& env) override;
  TVdbTruth Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;

 private:
  TVdbSqlQuantifier FQuantifier;
  std::unique_ptr<TVdbSqlQuery> FSubQuery;
  TVdbSubQueryRunner* FRunner = nullptr;
};

}  // namespace vdb
