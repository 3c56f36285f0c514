// Operands: literals, columns, parameters, outer references, parenthesised expressions,
// function calls and CASE.
#include <algorithm>

#include "engine/types/date_time_text.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"
#include "query/functions/sql_function.h"
#include "query/syntax/evaluation_errors.h"
#include "query/syntax/sql_literal.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

// ---- TVdbFactor -------------------------------------------------------------------------

std::u16string TVdbFactor::SqlText() const {
  // Only the text keeps a plus sign; Prepare and Compute give it no effect.
  switch (FSign) {
    case sfsMinus:
      return u"-" + OperandText();
    case sfsPlus:
      return u"+" + OperandText();
    case sfsNone:
      break;
  }
  return OperandText();
}

// Only a minus sign on an operand whose type is known and not dtUnknown adds a step: it gets its
// type's unary-minus result type and a slot of its own. When that type has no unary minus, error
// 42 is raised with the factor's text.
void TVdbFactor::Prepare(TVdbPrepareEnv& env, TVdbExpression* reference) {
  PrepareOperand(env, reference);
  FDataType = FOperandType;
  if (FSign != sfsMinus || FOperandType == nullptr || FOperandType->GetColumnType() == dtUnknown) {
    return;
  }
  FDataType = FOperandType->GetResultDataType(duoMinus);
  if (FDataType == nullptr) VdbRaise(42, {SqlText()});
  FSignSlot = env.Layout.TakeValues();
}

const TVdbDataValue& TVdbFactor::Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const TVdbDataValue& value = ComputeOperand(state, tables);
  // Mirrors Prepare: unsigned, plus-signed and dtUnknown operands return the operand's value
  // itself.
  if (FSign != sfsMinus || FOperandType->GetColumnType() == dtUnknown) return value;
  // The negated value goes into the factor's own slot, because writing into the operand's value
  // would change a literal's prepared value or a variable's value.
  TVdbDataValue& result = state.Value(FSignSlot);
  result.Release();
  VdbGuardArithmetic(*this,
                     [&] { FOperandType->CalculateWith(duoMinus, value, result, *FDataType); });
  return result;
}

// ---- TVdbSimpleFactor ----------------------------------------------------------------------

TVdbSimpleFactor::TVdbSimpleFactor(TVdbSimpleFactorType type, std::u16string name) : FType(type) {
  // A parameter keeps its name in a field of its own; a column name and a literal's text share one
  // field.
  if (type == sftParameter) {
    FParameterName = std::move(name);
  } else {
    FColumnNameOrLiteral = std::move(name);
  }
}

TVdbSimpleFactor::TVdbSimpleFactor(std::unique_ptr<TVdbExpression> expression)
    : FType(sftExpression), FExpression(std::move(expression)) {}

TVdbSimpleFactor::TVdbSimpleFactor(std::unique_ptr<TVdbFunction> function)
    : FType(sftFunction), FSqlFunction(std::move(function)) {}

TVdbSimpleFactor::~TVdbSimpleFactor() = default;

std::unique_ptr<TVdbSimpleFactor> TVdbSimpleFactor::Literal(std::u16string text,
                                                            int16_t columnType) {
  // The column type code tells SqlReadLiteral how to read the text when the factor is prepared.
  std::unique_ptr<TVdbSimpleFactor> factor(new TVdbSimpleFactor());
  factor->FType = sftLiteral;
  factor->FColumnNameOrLiteral = std::move(text);
  factor->FLiteralColumnType = columnType;
  return factor;
}

std::unique_ptr<TVdbSimpleFactor> TVdbSimpleFactor::Literal(const TVdbDataValue& value,
                                                            const TVdbDataType& type) {
  // A null value becomes the text NULL with type code dtUnknown and no kept value. Any other value
  // keeps its text for SqlText, plus the value itself, which PrepareLiteral then uses instead of
  // reading the text back.
  std::u16string text = type.IsNull(value) ? u"NULL" : type.ConvertToString(value);
  auto factor =
      Literal(std::move(text), type.IsNull(value) ? int16_t{dtUnknown} : type.GetColumnType());
  if (!type.IsNull(value)) {
    factor->FGivenType = &type;
    type.Assign(factor->FGivenValue, value);
  }
  return factor;
}

// Everything before the last dot: "s.t.c" gives "s.t", and a name with no dot gives an empty
// qualifier.
std::u16string_view TVdbSimpleFactor::Qualifier() const {
  const size_t dot = FColumnNameOrLiteral.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string_view()
                                     : std::u16string_view(FColumnNameOrLiteral).substr(0, dot);
}

