// Definition statements from text to files: CREATE TABLE with every type and constraint,
// ALTER TABLE keeping the data of renamed and converted columns and the table's encryption,
// DROP TABLE and UPDATE INDEX, and what each failure leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/cursor_test_support.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/relation/table_index.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "query/binding/sql_query_services.h"
#include "query/statements/statement.h"
#include "storage/fs/table_file_names.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// A database in a directory of its own with a session on it.
class TDatabase {
 public:
  TDatabase() : FSession(FManager) {
    FSession.Initialize(1);
    TVdbSqlQueryServices::Install(FSession.Services());
    EXPECT_EQ(FSession.OpenDb(FDir.Dir16(), {}), 0);
  }

  TVdbCatalog& Catalog() { return FSession.Catalog(); }
  int LastError() { return FSession.Services().LastErrorCode(); }
  std::string LastMessage() { return kx::ToUtf8(FSession.Services().LastErrorMsg()); }

  // Recept (ID, NEV, ELKIDO, SZAM) with its record ids shown in NEV order, a primary key on
  // NEV, the unique key EGYEDI on SZAM and the user index IDO on ELKIDO, and three recipes.
  void CreateRecipes() {
    TVdbTableCreation creation;
    creation.StorageName = u"Recept";
    TVdbColumnRequest id = Column(u"ID", dtAutoInc);
    id.IndexSpec = u"NEV";
    creation.Columns = {id, StringColumn(u"NEV", 20), Column(u"ELKIDO", dtInteger, coNullable),
                        StringColumn(u"SZAM", 5, dtString, coNullable)};
    creation.CandidateKeys.push_back(
        std::make_unique<TVdbCandidateKeyDef>(u"", true, std::vector<std::u16string>{u"NEV"}));
    creation.CandidateKeys.push_back(std::make_unique<TVdbCandidateKeyDef>(
        u"EGYEDI", false, std::vector<std::u16string>{u"SZAM"}));
    creation.Indexes = {{u"IDO", u"ELKIDO", false}};
    ASSERT_EQ(testing::CreateCatalogTable(Catalog(), std::move(creation)), 0);
    Append(u"Recept", {{u"NEV", u"Gulyás"}, {u"ELKIDO", u"90"}, {u"SZAM", u"12"}});
    Append(u"Recept", {{u"NEV", u"Lecsó"}, {u"ELKIDO", u"40"}, {u"SZAM", u"x"}});
    Append(u"Recept", {{u"NEV", u"Rétes"}});
  }

  // Appends a record with the values of the named columns, the others as a new record
  // has them. The table's answer.
  int32_t Append(std::u16string_view table,
                 const std::vector<std::pair<std::u16string, std::u16string>>& values) {
    TVdbBaseTable* base = Catalog().GetBaseTable(Catalog().TryOpenTable(table, {}, rrAll));
    if (base == nullptr) return -1;
    std::vector<uint8_t> record(static_cast<size_t>(base->RecordSize()));
    base->InitRecord(record.data(), true);
    for (const auto& [column, value] : values) {
      const int no = base->ColumnDefs().Find(column) + 1;
      if (const int set = base->SetAsStringW(record.data(), no, value); set < 0) return set;
    }
    return base->AppendRecord(record.data(), {});
  }

  // The answer of a text: the first failure of SetText, Prepare and Execute, or what
  // Execute answers.
  int Run(std::u16string_view text) {
    TVdbStatement statement(Catalog());
    int result = statement.SetText(text);
    if (result >= 0) result = statement.Prepare();
    if (result >= 0) result = statement.Execute();
    return result;
  }

  // What the one command of a text answers itself (the statement answers -60 for any
  // failure): its preparation's failure, else its Execute.
  int RunCommand(std::u16string_view text) {
    TVdbStatement statement(Catalog());
    int result = statement.SetText(text);
    if (result >= 0) result = statement.Prepare();
    if (result >= 0) result = statement.Command(0).Execute();
    return result;
  }

