#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/query_services.h"
#include "engine/types/data_type.h"
#include "query/binding/expression_context.h"

namespace vdb {

// Syntax trees of conditions and value expressions.
//
// A condition is a chain of alternatives (TVdbSearchCondition, OR) of chains of conjuncts
// (TVdbBooleanTerm, AND) of predicates (TVdbBooleanFactor); an expression is a chain of
// additive links (TVdbExpression) of chains of multiplicative links (TVdbTerm) of operands
// (TVdbFactor). Chains are stored right-nested; every operation walks them in loops, so a
// long chain needs no deep recursion. Only parentheses, CASE and function arguments nest,
// and the parser bounds how deep.
//
// Life of a tree: built by the parser (TSqlParser), normalized once, prepared against a
// context (names resolved, types fixed, literals converted, and the places each node
// evaluates into handed out through TVdbPrepareEnv::Layout), then evaluated any number of
// times for the current records of a context. Evaluation only reads the tree: whatever it
// computes goes into a TVdbEvalState made with the layout, one per run and thread, so a
// prepared tree may be shared read-only by several runs at once. Preparing again binds the
// tree anew and does not depend on any run before. Clone gives an unprepared copy of the
// syntax.

class TVdbSyntaxNode;
class TVdbSearchCondition;
class TVdbBooleanTerm;
class TVdbBooleanFactor;
class TVdbExpression;
class TVdbTerm;
class TVdbFactor;
class TVdbSimpleFactor;
class TVdbSqlCaseOperation;
class TVdbFunction;
class TVdbSqlValueSet;

// Offered every node of a tree, a node before its children (TraverseDepthFirst).
class TVdbSyntaxNodeVisitor {
 public:
  virtual ~TVdbSyntaxNodeVisitor() = default;
  virtual void PerformOperation(TVdbSyntaxNode& node) = 0;
};

// A visitor from a function.
class TVdbSyntaxNodeLambdaVisitor final : public TVdbSyntaxNodeVisitor {
 public:
  explicit TVdbSyntaxNodeLambdaVisitor(std::function<void(TVdbSyntaxNode&)> fn)
      : FFn(std::move(fn)) {}
  void PerformOperation(TVdbSyntaxNode& node) override { FFn(node); }

 private:
  std::function<void(TVdbSyntaxNode&)> FFn;
};

class TVdbSyntaxNode {
 public:
  virtual ~TVdbSyntaxNode() = default;
  TVdbSyntaxNode() = default;
  TVdbSyntaxNode(const TVdbSyntaxNode&) = delete;
  TVdbSyntaxNode& operator=(const TVdbSyntaxNode&) = delete;

  // Offers this node, then its children in order, and so on down (pre-order). Walks with
  // a stack of its own, not by recursion.
  void TraverseDepthFirst(TVdbSyntaxNodeVisitor& visitor);
  // The direct children, in order.
  virtual void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) = 0;
  // The node as SQL text (names in brackets, see each class): used in messages and as the
  // name of unnamed result columns.
  virtual std::u16string SqlText() const = 0;
  // The node in the simple syntax; the same as the SQL text in this language.
  virtual std::u16string SimpleText() const { return SqlText(); }

  // Columns qualified by alias get internalName as qualifier instead.
  void ReplaceAlias(std::u16string_view alias, std::u16string_view internalName);
  // Columns for which resolve answers a variable become outer references to it.
  void ConvertColumnsToOuterRefs(
      const std::function<TVdbSqlVariable*(const TVdbSimpleFactor&)>& resolve);
  // Offers this node and those below it as TraverseDepthFirst does, without changing them.
  void VisitDepthFirst(const std::function<void(const TVdbSyntaxNode&)>& fn) const;
  // The aggregates (COUNT, SUM, ...) of this subtree forget what they accumulated in state /
  // take in the current records of the state's context.
  void ResetAggregations(TVdbEvalState& state) const;
  void CalcAggregations(TVdbEvalState& state) const;
};

