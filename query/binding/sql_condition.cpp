/*
 * Compiles and evaluates query-language conditions and calculations over an accessor set's current
 * records. Prepare turns the source, or a clone of a tree given at construction, into a prepared
 * tree, keeps the layout that preparation produced and builds the object's own evaluation state
 * from that layout; Unprepare drops all three. Evaluation, aggregation and calculation run in that
 * state and raise an error while nothing is prepared. FindBestIndexAndBounds reuses the options,
 * parameters and outer-reference resolver saved by the last Prepare, so index choice sees the same
 * environment the tree was prepared in.
 */
#include "query/binding/sql_condition.h"

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor_set.h"
#include "query/binding/index_choice.h"
#include "query/parser/sql_parser.h"
#include "query/syntax/evaluation_errors.h"

namespace vdb {

namespace {

// Builds a fresh preparation environment for each call; the decimal character is read from the
// context's catalog, and the parser gets the same character when local formats are allowed.
TVdbPrepareEnv MakeEnv(TVdbAccessorContext& context, TVdbPrepareOptions options,
                       TVdbSqlVariableList* variables, TVdbOuterReferenceResolver outer = {}) {
  TVdbPrepareEnv env;
  env.Context = &context;
  env.Variables = variables;
  env.OuterReferences = std::move(outer);
  env.Options = options;
  env.DecimalChar = context.Accessors().Catalog().GetDecimalChar();
  return env;
}

}  // namespace

// ---- TVdbSqlCondition -------------------------------------------------------------------

TVdbSqlCondition::TVdbSqlCondition(std::u16string source, TVdbAccessorSet& context)
    : TVdbContextCondition(std::move(source), tesVelmoraSQL, context), FEnvironment(context) {}

// The source text is read from the tree before the tree is moved into FGiven; the base is
// initialized first, so tree is still valid there.
TVdbSqlCondition::TVdbSqlCondition(std::unique_ptr<TVdbSearchCondition> tree,
                                   TVdbAccessorSet& context)
    : TVdbContextCondition(tree->SqlText(), tesVelmoraSQL, context),
      FEnvironment(context),
      FGiven(std::move(tree)) {}

TVdbSqlCondition::~TVdbSqlCondition() = default;

void TVdbSqlCondition::Prepare(TVdbPrepareOptions options, TVdbSqlVariableList* parameters,
                               TVdbOuterReferenceResolver outerReferences) {
  // Dropping the old tree first means that an exception anywhere below leaves the condition
  // unprepared rather than holding the previous tree.
  Unprepare();
  FOptions = options;
  FParameters = parameters;
  FOuterReferences = std::move(outerReferences);
  // The options, parameters and resolver are stored even here; an empty source stays unprepared,
  // and Evaluate answers tvTrue for it without a tree.
  if (GetSource().empty()) return;
  TVdbPrepareEnv env = MakeEnv(FEnvironment, options, parameters, FOuterReferences);
  std::unique_ptr<TVdbSearchCondition> tree;
  if (FGiven) {
    // FGiven is kept and only cloned, so each Prepare starts again from the tree given at
    // construction.
    tree = FGiven->Clone();
  } else {
    TSqlParser parser(GetSource());
    parser.SetAllowLocalFormats((options & tpoLocalFormats) != 0, env.DecimalChar);
    try {
      tree = parser.ParseCondition();
      parser.ParseEnd();
    } catch (const ESqlParser& error) {
      // Only parser errors are rewrapped: code 25 carries the parser's message as its argument and
      // keeps the parser's position.
      throw ESqlParser(25, VdbEngineMessage(25, {error.Message()}), error.Place());
    }
  }
  tree->Normalize();
  // Preparation fills env.Layout, which is read after this step; its errors are raised as engine
  // errors.
  VdbAsEngineErrors([&] { tree->Prepare(env); });
  // Members are set only once preparation has succeeded; FLayout must be assigned before FState is
  // built from it.
  FSearchCondition = std::move(tree);
  FLayout = env.Layout;
  FState.emplace(FLayout, &FEnvironment);
}

void TVdbSqlCondition::Unprepare() {
  FState.reset();
  FLayout = {};
  FSearchCondition.reset();
}

void TVdbSqlCondition::ResetAggregations() {
  if (!FSearchCondition) VdbRaise(7, {GetSource()});
  FSearchCondition->ResetAggregations(*FState);
}

void TVdbSqlCondition::CalcAggregations() {
  if (!FSearchCondition) VdbRaise(7, {GetSource()});
  VdbAsEngineErrors([&] { FSearchCondition->CalcAggregations(*FState); });
}

TVdbTruth TVdbSqlCondition::Evaluate(TVdbRltnIdxSet* decidedBy) {
  // The empty-source check comes first, so an empty condition is TRUE even while unprepared.
  if (GetSource().empty()) return tvTrue;
  if (!FSearchCondition) VdbRaise(7, {GetSource()});
  return VdbAsEngineErrors([&] { return FSearchCondition->Evaluate(*FState, decidedBy); });
}

TVdbTruth TVdbSqlCondition::Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* decidedBy) const {
  if (GetSource().empty()) return tvTrue;
  // A state made for an earlier preparation fails Fits and raises 7, just like an unprepared
  // condition.
  if (!FSearchCondition || !state.Fits(FLayout)) VdbRaise(7, {GetSource()});
  return VdbAsEngineErrors([&] { return FSearchCondition->Evaluate(state, decidedBy); });
}