  // A table as text: its columns with their types, its records in record order (NULL as
  // "-"), its keys {name: columns} and user indexes [name: columns]; "none" when it does not
  // open.
  std::string Contents(std::u16string_view table) {
    TVdbBaseTable* base = Catalog().GetBaseTable(Catalog().TryOpenTable(table, {}, rrAll));
    if (base == nullptr) return "none";
    const TVdbColumnDefs& columns = base->ColumnDefs();
    std::u16string text;
    for (int i = 0; i < columns.Count(); ++i) {
      text += (i > 0 ? u", " : u"") + columns.At(i).GetName() + u" " +
              columns.At(i).GetDataType()->GetSqlName();
    }
    std::vector<uint8_t> record(static_cast<size_t>(base->RecordSize()));
    for (int32_t recNo = base->GetFirstRecordNo(); recNo > 0;
         recNo = base->GetNextRecordNo(recNo)) {
      base->ReadRecord(recNo, record.data());
      text += u" /";
      for (int no = 1; no <= columns.Count(); ++no) {
        std::u16string value;
        text += (no > 1 ? u"|" : u" ") +
                (base->GetAsStringW(record.data(), no, value) > 0 ? value : u"-");
      }
    }
    const TVdbNamedDefs<TVdbCandidateKeyDef>& keys = base->Definition().KeyDefs();
    for (int i = 0; i < keys.Count(); ++i) {
      text += u" {" + keys[i].GetName() + u": " + keys[i].GetColumnNamesStr() + u"}";
    }
    for (int i = 0; i < base->IndexCount(); ++i) {
      const TVdbTableIndex& index = base->Index(i);
      if (index.File().Kind() != tikUser || keys.FindByName(index.Name()) >= 0) continue;
      text += u" [" + index.Name() + u": " +
              TVdbTableIndex::SortDefinition(index.File().IndexDef(), index.Name(), base->Level())
                  ->CalcSpecification(columns, true, false, 0, false) +
              u"]";
    }
    return kx::ToUtf8(text);
  }

  // The files of the database directory, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }
  const kx::testing::TempDir& Dir() const { return FDir; }

 private:
  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  TVdbLocalSession FSession;
};

constexpr const char* kRecipes =
    "ID RecordId, NEV VARCHAR(20), ELKIDO Integer, SZAM VARCHAR(5) / 1|Gulyás|90|12 / "
    "2|Lecsó|40|x / 3|Rétes|-|- {sys_Primary: NEV} {EGYEDI: SZAM} [IDO: ELKIDO]";

struct Case {
  const char16_t* Text;
  int Result;  // the command's own answer (the statement's is -60 for any failure)
  int Error;   // the session's last error afterwards (0: none looked at)
  const char* Recept;
};