// ---- Conditions ---------------------------------------------------------------------

enum TVdbComparisonOperator : uint8_t {
  tcoNone = 0,
  tcoIsNull = 1,
  tcoIsNotNull = 2,
  tcoEqual = 3,
  tcoEqualNull = 4,  // "=" that is TRUE when both sides are NULL
  tcoUnequal = 5,
  tcoLess = 6,
  tcoLessOrEqual = 7,
  tcoGreater = 8,
  tcoGreaterOrEqual = 9,
  tcoIn = 10,
  tcoBetween = 11,
  tcoLike = 12,
  tcoHas = 13,
  tcoContains = 14,
  tcoFullTextRank = 15,
  tcoExists = 16,
};

// The word of an operator in SQL text ("=", "<>", "IN", "IS NULL", "EXISTS", ...).
std::u16string_view SqlComparisonOperatorWord(TVdbComparisonOperator op);

// The OR level: the first alternative and the remaining ones (or none).
class TVdbSearchCondition final : public TVdbSyntaxNode {
 public:
  explicit TVdbSearchCondition(std::unique_ptr<TVdbBooleanTerm> term,
                               std::unique_ptr<TVdbSearchCondition> rest = nullptr);
  ~TVdbSearchCondition() override;

  TVdbBooleanTerm& BooleanTerm() const { return *FBooleanTerm; }
  TVdbSearchCondition* Rest() const { return FSearchCondition.get(); }
  void SetRest(std::unique_ptr<TVdbSearchCondition> rest) { FSearchCondition = std::move(rest); }
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSearchCondition& other) const;
  std::unique_ptr<TVdbSearchCondition> Clone() const;

  // Simplifies the tree once, before it is prepared: a predicate that only wraps one
  // parenthesised predicate becomes that predicate (their NOTs combined); a condition that
  // is one parenthesised condition loses the parentheses; a = b OR (a IS NULL AND b IS
  // NULL) becomes the one predicate a = b with tcoEqualNull.
  void Normalize();
  // Resolves names, fixes types and converts literals. Raises EVdbEngine (44, 50, 144,
  // ...); the tree must then be dropped.
  void Prepare(TVdbPrepareEnv& env);
  // The result for the current records of the state's context; tables (when given)
  // receives the slots whose columns decided it. state must have been made with the layout
  // the tree was prepared with (or a larger one).
  TVdbTruth Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;

 private:
  friend class TVdbBooleanFactor;
  std::unique_ptr<TVdbBooleanTerm> FBooleanTerm;
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
};

// The AND level: the first conjunct and the remaining ones (or none).
class TVdbBooleanTerm final : public TVdbSyntaxNode {
 public:
  explicit TVdbBooleanTerm(std::unique_ptr<TVdbBooleanFactor> factor,
                           std::unique_ptr<TVdbBooleanTerm> rest = nullptr);
  ~TVdbBooleanTerm() override;

  TVdbBooleanFactor& BooleanFactor() const { return *FBooleanFactor; }
  TVdbBooleanTerm* Rest() const { return FBooleanTerm.get(); }
  void SetRest(std::unique_ptr<TVdbBooleanTerm> rest) { FBooleanTerm = std::move(rest); }
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbBooleanTerm& other) const;
  std::unique_ptr<TVdbBooleanTerm> Clone() const;
  TVdbTruth Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;

 private:
  friend class TVdbSearchCondition;
  friend class TVdbBooleanFactor;
  std::unique_ptr<TVdbBooleanFactor> FBooleanFactor;
  std::unique_ptr<TVdbBooleanTerm> FBooleanTerm;
};

