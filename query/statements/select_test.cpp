// SELECT statements from text to rows: joins of every kind, grouping, DISTINCT, ORDER BY
// and TOP over small tables with NULLs, duplicates and a memo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/execution/query_execution_plan.h"
#include "query/statements/statement_test_support.h"

namespace vdb {
namespace {

using testing::Rows;
using SelectTest = testing::StatementTest;

// Rows join their columns with '|' and show NULL as '-'. A failing statement yields the single row
// "error <code>: <message>".
struct Case {
  const char16_t* Select;
  Rows Expected;
};

TEST_F(SelectTest, QueriesAnswerTheirRowsInOrder) {
  // The expected rows follow from the fixture data. Without ORDER BY, rows come in stored order
  // (Gulyás, Lecsó, Rétes first). The Leves group shows COUNT(*) 2 but SUM and AVG both 90, so
  // Bableves's NULL ELKIDO is counted by COUNT(*) yet skipped by SUM and AVG. An aggregate over no
  // rows without GROUP BY still gives one row ("0|-"), while with GROUP BY it gives none.
  const Case cases[] = {
      {u"SELECT NEV, ELKIDO FROM Recept WHERE ELKIDO > 45 ORDER BY ELKIDO",
       {"Csirke|50", "Rétes|60", "Gulyás|90"}},
      {u"SELECT NEV FROM Recept WHERE ETELTIP = 'Leves' ORDER BY 1 DESC", {"Gulyás", "Bableves"}},
      {u"SELECT r.NEV AS nev, ELKIDO * 2 FROM Recept r WHERE r.NEV LIKE 'L%'", {"Lecsó|80"}},
      {u"SELECT TOP 2 NEV FROM Recept ORDER BY NEV", {"Bableves", "Csirke"}},
      {u"SELECT TOP 0 NEV FROM Recept", {}},
      {u"SELECT TOP 3 NEV FROM Recept", {"Gulyás", "Lecsó", "Rétes"}},
      {u"SELECT NEV AS n FROM Recept WHERE ELKIDO > 45 ORDER BY n DESC",
       {"Rétes", "Gulyás", "Csirke"}},
      {u"SELECT NEV AS n FROM Recept WHERE ELKIDO > 45 ORDER BY NEV",
       {"Csirke", "Gulyás", "Rétes"}},
      {u"SELECT NEV, LEIRAS FROM Recept WHERE NEV = 'Lecsó'", {"Lecsó|Paprika"}},
      // Joins.
      {u"SELECT r.NEV, h.HV_NEV FROM Recept r JOIN Hozzavalo h ON r.NEV = h.NEV ORDER BY 1, 2",
       {"Gulyás|hús", "Gulyás|paprika", "Lecsó|paprika"}},
      {u"SELECT r.NEV, h.HV_NEV FROM Recept r, Hozzavalo h WHERE r.NEV = h.NEV AND "
       u"h.HV_NEV = 'paprika' ORDER BY 1",
       {"Gulyás|paprika", "Lecsó|paprika"}},
      {u"SELECT r.NEV, h.HV_NEV FROM Recept r LEFT JOIN Hozzavalo h ON r.NEV = h.NEV WHERE "
       u"r.ELKIDO < 60 OR r.ELKIDO IS NULL ORDER BY 1, 2",
       {"Bableves|-", "Csirke|-", "Lecsó|paprika", "Próba|-"}},
      {u"SELECT h.NEV, r.ETELTIP FROM Recept r RIGHT JOIN Hozzavalo h ON r.NEV = h.NEV "
       u"ORDER BY 1, 2",
       {"Gulyás|Leves", "Gulyás|Leves", "Lecsó|Főzelék", "Pörkölt|-"}},
      {u"SELECT r.NEV, h.NEV FROM Recept r FULL OUTER JOIN Hozzavalo h ON r.NEV = h.NEV AND "
       u"h.HV_NEV = 'hús' WHERE r.NEV IS NULL OR r.NEV < 'H' ORDER BY 1, 2",
       {"-|Gulyás", "-|Lecsó", "-|Pörkölt", "Bableves|-", "Csirke|-", "Gulyás|Gulyás"}},
      {u"SELECT a.NEV, b.NEV FROM Recept a, Recept b WHERE a.ETELTIP = b.ETELTIP AND a.NEV < "
       u"b.NEV",
       {"Bableves|Gulyás"}},
      // Grouping, aggregates, DISTINCT.
      {u"SELECT ETELTIP,  COUNT(ETELTIP) FROM Recept\r\nWHERE ETELTIP <> ''\r\nGROUP BY ETELTIP",
       {"Édesség|1", "Főétel|1", "Főzelék|1", "Leves|2"}},
      {u"SELECT ETELTIP, COUNT(*), SUM(ELKIDO), AVG(ELKIDO), MIN(NEV), MAX(ELKIDO) FROM Recept "
       u"GROUP BY ETELTIP ORDER BY 2 DESC, 1",
       {"Leves|2|90|90|Bableves|90", "-|1|10|10|Próba|10", "Édesség|1|60|60|Rétes|60",
        "Főétel|1|50|50|Csirke|50", "Főzelék|1|40|40|Lecsó|40"}},
      {u"SELECT COUNT(*), SUM(ELKIDO) FROM Recept WHERE ELKIDO > 1000", {"0|-"}},
      {u"SELECT ETELTIP, COUNT(*) FROM Recept WHERE ELKIDO > 1000 GROUP BY ETELTIP", {}},
      {u"SELECT ETELTIP, COUNT(*) FROM Recept GROUP BY ETELTIP HAVING COUNT(*) > 1", {"Leves|2"}},
      {u"SELECT DISTINCT ETELTIP FROM Recept WHERE ETELTIP IS NOT NULL",
       {"Édesség", "Főétel", "Főzelék", "Leves"}},
      {u"SELECT DISTINCT LEIRAS FROM Recept WHERE ETELTIP = 'Leves'", {"Hús és paprika"}},
      {u"SELECT TOP 2 DISTINCT ETELTIP FROM Recept WHERE ETELTIP IS NOT NULL ORDER BY 1 DESC",
       {"Leves", "Főzelék"}},
      {u"SELECT TOP 1 ETELTIP, COUNT(*) FROM Recept GROUP BY ETELTIP ORDER BY 2 DESC", {"Leves|2"}},
      // TABLE name.
      {u"TABLE Hozzavalo", {"Gulyás|paprika", "Gulyás|hús", "Lecsó|paprika", "Pörkölt|hagyma"}},
      {u"TABLE Hozzavalo ORDER BY NEV",
       {"Gulyás|paprika", "Gulyás|hús", "Lecsó|paprika", "Pörkölt|hagyma"}},
  };
  // The query text is printed in UTF-8 so a failing case can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.Select), c.Expected) << kx::ToUtf8(c.Select);
  }
}

TEST_F(SelectTest, SetOperationsCombineTheirOperands) {
  // Plain UNION keeps first-seen order and drops repeats. The ORDER BY 1 case expects a collation
  // that puts Édesség first and lower-case hagyma between Főzelék and Leves. Operators chain left
  // to right: UNION ALL of Hozzavalo with itself gives 8 rows, then EXCEPT removes both paprika
  // pairs and the duplicates. CORRESPONDING keeps only the shared NEV column. Equal memo texts
  // merge into one row.
  const Case cases[] = {
      {u"SELECT ETELTIP FROM Recept WHERE ETELTIP IS NOT NULL UNION SELECT HV_NEV FROM Hozzavalo",
       {"Leves", "Főzelék", "Édesség", "Főétel", "paprika", "hús", "hagyma"}},
      {u"SELECT ETELTIP FROM Recept WHERE ETELTIP IS NOT NULL UNION ALL SELECT HV_NEV FROM "
       u"Hozzavalo",
       {"Leves", "Főzelék", "Édesség", "Leves", "Főétel", "paprika", "hús", "paprika", "hagyma"}},
      {u"SELECT ETELTIP FROM Recept WHERE ETELTIP IS NOT NULL UNION SELECT HV_NEV FROM Hozzavalo "
       u"ORDER BY 1",
       {"Édesség", "Főétel", "Főzelék", "hagyma", "hús", "Leves", "paprika"}},
      {u"SELECT NEV FROM Recept EXCEPT SELECT NEV FROM Hozzavalo",
       {"Bableves", "Csirke", "Próba", "Rétes"}},
      {u"SELECT NEV FROM Hozzavalo EXCEPT ALL SELECT NEV FROM Recept", {"Pörkölt"}},
      {u"SELECT NEV FROM Hozzavalo INTERSECT SELECT NEV FROM Recept", {"Gulyás", "Lecsó"}},
      {u"SELECT NEV FROM Hozzavalo INTERSECT ALL SELECT NEV FROM Recept",
       {"Gulyás", "Gulyás", "Lecsó"}},
      {u"TABLE Hozzavalo UNION ALL TABLE Hozzavalo EXCEPT SELECT NEV, HV_NEV FROM Hozzavalo "
       u"WHERE HV_NEV = 'paprika'",
       {"Gulyás|hús", "Pörkölt|hagyma"}},
      {u"SELECT NEV, ELKIDO FROM Recept WHERE ELKIDO > 50 UNION CORRESPONDING BY (NEV) SELECT "
       u"NEV, HV_NEV FROM Hozzavalo",
       {"Gulyás", "Rétes", "Lecsó", "Pörkölt"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO = 10 UNION CORRESPONDING SELECT HV_NEV, NEV FROM "
       u"Hozzavalo",
       {"Próba", "Gulyás", "Lecsó", "Pörkölt"}},
      {u"SELECT LEIRAS FROM Recept WHERE NEV = 'Gulyás' UNION SELECT LEIRAS FROM Recept WHERE "
       u"NEV = 'Csirke'",
       {"Hús és paprika"}},
      {u"SELECT NEV FROM Recept UNION SELECT NEV, HV_NEV FROM Hozzavalo",
       {"error 57: The number of columns given does not fit"}},
      {u"SELECT NEV FROM Recept UNION CORRESPONDING BY (x) TABLE Hozzavalo",
       {"error 50: Unknown identifier \"x\""}},
      {u"SELECT ELKIDO FROM Recept UNION SELECT CURRENT_DATE FROM Hozzavalo",
       {"error 44: Type mismatch: Date<->Integer"}},
  };
  // The same case loop as the other SELECT tests.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.Select), c.Expected) << kx::ToUtf8(c.Select);
  }
}

TEST_F(SelectTest, SubqueriesAnswerTheirPredicates) {
  // Comparisons against an empty subquery follow SQL quantifier rules: > ALL over no rows is true
  // for all six recipes, even the one with NULL ELKIDO, while > ANY and EXISTS are false. A NULL
  // in the subquery changes outcomes. Against the Leves times {90, NULL}, > ALL and NOT IN match
  // nothing, but < SOME still matches 50, 40, 10 and 60. A scalar comparison with a multi-row
  // subquery and TOP inside a subquery are both refused with error 187.
  const Case cases[] = {
      {u"SELECT NEV FROM Recept WHERE NEV IN (SELECT NEV FROM Hozzavalo) ORDER BY NEV",
       {"Gulyás", "Lecsó"}},
      {u"SELECT NEV FROM Recept WHERE NEV NOT IN (SELECT NEV FROM Hozzavalo) ORDER BY NEV",
       {"Bableves", "Csirke", "Próba", "Rétes"}},
      {u"SELECT NEV FROM Recept WHERE NEV = (SELECT NEV FROM Hozzavalo WHERE HV_NEV = 'hús')",
       {"Gulyás"}},
      {u"SELECT NEV FROM Recept r WHERE EXISTS (SELECT * FROM Hozzavalo h WHERE h.NEV = r.NEV "
       u"AND h.HV_NEV = 'paprika') ORDER BY NEV",
       {"Gulyás", "Lecsó"}},
      {u"SELECT NEV FROM Recept r WHERE NOT EXISTS (SELECT * FROM Hozzavalo h WHERE h.NEV = "
       u"r.NEV) ORDER BY NEV",
       {"Bableves", "Csirke", "Próba", "Rétes"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO > ALL (SELECT ELKIDO FROM Recept WHERE ELKIDO > "
       u"1000) ORDER BY NEV",
       {"Bableves", "Csirke", "Gulyás", "Lecsó", "Próba", "Rétes"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO > ANY (SELECT ELKIDO FROM Recept WHERE ELKIDO > "
       u"1000)",
       {}},
      {u"SELECT NEV FROM Recept WHERE EXISTS (SELECT * FROM Recept WHERE ELKIDO > 1000)", {}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO >= ALL (SELECT ELKIDO FROM Recept WHERE ELKIDO IS "
       u"NOT NULL)",
       {"Gulyás"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO > ALL (SELECT ELKIDO FROM Recept WHERE ETELTIP = "
       u"'Leves')",
       {}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO < SOME (SELECT ELKIDO FROM Recept WHERE ETELTIP = "
       u"'Leves') ORDER BY NEV",
       {"Csirke", "Lecsó", "Próba", "Rétes"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO IN (SELECT ELKIDO FROM Recept WHERE NEV = 'Lecsó')",
       {"Lecsó"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO NOT IN (SELECT ELKIDO FROM Recept WHERE NEV = "
       u"'Lecsó') ORDER BY NEV",
       {"Csirke", "Gulyás", "Próba", "Rétes"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO NOT IN (SELECT ELKIDO FROM Recept WHERE ETELTIP = "
       u"'Leves')",
       {}},
      {u"SELECT NEV FROM Recept r WHERE EXISTS (SELECT * FROM Hozzavalo h WHERE h.NEV = r.NEV "
       u"AND EXISTS (SELECT * FROM Recept r2 WHERE r2.NEV = h.NEV AND r2.ETELTIP = r.ETELTIP)) "
       u"ORDER BY NEV",
       {"Gulyás", "Lecsó"}},
      {u"SELECT r.NEV, h.HV_NEV FROM Recept r JOIN Hozzavalo h ON r.NEV = h.NEV WHERE h.HV_NEV "
       u"IN (SELECT HV_NEV FROM Hozzavalo h2 WHERE h2.NEV <> h.NEV) ORDER BY 1",
       {"Gulyás|paprika", "Lecsó|paprika"}},
      {u"SELECT ETELTIP, COUNT(*) FROM Recept GROUP BY ETELTIP HAVING COUNT(*) > (SELECT "
       u"COUNT(*) FROM Hozzavalo WHERE NEV = 'Lecsó')",
       {"Leves|2"}},
      {u"SELECT NEV FROM Recept WHERE ELKIDO < (SELECT ELKIDO FROM Recept)",
       {"error 187: This feature is not supported: sub-query of more than one row in a "
        "comparison"}},
      {u"SELECT NEV FROM Recept WHERE NEV IN (SELECT TOP 1 NEV FROM Hozzavalo ORDER BY NEV)",
       {"error 187: This feature is not supported: TOP in sub-query"}},
  };
  // The same case loop as the other SELECT tests.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.Select), c.Expected) << kx::ToUtf8(c.Select);
  }
}

// Hozzavalo's NEV values arrive as Gulyás, Gulyás, Lecsó, Pörkölt. Because the correlated EXISTS
// result is reused while the outer value repeats, four outer rows cost three subquery runs.
TEST_F(SelectTest, ACorrelatedSubqueryRunsOncePerRunOfEqualOuterValues) {
  TVdbStatement statement(FSession.Catalog());
  EXPECT_EQ(Run(u"SELECT h.NEV FROM Hozzavalo h WHERE EXISTS (SELECT * FROM Recept r WHERE "
                u"r.NEV = h.NEV)",
                &statement),
            (Rows{"Gulyás", "Gulyás", "Lecsó"}));
  // Passing the statement to Run keeps its commands available afterwards. Command(0) is the outer
  // query, and its single sub-command is the EXISTS query.
  auto& query = dynamic_cast<TVdbQuery&>(statement.Command(0));
  ASSERT_EQ(query.SubCommands().Count(), 1);
  auto& subquery = dynamic_cast<TVdbQuery&>(query.SubCommands().GetCommand(0));
  EXPECT_TRUE(subquery.IsCorrelatedSubQuery());
  EXPECT_EQ(subquery.ExecutionCount(), 3);  // Gulyás (twice in a row), Lecsó, Pörkölt
}

TEST_F(SelectTest, ResultColumnsAreNamedAndTyped) {
  using V = std::vector<std::string>;
  // ColumnNames answers "name:type" per column. COUNT is typed Integer NOT NULL and named after
  // its argument expression.
  EXPECT_EQ(ColumnNames(u"SELECT ETELTIP, COUNT(ETELTIP) FROM Recept WHERE ETELTIP <> '' "
                        u"GROUP BY ETELTIP"),
            (V{"ETELTIP:VARWCHAR(20)", "COUNT([ETELTIP]):Integer NOT NULL"}));
  // Recept has four columns, so position 4 is Hozzavalo's NEV; it is renamed NEV_1 to avoid the
  // clash.
  EXPECT_EQ(ColumnNames(u"SELECT * FROM Recept, Hozzavalo")[4], "NEV_1:VARWCHAR(40)");
  // An alias replaces the name, while an unnamed expression is named by its text. Integer plus a
  // literal is typed BigInt.
  EXPECT_EQ(ColumnNames(u"SELECT NEV AS x, ELKIDO + 1 FROM Recept"),
            (V{"x:VARWCHAR(40)", "[ELKIDO] + (1):BigInt"}));
}

TEST_F(SelectTest, ErrorsNameTheirCause) {
  // GROUP BY checks name the first offending element. A memo column such as LEIRAS cannot be
  // grouped and gets error 162 rather than a grouping error.
  const Case cases[] = {
      {u"SELECT NEV, COUNT(*) FROM Recept",
       {"error 172: The GROUP BY clause must list all "
        "aggregated SELECT elements but no non-aggregated "
        "SELECT element. \"[NEV]\" does not satisfy this "
        "rule"}},
      {u"SELECT NEV, COUNT(*) FROM Recept GROUP BY ETELTIP",
       {"error 172: The GROUP BY clause must list all aggregated SELECT elements but no "
        "non-aggregated SELECT element. \"[NEV]\" does not satisfy this rule"}},
      {u"SELECT NEV FROM Recept ORDER BY nincs", {"error 50: Unknown identifier \"nincs\""}},
      {u"SELECT x.* FROM Recept", {"error 50: Unknown identifier \"x\""}},
      {u"SELECT nincs FROM Recept", {"error 50: Unknown identifier \"nincs\""}},
      {u"TABLE Nincs", {"error 88: Table \"Nincs\" not found"}},
      {u"SELECT LEIRAS, COUNT(*) FROM Recept GROUP BY LEIRAS",
       {"error 162: The data field \"[LEIRAS]\" is not of the required type"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.Select), c.Expected) << kx::ToUtf8(c.Select);
  }
}

// The statement is prepared once, and re-running it must see the record inserted in between.
TEST_F(SelectTest, APreparedQueryRunsAgainOnTheCurrentRecords) {
  TVdbStatement statement(FSession.Catalog());
  const std::u16string text =
      u"SELECT ETELTIP, COUNT(*) FROM Recept WHERE ETELTIP = 'Leves' "
      u"GROUP BY ETELTIP";
  EXPECT_EQ(Run(text, &statement), (Rows{"Leves|2"}));
  Insert(u"Recept", {u"Halászlé", u"Leves", u"70", nullptr});
  // Execute answers 0 for a SELECT, unlike the 1 an INSERT answered in the parameter tests.
  ASSERT_EQ(statement.Execute(), 0);
  EXPECT_EQ(Run(text, &statement), (Rows{"Leves|3"}));
}

TEST_F(SelectTest, ALiveResultFollowsDeletionsOfItsRecords) {
  TVdbStatement statement(FSession.Catalog());
  // The result holds Gulyás (90), Rétes (60) and Csirke (50), the recipes with ELKIDO of at least
  // 50.
  ASSERT_EQ(Run(u"SELECT NEV FROM Recept WHERE ELKIDO >= 50", &statement).size(), 3u);
  const int slot = FSession.Catalog().FindRltnIdx(u"Recept");
  TVdbBaseTable& table = *FSession.Catalog().GetBaseTable(slot);
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(1, record.data()), 0);  // Gulyás
  // Deleting from the base table, without re-running the query, must shrink the kept result from
  // three records to two. Its records are then read by number starting from 1.
  ASSERT_EQ(table.DeleteRecord(record.data(), 1), 0);
  TVdbRelation& result = *FSession.Catalog().GetRelation(statement.ResultRltnIdx());
  ASSERT_EQ(result.RecordCount(), 2);
  std::vector<uint8_t> row(static_cast<size_t>(result.RecordSize()));
  std::vector<std::string> names;
  for (int32_t n = 1; n <= 2; ++n) {
    ASSERT_EQ(result.ReadRecord(n, row.data()), 0);
    names.push_back(RowText(result, row.data()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Rétes", "Csirke"}));
}

TEST_F(SelectTest, ALiveSingleTableResultChangesItsBaseTable) {
  TVdbStatement statement(FSession.Catalog());
  // Only this single-table result is expected to be live, meaning its edits go through to Recept.
  ASSERT_EQ(Run(u"SELECT NEV, ELKIDO FROM Recept WHERE ELKIDO > 45 ORDER BY NEV", &statement),
            (Rows{"Csirke|50", "Gulyás|90", "Rétes|60"}));
  auto& live =
      dynamic_cast<TVdbResultSet&>(*FSession.Catalog().GetRelation(statement.ResultRltnIdx()));
  ASSERT_TRUE(live.IsLive());
  std::vector<uint8_t> row(static_cast<size_t>(live.RecordSize()));
  ASSERT_EQ(live.ReadRecord(1, row.data()), 0);
  // Column 2 is ELKIDO, so record 1 (Csirke) becomes 55 and is written back with ReplaceRecord.
  // The same buffer is then renamed Halászlé and appended, giving record 4 after the three
  // selected ones.
  ASSERT_EQ(live.SetAsStringW(row.data(), 2, u"55"), 0);
  ASSERT_EQ(live.ReplaceRecord(row.data(), row.data(), {}, 1), 0);
  ASSERT_EQ(live.SetAsStringW(row.data(), 1, u"Halászlé"), 0);
  EXPECT_EQ(live.AppendRecord(row.data(), {}), 4);
  // Record 3 is still Rétes because the append went to the end. Deleting it brings the count back
  // to 3.
  ASSERT_EQ(live.ReadRecord(3, row.data()), 0);
  ASSERT_EQ(live.DeleteRecord(row.data(), 3), 0);  // Rétes
  EXPECT_EQ(live.RecordCount(), 3);
  // A fresh query over Recept shows all three edits, which proves they reached the base table.
  EXPECT_EQ(Run(u"SELECT NEV, ELKIDO FROM Recept WHERE ELKIDO > 45 ORDER BY NEV"),
            (Rows{"Csirke|55", "Gulyás|90", "Halászlé|55"}));

  // Reusing the statement for a join replaces its result with one that is not live, so appending
  // to it must fail.
  ASSERT_EQ(
      Run(u"SELECT r.NEV, h.HV_NEV FROM Recept r JOIN Hozzavalo h ON r.NEV = h.NEV", &statement)
          .size(),
      3u);
  TVdbRelation& joined = *FSession.Catalog().GetRelation(statement.ResultRltnIdx());
  EXPECT_FALSE(dynamic_cast<TVdbResultSet&>(joined).IsLive());
  std::vector<uint8_t> pair(static_cast<size_t>(joined.RecordSize()));
  EXPECT_LT(joined.AppendRecord(pair.data(), {}), 0);
}

// Plans: each table through the index range the WHERE condition allows (bounded by tables
// read before it), joins on equal columns through an index of the later table.
TEST_F(SelectTest, PlansReadThroughIndexRangesAndLinks) {
  // Runs text and answers the plan of its live result. '\r' is removed so the expected plans can
  // use '\n' alone between steps.
  auto planText = [&](std::u16string text) {
    TVdbStatement statement(FSession.Catalog());
    EXPECT_EQ(statement.SetText(text), 0);
    EXPECT_EQ(statement.Prepare(), 0);
    EXPECT_EQ(statement.Execute(), 0);
    const auto& query = dynamic_cast<TVdbQuery&>(statement.Command(0));
    std::u16string plan = query.LiveResultSet()->QueryExecutionPlan()->GetExpressionText();
    std::erase_if(plan, [](char16_t c) { return c == u'\r'; });
    return kx::ToUtf8(plan);
  };
  // The first plan reads Recept through an index range on ETELTIP, shown in parentheses. The
  // second, on ELKIDO > 1, shows no index.
  EXPECT_EQ(planText(u"SELECT NEV FROM Recept WHERE ETELTIP = 'Leves'"), "AliasForRecept(ETELTIP)");
  EXPECT_EQ(planText(u"SELECT NEV FROM Recept WHERE ELKIDO > 1"), "AliasForRecept");
  // The filtered Hozzavalo is read first, then each row is linked (IJ) to Recept through its NEV
  // index. This holds when the FROM order is reversed too, as the next case shows with Recept
  // first.
  EXPECT_EQ(planText(u"SELECT r.NEV FROM Recept r, Hozzavalo h WHERE r.NEV = h.NEV AND "
                     u"h.HV_NEV = 'paprika'"),
            "AliasForHozzavalo\nIJ AliasForRecept(NEV)");
  EXPECT_EQ(planText(u"SELECT r.NEV FROM Hozzavalo h JOIN Recept r ON r.NEV = h.NEV WHERE "
                     u"r.ETELTIP = 'Leves'"),
            "AliasForRecept(ETELTIP)\nIJ AliasForHozzavalo(NEV)");
  // b's range on NEV starts at a's current NEV; the second alias has a number of its own.
  const std::string twice = planText(
      u"SELECT a.NEV FROM Recept a, Recept b WHERE b.NEV > a.NEV "
      u"AND a.ETELTIP = 'Leves'");
  // Only the start and the end of the plan are pinned down, since the second alias's name carries
  // a number.
  EXPECT_TRUE(twice.starts_with("AliasForRecept(ETELTIP)AliasForRecept")) << twice;
  EXPECT_TRUE(twice.ends_with("(NEV)")) << twice;
}

}  // namespace
}  // namespace vdb
