// Conditions: the OR and AND chains and the predicates.
#include <vector>

#include "engine/types/string_type.h"
#include "query/syntax/syntax_tree.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// Gives the keyword printed for an operator. tcoEqualNull prints as "=", so a null-safe equality
// made by Normalize reads as a plain a = b; tcoNone gives an empty string.
std::u16string_view SqlComparisonOperatorWord(TVdbComparisonOperator op) {
  switch (op) {
    case tcoEqual:
    case tcoEqualNull:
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
    case tcoBetween:
      return u"BETWEEN";
    case tcoLike:
      return u"LIKE";
    case tcoHas:
      return u"HAS";
    case tcoContains:
      return u"CONTAINS";
    case tcoFullTextRank:
      return u"FULLTEXTRANK";
    case tcoIsNull:
      return u"IS NULL";
    case tcoIsNotNull:
      return u"IS NOT NULL";
    case tcoExists:
      return u"EXISTS";
    case tcoNone:
      break;
  }
  return u"";
}

namespace {

// Three-valued negation: true and false swap, and unknown stays unknown.
TVdbTruth Not(TVdbTruth truth) {
  if (truth == tvTrue) return tvFalse;
  if (truth == tvFalse) return tvTrue;
  return tvUnknown;
}

template <typename T>
bool SameNode(const T* a, const T* b) {
  // Two absent nodes count as equal; an absent and a present one never do.
  return a == nullptr ? b == nullptr : b != nullptr && a->IsSyntacticallyEqual(*b);
}

// Whether the factor is `x IS NULL` (not negated); its operand then.
TVdbExpression* IsNullOperand(const TVdbBooleanFactor& factor) {
  // A negated factor or a parenthesised wrapper never counts, so NOT x IS NULL gives nullptr.
  if (factor.Condition() != nullptr || factor.IsNot() || factor.Operator() != tcoIsNull) {
    return nullptr;
  }
  return factor.Left();
}

}  // namespace

// ---- TVdbSearchCondition ---------------------------------------------------------------

TVdbSearchCondition::TVdbSearchCondition(std::unique_ptr<TVdbBooleanTerm> term,
                                         std::unique_ptr<TVdbSearchCondition> rest)
    : FBooleanTerm(std::move(term)), FSearchCondition(std::move(rest)) {}

// Each step takes over the next node's tail before that node is released, so the released node
// always has an empty tail.
TVdbSearchCondition::~TVdbSearchCondition() {
  // Unlinked one by one, so that a long chain is not destroyed by deep recursion.
  while (FSearchCondition) FSearchCondition = std::move(FSearchCondition->FSearchCondition);
}

void TVdbSearchCondition::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  fn(*FBooleanTerm);
  if (FSearchCondition) fn(*FSearchCondition);
}

std::u16string TVdbSearchCondition::SqlText() const {
  std::u16string text;
  // The OR chain is walked in a loop; each term prints its own AND chain.
  for (const TVdbSearchCondition* c = this; c != nullptr; c = c->Rest()) {
    if (c != this) text += u" OR ";
    text += c->FBooleanTerm->SqlText();
  }
  return text;
}

bool TVdbSearchCondition::IsSyntacticallyEqual(const TVdbSearchCondition& other) const {
  const TVdbSearchCondition* a = this;
  const TVdbSearchCondition* b = &other;
  // Chains are equal only with the same length and pairwise matching terms in order, so a OR b
  // does not equal b OR a.
  for (; a != nullptr && b != nullptr; a = a->Rest(), b = b->Rest()) {
    if (!a->FBooleanTerm->IsSyntacticallyEqual(*b->FBooleanTerm)) return false;
  }
  return a == nullptr && b == nullptr;
}

