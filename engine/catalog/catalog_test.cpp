/*
 * Tests of the directory catalog through a local session. Each test starts in a fresh temporary
 * directory where a session is open with default options and four tables already exist. Tables
 * open into numbered slots and are reached through FindRltnIdx, GetRelation and GetBaseTable. A
 * failure answers a negative code and leaves a message in the session's services. A read-only file
 * system wrapper and a do-nothing listener stand in for a protected table file and a cursor.
 */
#include "engine/catalog/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/catalog/local_session.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/errors.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/os_file_system.h"
#include "storage/locks/lock_file.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Number of the NEV column in records built from RecipeColumns. Columns count from 1, so ID is 1
// and the memo LEIRAS is 3, as Append uses it.
constexpr int kNev = 2;

// Stands in for a table file the user may only read.
class TReadOnlyFileSystem : public TkvFileSystemWrapper {
 public:
  TReadOnlyFileSystem(TkvFileSystem& target, std::u16string readOnlyName)
      : TkvFileSystemWrapper(target), FReadOnlyName(std::move(readOnlyName)) {}
  TkvHandle OpenFile(std::u16string_view filePath, uint32_t mode) override {
    FDenied = (mode & 3) != kModeRead && filePath.ends_with(FReadOnlyName);
    if (FDenied) return kInvalidFileHandle;
    return TkvFileSystemWrapper::OpenFile(filePath, mode);
  }
  // Answers access denied only when the latest OpenFile was refused here, since FDir.Denied is
  // reset on every call; otherwise the target's own error stands.
  int GetLastError() override {
    return FDenied ? kx::os::kErrorAccessDenied : TkvFileSystemWrapper::GetLastError();
  }

 private:
  std::u16string FReadOnlyName;
  bool FDenied = false;
};

// A cursor as far as the catalog can tell: something that uses the relation.
class TUser : public TVdbRecordListener {
 public:
  // Does nothing; being registered as a listener is enough to mark the relation as in use, which
  // keeps it from being closed for a slot or deleted.
  void RecordChanged(TVdbRelation&, TVdbRecordChange, int32_t, int32_t) override {}
};

// An auto-increment ID, a nullable wide string NEV of 40 characters and a memo LEIRAS; CreateTable
// adds an index on NEV.
std::vector<TVdbColumnRequest> RecipeColumns() {
  return {Column(u"ID", dtAutoInc), StringColumn(u"NEV", 40, dtWideString, coNullable),
          Column(u"LEIRAS", dtMemo)};
}

// Whether text is prefix followed by `count` characters that `allowed` accepts.
bool IsPrefixAnd(const std::string& text, const std::string& prefix, size_t count,
                 int (*allowed)(int)) {
  // The exact size check makes count the number of characters after prefix: prefix
  // "Recept_hv_tmp_" with count 8 accepts only 22-character names.
  if (!text.starts_with(prefix) || text.size() != prefix.size() + count) return false;
  // The unsigned char cast keeps bytes above 127 from reaching the ctype function as negative
  // values.
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                     [&](char c) { return allowed(static_cast<unsigned char>(c)) != 0; });
}