TEST(DefinitionStatements, ChangeTheTableAsAskedOrLeaveItAsItWas) {
  const Case cases[] = {
      // Renamed and converted columns keep their values; keys and indexes follow them.
      {u"ALTER TABLE Recept RENAME ELKIDO TO PERC, RENAME SZAM TO SZ", 0, 0,
       "ID RecordId, NEV VARCHAR(20), PERC Integer, SZ VARCHAR(5) / 1|Gulyás|90|12 / "
       "2|Lecsó|40|x / 3|Rétes|-|- {sys_Primary: NEV} {EGYEDI: SZ} [IDO: PERC]"},
      {u"ALTER TABLE Recept MODIFY ELKIDO VARCHAR(3)", 0, 0,
       "ID RecordId, NEV VARCHAR(20), ELKIDO VARCHAR(3), SZAM VARCHAR(5) / 1|Gulyás|90|12 / "
       "2|Lecsó|40|x / 3|Rétes|-|- {sys_Primary: NEV} {EGYEDI: SZAM} [IDO: ELKIDO]"},
      // The index over ELKIDO goes with it.
      {u"ALTER TABLE Recept ADD MEGJ VARCHAR(10), DROP ELKIDO, RENAME NEV TO ETEL", 0, 0,
       "ID RecordId, ETEL VARCHAR(20), SZAM VARCHAR(5), MEGJ VARCHAR(10) / 1|Gulyás|12|- / "
       "2|Lecsó|x|- / 3|Rétes|-|- {sys_Primary: ETEL} {EGYEDI: SZAM}"},
      {u"ALTER TABLE Recept DROP CONSTRAINT EGYEDI, ADD CONSTRAINT KULCS UNIQUE (ELKIDO, NEV)", 0,
       0,
       "ID RecordId, NEV VARCHAR(20), ELKIDO Integer, SZAM VARCHAR(5) / 1|Gulyás|90|12 / "
       "2|Lecsó|40|x / 3|Rétes|-|- {sys_Primary: NEV} {KULCS: ELKIDO,NEV} [IDO: ELKIDO]"},
      // "x" is no number: nothing changes.
      {u"ALTER TABLE Recept MODIFY SZAM INTEGER", -44, 44, kRecipes},
      // A key's column does not go without the key.
      {u"ALTER TABLE Recept DROP SZAM", -98, 98, kRecipes},
      {u"ALTER TABLE Recept DROP NINCS", -60, 14, kRecipes},
      {u"ALTER TABLE Recept RENAME NEV TO ETEL, DROP NEV", -60, 14, kRecipes},
      {u"ALTER TABLE Recept DROP CONSTRAINT NINCS", -60, 50, kRecipes},
      {u"ALTER TABLE Nincs ADD A INTEGER", -1, 88, kRecipes},
      // A table that exists already stays as it was.
      {u"CREATE TABLE Recept (A INTEGER)", -14, 35, kRecipes},
      {u"DROP TABLE Recept", 0, 0, "none"},
      {u"DROP TABLE Nincs", -1, 37, kRecipes},
      {u"UPDATE INDEX Recept.IDO", 0, 0, kRecipes},
      {u"UPDATE INDEX Recept.*", 0, 0, kRecipes},
      {u"UPDATE INDEX Recept.NINCS", -16, 36, kRecipes},
      {u"UPDATE INDEX Nincs.*", -1, 88, kRecipes},
      // Not there yet, or not specified: refused before anything runs.
      {u"CREATE INDEX NEVEK ON Recept (NEV)", -187, 187, kRecipes},
      {u"DROP INDEX Recept.IDO", -187, 187, kRecipes},
      {u"CREATE FULLTEXTINDEX SZAVAK ON Recept (NEV) DICTIONARY Szotar", -187, 187, kRecipes},
      {u"UPDATE FULLTEXTINDEX Recept.*", -187, 187, kRecipes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.Text));
    TDatabase db;
    db.CreateRecipes();
    EXPECT_EQ(db.RunCommand(c.Text), c.Result) << db.LastMessage();
    if (c.Error != 0) {
      EXPECT_EQ(db.LastError(), c.Error) << db.LastMessage();
    }
    EXPECT_EQ(db.Contents(u"Recept"), c.Recept);
    if (std::string_view(c.Recept) == "none") {
      EXPECT_TRUE(std::ranges::none_of(
          db.Files(), [](const std::string& name) { return name.starts_with("Recept"); }));
    }
  }
}

// A check is not rewritten for a renamed column: the rebuild is refused instead of leaving
// a table whose check does not compile. The rows must pass a check added.
TEST(DefinitionStatements, AlterTableKeepsTheChecksTrue) {
  TDatabase db;
  ASSERT_EQ(db.Run(u"CREATE TABLE Ar (A INTEGER, CONSTRAINT POZITIV CHECK (A > 0))"), 0);
  ASSERT_GT(db.Append(u"Ar", {{u"A", u"20"}}), 0);
  const std::string contents = "A Integer / 20";
  EXPECT_LT(db.RunCommand(u"ALTER TABLE Ar RENAME A TO B"), 0);
  EXPECT_EQ(db.Contents(u"Ar"), contents);
  EXPECT_EQ(db.RunCommand(u"ALTER TABLE Ar ADD CONSTRAINT KICSI CHECK (A < 10)"), -167);
  EXPECT_EQ(db.Contents(u"Ar"), contents);
  EXPECT_EQ(db.RunCommand(u"ALTER TABLE Ar RENAME A TO B, DROP CONSTRAINT POZITIV, "
                          u"ADD CONSTRAINT POZITIV CHECK (B > 0)"),
            0)
      << db.LastMessage();
  EXPECT_EQ(db.Contents(u"Ar"), "B Integer / 20");
  EXPECT_EQ(db.Append(u"Ar", {{u"B", u"-1"}}), -167);
}

TEST(DefinitionStatements, AStatementAnswersSixtyForAFailedCommandAfterRunningTheOnesBefore) {
  TDatabase db;
  db.CreateRecipes();
  EXPECT_EQ(db.Run(u"ALTER TABLE Recept DROP ELKIDO; ALTER TABLE Recept RENAME SZAM TO SZ; "
                   u"ALTER TABLE Recept DROP NINCS"),
            -60);
  EXPECT_EQ(db.LastError(), 14) << db.LastMessage();
  EXPECT_EQ(db.Contents(u"Recept"),
            "ID RecordId, NEV VARCHAR(20), SZ VARCHAR(5) / 1|Gulyás|12 / 2|Lecsó|x / 3|Rétes|- "
            "{sys_Primary: NEV} {EGYEDI: SZ}");
}

