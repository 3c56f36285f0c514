// .schema, .indexes and .dump: the tables as statements the shell runs again.
#include <gtest/gtest.h>

#include "app/schema/recipe_database.h"
#include "engine/definitions/constraint_defs.h"
#include "tools/sql_shell/shell_test_support.h"

namespace kx::sqlshell::testing {
namespace {

using namespace vdb;

// Kulcsos: a record id, a required key column, a default, a calculated column, a primary
// key, a unique key and a descending index.
void CreateKeyedTable(const std::filesystem::path& dir) {
  // KOD, a wide string of up to 10 characters collated Hungarian, becomes the primary key below;
  // kSchema shows it NOT NULL.
  TVdbColumnRequest code = TextColumnRequest(u"KOD", 10, dtWideString, 0, u"Hungarian");
  TVdbColumnRequest count = vdb::testing::Column(u"DB", dtInteger);
  // An Expression on a plain column is written as DEFAULT 1; with coCalculated added, DUPLA's
  // Expression is written as SET [DB]*2 instead.
  count.Expression = u"1";
  TVdbColumnRequest twice = vdb::testing::Column(u"DUPLA", dtInteger);
  twice.Options |= coCalculated;
  twice.Expression = u"[DB]*2";
  std::vector<TVdbTableCreation> tables;
  // The index text "-DB, KOD" marks DB descending: .schema writes it as DB DESC and .indexes as
  // -DB.
  tables.push_back(vdb::testing::Table(
      u"Kulcsos",
      {ColumnRequest(u"AZ", dtAutoInc), code, count, twice, vdb::testing::Text(u"Jel zé", 5)},
      {{u"Forditott", u"-DB, KOD", false}}));
  // Two unnamed candidate keys: the one built with true appears as PRIMARY KEY (KOD) and index
  // sys_Primary, the other as UNIQUE ("Jel zé") and sys_Unique2; a name with a space is written in
  // double quotes.
  tables.back().CandidateKeys.push_back(
      std::make_unique<TVdbCandidateKeyDef>(u"", true, std::vector<std::u16string>{u"KOD"}));
  tables.back().CandidateKeys.push_back(
      std::make_unique<TVdbCandidateKeyDef>(u"", false, std::vector<std::u16string>{u"Jel zé"}));
  vdb::testing::CreateTables(FromUtf8(dir.string()), tables);
}

const char kSchema[] =
    "CREATE TABLE Kulcsos COLLATE Hungarian (\n"
    "  AZ AUTOINC,\n"
    "  KOD VARWCHAR(10) COLLATE Hungarian NOT NULL,\n"
    "  DB INTEGER DEFAULT 1,\n"
    "  DUPLA INTEGER SET [DB]*2,\n"
    "  \"Jel zé\" VARWCHAR(5) COLLATE Hungarian,\n"
    "  PRIMARY KEY (KOD),\n"
    "  UNIQUE (\"Jel zé\")\n"
    ");\n"
    "CREATE INDEX Forditott ON Kulcsos (DB DESC, KOD);\n"
    "CREATE TABLE Minden COLLATE Hungarian (\n"
    "  SORSZAM INTEGER,\n"
    "  NEV VARCHAR(30) COLLATE Hungarian,\n"
    "  SZELES VARWCHAR(60) COLLATE Hungarian,\n"
    "  KICSI SMALLINT,\n"
    "  BAJT BYTE,\n"
    "  NAGY BIGINT,\n"
    "  VALOS DOUBLE(2),\n"
    "  LOGIKAI BOOLEAN,\n"
    "  DATUM DATE,\n"
    "  IDO TIME(4),\n"
    "  PILLANAT TIMESTAMP,\n"
    "  LEIRAS LONGVARCHAR,\n"
    "  SZMEMO LONGVARWCHAR,\n"
    "  ADAT LONGVARBINARY,\n"
    "  AZON GUID,\n"
    "  FAJTA ENUM('leves', 'főétel', 'desszert')\n"
    ");\n"
    "CREATE UNIQUE INDEX SORSZAM ON Minden (SORSZAM);\n";

class SchemaTest : public ShellTest {
 protected:
  // Every test here starts with Kulcsos added beside Minden, which kSchema also lists.
  SchemaTest() { CreateKeyedTable(Db()); }