// The chain is collected first and then rebuilt from its tail to its head, so each new node takes
// the already copied rest without recursion over the chain.
std::unique_ptr<TVdbSearchCondition> TVdbSearchCondition::Clone() const {
  std::vector<const TVdbSearchCondition*> chain;
  for (const TVdbSearchCondition* c = this; c != nullptr; c = c->Rest()) chain.push_back(c);
  std::unique_ptr<TVdbSearchCondition> copy;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    copy = std::make_unique<TVdbSearchCondition>((*it)->FBooleanTerm->Clone(), std::move(copy));
  }
  return copy;
}

// Rewrites the condition in place in three steps, in this order. First, wrappers of one predicate
// are flattened. Second, a = b OR (a IS NULL AND b IS NULL) becomes one null-safe equality. Third,
// parentheses around the whole condition are dropped.
void TVdbSearchCondition::Normalize() {
  for (TVdbSearchCondition* c = this; c != nullptr; c = c->Rest()) {
    for (TVdbBooleanTerm* t = c->FBooleanTerm.get(); t != nullptr; t = t->Rest()) {
      TVdbBooleanFactor& factor = *t->FBooleanFactor;
      if (!factor.FSearchCondition) continue;
      // The inner condition is normalized before it is tested. This lets a wrapper whose contents
      // reduce to one predicate, such as a null-safe pair, be flattened as well.
      factor.FSearchCondition->Normalize();
      TVdbSearchCondition& inner = *factor.FSearchCondition;
      if (inner.FSearchCondition || inner.FBooleanTerm->FBooleanTerm) continue;
      // A wrapper of one predicate becomes that predicate.
      std::unique_ptr<TVdbBooleanFactor> single = std::move(inner.FBooleanTerm->FBooleanFactor);
      // Negations combine as exclusive or: NOT (NOT x < 1) gives x < 1 with FIsNot false, and NOT
      // (x < 1) keeps FIsNot true.
      single->FIsNot = single->FIsNot != factor.FIsNot;
      t->FBooleanFactor = std::move(single);
    }
  }

  // a = b OR (a IS NULL AND b IS NULL): null-safe equality.
  if (FSearchCondition && !FSearchCondition->FSearchCondition && !FBooleanTerm->FBooleanTerm &&
      !FSearchCondition->FBooleanTerm->FBooleanTerm) {
    TVdbBooleanFactor& equal = *FBooleanTerm->FBooleanFactor;
    const TVdbBooleanFactor& wrapper = *FSearchCondition->FBooleanTerm->FBooleanFactor;
    // NOT a <> b counts as a = b; a wrapper or a subquery predicate does not qualify.
    const bool isEqual = equal.FSearchCondition == nullptr && !equal.IsSubQueryPredicate() &&
                         ((!equal.FIsNot && equal.FComparisonOperator == tcoEqual) ||
                          (equal.FIsNot && equal.FComparisonOperator == tcoUnequal));
    const TVdbSearchCondition* nulls = wrapper.FSearchCondition.get();
    // The second OR term must be a non-negated wrapper of exactly two ANDed factors, each checked
    // below to be an unnegated IS NULL.
    if (isEqual && !wrapper.FIsNot && nulls != nullptr && !nulls->FSearchCondition &&
        nulls->FBooleanTerm->FBooleanTerm && !nulls->FBooleanTerm->FBooleanTerm->FBooleanTerm) {
      const TVdbExpression* first = IsNullOperand(*nulls->FBooleanTerm->FBooleanFactor);
      const TVdbExpression* second =
          IsNullOperand(*nulls->FBooleanTerm->FBooleanTerm->FBooleanFactor);
      const TVdbExpression& a = *equal.FExpressionLeft;
      const TVdbExpression& b = *equal.FExpressionRight;
      // The IS NULL operands may come in either order, so (b IS NULL AND a IS NULL) matches as
      // well.
      if (first != nullptr && second != nullptr &&
          ((first->IsSyntacticallyEqual(a) && second->IsSyntacticallyEqual(b)) ||
           (first->IsSyntacticallyEqual(b) && second->IsSyntacticallyEqual(a)))) {
        // The NOT is cleared because NOT a <> b has been folded into the equality; dropping the OR
        // tail destroys the IS NULL wrapper.
        equal.FIsNot = false;
        equal.FComparisonOperator = tcoEqualNull;
        FSearchCondition.reset();
      }
    }
  }

  // One parenthesised condition: the parentheses go.
  if (!FSearchCondition && !FBooleanTerm->FBooleanTerm) {
    TVdbBooleanFactor& factor = *FBooleanTerm->FBooleanFactor;
    // A negated wrapper keeps its parentheses, since dropping them would lose the NOT; otherwise
    // the inner term and tail move up into this node.
    if (factor.FSearchCondition && !factor.FIsNot) {
      std::unique_ptr<TVdbSearchCondition> inner = std::move(factor.FSearchCondition);
      FBooleanTerm = std::move(inner->FBooleanTerm);
      FSearchCondition = std::move(inner->FSearchCondition);
    }
  }
}