TEST(DefinitionStatements, AlterTableHandsOutNoRecordIdAgain) {
  TDatabase db;
  db.CreateRecipes();
  TVdbBaseTable& table = *db.Catalog().GetBaseTable(db.Catalog().FindRltnIdx(u"Recept"));
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(3, record.data()), 0);
  ASSERT_EQ(table.DeleteRecord(record.data(), 3), 0);
  ASSERT_EQ(db.Run(u"ALTER TABLE Recept ADD MEGJ VARCHAR(10)"), 0) << db.LastMessage();
  ASSERT_GT(db.Append(u"Recept", {{u"NEV", u"Pörkölt"}}), 0);
  EXPECT_EQ(db.Contents(u"Recept"),
            "ID RecordId, NEV VARCHAR(20), ELKIDO Integer, SZAM VARCHAR(5), MEGJ VARCHAR(10) / "
            "1|Gulyás|90|12|- / 2|Lecsó|40|x|- / 4|Pörkölt|-|-|- {sys_Primary: NEV} "
            "{EGYEDI: SZAM} [IDO: ELKIDO]");
}

TEST(DefinitionStatements, AFailedCreateLeavesNoFile) {
  const struct {
    const char16_t* Text;
    int Error;
  } cases[] = {
      {u"CREATE TABLE Uj (A INTEGER, a INTEGER)", 71},
      {u"CREATE TABLE Uj (A VARCHAR(10) COLLATE Nincs)", 138},
      {u"CREATE TABLE Uj (R RELATION(Recept))", 64},
      {u"CREATE TABLE Uj (ID AUTOINC, R RELATION(Recept), A INTEGER, CHECK (NINCS > 0))", 50},
      {u"CREATE TABLE Uj LEVEL 3 ENCRYPTION Blowfish PASSWORD 'titok' (A INTEGER)", 117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.Text));
    TDatabase db;
    db.CreateRecipes();
    const std::vector<std::string> before = db.Files();
    EXPECT_EQ(db.RunCommand(c.Text), -14);
    EXPECT_EQ(db.LastError(), c.Error) << db.LastMessage();
    EXPECT_EQ(db.Files(), before);
    EXPECT_EQ(db.Catalog().FindRltnIdx(u"Uj"), 0);
  }
}

// The table is written, but its relation table, a damaged file of that name already there
// (which the new table takes as its own), does not open: the table goes again, with it.
TEST(DefinitionStatements, ACreateThatFailsOnceItsFilesAreWrittenRemovesThem) {
  TDatabase db;
  db.CreateRecipes();
  const std::vector<std::string> before = db.Files();
  db.Dir().WriteBytes("Uj!rel_R.vdbt", std::vector<uint8_t>(100, 0xEE));
  EXPECT_EQ(db.RunCommand(u"CREATE TABLE Uj (ID AUTOINC, R RELATION(Recept))"), -14);
  EXPECT_EQ(db.LastError(), 154) << db.LastMessage();
  EXPECT_EQ(db.Files(), before);
  EXPECT_EQ(db.Catalog().FindRltnIdx(u"Uj"), 0);
}

