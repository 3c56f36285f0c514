// The tokenizer and the parser: tokens, the trees' SQL text, copies, equality, visiting
// and normalization.
#include "query/parser/sql_parser.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/text.h"

namespace vdb {
namespace {

// Scans the text and returns each token as "<token type name>:<token text>"; with odbc set, the
// scanner's ODBC compatibility is turned on, which numbers "?" placeholders as parameters.
std::vector<std::u16string> Tokens(std::u16string text, bool odbc = false) {
  TSqlScanner scanner(std::move(text));
  scanner.SetOdbcCompatible(odbc);
  std::vector<std::u16string> tokens;
  // Restart places the scanner on the first token, and the loop stops at sttEnd, so the end token
  // itself never appears in the result.
  for (scanner.Restart(); scanner.Type() != sttEnd; scanner.NextToken()) {
    tokens.push_back(std::u16string(SqlTokenName(scanner.Type())) + u":" + scanner.Token().Text);
  }
  return tokens;
}

TEST(SqlScanner, ReadsWordsNumbersQuotedItemsAndSymbols) {
  using V = std::vector<std::u16string>;
  // A word may scan as a keyword whose token name differs from its text, as "ascending" gives ASC
  // and "Numeric" gives NULL; "-" inside a word and non-ASCII letters stay part of the identifier.
  EXPECT_EQ(Tokens(u"a-b ÄÖÜ_ß2 and Numeric ascending"),
            (V{u"<identifier>:a-b", u"<identifier>:ÄÖÜ_ß2", u"AND:and", u"NULL:Numeric",
               u"ASC:ascending"}));
  // Dates, times, timestamps whose date and time are joined by "_", and numbers with exponents
  // each come out as one number token.
  EXPECT_EQ(Tokens(u"31.12.2010 14:30:00 31.12.2010_14:30 1.5e-3 7E2"),
            (V{u"<number>:31.12.2010", u"<number>:14:30:00", u"<number>:31.12.2010_14:30",
               u"<number>:1.5e-3", u"<number>:7E2"}));
  // A doubled quote inside the quotes stands for one quote. Double quotes, brackets and a "$"
  // prefix all give reference tokens without their delimiters, and brackets keep "." and spaces
  // inside. ":p1" is a parameter whose type name is ":".
  EXPECT_EQ(Tokens(u"'it''s' \"a\"\"b\" [x.y z] $nev_1 :p1"),
            (V{u"<string>:it's", u"<name of table, index, column etc.>:a\"b",
               u"<name of table, index, column etc.>:x.y z",
               u"<name of table, index, column etc.>:nev_1", u"::p1"}));
  // "<>" and "!=" give the same token type, and "||" scans as the "+" token with its text kept.
  EXPECT_EQ(Tokens(u"<= <> != ! < >= > = % || ( ) * + , . ; - /"),
            (V{u"<=:<=", u"!=:<>", u"!=:!=", u"!:!", u"<:<", u">=:>=", u">:>", u"=:=", u"%:%",
               u"+:||", u"(:(", u"):)", u"*:*", u"+:+", u",:,", u".:.", u";:;", u"-:-", u"/:/"}));
  // "--" and "//" comments run to the line end, and a block comment left open at the end of the
  // text is dropped without error.
  EXPECT_EQ(Tokens(u"a -- comment\n/* block\n */ b // rest\n c /* open"),
            (V{u"<identifier>:a", u"<identifier>:b", u"<identifier>:c"}));
  // Each "?" becomes the next numbered parameter, Param1 then Param2.
  EXPECT_EQ(Tokens(u"? ?", true), (V{u"::Param1", u"::Param2"}));
}

TEST(SqlScanner, GivesTheCommaAfterANumberBackWithLocalFormats) {
  // With "," as the local decimal character, "1,5" is a single number. The comma after "2" is
  // followed by a space, so it is handed back as its own token.
  TSqlScanner scanner(u"1,5 2, 3");
  scanner.SetLocalFormats(true, u',');
  std::vector<std::u16string> texts;
  for (scanner.Restart(); scanner.Type() != sttEnd; scanner.NextToken()) {
    texts.push_back(scanner.Token().Text);
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"1,5", u"2", u",", u"3"}));
}