// Each test gets a new temporary directory, one page manager shared by every session the test
// makes, and a session open on the directory with four tables.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    FSession = NewSession();
    // The directory has no control file yet; this first open writes it, as the first test checks.
    ASSERT_EQ(FSession->OpenDb(FDir.Dir16(), {}), 0) << Message();
    for (const char16_t* name : {u"Recept", u"Eteltip", u"Jalapa", u"Recept_hv"}) {
      ASSERT_EQ(CreateTable(Cat(), name), 0) << Message();
    }
  }

  std::unique_ptr<TVdbLocalSession> NewSession() {
    auto session = std::make_unique<TVdbLocalSession>(FManager);
    // Handle 1 also becomes the session handle in the services.
    session->Initialize(1);
    return session;
  }
  // Answers the negative result of VdbDefineTable if the definition fails, otherwise whatever the
  // catalog's CreateTable answers.
  static int CreateTable(TVdbCatalog& catalog, std::u16string name) {
    TVdbTableCreation creation;
    creation.StorageName = std::move(name);
    creation.Columns = RecipeColumns();
    // One index named NEV over the NEV column; with the built-in sys_Inr index it makes the two
    // .vdbi files the rename test expects.
    creation.Indexes = {{u"NEV", u"NEV", false}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    if (const int defined = VdbDefineTable(creation, nullptr, errors, definition); defined < 0) {
      return defined;
    }
    return catalog.CreateTable(*definition);
  }
  // Appends one record with NEV set to name and memo column 3 given its text alongside. It answers
  // AppendRecord's result: positive on success, negative otherwise, such as -160 on a read-only
  // table.
  static int32_t Append(TVdbRelation& relation, std::u16string_view name) {
    // InitRecord fills the buffer of RecordSize bytes before the one column is set.
    std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()));
    relation.InitRecord(record.data(), false);
    relation.ColumnAccess().SetWideString(record.data(), kNev, name);
    return relation.AppendRecord(record.data(), {{3, {}, u"Leírás"}});
  }
  TVdbCatalog& Cat() { return FSession->Catalog(); }
  // Last error text as UTF-8, for assertion messages.
  std::string Message() { return kx::ToUtf8(FSession->Services().LastErrorMsg()); }
  // The files of the database directory whose names begin with prefix.
  std::set<std::string> FilesStartingWith(const std::string& prefix) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      const std::string name = entry.path().filename().string();
      // Only the remainder after prefix is kept: "Recept!NEV.vdbi" with prefix "Recept" becomes
      // "!NEV.vdbi".
      if (name.starts_with(prefix)) names.insert(name.substr(prefix.size()));
    }
    return names;
  }

  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  // Declared after FManager, so it is destroyed first and closes its database while the page
  // manager still exists.
  std::unique_ptr<TVdbLocalSession> FSession;
};

TEST_F(Catalog, TheControlFileIsWrittenOnceAndLeftAloneOnReopening) {
  // The control file sits in the directory and is named after the directory itself plus .vdbd.
  const std::string controlName = FDir.Path().filename().string() + ".vdbd";
  const std::string text = "Velmora database control file for directory-based database";
  ASSERT_EQ(text.size(), 58u);
  EXPECT_EQ(FDir.ReadBytes(controlName), std::vector<uint8_t>(text.begin(), text.end()));
  const std::vector<uint8_t> changed = {'m', 'i', 'n', 'e'};
  // Overwriting it shows that reopening does not rewrite an existing control file.
  FDir.WriteBytes(controlName, changed);
  FSession->CloseDb();
  // A trailing delimiter on the location is accepted.
  ASSERT_EQ(FSession->OpenDb(FDir.Dir16() + u"/", {}), 0) << Message();
  EXPECT_EQ(FDir.ReadBytes(controlName), changed);
  std::vector<std::u16string> names;
  ASSERT_EQ(Cat().GetTableNames(names), 0);
  // The names come back sorted and without the .vdbt extension.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Eteltip", u"Jalapa", u"Recept", u"Recept_hv"}));
}

TEST_F(Catalog, ALocationThatIsNoDirectoryIsNotFound) {
  FSession->CloseDb();
  // A path that is no existing directory fails with -37 and leaves the session closed.
  EXPECT_EQ(FSession->OpenDb(FDir.File16("nincs"), {}), -37);
  EXPECT_EQ(FSession->Services().LastErrorMsg(),
            u"File not found or access denied: \"" + FDir.File16("nincs") + u"\"");
  EXPECT_FALSE(FSession->GetIsOpen());
}

TEST_F(Catalog, ADatabaseAddsItsCacheSizeOrTheDefaultToThePageCache) {
  // Opening adds the database's cache, given in KB, to the page manager's limit, and closing takes
  // it off again, leaving 0. For example, 512 KB adds 524288 bytes.
  EXPECT_EQ(FManager.CacheLimit(), TVdbCatalog::kDefaultCacheSizeKB * 1024);
  FSession->CloseDb();
  EXPECT_EQ(FManager.CacheLimit(), 0);
  TVdbOpenDbOptions options;
  options.CacheSizeKB = 512;
  ASSERT_EQ(FSession->OpenDb(FDir.Dir16(), options), 0) << Message();
  EXPECT_EQ(FManager.CacheLimit(), 512 * 1024);
}

