#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "query/functions/sql_function.h"
#include "query/syntax/sql_types.h"
#include "query/syntax/syntax_tree.h"
#include "query/tokens/sql_scanner.h"

namespace vdb {

// The recursive-descent parser of the query language: conditions and value expressions
// here; the statement grammar builds on it.
//
// Every error raises ESqlParser with its engine code, message, row, column and line (code
// 56, an unexpected token, as EVdbSqlUnexpectedToken). No tree survives an error. Nesting
// (parentheses, CASE, function arguments) deeper than kMaxNesting levels raises error 60
// "The expression is too long or contains too many nested levels".
class TSqlParser {
 public:
  static constexpr int kMaxNesting = 200;

  explicit TSqlParser(std::u16string text);
  virtual ~TSqlParser() = default;
  TSqlParser(const TSqlParser&) = delete;
  TSqlParser& operator=(const TSqlParser&) = delete;

  TSqlScanner& Scanner() { return FScanner; }
  // With local formats the user's decimal separator is a number's decimal point.
  void SetAllowLocalFormats(bool allow, char16_t decimalChar) {
    FScanner.SetLocalFormats(allow, decimalChar);
  }
  void SetOdbcCompatible(bool value) { FScanner.SetOdbcCompatible(value); }

  // Position 1, the first token read.
  void InitParsing();
  // InitParsing, then one search condition.
  std::unique_ptr<TVdbSearchCondition> ParseCondition();
  // One search condition at the current token.
  std::unique_ptr<TVdbSearchCondition> ParseSearchCondition();
  // One value expression at the current token.
  std::unique_ptr<TVdbExpression> ParseExpression();
  // Raises 56 ("<end of statement>" expected) unless the text ends here.
  void ParseEnd();
  // Back to position 1, then one operand (a parameter value given as text).
  std::unique_ptr<TVdbExpression> ParseParameter();
  // A data type name with its parameters (CAST, column definitions).
  TVdbSqlColumnType ParseDataType();

 protected:
  TSqlTokenType Type() const { return FScanner.Type(); }
  const TSqlToken& Token() const { return FScanner.Token(); }
  void Next() { FScanner.NextToken(); }
  bool Accept(TSqlTokenType type);
  // Raises 56 with the token's name expected unless the current token has that type; reads
  // past it.
  void Expect(TSqlTokenType type);
  [[noreturn]] void Unexpected(std::u16string_view expected) const {
    FScanner.Unexpected(expected);
  }
  [[noreturn]] void RaiseHere(int code, std::initializer_list<kx::FormatArg> args = {}) const;
  // Subqueries belong to the statement grammar; a condition alone refuses them (187).
  [[noreturn]] virtual void SubQueryRefused(std::u16string_view what) const;

 private:
  // Counts one level of nesting for its life.
  class TNesting;

  std::unique_ptr<TVdbBooleanTerm> ParseBooleanTerm();
  std::unique_ptr<TVdbBooleanFactor> ParseBooleanFactor();
  std::unique_ptr<TVdbBooleanFactor> ParsePredicate();
  std::unique_ptr<TVdbTerm> ParseTerm();
  std::unique_ptr<TVdbFactor> ParseFactor();
  std::unique_ptr<TVdbFactor> ParseOperand();
  std::unique_ptr<TVdbFactor> ParseCase();
  std::unique_ptr<TVdbFactor> ParseWord();
  std::unique_ptr<TVdbSimpleFactor> ParseColumnReference();
  std::unique_ptr<TVdbSimpleFactor> ParseNumber();
  std::unique_ptr<TVdbFunction> ParseFunctionCall(const TSqlFunctionDef& def);
  std::unique_ptr<TVdbFunction> ParseSpecialFunction(const TSqlFunctionDef& def);
  std::unique_ptr<TVdbFunction> ParseDataFunctionCall(const TVdbDataFunc& function);
  int ParseNumberParameter();

  TSqlScanner FScanner;
  int FNesting = 0;
  // Positions of "(" where a parenthesised condition was tried and failed; a second visit
  // (while backtracking) goes straight to the predicate.
  std::set<int> FNotACondition;
};

}  // namespace vdb