// Each factor of each AND chain in each OR term is prepared in order; wrapper factors recurse
// through their own condition.
void TVdbSearchCondition::Prepare(TVdbPrepareEnv& env) {
  for (TVdbSearchCondition* c = this; c != nullptr; c = c->Rest()) {
    for (TVdbBooleanTerm* t = c->FBooleanTerm.get(); t != nullptr; t = t->Rest()) {
      t->FBooleanFactor->Prepare(env);
    }
  }
}

// OR in three-valued logic: the result is true as soon as a term is true, else unknown if any term
// was unknown, else false. With tables given, only the deciding term's relation set is added on
// true; otherwise the union of all terms' sets is added.
TVdbTruth TVdbSearchCondition::Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  if (tables == nullptr) {
    TVdbTruth result = tvFalse;
    for (const TVdbSearchCondition* c = this; c != nullptr; c = c->Rest()) {
      const TVdbTruth truth = c->FBooleanTerm->Evaluate(state, nullptr);
      if (truth == tvTrue) return tvTrue;
      if (truth == tvUnknown) result = tvUnknown;
    }
    return result;
  }
  TVdbTruth result = tvFalse;
  TVdbRltnIdxSet all;
  for (const TVdbSearchCondition* c = this; c != nullptr; c = c->Rest()) {
    TVdbRltnIdxSet own;
    // Each term reports into its own set, so a deciding term's tables can be kept apart from the
    // others.
    const TVdbTruth truth = c->FBooleanTerm->Evaluate(state, &own);
    // Example: with a unknown using {1} and b true using {2}, only {2} is added; had b been false,
    // {1, 2} would be added.
    if (truth == tvTrue) {
      tables->insert(own.begin(), own.end());
      return tvTrue;
    }
    if (truth == tvUnknown) result = tvUnknown;
    all.insert(own.begin(), own.end());
  }
  tables->insert(all.begin(), all.end());
  return result;
}

// ---- TVdbBooleanTerm ------------------------------------------------------------------

TVdbBooleanTerm::TVdbBooleanTerm(std::unique_ptr<TVdbBooleanFactor> factor,
                                 std::unique_ptr<TVdbBooleanTerm> rest)
    : FBooleanFactor(std::move(factor)), FBooleanTerm(std::move(rest)) {}

// The same unlinking as in TVdbSearchCondition's destructor, applied to the AND chain.
TVdbBooleanTerm::~TVdbBooleanTerm() {
  while (FBooleanTerm) FBooleanTerm = std::move(FBooleanTerm->FBooleanTerm);
}

void TVdbBooleanTerm::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  fn(*FBooleanFactor);
  if (FBooleanTerm) fn(*FBooleanTerm);
}

std::u16string TVdbBooleanTerm::SqlText() const {
  std::u16string text;
  for (const TVdbBooleanTerm* t = this; t != nullptr; t = t->Rest()) {
    if (t != this) text += u" AND ";
    text += t->FBooleanFactor->SqlText();
  }
  return text;
}

