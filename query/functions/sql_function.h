#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "query/functions/data_functions.h"
#include "query/syntax/sql_types.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

// The built-in functions of the query language.
enum TFunctionId : uint8_t {
  sftAbs,
  sftAvg,
  sftCast,
  sftCeiling,
  sftChar_Length,
  sftChr,
  sftCount,
  sftCurrent_Date,
  sftCurrent_Time,
  sftCurrent_Timestamp,
  sftCurrentRecordId,
  sftDigitStr,
  sftExchange,
  sftExp,
  sftExtract,
  sftFillStr,
  sftFirst,
  sftLast,
  sftFloor,
  sftFrac,
  sftInt,
  sftLen,
  sftLog,
  sftLower,
  sftUpper,
  sftTrimLeading,
  sftTrimTrailing,
  sftMax,
  sftMin,
  sftNTimes,
  sftRandom,
  sftRealVal,
  sftRound,
  sftSqrt,
  sftStr,
  sftSubString,
  sftSum,
  sftTrim,
  // Without a name: the lowest and highest index key of a LIKE pattern (index bounds).
  sftLikeLower,
  sftLikeUpper,
  // Reserved.
  sftPick,
  sftMaxN,
  sftMinN,
  sftFullTextRank,
};

// One entry of the function table: its name, id and argument counts. Special functions
// have a syntax of their own (CAST, CURRENTRECORDID, EXTRACT, SUBSTRING, TRIM, and COUNT
// with "*").
struct TSqlFunctionDef {
  std::u16string_view Name;
  TFunctionId Id;
  int MinArgs;
  int MaxArgs;
  bool Special;
};

// The built-in function of a name (case-insensitive), or nullptr.
const TSqlFunctionDef* SqlFindFunction(std::u16string_view name);
// The upper-case name of a function id ("" for the unnamed ones).
std::u16string_view SqlFunctionName(TFunctionId id);

// A function call: its arguments and result type. Its value and the list of its argument
// values go into places of the evaluation state, taken when it is prepared.
class TVdbFunction : public TVdbSyntaxNode {
 public:
  ~TVdbFunction() override;

  std::vector<std::unique_ptr<TVdbExpression>>& Arguments() { return FArgumentList; }
  const std::vector<std::unique_ptr<TVdbExpression>>& Arguments() const { return FArgumentList; }
  const TVdbDataType* ResultType() const { return FResultType; }
  virtual bool IsAggregate() const { return false; }
  // Whether the value depends on nothing but the arguments (not on the clock, chance or
  // a table's state).
  virtual bool IsDeterministic() const { return true; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  virtual bool IsSyntacticallyEqual(const TVdbFunction& other) const;
  virtual std::unique_ptr<TVdbFunction> Clone() const = 0;
  // Prepares the arguments, then fixes the result type. Raises EVdbEngine (44, ...).
  void Prepare(TVdbPrepareEnv& env);
  // The value for the current records of the state's context (of ResultType()).
  virtual const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const = 0;
  // An aggregate forgets what it accumulated in state / takes in the current records.
  virtual void ResetAggregation(TVdbEvalState& /*state*/) const {}
  virtual void CalcAggregation(TVdbEvalState& /*state*/) const {}

 protected:
  TVdbFunction() = default;
  std::u16string ArgumentsText() const;
  void CloneArgumentsInto(TVdbFunction& copy) const;
  virtual void ResolveResultType(TVdbPrepareEnv& env) = 0;
  // Whether any argument's type is nullable.
  bool AnyNullableArgument() const;
  // The place of the value in state.
  TVdbDataValue& Result(TVdbEvalState& state) const { return state.Value(FValueSlot); }
  // Computes every argument into the list of argument values in state; false when one of
  // the first `count` is null (the result is then null).
  bool ComputeArguments(TVdbEvalState& state, size_t count, TVdbRltnIdxSet* tables) const;
  // The argument values ComputeArguments gave, valid until the next call with state.
  std::span<const TVdbDataValue*> ArgumentValues(TVdbEvalState& state) const {
    return state.Arguments(FArgumentSlot, FArgumentList.size());
  }

  std::vector<std::unique_ptr<TVdbExpression>> FArgumentList;
  const TVdbDataType* FResultType = nullptr;
  char16_t FDecimalChar = u'.';
  int FValueSlot = -1;
  int FArgumentSlot = -1;
};

// Which ends TRIM works on.
enum TSqlTrimMode : uint8_t { stmBoth, stmLeading, stmTrailing };

// A built-in function (TFunctionId), with the accumulators of an aggregate.
class TSqlStdFunction final : public TVdbFunction {
 public:
  explicit TSqlStdFunction(TFunctionId id) : FId(id) {}
  ~TSqlStdFunction() override;

