/*
 * Compiles expressions and check conditions against a list of column definitions and evaluates
 * them on raw records, and exposes these and the accessor-based compilers through one process-wide
 * services object. Each compiled object owns a columns context, a prepared tree and an evaluation
 * state built from the layout that preparation produced. Evaluation points the context at the
 * record, computes, and points it back at null. Clone copies the context, clones the tree and
 * prepares it again, so the copy shares no state with the original. The services object chooses by
 * syntax and gives nullptr for any syntax other than tesVelmoraSQL.
 */
#include "query/binding/sql_query_services.h"

#include "engine/catalog/services.h"
#include "query/binding/sql_condition.h"
#include "query/parser/sql_parser.h"
#include "query/syntax/evaluation_errors.h"

namespace vdb {

namespace {

// Prepares the tree over the columns; answers what a state of the tree holds.
template <typename Tree>
TVdbEvalLayout PrepareOverColumns(Tree& tree, TVdbColumnsContext& context) {
  // Only the context is set; every other field stays as a default-constructed environment holds
  // it.
  TVdbPrepareEnv env;
  env.Context = &context;
  VdbAsEngineErrors([&] { tree.Prepare(env); });
  // The layout is read after Prepare has filled it, and the caller builds the evaluation state
  // from it.
  return env.Layout;
}

std::unique_ptr<TVdbExpression> ParseExpressionText(std::u16string_view source) {
  TSqlParser parser{std::u16string(source)};
  // Parser errors here are not rewrapped and keep the parser's own code, whereas
  // ParseConditionText turns them into 25.
  parser.InitParsing();
  std::unique_ptr<TVdbExpression> expression = parser.ParseExpression();
  parser.ParseEnd();
  return expression;
}

std::unique_ptr<TVdbSearchCondition> ParseConditionText(std::u16string_view source) {
  TSqlParser parser{std::u16string(source)};
  // ParseEnd refuses text left after the condition, and Normalize runs inside the try as well.
  try {
    std::unique_ptr<TVdbSearchCondition> condition = parser.ParseCondition();
    parser.ParseEnd();
    condition->Normalize();
    return condition;
  } catch (const ESqlParser& error) {
    // The same wrapping as TVdbSqlCondition::Prepare: code 25 with the parser's message as its
    // argument and the original position.
    throw ESqlParser(25, VdbEngineMessage(25, {error.Message()}), error.Place());
  }
}

}  // namespace

// ---- TVdbSqlRecordCalculation ------------------------------------------------------------

TVdbSqlRecordCalculation::TVdbSqlRecordCalculation(std::u16string source,
                                                   std::unique_ptr<TVdbColumnsContext> context,
                                                   std::unique_ptr<TVdbExpression> expression,
                                                   const TVdbEvalLayout& layout)
    : TVdbCalculation(std::move(source), tesVelmoraSQL, expression->DataType()),
      FContext(std::move(context)),
      FExpression(std::move(expression)),
      FState(std::make_unique<TVdbEvalState>(layout, FContext.get())) {}

TVdbSqlRecordCalculation::~TVdbSqlRecordCalculation() = default;

std::unique_ptr<TVdbSqlRecordCalculation> TVdbSqlRecordCalculation::Compile(
    std::u16string_view source, const TVdbColumnDefs& columns) {
  // FState is built in the constructor from FContext.get(), which works because FContext is
  // declared, and so initialized, before FState; the base reads expression->DataType() before the
  // expression is moved.
  auto context = std::make_unique<TVdbColumnsContext>(columns);
  std::unique_ptr<TVdbExpression> expression = ParseExpressionText(source);
  const TVdbEvalLayout layout = PrepareOverColumns(*expression, *context);
  // The base takes its result type from DataType(), so a typeless expression is refused with 144
  // before any object exists.
  if (expression->DataType() == nullptr) VdbRaise(144, {expression->SqlText()});
  return std::unique_ptr<TVdbSqlRecordCalculation>(new TVdbSqlRecordCalculation(
      std::u16string(source), std::move(context), std::move(expression), layout));
}

bool TVdbSqlRecordCalculation::IsSame(const TVdbCalculation& other) const {
  // Any other kind of calculation gives a null cast and so compares unequal.
  const auto* o = dynamic_cast<const TVdbSqlRecordCalculation*>(&other);
  return o != nullptr && FExpression->IsSyntacticallyEqual(*o->FExpression);
}

std::unique_ptr<TVdbCalculation> TVdbSqlRecordCalculation::Clone() const {
  // The copied context and the re-prepared clone give the new object its own layout and state.
  auto context = std::make_unique<TVdbColumnsContext>(*FContext);
  std::unique_ptr<TVdbExpression> expression = FExpression->Clone();
  const TVdbEvalLayout layout = PrepareOverColumns(*expression, *context);
  return std::unique_ptr<TVdbSqlRecordCalculation>(
      new TVdbSqlRecordCalculation(GetSource(), std::move(context), std::move(expression), layout));
}

void TVdbSqlRecordCalculation::CalculateRecord(const uint8_t* record, TVdbDataValue& value) const {
  // The record can be reached through the context only during this computation; it is set back to
  // null afterwards.
  FContext->SetRecord(record);
  VdbAsEngineErrors([&] {
    const TVdbDataValue& result = FExpression->Compute(*FState, nullptr);
    // A value that is not a reference is released before the result is assigned into it.
    if (!value.IsReference()) value.Release();
    GetResultType()->Assign(value, result);
  });
  FContext->SetRecord(nullptr);
}

// ---- TVdbSqlRecordCondition ----------------------------------------------------------------

TVdbSqlRecordCondition::TVdbSqlRecordCondition(std::u16string source,
                                               std::unique_ptr<TVdbColumnsContext> context,
                                               std::unique_ptr<TVdbSearchCondition> condition,
                                               const TVdbEvalLayout& layout)
    : TVdbCondition(std::move(source), tesVelmoraSQL),
      FContext(std::move(context)),
      FCondition(std::move(condition)),
      FState(std::make_unique<TVdbEvalState>(layout, FContext.get())) {}

TVdbSqlRecordCondition::~TVdbSqlRecordCondition() = default;

std::unique_ptr<TVdbSqlRecordCondition> TVdbSqlRecordCondition::Compile(
    std::u16string_view source, const TVdbColumnDefs& columns) {
  auto context = std::make_unique<TVdbColumnsContext>(columns);
  // Parse failures arrive here already as code 25; unlike a calculation, no 144 check follows
  // preparation.
  std::unique_ptr<TVdbSearchCondition> condition = ParseConditionText(source);
  const TVdbEvalLayout layout = PrepareOverColumns(*condition, *context);
  return std::unique_ptr<TVdbSqlRecordCondition>(new TVdbSqlRecordCondition(
      std::u16string(source), std::move(context), std::move(condition), layout));
}

std::unique_ptr<TVdbCondition> TVdbSqlRecordCondition::Clone() const {
  auto context = std::make_unique<TVdbColumnsContext>(*FContext);
  std::unique_ptr<TVdbSearchCondition> condition = FCondition->Clone();
  const TVdbEvalLayout layout = PrepareOverColumns(*condition, *context);
  return std::unique_ptr<TVdbSqlRecordCondition>(
      new TVdbSqlRecordCondition(GetSource(), std::move(context), std::move(condition), layout));
}

TVdbTruth TVdbSqlRecordCondition::EvaluateRecord(const uint8_t* record) const {
  // The record is installed only for this evaluation, and the context points at null again once
  // the truth is taken.
  FContext->SetRecord(record);
  const TVdbTruth truth = VdbAsEngineErrors([&] { return FCondition->Evaluate(*FState, nullptr); });
  FContext->SetRecord(nullptr);
  return truth;
}

bool TVdbSqlRecordCondition::RejectsRecord(const uint8_t* record) const {
  // Only tvFalse rejects; any other truth value lets the record pass.
  return EvaluateRecord(record) == tvFalse;
}

// ---- TVdbSqlQueryServices -----------------------------------------------------------------

TVdbSqlQueryServices& TVdbSqlQueryServices::Instance() {
  // A function-local static is created once on first use, even when the first calls come at the
  // same time.
  static TVdbSqlQueryServices instance;
  return instance;
}

void TVdbSqlQueryServices::Install(TVdbServices& services) {
  // Both factory pointers refer to the same instance, which implements both interfaces.
  services.SetQueryServices(&Instance());
  services.SetExpressionFactory(&Instance());
}

std::unique_ptr<TVdbContextCondition> TVdbSqlQueryServices::CreateCondition(
    std::u16string_view source, TVdbExpressionSyntax syntax, TVdbAccessorSet& context) {
  // Any syntax other than tesVelmoraSQL gives nullptr rather than an error.
  if (syntax != tesVelmoraSQL) return nullptr;
  return std::make_unique<TVdbSqlCondition>(std::u16string(source), context);
}

std::unique_ptr<TVdbContextCalculation> TVdbSqlQueryServices::CreateCalculation(
    std::u16string_view source, TVdbExpressionSyntax syntax, TVdbAccessorSet& context) {
  if (syntax != tesVelmoraSQL) return nullptr;
  return std::make_unique<TVdbSqlCalculation>(std::u16string(source), context);
}

std::unique_ptr<TVdbCalculation> TVdbSqlQueryServices::CreateCalculation(
    std::u16string_view source, TVdbExpressionSyntax syntax, int16_t,
    const TVdbColumnDefs& columns) {
  // The level argument is not read; only the syntax decides whether anything is compiled.
  if (syntax != tesVelmoraSQL) return nullptr;
  return TVdbSqlRecordCalculation::Compile(source, columns);
}

std::unique_ptr<TVdbCondition> TVdbSqlQueryServices::CreateCondition(
    std::u16string_view source, TVdbExpressionSyntax syntax, int16_t,
    const TVdbColumnDefs& columns) {
  if (syntax != tesVelmoraSQL) return nullptr;
  return TVdbSqlRecordCondition::Compile(source, columns);
}

}  // namespace vdb