// Pairwise and order-sensitive, like the OR chain comparison.
bool TVdbBooleanTerm::IsSyntacticallyEqual(const TVdbBooleanTerm& other) const {
  const TVdbBooleanTerm* a = this;
  const TVdbBooleanTerm* b = &other;
  for (; a != nullptr && b != nullptr; a = a->Rest(), b = b->Rest()) {
    if (!a->FBooleanFactor->IsSyntacticallyEqual(*b->FBooleanFactor)) return false;
  }
  return a == nullptr && b == nullptr;
}

// Copies the AND chain from its tail, as TVdbSearchCondition::Clone does, so no recursion runs
// over the chain.
std::unique_ptr<TVdbBooleanTerm> TVdbBooleanTerm::Clone() const {
  std::vector<const TVdbBooleanTerm*> chain;
  for (const TVdbBooleanTerm* t = this; t != nullptr; t = t->Rest()) chain.push_back(t);
  std::unique_ptr<TVdbBooleanTerm> copy;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    copy = std::make_unique<TVdbBooleanTerm>((*it)->FBooleanFactor->Clone(), std::move(copy));
  }
  return copy;
}

// AND in three-valued logic: the result is false as soon as a factor is false, else unknown if any
// was unknown, else true. With tables given, a false result adds only the deciding factor's set;
// any other result adds the union of all factors' sets.
TVdbTruth TVdbBooleanTerm::Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  if (tables == nullptr) {
    TVdbTruth result = tvTrue;
    for (const TVdbBooleanTerm* t = this; t != nullptr; t = t->Rest()) {
      const TVdbTruth truth = t->FBooleanFactor->Evaluate(state, nullptr);
      if (truth == tvFalse) return tvFalse;
      if (truth == tvUnknown) result = tvUnknown;
    }
    return result;
  }
  TVdbTruth result = tvTrue;
  TVdbRltnIdxSet all;
  for (const TVdbBooleanTerm* t = this; t != nullptr; t = t->Rest()) {
    TVdbRltnIdxSet own;
    const TVdbTruth truth = t->FBooleanFactor->Evaluate(state, &own);
    if (truth == tvFalse) {
      tables->insert(own.begin(), own.end());
      return tvFalse;
    }
    if (truth == tvUnknown) result = tvUnknown;
    all.insert(own.begin(), own.end());
  }
  tables->insert(all.begin(), all.end());
  return result;
}

// ---- TVdbBooleanFactor -----------------------------------------------------------------

TVdbBooleanFactor::TVdbBooleanFactor(TVdbComparisonOperator op,
                                     std::unique_ptr<TVdbExpression> left,
                                     std::unique_ptr<TVdbExpression> right,
                                     std::unique_ptr<TVdbExpression> rightEx,
                                     std::unique_ptr<TVdbSqlValueSet> valueSet)
    : FExpressionRight(std::move(right)),
      FExpressionRightEx(std::move(rightEx)),
      FValueSet(std::move(valueSet)),
      FComparisonOperator(op),
      FExpressionLeft(std::move(left)) {}

// Builds a parenthesised wrapper with all operands null; the non-null FSearchCondition is what
// SqlText, Clone, Prepare and Evaluate test.
TVdbBooleanFactor::TVdbBooleanFactor(std::unique_ptr<TVdbSearchCondition> condition)
    : FSearchCondition(std::move(condition)) {}

TVdbBooleanFactor::~TVdbBooleanFactor() = default;

// Visits the wrapped condition, then the left operand, the lower BETWEEN bound, the right operand
// and the value set, skipping absent ones.
void TVdbBooleanFactor::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (FSearchCondition) fn(*FSearchCondition);
  if (FExpressionLeft) fn(*FExpressionLeft);
  if (FExpressionRightEx) fn(*FExpressionRightEx);
  if (FExpressionRight) fn(*FExpressionRight);
  if (FValueSet) fn(*FValueSet);
}

