// .import: a CSV file into a table, in one transaction.
#include <gtest/gtest.h>

#include <fstream>

#include "tools/sql_shell/shell_test_support.h"

namespace kx::sqlshell::testing {
namespace {

// Adds to the shell fixture a way to write a CSV file into the database directory and to count
// Minden's rows through the shell.
class ImportTest : public ShellTest {
 protected:
  // Binary mode keeps CR LF pairs exactly as written; the returned path is what the .import
  // command is given.
  std::string WriteFile(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = Db() / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }

  // The count as the shell writes it, e.g. "3\n", which every failing import below must leave
  // unchanged.
  std::string Rows() const { return RunShell({DbArg(), "-c", "SELECT COUNT(*) FROM Minden"}).Out; }
};

TEST_F(ImportTest, ACsvFileWithAHeaderGoesInAsTheShellWritesIt) {
  // The columns in an order of their own, quoted fields, CR LF, a field over two lines.
  const std::string csv =
      "FAJTA,SORSZAM,NEV,LEIRAS,VALOS,LOGIKAI,DATUM,IDO,PILLANAT,AZON,ADAT\r\n"
      "desszert,4,Új név,\"Két\r\nsor, \"\"idézet\"\"\",1.25,true,2027-01-31,08:15:00.500,"
      "2027-01-31T08:15:00,{01234567-89AB-CDEF-0123-456789ABCDEF},0aff\r\n"
      ",5,,,,,,,,,\r\n";
  const std::string file = WriteFile("uj.csv", csv);
  const TShellRun run = RunShell({DbArg(), "--mode", "table", "-c", ".import " + file + " Minden"});
  EXPECT_EQ(run.Err, "");
  // Two data lines after the header give "2 rows changed"; the second line, empty but for SORSZAM
  // 5, must come back with the same empty fields.
  EXPECT_EQ(run.Out, "2 rows changed\n");
  EXPECT_EQ(run.Status, 0);

  const TShellRun back = RunShell(
      {DbArg(), "--mode", "csv", "--header", "-c",
       "SELECT DISTINCT FAJTA, SORSZAM, NEV, LEIRAS, VALOS, LOGIKAI, DATUM, IDO, PILLANAT, AZON "
       "FROM Minden WHERE SORSZAM > 3 ORDER BY SORSZAM"});
  // The same values back (the blob is not among them: DISTINCT does not take blobs).
  EXPECT_EQ(back.Out,
            "FAJTA,SORSZAM,NEV,LEIRAS,VALOS,LOGIKAI,DATUM,IDO,PILLANAT,AZON\r\n"
            "desszert,4,Új név,\"Két\r\nsor, \"\"idézet\"\"\",1.25,true,2027-01-31,08:15:00.500,"
            "2027-01-31T08:15:00,{01234567-89AB-CDEF-0123-456789ABCDEF}\r\n"
            ",5,,,,,,,,\r\n");
  // ADAT is checked through .dump, which writes blobs as X'...' literals, so the imported 0aff
  // must show up there.
  EXPECT_NE(RunShell({DbArg(), "-c", ".dump Minden"}).Out.find("X'0aff'"), std::string::npos);
}

TEST_F(ImportTest, ABadLineIsNamedAndNothingIsImported) {
  struct TCase {
    const char* Name;
    std::string Csv;
    std::string Error;
  };
  const TCase cases[] = {
      {"not a number", "SORSZAM,NEV\n7,hét\n8,nyolc\nx,kilenc\n",
       "line 4: SORSZAM: Type mismatch: \"x\"->BigInt"},
      {"not a date", "SORSZAM,DATUM\n7,2020-02-30\n",
       "line 2: DATUM: Type mismatch: \"2020-02-30\"->Date"},
      {"a field too few", "SORSZAM,NEV\n7,hét\n8\n", "line 3: 1 field where the header has 2"},
      {"a key stored already", "SORSZAM,NEV\n7,hét\n1,egy\n",
       "line 3: Records must be unique with respect to \"SORSZAM\""},
      {"a quote left open", "SORSZAM,NEV\n7,\"hét\n", "line 2: a quoted field is not closed"},
      {"an unknown column", "SORSZAM,NINCS\n7,hét\n", "line 1: Minden has no column NINCS"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The same file name is written over for each case.
    const std::string file = WriteFile("rossz.csv", c.Csv);
    const TShellRun run = RunShell({DbArg(), "-c", ".import " + file + " Minden"});
    EXPECT_EQ(run.Err, "Error: " + file + " " + c.Error + "\n");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Rows(), "3\n");
  }
}

}  // namespace
}  // namespace kx::sqlshell::testing
