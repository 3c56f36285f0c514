// The statement grammar: every statement form into its tree (checked through the tree's
// SQL text, its copy and equality), the errors with their codes, messages and places, and
// the bound on nesting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "query/parser/sql_parser.h"
#include "query/syntax/sql_subquery_comparison.h"

namespace vdb {
namespace {

// Parses every statement of a text in order and returns their trees. Parse errors escape as
// ESqlParser exceptions, which the error tests below catch.
std::vector<std::unique_ptr<TVdbSqlCommand>> ParseAll(std::u16string text) {
  TSqlParser parser(std::move(text));
  std::vector<std::unique_ptr<TVdbSqlCommand>> commands;
  // ParseFirstStatement starts the walk and ParseNextStatement continues it until it returns null.
  // A single trailing ";" yields no extra statement: the first data-changing case ends in ";" and
  // still renders four statements.
  for (auto command = parser.ParseFirstStatement(); command;
       command = parser.ParseNextStatement()) {
    // Optimize runs before a tree is kept, so every rendering, clone and field the tests compare
    // belongs to the optimized tree.
    command->Optimize();
    commands.push_back(std::move(command));
  }
  return commands;
}

// The statements' SQL texts joined with "; ", each also checked against its copy.
std::string Rendered(std::u16string text) {
  // The text is gathered as UTF-16 and converted to UTF-8 once, so the comparison in
  // ExpectRendered reports readable strings.
  std::u16string rendered;
  for (const auto& command : ParseAll(std::move(text))) {
    // The copy is checked both by syntactic equality and by its rendered text. A Clone that drops
    // a field the renderer prints fails here even when the equality check misses it.
    std::unique_ptr<TVdbSqlCommand> copy = command->Clone();
    EXPECT_TRUE(copy->IsSyntacticallyEqual(*command));
    EXPECT_EQ(copy->SqlText(), command->SqlText());
    // The separator goes only between statements, so "A; B" has no trailing "; ", and a text with
    // no statements renders as "".
    if (!rendered.empty()) rendered += u"; ";
    rendered += command->SqlText();
  }
  return kx::ToUtf8(rendered);
}

// One rendering case: the input text and the exact SQL text its trees must render to.
struct FormCase {
  const char16_t* Text;
  const char16_t* Rendered;
};

// The array size is a template parameter so each test can pass its local case array by reference
// without stating a count.
template <size_t N>
void ExpectRendered(const FormCase (&cases)[N]) {
  for (const FormCase& c : cases) {
    // The input is streamed after the comparison, so a failing expectation names the case it came
    // from.
    EXPECT_EQ(Rendered(c.Text), kx::ToUtf8(c.Rendered)) << kx::ToUtf8(c.Text);
  }
}

TEST(SqlStatementParser, QueriesParseIntoTheirTrees) {
  // The expected texts show the renderer's conventions. Names are bracketed, and quoted table
  // names and aliases become bracketed names. JOIN renders as INNER JOIN and LEFT as LEFT OUTER. A
  // literal operand of "+" is parenthesized, as in "(1)". SOME renders as ANY, and "a NOT IN" as
  // "NOT [a] IN". Comments and the final ";" vanish, and ":name" parameters stay as written.
  const FormCase cases[] = {
      {u"SELECT ETELTIP,  COUNT(ETELTIP) FROM Recept\r\nWHERE ETELTIP <> ''\r\nGROUP BY ETELTIP",
       u"SELECT [ETELTIP], COUNT([ETELTIP]) FROM [Recept] WHERE [ETELTIP] <> '' GROUP BY "
       u"[ETELTIP]"},
      {u"SELECT a AS x, b y, c AS 'z w', d AS p.q FROM t",
       u"SELECT [a] AS [x], [b] AS [y], [c] AS [z w], [d] AS [p.q] FROM [t]"},
      {u"select * from t1, t2 a, t3 as b, 'my table'",
       u"SELECT * FROM [t1], [t2] [a], [t3] [b], [my table]"},
      {u"SELECT t.*, u.a FROM t JOIN u ON t.id = u.id LEFT JOIN v ON (v.x = u.x) CROSS JOIN w",
       u"SELECT [t].*, [u.a] FROM [t] INNER JOIN [u] ON [t.id] = [u.id] LEFT OUTER JOIN [v] ON "
       u"[v.x] = [u.x] CROSS JOIN [w]"},
      {u"SELECT a FROM ((t RIGHT OUTER JOIN u ON t.a = u.a) FULL JOIN v ON v.a = t.a), w INNER "
       u"JOIN x ON 1 = 1",
       u"SELECT [a] FROM [t] RIGHT OUTER JOIN [u] ON [t.a] = [u.a] FULL OUTER JOIN [v] ON [v.a] "
       u"= [t.a], [w] INNER JOIN [x] ON 1 = 1"},
      {u"SELECT a FROM t JOIN (u JOIN v ON u.a = v.a) ON t.a = u.a",
       u"SELECT [a] FROM [t] INNER JOIN ([u] INNER JOIN [v] ON [u.a] = [v.a]) ON [t.a] = [u.a]"},
      {u"SELECT TOP 5 DISTINCT a FROM t WHERE (a = 1) ORDER BY 1 DESC, t.a ASC, [b] DESCENDING "
       u"ASC",
       u"SELECT TOP 5 DISTINCT [a] FROM [t] WHERE [a] = 1 ORDER BY 1 DESC, [t.a], [b] DESC"},
      {u"SELECT TOP 0 a FROM t", u"SELECT TOP 0 [a] FROM [t]"},
      {u"SELECT a, COUNT(*) AS n FROM t GROUP BY a, b + 1 HAVING COUNT(*) > 1",
       u"SELECT [a], COUNT(*) AS [n] FROM [t] GROUP BY [a], [b] + (1) HAVING COUNT(*) > 1"},
      // UNION and EXCEPT associate to the left; INTERSECT binds tighter.
      {u"SELECT a FROM t UNION ALL SELECT b FROM u EXCEPT SELECT c FROM v",
       u"(SELECT [a] FROM [t] UNION ALL SELECT [b] FROM [u]) EXCEPT SELECT [c] FROM [v]"},
      {u"TABLE t EXCEPT TABLE u INTERSECT TABLE v INTERSECT ALL TABLE w",
       u"TABLE [t] EXCEPT (TABLE [u] INTERSECT TABLE [v]) INTERSECT ALL TABLE [w]"},
      {u"TABLE t INTERSECT CORRESPONDING BY (a, b) TABLE u UNION CORRESPONDING (SELECT a FROM v) "
       u"ORDER BY a",
       u"TABLE [t] INTERSECT CORRESPONDING BY ([a], [b]) TABLE [u] UNION CORRESPONDING (SELECT "
       u"[a] FROM [v]) ORDER BY [a]"},
      {u"SELECT a FROM t WHERE EXISTS (SELECT * FROM u WHERE u.b = t.a) AND a IN (SELECT b FROM "
       u"u) AND a > ALL (SELECT b FROM u) AND NOT a = SOME (TABLE u) AND a = (SELECT MAX(b) FROM "
       u"u) AND a NOT IN (1, 2)",
       u"SELECT [a] FROM [t] WHERE EXISTS (SELECT * FROM [u] WHERE [u.b] = [t.a]) AND [a] IN "
       u"(SELECT [b] FROM [u]) AND [a] > ALL (SELECT [b] FROM [u]) AND NOT [a] = ANY (TABLE "
       u"[u]) AND [a] = (SELECT MAX([b]) FROM [u]) AND NOT [a] IN (1, 2)"},
      {u"SELECT a FROM t WHERE NOT (NOT EXISTS (SELECT a FROM u WHERE a IN (SELECT b FROM v)))",
       u"SELECT [a] FROM [t] WHERE EXISTS (SELECT [a] FROM [u] WHERE [a] IN (SELECT [b] FROM "
       u"[v]))"},
      {u"-- the count of soups\n/* Hungarian names are delimited */ SELECT [Étel típus], "
       u"\"Név\" AS 'Étel neve' FROM [Étel] WHERE NEV = :nev AND ELKIDO > :perc // minutes\n;",
       u"SELECT [Étel típus], [Név] AS [Étel neve] FROM [Étel] WHERE [NEV] = :nev AND [ELKIDO] > "
       u":perc"},
  };
  // Each case goes through parsing, optimizing, cloning and rendering in Rendered.
  ExpectRendered(cases);
}

TEST(SqlStatementParser, DataChangingStatementsParseIntoTheirTrees) {
  // The first case puts four statements in one text to check that ParseNextStatement picks up each
  // statement after a ";".
  const FormCase cases[] = {
      {u"DELETE FROM t WHERE a = 1; UPDATE t SET a = a + 1 WHERE b IS NULL; INSERT INTO t (a, "
       u"b) VALUES (1, 'x'); INSERT INTO t VALUES (1, 2, 3);",
       u"DELETE FROM [t] WHERE [a] = 1; UPDATE [t] SET [a] = [a] + (1) WHERE [b] IS NULL; INSERT "
       u"INTO [t] ([a], [b]) VALUES (1, 'x'); INSERT INTO [t] VALUES (1, 2, 3)"},
      {u"DELETE FROM 'Recept_hv'", u"DELETE FROM [Recept_hv]"},
      {u"UPDATE t SET a = (SELECT MAX(b) FROM u WHERE u.c = t.c), [c d] = 'x'",
       u"UPDATE [t] SET [a] = (SELECT MAX([b]) FROM [u] WHERE [u.c] = [t.c]), [c d] = 'x'"},
      {u"INSERT INTO t (a) SELECT b FROM u UNION SELECT c FROM v ORDER BY 1",
       u"INSERT INTO [t] ([a]) SELECT [b] FROM [u] UNION SELECT [c] FROM [v] ORDER BY 1"},
      {u"INSERT INTO t SELECT * FROM t", u"INSERT INTO [t] SELECT * FROM [t]"},
  };
  // These forms render by the same conventions as the query cases.
  ExpectRendered(cases);
}

TEST(SqlStatementParser, DefinitionStatementsParseIntoTheirTrees) {
  // Rendering normalizes definitions. CREATE TABLE options come out in the order COLLATE,
  // ENCRYPTION, LEVEL, PASSWORD, and the password is printed as '***'. The ALTER TABLE case comes
  // out with column actions first, then constraint drops, then constraint additions. An index
  // column list needs no comma after DESC ("a DESC b" gives "[a] DESC, [b]").
  const FormCase cases[] = {
      {u"CREATE TABLE t (a INTEGER NOT NULL, b VARCHAR(20) COLLATE name, c AUTOINC, PRIMARY KEY "
       u"(a))",
       u"CREATE TABLE [t] ([a] INTEGER NOT NULL, [b] VARCHAR(20) COLLATE name, [c] AUTOINC, "
       u"PRIMARY KEY ([a]))"},
      {u"CREATE TABLE [My Table] LEVEL 4 COLLATE Hungarian ENCRYPTION aes PASSWORD 'titok' (id "
       u"AUTOINC('${id}', 100) NOT NULL UNIQUE, d DATE DEFAULT DATE '1.1.2020', s INTEGER SET a "
       u"+ 1, e ENUM(x, y z), CONSTRAINT pk PRIMARY KEY (id), UNIQUE (d, s), CONSTRAINT fk "
       u"FOREIGN KEY (e) REFERENCES other (x) ON DELETE CASCADE ON UPDATE NO ACTION, CHECK (d > "
       u"DATE '1.1.2000'))",
       u"CREATE TABLE [My Table] COLLATE [Hungarian] ENCRYPTION AES LEVEL 4 PASSWORD '***' ([id] "
       u"AUTOINC('${id}', 100) UNIQUE, [d] DATE DEFAULT DATE'1.1.2020', [s] INTEGER SET [a] + "
       u"(1), [e] ENUM(x, y z), CONSTRAINT [pk] PRIMARY KEY ([id]), UNIQUE ([d], [s]), "
       u"CONSTRAINT [fk] FOREIGN KEY ([e]) REFERENCES [other] ([x]) ON DELETE CASCADE, CHECK "
       u"([d] > DATE'1.1.2000'))"},
      {u"create table t (b BOOLEAN, bt BYTE, c CHAR(1), w WCHAR(2), vw VARWCHAR(3) COLLATE x, f "
       u"FLOAT, dp DOUBLE PRECISION(2), r REAL, g GUID, l LINK(u), rl RELATION(u), bl "
       u"LONGVARBINARY, m LONGVARCHAR, wm LONGVARWCHAR, si SMALLINT, ti TIME(3), ts TIMESTAMP, bi "
       u"BIGINT, dc DECIMAL)",
       u"CREATE TABLE [t] ([b] BOOLEAN, [bt] BYTE, [c] CHAR(1), [w] WCHAR(2), [vw] VARWCHAR(3) "
       u"COLLATE x, [f] FLOAT, [dp] DOUBLE PRECISION(2), [r] REAL, [g] GUID, [l] LINK(u), [rl] "
       u"RELATION(u), [bl] LONGVARBINARY, [m] LONGVARCHAR, [wm] LONGVARWCHAR, [si] SMALLINT, [ti] "
       u"TIME(3), [ts] TIMESTAMP, [bi] BIGINT, [dc] DECIMAL)"},
      {u"ALTER TABLE t ADD d DATE, DROP b, RENAME a TO a2",
       u"ALTER TABLE [t] ADD [d] DATE, DROP [b], RENAME [a] TO [a2]"},
      {u"ALTER TABLE t ENCRYPTION None ADD CONSTRAINT u UNIQUE (a) MODIFY COLUMN b WCHAR(10) NOT "
       u"NULL DROP CONSTRAINT old, ADD COLUMN c INTEGER DEFAULT 0",
       u"ALTER TABLE [t] ENCRYPTION None MODIFY [b] WCHAR(10) NOT NULL, ADD [c] INTEGER DEFAULT "
       u"0, DROP CONSTRAINT [old], ADD CONSTRAINT [u] UNIQUE ([a])"},
      {u"CREATE UNIQUE INDEX ix ON t (a DESC b, 'c d')",
       u"CREATE UNIQUE INDEX [ix] ON [t] ([a] DESC, [b], [c d])"},
      {u"CREATE INDEX ix ON t (a)", u"CREATE INDEX [ix] ON [t] ([a])"},
      {u"CREATE FULLTEXTINDEX f ON t (a, b) DICTIONARY d CREATE UPDATE Separators ' ,.'",
       u"CREATE FULLTEXTINDEX [f] ON [t] ([a], [b]) DICTIONARY [d] CREATE UPDATE separators ' "
       u",.'"},
      {u"DROP INDEX t.idx; DROP FULLTEXTINDEX t.f; DROP TABLE t; UPDATE INDEX t.*; UPDATE "
       u"FULLTEXTINDEX t.f",
       u"DROP INDEX [t].[idx]; DROP FULLTEXTINDEX [t].[f]; DROP TABLE [t]; UPDATE INDEX [t].*; "
       u"UPDATE FULLTEXTINDEX [t].[f]"},
  };
  // All nine definition forms are checked through ExpectRendered.
  ExpectRendered(cases);
}

TEST(SqlStatementParser, TreesKeepWhatTheStatementSays) {
  auto commands = ParseAll(
      u"SELECT ETELTIP,  COUNT(ETELTIP) FROM Recept\nWHERE ETELTIP <> ''\nGROUP BY ETELTIP");
  // The text holds one statement, so exactly one tree must come back.
  ASSERT_EQ(commands.size(), 1u);
  // A reference dynamic_cast throws std::bad_cast when the tree has another type, which fails the
  // test instead of reading a wrong object.
  auto& query = dynamic_cast<TVdbSqlQuery&>(*commands[0]);
  TVdbSqlSelectExpression* select = query.TableExpression().SingleSelect();
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->SelectElements().size(), 2u);
  // Each select element gets one label, and an element without an alias gets an empty one.
  EXPECT_EQ(select->LabelList(), (std::vector<std::u16string>{u"", u""}));
  ASSERT_EQ(select->TableReferences().size(), 1u);
  // With no alias given, the table reference's alias is the table name itself.
  EXPECT_EQ(select->TableReferences()[0]->TableAlias(), u"Recept");
  EXPECT_NE(select->SearchCondition(), nullptr);
  EXPECT_EQ(select->GroupByExpressions().size(), 1u);
  // Without TOP, the count is an empty optional rather than 0. "TOP 0" is a form of its own in the
  // cases above.
  EXPECT_FALSE(select->TopCount().has_value());