// Prints, for example, x BETWEEN lo AND hi with FExpressionRightEx as the lower bound, or x IN
// (...) from the value set; a wrapper prints its condition in parentheses after any NOT.
std::u16string TVdbBooleanFactor::SqlText() const {
  std::u16string text = FIsNot ? u"NOT " : u"";
  if (FSearchCondition) return text + u"(" + FSearchCondition->SqlText() + u")";
  text += FExpressionLeft->SqlText();
  text += u" ";
  text += SqlComparisonOperatorWord(FComparisonOperator);
  if (FComparisonOperator == tcoBetween) {
    return text + u" " + FExpressionRightEx->SqlText() + u" AND " + FExpressionRight->SqlText();
  }
  if (FValueSet) return text + u" " + FValueSet->SqlText();
  if (FExpressionRight) text += u" " + FExpressionRight->SqlText();
  // A zero escape character means none and prints no ESCAPE clause.
  if (FLikeEscapeChar != 0) text += u" ESCAPE '" + std::u16string(1, FLikeEscapeChar) + u"'";
  return text;
}

// Fails whenever the other factor is a subquery predicate, whatever this one is. Otherwise all
// flags and each operand must match, and an absent operand only matches an absent one.
bool TVdbBooleanFactor::IsSyntacticallyEqual(const TVdbBooleanFactor& other) const {
  return !other.IsSubQueryPredicate() && FIsNot == other.FIsNot &&
         FComparisonOperator == other.FComparisonOperator &&
         FLikeEscapeChar == other.FLikeEscapeChar &&
         SameNode(FSearchCondition.get(), other.FSearchCondition.get()) &&
         SameNode(FExpressionLeft.get(), other.FExpressionLeft.get()) &&
         SameNode(FExpressionRight.get(), other.FExpressionRight.get()) &&
         SameNode(FExpressionRightEx.get(), other.FExpressionRightEx.get()) &&
         SameNode(FValueSet.get(), other.FValueSet.get());
}

std::unique_ptr<TVdbBooleanFactor> TVdbBooleanFactor::Clone() const {
  std::unique_ptr<TVdbBooleanFactor> copy;
  if (FSearchCondition) {
    copy = std::make_unique<TVdbBooleanFactor>(FSearchCondition->Clone());
  } else {
    copy = std::make_unique<TVdbBooleanFactor>(
        FComparisonOperator, FExpressionLeft->Clone(),
        FExpressionRight ? FExpressionRight->Clone() : nullptr,
        FExpressionRightEx ? FExpressionRightEx->Clone() : nullptr,
        FValueSet ? FValueSet->Clone() : nullptr);
  }
  // Neither constructor takes the flags, so they are copied onto the new factor after it is built.
  CopyFlagsTo(*copy);
  return copy;
}

// ---- preparation ----

void TVdbBooleanFactor::Prepare(TVdbPrepareEnv& env) {
  // The options are stored before branching, so a wrapper records them too; ApplyJokers reads them
  // afterwards.
  FOptions = env.Options;
  if (FSearchCondition) {
    FSearchCondition->Prepare(env);
    return;
  }
  // The order matters: operands must be typed before CheckTypes checks them, and ApplyJokers
  // relies on the left operand's type.
  PrepareOperands(env);
  CheckTypes();
  ApplyJokers(env);
}

