// Value expressions: the additive and multiplicative chains.
#include <vector>

#include "query/functions/sql_function.h"
#include "query/syntax/evaluation_errors.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

namespace {

// Only plus and minus swap; any other operator comes back unchanged.
TVdbDataBinaryOperator Inverted(TVdbDataBinaryOperator op) {
  if (op == dboPlus) return dboMinus;
  if (op == dboMinus) return dboPlus;
  return op;
}

// Any operator other than minus is printed as " + ".
std::u16string_view AdditiveText(TVdbDataBinaryOperator op) {
  return op == dboMinus ? u" - " : u" + ";
}

// Multiply and any operator not listed print as "*"; DIV and MOD get spaces around them.
std::u16string_view MultiplicativeText(TVdbDataBinaryOperator op) {
  switch (op) {
    case dboDivide:
      return u"/";
    case dboDiv:
      return u" DIV ";
    case dboMod:
      return u" MOD ";
    default:
      return u"*";
  }
}

// Raises error 44 with both SQL type names, as "LEFT->RIGHT", when the data types give no result
// type for the operator.
const TVdbDataType& ResultTypeOf(TVdbDataBinaryOperator op, const TVdbDataType& left,
                                 const TVdbDataType& right) {
  const TVdbDataType* type = TVdbDataType::GetResultDataType(op, left, right);
  if (type == nullptr) VdbRaise(44, {left.GetSqlName() + u"->" + right.GetSqlName()});
  return *type;
}

}  // namespace

// ---- TVdbExpression -----------------------------------------------------------------------

TVdbExpression::TVdbExpression(std::unique_ptr<TVdbTerm> term) : FTerm(std::move(term)) {}

// Frees the chain link by link: each assignment moves the next link's successor up, so the link it
// drops has an empty FExpression and a long chain is never destroyed recursively.
TVdbExpression::~TVdbExpression() {
  while (FExpression) FExpression = std::move(FExpression->FExpression);
}

// Wraps the factor in a one-factor term inside a one-link expression.
std::unique_ptr<TVdbExpression> TVdbExpression::FromFactor(std::unique_ptr<TVdbFactor> factor) {
  return std::make_unique<TVdbExpression>(std::make_unique<TVdbTerm>(std::move(factor)));
}

std::unique_ptr<TVdbExpression> TVdbExpression::CreateLiteral(std::u16string text,
                                                              int16_t columnType) {
  return FromFactor(TVdbSimpleFactor::Literal(std::move(text), columnType));
}

std::unique_ptr<TVdbExpression> TVdbExpression::CreateLiteral(const TVdbDataValue& value,
                                                              const TVdbDataType& type) {
  return FromFactor(TVdbSimpleFactor::Literal(value, type));
}

// A null default becomes a literal with the text NULL and no kept value; any other default is kept
// together with its type.
std::unique_ptr<TVdbExpression> TVdbExpression::CreateDefaultValue(const TVdbDataType& type) {
  TVdbDataValue value;
  type.InitValue(value);
  type.GetDefault(value);
  return CreateLiteral(value, type);
}

void TVdbExpression::Append(TVdbDataBinaryOperator op, std::unique_ptr<TVdbTerm> term) {
  // Example, a - b + c: appending "- b" stores minus on a's link, since a was not written after a
  // minus; appending "+ c" stores Inverted(+), which is minus, on b's link, and a - (b - c) equals
  // a - b + c.
  TVdbExpression& last = *FTail;
  // Stored right-nested: after a "-" the next link's operator is inverted, so that the
  // nested form computes the left-associative result.
  last.FOperator = last.FWritten == dboMinus ? Inverted(op) : op;
  last.FExpression = std::make_unique<TVdbExpression>(std::move(term));
  last.FExpression->FWritten = op;
  // FTail has to stay on the last link, because that is where the next Append stores its operator.
  FTail = last.FExpression.get();
}

// Null unless the expression is one link whose term holds one factor.
TVdbFactor* TVdbExpression::SingleFactor() const {
  if (FExpression || FTerm->Rest() != nullptr) return nullptr;
  return &FTerm->Factor();
}

// A literal or parameter standing alone, with or without a sign.
TVdbSimpleFactor* TVdbExpression::BareOperand() const {
  auto* factor = dynamic_cast<TVdbSimpleFactor*>(SingleFactor());
  if (factor == nullptr || (!factor->IsLiteral() && !factor->IsParameter())) return nullptr;
  return factor;
}

// A column standing alone and unsigned; literals and parameters prepared against such an
// expression take the column's type.
TVdbSimpleFactor* TVdbExpression::SingleColumn() const {
  auto* factor = dynamic_cast<TVdbSimpleFactor*>(SingleFactor());
  if (factor == nullptr || !factor->IsColumnName() || factor->Sign() != sfsNone) return nullptr;
  return factor;
}