// A predicate, or (when it wraps a parenthesised condition) only that condition, with an
// optional NOT. Predicates over the rows of a query (EXISTS, IN and quantified comparisons
// with a subquery) are a subclass of the statement grammar that overrides the virtual
// operations.
class TVdbBooleanFactor : public TVdbSyntaxNode {
 public:
  // A predicate: left, operator and the right side (the upper bound of BETWEEN, whose lower
  // bound is rightEx; the list of IN in valueSet).
  TVdbBooleanFactor(TVdbComparisonOperator op, std::unique_ptr<TVdbExpression> left,
                    std::unique_ptr<TVdbExpression> right = nullptr,
                    std::unique_ptr<TVdbExpression> rightEx = nullptr,
                    std::unique_ptr<TVdbSqlValueSet> valueSet = nullptr);
  // A parenthesised condition.
  explicit TVdbBooleanFactor(std::unique_ptr<TVdbSearchCondition> condition);
  ~TVdbBooleanFactor() override;

  bool IsNot() const { return FIsNot; }
  void SetNot(bool value) { FIsNot = value; }
  TVdbComparisonOperator Operator() const { return FComparisonOperator; }
  void SetOperator(TVdbComparisonOperator op) { FComparisonOperator = op; }
  char16_t LikeEscapeChar() const { return FLikeEscapeChar; }
  void SetLikeEscapeChar(char16_t c) { FLikeEscapeChar = c; }
  TVdbPrepareOptions Options() const { return FOptions; }
  TVdbSearchCondition* Condition() const { return FSearchCondition.get(); }
  TVdbExpression* Left() const { return FExpressionLeft.get(); }
  TVdbExpression* Right() const { return FExpressionRight.get(); }
  TVdbExpression* RightEx() const { return FExpressionRightEx.get(); }
  TVdbSqlValueSet* ValueSet() const { return FValueSet.get(); }