void TVdbBooleanFactor::PrepareOperands(TVdbPrepareEnv& env) {
  std::vector<TVdbExpression*> others;
  if (FExpressionRight) others.push_back(FExpressionRight.get());
  if (FExpressionRightEx) others.push_back(FExpressionRightEx.get());
  if (FValueSet) {
    for (const auto& e : FValueSet->Expressions()) others.push_back(e.get());
  }
  // Operands that are not bare literals or parameters first, so their types are known.
  TVdbExpression* left = FExpressionLeft.get();
  if (left->BareOperand() == nullptr) left->Prepare(env);
  for (TVdbExpression* e : others) {
    if (e->BareOperand() == nullptr) e->Prepare(env);
  }
  // A bare operand takes its type from what it is compared with; text patterns only from
  // text.
  const bool textOperator = FComparisonOperator == tcoLike || FComparisonOperator == tcoHas ||
                            FComparisonOperator == tcoContains;
  // Picks the operand whose type a bare operand adopts. An untyped reference passes through. A
  // typed non-string reference is withheld for LIKE, HAS and CONTAINS, so in n LIKE ? with n an
  // integer the parameter gets no reference.
  auto reference = [&](TVdbExpression* other) -> TVdbExpression* {
    if (other == nullptr || other->DataType() == nullptr) return other;
    return textOperator && !other->DataType()->IsStringType() ? nullptr : other;
  };
  if (left->BareOperand() != nullptr) {
    // A bare left operand takes its type from the first of the others, which is the upper bound
    // for BETWEEN; bare others take theirs from the left.
    left->Prepare(env, reference(others.empty() ? nullptr : others.front()));
  }
  for (TVdbExpression* e : others) {
    if (e->BareOperand() != nullptr) e->Prepare(env, reference(left));
  }
}

void TVdbBooleanFactor::CheckTypes() const {
  auto typed = [](const TVdbExpression& e) {
    // Every operand must have a type by now; an untyped one raises an engine error carrying its
    // SQL text.
    if (e.DataType() == nullptr) VdbRaise(144, {e.SqlText()});
    return e.DataType();
  };
  const TVdbDataType* left = typed(*FExpressionLeft);
  std::vector<const TVdbExpression*> others;
  if (FExpressionRight) others.push_back(FExpressionRight.get());
  if (FExpressionRightEx) others.push_back(FExpressionRightEx.get());
  if (FValueSet) {
    for (const auto& e : FValueSet->Expressions()) others.push_back(e.get());
  }
  for (const TVdbExpression* e : others) typed(*e);

  switch (FComparisonOperator) {
    case tcoIsNull:
    case tcoIsNotNull:
      // IS NULL and IS NOT NULL accept operands of any type.
      return;
    case tcoLike:
    case tcoHas:
    case tcoContains: {
      auto stringSide = [](const TVdbDataType* type) {
        // A side whose column type is dtUnknown passes here just as a string does.
        if (!type->IsStringType() && type->GetColumnType() != dtUnknown) {
          VdbRaise(44, {type->GetSqlName() + u"-> String"});
        }
      };
      stringSide(left);
      for (const TVdbExpression* e : others) stringSide(e->DataType());
      return;
    }
    default:
      for (const TVdbExpression* e : others) {
        // Every other operand, including each IN value and both BETWEEN bounds, must be comparable
        // with the left operand.
        if (!TVdbDataType::CanCompare(*e->DataType(), *left)) {
          VdbRaise(44, {e->DataType()->GetSqlName() + u"->" + left->GetSqlName()});
        }
      }
  }
}

// With tpoUseJokers, name = 'abc*' on a string column becomes name LIKE 'abc%'. Only a trailing *
// on a bare literal is rewritten: 'a*b' stays an equality, 'a**' becomes 'a*%', and an empty
// literal is left alone.
void TVdbBooleanFactor::ApplyJokers(TVdbPrepareEnv& env) {
  if ((FOptions & tpoUseJokers) == 0 || FComparisonOperator != tcoEqual || !FExpressionRight ||
      !FExpressionLeft->DataType()->IsStringType()) {
    return;
  }
  TVdbSimpleFactor* literal = FExpressionRight->BareOperand();
  if (literal == nullptr || !literal->IsLiteral()) return;
  const std::u16string& text = literal->ColumnNameOrLiteral();
  if (text.empty() || text.back() != u'*') return;
  std::u16string pattern = text;
  pattern.back() = u'%';
  literal->ReplaceLiteralText(std::move(pattern));
  // The literal is prepared again against the left operand because its text changed; the operator
  // switches only once the new pattern is in place.
  FExpressionRight->Prepare(env, FExpressionLeft.get());
  FComparisonOperator = tcoLike;
}

