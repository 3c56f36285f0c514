// The catalog's tables opened when needed, handed in and out, asked a password for and
// rebuilt; making and deleting whole databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Recept: 1 ID, 2 NEV, 3 LEIRAS (memo).
constexpr int kNev = 2;

// Recept with an auto-increment ID, a nullable wide string NEV of 20 characters, a memo LEIRAS and
// an index NEV over NEV; tests change StorageName or Columns on their own copies.
TVdbTableCreation RecipeCreation() {
  TVdbTableCreation creation;
  creation.StorageName = u"Recept";
  creation.Columns = {Column(u"ID", dtAutoInc), StringColumn(u"NEV", 20, dtWideString, coNullable),
                      Column(u"LEIRAS", dtMemo)};
  creation.Indexes = {{u"NEV", u"NEV"}};
  return creation;
}

// Each test starts with a new database in its own temporary directory holding an empty Recept
// table; the session runs as client 1.
class CatalogTables : public ::testing::Test {
 protected:
  void SetUp() override {
    FSession.Initialize(1);
    ASSERT_EQ(FSession.OpenDb(FDir.Dir16(), {}), 0);
    TVdbTableCreation creation = RecipeCreation();
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
    ASSERT_EQ(Cat().CreateTable(*definition), 0);
  }
  TVdbCatalog& Cat() { return FSession.Catalog(); }
  // The session's last error text, printed when an assertion fails.
  std::string Message() { return kx::ToUtf8(FSession.Services().LastErrorMsg()); }
  // Writes name into NEV and text into memo column 3 through the blob list; returns the append
  // result, positive on success.
  static int32_t Append(TVdbRelation& relation, std::u16string_view name, std::u16string text) {
    std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()));
    relation.InitRecord(record.data(), false);
    relation.ColumnAccess().SetWideString(record.data(), kNev, name);
    return relation.AppendRecord(record.data(), {{3, {}, std::move(text)}});
  }

  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  TVdbLocalSession FSession{FManager};
};

TEST_F(CatalogTables, TryOpenTableSharesTheOpenTableAndChecksTheRightsAsked) {
  // Clearing the legal files first shows that TryOpenTable records its slot there once, even when
  // called twice.
  Cat().ClearLegalFiles();
  const int slot = Cat().TryOpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(slot, 0) << Message();
  EXPECT_EQ(Cat().TryOpenTable(u"Recept", {}, rrAll, false, true), slot);
  EXPECT_EQ(Cat().LegalFiles(), (std::set<int>{slot}));
  // A missing table returns kFileNotFound negated.
  EXPECT_EQ(Cat().TryOpenTable(u"Nincs", {}, rrAll), -37);

  // A read-only database: the table opens, but not for a caller that must write.
  FSession.CloseDb();
  TVdbOpenDbOptions options;
  options.ReadOnly = true;
  ASSERT_EQ(FSession.OpenDb(FDir.Dir16(), options), 0);
  // Opening for writing fails with -160 and frees the slot it took, while an open without that
  // demand succeeds.
  EXPECT_EQ(Cat().TryOpenTable(u"Recept", {}, rrAll, false, true), -160);
  EXPECT_EQ(Cat().FindRltnIdx(u"Recept"), 0);  // not left open
  EXPECT_GT(Cat().TryOpenTable(u"Recept", {}, rrAll), 0);
}

TEST_F(CatalogTables, ATableIsTakenOutAndPutBackWithItsSlot) {
  const int slot = Cat().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(Append(*Cat().GetBaseTable(slot), u"Gulyás", u"Leves"), 0);
  std::unique_ptr<TVdbBaseTable> table;
  std::unique_ptr<TkvCryptor> cryptor;
  {
    // In use: it stays.
    struct TUser : TVdbRecordListener {
      void RecordChanged(TVdbRelation&, TVdbRecordChange, int32_t, int32_t) override {}
    } user;
    Cat().GetBaseTable(slot)->AddListener(&user);
    EXPECT_EQ(Cat().RemoveTable(slot, table, cryptor), -175);
    Cat().GetBaseTable(slot)->RemoveListener(&user);
  }
  ASSERT_EQ(Cat().RemoveTable(slot, table, cryptor), 0);
  EXPECT_EQ(Cat().GetRelation(slot), nullptr);
  ASSERT_TRUE(table && table->IsOpen());
  EXPECT_EQ(table->RecordCount(), 1);
  // The slot is empty now, so a second removal returns -87.
  EXPECT_EQ(Cat().RemoveTable(slot, table, cryptor), -87);
  // AddTable puts the same open table back; the record count shows its data came with it.
  const int again = Cat().AddTable(std::move(table), std::move(cryptor));
  ASSERT_GT(again, 0) << Message();
  EXPECT_EQ(Cat().FindRltnIdx(u"Recept"), again);
  EXPECT_EQ(Cat().GetBaseTable(again)->RecordCount(), 1);
}