// Everything after the last dot: "s.t.c" gives "c"; a name with no dot is returned whole.
std::u16string_view TVdbSimpleFactor::BareName() const {
  const size_t dot = FColumnNameOrLiteral.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string_view(FColumnNameOrLiteral)
                                     : std::u16string_view(FColumnNameOrLiteral).substr(dot + 1);
}

// From here on the factor prints as the variable's name and reads through VariableValue, using the
// scratch slot it took as a column.
void TVdbSimpleFactor::MakeOuterReference(TVdbSqlVariable& variable) {
  FType = sftOuterReference;
  FVariable = &variable;
}

// Drops the kept value, so the next Prepare reads the new text.
void TVdbSimpleFactor::ReplaceLiteralText(std::u16string text) {
  FColumnNameOrLiteral = std::move(text);
  FGivenType = nullptr;
  FGivenValue.Release();
}

// A function call is aggregated when it, or any function inside its arguments, is an aggregate; a
// parenthesised expression is aggregated when any function within it is. Other operands never are.
bool TVdbSimpleFactor::IsAggregated() const {
  if (FType == sftFunction) {
    bool aggregated = FSqlFunction->IsAggregate();
    for (const auto& argument : FSqlFunction->Arguments()) {
      TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
        if (auto* function = dynamic_cast<TVdbFunction*>(&node)) {
          aggregated = aggregated || function->IsAggregate();
        }
      });
      argument->TraverseDepthFirst(visitor);
    }
    return aggregated;
  }
  if (FType == sftExpression) {
    bool aggregated = false;
    TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
      if (auto* function = dynamic_cast<TVdbFunction*>(&node)) {
        aggregated = aggregated || function->IsAggregate();
      }
    });
    FExpression->TraverseDepthFirst(visitor);
    return aggregated;
  }
  return false;
}