  TFunctionId Id() const { return FId; }
  // COUNT(*): its argument is the literal 1.
  bool CountStar() const { return FCountStar; }
  void SetCountStar(bool value) { FCountStar = value; }
  // EXTRACT: the part, upper-case ("YEAR", ...).
  const std::u16string& ExtractPart() const { return FExtractPart; }
  void SetExtractPart(std::u16string part) { FExtractPart = std::move(part); }
  // TRIM: the ends, and whether a characters argument (the second) was given.
  TSqlTrimMode TrimMode() const { return FTrimMode; }
  void SetTrimMode(TSqlTrimMode mode, bool keyword) {
    FTrimMode = mode;
    FTrimKeyword = keyword;
  }
  // LIKE bounds: the escape character of the pattern.
  void SetEscapeChar(char16_t c) { FEscape = c; }

  bool IsAggregate() const override;
  bool IsDeterministic() const override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbFunction& other) const override;
  std::unique_ptr<TVdbFunction> Clone() const override;
  const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;
  void ResetAggregation(TVdbEvalState& state) const override;
  void CalcAggregation(TVdbEvalState& state) const override;

 protected:
  void ResolveResultType(TVdbPrepareEnv& env) override;

 private:
  // One call: its argument values and the place of its result, both in the state.
  struct TCall {
    std::span<const TVdbDataValue*> Args;
    TVdbDataValue& Value;
  };

  void ComputeScalar(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  void ComputeAggregate(TVdbEvalState& state) const;
  void ComputeNumeric(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  void ComputeString(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  void ComputeDateTime(TVdbDataValue& value) const;
  void ComputeExtract(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  void ComputeStr(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  void ComputeLikeBound(TVdbEvalState& state, TVdbRltnIdxSet* tables) const;
  TCall Call(TVdbEvalState& state) const { return {ArgumentValues(state), Result(state)}; }
  double Number(const TCall& call, size_t i) const;
  int64_t Integer(const TCall& call, size_t i) const;
  std::u16string Text(const TCall& call, size_t i) const;
  bool IsNullArgument(const TCall& call, size_t i) const;
  void SetNullResult(TVdbDataValue& value) const;
  void SetText(TVdbDataValue& value, std::u16string_view text) const;

  TFunctionId FId;
  bool FCountStar = false;
  std::u16string FExtractPart;
  TSqlTrimMode FTrimMode = stmBoth;
  bool FTrimKeyword = false;
  char16_t FEscape = 0;
  // Aggregates: the type of the value MIN, MAX, FIRST, LAST and SUM accumulate, and the
  // place of the accumulator.
  const TVdbDataType* FAccuType = nullptr;
  int FAggregateSlot = -1;
};

// CAST(x AS type).
class TSqlCastFunction final : public TVdbFunction {
 public:
  explicit TSqlCastFunction(TVdbSqlColumnType target) : FTarget(std::move(target)) {}
  ~TSqlCastFunction() override;

  const TVdbSqlColumnType& Target() const { return FTarget; }
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbFunction& other) const override;
  std::unique_ptr<TVdbFunction> Clone() const override;
  const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;

 protected:
  void ResolveResultType(TVdbPrepareEnv& env) override;

 private:
  TVdbSqlColumnType FTarget;
};

// CURRENTRECORDID(table): the record id the table handed out last (0 when none).
class TSqlCurrentRecordIdFunction final : public TVdbFunction {
 public:
  explicit TSqlCurrentRecordIdFunction(std::u16string tableName)
      : FTableName(std::move(tableName)) {}
  ~TSqlCurrentRecordIdFunction() override;

  bool IsDeterministic() const override { return false; }
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbFunction& other) const override;
  std::unique_ptr<TVdbFunction> Clone() const override;
  const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;

 protected:
  void ResolveResultType(TVdbPrepareEnv& env) override;

 private:
  std::u16string FTableName;
  TVdbBaseTable* FTable = nullptr;
};

// A registered data function (Sin, Pos, LeftStr, Year, ...).
class TVelmoraPlFunction final : public TVdbFunction {
 public:
  explicit TVelmoraPlFunction(const TVdbDataFunc& function) : FDataFunc(function) {}
  ~TVelmoraPlFunction() override;

  const TVdbDataFunc& DataFunc() const { return FDataFunc; }
  bool IsDeterministic() const override { return FDataFunc.FId != dfiNewGuid; }
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbFunction& other) const override;
  std::unique_ptr<TVdbFunction> Clone() const override;
  const TVdbDataValue& Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const override;

 protected:
  void ResolveResultType(TVdbPrepareEnv& env) override;

 private:
  const TVdbDataFunc& FDataFunc;
  // The types of the arguments.
  std::vector<const TVdbDataType*> FParameterTypes;
};

}  // namespace vdb