// ---- evaluation ----

TVdbTruth TVdbBooleanFactor::Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  // NOT is applied to the three-valued result, so NOT over an unknown predicate stays unknown.
  const TVdbTruth truth = FSearchCondition ? FSearchCondition->Evaluate(state, tables)
                                           : EvaluatePredicate(state, tables);
  return FIsNot ? Not(truth) : truth;
}

namespace {

// Maps one ordering to the truth of the operator. Incomparable values give unknown, IN and the
// null-safe equality use plain equality, and operators not listed give false.
TVdbTruth CompareValues(const TVdbDataValue& lv, const TVdbDataType& lt, const TVdbDataValue& rv,
                        const TVdbDataType& rt, TVdbComparisonOperator op) {
  const TVdbCompareResult order = TVdbDataType::Compare(lv, rv, lt, rt);
  if (order == vcrNotComparable) return tvUnknown;
  bool holds = false;
  switch (op) {
    case tcoEqual:
    case tcoEqualNull:
    case tcoIn:
      holds = order == vcrEqual;
      break;
    case tcoUnequal:
      holds = order != vcrEqual;
      break;
    case tcoLess:
      holds = order == vcrLess;
      break;
    case tcoLessOrEqual:
      holds = order != vcrGreater;
      break;
    case tcoGreater:
      holds = order == vcrGreater;
      break;
    case tcoGreaterOrEqual:
      holds = order != vcrLess;
      break;
    default:
      break;
  }
  return holds ? tvTrue : tvFalse;
}

}  // namespace

TVdbTruth TVdbBooleanFactor::EvaluatePredicate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const TVdbExpression& left = *FExpressionLeft;
  switch (FComparisonOperator) {
    case tcoIsNull:
    case tcoIsNotNull: {
      // Never unknown: only whether the computed value is null is tested.
      const bool isNull = left.DataType()->IsNull(left.Compute(state, tables));
      return isNull == (FComparisonOperator == tcoIsNull) ? tvTrue : tvFalse;
    }
    case tcoEqualNull: {
      const TVdbDataValue& lv = left.Compute(state, tables);
      const TVdbDataValue& rv = FExpressionRight->Compute(state, tables);
      const bool leftNull = left.DataType()->IsNull(lv);
      const bool rightNull = FExpressionRight->DataType()->IsNull(rv);
      // Both null gives true and exactly one null gives false; only two non-null values reach the
      // comparison.
      if (leftNull || rightNull) return leftNull && rightNull ? tvTrue : tvFalse;
      return CompareValues(lv, *left.DataType(), rv, *FExpressionRight->DataType(), tcoEqual);
    }
    case tcoBetween: {
      const TVdbDataValue& lv = left.Compute(state, tables);
      // The upper bound is tested first, and a false or unknown result returns without computing
      // the lower bound. For example, 7 BETWEEN 1 AND 5 stops at 7 <= 5.
      const TVdbTruth upper =
          CompareValues(lv, *left.DataType(), FExpressionRight->Compute(state, tables),
                        *FExpressionRight->DataType(), tcoLessOrEqual);
      if (upper != tvTrue) return upper;
      return CompareValues(lv, *left.DataType(), FExpressionRightEx->Compute(state, tables),
                           *FExpressionRightEx->DataType(), tcoGreaterOrEqual);
    }
    case tcoIn: {
      const TVdbDataValue& lv = left.Compute(state, tables);
      // Returns true on the first match; otherwise it returns the last element's comparison, and
      // false for an empty set.
      TVdbTruth last = tvFalse;
      for (const auto& element : FValueSet->Expressions()) {
        last = CompareValues(lv, *left.DataType(), element->Compute(state, tables),
                             *element->DataType(), tcoEqual);
        if (last == tvTrue) return tvTrue;
      }
      return last;
    }
    case tcoLike:
      // LIKE and HAS give only true or false, never unknown.
      return Like(state, tables) ? tvTrue : tvFalse;
    case tcoHas:
      return Has(state, tables) ? tvTrue : tvFalse;
    case tcoEqual:
    case tcoUnequal:
    case tcoLess:
    case tcoLessOrEqual:
    case tcoGreater:
    case tcoGreaterOrEqual: {
      const TVdbDataValue& lv = left.Compute(state, tables);
      return CompareValues(lv, *left.DataType(), FExpressionRight->Compute(state, tables),
                           *FExpressionRight->DataType(), FComparisonOperator);
    }
    // Operators without a case here, such as CONTAINS, FULLTEXTRANK, EXISTS and tcoNone, raise an
    // engine error carrying the predicate's text.
    default:
      VdbRaise(187, {SqlText()});
  }
}