// Literals and parameters are constant; a function call is constant only when it is not an
// aggregate and every argument is constant. Columns and outer references are not constant.
bool TVdbSimpleFactor::IsConstant() const {
  switch (FType) {
    case sftLiteral:
    case sftParameter:
      return true;
    case sftExpression:
      return FExpression->IsConstant();
    case sftFunction: {
      if (FSqlFunction->IsAggregate()) return false;
      for (const auto& argument : FSqlFunction->Arguments()) {
        if (!argument->IsConstant()) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Only a parenthesised expression and a function call have a child node.
void TVdbSimpleFactor::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (FExpression) fn(*FExpression);
  if (FSqlFunction) fn(*FSqlFunction);
}

// Examples: the column t.a prints as "[t.a]" and the parameter p as ":p"; a literal is rendered
// again from its text and type code.
std::u16string TVdbSimpleFactor::OperandText() const {
  switch (FType) {
    case sftColumn:
      return u"[" + FColumnNameOrLiteral + u"]";
    case sftParameter:
      return u":" + FParameterName;
    case sftOuterReference:
      return FVariable != nullptr ? FVariable->Name() : FColumnNameOrLiteral;
    case sftExpression:
      return u"(" + FExpression->SqlText() + u")";
    case sftFunction:
      return FSqlFunction->SqlText();
    case sftLiteral:
      return SqlLiteralText(FColumnNameOrLiteral, FLiteralColumnType);
    case sftUnknown:
      break;
  }
  // An unknown operand prints its raw text.
  return FColumnNameOrLiteral;
}

// Both must be simple factors of the same kind and sign. Names are compared with
// kx::SameTextAscii, literals by exact text and type code, and outer references by the variable
// they point to.
bool TVdbSimpleFactor::IsSyntacticallyEqual(const TVdbFactor& other) const {
  const auto* o = dynamic_cast<const TVdbSimpleFactor*>(&other);
  if (o == nullptr || o->FType != FType || !SameSign(*o)) return false;
  switch (FType) {
    case sftColumn:
      return kx::SameTextAscii(FColumnNameOrLiteral, o->FColumnNameOrLiteral);
    case sftParameter:
      return kx::SameTextAscii(FParameterName, o->FParameterName);
    case sftOuterReference:
      return FVariable == o->FVariable;
    case sftLiteral:
      return FLiteralColumnType == o->FLiteralColumnType &&
             FColumnNameOrLiteral == o->FColumnNameOrLiteral;
    case sftExpression:
      return FExpression->IsSyntacticallyEqual(*o->FExpression);
    case sftFunction:
      return FSqlFunction->IsSyntacticallyEqual(*o->FSqlFunction);
    case sftUnknown:
      break;
  }
  return false;
}

// Copies only the parsed form and any kept literal value. Slots, the found column and the
// literal's prepared value are not copied, so the copy must be prepared before it is computed.
std::unique_ptr<TVdbFactor> TVdbSimpleFactor::Clone() const {
  std::unique_ptr<TVdbSimpleFactor> copy(new TVdbSimpleFactor());
  copy->FType = FType;
  copy->FSign = FSign;
  copy->FColumnNameOrLiteral = FColumnNameOrLiteral;
  copy->FLiteralColumnType = FLiteralColumnType;
  copy->FParameterName = FParameterName;
  copy->FVariable = FVariable;
  if (FGivenType != nullptr) {
    copy->FGivenType = FGivenType;
    FGivenType->Assign(copy->FGivenValue, FGivenValue);
  }
  if (FExpression) copy->FExpression = FExpression->Clone();
  if (FSqlFunction) copy->FSqlFunction = FSqlFunction->Clone();
  return copy;
}

// ---- preparing operands ----

void TVdbSimpleFactor::PrepareOperand(TVdbPrepareEnv& env, TVdbExpression* reference) {
  // Columns, parameters and outer references each take one scratch slot for the value they
  // produce. A literal needs none, because its prepared value lives in the factor. Nested
  // expressions and functions are prepared without a reference, and an unknown operand raises
  // error 144.
  switch (FType) {
    case sftLiteral:
      PrepareLiteral(reference);
      return;
    case sftColumn:
      FScratchSlot = env.Layout.TakeValues();
      PrepareColumn(env);
      return;
    case sftParameter:
      FScratchSlot = env.Layout.TakeValues();
      PrepareParameter(env, reference);
      return;
    case sftOuterReference:
      FScratchSlot = env.Layout.TakeValues();
      FOperandType = FVariable->DataType();
      return;
    case sftExpression:
      FExpression->Prepare(env);
      FOperandType = FExpression->DataType();
      return;
    case sftFunction:
      FSqlFunction->Prepare(env);
      FOperandType = FSqlFunction->ResultType();
      return;
    case sftUnknown:
      break;
  }
  VdbRaise(144, {SqlText()});
}

void TVdbSimpleFactor::PrepareLiteral(TVdbExpression* reference) {
  // The natural value comes from the kept value when there is one; otherwise the text is read by
  // its type code.
  TVdbDataValue natural;
  const TVdbDataType* naturalType = nullptr;
  if (FGivenType != nullptr) {
    naturalType = FGivenType;
    FGivenType->Assign(natural, FGivenValue);
  } else {
    SqlReadLiteral(FColumnNameOrLiteral, FLiteralColumnType, natural, naturalType);
  }
  const TVdbSimpleFactor* column = reference != nullptr ? reference->SingleColumn() : nullptr;
  const TVdbDataType* target = naturalType;
  // Next to a lone column of known type, SqlLiteralTargetType picks the type the literal takes,
  // and any conversion to it is done here once rather than at each evaluation.
  if (column != nullptr && reference->DataType() != nullptr) {
    target = SqlLiteralTargetType(*reference->DataType(), *naturalType, FColumnNameOrLiteral);
  }
  // Released before it is filled, so a repeated Prepare does not keep the old value.
  FLiteralValue.Release();
  if (target == naturalType) {
    naturalType->Assign(FLiteralValue, natural);
  } else {
    SqlConvertLiteral(natural, *naturalType, FLiteralValue, *target, FColumnNameOrLiteral);
  }
  FOperandType = target;
}

void TVdbSimpleFactor::PrepareColumn(TVdbPrepareEnv& env) {
  const std::u16string_view qualifier = Qualifier();
  const std::u16string_view name = BareName();
  bool found = false;
  if (env.Context != nullptr) {
    // A delimited name with a dot inside may be a column name of its own.
    found = env.Context->FindColumn({}, FColumnNameOrLiteral, FColumn) ||
            (!qualifier.empty() && env.Context->FindColumn(qualifier, name, FColumn));
  }
  // When the name is not a column in reach, it is looked up through the OuterReferences callback.
  // If that finds nothing too, error 50 is raised with the name.
  if (!found) {
    TVdbSqlVariable* variable =
        env.OuterReferences ? env.OuterReferences(qualifier, name) : nullptr;
    if (variable == nullptr) VdbRaise(50, {FColumnNameOrLiteral});
    MakeOuterReference(*variable);
    FOperandType = variable->DataType();
    return;
  }
  FOperandType = FColumn.DataType;
  const int16_t code = FOperandType->GetColumnType();
  // Memo and wide memo columns are read whole through the context; all other columns are
  // referenced in the record.
  FLargeValue = code == dtMemo || code == dtWideMemo;
}

void TVdbSimpleFactor::PrepareParameter(TVdbPrepareEnv& env, TVdbExpression* reference) {
  // Raises error 50 with the parameter's name when the environment has no variables.
  if (env.Variables == nullptr) VdbRaise(50, {FParameterName});
  // The same name used twice shares one variable.
  FVariable = &env.Variables->FindOrAdd(FParameterName);
  FOperandType = FVariable->DataType();
  const TVdbSimpleFactor* column = reference != nullptr ? reference->SingleColumn() : nullptr;
  // Compared with a lone column of known type, the parameter takes that column's type, and a
  // variable with no type yet is given it. VariableValue then converts the variable's value
  // whenever the two types differ.
  if (column != nullptr && reference->DataType() != nullptr) {
    FOperandType = reference->DataType();
    if (FVariable->DataType() == nullptr) FVariable->SetDataType(FOperandType);
  }
}

// ---- computing operands ----

const TVdbDataValue& TVdbSimpleFactor::ComputeOperand(TVdbEvalState& state,
                                                      TVdbRltnIdxSet* tables) const {
  switch (FType) {
    case sftLiteral:
      return FLiteralValue;
    case sftColumn:
      return ColumnValue(state, tables);
    case sftParameter:
    case sftOuterReference:
      return VariableValue(state);
    case sftExpression:
      return FExpression->Compute(state, tables);
    case sftFunction:
      return FSqlFunction->Compute(state, tables);
    case sftUnknown:
      break;
  }
  // An unknown operand raises error 161 with its text.
  VdbRaise(161, {SqlText()});
}

const TVdbDataValue& TVdbSimpleFactor::ColumnValue(TVdbEvalState& state,
                                                   TVdbRltnIdxSet* tables) const {
  // Records which table this column read from, when the caller collects them.
  if (tables != nullptr) tables->insert(FColumn.RltnIdx);
  TVdbExpressionContext* context = state.Context();
  const uint8_t* record = context != nullptr ? context->Record(FColumn.RltnIdx) : nullptr;
  TVdbDataValue& value = state.Value(FScratchSlot);
  // When there is no context or no current record for the column's table, the scratch value is
  // initialised for the column's type and returned.
  if (record == nullptr) {
    value.Release();
    FOperandType->InitValue(value);
    return value;
  }
  if (FLargeValue) {
    // Large values are read as wide text and copied into the scratch slot.
    const std::u16string text = context->ReadLargeValue(FColumn.RltnIdx, FColumn);
    value.Release();
    FOperandType->SetWideString(value, text);
    return value;
  }
  // The column's bytes in place: the record stays unchanged while the value is used.
  FOperandType->SetReference(value, const_cast<uint8_t*>(record) + FColumn.Position);
  return value;
}

// Raises error 161 with ":name" when the variable is missing or has no value yet. A value already
// of the expected type is returned as it is; otherwise it is converted into the scratch slot on
// every call.
const TVdbDataValue& TVdbSimpleFactor::VariableValue(TVdbEvalState& state) const {
  if (FVariable == nullptr || !FVariable->HasValue()) {
    VdbRaise(161, {u":" + (FType == sftParameter ? FParameterName : FColumnNameOrLiteral)});
  }
  if (FVariable->DataType() == FOperandType) return FVariable->Value();
  TVdbDataValue& value = state.Value(FScratchSlot);
  value.Release();
  TVdbDataType::Convert(FVariable->Value(), value, *FVariable->DataType(), *FOperandType, true);
  return value;
}

// ---- TVdbSqlCaseOperation --------------------------------------------------------------

TVdbSqlCaseOperation::~TVdbSqlCaseOperation() = default;

// Only the THEN and ELSE expressions are searched for aggregate calls; the WHEN conditions are not
// visited.
bool TVdbSqlCaseOperation::IsAggregated() const {
  bool aggregated = false;
  for (const auto& e : FThenExpressions) {
    TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
      if (auto* function = dynamic_cast<TVdbFunction*>(&node)) {
        aggregated = aggregated || function->IsAggregate();
      }
    });
    e->TraverseDepthFirst(visitor);
  }
  return aggregated;
}

// Visits each WHEN together with its THEN, in order; a THEN beyond the last WHEN is the ELSE and
// is visited last.
void TVdbSqlCaseOperation::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  for (size_t i = 0; i < FThenExpressions.size(); ++i) {
    if (i < FWhenConditions.size()) fn(*FWhenConditions[i]);
    fn(*FThenExpressions[i]);
  }
}