TEST_F(CatalogTables, ThePasswordCallbackIsAskedUntilTheKeyFits) {
  {
    // Titkos is made directly on the file system with a key and Blowfish, under client handle 9,
    // outside the catalog.
    TkvOSFileSystem fs(FDir.Dir16());
    TkvCryptor cryptor;
    cryptor.SetKey(u"titok");
    cryptor.SetEncryptionMethod(emBlowfish);
    TVdbTableCreation creation = RecipeCreation();
    creation.StorageName = u"Titkos";
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
    ASSERT_EQ(TVdbBaseTable(FManager, fs, 9, u"Titkos.vdbt").Create(*definition, cryptor), 0);
  }
  // With no password callback the encrypted table does not open.
  EXPECT_EQ(Cat().OpenTable(u"Titkos", {}, rrAll), -38);
  std::vector<bool> asked;
  std::vector<std::u16string> answers = {u"rossz", u"titok"};
  // The callback hands out the answers in order; again is false on the first ask and true after a
  // wrong password.
  FSession.Services().SetPasswordCallback(
      [&](int16_t session, std::u16string_view table, bool again, std::u16string& password) {
        EXPECT_EQ(session, 1);
        EXPECT_EQ(table, u"Titkos");
        asked.push_back(again);
        if (answers.empty()) return false;
        password = answers.front();
        answers.erase(answers.begin());
        return true;
      });
  const int slot = Cat().OpenTable(u"Titkos", {}, rrAll);
  EXPECT_GT(slot, 0) << Message();
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  Cat().CloseRelation(slot);
  asked.clear();
  // A wrong key given up front leads to one ask with again false; with no answers left the
  // callback returns false and the open fails.
  EXPECT_EQ(Cat().OpenTable(u"Titkos", u"rossz", rrAll), -38);  // the callback gives up
  EXPECT_EQ(asked, (std::vector<bool>{false}));
}

TEST_F(CatalogTables, AlterTableCarriesEveryRecordOverOrLeavesTheTableAsItWas) {
  {
    const int slot = Cat().OpenTable(u"Recept", {}, rrAll);
    TVdbBaseTable& table = *Cat().GetBaseTable(slot);
    ASSERT_GT(Append(table, u"Gulyás", u"Leves, sok paprikával"), 0);
    ASSERT_GT(Append(table, u"120", u"Szám a névben"), 0);
    ASSERT_EQ(Cat().CloseRelation(slot), 0);
  }
  // New columns: ID, NEV (longer), ELKIDO (new, empty), LEIRAS.
  auto altered = [] {
    TVdbTableCreation creation = RecipeCreation();
    creation.Columns = {Column(u"ID", dtAutoInc),
                        StringColumn(u"NEV", 60, dtWideString, coNullable),
                        Column(u"ELKIDO", dtInteger, coNullable), Column(u"LEIRAS", dtMemo)};
    return creation;
  };
  {
    // Names into a number column: "Gulyás" is no number; nothing changes.
    TVdbTableCreation creation = altered();
    // This map puts old NEV into the integer ELKIDO, so the alter fails, and afterwards only
    // Recept is listed, with no scratch or _old table left beside it.
    EXPECT_LT(Cat().AlterTable(u"Recept", creation, {1, 0, 2, 3}), 0);
    std::vector<std::u16string> names;
    ASSERT_EQ(Cat().GetTableNames(names), 0);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Recept"}));
  }
  TVdbTableCreation creation = altered();
  // The map {1, 2, 0, 3} carries ID and NEV, leaves ELKIDO null and moves LEIRAS to column 4.
  ASSERT_EQ(Cat().AlterTable(u"Recept", creation, {1, 2, 0, 3}), 0) << Message();
  std::vector<std::u16string> names;
  ASSERT_EQ(Cat().GetTableNames(names), 0);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Recept"}));
  const int slot = Cat().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(slot, 0) << Message();
  TVdbBaseTable& table = *Cat().GetBaseTable(slot);
  EXPECT_EQ(table.ColumnDefs().Count(), 4);
  EXPECT_EQ(table.RecordCount(), 2);
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(1, record.data()), 0);
  std::u16string text;
  table.GetAsStringW(record.data(), 2, text);
  EXPECT_EQ(text, u"Gulyás");
  // GetAsStringW returns 0 for the null ELKIDO.
  EXPECT_EQ(table.GetAsStringW(record.data(), 3, text), 0);  // null
  ASSERT_EQ(table.ReadMemo(record.data(), 4, text), 0);
  EXPECT_EQ(text, u"Leves, sok paprikával");
  int32_t id = 0;
  table.ColumnAccess().GetRecordId(record.data(), 1, id);
  EXPECT_EQ(id, 1);
  // Two records were written, so the rebuilt table's next id is 3.
  EXPECT_EQ(table.ReadNextRecordId(), 3);
  // The NEV index is rebuilt with the table.
  EXPECT_GE(table.FindIndex(u"NEV"), 0);
  struct TUser : TVdbRecordListener {
    void RecordChanged(TVdbRelation&, TVdbRecordChange, int32_t, int32_t) override {}
  } user;
  table.AddListener(&user);
  TVdbTableCreation again = altered();
  // A listener on the open table makes the alter fail with -175; a missing table gives -37.
  EXPECT_EQ(Cat().AlterTable(u"Recept", again, {1, 2, 0, 3}), -175);  // in use
  table.RemoveListener(&user);
  EXPECT_EQ(Cat().AlterTable(u"Nincs", again, {}), -37);
}