bool TVdbBooleanFactor::Like(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const TVdbDataValue& value = FExpressionLeft->Compute(state, tables);
  const TVdbDataType& valueType = *FExpressionLeft->DataType();
  const TVdbDataValue& pattern = FExpressionRight->Compute(state, tables);
  const TVdbDataType& patternType = *FExpressionRight->DataType();
  // A non-string value or a null on either side gives false; only a string type matches the
  // pattern, using the escape character.
  if (!valueType.IsStringType() || valueType.IsNull(value) || patternType.IsNull(pattern)) {
    return false;
  }
  return static_cast<const TVdbStringType&>(valueType).Matches(
      value, patternType.GetWideString(pattern), FLikeEscapeChar);
}

bool TVdbBooleanFactor::Has(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const TVdbDataValue& value = FExpressionLeft->Compute(state, tables);
  const TVdbDataType& valueType = *FExpressionLeft->DataType();
  const TVdbDataValue& part = FExpressionRight->Compute(state, tables);
  const TVdbDataType& partType = *FExpressionRight->DataType();
  if (valueType.IsNull(value) || partType.IsNull(part)) return false;
  const std::u16string needle = partType.GetWideString(part);
  // An exact search for the part within the value's wide string; an empty part gives false, so x
  // HAS '' never holds.
  return !needle.empty() && valueType.GetWideString(value).find(needle) != std::u16string::npos;
}

// ---- TVdbSqlValueSet ---------------------------------------------------------------------

TVdbSqlValueSet::~TVdbSqlValueSet() = default;

void TVdbSqlValueSet::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  for (const auto& e : FExpressions) fn(*e);
}

// Prints the values comma-separated inside parentheses, as in (1, 2).
std::u16string TVdbSqlValueSet::SqlText() const {
  std::u16string text = u"(";
  for (size_t i = 0; i < FExpressions.size(); ++i) {
    if (i > 0) text += u", ";
    text += FExpressions[i]->SqlText();
  }
  return text + u")";
}

// Values must match pairwise in order, so (1, 2) differs from (2, 1).
bool TVdbSqlValueSet::IsSyntacticallyEqual(const TVdbSqlValueSet& other) const {
  if (FExpressions.size() != other.FExpressions.size()) return false;
  for (size_t i = 0; i < FExpressions.size(); ++i) {
    if (!FExpressions[i]->IsSyntacticallyEqual(*other.FExpressions[i])) return false;
  }
  return true;
}

std::unique_ptr<TVdbSqlValueSet> TVdbSqlValueSet::Clone() const {
  auto copy = std::make_unique<TVdbSqlValueSet>();
  for (const auto& e : FExpressions) copy->FExpressions.push_back(e->Clone());
  return copy;
}

}  // namespace vdb
