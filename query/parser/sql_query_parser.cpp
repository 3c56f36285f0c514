// The statement grammar: dispatch on the first tokens, and queries (set operations, SELECT,
// FROM lists with joins, ORDER BY).
#include <limits>

#include "query/parser/sql_parser.h"

namespace vdb {

std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseFirstStatement() {
  // Subqueries are switched on before dispatch, so every condition read inside the statement may
  // contain them.
  InitParsing();
  FAllowSubQueries = true;
  return ParseStatement();
}

std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseNextStatement() {
  // The previous statement has already read past its ";", so reaching sttEnd here means no
  // statements remain.
  if (Type() == sttEnd) return nullptr;
  FAllowSubQueries = true;
  return ParseStatement();
}

std::unique_ptr<TVdbSqlCommand> TSqlParser::ParseStatement() {
  std::unique_ptr<TVdbSqlCommand> command;
  // Any first token other than these six keywords is read as a query, so a wrong statement start
  // raises 56 with SELECT expected from ParseTablePrimitive.
  switch (Type()) {
    case sttAlter:
      command = ParseAlterTable();
      break;
    case sttCreate:
      command = ParseCreate();
      break;
    case sttDelete:
      command = ParseDelete();
      break;
    case sttDrop:
      command = ParseDrop();
      break;
    case sttInsert:
      command = ParseInsert();
      break;
    case sttUpdate:
      command = ParseUpdate();
      break;
    default:
      command = ParseQuery();
  }
  // A trailing ";" is consumed so that ParseNextStatement starts on the next statement's first
  // token. Any other leftover token, such as a third word in "FROM t x y", raises 56.
  if (!Accept(sttSemicolon) && Type() != sttEnd) Unexpected(kSqlEndOfStatement);
  return command;
}

// ---- names ----

bool TSqlParser::IsName() const {
  // Strings count as names too, so a quoted string can name a table or an alias.
  return Type() == sttIdentifier || Type() == sttReference || Type() == sttString;
}

std::u16string TSqlParser::ParseName(std::u16string_view expected) {
  if (!IsName()) Unexpected(expected);
  std::u16string name = Token().Text;
  Next();
  return name;
}

std::vector<std::u16string> TSqlParser::ParseNameList() {
  Expect(sttLeftParen);
  // The list must hold at least one name, so "()" raises 56 from ParseName.
  std::vector<std::u16string> names{ParseName()};
  while (Accept(sttComma)) names.push_back(ParseName());
  Expect(sttRightParen);
  return names;
}

// ---- queries ----

std::unique_ptr<TVdbSqlQuery> TSqlParser::ParseQuery() {
  // ORDER BY is read once after the whole table expression, so it sorts the result of all set
  // operations together.
  auto query = std::make_unique<TVdbSqlQuery>(ParseTableExpression());
  if (Accept(sttOrder)) {
    Expect(sttBy);
    auto& sort = query->SortSpecificationList();
    sort.push_back(ParseSortSpecification());
    while (Accept(sttComma)) sort.push_back(ParseSortSpecification());
  }
  return query;
}

std::unique_ptr<TVdbSqlQuery> TSqlParser::ParseSubQuery() {
  Expect(sttLeftParen);
  std::unique_ptr<TVdbSqlQuery> query = ParseQuery();
  Expect(sttRightParen);
  return query;
}

TVdbSqlSortSpecification TSqlParser::ParseSortSpecification() {
  // A sort key is a column number, an identifier or a reference, optionally qualified as "t.c" and
  // kept as joined text. Without DESC the order is ascending, so "ORDER BY 2 DESC" gives the name
  // "2" with asc false.
  if (Type() != sttNumber && Type() != sttIdentifier && Type() != sttReference) {
    Unexpected(SqlTokenName(sttIdentifier));
  }
  std::u16string name = Token().Text;
  Next();
  if (Accept(sttPeriod)) {
    if (Type() != sttIdentifier && Type() != sttReference) Unexpected(SqlTokenName(sttIdentifier));
    name += u"." + Token().Text;
    Next();
  }
  const bool asc = !Accept(sttDesc);
  Accept(sttAsc);
  return TVdbSqlSortSpecification(std::move(name), asc);
}

TVdbSqlCorresponding TSqlParser::ParseCorresponding() {
  TVdbSqlCorresponding corresponding;
  // Without CORRESPONDING the default value is returned. BY with a name list is optional after it.
  if (!Accept(sttCorresponding)) return corresponding;
  corresponding.Corresponding = true;
  if (Accept(sttBy)) corresponding.Fields = ParseNameList();
  return corresponding;
}

// UNION and EXCEPT chains associate to the left: the operation read so far becomes the
// parenthesised left operand of the next one. Each such link counts as a level of nesting,
// so that no tree is deeper than the bound.
std::unique_ptr<TVdbSqlTableExpression> TSqlParser::ParseTableExpression() {
  // TNesting counts this call's own level, which "(" in ParseTablePrimitive reaches recursively.
  // Each chain link below raises FNesting by hand, and the reset to outer drops those extra levels
  // before returning.
  TNesting nesting(*this);
  const int outer = FNesting;
  auto expression = std::make_unique<TVdbSqlTableExpression>(ParseTableTerm());
  while (Type() == sttUnion || Type() == sttExcept) {
    const bool isUnion = Type() == sttUnion;
    Next();
    const bool all = Accept(sttAll);
    TVdbSqlCorresponding corresponding = ParseCorresponding();
    // The first operation is set on expression directly. Once expression already holds one, it is
    // wrapped as the left operand, so "A UNION B EXCEPT C" becomes ((A UNION B)) EXCEPT C.
    if (expression->TableExpression() != nullptr) {
      if (FNesting >= kMaxNesting) RaiseHere(60);
      ++FNesting;
      expression = std::make_unique<TVdbSqlTableExpression>(std::make_unique<TVdbSqlTableTerm>(
          std::make_unique<TVdbSqlTableSimplePrimitive>(std::move(expression))));
    }
    // The right operand is a whole term, so "A UNION B INTERSECT C" reads as A UNION (B INTERSECT
    // C).
    auto right = std::make_unique<TVdbSqlTableExpression>(ParseTableTerm());
    expression->SetSetOperation(isUnion, std::move(right), all, std::move(corresponding));
  }
  FNesting = outer;
  return expression;
}

// INTERSECT binds tighter than UNION and EXCEPT, and associates to the left as they do.
std::unique_ptr<TVdbSqlTableTerm> TSqlParser::ParseTableTerm() {
  // This level has no TNesting of its own, since the caller counts it. Only the extra wrapping
  // levels are undone at the end.
  const int outer = FNesting;
  auto term = std::make_unique<TVdbSqlTableTerm>(ParseTablePrimitive());
  while (Accept(sttIntersect)) {
    const bool all = Accept(sttAll);
    TVdbSqlCorresponding corresponding = ParseCorresponding();
    // The same wrapping as for UNION applies: "A INTERSECT B INTERSECT C" becomes (A INTERSECT B)
    // INTERSECT C.
    if (term->TableTerm() != nullptr) {
      if (FNesting >= kMaxNesting) RaiseHere(60);
      ++FNesting;
      term = std::make_unique<TVdbSqlTableTerm>(std::make_unique<TVdbSqlTableSimplePrimitive>(
          std::make_unique<TVdbSqlTableExpression>(std::move(term))));
    }
    term->SetIntersect(std::make_unique<TVdbSqlTableTerm>(ParseTablePrimitive()), all,
                       std::move(corresponding));
  }
  FNesting = outer;
  return term;
}

std::unique_ptr<TVdbSqlTablePrimitive> TSqlParser::ParseTablePrimitive() {
  switch (Type()) {
    case sttLeftParen: {
      Next();
      auto primitive = std::make_unique<TVdbSqlTableSimplePrimitive>(ParseTableExpression());
      Expect(sttRightParen);
      return primitive;
    }
    case sttTable: {
      Next();
      std::u16string name = ParseName();
      // TABLE name becomes a simple primitive, with an empty second string.
      return std::make_unique<TVdbSqlTableSimplePrimitive>(std::move(name), std::u16string());
    }
    case sttSelect:
      return ParseSelectExpression();
    default:
      Unexpected(SqlTokenName(sttSelect));
  }
}

std::unique_ptr<TVdbSqlSelectExpression> TSqlParser::ParseSelectExpression() {
  // The clauses are read in a fixed order: TOP, DISTINCT, "*" or a list, FROM, WHERE, GROUP BY,
  // HAVING. LabelList is kept parallel to SelectElements, with one label per element and an empty
  // label for "*".
  Expect(sttSelect);
  auto select = std::make_unique<TVdbSqlSelectExpression>();
  if (Accept(sttTop)) select->SetTopCount(ParseTopCount());
  select->SetDistinct(Accept(sttDistinct));
  if (Accept(sttAsterisk)) {
    select->SelectElements().push_back(std::make_unique<TVdbSqlSelectElement>());
    select->LabelList().emplace_back();
  } else {
    ParseSelectElement(*select);
    while (Accept(sttComma)) ParseSelectElement(*select);
  }
  Expect(sttFrom);
  select->TableReferences().push_back(ParseTableReference());
  while (Accept(sttComma)) select->TableReferences().push_back(ParseTableReference());
  if (Accept(sttWhere)) select->SetSearchCondition(ParseSearchCondition());
  if (Accept(sttGroup)) {
    Expect(sttBy);
    select->GroupByExpressions().push_back(ParseExpression());
    while (Accept(sttComma)) select->GroupByExpressions().push_back(ParseExpression());
  }
  if (Accept(sttHaving)) select->SetHavingCondition(ParseSearchCondition());
  return select;
}

// TOP takes a whole number that fits into 32 bits; TOP 0 asks for no row.
std::optional<int32_t> TSqlParser::ParseTopCount() {
  // Only plain digits are accepted, so "1.5" or "1e3" raises 25 with the token text. The check
  // before each step keeps count at most the int32 maximum, so count*10+9 fits in int64. The final
  // check catches the last digit: "2147483648" passes the loop but fails after it.
  if (Type() != sttNumber) Unexpected(SqlTokenName(sttNumber));
  int64_t count = 0;
  for (const char16_t c : Token().Text) {
    if (c < u'0' || c > u'9' || count > std::numeric_limits<int32_t>::max()) {
      RaiseHere(25, {Token().Text});
    }
    count = count * 10 + (c - u'0');
  }
  if (count > std::numeric_limits<int32_t>::max()) RaiseHere(25, {Token().Text});
  Next();
  return static_cast<int32_t>(count);
}

// A name followed by "." and "*" stands for all columns of that table; anything else is
// an expression with an optional label.
void TSqlParser::ParseSelectElement(TVdbSqlSelectExpression& select) {
  if (Type() == sttIdentifier || Type() == sttReference) {
    // This looks ahead up to three tokens for "t.*". Accept may consume the "." even when no "*"
    // follows, so restoring the state lets "t.c" or "f(x)" be read again as an expression.
    const TSqlScanner::TState start = FScanner.SaveState();
    std::u16string table = Token().Text;
    Next();
    if (Accept(sttPeriod) && Type() == sttAsterisk) {
      Next();
      select.SelectElements().push_back(std::make_unique<TVdbSqlSelectElement>(std::move(table)));
      select.LabelList().emplace_back();
      return;
    }
    FScanner.RestoreState(start);
  }
  select.SelectElements().push_back(std::make_unique<TVdbSqlSelectElement>(ParseExpression()));
  select.LabelList().push_back(ParseLabel());
}

// [AS] a name (after AS a string too), with further "." name parts appended.
std::u16string TSqlParser::ParseLabel() {
  std::u16string label;
  // Without AS, only an identifier or a reference is taken as the label, so a string label needs
  // AS in front of it.
  if (Accept(sttAs)) {
    label = ParseName(SqlTokenName(sttIdentifier));
  } else if (Type() == sttIdentifier || Type() == sttReference) {
    label = Token().Text;
    Next();
  } else {
    return label;
  }
  while (Accept(sttPeriod)) label += u"." + ParseName(SqlTokenName(sttIdentifier));
  return label;
}

// A table or a parenthesised reference, then any number of joins, each taking the
// reference so far as its left side. Each join counts as a level of nesting.
std::unique_ptr<TVdbSqlTableReference> TSqlParser::ParseTableReference() {
  // Each join raises FNesting. Restoring outer at the end lets the next reference in the FROM list
  // start at the caller's level.
  const int outer = FNesting;
  std::unique_ptr<TVdbSqlTableReference> reference = ParseTablePrimary();
  for (;;) {
    // A bare JOIN is an inner join, and the loop ends once neither a join keyword nor JOIN
    // follows.
    TVdbJoinType type = tjtInnerJoin;
    if (Accept(sttCross)) {
      type = tjtCrossJoin;
    } else if (Accept(sttInner)) {
      type = tjtInnerJoin;
    } else if (Accept(sttLeft)) {
      type = tjtLeftOuterJoin;
    } else if (Accept(sttRight)) {
      type = tjtRightOuterJoin;
    } else if (Accept(sttFull)) {
      type = tjtFullOuterJoin;
    } else if (Type() != sttJoin) {
      break;
    }
    // OUTER is read only after LEFT, RIGHT or FULL, so "INNER OUTER JOIN" fails at
    // Expect(sttJoin).
    if (type != tjtCrossJoin && type != tjtInnerJoin) Accept(sttOuter);
    Expect(sttJoin);
    if (FNesting >= kMaxNesting) RaiseHere(60);
    ++FNesting;
    std::unique_ptr<TVdbSqlTableReference> right = ParseTablePrimary();
    std::unique_ptr<TVdbSearchCondition> on;
    // CROSS JOIN takes no ON, while every other join requires one (56 with "ON" expected). The ON
    // condition is normalized as soon as it is read.
    if (type != tjtCrossJoin) {
      if (Type() != sttOn) Unexpected(u"ON");
      Next();
      on = ParseSearchCondition();
      on->Normalize();
    }
    // Joins build left-deep: "a JOIN b ON p JOIN c ON q" becomes ((a JOIN b) JOIN c).
    reference = std::make_unique<TVdbSqlTableReference>(type, std::move(reference),
                                                        std::move(right), std::move(on));
  }
  FNesting = outer;
  return reference;
}

std::unique_ptr<TVdbSqlTableReference> TSqlParser::ParseTablePrimary() {
  if (Type() == sttLeftParen) {
    TNesting nesting(*this);
    Next();
    std::unique_ptr<TVdbSqlTableReference> inner = ParseTableReference();
    Expect(sttRightParen);
    return inner;
  }
  // An alias follows with or without AS. Without AS, any name token, a string included, is taken
  // as the alias.
  std::u16string table = ParseName();
  std::u16string alias;
  if (Accept(sttAs)) {
    alias = ParseName();
  } else if (IsName()) {
    alias = Token().Text;
    Next();
  }
  return std::make_unique<TVdbSqlTableReference>(std::move(table), std::move(alias));
}

}  // namespace vdb