// Walks the whole tree: any column, outer reference or aggregate call anywhere makes it not
// constant, while parameters and other function calls leave it constant.
bool TVdbExpression::IsConstant() {
  bool constant = true;
  TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
    if (auto* factor = dynamic_cast<TVdbSimpleFactor*>(&node)) {
      if (factor->IsColumnName() || factor->IsOuterReference()) constant = false;
    } else if (auto* function = dynamic_cast<TVdbFunction*>(&node)) {
      if (function->IsAggregate()) constant = false;
    }
  });
  TraverseDepthFirst(visitor);
  return constant;
}

// The next link counts as a child, so a traversal reaches the whole chain as nested nodes.
void TVdbExpression::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  fn(*FTerm);
  if (FExpression) fn(*FExpression);
}

std::u16string TVdbExpression::SqlText() const {
  // x0 op1 (x1 op2 (x2)): each rest of the chain in parentheses, built front to back.
  std::u16string text = FTerm->SqlText();
  size_t open = 0;
  for (const TVdbExpression* e = this; e->FExpression; e = e->FExpression.get()) {
    text += AdditiveText(e->FOperator);
    text += u"(";
    text += e->FExpression->FTerm->SqlText();
    ++open;
  }
  // Example: a - b + c, stored with minus on both links, prints as "a - (b - (c))".
  text.append(open, u')');
  return text;
}

// Compares the stored operators, which already carry the inversion; the last link's operator is
// never read, so it is not compared, and chains of different length are unequal.
bool TVdbExpression::IsSyntacticallyEqual(const TVdbExpression& other) const {
  const TVdbExpression* a = this;
  const TVdbExpression* b = &other;
  for (; a != nullptr && b != nullptr; a = a->Rest(), b = b->Rest()) {
    if (!a->FTerm->IsSyntacticallyEqual(*b->FTerm)) return false;
    if (a->Rest() != nullptr && a->FOperator != b->FOperator) return false;
  }
  return a == nullptr && b == nullptr;
}

// Copies the stored and written operators directly instead of going through Append, so no operator
// is inverted a second time, and points FTail at the copy's last link. FLinks and the step types
// are not copied, so the copy must be prepared before Compute.
std::unique_ptr<TVdbExpression> TVdbExpression::Clone() const {
  auto copy = std::make_unique<TVdbExpression>(FTerm->Clone());
  TVdbExpression* to = copy.get();
  for (const TVdbExpression* e = this; e->FExpression; e = e->FExpression.get()) {
    to->FOperator = e->FOperator;
    to->FExpression = std::make_unique<TVdbExpression>(e->FExpression->FTerm->Clone());
    to->FExpression->FWritten = e->FExpression->FWritten;
    to = to->FExpression.get();
  }
  copy->FTail = to;
  return copy;
}

// Only a single-link expression passes reference down, so only a lone literal or parameter can
// take a compared column's type; the terms of a chain are prepared without one.
void TVdbExpression::Prepare(TVdbPrepareEnv& env, TVdbExpression* reference) {
  FLinks.clear();
  // The head's FLinks lists every link in order; Compute reads only the head's FLinks, step types
  // and slot.
  for (TVdbExpression* e = this; e != nullptr; e = e->Rest()) FLinks.push_back(e);
  if (FLinks.size() == 1) {
    FTerm->Prepare(env, reference);
    FDataType = FTerm->DataType();
    return;
  }
  for (TVdbExpression* link : FLinks) link->FTerm->Prepare(env, nullptr);
  // Right-nested: each link computes its term with the result of the links after it.
  const size_t steps = FLinks.size() - 1;
  FStepTypes.assign(steps, nullptr);
  // One scratch value for each step, so each intermediate result keeps its own place while the
  // next step reads it.
  FStepSlot = env.Layout.TakeValues(static_cast<int>(steps));
  const TVdbDataType* right = FLinks.back()->FTerm->DataType();
  // Folds types right to left. For a - b + c, step 1 types b with c, step 0 types a with step 1's
  // type, and the expression takes step 0's type.
  for (size_t i = steps; i-- > 0;) {
    const TVdbDataType* left = FLinks[i]->FTerm->DataType();
    // A term of unknown type leaves the whole expression untyped, with the remaining step types
    // still null.
    if (left == nullptr || right == nullptr) {
      FDataType = nullptr;
      return;
    }
    FStepTypes[i] = &ResultTypeOf(FLinks[i]->FOperator, *left, *right);
    right = FStepTypes[i];
  }
  FDataType = FStepTypes.front();
}

const TVdbDataValue& TVdbExpression::Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  if (FLinks.size() <= 1) return FTerm->Compute(state, tables);
  const size_t steps = FLinks.size() - 1;
  // Evaluates from the last term backwards, so terms are computed right to left.
  const TVdbDataValue* right = &FLinks.back()->FTerm->Compute(state, tables);
  const TVdbDataType* rightType = FLinks.back()->FTerm->DataType();
  for (size_t i = steps; i-- > 0;) {
    const TVdbTerm& term = *FLinks[i]->FTerm;
    const TVdbDataValue& left = term.Compute(state, tables);
    // right points at the previous step's slot, so writing this step's result into a different
    // slot keeps that input intact during Calculate.
    TVdbDataValue& result = state.Value(FStepSlot + static_cast<int>(i));
    result.Release();
    // An overflow is reported as error 43 with the whole expression's text, a division by zero as
    // error 178.
    VdbGuardArithmetic(*this, [&] {
      TVdbDataType::Calculate(FLinks[i]->FOperator, left, *right, result, *term.DataType(),
                              *rightType, *FStepTypes[i]);
    });
    right = &result;
    rightType = FStepTypes[i];
  }
  return *right;
}

