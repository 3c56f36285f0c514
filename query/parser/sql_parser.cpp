/*
 * Parses conditions, expressions, function calls and data types from the tokens of TSqlScanner by
 * recursive descent: an OR chain of AND chains of boolean factors, and expressions made of terms
 * made of signed factors. Accept, Expect and RaiseHere are the token primitives, and the errors
 * they raise carry the current token's position. Parentheses are ambiguous, so ParseBooleanFactor
 * first tries to read a condition, and on failure restores the scanner state and records the token
 * position in FNotACondition so it never retries that "(". InitParsing must run at each top-level
 * entry point such as ParseCondition or ParseParameter, because it clears that memo and the
 * nesting count and restarts the scanner. Subqueries are refused whenever FAllowSubQueries is
 * false.
 */
#include "query/parser/sql_parser.h"

#include <algorithm>

#include "platform/os/text.h"
#include "query/functions/data_functions.h"
#include "query/syntax/sql_literal.h"
#include "query/syntax/sql_subquery_comparison.h"

namespace vdb {

namespace {

// Decides the type of a string literal: dtString when every character is below 0x100 (so "é"
// qualifies), dtWideString otherwise. An empty text counts as all below.
bool AllBelow256(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

// The qualifier of a column: its file name part, without ".dat".
std::u16string ColumnQualifier(std::u16string_view name) {
  // Both "/" and "\" count as path separators. Example: "C:\db\Orders.DAT" gives "Orders".
  const size_t slash = name.find_last_of(u"/\\");
  std::u16string qualifier(slash == std::u16string_view::npos ? name : name.substr(slash + 1));
  if (kx::AsciiUpper(qualifier).find(u".DAT") != std::u16string::npos && qualifier.size() >= 4) {
    qualifier.resize(qualifier.size() - 4);
  }
  return qualifier;
}

// The parts EXTRACT accepts, compared against the part name after upper-casing.
constexpr std::u16string_view kExtractParts[] = {u"YEAR",        u"MONTH",      u"DAY",  u"WEEKDAY",
                                                 u"WEEKDAYNAME", u"WEEK",       u"HOUR", u"MINUTE",
                                                 u"SECOND",      u"MILLISECOND"};

// Wraps one boolean factor as a condition with a single term and a single alternative. Simple CASE
// uses it for each WHEN.
std::unique_ptr<TVdbSearchCondition> SingleFactorCondition(
    std::unique_ptr<TVdbBooleanFactor> factor) {
  return std::make_unique<TVdbSearchCondition>(
      std::make_unique<TVdbBooleanTerm>(std::move(factor)));
}

}  // namespace

TSqlParser::TSqlParser(std::u16string text) : FScanner(std::move(text)) {}

// The memo holds token positions that belong to the previous text, so it must be cleared before
// the scanner restarts at the first token.
void TSqlParser::InitParsing() {
  FNotACondition.clear();
  FNesting = 0;
  FScanner.Restart();
}

// Consumes the current token only when it has the given type.
bool TSqlParser::Accept(TSqlTokenType type) {
  if (Type() != type) return false;
  Next();
  return true;
}

// On a mismatch the error names the expected token.
void TSqlParser::Expect(TSqlTokenType type) {
  if (Type() != type) Unexpected(SqlTokenName(type));
  Next();
}

void TSqlParser::RaiseHere(int code, std::initializer_list<kx::FormatArg> args) const {
  FScanner.RaiseAt(Token().Pos, code, args);
}

// Raises 187 with the given wording only when subqueries are not allowed.
void TSqlParser::RefuseSubQueryOutsideStatements(std::u16string_view what) const {
  if (!FAllowSubQueries) RaiseHere(187, {what});
}

// Peeks one token past "(" to see whether SELECT follows. The scanner state is restored in every
// case, so "(" is still the current token on return. The refusal is raised during the peek.
bool TSqlParser::SubQueryFollows(std::u16string_view what) {
  if (Type() != sttLeftParen) return false;
  const TSqlScanner::TState start = FScanner.SaveState();
  Next();
  const bool isQuery = Type() == sttSelect;
  if (isQuery) RefuseSubQueryOutsideStatements(what);
  FScanner.RestoreState(start);
  return isQuery;
}

std::unique_ptr<TVdbSearchCondition> TSqlParser::ParseCondition() {
  InitParsing();
  return ParseSearchCondition();
}

// Only checks for the end of the statement; it consumes nothing.
void TSqlParser::ParseEnd() {
  if (Type() != sttEnd) Unexpected(kSqlEndOfStatement);
}

// Reads a single signed operand and wraps it as an expression.
std::unique_ptr<TVdbExpression> TSqlParser::ParseParameter() {
  InitParsing();
  return TVdbExpression::FromFactor(ParseFactor());
}

// ---- conditions ----

std::unique_ptr<TVdbSearchCondition> TSqlParser::ParseSearchCondition() {
  // Builds "a OR b OR c" as a linked chain a -> b -> c. The tail pointer appends in order without
  // walking the chain, and AND binds tighter because each alternative is a whole term.
  TNesting nesting(*this);
  auto condition = std::make_unique<TVdbSearchCondition>(ParseBooleanTerm());
  TVdbSearchCondition* tail = condition.get();
  while (Accept(sttOr)) {
    tail->SetRest(std::make_unique<TVdbSearchCondition>(ParseBooleanTerm()));
    tail = tail->Rest();
  }
  return condition;
}

std::unique_ptr<TVdbBooleanTerm> TSqlParser::ParseBooleanTerm() {
  // Builds the AND chain the same way, one boolean factor per link.
  auto term = std::make_unique<TVdbBooleanTerm>(ParseBooleanFactor());
  TVdbBooleanTerm* tail = term.get();
  while (Accept(sttAnd)) {
    tail->SetRest(std::make_unique<TVdbBooleanTerm>(ParseBooleanFactor()));
    tail = tail->Rest();
  }
  return term;
}

std::unique_ptr<TVdbBooleanFactor> TSqlParser::ParseBooleanFactor() {
  const bool isNot = Accept(sttNot);
  std::unique_ptr<TVdbBooleanFactor> factor;
  switch (Type()) {
    case sttLeftParen: {
      // First as a parenthesised condition; when that fails, as a predicate whose left side
      // starts with the parenthesis: (a + b) > 3.
      const TSqlScanner::TState start = FScanner.SaveState();
      // A position recorded here already failed as a condition, so the predicate reading is used
      // at once. This keeps deeply nested parentheses from being reparsed again and again.
      if (!FNotACondition.contains(start.Token.Pos)) {
        try {
          Next();
          std::unique_ptr<TVdbSearchCondition> condition = ParseSearchCondition();
          Expect(sttRightParen);
          factor = std::make_unique<TVdbBooleanFactor>(std::move(condition));
        } catch (const ESqlParser& error) {
          // An error with code 60 is passed on instead of triggering the fallback.
          if (error.Code() == 60) throw;
          FNotACondition.insert(start.Token.Pos);
          // Restores the scanner so the predicate parse starts again at the "(".
          FScanner.RestoreState(start);
        }
      }
      if (!factor) factor = ParsePredicate();
      break;
    }
    case sttContains:
      // CONTAINS is always refused as a condition.
      RaiseHere(187, {u"CONTAINS"});
      break;
    case sttExists:
      RefuseSubQueryOutsideStatements(u"EXISTS");
      Next();
      factor =
          std::make_unique<TVdbSqlSubQueryComparison>(tcoExists, nullptr, sqqNone, ParseSubQuery());
      break;
    default:
      factor = ParsePredicate();
  }
  // Toggles the factor's own flag instead of setting it, so a NOT in front cancels an inner one.
  // Example: "NOT a NOT LIKE 'x'" ends up as a plain LIKE.
  if (isNot) factor->SetNot(!factor->IsNot());
  return factor;
}

std::unique_ptr<TVdbBooleanFactor> TSqlParser::ParsePredicate() {
  std::unique_ptr<TVdbExpression> left = ParseExpression();
  const bool isNot = Accept(sttNot);
  std::unique_ptr<TVdbBooleanFactor> factor;
  // After the operator, ALL, ANY or SOME requires a subquery, and SOME is stored as sqqAny.
  // Without a quantifier, a "(" followed by SELECT still gives a subquery comparison; otherwise
  // the right side is a plain expression.
  auto comparison = [&](TVdbComparisonOperator op) {
    Next();
    TVdbSqlQuantifier quantifier = sqqNone;
    if (Type() == sttAll || Type() == sttAny || Type() == sttSome) {
      RefuseSubQueryOutsideStatements(Token().Text);
      quantifier = Type() == sttAll ? sqqAll : sqqAny;
      Next();
    } else if (!SubQueryFollows(u"sub-query")) {
      factor = std::make_unique<TVdbBooleanFactor>(op, std::move(left), ParseExpression());
      return;
    }
    factor = std::make_unique<TVdbSqlSubQueryComparison>(op, std::move(left), quantifier,
                                                         ParseSubQuery());
  };
  switch (Type()) {
    case sttEqual:
      comparison(tcoEqual);
      break;
    case sttNotEqual:
      comparison(tcoUnequal);
      break;
    case sttLess:
      comparison(tcoLess);
      break;
    case sttLessOrEqual:
      comparison(tcoLessOrEqual);
      break;
    case sttGreater:
      comparison(tcoGreater);
      break;
    case sttGreaterOrEqual:
      comparison(tcoGreaterOrEqual);
      break;
    case sttHas:
      Next();
      // HAS takes only a plain expression on the right.
      factor = std::make_unique<TVdbBooleanFactor>(tcoHas, std::move(left), ParseExpression());
      break;
    case sttLike: {
      Next();
      factor = std::make_unique<TVdbBooleanFactor>(tcoLike, std::move(left), ParseExpression());
      if (Accept(sttEscape)) {
        if (Type() != sttString) Unexpected(SqlTokenName(sttString));
        // The ESCAPE text must be exactly one character long.
        if (Token().Text.size() != 1) RaiseHere(25, {Token().Text});
        factor->SetLikeEscapeChar(Token().Text.front());
        Next();
      }
      break;
    }
    case sttBetween: {
      Next();
      std::unique_ptr<TVdbExpression> lower = ParseExpression();
      Expect(sttAnd);
      std::unique_ptr<TVdbExpression> upper = ParseExpression();
      // The factor receives the upper bound before the lower one. Example: "x BETWEEN 1 AND 5"
      // passes 5 and then 1. This AND is consumed here, so it never becomes a boolean AND.
      factor = std::make_unique<TVdbBooleanFactor>(tcoBetween, std::move(left), std::move(upper),
                                                   std::move(lower));
      break;
    }
    case sttIn: {
      Next();
      if (SubQueryFollows(u"IN (SELECT ...)")) {
        factor = std::make_unique<TVdbSqlSubQueryComparison>(tcoIn, std::move(left), sqqNone,
                                                             ParseSubQuery());
        break;
      }
      // A value list must have at least one expression.
      Expect(sttLeftParen);
      auto values = std::make_unique<TVdbSqlValueSet>();
      values->Expressions().push_back(ParseExpression());
      while (Accept(sttComma)) values->Expressions().push_back(ParseExpression());
      Expect(sttRightParen);
      factor = std::make_unique<TVdbBooleanFactor>(tcoIn, std::move(left), nullptr, nullptr,
                                                   std::move(values));
      break;
    }
    case sttIs: {
      Next();
      const bool notNull = Accept(sttNot);
      Expect(sttNull);
      factor =
          std::make_unique<TVdbBooleanFactor>(notNull ? tcoIsNotNull : tcoIsNull, std::move(left));
      break;
    }
    default:
      Unexpected(u"=");
  }
  // Applies a NOT written before the operator, as in "a NOT IN (1, 2)" or "a NOT BETWEEN ...".
  factor->SetNot(isNot);
  return factor;
}

// ---- expressions ----

std::unique_ptr<TVdbExpression> TSqlParser::ParseExpression() {
  // + and - are applied left to right in the order written: "a - b + c" is appended as a, then -b,
  // then +c.
  TNesting nesting(*this);
  auto expression = std::make_unique<TVdbExpression>(ParseTerm());
  for (;;) {
    TVdbDataBinaryOperator op = dboPlus;
    if (Type() == sttMinus) {
      op = dboMinus;
    } else if (Type() != sttPlus) {
      break;
    }
    Next();
    expression->Append(op, ParseTerm());
  }
  return expression;
}

// *, /, DIV and MOD bind tighter than + and -, because each term is read whole before
// ParseExpression looks for + or -.
std::unique_ptr<TVdbTerm> TSqlParser::ParseTerm() {
  auto term = std::make_unique<TVdbTerm>(ParseFactor());
  for (;;) {
    TVdbDataBinaryOperator op = dboMultiply;
    switch (Type()) {
      case sttAsterisk:
        op = dboMultiply;
        break;
      case sttSlash:
        op = dboDivide;
        break;
      case sttDiv:
        op = dboDiv;
        break;
      case sttMod:
        op = dboMod;
        break;
      default:
        return term;
    }
    Next();
    term->Append(op, ParseFactor());
  }
}

std::unique_ptr<TVdbFactor> TSqlParser::ParseFactor() {
  // Each factor takes at most one leading sign. It is stored on the factor, not folded into a
  // literal, so "-5" becomes the literal "5" with a minus sign.
  TSqlFactorSign sign = sfsNone;
  if (Type() == sttMinus) {
    sign = sfsMinus;
    Next();
  } else if (Type() == sttPlus) {
    sign = sfsPlus;
    Next();
  }
  std::unique_ptr<TVdbFactor> factor = ParseOperand();
  factor->SetSign(sign);
  return factor;
}

std::unique_ptr<TVdbFactor> TSqlParser::ParseOperand() {
  switch (Type()) {
    case sttCase:
      return ParseCase();
    // A parenthesis reaching this point is an arithmetic grouping; parenthesised conditions were
    // already tried in ParseBooleanFactor.
    case sttLeftParen: {
      Next();
      std::unique_ptr<TVdbExpression> inner = ParseExpression();
      Expect(sttRightParen);
      return std::make_unique<TVdbSimpleFactor>(std::move(inner));
    }
    case sttTrue:
    case sttFalse: {
      const bool value = Type() == sttTrue;
      Next();
      return TVdbSimpleFactor::Literal(value ? u"TRUE" : u"FALSE", dtBoolean);
    }
    case sttNull:
      Next();
      // NULL is a literal of dtUnknown type.
      return TVdbSimpleFactor::Literal(u"NULL", dtUnknown);
    case sttNumber:
      return ParseNumber();
    case sttString: {
      std::u16string text = Token().Text;
      Next();
      const int16_t code = AllBelow256(text) ? dtString : dtWideString;
      return TVdbSimpleFactor::Literal(std::move(text), code);
    }
    case sttParameter: {
      std::u16string name = Token().Text;
      Next();
      return std::make_unique<TVdbSimpleFactor>(sftParameter, std::move(name));
    }
    case sttIdentifier:
      // An identifier may turn out to be a typed literal, a function call or a column; ParseWord
      // decides which.
      return ParseWord();
    case sttReference:
      // A reference token is always a column and is never looked up as a function.
      return ParseColumnReference();
    default:
      Unexpected(SqlTokenName(sttIdentifier));
  }
}

std::unique_ptr<TVdbSimpleFactor> TSqlParser::ParseNumber() {
  std::u16string text = Token().Text;
  // With local formats enabled, the scanner's decimal character is replaced by ".". Example: with
  // ',' as the decimal character, "3,5" is classified and stored as "3.5".
  if (FScanner.AllowLocalFormats() && FScanner.DecimalChar() != u'.') {
    std::replace(text.begin(), text.end(), FScanner.DecimalChar(), u'.');
  }
  int16_t code = dtUnknown;
  try {
    code = SqlClassifyNumber(text);
  } catch (const EVdbEngine& error) {
    // A classification error is raised again as a parser error that carries the number's position
    // in the text.
    throw ESqlParser(error.Code(), error.Message(), SqlTextPlace(FScanner.Text(), Token().Pos));
  }
  Next();
  return TVdbSimpleFactor::Literal(std::move(text), code);
}

std::unique_ptr<TVdbFactor> TSqlParser::ParseCase() {
  Next();
  auto operation = std::make_unique<TVdbSqlCaseOperation>();
  // Searched CASE: the loop reads one or more WHEN condition THEN expression pairs.
  if (Type() == sttWhen) {
    while (Accept(sttWhen)) {
      operation->WhenConditions().push_back(ParseSearchCondition());
      Expect(sttThen);
      operation->ThenExpressions().push_back(ParseExpression());
    }
  } else {
    // CASE x WHEN v THEN ...: each WHEN becomes the condition x = v, with its own x.
    std::unique_ptr<TVdbExpression> selector = ParseExpression();
    // Simple CASE needs at least one WHEN after the selector.
    if (Type() != sttWhen) Unexpected(SqlTokenName(sttWhen));
    while (Accept(sttWhen)) {
      std::unique_ptr<TVdbExpression> value = ParseExpression();
      operation->WhenConditions().push_back(SingleFactorCondition(
          std::make_unique<TVdbBooleanFactor>(tcoEqual, selector->Clone(), std::move(value))));
      Expect(sttThen);
      operation->ThenExpressions().push_back(ParseExpression());
    }
  }
  // ELSE is appended as the last THEN expression, so ThenExpressions holds one more entry than
  // WhenConditions exactly when ELSE is present.
  if (Accept(sttElse)) operation->ThenExpressions().push_back(ParseExpression());
  // The END of CASE is its own token type (sttEnd_), distinct from sttEnd, which marks the end of
  // the statement.
  Expect(sttEnd_);
  return operation;
}

std::unique_ptr<TVdbFactor> TSqlParser::ParseWord() {
  // This refers to the current token's text, so it is used only before Next moves on.
  const std::u16string& word = Token().Text;
  int16_t typed = dtUnknown;
  // DATE, TIME and TIMESTAMP followed by a string are typed literals; without a string they raise.
  // A column with one of these names must therefore be written as a reference token.
  if (kx::SameTextAscii(word, u"DATE")) {
    typed = dtDate;
  } else if (kx::SameTextAscii(word, u"TIME")) {
    typed = dtTime;
  } else if (kx::SameTextAscii(word, u"TIMESTAMP")) {
    typed = dtDateTime;
  }
  if (typed != dtUnknown) {
    Next();
    if (Type() != sttString) Unexpected(SqlTokenName(sttString));
    std::u16string text = Token().Text;
    Next();
    return TVdbSimpleFactor::Literal(std::move(text), typed);
  }
  // Built-in functions are looked up before registered data functions, and both before columns. An
  // identifier that matches a function name is always parsed as a call.
  if (const TSqlFunctionDef* def = SqlFindFunction(word)) {
    return std::make_unique<TVdbSimpleFactor>(ParseFunctionCall(*def));
  }
  if (const TVdbDataFunc* function = VdbFindDataFunction(word)) {
    return std::make_unique<TVdbSimpleFactor>(ParseDataFunctionCall(*function));
  }
  return ParseColumnReference();
}

std::unique_ptr<TVdbSimpleFactor> TSqlParser::ParseColumnReference() {
  std::u16string name = Token().Text;
  Next();
  // A qualifier is reduced by ColumnQualifier. Example: a reference "Orders.DAT" followed by .Name
  // gives the column "Orders.Name". The column part may also be a string.
  if (Accept(sttPeriod)) {
    if (Type() != sttIdentifier && Type() != sttReference && Type() != sttString) {
      Unexpected(SqlTokenName(sttIdentifier));
    }
    name = ColumnQualifier(name) + u"." + Token().Text;
    Next();
  }
  return std::make_unique<TVdbSimpleFactor>(sftColumn, std::move(name));
}

// ---- function calls ----

std::unique_ptr<TVdbFunction> TSqlParser::ParseFunctionCall(const TSqlFunctionDef& def) {
  Next();
  // Special functions parse their own syntax, starting at the "(".
  if (def.Special) return ParseSpecialFunction(def);
  auto function = std::make_unique<TSqlStdFunction>(def.Id);
  // Without "(" the function is returned with no arguments, as for a function that takes none.
  // When MaxArgs is 0, a following "(" is not consumed here.
  if (def.MaxArgs == 0 || Type() != sttLeftParen) {
    // Called without an argument list; a function that needs arguments cannot be.
    if (def.MinArgs > 0) Unexpected(u"(");
    return function;
  }
  TNesting nesting(*this);
  Next();
  auto& arguments = function->Arguments();
  arguments.push_back(ParseExpression());
  while (Type() == sttComma) {
    // A comma after MaxArgs arguments raises at the comma, naming ")". Example: with MaxArgs 2,
    // "F(a, b, c)" fails at the second comma.
    if (static_cast<int>(arguments.size()) == def.MaxArgs) Unexpected(u")");
    Next();
    arguments.push_back(ParseExpression());
  }
  // Too few arguments raise at the token after the last one, naming ",".
  if (static_cast<int>(arguments.size()) < def.MinArgs) Unexpected(u",");
  Expect(sttRightParen);
  return function;
}

std::unique_ptr<TVdbFunction> TSqlParser::ParseSpecialFunction(const TSqlFunctionDef& def) {
  // Every special function requires "(" and ends with the shared Expect of ")" below.
  TNesting nesting(*this);
  Expect(sttLeftParen);
  std::unique_ptr<TVdbFunction> made;
  switch (def.Id) {
    case sftCast: {
      std::unique_ptr<TVdbExpression> value = ParseExpression();
      Expect(sttAs);
      // The target type comes from ParseDataType, and the value becomes the only argument.
      made = std::make_unique<TSqlCastFunction>(ParseDataType());
      made->Arguments().push_back(std::move(value));
      break;
    }
    case sftCurrentRecordId:
      if (Type() != sttIdentifier && Type() != sttReference) {
        // Code 135 carries its own message text.
        RaiseHere(135, {u"Argument to CurrentRecordId must be a table name literal"});
      }
      made = std::make_unique<TSqlCurrentRecordIdFunction>(Token().Text);
      Next();
      break;
    case sftExtract: {
      // The part is upper-cased before it is checked, and it must be an identifier. The error
      // shows the text as it was written.
      const std::u16string part = kx::AsciiUpper(Token().Text);
      const bool known = Type() == sttIdentifier &&
                         std::find(std::begin(kExtractParts), std::end(kExtractParts), part) !=
                             std::end(kExtractParts);
      if (!known) RaiseHere(50, {Token().Text});
      Next();
      Expect(sttFrom);
      auto extract = std::make_unique<TSqlStdFunction>(sftExtract);
      extract->SetExtractPart(part);
      extract->Arguments().push_back(ParseExpression());
      made = std::move(extract);
      break;
    }
    case sftSubString: {
      auto substring = std::make_unique<TSqlStdFunction>(sftSubString);
      substring->Arguments().push_back(ParseExpression());
      Expect(sttFrom);
      substring->Arguments().push_back(ParseExpression());
      // SUBSTRING(s FROM start [FOR length]) gives two or three arguments, in that order.
      if (Accept(sttFor)) substring->Arguments().push_back(ParseExpression());
      made = std::move(substring);
      break;
    }
    case sftTrim: {
      auto trim = std::make_unique<TSqlStdFunction>(sftTrim);
      std::unique_ptr<TVdbExpression> characters;
      // BOTH, LEADING or TRAILING is optional, and characters can only be given after one of them,
      // as a string literal. The arguments are stored as the string to trim first and the
      // characters second. Example: TRIM(LEADING 'x' FROM name) gives [name, 'x'] with stmLeading.
      // Without a keyword the mode stays stmBoth and the keyword flag false.
      if (Type() == sttBoth || Type() == sttLeading || Type() == sttTrailing) {
        trim->SetTrimMode(Type() == sttBoth      ? stmBoth
                          : Type() == sttLeading ? stmLeading
                                                 : stmTrailing,
                          true);
        Next();
        if (Type() == sttString) characters = ParseExpression();
        Expect(sttFrom);
      }
      trim->Arguments().push_back(ParseExpression());
      if (characters) trim->Arguments().push_back(std::move(characters));
      made = std::move(trim);
      break;
    }
    case sftCount: {
      auto count = std::make_unique<TSqlStdFunction>(sftCount);
      if (Accept(sttAsterisk)) {
        count->SetCountStar(true);
        // COUNT(*) counts through a constant, non-null argument, so every record is counted.
        count->Arguments().push_back(TVdbExpression::CreateLiteral(u"1", dtLargeInt));
      } else {
        count->Arguments().push_back(ParseExpression());
      }
      made = std::move(count);
      break;
    }
    default:
      // Any other special id raises 187 with its name.
      RaiseHere(187, {def.Name});
  }
  Expect(sttRightParen);
  return made;
}

std::unique_ptr<TVdbFunction> TSqlParser::ParseDataFunctionCall(const TVdbDataFunc& function) {
  Next();
  auto call = std::make_unique<TVelmoraPlFunction>(function);
  // A data function with no required parameters takes no argument list at all; a following "(" is
  // left unconsumed.
  if (function.FMinParameters == 0) return call;
  TNesting nesting(*this);
  Expect(sttLeftParen);
  auto& arguments = call->Arguments();
  const auto maximum = static_cast<int>(function.FParameterColumnTypes.size());
  // The required parameters are separated by commas. Optional ones follow until the number of
  // parameter types is reached, and a comma beyond that is left for the ")" check to report.
  for (int i = 0; i < function.FMinParameters; ++i) {
    if (i > 0) Expect(sttComma);
    arguments.push_back(ParseExpression());
  }
  while (static_cast<int>(arguments.size()) < maximum && Accept(sttComma)) {
    arguments.push_back(ParseExpression());
  }
  Expect(sttRightParen);
  return call;
}

// ---- data types ----

int TSqlParser::ParseNumberParameter() {
  // Only plain digits are accepted. A sign, point or exponent gives -1 and raises 46. Once the
  // value exceeds 1000000 no further digit is taken: "1234567" passes, but "12345678" is refused
  // at its eighth digit.
  if (Type() != sttNumber) Unexpected(SqlTokenName(sttNumber));
  int64_t value = 0;
  for (const char16_t c : Token().Text) {
    if (c < u'0' || c > u'9' || value > 1000000) {
      value = -1;
      break;
    }
    value = value * 10 + (c - u'0');
  }
  if (value < 0) RaiseHere(46, {Token().Text});
  Next();
  return static_cast<int>(value);
}

TVdbSqlColumnType TSqlParser::ParseDataType() {
  if (Type() != sttIdentifier) Unexpected(SqlTokenName(sttIdentifier));
  TVdbSqlColumnType type;
  // An unknown type name raises before anything is consumed.
  type.SqlType = SqlTypeByName(Token().Text);
  if (type.SqlType == sqlUnknown) Unexpected(SqlTokenName(sttDataType));
  // Remembers where the type name starts, for the source text captured at the end. Positions are
  // used as 1-based offsets into the text.
  const int start = Token().Pos;
  Next();
  // Parameter names may be identifiers, references or strings.
  auto name = [&]() {
    if (Type() != sttIdentifier && Type() != sttReference && Type() != sttString) {
      Unexpected(SqlTokenName(sttIdentifier));
    }
    std::u16string text = Token().Text;
    Next();
    return text;
  };
  switch (type.SqlType) {
    case sqlChar:
    case sqlVarChar:
    case sqlWChar:
    case sqlVarWChar:
      // Character types require a size in parentheses, optionally followed by COLLATE name.
      Expect(sttLeftParen);
      type.Size = ParseNumberParameter();
      Expect(sttRightParen);
      if (Accept(sttCollate)) type.StringParam = name();
      break;
    case sqlDouble:
      Accept(sttPrecision);
      // DOUBLE takes an optional PRECISION keyword. The precision defaults to 4 and stays 4 when
      // "()" is empty.
      type.Precision = 4;
      if (Accept(sttLeftParen)) {
        if (Type() == sttNumber) type.Precision = ParseNumberParameter();
        Expect(sttRightParen);
      }
      break;
    case sqlEnum:
      Expect(sttLeftParen);
      // ENUM values are joined with commas into StringParam, and the commas between them are
      // optional. "()" gives an empty StringParam, and Next consumes the ")".
      while (Type() != sttRightParen) {
        if (!type.StringParam.empty()) type.StringParam += u",";
        type.StringParam += name();
        Accept(sttComma);
      }
      Next();
      break;
    case sqlLink:
    case sqlRelation:
      Expect(sttLeftParen);
      // LINK and RELATION take exactly one name.
      type.StringParam = name();
      Expect(sttRightParen);
      break;
    case sqlTime:
      if (Accept(sttLeftParen)) {
        type.Precision = ParseNumberParameter();
        Expect(sttRightParen);
      }
      break;
    case sqlAutoInc:
      // AUTOINC takes an optional ('text'[,] size), where each part may be left out.
      if (Accept(sttLeftParen)) {
        if (Type() == sttString) {
          type.StringParam = Token().Text;
          Next();
          Accept(sttComma);
        }
        if (Type() == sttNumber) type.Size = ParseNumberParameter();
        Expect(sttRightParen);
      }
      break;
    default:
      break;
  }
  const std::u16string& text = FScanner.Text();
  // Type.Text becomes the exact source of the type, from its name up to the current token, with
  // trailing whitespace dropped. Example: "VARCHAR(20)  NOT NULL" gives "VARCHAR(20)". The min
  // keeps the end inside the text when the current token lies past its end.
  size_t end = std::min(static_cast<size_t>(Token().Pos - 1), text.size());
  while (end > static_cast<size_t>(start - 1) &&
         (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\r' ||
          text[end - 1] == u'\n')) {
    --end;
  }
  type.Text = text.substr(static_cast<size_t>(start - 1), end - static_cast<size_t>(start - 1));
  return type;
}

}  // namespace vdb