TEST(DefinitionStatements, CreateTableMakesEveryTypeAndConstraint) {
  TDatabase db;
  ASSERT_EQ(db.Run(u"CREATE TABLE Szulo (KOD INTEGER NOT NULL, PRIMARY KEY (KOD))"), 0)
      << db.LastMessage();
  ASSERT_EQ(
      db.Run(u"CREATE TABLE Minden COLLATE Hungarian ("
             u"ID AUTOINC('NEV', 10) UNIQUE, NEV VARCHAR(40) NOT NULL, BETU CHAR(1), "
             u"SZELES WCHAR(5), VSZ VARWCHAR(10) COLLATE Hungarian, NAP DATE, "
             u"AR DECIMAL(3), MERET ENUM('kicsi', 'nagy'), AZON GUID, DB INTEGER DEFAULT 7, "
             u"KIS SMALLINT, B BYTE, IGEN BOOLEAN, NAGY BIGINT, IDO TIME(4), MIKOR TIMESTAMP, "
             u"LEIRAS LONGVARCHAR, WLEIRAS LONGVARWCHAR, KEP LONGVARBINARY, "
             u"SZULO LINK(Szulo), TARSAK RELATION(Szulo), DUPLA INTEGER SET DB * 2, "
             u"KOD INTEGER, PRIMARY KEY (NEV), CONSTRAINT EGYEDI UNIQUE (BETU, NAP), "
             u"CONSTRAINT POZITIV CHECK (DB > 0), CONSTRAINT SZULOJE FOREIGN KEY (KOD) "
             u"REFERENCES Szulo (KOD) ON DELETE CASCADE)"),
      0)
      << db.LastMessage();

  // The new table is open in the session.
  const int slot = db.Catalog().FindRltnIdx(u"Minden");
  ASSERT_GT(slot, 0);
  TVdbBaseTable& table = *db.Catalog().GetBaseTable(slot);
  const TVdbTableDefinition& definition = table.Definition();
  EXPECT_EQ(table.Level(), 6);
  EXPECT_EQ(definition.GetCapacity(), 1000000);
  EXPECT_EQ(definition.GetCollationName(), u"Hungarian");
  EXPECT_TRUE(definition.GetUniqueIds());

  const struct {
    const char16_t* Name;
    int16_t Type;
    bool Nullable;
  } columns[] = {
      {u"ID", dtAutoInc, false},       {u"NEV", dtString, false},    {u"BETU", dtString, true},
      {u"SZELES", dtWideString, true}, {u"VSZ", dtWideString, true}, {u"NAP", dtDate, true},
      {u"AR", dtFloat, true},          {u"MERET", dtEnum, true},     {u"AZON", dtGuid, true},
      {u"DB", dtInteger, true},        {u"KIS", dtSmallInt, true},   {u"B", dtByte, true},
      {u"IGEN", dtBoolean, true},      {u"NAGY", dtLargeInt, true},  {u"IDO", dtTime, true},
      {u"MIKOR", dtDateTime, true},    {u"LEIRAS", dtMemo, true},    {u"WLEIRAS", dtWideMemo, true},
      {u"KEP", dtBlob, true},          {u"SZULO", dtLink, true},     {u"TARSAK", dtRelation, false},
      {u"DUPLA", dtInteger, true},     {u"KOD", dtInteger, true},
  };
  const TVdbColumnDefs& defs = table.ColumnDefs();
  ASSERT_EQ(defs.Count(), static_cast<int>(std::size(columns)));
  for (int i = 0; i < defs.Count(); ++i) {
    SCOPED_TRACE(kx::ToUtf8(columns[i].Name));
    EXPECT_EQ(defs.At(i).GetName(), columns[i].Name);
    EXPECT_EQ(defs.At(i).GetColumnType(), columns[i].Type);
    EXPECT_EQ(defs.At(i).GetNullable(), columns[i].Nullable);
  }
  auto column = [&](const char16_t* name) -> const TVdbColumnDef& {
    return defs.At(defs.Find(name));
  };
  EXPECT_EQ(dynamic_cast<const TVdbTextColumnDef&>(column(u"NEV")).GetMaxLength(), 40);
  EXPECT_EQ(dynamic_cast<const TVdbTextColumnDef&>(column(u"VSZ")).GetMaxLength(), 10);
  EXPECT_EQ(dynamic_cast<const TVdbNumberColumnDef&>(column(u"AR")).GetScale(), 3);
  EXPECT_EQ(dynamic_cast<const TVdbTimeColumnDef&>(column(u"IDO")).GetPrecision(), 4);
  EXPECT_EQ(dynamic_cast<const TVdbEnumColumnDef&>(column(u"MERET")).GetItemNames(),
            (std::vector<std::u16string>{u"kicsi", u"nagy"}));
  EXPECT_EQ(dynamic_cast<const TVdbAdlColumnDef&>(column(u"SZULO")).GetLinkedTable(), u"Szulo");
  EXPECT_TRUE(column(u"DB").HasDefaultValue());
  EXPECT_TRUE(column(u"DUPLA").IsCalculated());

  EXPECT_EQ(definition.KeyDefs().Count(), 2);
  EXPECT_GE(definition.KeyDefs().FindByName(u"EGYEDI"), 0);
  EXPECT_GE(definition.Checks().FindByName(u"POZITIV"), 0);
  ASSERT_EQ(definition.ForeignKeyDefs().Count(), 1);
  EXPECT_EQ(definition.ForeignKeyDefs()[0].GetName(), u"SZULOJE");
  EXPECT_EQ(definition.ForeignKeyDefs()[0].GetDeleteAction(), traCascade);
  for (const char16_t* index : {u"sys_Primary", u"EGYEDI", u"sys_Inr", u"sys_Id"}) {
    EXPECT_GE(table.FindIndex(index), 0) << kx::ToUtf8(index);
  }
  EXPECT_EQ(table.ReadNextRecordId(), 10);

  // The default, the calculation and the check work on the records.
  EXPECT_GT(db.Append(u"Minden", {{u"NEV", u"Első"}}), 0);
  EXPECT_EQ(db.Append(u"Minden", {{u"NEV", u"Második"}, {u"BETU", u"M"}, {u"DB", u"-1"}}), -167);
  TVdbStatement statement(db.Catalog());
  ASSERT_EQ(statement.SetText(u"SELECT ID, DB, DUPLA FROM Minden"), 0);
  ASSERT_EQ(statement.Prepare(), 0) << db.LastMessage();
  ASSERT_EQ(statement.Execute(), 0);
  TVdbRelation& answer = *db.Catalog().GetRelation(statement.ResultRltnIdx());
  ASSERT_EQ(answer.RecordCount(), 1);
  std::vector<uint8_t> record(static_cast<size_t>(answer.RecordSize()));
  ASSERT_EQ(answer.ReadRecord(1, record.data()), 0);
  std::u16string id, count, twice;
  answer.GetAsStringW(record.data(), 1, id);
  answer.GetAsStringW(record.data(), 2, count);
  answer.GetAsStringW(record.data(), 3, twice);
  EXPECT_EQ(id + u"|" + count + u"|" + twice, u"10|7|14");
}

