// The shell beside another program, and the passwords of encrypted tables.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/testing/child_process.h"
#include "tools/sql_shell/shell_test_support.h"

namespace kx::sqlshell::testing {
namespace {

// Rows 1 and 3 of Minden hold NAGY 9000000000 and -1; the other program raises both by one
// in each UPDATE, so any whole state has them 9000000001 apart.
constexpr int64_t kDifference = 9000000001;

TEST_F(ShellTest, TheShellSeesWhatAnotherProgramCommitsAndNeverHalfOfIt) {
  // Skipped where a forked child may not start threads, since the writer below starts them.
  if (!kx::testing::kChildrenMayStartThreads) GTEST_SKIP() << "the writer starts threads";
  // The child reads stop and adds to rounds while the parent does the opposite, so both must be
  // seen across the fork for the loop and the final check to work.
  kx::testing::SharedCounter stop;
  kx::testing::SharedCounter rounds;
  const std::u16string location = FromUtf8(DbArg());
  // The child opens its own session on the same directory, prepares the UPDATE once and runs it
  // until stop is set; exit codes 1, 2 and 3 tell which step failed.
  const pid_t writer = fork();
  if (writer == 0) {
    const auto session = static_cast<int16_t>(vdb::VdbCreateSession(location));
    if (session <= 0 || vdb::VdbSessOpenDb(session, location, {}, {}, 4096, 0) != 0) _exit(1);
    const int32_t statement = vdb::VdbSessCreateStatement(session);
    if (vdb::VdbStmtSetSqlText(statement,
                               u"UPDATE Minden SET NAGY = NAGY + 1 WHERE SORSZAM <> 2") != 0 ||
        vdb::VdbStmtPrepare(statement, 0) != 0) {
      _exit(2);
    }
    while (stop.Value() == 0) {
      if (vdb::VdbStmtExecute(statement) != 2) _exit(3);
      rounds.Add();
      // A program that changes the table now and then: the engine gives an idle table lock
      // back after 10 ms, so one that writes more often keeps the table to itself.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    _exit(0);
  }
  while (rounds.Value() == 0) std::this_thread::yield();

  // The shell starts only after the first round has finished, so its 100 reads overlap the writes
  // rather than come before them.
  std::string input;
  for (int i = 0; i < 100; ++i) input += "SELECT MAX(NAGY) - MIN(NAGY), MAX(NAGY) FROM Minden;\n";
  const TShellRun run = RunShell({DbArg()}, input);
  stop.Add();
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);

  std::istringstream lines(run.Out);
  std::set<int64_t> seen;
  int64_t last = 0;
  // Default tsv output gives "difference<TAB>highest" per line, which >> reads as two numbers; a
  // half-applied UPDATE would show 9000000000 or 9000000002 instead of 9000000001, and highest may
  // never fall.
  for (int64_t difference = 0, highest = 0; lines >> difference >> highest;) {
    EXPECT_EQ(difference, kDifference);
    EXPECT_GE(highest, last);
    last = highest;
    seen.insert(highest);
  }
  EXPECT_EQ(seen.size() > 1, true) << "the shell saw no change while the other program ran";
  // Each round added one to row 1's 9000000000, so once the writer has stopped, the maximum is
  // 9000000000 plus the rounds counted.
  EXPECT_EQ(RunShell({DbArg(), "-c", "SELECT MAX(NAGY) FROM Minden"}).Out,
            std::to_string(9000000000 + rounds.Value()) + "\n");
}

TEST_F(ShellTest, AnEncryptedTableOpensWithThePasswordOfTheFile) {
  CreateEncryptedTable(Db(), u"titok");
  // Writes a password file in the database directory, the password on its first line, and returns
  // its path.
  const auto passwordFile = [&](const std::string& name, const std::string& password) {
    std::ofstream(Db() / name, std::ios::binary) << password << "\n";
    return (Db() / name).string();
  };
  const std::string right = passwordFile("jo.txt", "titok");
  const TShellRun stored =
      RunShell({DbArg(), "--password-file", right},
               "INSERT INTO Titkos VALUES ('rejtett');\nSELECT DISTINCT A FROM Titkos;\n");
  EXPECT_EQ(stored.Out, "rejtett\n");
  EXPECT_EQ(stored.Err, "");
  EXPECT_EQ(stored.Status, 0);

  // A wrong password file and no password file are refused alike, with the same error and status
  // 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--password-file", passwordFile("rossz.txt", "nem az")},
        std::vector<std::string>{}}) {
    std::vector<std::string> all{DbArg(), "-c", "SELECT DISTINCT A FROM Titkos"};
    all.insert(all.end(), args.begin(), args.end());
    const TShellRun refused = RunShell(all);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "Error: The supplied user credentials are invalid\n");
    EXPECT_EQ(refused.Status, 1);
  }
  // A password file that cannot be read fails the run even for .tables, and the error names the
  // file.
  const TShellRun missing =
      RunShell({DbArg(), "--password-file", (Db() / "nincs.txt").string(), "-c", ".tables"});
  EXPECT_EQ(missing.Err,
            "Error: cannot read the password file: " + (Db() / "nincs.txt").string() + "\n");
  EXPECT_EQ(missing.Status, 1);
}

}  // namespace
}  // namespace kx::sqlshell::testing