TEST(SqlTextPlace, CountsRowsAndColumnsFromLineFeeds) {
  // Rows are counted by line feeds, and the "\r" is not part of Line. Offset 6 falls on row 2,
  // column 3 of "bc d".
  const TSqlTextPlace place = SqlTextPlace(u"a\r\nbc d\r\ne", 6);
  EXPECT_EQ(place.Row, 2);
  EXPECT_EQ(place.Column, 3);
  EXPECT_EQ(place.Line, u"bc d");
}

// InitParsing must come before ParseExpression, and ParseEnd makes any trailing token an error, so
// the whole text has to be one expression.
std::u16string ExpressionText(std::u16string text) {
  TSqlParser parser(std::move(text));
  parser.InitParsing();
  std::unique_ptr<TVdbExpression> expression = parser.ParseExpression();
  parser.ParseEnd();
  return expression->SqlText();
}

// ParseCondition calls InitParsing itself, so no separate call is needed here. Normalize runs only
// on request, before rendering.
std::u16string ConditionText(std::u16string text, bool normalize = false) {
  TSqlParser parser(std::move(text));
  std::unique_ptr<TVdbSearchCondition> condition = parser.ParseCondition();
  parser.ParseEnd();
  if (normalize) condition->Normalize();
  return condition->SqlText();
}

TEST(SqlText, RendersExpressionsAsTheirTreesAreStored) {
  // The rendering shows how each tree is stored. An additive chain nests to the right, so "a - b -
  // c" is held as a - (b + c) and "a - b + c" as a - (b - c). "%" renders as MOD, count(1) as
  // COUNT(*), a simple CASE as a searched one, and Today as CURRENT_DATE(). Bare date and
  // timestamp numbers become typed literals, and a delimited table prefix loses its path and
  // extension.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"a + b", u"[a] + ([b])"},
      {u"a - b - c", u"[a] - ([b] + ([c]))"},
      {u"a - b + c", u"[a] - ([b] - ([c]))"},
      {u"-x * 2 DIV 3 MOD 4 % 5 / 6", u"-[x]*2 DIV 3 MOD 4 MOD 5/6"},
      {u"COUNT(ETELTIP)", u"COUNT([ETELTIP])"},
      {u"COUNT(*)", u"COUNT(*)"},
      {u"count(1)", u"COUNT(*)"},
      {u"substring(s FROM 2)", u"SUBSTRING([s] FROM 2)"},
      {u"SUBSTRING(s FROM 2 FOR 3)", u"SUBSTRING([s] FROM 2 FOR 3)"},
      {u"extract(year FROM d)", u"EXTRACT(YEAR FROM [d])"},
      {u"TRIM(LEADING 'x' FROM s)", u"TRIM(LEADING 'x' FROM [s])"},
      {u"ltrim(s, 'x')", u"LTRIM([s], 'x')"},
      {u"CAST(x AS varchar(20))", u"CAST([x] AS varchar(20))"},
      {u"pos('a', s)", u"Pos('a', [s])"},
      {u"NewGuid", u"NewGuid"},
      {u"'it''s' || NULL", u"'it's' + (NULL)"},
      {u"DATE '1.2.2020' + 1", u"DATE'1.2.2020' + (1)"},
      {u"31.12.2010", u"DATE'31.12.2010'"},
      {u"TIME '10:00'", u"TIME'10:00'"},
      {u"31.12.2010_14:30", u"TIMESTAMP'31.12.2010_14:30'"},
      {u"TRUE", u"TRUE"},
      {u":p + $q + \"r s\" + t.u", u":p + ([q] + ([r s] + ([t.u])))"},
      {u"[dir/Recept.dat].NEV", u"[Recept.NEV]"},
      {u"(a + b) * c", u"([a] + ([b]))*[c]"},
      {u"CASE WHEN a = 1 THEN 'x' ELSE 'y' END", u"CASE WHEN [a] = 1 THEN 'x' ELSE 'y' END"},
      {u"CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' END",
       u"CASE WHEN [a] = 1 THEN 'x' WHEN [a] = 2 THEN 'y' END"},
      {u"Today", u"CURRENT_DATE()"},
  };
  for (const auto& [text, rendered] : cases) {
    // The source text is streamed into the failure message so a failing case can be identified.
    EXPECT_EQ(kx::ToUtf8(ExpressionText(text)), kx::ToUtf8(rendered)) << kx::ToUtf8(text);
  }
}