// Whether the bytes of a file hold text, as 8-bit characters.
bool Holds(const std::vector<uint8_t>& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(DefinitionStatements, AlterTableKeepsTheEncryptionUnlessToldOtherwise) {
  TDatabase db;
  ASSERT_EQ(db.Run(u"CREATE TABLE Titok ENCRYPTION Blowfish PASSWORD 'jelszo' (NEV VARCHAR(20))"),
            0)
      << db.LastMessage();
  ASSERT_GT(db.Append(u"Titok", {{u"NEV", u"Titkosrecept"}}), 0);
  db.Catalog().CloseRelations();
  auto opens = [&](std::u16string_view key) {
    const int slot = db.Catalog().OpenTable(u"Titok", key, rrAll);
    if (slot > 0) db.Catalog().CloseRelation(slot);
    return slot > 0;
  };
  auto plain = [&] { return Holds(db.Dir().ReadBytes("Titok.vdbt"), "Titkosrecept"); };
  ASSERT_FALSE(opens({}));
  ASSERT_FALSE(plain());

  // Open with its password, the table is altered and stays encrypted with it.
  ASSERT_GT(db.Catalog().OpenTable(u"Titok", u"jelszo", rrAll), 0);
  ASSERT_EQ(db.Run(u"ALTER TABLE Titok ADD DB INTEGER"), 0) << db.LastMessage();
  EXPECT_EQ(db.Contents(u"Titok"), "NEV VARCHAR(20), DB Integer / Titkosrecept|-");
  db.Catalog().CloseRelations();
  EXPECT_FALSE(opens({}));
  EXPECT_TRUE(opens(u"jelszo"));
  EXPECT_FALSE(plain());

  // A new method and password.
  ASSERT_GT(db.Catalog().OpenTable(u"Titok", u"jelszo", rrAll), 0);
  ASSERT_EQ(db.Run(u"ALTER TABLE Titok ENCRYPTION AES PASSWORD 'uj'"), 0) << db.LastMessage();
  db.Catalog().CloseRelations();
  EXPECT_FALSE(opens(u"jelszo"));
  EXPECT_TRUE(opens(u"uj"));
  EXPECT_FALSE(plain());

  // No encryption.
  ASSERT_GT(db.Catalog().OpenTable(u"Titok", u"uj", rrAll), 0);
  ASSERT_EQ(db.Run(u"ALTER TABLE Titok ENCRYPTION None"), 0) << db.LastMessage();
  db.Catalog().CloseRelations();
  EXPECT_TRUE(opens({}));
  EXPECT_TRUE(plain());
  EXPECT_EQ(db.Contents(u"Titok"), "NEV VARCHAR(20), DB Integer / Titkosrecept|-");
}

}  // namespace
}  // namespace vdb