  // Whether the predicate reads the rows of a query (EXISTS, IN or a comparison with a
  // subquery).
  virtual bool IsSubQueryPredicate() const { return false; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  virtual bool IsSyntacticallyEqual(const TVdbBooleanFactor& other) const;
  virtual std::unique_ptr<TVdbBooleanFactor> Clone() const;
  // A subclass takes the places it evaluates into from env.Layout, and keeps everything
  // it writes while it is evaluated in state.
  virtual void Prepare(TVdbPrepareEnv& env);
  virtual TVdbTruth Evaluate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;

 protected:
  // The NOT flag and the escape character of a copy.
  void CopyFlagsTo(TVdbBooleanFactor& copy) const {
    copy.FIsNot = FIsNot;
    copy.FLikeEscapeChar = FLikeEscapeChar;
  }

 private:
  friend class TVdbSearchCondition;
  TVdbTruth EvaluatePredicate(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  bool Like(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  bool Has(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  void PrepareOperands(TVdbPrepareEnv& env);
  void CheckTypes() const;
  void ApplyJokers(TVdbPrepareEnv& env);

  std::unique_ptr<TVdbExpression> FExpressionRight;
  std::unique_ptr<TVdbExpression> FExpressionRightEx;
  std::unique_ptr<TVdbSqlValueSet> FValueSet;
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
  TVdbPrepareOptions FOptions = 0;
  bool FIsNot = false;
  TVdbComparisonOperator FComparisonOperator = tcoNone;
  char16_t FLikeEscapeChar = 0;
  std::unique_ptr<TVdbExpression> FExpressionLeft;
};

// The list of an IN predicate.
class TVdbSqlValueSet final : public TVdbSyntaxNode {
 public:
  TVdbSqlValueSet() = default;
  ~TVdbSqlValueSet() override;

  std::vector<std::unique_ptr<TVdbExpression>>& Expressions() { return FExpressions; }
  const std::vector<std::unique_ptr<TVdbExpression>>& Expressions() const { return FExpressions; }
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlValueSet& other) const;
  std::unique_ptr<TVdbSqlValueSet> Clone() const;

 private:
  std::vector<std::unique_ptr<TVdbExpression>> FExpressions;
};

// ---- Expressions ----------------------------------------------------------------------

// The additive level: the first term, then the operator and the rest of the chain (or
// none). The rest is stored right-nested with the operator after a "-" inverted, so
// a - b + c is stored as a - (b - c) and computes as (a - b) + c.
class TVdbExpression final : public TVdbSyntaxNode {
 public:
  explicit TVdbExpression(std::unique_ptr<TVdbTerm> term);
  ~TVdbExpression() override;

  // A one-literal expression: the literal given as text of a column type (a string or
  // date text, a number, "TRUE"/"FALSE"; dtUnknown for NULL).
  static std::unique_ptr<TVdbExpression> CreateLiteral(std::u16string text, int16_t columnType);
  // A one-literal expression holding a copy of value (of type).
  static std::unique_ptr<TVdbExpression> CreateLiteral(const TVdbDataValue& value,
                                                       const TVdbDataType& type);
  // A one-literal expression holding the type's default value.
  static std::unique_ptr<TVdbExpression> CreateDefaultValue(const TVdbDataType& type);
  // A one-operand expression.
  static std::unique_ptr<TVdbExpression> FromFactor(std::unique_ptr<TVdbFactor> factor);

  TVdbTerm& Term() const { return *FTerm; }
  TVdbExpression* Rest() const { return FExpression.get(); }
  TVdbDataBinaryOperator Operator() const { return FOperator; }
  // Appends `op term` at the end of the chain (the parser's way of building it).
  void Append(TVdbDataBinaryOperator op, std::unique_ptr<TVdbTerm> term);

  // The single operand when the expression is nothing else, or nullptr.
  TVdbFactor* SingleFactor() const;
  // A single literal or parameter operand (a "bare" operand, typed by what it is compared
  // with).
  TVdbSimpleFactor* BareOperand() const;
  // A single column operand without sign.
  TVdbSimpleFactor* SingleColumn() const;
  // Whether no column, outer reference or aggregate is in it (a constant for index
  // choice).
  bool IsConstant();

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbExpression& other) const;
  std::unique_ptr<TVdbExpression> Clone() const;

  // Prepares the operands and fixes the result type; reference is what a bare operand is
  // compared with (or nullptr).
  void Prepare(TVdbPrepareEnv& env, TVdbExpression* reference = nullptr);
  const TVdbDataType* DataType() const { return FDataType; }
  // Computes the value (of DataType()) for the current records of the state's context; it
  // lives in state or in the tree and is valid until the next Compute of this expression
  // with that state. Raises 43 for an overflow, 161 for no value.
  const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;

 private:
  std::unique_ptr<TVdbTerm> FTerm;
  std::unique_ptr<TVdbExpression> FExpression;
  TVdbDataBinaryOperator FOperator = dboPlus;
  const TVdbDataType* FDataType = nullptr;
  // While the parser builds the chain: its last link, and the operator written before
  // this link's term.
  TVdbExpression* FTail = this;
  TVdbDataBinaryOperator FWritten = dboPlus;
  // The links of the chain, the types of their running results from the end and the
  // first of the places those results go (in the head only).
  std::vector<TVdbExpression*> FLinks;
  std::vector<const TVdbDataType*> FStepTypes;
  int FStepSlot = -1;
};

// The multiplicative level: the first factor, then the operator and the rest (or none).
// Computed left to right: 8 / 4 / 2 is (8 / 4) / 2.
class TVdbTerm final : public TVdbSyntaxNode {
 public:
  explicit TVdbTerm(std::unique_ptr<TVdbFactor> factor);
  ~TVdbTerm() override;

  TVdbFactor& Factor() const { return *FFactor; }
  TVdbTerm* Rest() const { return FTerm.get(); }
  TVdbDataBinaryOperator Operator() const { return FOperator; }
  void Append(TVdbDataBinaryOperator op, std::unique_ptr<TVdbFactor> factor);

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbTerm& other) const;
  std::unique_ptr<TVdbTerm> Clone() const;
  void Prepare(TVdbPrepareEnv& env, TVdbExpression* reference);
  const TVdbDataType* DataType() const { return FDataType; }
  const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;

 private:
  std::unique_ptr<TVdbFactor> FFactor;
  std::unique_ptr<TVdbTerm> FTerm;
  TVdbDataBinaryOperator FOperator = dboMultiply;
  const TVdbDataType* FDataType = nullptr;
  TVdbTerm* FTail = this;
  // The links of the chain, the types of the running results from its start and the first
  // of the places those results go (in the head only).
  std::vector<TVdbTerm*> FLinks;
  std::vector<const TVdbDataType*> FStepTypes;
  int FStepSlot = -1;
};

enum TSqlFactorSign : uint8_t { sfsNone, sfsMinus, sfsPlus };

// An operand with its sign.
class TVdbFactor : public TVdbSyntaxNode {
 public:
  TSqlFactorSign Sign() const { return FSign; }
  void SetSign(TSqlFactorSign sign) { FSign = sign; }

