// INSERT, UPDATE and DELETE statements from text to the tables they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/relation/base_table_test_support.h"
#include "engine/relation/table_check.h"
#include "query/statements/statement_test_support.h"
#include "storage/fs/failing_file_system.h"
#include "storage/fs/os_file_system.h"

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

TEST_F(WriteFailureTest, AStatementWaitsForAnotherProgramsWriteLockThenGivesUpHavingDoneNothing) {
  // This program waits briefly: its tables take the timeout when they open again.
  FSession.Services().SetLockingTimeout(50);
  FSession.Catalog().CloseUnneededTables(false, false);
  TVdbStatement statement(FSession.Catalog());
  ASSERT_EQ(statement.SetText(u"INSERT INTO Egyedi VALUES (9); DELETE FROM Hozzavalo"), 0);
  ASSERT_EQ(statement.Prepare(), 0);

  // Another program on the same folder, with a page cache of its own, holds a write lock.
  TVdbPageManager otherManager;
  TVdbLocalSession other(otherManager);
  other.Initialize(1);
  ASSERT_EQ(other.OpenDb(FSession.Catalog().Location(), {}), 0);
  const int slot = other.Catalog().OpenTable(u"Hozzavalo", {}, rrAll);
  ASSERT_GT(slot, 0);
  const std::vector<int> locked = {slot};
  ASSERT_EQ(other.Catalog().AcquireWriteLocks(locked), 0);
  EXPECT_EQ(statement.Execute(), -47);
  other.Catalog().ReleaseWriteLocks(locked);
  other.CloseDb();
  EXPECT_EQ(Run(u"SELECT COUNT(*) FROM Egyedi"), (Rows{"3"}));

  EXPECT_EQ(statement.Execute(), 5);
  EXPECT_EQ(Run(u"SELECT COUNT(*) FROM Hozzavalo"), (Rows{"0"}));
}

// A disk that stops writing at any write of a change: afterwards both tables open, pass the
// check and hold what they held before the command or after it, and a failure is never
// answered as success.
class WriteFaultTest : public testing::StatementTest {
 protected:
  // Both tables in a fixed order, and the findings of their checks.
  Rows Content() {
    Rows content = Run(u"SELECT NEV, ETELTIP, ELKIDO, LEIRAS FROM Recept ORDER BY NEV, ELKIDO");
    for (const std::string& row : Run(u"SELECT * FROM Hozzavalo ORDER BY NEV, HV_NEV")) {
      content.push_back(row);
    }
    for (const char16_t* name : {u"Recept", u"Hozzavalo"}) {
      TVdbBaseTable& table =
          *FSession.Catalog().GetBaseTable(FSession.Catalog().TryOpenTable(name, {}, rrAll));
      testing::ExpectIndexesAgreeWithRecords(table);
      TVdbTableCheck(table, [&](const TVdbCheckFinding& finding) {
        content.push_back("finding: " + kx::ToUtf8(finding.Description));
      }).Check();
    }
    return content;
  }

  struct TRun {
    int Result = 0;
    bool Failed = false;  // whether the disk failed
    int ErrorCode = 0;    // the session's last error after Execute
  };

  // Runs text on a disk that fails from write failAt on (0: never).
  TRun RunOnFailingDisk(std::u16string_view text, int64_t failAt) {
    FSession.CloseDb();
    TkvOSFileSystem os(FLocation);
    TkvFailingFileSystem failing(os);
    failing.SetWritesOnly(true);
    EXPECT_TRUE(FManager.AddFileSystem(FLocation, &failing));
    EXPECT_EQ(FSession.OpenDb(FLocation, {}), 0);
    TRun run;
    {
      TVdbStatement statement(FSession.Catalog());
      EXPECT_EQ(statement.SetText(text), 0);
      EXPECT_EQ(statement.Prepare(), 0);
      failing.Arm(failAt);
      run.Result = statement.Execute();
      run.ErrorCode = FSession.Services().LastErrorCode();
    }
    run.Failed = failing.Failed();
    FSession.CloseDb();
    FManager.ReleaseFileSystem(&failing);
    EXPECT_EQ(FSession.OpenDb(FLocation, {}), 0);
    return run;
  }

  void Restore(const std::filesystem::path& from) {
    FSession.CloseDb();
    const std::filesystem::path dir(FLocation);
    std::filesystem::remove_all(dir);
    std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive);
    ASSERT_EQ(FSession.OpenDb(FLocation, {}), 0);
  }

  const std::u16string FLocation = FSession.Catalog().Location();
};

TEST_F(WriteFaultTest, AFailingDiskLeavesTheTablesBeforeOrAfterTheCommand) {
  kx::testing::TempDir saved;
  const std::filesystem::path pristine = saved.Path() / "db";
  const Rows before = Content();
  FSession.CloseDb();
  std::filesystem::copy(std::filesystem::path(FLocation), pristine,
                        std::filesystem::copy_options::recursive);
  ASSERT_EQ(FSession.OpenDb(FLocation, {}), 0);
  for (const char16_t* text :
       {u"UPDATE Recept SET ELKIDO = ELKIDO + 1, LEIRAS = 'Új' WHERE ELKIDO > 45",
        u"DELETE FROM Hozzavalo WHERE NEV = 'Gulyás'",
        u"INSERT INTO Hozzavalo SELECT NEV, ETELTIP FROM Recept WHERE ELKIDO > 0"}) {
    SCOPED_TRACE(kx::ToUtf8(text));
    ASSERT_GT(RunOnFailingDisk(text, 0).Result, 0);
    const Rows after = Content();
    ASSERT_NE(after, before);
    int64_t failAt = 1;
    for (;; ++failAt) {
      SCOPED_TRACE(failAt);
      Restore(pristine);
      const TRun run = RunOnFailingDisk(text, failAt);
      const Rows content = Content();
      EXPECT_TRUE(content == before || content == after) << ::testing::PrintToString(content);
      if (run.Result < 0) {
        EXPECT_NE(run.ErrorCode, 0);
      } else if (run.Failed) {
        // Only what comes after the commit may fail unnoticed.
        EXPECT_EQ(content, after);
      }
      if (!run.Failed || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(failAt, 10);
    Restore(pristine);
  }
}

}  // namespace
}  // namespace vdb