  commands = ParseAll(u"CREATE TABLE t (c AUTOINC NOT NULL, d AUTOINC UNIQUE, e INTEGER)");
  const auto& create = dynamic_cast<TVdbSqlCreateTableCommand&>(*commands[0]);
  // A CREATE TABLE without LEVEL reports level 6 and the default security level.
  EXPECT_EQ(create.Level(), 6);
  EXPECT_EQ(create.SecurityLevel(), temDefault);
  EXPECT_FALSE(create.ColumnDefinitions()[0]->MayBeNull());
  EXPECT_TRUE(create.ColumnDefinitions()[1]->MayBeNull());  // UNIQUE of an auto-increment
  EXPECT_TRUE(create.ColumnDefinitions()[2]->MayBeNull());

  commands = ParseAll(u"ALTER TABLE t ADD d DATE, DROP b, RENAME a TO a2");
  const auto& alter = dynamic_cast<TVdbSqlAlterTableCommand&>(*commands[0]);
  // ALTER's options keep 0 for an absent LEVEL, unlike CREATE's 6, so a rebuild can tell "not
  // given" apart from a value.
  EXPECT_EQ(alter.Options().FLevel, 0);
  EXPECT_FALSE(alter.Options().FEncryptionGiven);
  // Actions are indexed in statement order. Each is read through the accessor matching its kind:
  // ColumnDefinition for add, ColumnName for drop, NewColumnName for rename.
  ASSERT_EQ(alter.ColumnActionCount(), 3);
  EXPECT_EQ(alter.ColumnAction(0), sacAdd);
  EXPECT_EQ(alter.ColumnDefinition(0)->ColumnName(), u"d");
  EXPECT_EQ(alter.ColumnAction(1), sacDrop);
  EXPECT_EQ(alter.ColumnName(1), u"b");
  EXPECT_EQ(alter.ColumnAction(2), sacRename);
  EXPECT_EQ(alter.NewColumnName(2), u"a2");

