#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/query_services.h"
#include "query/binding/expression_context.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

class TVdbAccessorSet;

// A search condition in the query language over the tables of an accessor set: compiled
// once by Prepare, then evaluated for the accessors' current records any number of times.
// Used by filters, locates and marks of cursors.
//
// States: unprepared (after construction, Unprepare and a failed Prepare) and prepared.
// A condition whose source is empty is TRUE in either state. Evaluation only reads the
// prepared tree. The condition's own evaluations (Evaluate, EvaluateRecord) write into the
// one evaluation state made when it was prepared, so they serve one thread at a time; other
// runs over the same tree (an execution plan's) evaluate it with states of their own
// (NewState). The accessor set must outlive the condition.
class TVdbSqlCondition final : public TVdbContextCondition {
 public:
  TVdbSqlCondition(std::u16string source, TVdbAccessorSet& context);
  // From a tree parsed already (taken over); the source is its SQL text.
  TVdbSqlCondition(std::unique_ptr<TVdbSearchCondition> tree, TVdbAccessorSet& context);
  ~TVdbSqlCondition() override;

  // Parses (unless made from a tree), normalizes and prepares the condition with the
  // options. A text that does not parse raises ESqlParser with code 25 "Syntax error in
  // expression "%s"", whose argument is the parser's message and which keeps the row and
  // column; errors of preparation (44, 50, 144, ...) pass unchanged. The previous tree is
  // dropped first; after an error the condition is unprepared.
  void Prepare(TVdbPrepareOptions options) override { Prepare(options, nullptr); }
  // The same with the statement's parameter list (null: a parameter is refused with 50),
  // which FindBestIndexAndBounds also reads, and what supplies the columns of enclosing
  // queries (a subquery's outer references).
  void Prepare(TVdbPrepareOptions options, TVdbSqlVariableList* parameters,
               TVdbOuterReferenceResolver outerReferences = {});
  void Unprepare() override;
  // The aggregates of the condition (a HAVING condition) forget what they accumulated /
  // take in the accessors' current records.
  void ResetAggregations();
  void CalcAggregations();
  bool IsPrepared() const { return FSearchCondition != nullptr; }
  bool IsCompiled() const override { return IsPrepared(); }
  // Raises 7 "The search-condition is invalid: %s" when not prepared, and the errors of
  // evaluation (43, 161, 178, ...), all as EVdbEngine.
  TVdbTruth Evaluate(TVdbRltnIdxSet* decidedBy = nullptr) override;
  TVdbTruth EvaluateRecord(int rltnIdx, const uint8_t* record,
                           TVdbRltnIdxSet* decidedBy = nullptr) override;
  // As Evaluate, in the given state instead of the condition's own; raises 7 also for a
  // state not made for the tree as it is prepared now.
  TVdbTruth Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* decidedBy) const;
  // A state for another run over the prepared tree, reading the records of the condition's
  // accessors; one made before the condition was prepared again may not fit (Layout).
  TVdbEvalState NewState();
  // What a state of the tree as it is prepared now holds.
  const TVdbEvalLayout& Layout() const { return FLayout; }
  // The index of slot rltnIdx's table that can serve the condition, and the keys that
  // bound the scan; -1 for a scan in record-number order (also when not prepared).
  int FindBestIndexAndBounds(int rltnIdx, std::vector<uint8_t>& lowerKey,
                             std::vector<uint8_t>& upperKey) override;
  // Whether the index FindBestIndexAndBounds chose last is best read backwards.
  bool BestIndexReverse() const { return FReverse; }

  // The prepared tree (nullptr while unprepared).
  TVdbSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  TVdbAccessorContext& Environment() { return FEnvironment; }
  TVdbPrepareOptions Options() const { return FOptions; }

 private:
  TVdbAccessorContext FEnvironment;
  std::unique_ptr<TVdbSearchCondition> FGiven;
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
  // What a state of the prepared tree holds, and the state of the condition's own
  // evaluations (while prepared).
  TVdbEvalLayout FLayout;
  std::optional<TVdbEvalState> FState;
  TVdbPrepareOptions FOptions = 0;
  TVdbSqlVariableList* FParameters = nullptr;
  TVdbOuterReferenceResolver FOuterReferences;
  bool FReverse = false;
};

// A value expression in the query language over the tables of an accessor set. Like a
// condition, it computes in the one state made when it was prepared (one thread at a time),
// and other runs over its prepared tree in states of their own (NewState).
class TVdbSqlCalculation final : public TVdbContextCalculation {
 public:
  TVdbSqlCalculation(std::u16string source, TVdbAccessorSet& context);
  // From an expression parsed already (taken over); the source is its SQL text.
  TVdbSqlCalculation(std::unique_ptr<TVdbExpression> tree, TVdbAccessorSet& context);
  ~TVdbSqlCalculation() override;

  // Parses the source as one expression that must end the text, attaches the statement's
  // parameter list (may be null: then a parameter is refused with 50), and prepares it;
  // its type becomes the value type. Parser errors raise ESqlParser with their own code;
  // a value without a type raises 144.
  void Prepare(TVdbPrepareOptions options, TVdbSqlVariableList* parameters,
               TVdbOuterReferenceResolver outerReferences = {});
  void Prepare(TVdbPrepareOptions options) override { Prepare(options, nullptr); }
  void Unprepare();
  bool IsPrepared() const { return FExpression != nullptr; }
  const TVdbDataType* ValueType() const override { return FValueType; }
  // value receives a copy of the value (of ValueType()). 161 when not prepared.
  void Calculate(TVdbDataValue& value) override;
  // The aggregates of the expression (COUNT, SUM, ...) forget what they accumulated / take
  // in the accessors' current records; Calculate then gives their result. 161 when not
  // prepared.
  void ResetAggregations();
  void CalcAggregations();
  TVdbExpression* Expression() const { return FExpression.get(); }
  // A state for another run over the prepared expression, and what such a state holds.
  TVdbEvalState NewState();
  const TVdbEvalLayout& Layout() const { return FLayout; }

 private:
  TVdbAccessorContext FEnvironment;
  std::unique_ptr<TVdbExpression> FGiven;
  std::unique_ptr<TVdbExpression> FExpression;
  const TVdbDataType* FValueType = nullptr;
  TVdbEvalLayout FLayout;
  std::optional<TVdbEvalState> FState;
};

}  // namespace vdb