TEST_F(Catalog, ATableOpensOnceByNameAndIsFoundAgain) {
  // Slots are positive; FindRltnIdx answers 0 for a table that exists but is not open, like
  // Eteltip.
  const int recept = Cat().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(recept, 0) << Message();
  EXPECT_EQ(Cat().FindRltnIdx(u"Recept"), recept);
  EXPECT_EQ(Cat().FindRltnIdx(u"Recept.vdbt"), recept);
  EXPECT_EQ(Cat().FindRltnIdx(u"Eteltip"), 0);
  EXPECT_GT(Append(*Cat().GetRelation(recept), u"Gulyás"), 0);
  struct Case {
    const char16_t* path;
    int result;
    std::u16string message;
  };
  // A second open of an open table, by either name, is refused with -35. A name with no table
  // file, including one with another extension, gives -37.
  const Case cases[] = {
      {u"Recept.vdbt", -35, u"A table named \"Recept\" is already open"},
      {u"Recept", -35, u"A table named \"Recept\" is already open"},
      {u"Nincs", -37, u"File not found or access denied: \"Nincs\""},
      {u"Eteltip.dat", -37, u"File not found or access denied: \"Eteltip.dat\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.path));
    EXPECT_EQ(Cat().OpenTable(c.path, {}, rrAll), c.result);
    EXPECT_EQ(FSession->Services().LastErrorMsg(), c.message);
  }
  // The refused opens leave the open relation and its record untouched.
  EXPECT_EQ(Cat().GetRelation(recept)->RecordCount(), 1);
  EXPECT_TRUE(Cat().ExistsTable(u"Jalapa"));
  EXPECT_FALSE(Cat().ExistsTable(u"Nincs"));
}

// A caller with its own names and numbers for relations maps them to slots through hooks.
TEST_F(Catalog, SlotHooksMapNamesAndNumbersToSlots) {
  const int recept = Cat().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(recept, 0) << Message();
  TVdbServices& services = FSession->Services();
  // Once a name hook is set, it alone answers FindRltnIdx. An open table it does not know gives 0,
  // and so does slot 200, which holds no relation.
  services.SetOnFindRltnIdx([&](std::u16string_view name) {
    if (name == u"R") return recept;
    return name == u"Üres" ? 200 : 0;  // a slot without a relation
  });
  // A relation-number hook that answers 0 leaves the number itself as the handle, as 3 shows.
  services.SetOnCalcRltnHdl([&](int relationNo) { return relationNo == 7 ? recept : 0; });
  EXPECT_EQ(Cat().FindRltnIdx(u"R"), recept);
  EXPECT_EQ(Cat().FindRltnIdx(u"Recept"), recept);  // the hook knows nothing of it
  EXPECT_EQ(Cat().FindRltnIdx(u"Üres"), 0);
  EXPECT_EQ(Cat().CalcRltnHdl(7), recept);
  EXPECT_EQ(Cat().CalcRltnHdl(3), 3);
  services.SetOnFindRltnIdx(nullptr);
  // Without the hook, "R" is looked up as a table name again, and no such table is open.
  EXPECT_EQ(Cat().FindRltnIdx(u"R"), 0);
}

// A directory with catalog tables of its own is managed: they and every table they name
// open with the database, and "sys_" names are its own tables, not the built-in ones.
TEST_F(Catalog, ADatabaseWithCatalogTablesOpensTheTablesTheyName) {
  // Makes a one-column table; that column is number 1 in its records.
  auto createList = [&](const char16_t* name, const char16_t* column) {
    TVdbTableCreation creation;
    creation.StorageName = name;
    creation.Columns = {StringColumn(column, 40, dtWideString, coNullable)};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
    ASSERT_EQ(Cat().CreateTable(*definition), 0) << Message();
  };
  createList(u"sys_UserTables", u"TABLE_NAME");
  // While the directory is unmanaged, sys_UserIndexes opens as a built-in table.
  EXPECT_GT(Cat().OpenTable(u"sys_UserIndexes", {}, rrAll), 0);  // built in
  const int list = Cat().OpenTable(u"sys_UserTables", {}, rrAll);
  ASSERT_GT(list, 0);
  TVdbRelation& tables = *Cat().GetRelation(list);
  std::vector<uint8_t> row(static_cast<size_t>(tables.RecordSize()));
  // Lists two of the four tables; Eteltip and Recept_hv stay unlisted.
  for (const char16_t* name : {u"Recept", u"Jalapa"}) {
    tables.InitRecord(row.data(), false);
    tables.ColumnAccess().SetWideString(row.data(), 1, name);
    ASSERT_GT(tables.AppendRecord(row.data(), {}), 0);
  }
  FSession->CloseDb();
  // One catalog table alone does not make a managed database.
  ASSERT_EQ(FSession->OpenDb(FDir.Dir16(), {}), 0) << Message();
  // With only sys_UserTables present, the tables it lists are not opened.
  EXPECT_EQ(Cat().ManagementLevel(), tmlUnmanaged);
  EXPECT_EQ(Cat().FindRltnIdx(u"Recept"), 0);
  createList(u"sys_UserColumns", u"COLUMN_NAME");
  FSession->CloseDb();

  ASSERT_EQ(FSession->OpenDb(FDir.Dir16(), {}), 0) << Message();
  // Adding sys_UserColumns makes the database managed. After OpenDb, both catalog tables and every
  // listed table are open.
  EXPECT_EQ(Cat().ManagementLevel(), tmlManaged);
  for (const char16_t* name : {u"sys_UserTables", u"sys_UserColumns", u"Recept", u"Jalapa"}) {
    EXPECT_GT(Cat().FindRltnIdx(name), 0) << kx::ToUtf8(name);
  }
  EXPECT_EQ(Cat().FindRltnIdx(u"Eteltip"), 0);
  // In a managed database the sys_ name is looked up as a table file of its own, which does not
  // exist.
  EXPECT_EQ(Cat().OpenTable(u"sys_UserIndexes", {}, rrAll), -37);
  FSession->CloseDb();

  // A table it names that is not there keeps the database from opening.
  ASSERT_EQ(std::filesystem::remove(FDir.Path() / "Jalapa.vdbt"), true);
  // Removing a listed table's file makes OpenDb fail with -37.
  EXPECT_EQ(FSession->OpenDb(FDir.Dir16(), {}), -37);
  EXPECT_FALSE(FSession->GetIsOpen());
}

// The relation table of a Relation column opens with its table when that is asked for.
TEST_F(Catalog, RelationTablesOpenWithTheirTableWhenAskedFor) {
  auto create = [&](const char16_t* name, std::vector<TVdbColumnRequest> columns) {
    TVdbTableCreation creation;
    creation.StorageName = name;
    creation.Columns = std::move(columns);
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0)
        << kx::ToUtf8(errors.Message());
    ASSERT_EQ(Cat().CreateTable(*definition), 0) << Message();
  };
  // A Relation column linked to Recept; creating Menu also makes the relation table file
  // Menu!rel_ETELEK.vdbt.
  TVdbColumnRequest dishes = Column(u"ETELEK", dtRelation);
  dishes.LinkedTable = u"Recept";
  create(u"Menu", {Column(u"ID", dtAutoInc), dishes});
  // The relation table is made with the table; without it: refused, and nothing stays
  // open; forced, the table alone.
  EXPECT_TRUE(FDir.Exists("Menu!rel_ETELEK.vdbt"));
  std::filesystem::rename(FDir.Path() / "Menu!rel_ETELEK.vdbt", FDir.Path() / "x");
  // The fourth argument asks for the relation tables; with one missing the result is -154, and
  // Menu is not left open.
  EXPECT_EQ(Cat().OpenTable(u"Menu", {}, rrAll, true), -154);
  EXPECT_EQ(Message(), "Relation table for \"Menu.ETELEK\" could not be opened");
  EXPECT_EQ(Cat().FindRltnIdx(u"Menu"), 0);
  // The fifth argument forces the open, so Menu opens without its relation table.
  const int forced = Cat().OpenTable(u"Menu", {}, rrAll, true, true);
  ASSERT_GT(forced, 0) << Message();
  ASSERT_EQ(Cat().CloseRelation(forced), 0);
  std::filesystem::rename(FDir.Path() / "x", FDir.Path() / "Menu!rel_ETELEK.vdbt");
  const int menu = Cat().OpenTable(u"Menu", {}, rrAll, true);
  ASSERT_GT(menu, 0) << Message();
  // The relation table takes a slot of its own under the name of its file.
  const int relation = Cat().FindRltnIdx(u"Menu!rel_ETELEK");
  EXPECT_GT(relation, 0);
  EXPECT_NE(relation, menu);
  ASSERT_EQ(Cat().CloseRelation(menu), 0);
  // Its relation table, still open, is not opened a second time.
  EXPECT_EQ(Cat().OpenTable(u"Menu", {}, rrAll, true), menu);
  // It is renamed and deleted with its table.
  Cat().CloseRelations();
  ASSERT_EQ(Cat().RenameTable(u"Menu", u"Etlap"), 0) << Message();
  EXPECT_EQ(FilesStartingWith("Menu"), std::set<std::string>{});
  EXPECT_EQ(FilesStartingWith("Etlap"),
            (std::set<std::string>{".vdbt", "!sys_Inr.vdbi", "!rel_ETELEK.vdbt"}));
  ASSERT_GT(Cat().OpenTable(u"Etlap", {}, rrAll, true), 0);
  // Deleting the table, opened together with its relation table, removes all three files.
  ASSERT_EQ(Cat().DeleteTable(u"Etlap"), 0) << Message();
  EXPECT_EQ(FilesStartingWith("Etlap"), std::set<std::string>{});
}