TEST(SqlText, RendersConditions) {
  // AND binds tighter than OR with no parentheses added. "a NOT LIKE" is stored as NOT before the
  // predicate, so a second NOT cancels it, and "!=" renders as "<>".
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"a = 1 OR b = 2 and c IS NOT NULL", u"[a] = 1 OR [b] = 2 AND [c] IS NOT NULL"},
      {u"NOT a LIKE 'x%'", u"NOT [a] LIKE 'x%'"},
      {u"a NOT LIKE 'x!%' ESCAPE '!'", u"NOT [a] LIKE 'x!%' ESCAPE '!'"},
      {u"NOT a NOT LIKE 'x'", u"[a] LIKE 'x'"},
      {u"x BETWEEN 1 AND 2", u"[x] BETWEEN 1 AND 2"},
      {u"x IN (1, 'a')", u"[x] IN (1, 'a')"},
      {u"x HAS 'a' AND NOT (y < 2 OR y > 3)", u"[x] HAS 'a' AND NOT ([y] < 2 OR [y] > 3)"},
      {u"(a + b) > 3", u"([a] + ([b])) > 3"},
      {u"a != b AND a <> b AND a <= b AND a >= b",
       u"[a] <> [b] AND [a] <> [b] AND [a] <= [b] AND [a] >= [b]"},
  };
  for (const auto& [text, rendered] : cases) {
    EXPECT_EQ(kx::ToUtf8(ConditionText(text)), kx::ToUtf8(rendered)) << kx::ToUtf8(text);
  }
}

TEST(Normalize, DropsParenthesesAndRecognisesNullSafeEquality) {
  // Normalize drops redundant parentheses and double NOTs, but keeps the parentheses that grouping
  // needs, such as an OR under AND or under NOT.
  EXPECT_EQ(ConditionText(u"((a = 1))", true), u"[a] = 1");
  EXPECT_EQ(ConditionText(u"NOT (NOT (a = 1)) AND (b = 2 OR c = 3)", true),
            u"[a] = 1 AND ([b] = 2 OR [c] = 3)");
  EXPECT_EQ(ConditionText(u"NOT (a = 1 OR b = 2)", true), u"NOT ([a] = 1 OR [b] = 2)");

  // An equality OR-ed with both columns IS NULL, in either order, collapses into one factor with
  // tcoEqualNull and no remaining OR term.
  TSqlParser parser(u"a = b OR (b IS NULL AND a IS NULL)");
  std::unique_ptr<TVdbSearchCondition> condition = parser.ParseCondition();
  condition->Normalize();
  EXPECT_EQ(condition->Rest(), nullptr);
  EXPECT_EQ(condition->BooleanTerm().BooleanFactor().Operator(), tcoEqualNull);

  // "NOT a <> b" counts as equality, and the collapsed factor carries no NOT.
  TSqlParser negated(u"NOT a <> b OR (a IS NULL AND b IS NULL)");
  condition = negated.ParseCondition();
  condition->Normalize();
  EXPECT_EQ(condition->BooleanTerm().BooleanFactor().Operator(), tcoEqualNull);
  EXPECT_FALSE(condition->BooleanTerm().BooleanFactor().IsNot());

  // The IS NULL pair names column c instead of b, so nothing collapses and the OR term remains.
  TSqlParser other(u"a = b OR (a IS NULL AND c IS NULL)");
  condition = other.ParseCondition();
  condition->Normalize();
  EXPECT_NE(condition->Rest(), nullptr);
}