  // The text a dot command writes for a database directory.
  static std::string Written(const std::filesystem::path& dir, const std::string& command) {
    // The command must also succeed with nothing on standard error, so Written fails the test on
    // any error and not only on wrong text.
    const TShellRun run = RunShell({dir.string(), "-c", command});
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
    return run.Out;
  }

  // Runs a script in a database directory, made when it does not exist.
  static TShellRun RunScript(const std::filesystem::path& dir, const std::string& script) {
    return RunShell({"--create", dir.string()}, script);
  }
};

TEST_F(SchemaTest, SchemaAndIndexesDescribeEveryTable) {
  EXPECT_EQ(Written(Db(), ".schema"), kSchema);
  // The key indexes, including the unique index on the AUTOINC column AZ, come before the named
  // index.
  EXPECT_EQ(Written(Db(), ".indexes Kulcsos"),
            "Kulcsos.sys_Primary (KOD) UNIQUE\n"
            "Kulcsos.sys_Unique2 (Jel zé) UNIQUE\n"
            "Kulcsos.sys_Inr (AZ) UNIQUE\n"
            "Kulcsos.Forditott (-DB, KOD)\n");
  const TShellRun unknown = RunShell({DbArg(), "-c", ".schema Nincs"});
  EXPECT_EQ(unknown.Err, "Error: no such table: Nincs\n");
  EXPECT_EQ(unknown.Status, 1);
}

TEST_F(SchemaTest, DumpedRowsGoBackInUnchanged) {
  const std::string dump = Written(Db(), ".dump Minden");
  EXPECT_NE(dump.find("X'00ab10'"), std::string::npos);
  // Minden is emptied first so the dump's INSERTs do not clash with the unique index on SORSZAM.
  EXPECT_EQ(RunShell({DbArg(), "-c", "DELETE FROM Minden"}).Status, 0);
  // Only the rows go in: the table is there, so CREATE TABLE and CREATE INDEX fail.
  RunScript(Db(), dump);
  // The script's result is not checked, since its CREATE statements fail; an equal dump text then
  // shows each row, blob included, came back unchanged.
  EXPECT_EQ(Written(Db(), ".dump Minden"), dump);
}

TEST_F(SchemaTest, SchemaRunInANewDirectoryMakesTheSameTables) {
  if (!EngineRunsDefinitions()) GTEST_SKIP() << "the engine does not run CREATE INDEX yet";
  const std::filesystem::path copy = Db() / "masolat";
  // --create makes the masolat directory inside the database directory, and the same schema text
  // must come back from it.
  const TShellRun run = RunScript(copy, kSchema);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(Written(copy, ".schema"), kSchema);
}

TEST_F(SchemaTest, DumpRunInANewDirectoryGivesEqualTables) {
  if (!EngineRunsDefinitions()) GTEST_SKIP() << "the engine does not run CREATE INDEX yet";
  if (!EngineKeepsMemosInTheTablesCodePage()) {
    GTEST_SKIP() << "CREATE TABLE makes no memo in code page 1250";
  }
  // The sample recipe database is made inside the fixture's directory as a second source.
  const std::filesystem::path sample = Db() / "minta";
  CreateRecipeDatabase(sample, true);
  for (const std::filesystem::path& source : {Db(), sample}) {
    SCOPED_TRACE(source.string());
    // For each source, the full dump run into a new masolat directory inside it must give the very
    // same dump back, schema and rows.
    const std::string dump = Written(source, ".dump");
    const std::filesystem::path copy = source / "masolat";
    const TShellRun run = RunScript(copy, dump);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(Written(copy, ".dump"), dump);
  }
}

}  // namespace
}  // namespace kx::sqlshell::testing