TVdbEvalState TVdbSqlCondition::NewState() {
  return TVdbEvalState(FLayout, &FEnvironment);
}

TVdbTruth TVdbSqlCondition::EvaluateRecord(int rltnIdx, const uint8_t* record,
                                           TVdbRltnIdxSet* decidedBy) {
  // The candidate record is installed for slot rltnIdx only for this evaluation; the destructor of
  // clear resets it to slot 0 and null, also when Evaluate throws.
  FEnvironment.SetCandidate(rltnIdx, record);
  struct TClear {
    TVdbAccessorContext& Context;
    ~TClear() { Context.SetCandidate(0, nullptr); }
  } clear{FEnvironment};
  return Evaluate(decidedBy);
}

int TVdbSqlCondition::FindBestIndexAndBounds(int rltnIdx, std::vector<uint8_t>& lowerKey,
                                             std::vector<uint8_t>& upperKey) {
  // Reset first, so that BestIndexReverse reads false after any -1 return, including the early
  // one.
  FReverse = false;
  TVdbBaseTable* table = FEnvironment.Table(rltnIdx);
  if (!FSearchCondition || table == nullptr) return -1;
  TVdbPrepareEnv env = MakeEnv(FEnvironment, FOptions, FParameters, FOuterReferences);
  TVdbIndexChoice choice(*FSearchCondition, rltnIdx, *table, env);
  return VdbAsEngineErrors([&] {
    // The other tables' current records are no bound for a scan that starts afresh.
    choice.KeepJoinsWith({});
    const int indexNo = choice.FindBestIndex(FReverse);
    // The keys are written only when an index was chosen; on -1 the caller's vectors are left as
    // they were.
    if (indexNo >= 0) choice.CalculateIndexBounds(indexNo, lowerKey, upperKey);
    return indexNo;
  });
}

// ---- TVdbSqlCalculation -----------------------------------------------------------------

TVdbSqlCalculation::TVdbSqlCalculation(std::u16string source, TVdbAccessorSet& context)
    : TVdbContextCalculation(std::move(source), tesVelmoraSQL), FEnvironment(context) {}

TVdbSqlCalculation::TVdbSqlCalculation(std::unique_ptr<TVdbExpression> tree,
                                       TVdbAccessorSet& context)
    : TVdbContextCalculation(tree->SqlText(), tesVelmoraSQL),
      FEnvironment(context),
      FGiven(std::move(tree)) {}

TVdbSqlCalculation::~TVdbSqlCalculation() = default;

void TVdbSqlCalculation::Prepare(TVdbPrepareOptions options, TVdbSqlVariableList* parameters,
                                 TVdbOuterReferenceResolver outerReferences) {
  Unprepare();
  // Unlike the condition, nothing here is saved for later, parser errors keep their own code, and
  // the tree is not normalized.
  TVdbPrepareEnv env = MakeEnv(FEnvironment, options, parameters, std::move(outerReferences));
  std::unique_ptr<TVdbExpression> expression;
  if (FGiven) {
    expression = FGiven->Clone();
  } else {
    TSqlParser parser(GetSource());
    parser.SetAllowLocalFormats((options & tpoLocalFormats) != 0, env.DecimalChar);
    parser.InitParsing();
    expression = parser.ParseExpression();
    parser.ParseEnd();
  }
  VdbAsEngineErrors([&] { expression->Prepare(env); });
  // Checked after preparation and before any member is set, so a typeless expression leaves the
  // calculation unprepared.
  if (expression->DataType() == nullptr) VdbRaise(144, {expression->SqlText()});
  FValueType = expression->DataType();
  FExpression = std::move(expression);
  FLayout = env.Layout;
  FState.emplace(FLayout, &FEnvironment);
}

void TVdbSqlCalculation::Unprepare() {
  FState.reset();
  FLayout = {};
  FExpression.reset();
  FValueType = nullptr;
}

void TVdbSqlCalculation::Calculate(TVdbDataValue& value) {
  if (!FExpression) VdbRaise(161, {GetSource()});
  VdbAsEngineErrors([&] {
    const TVdbDataValue& result = FExpression->Compute(*FState, nullptr);
    // value is released first unless it is a reference, then given the result in the prepared
    // value type.
    if (!value.IsReference()) value.Release();
    FValueType->Assign(value, result);
  });
}

void TVdbSqlCalculation::ResetAggregations() {
  if (!FExpression) VdbRaise(161, {GetSource()});
  FExpression->ResetAggregations(*FState);
}

void TVdbSqlCalculation::CalcAggregations() {
  if (!FExpression) VdbRaise(161, {GetSource()});
  VdbAsEngineErrors([&] { FExpression->CalcAggregations(*FState); });
}

TVdbEvalState TVdbSqlCalculation::NewState() {
  return TVdbEvalState(FLayout, &FEnvironment);
}

}  // namespace vdb
