#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query/functions/sql_function.h"
#include "query/syntax/sql_commands.h"
#include "query/syntax/sql_definition_commands.h"
#include "query/syntax/sql_query_tree.h"
#include "query/syntax/sql_types.h"
#include "query/syntax/syntax_tree.h"
#include "query/tokens/sql_scanner.h"

namespace vdb {

// The recursive-descent parser of the query language: conditions, value expressions and
// whole statements (queries, INSERT, UPDATE, DELETE and the definition statements).
//
// Every error raises ESqlParser with its engine code, message, row, column and line (code
// 56, an unexpected token, as EVdbSqlUnexpectedToken). No tree survives an error. Nesting
// (parentheses, CASE, function arguments, parenthesised table expressions and references,
// subqueries, and the links of set-operation and join chains) deeper than kMaxNesting
// levels raises error 60 "The expression is too long or contains too many nested levels",
// so no tree is deeper than that. Going back to an earlier token happens only over a fixed
// number of tokens, or once per "(" (a parenthesised condition that turns out to be an
// expression), so parsing takes time in proportion to the text.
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

  // Position 1, then the first statement of the text. After a statement the text must end
  // or go on with ";" (read past), else error 56 "<end of statement>" expected.
  std::unique_ptr<TVdbSqlCommand> ParseFirstStatement();
  // The next statement, or nullptr at the end of the text.
  std::unique_ptr<TVdbSqlCommand> ParseNextStatement();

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

 private:
  // Counts one level of nesting for its life; raises 60 beyond kMaxNesting.
  class TNesting {
   public:
    explicit TNesting(TSqlParser& parser) : FParser(parser) {
      if (FParser.FNesting >= kMaxNesting) FParser.RaiseHere(60);
      ++FParser.FNesting;
    }
    ~TNesting() { --FParser.FNesting; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

   private:
    TSqlParser& FParser;
  };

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

  // Statements. A condition read outside a statement (a filter) refuses subqueries (187).
  void RefuseSubQueryOutsideStatements(std::u16string_view what) const;
  std::unique_ptr<TVdbSqlCommand> ParseStatement();
  std::unique_ptr<TVdbSqlQuery> ParseQuery();
  // "(" query ")"
  std::unique_ptr<TVdbSqlQuery> ParseSubQuery();
  // Whether "(" SELECT starts here (refused outside statements, 187 with what).
  bool SubQueryFollows(std::u16string_view what);
  std::unique_ptr<TVdbSqlTableExpression> ParseTableExpression();
  std::unique_ptr<TVdbSqlTableTerm> ParseTableTerm();
  std::unique_ptr<TVdbSqlTablePrimitive> ParseTablePrimitive();
  std::unique_ptr<TVdbSqlSelectExpression> ParseSelectExpression();
  std::optional<int32_t> ParseTopCount();
  void ParseSelectElement(TVdbSqlSelectExpression& select);
  std::u16string ParseLabel();
  std::unique_ptr<TVdbSqlTableReference> ParseTableReference();
  std::unique_ptr<TVdbSqlTableReference> ParseTablePrimary();
  TVdbSqlCorresponding ParseCorresponding();
  TVdbSqlSortSpecification ParseSortSpecification();
  // A name: an identifier, a delimited name or a string; else 56 with `expected`.
  std::u16string ParseName(std::u16string_view expected = SqlTokenName(sttReference));
  std::vector<std::u16string> ParseNameList();
  bool IsName() const;

  std::unique_ptr<TVdbSqlCommand> ParseDelete();
  std::unique_ptr<TVdbSqlCommand> ParseUpdate();
  std::unique_ptr<TVdbSqlCommand> ParseInsert();
  std::unique_ptr<TVdbExpression> ParsePlainColumn();

  std::unique_ptr<TVdbSqlCommand> ParseCreate();
  std::unique_ptr<TVdbSqlCommand> ParseCreateTable();
  std::unique_ptr<TVdbSqlCommand> ParseAlterTable();
  std::unique_ptr<TVdbSqlCommand> ParseCreateIndex(bool unique);
  std::unique_ptr<TVdbSqlCommand> ParseCreateFulltextIndex();
  std::unique_ptr<TVdbSqlCommand> ParseDrop();
  std::unique_ptr<TVdbSqlCommand> ParseUpdateIndex();
  void ParseTableOptions(TVdbSqlTableOptions& options);
  std::unique_ptr<TVdbSqlColumnDefinition> ParseColumnDefinition();
  void ParseColumnConstraints(TVdbSqlColumnDefinition& column);
  // CHECK, FOREIGN KEY, PRIMARY KEY or UNIQUE at the current token.
  bool IsConstraintStart() const;
  void ParseConstraint(std::u16string name, TVdbSqlConstraints& constraints);
  std::u16string ParseConstraintName();
  TVdbReferentialAction ParseReferentialAction();
  // table "." (index or, when star is allowed, "*")
  std::pair<std::u16string, std::u16string> ParseQualifiedIndex(bool star);

  TSqlScanner FScanner;
  int FNesting = 0;
  // Positions of "(" where a parenthesised condition was tried and failed; a second visit
  // (while backtracking) goes straight to the predicate.
  std::set<int> FNotACondition;
  // True while statements are read: subqueries are allowed in conditions then.
  bool FAllowSubQueries = false;
};

}  // namespace vdb