// ---- TVdbTerm ---------------------------------------------------------------------------

TVdbTerm::TVdbTerm(std::unique_ptr<TVdbFactor> factor) : FFactor(std::move(factor)) {}

// Frees the chain link by link, the same way as the expression chain.
TVdbTerm::~TVdbTerm() {
  while (FTerm) FTerm = std::move(FTerm->FTerm);
}

// Terms run left to right, so each operator is stored as written, with no inversion.
void TVdbTerm::Append(TVdbDataBinaryOperator op, std::unique_ptr<TVdbFactor> factor) {
  FTail->FOperator = op;
  FTail->FTerm = std::make_unique<TVdbTerm>(std::move(factor));
  FTail = FTail->FTerm.get();
}

void TVdbTerm::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  fn(*FFactor);
  if (FTerm) fn(*FTerm);
}

// Prints the chain flat, without parentheses, which matches its left-to-right evaluation.
std::u16string TVdbTerm::SqlText() const {
  std::u16string text = FFactor->SqlText();
  for (const TVdbTerm* t = this; t->FTerm; t = t->FTerm.get()) {
    text += MultiplicativeText(t->FOperator);
    text += t->FTerm->FFactor->SqlText();
  }
  return text;
}

bool TVdbTerm::IsSyntacticallyEqual(const TVdbTerm& other) const {
  const TVdbTerm* a = this;
  const TVdbTerm* b = &other;
  for (; a != nullptr && b != nullptr; a = a->Rest(), b = b->Rest()) {
    if (!a->FFactor->IsSyntacticallyEqual(*b->FFactor)) return false;
    if (a->Rest() != nullptr && a->FOperator != b->FOperator) return false;
  }
  return a == nullptr && b == nullptr;
}

// Rebuilds the chain through Append; like a cloned expression, the copy is unprepared.
std::unique_ptr<TVdbTerm> TVdbTerm::Clone() const {
  auto copy = std::make_unique<TVdbTerm>(FFactor->Clone());
  for (const TVdbTerm* t = this; t->FTerm; t = t->FTerm.get()) {
    copy->Append(t->FOperator, t->FTerm->FFactor->Clone());
  }
  return copy;
}

// As with expressions, reference reaches the factor only when the term has one factor.
void TVdbTerm::Prepare(TVdbPrepareEnv& env, TVdbExpression* reference) {
  FLinks.clear();
  for (TVdbTerm* t = this; t != nullptr; t = t->Rest()) FLinks.push_back(t);
  if (FLinks.size() == 1) {
    FFactor->Prepare(env, reference);
    FDataType = FFactor->DataType();
    return;
  }
  for (TVdbTerm* link : FLinks) link->FFactor->Prepare(env, nullptr);
  // Left to right: each link applies its operator to the result so far and the next factor.
  const size_t steps = FLinks.size() - 1;
  FStepTypes.assign(steps, nullptr);
  FStepSlot = env.Layout.TakeValues(static_cast<int>(steps));
  const TVdbDataType* left = FFactor->DataType();
  // Folds types left to right: for a * b / c, step 0 types a * b, step 1 types that result with c,
  // and the term takes the last step's type.
  for (size_t i = 0; i < steps; ++i) {
    const TVdbDataType* right = FLinks[i + 1]->FFactor->DataType();
    if (left == nullptr || right == nullptr) {
      FDataType = nullptr;
      return;
    }
    FStepTypes[i] = &ResultTypeOf(FLinks[i]->FOperator, *left, *right);
    left = FStepTypes[i];
  }
  FDataType = FStepTypes.back();
}

const TVdbDataValue& TVdbTerm::Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  if (FLinks.size() <= 1) return FFactor->Compute(state, tables);
  const TVdbDataValue* left = &FFactor->Compute(state, tables);
  const TVdbDataType* leftType = FFactor->DataType();
  // Factors are computed in written order; each step combines the result so far, held in the
  // previous step's slot, with the next factor.
  for (size_t i = 0; i + 1 < FLinks.size(); ++i) {
    const TVdbFactor& factor = *FLinks[i + 1]->FFactor;
    const TVdbDataValue& right = factor.Compute(state, tables);
    TVdbDataValue& result = state.Value(FStepSlot + static_cast<int>(i));
    result.Release();
    VdbGuardArithmetic(*this, [&] {
      TVdbDataType::Calculate(FLinks[i]->FOperator, *left, right, result, *leftType,
                              *factor.DataType(), *FStepTypes[i]);
    });
    left = &result;
    leftType = FStepTypes[i];
  }
  return *left;
}

}  // namespace vdb