TEST_F(CatalogTables, MetadataTablesDescribeTheOpenTables) {
  ASSERT_GT(Cat().OpenTable(u"Recept", {}, rrAll), 0);
  struct Case {
    const char16_t* table;
    int32_t rows;
    int column;
    std::vector<std::u16string> firstRow;
  };
  // Each case gives a metadata table, its expected row count and column count, and its first row
  // read back as text in column order, following the Describe functions; Recept has no
  // constraints, so those tables are empty.
  const Case cases[] = {
      {u"sys_UserTables", 1, 5, {u"Recept", u"6", u"0", u"1000000", u""}},
      {u"sys_UserColumns", 3, 6, {u"Recept", u"ID", u"1", u"9", u"1", u"0"}},
      {u"sys_UserTableConstraints", 0, 3, {}},
      {u"sys_UserKeyColumns", 0, 4, {}},
      {u"sys_UserCheckConstraints", 0, 3, {}},
      {u"sys_UserReferentialConstraints", 0, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.table));
    const int slot = Cat().OpenTable(c.table, {}, rrAll);
    ASSERT_GT(slot, 0) << Message();
    TVdbBaseTable& table = *Cat().GetBaseTable(slot);
    EXPECT_EQ(table.ColumnDefs().Count(), c.column);
    EXPECT_EQ(table.RecordCount(), c.rows);
    if (!c.firstRow.empty()) {
      std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
      ASSERT_EQ(table.ReadRecord(1, record.data()), 0);
      for (size_t i = 0; i < c.firstRow.size(); ++i) {
        std::u16string text;
        table.GetAsStringW(record.data(), static_cast<int>(i + 1), text);
        EXPECT_EQ(text, c.firstRow[i]) << i;
      }
    }
    const std::u16string file = table.FileName();
    ASSERT_EQ(Cat().CloseRelation(slot), 0);
    // The file is gone once the relation is closed.
    EXPECT_FALSE(std::filesystem::exists(kx::ToUtf8(file)));  // a scratch table
  }
  // Indexes: the system indexes and NEV, each with its columns.
  const int indexes = Cat().OpenTable(u"sys_UserIndexes", {}, rrAll);
  const int columns = Cat().OpenTable(u"sys_UserIndexColumns", {}, rrAll);
  ASSERT_GT(indexes, 0);
  ASSERT_GT(columns, 0);
  TVdbBaseTable& recept = *Cat().GetBaseTable(Cat().FindRltnIdx(u"Recept"));
  // sys_UserIndexes has one row per index, and sys_UserIndexColumns is expected to have at least
  // as many rows.
  EXPECT_EQ(Cat().GetBaseTable(indexes)->RecordCount(), recept.IndexCount());
  EXPECT_GE(Cat().GetBaseTable(columns)->RecordCount(), recept.IndexCount());
  // A sys_ name that is no metadata table gives -37, like any missing table.
  EXPECT_EQ(Cat().OpenTable(u"sys_Nincs", {}, rrAll), -37);
}

// CreateDatabase makes the whole directory path and a .vdbd file named after its last part;
// creating it again fails.
TEST(Databases, AreMadeAndDeletedWholeAndOnlyWhenNotInUse) {
  kx::testing::TempDir dir;
  TVdbPageManager manager;
  TVdbLocalSession session(manager);
  session.Initialize(1);
  const std::u16string location = dir.File16("Receptek/Adatok");
  ASSERT_EQ(session.CreateDatabase(location), 0);
  EXPECT_TRUE(dir.Exists("Receptek/Adatok/Adatok.vdbd"));
  EXPECT_EQ(session.CreateDatabase(location), -72);
  ASSERT_EQ(session.OpenDb(location, {}), 0);
  TVdbTableCreation creation = RecipeCreation();
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
  ASSERT_EQ(session.Catalog().CreateTable(*definition), 0);
  // A database with an open table is in use and is not deleted.
  EXPECT_EQ(session.DeleteDatabase(location), -175);
  session.CloseDb();
  ASSERT_EQ(session.DeleteDatabase(location), 0);
  EXPECT_FALSE(dir.Exists("Receptek/Adatok"));
  // Once deleted, a second delete finds nothing.
  EXPECT_EQ(session.DeleteDatabase(location), -37);
  // A file that is no table's stays, and the directory with it.
  ASSERT_EQ(session.CreateDatabase(location), 0);
  dir.WriteBytes("Receptek/Adatok/jegyzet.txt", {'x'});
  ASSERT_EQ(session.DeleteDatabase(location), 0);
  EXPECT_TRUE(dir.Exists("Receptek/Adatok/jegyzet.txt"));
  EXPECT_FALSE(dir.Exists("Receptek/Adatok/Adatok.vdbd"));
}

}  // namespace
}  // namespace vdb