TEST_F(Catalog, WhenTheSlotsRunOutUnusedTablesAreClosed) {
  // A catalog of its own with 3 slots, on separate services whose station differs from the
  // session's.
  TVdbServices services;
  services.SetStation(FSession->ConnectionId() + 1);
  TVdbCatalog catalog(services, FManager, 3);
  ASSERT_EQ(catalog.OpenDb(FDir.Dir16(), {}), 0);
  TUser user;
  for (const char16_t* name : {u"Recept", u"Eteltip", u"Jalapa"}) {
    const int rltnIdx = catalog.OpenTable(name, {}, rrAll);
    ASSERT_GT(rltnIdx, 0);
    // A listener marks each table as in use, so none may be closed to free a slot.
    catalog.GetRelation(rltnIdx)->AddListener(&user);
  }
  // All 3 slots hold used tables, so the open fails with -94 and the message shown.
  EXPECT_EQ(catalog.OpenTable(u"Recept_hv", {}, rrAll), -94);
  EXPECT_EQ(services.LastErrorMsg(), u"Cannot open more than 255 tables per session");
  catalog.GetRelation(catalog.FindRltnIdx(u"Eteltip"))->RemoveListener(&user);
  // With Eteltip no longer used, it is closed and Recept_hv takes its slot, number 2, the second
  // one filled.
  EXPECT_EQ(catalog.OpenTable(u"Recept_hv", {}, rrAll), 2);
  EXPECT_EQ(catalog.FindRltnIdx(u"Eteltip"), 0);
  // user is destroyed before catalog, so the listeners still registered are removed here first.
  for (const char16_t* name : {u"Recept", u"Jalapa"}) {
    catalog.GetRelation(catalog.FindRltnIdx(name))->RemoveListener(&user);
  }
}