  commands = ParseAll(u"UPDATE t SET a = (SELECT b FROM u)");
  auto& update = dynamic_cast<TVdbSqlUpdateCommand&>(*commands[0]);
  // A SET value that is a subquery is kept among SubQueries with the update as its parent. The
  // matching slot in Expressions is null, so code reading SET values must look in both lists.
  EXPECT_EQ(update.SubQueries()[0]->ParentCommand(), &update);
  EXPECT_EQ(update.Expressions()[0], nullptr);
}

TEST(SqlStatementParser, SubqueriesAreVisitedAndNormalizedWithTheirStatement) {
  // The inner WHERE has doubled parentheses so that the later check can tell whether the subquery
  // was normalized along with its statement.
  auto commands = ParseAll(u"SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE ((b = 1)))");
  std::vector<TVdbSqlSubQueryComparison*> subqueries;
  // The visitor keeps only subquery comparison nodes and ignores every other node kind.
  TVdbSyntaxNodeLambdaVisitor visitor([&](TVdbSyntaxNode& node) {
    if (auto* s = dynamic_cast<TVdbSqlSubQueryComparison*>(&node)) subqueries.push_back(s);
  });
  // The depth-first walk reaches the comparison inside the outer query's WHERE condition.
  commands[0]->TraverseDepthFirst(visitor);
  ASSERT_EQ(subqueries.size(), 1u);
  EXPECT_EQ(subqueries[0]->Operator(), tcoIn);
  // The doubled parentheses are gone from the subquery's own rendering, showing it was normalized
  // together with the outer statement.
  EXPECT_EQ(subqueries[0]->SubQuery().SqlText(), u"SELECT [b] FROM [u] WHERE [b] = 1");
}

// An expected parse failure: its code, its message, and the 1-based row and column of the
// offending token.
struct ErrorCase {
  const char16_t* Text;
  int Code;
  const char16_t* Message;
  int Row;
  int Column;
};

TEST(SqlStatementParser, ErrorsCarryTheirCodeMessageAndPlace) {
  // Code 56 is "expected but found". TOP takes only an int32 literal, so 5.5 and 2147483648 (one
  // past 2147483647) give code 25. The end of a statement sits one column past its last character:
  // "SELECT a FROM t JOIN u" is 22 characters long, so the error is at column 23. "\r\n" counts as
  // one line break: in the third row, "WHERE a = " is 10 characters, putting the second "=" at
  // column 11. An empty statement between two semicolons is refused at the second ";".
  const ErrorCase cases[] = {
      {u"SELECT TOP x FROM t", 56, u"\"<number>\" expected but \"x\" found", 1, 12},
      {u"SELECT TOP 5.5 a FROM t", 25, u"Syntax error in expression \"5.5\"", 1, 12},
      {u"SELECT TOP 2147483648 a FROM t", 25, u"Syntax error in expression \"2147483648\"", 1, 12},
      {u"SELECT a FROM t x garbage", 56, u"\"<end of statement>\" expected but \"garbage\" found",
       1, 19},
      {u"SELECT a FROM t; ;", 56, u"\"SELECT\" expected but \";\" found", 1, 18},
      {u"SELECT *, a FROM t", 56, u"\"FROM\" expected but \",\" found", 1, 9},
      {u"SELECT FROM t", 56, u"\"<identifier>\" expected but \"FROM\" found", 1, 8},
      {u"SELECT a\r\nFROM t\r\nWHERE a = = 1", 56, u"\"<identifier>\" expected but \"=\" found", 3,
       11},
      {u"SELECT a FROM t JOIN u", 56, u"\"ON\" expected but \"<end of statement>\" found", 1, 23},
      {u"SELECT a FROM t UNION garbage", 56, u"\"SELECT\" expected but \"garbage\" found", 1, 23},
      {u"SELECT CURRENTRECORDID('t') FROM t", 135,
       u"Argument to CurrentRecordId must be a table name literal", 1, 24},
      {u"SELECT 1.2.3.4 FROM t", 41, u"Expression not complete", 1, 8},
      {u"SELECT 12abc FROM t", 45, u"The character \"a\" is not allowed here", 1, 10},
      {u"SELECT 32.13.2010 FROM t", 158, u"\"32.13.2010\" is not a valid timestamp", 1, 8},
      {u"INSERT INTO t (a) VALUES (1, 2)", 150,
       u"The value list contains more items the the column list", 1, 30},
      {u"INSERT INTO t (a) garbage", 56, u"\"VALUES\" expected but \"garbage\" found", 1, 19},
      {u"INSERT INTO t garbage", 56, u"\"(\" expected but \"garbage\" found", 1, 15},
      {u"UPDATE t SET 5 = 1", 56,
       u"\"<name of table, index, column etc.>\" expected but \"5\" found", 1, 14},
      {u"UPDATE t SET a = (a + 1)", 56, u"\"SELECT\" expected but \"a\" found", 1, 19},
      {u"DELETE t", 56, u"\"FROM\" expected but \"t\" found", 1, 8},
      {u"CREATE TABLE t (a VARCHAR)", 56, u"\"(\" expected but \")\" found", 1, 26},
      {u"CREATE TABLE t ENCRYPTION Blowfish (a INTEGER)", 56,
       u"\"PASSWORD\" expected but \"(\" found", 1, 36},
      {u"CREATE TABLE t PASSWORD 'x' (a INTEGER)", 56, u"\"ENCRYPTION\" expected but \"(\" found",
       1, 29},
      {u"CREATE TABLE t ENCRYPTION Enigma PASSWORD 'x' (a INTEGER)", 50,
       u"Unknown identifier \"Enigma\"", 1, 27},
      {u"CREATE TABLE t LEVEL x (a INTEGER)", 56, u"\"<number>\" expected but \"x\" found", 1, 22},
      {u"CREATE TABLE t PASSWORD x (a INTEGER)", 56, u"\"<string>\" expected but \"x\" found", 1,
       25},
      {u"CREATE TABLE t (a FOO)", 56, u"\"<data type>\" expected but \"FOO\" found", 1, 19},
      {u"CREATE TABLE t (5 INTEGER)", 56, u"\"<identifier>\" expected but \"5\" found", 1, 17},
      {u"CREATE TABLE t (CONSTRAINT c a INTEGER)", 56, u"\"PRIMARY\" expected but \"a\" found", 1,
       30},
      {u"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u ON INSERT CASCADE)", 56,
       u"\"DELETE\" expected but \"INSERT\" found", 1, 60},
      {u"CREATE TABLE t (a INTEGER, FOREIGN KEY (a) REFERENCES u ON DELETE RESTRICT)", 56,
       u"\"CASCADE\" expected but \"RESTRICT\" found", 1, 67},
      {u"CREATE VIEW v", 56, u"\"TABLE\" expected but \"VIEW\" found", 1, 8},
      {u"CREATE UNIQUE TABLE t", 56, u"\"INDEX\" expected but \"TABLE\" found", 1, 15},
      {u"DROP t", 56, u"\"TABLE\" expected but \"t\" found", 1, 6},
      {u"ALTER t", 56, u"\"TABLE\" expected but \"t\" found", 1, 7},
      {u"ALTER TABLE t RENAME a b", 56, u"\"TO\" expected but \"b\" found", 1, 24},
      {u"CREATE INDEX i ON t ()", 56, u"\"<identifier>\" expected but \")\" found", 1, 22},
      {u"SELECT a FROM t WHERE a IN (SELECT b FROM u", 56,
       u"\")\" expected but \"<end of statement>\" found", 1, 44},
  };
  // Every case must throw. One that parses is reported through ADD_FAILURE, and an exception of
  // another type escapes and fails the test.
  for (const ErrorCase& c : cases) {
    // The trace adds the input text to every failure raised during this iteration.
    SCOPED_TRACE(kx::ToUtf8(c.Text));
    try {
      ParseAll(c.Text);
      ADD_FAILURE() << "parsed";
    } catch (const ESqlParser& error) {
      EXPECT_EQ(error.Code(), c.Code);
      EXPECT_EQ(kx::ToUtf8(error.Message()), kx::ToUtf8(c.Message));
      EXPECT_EQ(error.Row(), c.Row);
      EXPECT_EQ(error.Column(), c.Column);
    }
  }
}

TEST(SqlStatementParser, ErrorsOfALaterStatementNameItsLine) {
  try {
    ParseAll(u"SELECT a FROM t;\nSELEC b FROM u");
    FAIL();
  } catch (const ESqlParser& error) {
    // The position counts rows from the start of the whole text, not from the start of the failing
    // statement.
    EXPECT_EQ(error.Row(), 2);
    EXPECT_EQ(error.Column(), 1);
    // Line() gives only the text of the failing line, without the statement before it.
    EXPECT_EQ(error.Line(), u"SELEC b FROM u");
  }
}

TEST(SqlStatementParser, NestingBeyondTheBoundFailsWithError60) {
  // Builds a text by repeating a part n times, to make deep nesting without writing it out.
  auto repeat = [](std::u16string_view part, int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += part;
    return text;
  };
  // Six shapes at depth 300 cover parenthesized table references, a parenthesized query, chained
  // UNION, chained INTERSECT, chained JOIN and nested IN subqueries. The left-associated chains
  // count toward the bound just as parentheses do.
  const std::u16string texts[] = {
      u"SELECT a FROM " + repeat(u"(", 300) + u"t" + repeat(u")", 300),
      repeat(u"(", 300) + u"TABLE t" + repeat(u")", 300),
      u"TABLE t" + repeat(u" UNION TABLE t", 300),
      u"TABLE t" + repeat(u" INTERSECT TABLE t", 300),
      u"SELECT a FROM t" + repeat(u" JOIN t ON 1 = 1", 300),
      repeat(u"SELECT a FROM t WHERE a IN (", 300) + u"SELECT a FROM t" + repeat(u")", 300),
  };
  // Each text must be refused with code 60, whichever shape it has.
  for (const std::u16string& text : texts) {
    try {
      ParseAll(text);
      // Only the first 60 characters are printed, which is enough to tell the shapes apart.
      ADD_FAILURE() << kx::ToUtf8(text.substr(0, 60));
    } catch (const ESqlParser& error) {
      EXPECT_EQ(error.Code(), 60);
    }
  }
  // Within the bound the same shapes parse.
  EXPECT_EQ(ParseAll(u"TABLE t" + repeat(u" UNION TABLE t", 150)).size(), 1u);
  EXPECT_EQ(ParseAll(u"SELECT a FROM t" + repeat(u" JOIN t ON 1 = 1", 150)).size(), 1u);
}

// ParseCondition parses a condition on its own, outside any statement. Every subquery form in it
// must be refused with code 187.
TEST(SqlStatementParser, FiltersKeepRefusingSubqueries) {
  for (const char16_t* text : {u"EXISTS (SELECT a FROM t)", u"a = ANY (SELECT a FROM t)",
                               u"a = (SELECT a FROM t)", u"a IN (SELECT a FROM t)"}) {
    // The parser gets only the condition text, so no statement surrounds the subquery.
    TSqlParser parser(text);
    try {
      parser.ParseCondition();
      ADD_FAILURE() << kx::ToUtf8(text);
    } catch (const ESqlParser& error) {
      // The text is streamed after the check so a wrong code names the condition that produced it.
      EXPECT_EQ(error.Code(), 187) << kx::ToUtf8(text);
    }
  }
}

}  // namespace
}  // namespace vdb