TEST(SyntaxTree, CopiesCompareEqualAndVisitorsSeeEveryNodeInPreOrder) {
  TSqlParser parser(u"NEV = 'a' AND (ELKIDO + 1 > 2 OR UPPER(NEV) IN ('B', 'C'))");
  std::unique_ptr<TVdbSearchCondition> condition = parser.ParseCondition();
  std::unique_ptr<TVdbSearchCondition> copy = condition->Clone();
  EXPECT_TRUE(copy->IsSyntacticallyEqual(*condition));
  EXPECT_EQ(copy->SqlText(), condition->SqlText());

  TSqlParser changed(u"NEV = 'a' AND (ELKIDO + 1 > 2 OR UPPER(NEV) IN ('B', 'D'))");
  // Changing only one literal inside the IN list is enough to break syntactic equality.
  EXPECT_FALSE(changed.ParseCondition()->IsSyntacticallyEqual(*condition));

  std::vector<std::u16string> columns;
  // Collects the column names of simple factors. Pre-order traversal yields them in text order:
  // NEV, ELKIDO, NEV.
  TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
    if (auto* factor = dynamic_cast<TVdbSimpleFactor*>(&node); factor && factor->IsColumnName()) {
      columns.push_back(factor->ColumnNameOrLiteral());
    }
  });
  condition->TraverseDepthFirst(visitor);
  EXPECT_EQ(columns, (std::vector<std::u16string>{u"NEV", u"ELKIDO", u"NEV"}));

  // The alias replacement is applied to a tree that has no R prefix, and its result is not
  // checked. The next tree shows R.NEV rendered as Recept.NEV.
  condition->ReplaceAlias(u"R", u"Recept");
  TSqlParser aliased(u"R.NEV = 'a'");
  std::unique_ptr<TVdbSearchCondition> withAlias = aliased.ParseCondition();
  withAlias->ReplaceAlias(u"R", u"Recept");
  EXPECT_EQ(withAlias->SqlText(), u"[Recept.NEV] = 'a'");
}

TEST(SyntaxTree, LongChainsAreBuiltRenderedAndDestroyedWithoutDeepRecursion) {
  // About 20001 comparisons joined by AND and 20000 subtractions both far exceed kMaxNesting. They
  // still parse, because links of one chain are not counted as nesting. At about 12 characters per
  // " AND [a] = 1", the text passes 200000 characters.
  std::u16string text = u"a = 1";
  for (int i = 0; i < 20000; ++i) text += u" AND a = 1";
  text += u" OR 1";
  for (int i = 0; i < 20000; ++i) text += u" - 1";
  text += u" = 0";
  TSqlParser parser(text);
  std::unique_ptr<TVdbSearchCondition> condition = parser.ParseCondition();
  parser.ParseEnd();
  EXPECT_GT(condition->SqlText().size(), 200000u);
  EXPECT_TRUE(condition->Clone()->IsSyntacticallyEqual(*condition));
}

TEST(SqlParser, ErrorsOfExpressionsKeepTheirOwnCode) {
  // ROUND needs a second argument here, so the ")" at column 8 (1-based) raises 56 with ","
  // expected.
  TSqlParser parser(u"ROUND(1)");
  parser.InitParsing();
  try {
    parser.ParseExpression();
    FAIL();
  } catch (const EVdbSqlUnexpectedToken& error) {
    EXPECT_EQ(error.Code(), 56);
    EXPECT_EQ(error.Message(), u"\",\" expected but \")\" found");
    EXPECT_EQ(error.FoundText(), u")");
    EXPECT_EQ(error.Column(), 8);
  }
  TSqlParser parameter(u"-12 trailing");
  // ParseParameter reads only one operand, and nothing checks for trailing text, so "trailing" is
  // ignored.
  EXPECT_EQ(parameter.ParseParameter()->SqlText(), u"-12");
}

}  // namespace
}  // namespace vdb