  virtual bool IsAggregated() const { return false; }
  virtual bool IsColumnName() const { return false; }
  virtual bool IsConstant() const { return false; }
  virtual bool IsFunction() const { return false; }
  virtual bool IsParameter() const { return false; }
  virtual bool IsCase() const { return false; }
  virtual bool IsLiteral() const { return false; }
  virtual bool IsOuterReference() const { return false; }

  std::u16string SqlText() const final;
  virtual bool IsSyntacticallyEqual(const TVdbFactor& other) const = 0;
  virtual std::unique_ptr<TVdbFactor> Clone() const = 0;
  // Prepares the operand and fixes the type (the sign included).
  void Prepare(TVdbPrepareEnv& env, TVdbExpression* reference);
  const TVdbDataType* DataType() const { return FDataType; }
  const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;

 protected:
  // The operand without its sign.
  virtual std::u16string OperandText() const = 0;
  virtual void PrepareOperand(TVdbPrepareEnv& env, TVdbExpression* reference) = 0;
  virtual const TVdbDataValue& ComputeOperand(TVdbEvalState& state,
                                              TVdbRltnIdxSet* tables) const = 0;
  bool SameSign(const TVdbFactor& other) const { return FSign == other.FSign; }

  TSqlFactorSign FSign = sfsNone;
  const TVdbDataType* FDataType = nullptr;
  // The operand's own type (before the sign), and the place of the signed value.
  const TVdbDataType* FOperandType = nullptr;
  int FSignSlot = -1;
};

enum TVdbSimpleFactorType : uint8_t {
  sftUnknown,
  sftFunction,
  sftExpression,
  sftLiteral,
  sftColumn,
  sftParameter,
  sftOuterReference,
};

// A column, literal, parameter, outer reference, parenthesised expression or function call.
class TVdbSimpleFactor final : public TVdbFactor {
 public:
  // A column ("q.c" or "c"), a parameter (its name without colon) or an outer reference.
  TVdbSimpleFactor(TVdbSimpleFactorType type, std::u16string name);
  // A literal: its text and the column type it was written as (dtString, dtWideString,
  // dtLargeInt, dtFloat, dtBoolean, dtDate, dtTime, dtDateTime, dtUnknown for NULL).
  static std::unique_ptr<TVdbSimpleFactor> Literal(std::u16string text, int16_t columnType);
  // A literal holding a copy of value (of type).
  static std::unique_ptr<TVdbSimpleFactor> Literal(const TVdbDataValue& value,
                                                   const TVdbDataType& type);
  explicit TVdbSimpleFactor(std::unique_ptr<TVdbExpression> expression);
  explicit TVdbSimpleFactor(std::unique_ptr<TVdbFunction> function);
  ~TVdbSimpleFactor() override;

