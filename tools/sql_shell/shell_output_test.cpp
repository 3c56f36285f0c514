// The output modes, exactly as the README defines them, on a table of every column kind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/schema/recipe_database.h"
#include "tools/sql_shell/shell_test_support.h"

namespace kx::sqlshell::testing {
namespace {

// One run on the fixture database: Args follow the directory, Input is standard input, and Out is
// the exact standard output; each case must also leave standard error empty and exit with 0.
struct TOutputCase {
  const char* Name;
  // Options only; the loop below puts the directory in front of them.
  std::vector<std::string> Args;
  std::string Input;
  // Out is compared byte for byte; table mode pads to the widest cell counted in characters, not
  // bytes, e.g. the NEV column is 20 wide because "Idézet "így", vessző" has 20 characters.
  std::string Out;
};

// Each line of output stays one line here.
// clang-format off
const TOutputCase kOutputCases[] = {
    {"table: NULLs, text in code page 1250, a wide column, a memo over two lines",
     {"--mode", "table"},
     "SELECT DISTINCT SORSZAM, NEV, SZELES, LEIRAS, SZMEMO FROM Minden;\n",
     "+---------+----------------------+------------------------------------------------------+-------------+--------+\n"
     "| SORSZAM | NEV                  | SZELES                                               | LEIRAS      | SZMEMO |\n"
     "+---------+----------------------+------------------------------------------------------+-------------+--------+\n"
     "|       1 | Őszibarack ünnep     | Tűzdelt fácán                                        | Első sor    | Ő      |\n"
     "|       2 |                      |                                                      |             |        |\n"
     "|       3 | Idézet \"így\", vessző | Nagyon hosszú szöveg, ami szélesebb minden oszlopnál | Első sor    | a\\b    |\n"
     "|         |                      |                                                      | második sor |        |\n"
     "+---------+----------------------+------------------------------------------------------+-------------+--------+\n"
     "(3 rows)\n"},
    {"table: numbers right-aligned, a value of every kind",
     {"--mode", "table"},
     "SELECT DISTINCT SORSZAM, KICSI, BAJT, NAGY, VALOS, LOGIKAI, DATUM, IDO, PILLANAT, AZON, FAJTA FROM Minden;\n",
     "+---------+-------+------+------------+-------+---------+------------+--------------+-------------------------+----------------------------------------+--------+\n"
     "| SORSZAM | KICSI | BAJT | NAGY       | VALOS | LOGIKAI | DATUM      | IDO          | PILLANAT                | AZON                                   | FAJTA  |\n"
     "+---------+-------+------+------------+-------+---------+------------+--------------+-------------------------+----------------------------------------+--------+\n"
     "|       1 |    12 |  200 | 9000000000 |   2.5 | true    | 2026-12-14 | 14:30:00     | 2026-12-14T14:30:00     | {01234567-89AB-CDEF-0123-456789ABCDEF} | főétel |\n"
     "|       2 |       |      |            |       |         |            |              |                         |                                        |        |\n"
     "|       3 |    -7 |    0 |         -1 |   0.1 | false   | 0999-01-02 | 00:00:00.250 | 2026-01-02T03:04:05.006 |                                        | leves  |\n"
     "+---------+-------+------+------------+-------+---------+------------+--------------+-------------------------+----------------------------------------+--------+\n"
     "(3 rows)\n"},
    {"table: without the header, NULL as given",
     {"--mode", "table", "--no-header", "--null", "(null)"},
     "SELECT DISTINCT SORSZAM, NEV FROM Minden;\n",
     "+---+----------------------+\n"
     "| 1 | Őszibarack ünnep     |\n"
     "| 2 | (null)               |\n"
     "| 3 | Idézet \"így\", vessző |\n"
     "+---+----------------------+\n"
     "(3 rows)\n"},
    {"table: rows changed, no row and one row",
     {"--mode", "table"},
     "UPDATE Minden SET NAGY = NAGY WHERE SORSZAM >= 2;\n"
     "SELECT DISTINCT NEV FROM Minden WHERE SORSZAM > 5;\n"
     "SELECT DISTINCT NEV FROM Minden WHERE SORSZAM = 1;\n",
     "2 rows changed\n"
     "+-----+\n"
     "| NEV |\n"
     "+-----+\n"
     "(0 rows)\n"
     "+------------------+\n"
     "| NEV              |\n"
     "+------------------+\n"
     "| Őszibarack ünnep |\n"
     "+------------------+\n"
     "(1 row)\n"},
    {"csv: the header, quoted fields, CR LF",
     {"--mode", "csv", "--header"},
     "SELECT DISTINCT SORSZAM, NEV, SZELES, LEIRAS, SZMEMO FROM Minden;\n",
     "SORSZAM,NEV,SZELES,LEIRAS,SZMEMO\r\n"
     "1,Őszibarack ünnep,Tűzdelt fácán,Első sor,Ő\r\n"
     "2,,,,\r\n"
     "3,\"Idézet \"\"így\"\", vessző\",\"Nagyon hosszú szöveg, ami szélesebb minden oszlopnál\",\"Első sor\r\n"
     "második\tsor\",a\\b\r\n"},
    {"csv: no header by default, NULL as given",
     {"--mode", "csv", "--null", "NULL"},
     "SELECT DISTINCT SORSZAM, NEV, VALOS FROM Minden;\n",
     "1,Őszibarack ünnep,2.5\r\n"
     "2,NULL,NULL\r\n"
     "3,\"Idézet \"\"így\"\", vessző\",0.1\r\n"},
    {"tsv: the header, escapes",
     {"--mode", "tsv", "--header"},
     "SELECT DISTINCT SORSZAM, NEV, SZELES, LEIRAS, SZMEMO FROM Minden;\n",
     "SORSZAM\tNEV\tSZELES\tLEIRAS\tSZMEMO\n"
     "1\tŐszibarack ünnep\tTűzdelt fácán\tElső sor\tŐ\n"
     "2\t\t\t\t\n"
     "3\tIdézet \"így\", vessző\tNagyon hosszú szöveg, ami szélesebb minden oszlopnál\tElső sor\\r\\nmásodik\\tsor\ta\\\\b\n"},
    {"tsv off a terminal by default, no count of changes",
     {},
     "UPDATE Minden SET NAGY = NAGY WHERE SORSZAM = 2;\n"
     "SELECT DISTINCT SORSZAM, NAGY FROM Minden;\n",
     "1\t9000000000\n"
     "2\t\n"
     "3\t-1\n"},
    {"json: numbers, booleans, texts and null",
     {"--mode", "json"},
     "SELECT DISTINCT SORSZAM, KICSI, BAJT, NAGY, VALOS, LOGIKAI, DATUM, IDO, PILLANAT, AZON, FAJTA FROM Minden;\n",
     "[{\"SORSZAM\":1,\"KICSI\":12,\"BAJT\":200,\"NAGY\":9000000000,\"VALOS\":2.5,\"LOGIKAI\":true,\"DATUM\":\"2026-12-14\",\"IDO\":\"14:30:00\",\"PILLANAT\":\"2026-12-14T14:30:00\",\"AZON\":\"{01234567-89AB-CDEF-0123-456789ABCDEF}\",\"FAJTA\":\"főétel\"},\n"
     "{\"SORSZAM\":2,\"KICSI\":null,\"BAJT\":null,\"NAGY\":null,\"VALOS\":null,\"LOGIKAI\":null,\"DATUM\":null,\"IDO\":null,\"PILLANAT\":null,\"AZON\":null,\"FAJTA\":null},\n"
     "{\"SORSZAM\":3,\"KICSI\":-7,\"BAJT\":0,\"NAGY\":-1,\"VALOS\":0.1,\"LOGIKAI\":false,\"DATUM\":\"0999-01-02\",\"IDO\":\"00:00:00.250\",\"PILLANAT\":\"2026-01-02T03:04:05.006\",\"AZON\":null,\"FAJTA\":\"leves\"}]\n"},
    {"json: escapes, NULL as the text given",
     {"--mode", "json", "--null", "-"},
     "SELECT DISTINCT SORSZAM, NEV, LEIRAS FROM Minden;\n",
     "[{\"SORSZAM\":1,\"NEV\":\"Őszibarack ünnep\",\"LEIRAS\":\"Első sor\"},\n"
     "{\"SORSZAM\":2,\"NEV\":\"-\",\"LEIRAS\":\"-\"},\n"
     "{\"SORSZAM\":3,\"NEV\":\"Idézet \\\"így\\\", vessző\",\"LEIRAS\":\"Első sor\\r\\nmásodik\\tsor\"}]\n"},
    {"json: an empty result is an empty array",
     {"--mode", "json"},
     "SELECT DISTINCT NEV FROM Minden WHERE SORSZAM > 5;\n",
     "[]\n"},
    {"line: a blank line between rows",
     {"--mode", "line"},
     "SELECT DISTINCT SORSZAM, NEV, LEIRAS FROM Minden;\n",
     "SORSZAM = 1\n"
     "NEV = Őszibarack ünnep\n"
     "LEIRAS = Első sor\n"
     "\n"
     "SORSZAM = 2\n"
     "NEV = \n"
     "LEIRAS = \n"
     "\n"
     "SORSZAM = 3\n"
     "NEV = Idézet \"így\", vessző\n"
     "LEIRAS = Első sor\r\n"
     "második\tsor\n"},
    {"dot commands change the mode, the header and the NULL text",
     {},
     ".mode csv\n"
     ".headers on\n"
     ".nullvalue -\n"
     "SELECT DISTINCT SORSZAM, NEV FROM Minden WHERE SORSZAM < 3;\n"
     ".mode line\n"
     "SELECT DISTINCT SORSZAM FROM Minden WHERE SORSZAM < 3;\n",
     "SORSZAM,NEV\r\n"
     "1,Őszibarack ünnep\r\n"
     "2,-\r\n"
     "SORSZAM = 1\n"
     "\n"
     "SORSZAM = 2\n"},
};
// clang-format on

TEST_F(ShellTest, EveryModeWritesItsResultsAsDocumented) {
  // The cases run one after another on the same directory; the UPDATEs in them set NAGY to itself,
  // so no case changes what a later one reads.
  for (const TOutputCase& c : kOutputCases) {
    SCOPED_TRACE(c.Name);
    // The directory comes first and the options after it; the parser takes any argument that is
    // not an option as the directory, wherever it stands.
    std::vector<std::string> args{DbArg()};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    // Each case is one shell run with all its statements on standard input, so dot commands in
    // Input change the mode only for the statements after them in that run.
    const TShellRun run = RunShell(args, c.Input);
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
  }
}

// Skipped while EngineRunsPlainSelect() is false; a SELECT without DISTINCT must write row 1's
// blob as the hex text "00ab10" and ADAT of rows 2 and 3 as null.
TEST_F(ShellTest, APlainSelectReadsTheTableItselfBlobsInHex) {
  if (!EngineRunsPlainSelect()) GTEST_SKIP() << "the engine opens no cursor on a live result yet";
  const TShellRun run =
      RunShell({DbArg(), "--mode", "json", "-c", "SELECT SORSZAM, ADAT FROM Minden"});
  EXPECT_EQ(run.Out,
            "[{\"SORSZAM\":1,\"ADAT\":\"00ab10\"},\n"
            "{\"SORSZAM\":2,\"ADAT\":null},\n"
            "{\"SORSZAM\":3,\"ADAT\":null}]\n");
  EXPECT_EQ(run.Err, "");
}

// The session the README shows on the sample database: the lines after the prompts are
// the input, the others what the shell answers.
TEST(ShellReadme, TheExampleSessionAnswersAsShown) {
  // Reads the whole README named by KX_README; the session is taken from it, so a change to the
  // documented session changes what this test runs and expects.
  std::ifstream file(KX_README);
  std::stringstream readme;
  readme << file.rdbuf();
  // The session is the fenced block opening with this command line, up to the next fence after it.
  const std::string start = "```\n$ build/release/tools/kulinex-sql ~/Kulinex\n";
  const size_t begin = readme.str().find(start);
  ASSERT_NE(begin, std::string::npos);
  // The length runs from the end of the command line to that fence; were there none, find gives
  // npos and the oversized length makes substr take the rest of the README.
  std::istringstream session(readme.str().substr(
      begin + start.size(), readme.str().find("```", begin + start.size()) - begin - start.size()));
  std::string input;
  std::string expected;
  std::string line;
  std::getline(session, line);  // the greeting of the interactive shell
  while (std::getline(session, line)) {
    // The prompts "kulinex> " (9 characters) and "   ...> " (8) are cut off, leaving the typed
    // text as input; a continuation line goes on with the same statement, and every other line,
    // blank ones too, is expected output.
    if (line.starts_with("kulinex> ")) {
      input += line.substr(9) + "\n";
    } else if (line.starts_with("   ...> ")) {
      input += line.substr(8) + "\n";
    } else {
      expected += line + "\n";
    }
  }
  // A fresh sample database in a temporary directory is used in place of the directory the
  // README's command names; --mode table is needed because standard input here is no terminal,
  // where the default would be tsv.
  kx::testing::TempDir dir;
  CreateRecipeDatabase(dir.Path(), true);
  const TShellRun run = RunShell({dir.Path().string(), "--mode", "table"}, input);
  EXPECT_EQ(run.Out, expected);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);
}

}  // namespace
}  // namespace kx::sqlshell::testing