// Example: two WHENs and three THENs print as CASE WHEN c1 THEN e1 WHEN c2 THEN e2 ELSE e3 END.
std::u16string TVdbSqlCaseOperation::OperandText() const {
  std::u16string text = u"CASE";
  for (size_t i = 0; i < FThenExpressions.size(); ++i) {
    if (i < FWhenConditions.size()) {
      text += u" WHEN " + FWhenConditions[i]->SqlText() + u" THEN ";
    } else {
      text += u" ELSE ";
    }
    text += FThenExpressions[i]->SqlText();
  }
  return text + u" END";
}

// Equal only with the same sign, the same number of WHENs and of THENs, and each pair equal in
// order.
bool TVdbSqlCaseOperation::IsSyntacticallyEqual(const TVdbFactor& other) const {
  const auto* o = dynamic_cast<const TVdbSqlCaseOperation*>(&other);
  if (o == nullptr || !SameSign(*o) || o->FWhenConditions.size() != FWhenConditions.size() ||
      o->FThenExpressions.size() != FThenExpressions.size()) {
    return false;
  }
  for (size_t i = 0; i < FWhenConditions.size(); ++i) {
    if (!FWhenConditions[i]->IsSyntacticallyEqual(*o->FWhenConditions[i])) return false;
  }
  for (size_t i = 0; i < FThenExpressions.size(); ++i) {
    if (!FThenExpressions[i]->IsSyntacticallyEqual(*o->FThenExpressions[i])) return false;
  }
  return true;
}