  TVdbSimpleFactorType Type() const { return FType; }
  // A column's name ("q.c" or "c") or a literal's text.
  const std::u16string& ColumnNameOrLiteral() const { return FColumnNameOrLiteral; }
  void SetColumnNameOrLiteral(std::u16string text) { FColumnNameOrLiteral = std::move(text); }
  int16_t LiteralColumnType() const { return FLiteralColumnType; }
  const std::u16string& ParameterName() const { return FParameterName; }
  TVdbExpression* Expression() const { return FExpression.get(); }
  TVdbFunction* Function() const { return FSqlFunction.get(); }
  TVdbSqlVariable* Variable() const { return FVariable; }
  // The column a prepared column operand reads.
  const TVdbColumnRef& ColumnRef() const { return FColumn; }
  int RltnPos() const { return FColumn.RltnIdx; }
  int FieldNo() const { return FColumn.FieldNo; }
  // The qualifier and the column name of a column operand.
  std::u16string_view Qualifier() const;
  std::u16string_view BareName() const;
  // Makes a column operand an outer reference to variable.
  void MakeOuterReference(TVdbSqlVariable& variable);
  // For a literal: the converted value, set once prepared (of DataType()).
  const TVdbDataValue& LiteralValue() const { return FLiteralValue; }
  // Changes a literal's text (jokers) so that it is converted again when prepared.
  void ReplaceLiteralText(std::u16string text);

  bool IsAggregated() const override;
  bool IsColumnName() const override { return FType == sftColumn; }
  bool IsConstant() const override;
  bool IsFunction() const override { return FType == sftFunction; }
  bool IsParameter() const override { return FType == sftParameter; }
  bool IsLiteral() const override { return FType == sftLiteral; }
  bool IsOuterReference() const override { return FType == sftOuterReference; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  bool IsSyntacticallyEqual(const TVdbFactor& other) const override;
  std::unique_ptr<TVdbFactor> Clone() const override;

 protected:
  std::u16string OperandText() const override;
  void PrepareOperand(TVdbPrepareEnv& env, TVdbExpression* reference) override;
  const TVdbDataValue& ComputeOperand(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;

 private:
  TVdbSimpleFactor() = default;
  void PrepareLiteral(TVdbExpression* reference);
  void PrepareColumn(TVdbPrepareEnv& env);
  void PrepareParameter(TVdbPrepareEnv& env, TVdbExpression* reference);
  const TVdbDataValue& ColumnValue(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  const TVdbDataValue& VariableValue(TVdbEvalState& state) const;

  TVdbSimpleFactorType FType = sftUnknown;
  std::u16string FColumnNameOrLiteral;
  int16_t FLiteralColumnType = dtUnknown;
  // A literal made from a value: that value and its type (instead of the text).
  const TVdbDataType* FGivenType = nullptr;
  TVdbDataValue FGivenValue;
  TVdbDataValue FLiteralValue;
  std::u16string FParameterName;
  std::unique_ptr<TVdbExpression> FExpression;
  std::unique_ptr<TVdbFunction> FSqlFunction;
  TVdbSqlVariable* FVariable = nullptr;
  TVdbColumnRef FColumn;
  bool FLargeValue = false;
  // The place of a column's value, or of a parameter's converted to the operand's type.
  int FScratchSlot = -1;
};

// CASE WHEN c1 THEN e1 ... [ELSE e] END: one more THEN expression than WHEN conditions
// means an ELSE.
class TVdbSqlCaseOperation final : public TVdbFactor {
 public:
  TVdbSqlCaseOperation() = default;
  ~TVdbSqlCaseOperation() override;

  std::vector<std::unique_ptr<TVdbSearchCondition>>& WhenConditions() { return FWhenConditions; }
  std::vector<std::unique_ptr<TVdbExpression>>& ThenExpressions() { return FThenExpressions; }

  bool IsCase() const override { return true; }
  bool IsAggregated() const override;
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  bool IsSyntacticallyEqual(const TVdbFactor& other) const override;
  std::unique_ptr<TVdbFactor> Clone() const override;

 protected:
  std::u16string OperandText() const override;
  void PrepareOperand(TVdbPrepareEnv& env, TVdbExpression* reference) override;
  const TVdbDataValue& ComputeOperand(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;

 private:
  std::vector<std::unique_ptr<TVdbSearchCondition>> FWhenConditions;
  std::vector<std::unique_ptr<TVdbExpression>> FThenExpressions;
  int FResultSlot = -1;
};

}  // namespace vdb