TEST_F(Catalog, ATableFileThatCannotBeWrittenOpensWithoutDataRights) {
  // The wrapper is registered for this location before reopening, so the catalog opens the table
  // files through it.
  const std::u16string location = Cat().Location();
  FSession->CloseDb();
  TkvOSFileSystem os(location);
  TReadOnlyFileSystem readOnly(os, u"Recept.vdbt");
  ASSERT_TRUE(FManager.AddFileSystem(location, &readOnly));
  ASSERT_EQ(FSession->OpenDb(location, {}), 0);
  const int recept = Cat().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(recept, 0) << Message();
  TVdbBaseTable& table = *Cat().GetBaseTable(recept);
  // Opening Recept for writing is denied, so it opens with no rights: rights are 0, the table is
  // read-only, and an append fails with -160.
  EXPECT_EQ(table.Rights(), 0);
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_EQ(Append(table, u"Gulyás"), -160);
  const int eteltip = Cat().OpenTable(u"Eteltip", {}, rrAll);
  // Only the named file is affected.
  EXPECT_EQ(Cat().GetBaseTable(eteltip)->Rights(), rrAll);
  FSession->CloseDb();
  // The wrapper is released only after the database has closed its files.
  FManager.ReleaseFileSystem(&readOnly);
}

TEST_F(Catalog, ReadOnlyAndExclusiveDatabasesAdjustTheRights) {
  struct Case {
    const char* name;
    bool readOnly;
    bool exclusive;
    uint16_t rights;
    bool tableReadOnly;
    bool hasLockFile;
  };
  // Read-only drops the rights to 0; exclusive keeps every right but uses no lock file.
  const Case cases[] = {
      {"shared", false, false, rrAll, false, true},
      {"read-only", true, false, 0, true, true},
      {"exclusive", false, true, rrAll, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbOpenDbOptions options;
    options.ReadOnly = c.readOnly;
    options.Exclusive = c.exclusive;
    ASSERT_EQ(FSession->OpenDb(FDir.Dir16(), options), 0);
    const int rltnIdx = Cat().OpenTable(u"Jalapa", {}, rrAll);
    ASSERT_GT(rltnIdx, 0) << Message();
    TVdbBaseTable& table = *Cat().GetBaseTable(rltnIdx);
    EXPECT_EQ(table.Rights(), c.rights);
    EXPECT_EQ(table.ReadOnly(), c.tableReadOnly);
    EXPECT_EQ(table.LockFile() != nullptr, c.hasLockFile);
    FSession->CloseDb();
  }
}

TEST_F(Catalog, TwoSessionsOfOneProgramOpenTheSameTable) {
  // A second session over the same page manager.
  std::unique_ptr<TVdbLocalSession> second = NewSession();
  ASSERT_EQ(second->OpenDb(FDir.Dir16(), {}), 0);
  const int first = Cat().OpenTable(u"Recept", {}, rrAll);
  const int other = second->Catalog().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(first, 0) << Message();
  ASSERT_GT(other, 0) << kx::ToUtf8(second->Services().LastErrorMsg());
  // Each session has its own relation object for the table.
  EXPECT_NE(Cat().GetRelation(first), second->Catalog().GetRelation(other));
  ASSERT_GT(Append(*Cat().GetRelation(first), u"Gulyás"), 0);
  // The next lock of the other session takes the new record over.
  TVdbBaseTable& shared = *second->Catalog().GetBaseTable(other);
  ASSERT_EQ(shared.BeginRead(), 0);
  EXPECT_EQ(shared.RecordCount(), 1);
  shared.EndRead();
  // Closing the first session leaves the second working on the shared file system.
  const std::u16string location = Cat().Location();
  FSession->CloseDb();
  EXPECT_GT(Append(*second->Catalog().GetRelation(other), u"Lecsó"), 0);
  second->CloseDb();
  // Once the last session on the location has closed, the page manager holds no file system for
  // it.
  EXPECT_EQ(FManager.GetFileSystem(location), nullptr);
}

TEST_F(Catalog, TemporaryTablesLiveInThePrivateDirectoryUntilNoLongerNeeded) {
  // The private directory lies inside the temporary directory, so it goes away with it.
  const std::filesystem::path privateDir = FDir.Path() / "priv";
  std::filesystem::create_directory(privateDir);
  FSession->Services().SetPrivateDir(kx::FromUtf8(privateDir.string()));
  const int recept = Cat().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(recept, 0);
  // A name that no open table has comes back unchanged; an open one, Recept, gets digits appended.
  EXPECT_EQ(Cat().CalcTemporaryTableName(u"Eteltip"), u"Eteltip");
  const std::string numbered = kx::ToUtf8(Cat().CalcTemporaryTableName(u"Recept"));
  // With count size - 6, any number of digits is accepted; the size check below requires at least
  // one.
  EXPECT_TRUE(IsPrefixAnd(numbered, "Recept", numbered.size() - 6, isdigit)) << numbered;
  EXPECT_GT(numbered.size(), 6u);

  // The temporary table is named after the given name plus an underscore and 8 lowercase letters,
  // and lives in the private directory.
  const int temp = Cat().CreateAndOpenTempTable(u"Recept_hv_tmp", RecipeColumns());
  ASSERT_GT(temp, 0) << Message();
  TVdbBaseTable& table = *Cat().GetBaseTable(temp);
  const std::string name = kx::ToUtf8(table.StdName());
  EXPECT_TRUE(IsPrefixAnd(name, "Recept_hv_tmp_", 8, islower)) << name;
  EXPECT_TRUE(std::filesystem::exists(privateDir / (name + ".vdbt")));
  EXPECT_TRUE(Cat().IsTemporary(temp));
  EXPECT_EQ(table.Rights(), rrAll);  // the session's own: it may change it freely
  // It has no lock file, unlike the tables of the shared database.
  EXPECT_EQ(table.LockFile(), nullptr);
  EXPECT_GT(Append(table, u"Liszt"), 0);

  // One table is closed, the temporary one, and its file is deleted; the unused Recept stays open.
  EXPECT_EQ(Cat().CloseUnneededTables(true, false), 1);
  EXPECT_EQ(Cat().FindRltnIdx(kx::FromUtf8(name)), 0);
  EXPECT_EQ(Cat().FindRltnIdx(u"Recept"), recept);
  EXPECT_TRUE(std::filesystem::is_empty(privateDir));
}

TEST_F(Catalog, MultiTableReadLocksAreGivenBackWhenOneIsRefused) {
  const int recept = Cat().OpenTable(u"Recept", {}, rrAll);
  const int eteltip = Cat().OpenTable(u"Eteltip", {}, rrAll);
  ASSERT_GT(eteltip, recept);
  std::unique_ptr<TVdbLocalSession> writer = NewSession();
  ASSERT_EQ(writer->OpenDb(FDir.Dir16(), {}), 0);
  TVdbBaseTable& writing =
      *writer->Catalog().GetBaseTable(writer->Catalog().OpenTable(u"Eteltip", {}, rrAll));
  // Another session holds the write lock on Eteltip.
  ASSERT_EQ(writing.BeginWrite(), 0);
  const int kDefaultLockRetries = Cat().GetBaseTable(eteltip)->LockFile()->LockRetries();
  // One retry makes the refused lock fail quickly instead of waiting.
  Cat().GetBaseTable(eteltip)->LockFile()->SetLockRetries(1);

  // Entries that name no open slot (0, -1 and 200) are passed over, as the later success shows.
  const std::vector<int> both = {eteltip, 0, recept, -1, 200};
  // Eteltip is refused with -104, and any read lock taken on Recept is given back, so its count is
  // 0.
  EXPECT_EQ(Cat().AcquireReadLocks(both), -104);
  EXPECT_EQ(FSession->Services().LastErrorMsg(), u"Table is locked by another session");
  EXPECT_EQ(Cat().GetBaseTable(recept)->Locks().ReadLocks(), 0);
  // WaitReadFiles fails the same way and also leaves Recept unlocked.
  EXPECT_EQ(Cat().WaitReadFiles({recept, eteltip}), -104);
  EXPECT_EQ(Cat().GetBaseTable(recept)->Locks().ReadLocks(), 0);

  // The writer's lock goes back when its unlock thread next looks; the reader waits for it.
  writing.EndWrite();
  // The default retries let the reader wait until the writer's unlock thread gives the lock back.
  Cat().GetBaseTable(eteltip)->LockFile()->SetLockRetries(kDefaultLockRetries);
  ASSERT_EQ(Cat().AcquireReadLocks(both), 0) << Message();
  EXPECT_EQ(Cat().GetBaseTable(recept)->Locks().ReadLocks(), 1);
  EXPECT_EQ(Cat().GetBaseTable(eteltip)->Locks().ReadLocks(), 1);
  Cat().ReleaseReadLocks(both);
  EXPECT_EQ(Cat().GetBaseTable(recept)->Locks().ReadLocks(), 0);
  EXPECT_EQ(Cat().GetBaseTable(eteltip)->Locks().ReadLocks(), 0);
  // With no reader left, both write locks can be taken, and EndWriteFiles gives them back.
  ASSERT_EQ(Cat().WaitWriteFiles({recept, eteltip}), 0) << Message();
  Cat().EndWriteFiles({recept, eteltip});
  EXPECT_EQ(Cat().GetBaseTable(eteltip)->Locks().WriteLocks(), 0);
}

TEST_F(Catalog, TheUnlockThreadGivesTheLockBackAfterTheOperationsStop) {
  const int recept = Cat().OpenTable(u"Recept", {}, rrAll);
  TVdbBaseTable& table = *Cat().GetBaseTable(recept);
  // The append takes locks that stay held after it returns; the unlock thread gives them back
  // later.
  ASSERT_GT(Append(table, u"Gulyás"), 0);
  EXPECT_EQ(table.RecordCount(), 1);
  bool released = false;
  // Polled with a generous bound; the release itself comes within milliseconds.
  for (int i = 0; i < 500 && !released; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    released = table.CountReadLocks() == 0 && table.CountWriteLocks() == 0;
  }
  EXPECT_TRUE(released);
}

TEST_F(Catalog, RenameAndDeleteTakeEveryFileOfTheTable) {
  const int recept = Cat().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(Append(*Cat().GetRelation(recept), u"Gulyás"), 0);
  TUser user;
  // A listener keeps the table in use, so deleting is refused with -175 until the listener is
  // removed and the relation closed.
  Cat().GetRelation(recept)->AddListener(&user);
  EXPECT_EQ(Cat().DeleteTable(u"Recept"), -175);
  EXPECT_EQ(FSession->Services().LastErrorMsg(),
            u"The table \"Recept\" is still accessed by this session");
  Cat().GetRelation(recept)->RemoveListener(&user);
  ASSERT_EQ(Cat().CloseRelation(recept), 0);
  // A redo log that a program which ended abnormally left behind belongs to the table too.
  FDir.WriteBytes("Recept.vdbr", {1, 2, 3});
  const std::set<std::string> files = {".vdbt", ".vdbm", ".vdbr", "!NEV.vdbi", "!sys_Inr.vdbi"};
  // "Recept." matches only the table's own files, not those of Recept_hv, whose names continue
  // with an underscore.
  ASSERT_EQ(FilesStartingWith("Recept."), std::set<std::string>({"vdbt", "vdbm", "vdbr"}));

  ASSERT_EQ(Cat().RenameTable(u"Recept", u"Leves"), 0) << Message();
  EXPECT_TRUE(FilesStartingWith("Recept.").empty());
  EXPECT_TRUE(FilesStartingWith("Recept!").empty());
  // All five files, both indexes included, carry the new name.
  EXPECT_EQ(FilesStartingWith("Leves"), files);
  const int leves = Cat().OpenTable(u"Leves", {}, rrAll);
  ASSERT_GT(leves, 0) << Message();
  // The record written before the rename is still there.
  EXPECT_EQ(Cat().GetRelation(leves)->RecordCount(), 1);
  // Renaming onto an existing table gives -72 and leaves every file of Leves in place.
  EXPECT_EQ(Cat().RenameTable(u"Leves", u"Jalapa"), -72);
  EXPECT_EQ(FilesStartingWith("Leves").size(), files.size());

  ASSERT_EQ(Cat().DeleteTable(u"Leves"), 0) << Message();
  EXPECT_TRUE(FilesStartingWith("Leves").empty());
  // A table already deleted is not found, giving -37.
  EXPECT_EQ(Cat().DeleteTable(u"Leves"), -37);
}

TEST_F(Catalog, OnlyOneTransactionRunsAtATime) {
  ASSERT_GT(Cat().OpenTable(u"Recept", {}, rrAll), 0);
  ASSERT_EQ(Cat().BeginTransaction(), 0);
  // A second begin is refused with -183 while a transaction runs. Ending it with either argument
  // lets the next one begin.
  EXPECT_EQ(Cat().BeginTransaction(), -183);
  EXPECT_EQ(FSession->Services().LastErrorMsg(), u"There is already a transaction running");
  EXPECT_EQ(Cat().EndTransaction(true), 0);
  EXPECT_EQ(Cat().BeginTransaction(), 0);
  EXPECT_EQ(Cat().EndTransaction(false), 0);
}

}  // namespace
}  // namespace vdb