std::unique_ptr<TVdbFactor> TVdbSqlCaseOperation::Clone() const {
  auto copy = std::make_unique<TVdbSqlCaseOperation>();
  copy->FSign = FSign;
  for (const auto& c : FWhenConditions) copy->FWhenConditions.push_back(c->Clone());
  for (const auto& e : FThenExpressions) copy->FThenExpressions.push_back(e->Clone());
  return copy;
}

void TVdbSqlCaseOperation::PrepareOperand(TVdbPrepareEnv& env, TVdbExpression*) {
  // Each condition is normalized before it is prepared.
  for (const auto& condition : FWhenConditions) {
    condition->Normalize();
    condition->Prepare(env);
  }
  const TVdbDataType* type = nullptr;
  // Widens the result type branch by branch through GetSuperType. Error 144 is raised with a
  // branch's text when it has no type, and error 44 with both type names when two types have no
  // common type.
  for (const auto& e : FThenExpressions) {
    e->Prepare(env);
    const TVdbDataType* next = e->DataType();
    if (next == nullptr) VdbRaise(144, {e->SqlText()});
    if (type == nullptr) {
      type = next;
      continue;
    }
    const TVdbDataType* common = TVdbDataType::GetSuperType(*type, *next);
    if (common == nullptr) VdbRaise(44, {type->GetSqlName() + u"->" + next->GetSqlName()});
    type = common;
  }
  // Without an ELSE, no WHEN gives NULL.
  const bool hasElse = FThenExpressions.size() > FWhenConditions.size();
  // A known result type switches to its nullable form, while dtUnknown is left as it is.
  if (!hasElse && type->GetColumnType() != dtUnknown) type = type->GetNullableType(true);
  FOperandType = type;
  // The result slot holds either the no-match value or a branch value converted to the result
  // type.
  FResultSlot = env.Layout.TakeValues();
}

const TVdbDataValue& TVdbSqlCaseOperation::ComputeOperand(TVdbEvalState& state,
                                                          TVdbRltnIdxSet* tables) const {
  const TVdbExpression* chosen = nullptr;
  // Takes the first WHEN that is tvTrue; any other truth value moves on, and conditions after the
  // match are not evaluated.
  for (size_t i = 0; i < FWhenConditions.size() && chosen == nullptr; ++i) {
    if (FWhenConditions[i]->Evaluate(state, tables) == tvTrue) chosen = FThenExpressions[i].get();
  }
  if (chosen == nullptr && FThenExpressions.size() > FWhenConditions.size()) {
    chosen = FThenExpressions.back().get();
  }
  TVdbDataValue& result = state.Value(FResultSlot);
  result.Release();
  // With no match and no ELSE, the result is the null-or-default value of the result type.
  if (chosen == nullptr) {
    FOperandType->InitValue(result);
    FOperandType->SetNullOrDefault(result);
    return result;
  }
  const TVdbDataValue& value = chosen->Compute(state, tables);
  // A branch already of the result type is returned as it is, with no copy into the slot.
  if (chosen->DataType() == FOperandType) return value;
  TVdbDataType::Convert(value, result, *chosen->DataType(), *FOperandType, false);
  return result;
}

}  // namespace vdb
