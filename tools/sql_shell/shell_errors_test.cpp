// Errors, exit statuses and the cutting of input into statements: kulinex-sql run as a program.
#include <gtest/gtest.h>

#include "tools/sql_shell/shell_test_support.h"

namespace kx::sqlshell::testing {
namespace {

// One run of the shell: its arguments, what standard input holds, and the exact standard output,
// standard error and exit status it must give.
struct TRunCase {
  const char* Name;
  std::vector<std::string> Args;  // "{DB}" stands for the database directory
  std::string Input;
  std::string Out;
  std::string Err;
  // The cases use 0 when every statement succeeds, 1 after any failed statement or dot command,
  // and 2 for wrong arguments, matching the exit statuses the usage text lists.
  int Status;
};

// Replaces each "{DB}" in text with db, e.g. "{DB}/nincs" with db "/tmp/d" becomes "/tmp/d/nincs";
// text is taken by value, so the caller's string stays as it was.
std::string WithDb(std::string text, const std::string& db) {
  // After a replacement the search goes on from where the inserted text starts; 4 is the length of
  // "{DB}".
  for (size_t at = text.find("{DB}"); at != std::string::npos; at = text.find("{DB}", at)) {
    text.replace(at, 4, db);
  }
  return text;
}

// Each line of output stays one line here.
// clang-format off
const TRunCase kRunCases[] = {
    {"a syntax error shows its line with a caret under the place; the next statement runs",
     {"{DB}"},
     "SELECT DISTINCT NEV\n"
     "\tFORM Minden;\n"
     "SELECT DISTINCT SORSZAM FROM Minden WHERE SORSZAM = 1;\n",
     "1\n",
     "Error: \"FROM\" expected but \"Minden\" found\n"
     "LINE 2: \tFORM Minden\n"
     "        \t     ^\n",
     1},
    {"--bail stops at the first failure",
     {"{DB}", "--bail"},
     "SELECT DISTINCT NEV\n"
     "\tFORM Minden;\n"
     "SELECT DISTINCT SORSZAM FROM Minden WHERE SORSZAM = 1;\n",
     "",
     "Error: \"FROM\" expected but \"Minden\" found\n"
     "LINE 2: \tFORM Minden\n"
     "        \t     ^\n",
     1},
    {"an unknown column",
     {"{DB}"},
     "SELECT DISTINCT NINCS FROM Minden;\n",
     "",
     "Error: Unknown identifier \"NINCS\"\n",
     1},
    {"an unknown table",
     {"{DB}"},
     "SELECT DISTINCT A FROM Nincs;\n",
     "",
     "Error: File not found or access denied: \"Nincs\"\n",
     1},
    {"a failed change leaves the table as it was",
     {"{DB}"},
     "UPDATE Minden SET SORSZAM = 1;\n"
     "SELECT DISTINCT SORSZAM FROM Minden;\n",
     "1\n"
     "2\n"
     "3\n",
     "Error: Records must be unique with respect to \"SORSZAM\"\n",
     1},
    {"comments and ; in strings do not end statements; a line ending with ; does",
     {"{DB}"},
     "-- a comment; with a semicolon\n"
     "SELECT DISTINCT SORSZAM /* ; */ FROM Minden WHERE NEV = 'a;\n"
     "b' OR SORSZAM = 1; SELECT DISTINCT SORSZAM\n"
     "FROM Minden WHERE SORSZAM = 2; -- trailing; comment\n"
     "\n"
     ";;\n",
     "1\n"
     "2\n",
     "",
     0},
    {"the statement left without ; at the end of the input runs",
     {"{DB}", "-c", "SELECT DISTINCT SORSZAM FROM Minden WHERE SORSZAM = 3"},
     "",
     "3\n",
     "",
     0},
    {"-c texts, then standard input, in order",
     {"{DB}", "-c", "SELECT DISTINCT SORSZAM FROM Minden WHERE SORSZAM = 1;", "-c", ".mode csv"},
     "SELECT DISTINCT SORSZAM, NEV FROM Minden WHERE SORSZAM = 3;\n",
     "1\n"
     "3,\"Idézet \"\"így\"\", vessző\"\r\n",
     "",
     0},
    {"dot commands: unknown, wrong use, a transaction not running",
     {"{DB}"},
     ".nope\n"
     ".mode xml\n"
     ".headers maybe\n"
     ".commit\n"
     ".import\n",
     "",
     "Error: unknown command: .nope (\".help\" lists the commands)\n"
     "Error: usage: .mode table|csv|tsv|json|line\n"
     "Error: usage: .headers on|off\n"
     "Error: no transaction is running\n"
     "Error: usage: .import FILE TABLE\n",
     1},
    {"a blob literal that is not hex",
     {"{DB}"},
     "UPDATE Minden SET ADAT = X'0g' WHERE SORSZAM = 2;\n",
     "",
     "Error: not a blob of hex digits: X'0g'\n",
     1},
    {"an unknown option is a usage error",
     {"{DB}", "--frob"},
     "",
     "",
     "kulinex-sql: unknown option: --frob\n"
     "Try \"kulinex-sql --help\".\n",
     2},
    {"an unknown mode is a usage error",
     {"--mode", "xml", "{DB}"},
     "",
     "",
     "kulinex-sql: unknown mode: xml (table, csv, tsv, json or line)\n"
     "Try \"kulinex-sql --help\".\n",
     2},
    {"the directory is missing",
     {},
     "",
     "",
     "kulinex-sql: the database directory is missing\n"
     "Try \"kulinex-sql --help\".\n",
     2},
    {"a missing directory",
     {"{DB}/nincs"},
     "",
     "",
     "Error: no such database directory: {DB}/nincs\n",
     1},
};
// clang-format on

TEST_F(ShellTest, StatementsErrorsAndExitStatuses) {
  // SCOPED_TRACE puts the case name on every failed expectation, so a mismatch in this one loop
  // names the case it came from.
  for (const TRunCase& c : kRunCases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args;
    // Arguments and expected standard error get the directory put in for "{DB}", since errors such
    // as "no such database directory" repeat the path given; input and standard output are
    // compared as written.
    for (const std::string& arg : c.Args) args.push_back(WithDb(arg, DbArg()));
    const TShellRun run = RunShell(args, c.Input);
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_EQ(run.Err, WithDb(c.Err, DbArg()));
    EXPECT_EQ(run.Status, c.Status);
  }
}

// --create with a path two levels below the database directory must succeed, write nothing for
// .tables on the new directory, and leave the full path as a directory.
TEST_F(ShellTest, CreateMakesTheDirectoryOfANewDatabase) {
  const std::string dir = (Db() / "uj" / "adatbazis").string();
  const TShellRun run = RunShell({"--create", dir, "-c", ".tables"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// Ep is made as a second table with no rows, then bytes 16 to 599 of Minden.vdbt are overwritten
// with one repeated byte while the file keeps its length.
TEST_F(ShellTest, ADamagedTableGivesItsErrorAndTheShellGoesOn) {
  std::vector<vdb::TVdbTableCreation> tables;
  tables.push_back(vdb::testing::Table(u"Ep", {vdb::testing::Column(u"A", vdb::dtInteger)}, {}));
  vdb::testing::CreateTables(FDir.Dir16(), tables);
  std::vector<uint8_t> damaged = FDir.ReadBytes("Minden.vdbt");
  // Keeps the fill range inside the file; a shorter file would make begin() + 600 run past its
  // end.
  ASSERT_GT(damaged.size(), 600u);
  std::fill(damaged.begin() + 16, damaged.begin() + 600, 0xA5);
  FDir.WriteBytes("Minden.vdbt", damaged);

  const TShellRun run = RunShell(
      {DbArg()}, "SELECT COUNT(*) FROM Minden;\n.schema Minden\nSELECT COUNT(*) FROM Ep;\n");
  // Exactly one 0 line may be written, standard error must start with an error and hold a later
  // line starting "Error: Minden: ", and any failure makes the status 1.
  EXPECT_EQ(run.Out, "0\n");
  EXPECT_EQ(run.Err.rfind("Error: ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find("\nError: Minden: "), std::string::npos) << run.Err;
  EXPECT_EQ(run.Status, 1);
}

}  // namespace
}  // namespace kx::sqlshell::testing
