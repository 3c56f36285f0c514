#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

// A function call: its arguments and result type.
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
  // The value for the current records (of ResultType()).
  virtual const TVdbDataValue& Compute(TVdbRltnIdxSet* tables) = 0;
  virtual void ResetAggregation() {}
  virtual void CalcAggregation() {}

 protected:
  TVdbFunction() = default;
  std::u16string ArgumentsText() const;
  void CloneArgumentsInto(TVdbFunction& copy) const;
  virtual void ResolveResultType(TVdbPrepareEnv& env) = 0;
  // Whether any argument's type is nullable.
  bool AnyNullableArgument() const;

  std::vector<std::unique_ptr<TVdbExpression>> FArgumentList;
  const TVdbDataType* FResultType = nullptr;
  char16_t FDecimalChar = u'.';
  TVdbDataValue FValue;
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
  const TVdbDataValue& Compute(TVdbRltnIdxSet* tables) override;
  void ResetAggregation() override;
  void CalcAggregation() override;

 protected:
  void ResolveResultType(TVdbPrepareEnv& env) override;

 private:
  void ComputeScalar(TVdbRltnIdxSet* tables);
  void ComputeAggregate();
  void ComputeNumeric(TVdbRltnIdxSet* tables);
  void ComputeString(TVdbRltnIdxSet* tables);
  void ComputeDateTime();
  void ComputeExtract(TVdbRltnIdxSet* tables);
  void ComputeStr(TVdbRltnIdxSet* tables);
  void ComputeLikeBound(TVdbRltnIdxSet* tables);
  // Arguments as values; false when one of the first `count` is null (the result is then
  // null).
  bool ArgumentsPresent(size_t count, TVdbRltnIdxSet* tables);
  double Number(size_t i) const;
  int64_t Integer(size_t i) const;
  std::u16string Text(size_t i) const;
  void SetNullResult();
  void SetText(std::u16string_view text);

  TFunctionId FId;
  bool FCountStar = false;
  std::u16string FExtractPart;
  TSqlTrimMode FTrimMode = stmBoth;
  bool FTrimKeyword = false;
  char16_t FEscape = 0;
  // The computed argument values of the current call (borrowed from the arguments).
  std::vector<const TVdbDataValue*> FArgs;
  // Aggregates: the count, and one accumulated value of FAccuType.
  int64_t FCount = 0;
  double FSum = 0;
  int64_t FIntegerSum = 0;
  bool FHasAccu = false;
  const TVdbDataType* FAccuType = nullptr;
  TVdbDataValue FAccu;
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
  const TVdbDataValue& Compute(TVdbRltnIdxSet* tables) override;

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
  const TVdbDataValue& Compute(TVdbRltnIdxSet* tables) override;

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
  const TVdbDataValue& Compute(TVdbRltnIdxSet* tables) override;

 protected:
  void ResolveResultType(TVdbPrepareEnv& env) override;

 private:
  const TVdbDataFunc& FDataFunc;
  // The arguments converted to the parameter types.
  std::vector<const TVdbDataType*> FParameterTypes;
  std::vector<TVdbDataValue> FParameters;
};

}  // namespace vdb
