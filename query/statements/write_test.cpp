// INSERT, UPDATE and DELETE statements from text to the tables they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/statements/statement_test_support.h"

namespace vdb {
namespace {

using testing::Rows;

struct WriteCase {
  const char16_t* Statement;
  int Result;  // what Execute answers, or the last error's code for a failure
  const char16_t* Check;
  Rows Expected;
};

class WriteTest : public testing::StatementTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  // Runs a statement text: its Execute result, or "error <code>" when a phase failed.
  std::string Execute(std::u16string text) {
    TVdbStatement statement(FSession.Catalog());
    int result = statement.SetText(text);
    if (result >= 0) result = statement.Prepare();
    if (result >= 0) result = statement.Execute();
    if (result < 0) return "error " + std::to_string(FSession.Services().LastErrorCode());
    return std::to_string(result);
  }
};

TEST_P(WriteTest, AChangeAnswersItsCountAndLeavesTheTablesAsExpected) {
  const WriteCase& c = GetParam();
  const std::string expected =
      c.Result < 0 ? "error " + std::to_string(-c.Result) : std::to_string(c.Result);
  EXPECT_EQ(Execute(c.Statement), expected) << kx::ToUtf8(FSession.Services().LastErrorMsg());
  EXPECT_EQ(Run(c.Check), c.Expected);
}

const WriteCase kWriteCases[] = {
    // INSERT with values: the columns listed, or the first ones of the table.
    {u"INSERT INTO Hozzavalo VALUES ('Rétes', 'alma')",
     1,
     u"SELECT HV_NEV FROM Hozzavalo WHERE NEV = 'Rétes'",
     {"alma"}},
    {u"INSERT INTO Hozzavalo (HV_NEV, NEV) VALUES ('liszt', 'Rétes')",
     1,
     u"SELECT NEV, HV_NEV FROM Hozzavalo WHERE NEV = 'Rétes'",
     {"Rétes|liszt"}},
    {u"INSERT INTO Recept (NEV, ELKIDO, LEIRAS) VALUES ('Pörkölt', 30 + 15, 'Hagyma')",
     1,
     u"SELECT * FROM Recept WHERE NEV = 'Pörkölt'",
     {"Pörkölt|-|45|Hagyma"}},
    {u"INSERT INTO Recept VALUES ('Pite')",
     1,
     u"SELECT * FROM Recept WHERE NEV = 'Pite'",
     {"Pite|-|-|"}},
    // INSERT from a query; a query of the target itself reads the rows as they were.
    {u"INSERT INTO Hozzavalo SELECT NEV, 'só' FROM Recept WHERE ETELTIP = 'Leves'",
     2,
     u"SELECT NEV FROM Hozzavalo WHERE HV_NEV = 'só' ORDER BY NEV",
     {"Bableves", "Gulyás"}},
    {u"INSERT INTO Hozzavalo SELECT * FROM Hozzavalo",
     4,
     u"SELECT COUNT(*) FROM Hozzavalo WHERE NEV = 'Gulyás'",
     {"4"}},
    {u"INSERT INTO Recept (NEV, LEIRAS) SELECT NEV + '2', LEIRAS FROM Recept WHERE NEV = 'Lecsó'",
     1,
     u"SELECT NEV, LEIRAS FROM Recept WHERE NEV = 'Lecsó2'",
     {"Lecsó2|Paprika"}},
    // UPDATE changes each qualifying record once, also through the index of its column.
    {u"UPDATE Recept SET ELKIDO = ELKIDO + 1 WHERE ELKIDO > 45",
     3,
     u"SELECT NEV, ELKIDO FROM Recept WHERE ELKIDO > 45 ORDER BY NEV",
     {"Csirke|51", "Gulyás|91", "Rétes|61"}},
    {u"UPDATE Hozzavalo SET NEV = NEV + 'x' WHERE NEV > 'H'",
     2,
     u"SELECT NEV FROM Hozzavalo ORDER BY NEV",
     {"Gulyás", "Gulyás", "Lecsóx", "Pörköltx"}},
    {u"UPDATE Recept SET ETELTIP = NULL, ELKIDO = 1",
     6,
     u"SELECT COUNT(*), SUM(ELKIDO) FROM Recept WHERE ETELTIP IS NULL",
     {"6|6"}},
    {u"UPDATE Recept SET LEIRAS = 'Új' WHERE NEV = 'Rétes'",
     1,
     u"SELECT LEIRAS FROM Recept WHERE NEV = 'Rétes'",
     {"Új"}},
    // A SET subquery reads the record being changed.
    {u"UPDATE Recept SET ELKIDO = (SELECT COUNT(*) FROM Hozzavalo h WHERE h.NEV = Recept.NEV) "
     u"WHERE ETELTIP = 'Leves'",
     2,
     u"SELECT NEV, ELKIDO FROM Recept WHERE ETELTIP = 'Leves' ORDER BY NEV",
     {"Bableves|0", "Gulyás|2"}},
    {u"UPDATE Recept SET ETELTIP = (SELECT HV_NEV FROM Hozzavalo WHERE NEV = 'Pörkölt') "
     u"WHERE NEV = 'Próba'",
     1,
     u"SELECT ETELTIP FROM Recept WHERE NEV = 'Próba'",
     {"hagyma"}},
    {u"UPDATE Recept SET ELKIDO = 5 WHERE NEV IN (SELECT NEV FROM Hozzavalo)",
     2,
     u"SELECT NEV FROM Recept WHERE ELKIDO = 5 ORDER BY NEV",
     {"Gulyás", "Lecsó"}},
    // DELETE with and without WHERE.
    {u"DELETE FROM Hozzavalo WHERE HV_NEV = 'paprika'",
     2,
     u"SELECT HV_NEV FROM Hozzavalo ORDER BY HV_NEV",
     {"hagyma", "hús"}},
    {u"DELETE FROM Recept WHERE NEV IN (SELECT NEV FROM Hozzavalo)",
     2,
     u"SELECT COUNT(*) FROM Recept",
     {"4"}},
    {u"DELETE FROM Hozzavalo", 4, u"SELECT COUNT(*) FROM Hozzavalo", {"0"}},
    {u"DELETE FROM Recept WHERE ELKIDO > 1000", 0, u"SELECT COUNT(*) FROM Recept", {"6"}},
    // Several commands: the query adds nothing to the count.
    {u"SELECT NEV FROM Recept; DELETE FROM Hozzavalo WHERE NEV = 'Gulyás';",
     2,
     u"SELECT COUNT(*) FROM Hozzavalo",
     {"2"}},
    // Errors at preparation change nothing.
    {u"INSERT INTO Hozzavalo (NEV, HV_NEV) VALUES ('Rétes')",
     -57,
     u"SELECT COUNT(*) FROM Hozzavalo",
     {"4"}},
    {u"INSERT INTO Hozzavalo VALUES ('Rétes', 'alma', 'körte')",
     -57,
     u"SELECT COUNT(*) FROM Hozzavalo",
     {"4"}},
    {u"INSERT INTO Hozzavalo (NEV, nincs) VALUES ('Rétes', 'alma')",
     -50,
     u"SELECT COUNT(*) FROM Hozzavalo",
     {"4"}},
    {u"UPDATE Recept SET nincs = 1", -50, u"SELECT COUNT(*) FROM Recept WHERE ELKIDO = 1", {"0"}},
    {u"DELETE FROM Recept WHERE nincs = 1", -50, u"SELECT COUNT(*) FROM Recept", {"6"}},
    {u"DELETE FROM Nincs", -37, u"SELECT COUNT(*) FROM Recept", {"6"}},
};

INSTANTIATE_TEST_SUITE_P(Statements, WriteTest, ::testing::ValuesIn(kWriteCases));

class WriteFailureTest : public testing::StatementTest {
 protected:
  WriteFailureTest() {
    TVdbIndexRequest unique{u"A", u"A", true};
    Create(u"Egyedi", {testing::Column(u"A", dtInteger, coNullable)}, {unique});
    // Record order 3, 1, 2: A + 1 and A * 2 succeed on the first record and then collide.
    for (const char16_t* value : {u"3", u"1", u"2"}) Insert(u"Egyedi", {value});
  }
};

TEST_F(WriteFailureTest, ACommandThatFailsHalfWayLeavesItsTableAsItWas) {
  for (const char16_t* text :
       {u"UPDATE Egyedi SET A = A + 1", u"INSERT INTO Egyedi SELECT A * 2 FROM Egyedi"}) {
    TVdbStatement statement(FSession.Catalog());
    ASSERT_EQ(statement.SetText(text), 0);
    ASSERT_EQ(statement.Prepare(), 0) << kx::ToUtf8(FSession.Services().LastErrorMsg());
    EXPECT_EQ(statement.Execute(), -60) << kx::ToUtf8(text);
    EXPECT_EQ(FSession.Services().LastErrorCode(), 30);
    EXPECT_EQ(Run(u"SELECT A FROM Egyedi"), (Rows{"3", "1", "2"})) << kx::ToUtf8(text);
  }
  // A later command of the same text does not run; the earlier one stays done.
  TVdbStatement statement(FSession.Catalog());
  ASSERT_EQ(statement.SetText(u"DELETE FROM Egyedi WHERE A = 2; UPDATE Egyedi SET A = 1"), 0);
  EXPECT_EQ(statement.Execute(), -46);
  ASSERT_EQ(statement.Prepare(), 0);
  EXPECT_EQ(statement.Execute(), -60);
  EXPECT_EQ(Run(u"SELECT A FROM Egyedi ORDER BY A"), (Rows{"1", "3"}));
}

TEST_F(WriteFailureTest, InsideTheCallersTransactionTheCallersRollbackUndoesTheCommand) {
  FSession.Services().SetIsolationLevel(tilReadCommited);
  ASSERT_EQ(FSession.Catalog().BeginTransaction(), 0);
  TVdbStatement statement(FSession.Catalog());
  ASSERT_EQ(statement.SetText(u"INSERT INTO Egyedi VALUES (7)"), 0);
  ASSERT_EQ(statement.Prepare(), 0);
  EXPECT_EQ(statement.Execute(), 1);
  EXPECT_EQ(Run(u"SELECT COUNT(*) FROM Egyedi"), (Rows{"4"}));
  ASSERT_EQ(FSession.Catalog().EndTransaction(false), 0);
  FSession.Services().SetIsolationLevel(tilNone);
  EXPECT_EQ(Run(u"SELECT A FROM Egyedi"), (Rows{"3", "1", "2"}));
}

}  // namespace
}  // namespace vdb
