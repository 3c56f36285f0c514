/*
 * Exercises the database component against a fixture that supplies a component FDatabase over a
 * temporary directory FDir, and helpers that make, open and fill tables. The tests follow a
 * connection from naming and opening, through its session handle, to closing. They check what a
 * connected component refuses: a new name, a new place, or a second component of the same name.
 * They show that a dataset naming a directory gets an automatic component that goes away with it,
 * and that closing the database closes its datasets. They also cover the access word, password
 * prompts and transactions over several tables, and run the checks that need fewer rights in a
 * child process under another user id.
 */
#include "dataset/components/vdb_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "dataset/components/components_test_support.h"
#include "dataset/components/velmora_errors.h"
#include "platform/testing/child_process.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"

namespace kx::dataset {
namespace {

using testing::ComponentsFixture;
using ::testing::HasSubstr;
using testing::MessageOf;

// Adds to the shared fixture a way to run a check with the directory's mode changed and the
// process's user id dropped, so that the parent test process keeps its rights.
class DatabaseTest : public ComponentsFixture {
 protected:
  // Runs check in a child process as a user without rights (root writes anywhere), the
  // database directory's mode meanwhile `mode`: the check's result, 77 when the user cannot
  // be changed, 3 when the check raised.
  int RunWithoutRights(mode_t mode, const std::function<int()>& check) {
    // EXPECT rather than ASSERT: the ASSERT macros return void and cannot be used in a function
    // that returns int. The mode is set before the child starts, so the child sees it.
    EXPECT_EQ(chmod(FDir.Path().c_str(), mode), 0);
    const int result = kx::testing::RunInChild([&] {
      // The group is changed before the user, because once the user id is no longer root the
      // process may not change its group. A failure of either call (for instance when the tests do
      // not run as root) yields 77, which callers turn into a skipped test.
      if (setgid(65534) != 0 || setuid(65534) != 0) return 77;
      try {
        return check();
      } catch (const std::exception&) {
        // An exception must not escape the child; the parent learns of it only through this exit
        // code.
        return 3;
      }
    });
    // The directory's mode is restored whatever the child returned, so the fixture and later tests
    // can write there again.
    chmod(FDir.Path().c_str(), 0700);
    return result;
  }
};

// Before Open the handle is 0; while connected both the handle and the connection id are positive;
// Close brings the handle back to 0.
TEST_F(DatabaseTest, ConnectsWithASessionAndTakesItsNameFromTheComponent) {
  EXPECT_EQ(FDatabase.DatabaseName(), u"VdbDatabase1");
  EXPECT_EQ(FDatabase.Handle(), 0);
  FDatabase.Open();
  EXPECT_TRUE(FDatabase.Connected());
  EXPECT_GT(FDatabase.Handle(), 0);
  EXPECT_GT(FDatabase.ConnectionId(), 0u);
  EXPECT_EQ(FDatabase.DatabaseType(), dbtDirectory);
  FDatabase.Close();
  EXPECT_EQ(FDatabase.Handle(), 0);
  EXPECT_FALSE(FDatabase.Connected());
}

// Each refused change must raise and leave the connection untouched: the same session handle and
// the old location afterwards.
TEST_F(DatabaseTest, RefusesNewNamesAndPlacesWhileConnected) {
  FDatabase.Open();
  const int16_t session = FDatabase.Handle();
  struct Case {
    std::function<void()> change;
    const char* message;
  } cases[] = {
      {[&] { FDatabase.SetLocation(u"/máshol"); }, "Cannot change location while database is open"},
      {[&] { FDatabase.SetPrivateDir(u"/tmp"); },
       "Cannot change private directory while database is open"},
      {[&] { FDatabase.SetDatabaseName(u"Masik"); },
       "Cannot change the database name when connected"},
  };
  // HasSubstr is used because the raised message may carry more text around the expected words.
  for (const Case& c : cases) EXPECT_THAT(MessageOf(c.change), HasSubstr(c.message));
  EXPECT_EQ(FDatabase.Handle(), session);
  EXPECT_EQ(FDatabase.Location(), FDir.Dir16());
}

// The exclusive setter keeps the connection when the value does not change, but the read-only
// setter disconnects even then.
TEST_F(DatabaseTest, SettingReadOnlyClosesEvenWhenTheValueStays) {
  FDatabase.Open();
  FDatabase.SetExclusive(false);  // unchanged: stays connected
  EXPECT_TRUE(FDatabase.Connected());
  FDatabase.SetReadOnly(false);
  EXPECT_FALSE(FDatabase.Connected());
}

// The duplicate is found by DatabaseName, but the error names the component that failed to open
// ("Masodik"), not the shared database name.
TEST_F(DatabaseTest, ASecondConnectedComponentOfTheSameNameIsRefused) {
  FDatabase.Open();
  TVdbDatabase second;
  second.SetName(u"Masodik");
  second.SetDatabaseName(u"VdbDatabase1");
  second.SetLocation(FDir.Dir16());
  EXPECT_EQ(MessageOf([&] { second.Open(); }), "Duplicate database name: \"Masodik\"");
  EXPECT_FALSE(second.Connected());
  FDatabase.Close();
  second.Open();  // once the first is closed the name is free
  EXPECT_TRUE(second.Connected());
}

// Each bad location must raise with the location in its message and leave the component with no
// connection and a handle of 0. The second location contains '@', which the expected message shows
// being taken as a remote server.
TEST_F(DatabaseTest, FailuresToConnectNameTheLocationAndLeaveTheComponentDisconnected) {
  struct Case {
    std::u16string location;
    std::string message;
  } cases[] = {
      {FDir.File16("nincs"), "Opening database \"" + ToUtf8(FDir.File16("nincs")) +
                                 "\": Database not found. File not found or access denied"},
      {u"szerver@gep",
       "Connecting to database \"szerver@gep\": This function is not supported "
       "by the remote server"},
  };
  for (const Case& c : cases) {
    // A fresh component for each case, so that a failed open in one case cannot leave state behind
    // for the next.
    TVdbDatabase database;
    database.SetLocation(c.location);
    EXPECT_THAT(MessageOf([&] { database.Open(); }), HasSubstr(c.message));
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(database.Handle(), 0);
  }
}

// The trailing '/' is stripped by the dataset's SetDatabaseName, so the automatic component's
// location equals the directory exactly.
TEST_F(DatabaseTest, ADataSetNamingADirectoryOpensItThroughAnAutomaticComponent) {
  TVdbTable table;
  table.SetDatabaseName(FDir.Dir16() + u"/");
  table.SetTableName(u"Config");
  table.Open();
  ASSERT_NE(table.Database(), nullptr);
  EXPECT_TRUE(table.Database()->Automatic());
  EXPECT_EQ(table.Database()->Location(), FDir.Dir16());
  const int16_t session = table.Database()->Handle();
  table.Close();
  // The component went with its dataset, and its session with it.
  int code = 0;
  std::u16string message;
  EXPECT_EQ(vdb::VdbSessGetLastError(session, code, message), vdb::vsInvalidSessionHandle);
}

// GetIndexNames works on a closed table; afterwards the table must hold no database component.
TEST_F(DatabaseTest, AClosedTableAskedForItsIndexesKeepsNoAutomaticComponent) {
  TVdbTable table;
  table.SetDatabaseName(FDir.Dir16());
  table.SetTableName(u"Recept");
  std::vector<std::u16string> names;
  table.GetIndexNames(names);
  EXPECT_FALSE(names.empty());
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.Database(), nullptr);
  // Had the automatic component stayed, the name would now match two components.
  TVdbDatabase named;
  named.SetDatabaseName(FDir.Dir16());
  named.SetLocation(FDir.Dir16());
  table.Open();
  // With no automatic component left over, the table resolves its name to the one named component.
  EXPECT_EQ(table.Database(), &named);
  table.Close();
}

// "vdbdatabase1" and the fixture's "VdbDatabase1" both match the table's name, so the name lookup
// ignores case, and two matches make the name not unique.
TEST_F(DatabaseTest, ADataSetNameMatchingTwoComponentsIsNotUnique) {
  TVdbDatabase other;
  other.SetDatabaseName(u"vdbdatabase1");
  TVdbTable& table = MakeTable(u"Config");
  EXPECT_EQ(MessageOf([&] { table.Open(); }), "Database name \"VdbDatabase1\" is not unique");
  EXPECT_FALSE(table.Active());
}

TEST_F(DatabaseTest, ClosingTheDatabaseClosesItsDataSets) {
  TVdbTable& recipes = OpenTable(u"Recept");
  TVdbTable& config = OpenTable(u"Config");
  std::vector<std::u16string> closed;
  recipes.AfterClose = [&](data::TDataSet& d) { closed.push_back(d.Name()); };
  config.AfterClose = [&](data::TDataSet& d) { closed.push_back(d.Name()); };
  FDatabase.Close();
  // Datasets are closed in the reverse of their opening order: Config, opened last, closes first.
  EXPECT_EQ(closed, (std::vector<std::u16string>{u"tbl_Config", u"tbl_Recept"}));
  EXPECT_EQ(FDatabase.DataSetCount(), 0);
}

// Every expected word is the base 63728 (no rights, not exclusive, default flushing) plus terms
// read from the table. tarAppend adds 1, tarEdit|tarDelete adds 6, exclusive use adds 256 and
// secure flushing adds 512. A table mode other than default overrides the database's mode: fast
// over secure adds nothing.
TEST_F(DatabaseTest, TheAccessWordCarriesRightsExclusiveUseAndSecureFlushing) {
  struct Case {
    TVdbAccessRights rights;
    bool exclusive;
    TVdbFlushMode table;
    TVdbFlushMode database;
    uint16_t word;
  } cases[] = {
      {kAllAccessRights, false, tfmDefault, tfmDefault, 63743},
      {0, false, tfmDefault, tfmDefault, 63728},
      {tarAppend, false, tfmDefault, tfmDefault, 63729},
      {tarEdit | tarDelete, true, tfmDefault, tfmDefault, 63728 + 6 + 256},
      {0, false, tfmSecure, tfmDefault, 63728 + 512},
      {0, false, tfmDefault, tfmSecure, 63728 + 512},
      {0, false, tfmFast, tfmSecure, 63728},
  };
  for (const Case& c : cases) {
    // The database's flush mode is set per case, while the table's flush mode is passed to
    // AccessWord itself.
    FDatabase.SetFlushMode(c.database);
    EXPECT_EQ(FDatabase.AccessWord(c.rights, c.exclusive, c.table), c.word);
  }
}

// With the directory mode 0555 the check fails with a distinct code for each step: 1 when the
// database did not fall back to read-only and exclusive use, 2 when a table could still modify,
// and 0 on success.
TEST_F(DatabaseTest, ADirectoryTheUserCannotWriteOpensReadOnlyAndExclusive) {
  const int result = RunWithoutRights(0555, [&] {
    TVdbDatabase database;
    database.SetName(u"Csak");
    database.SetLocation(FDir.Dir16());
    database.Open();
    if (!database.ReadOnly() || !database.Exclusive()) return 1;
    TVdbTable table;
    table.SetDatabaseName(u"Csak");
    table.SetTableName(u"Recept");
    table.Open();
    return table.CanModify() ? 2 : 0;
  });
  // 77 means the user id could not be changed, so the checks never ran.
  if (result == 77) GTEST_SKIP() << "needs to run as root to take a user's rights away";
  EXPECT_EQ(result, 0);
}

TEST_F(DatabaseTest, ATableFileTheUserCannotWriteOpensWithoutRights) {
  // The directory takes lock files; the table files (the test's, mode 0644) only readers.
  const int result = RunWithoutRights(0777, [&] {
    TVdbDatabase database;
    database.SetName(u"Olvaso");
    database.SetLocation(FDir.Dir16());
    database.Open();
    if (database.ReadOnly() || database.Exclusive()) return 1;
    TVdbTable table;
    table.SetName(u"tbl_Recept");
    table.SetDatabaseName(u"Olvaso");
    table.SetTableName(u"Recept");
    table.Open();
    // Codes: 1 when the database opened read-only or exclusive, 2 when the table reports it can
    // modify, 4 when Append raised some other message.
    if (table.CanModify()) return 2;
    return MessageOf([&] { table.Append(); }) == "tbl_Recept: Cannot modify a read-only dataset"
               ? 0
               : 4;
  });
  if (result == 77) GTEST_SKIP() << "needs to run as root to take a user's rights away";
  EXPECT_EQ(result, 0);
}

TEST_F(DatabaseTest, AnEncryptedTableAsksForItsPasswordUntilOneFits) {
  {
    // The encrypted table file is made directly with the engine classes, inside a block so that
    // they are destroyed before the component opens the file.
    vdb::TkvOSFileSystem fs(FDir.Dir16());
    vdb::TkvCryptor cryptor;
    cryptor.SetKey(u"titok");
    cryptor.SetEncryptionMethod(vdb::emBlowfish);
    vdb::TVdbTableCreation creation = testing::Table(u"Titkos", {testing::Text(u"A", 10)}, {});
    vdb::TVdbLastError errors;
    std::unique_ptr<vdb::TVdbTableDefinition> definition;
    ASSERT_EQ(vdb::VdbDefineTable(creation, nullptr, errors, definition), 0);
    ASSERT_EQ(vdb::TVdbBaseTable(vdb::TVdbPageManager::Instance(), fs, 9, u"Titkos.vdbt")
                  .Create(*definition, cryptor),
              0);
  }
  // The first answer is wrong and the second fits, so the handler is asked exactly twice.
  std::vector<std::u16string> answers = {u"rossz", u"titok"};
  int asked = 0;
  FDatabase.OnPassword = [&](TVdbDatabase&, std::u16string_view table, bool& retry,
                             std::u16string& password) {
    EXPECT_EQ(table, u"Titkos");
    ++asked;
    // Once the answers run out the handler sets retry to false, which stops the asking.
    retry = !answers.empty();
    if (retry) {
      password = answers.front();
      answers.erase(answers.begin());
    }
  };
  TVdbTable& table = OpenTable(u"Titkos");
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(asked, 2);

  // Nobody answering: the wrong password reaches the caller.
  table.Close();
  // Closing the database as well means the next table open has to connect again.
  FDatabase.Close();
  // With no handler there is no retry, so the first failure is raised.
  FDatabase.OnPassword = nullptr;
  EXPECT_THAT(MessageOf([&] { table.Open(); }),
              HasSubstr("Opening table \"Titkos\": Wrong password"));
}

TEST_F(DatabaseTest, ATransactionKeepsOrUndoesTheChangesOfEveryTable) {
  TVdbTable& recipes = OpenTable(u"Recept", u"NEV");
  TVdbTable& ingredients = OpenTable(u"Recept_hv", u"NEV");
  AddRecord(recipes, {{u"NEV", u"Gulyás"}});
  // A change of each kind in two tables: an insert, an edit, a delete.
  auto change = [&] {
    AddRecord(recipes, {{u"NEV", u"Lecsó"}, {u"LEIRAS", u"Hagyma, paprika"}});
    EXPECT_EQ(recipes.FieldByName(u"NEV").AsString(), u"Lecsó");
    AddRecord(ingredients, {{u"NEV", u"Lecsó"}, {u"HV_NEV", u"Paprika"}});
    recipes.First();
    recipes.Edit();
    recipes.FieldByName(u"ETELTIP").SetAsString(u"Leves");
    recipes.Post();
  };
  // While a transaction is open, a second StartTransaction must raise.
  FDatabase.StartTransaction();
  EXPECT_TRUE(FDatabase.InTransaction());
  EXPECT_THAT(MessageOf([&] { FDatabase.StartTransaction(); }),
              HasSubstr("Starting transaction: Cannot begin or end the transaction"));
  change();
  FDatabase.Rollback();
  EXPECT_FALSE(FDatabase.InTransaction());
  // Each table is refreshed so its cursor reads what the engine now holds after the rollback.
  recipes.Refresh();
  ingredients.Refresh();
  EXPECT_EQ(Values(recipes, u"NEV"), std::vector<std::u16string>{u"Gulyás"});
  // The edit of ETELTIP is undone as well, back to an empty value.
  EXPECT_EQ(Values(recipes, u"ETELTIP"), std::vector<std::u16string>{u""});
  EXPECT_EQ(ingredients.RecordCount(), 0);

  FDatabase.StartTransaction();
  change();
  // Ordered by NEV, "Gulyás" sorts before "Lecsó", so Last lands on the record inserted in this
  // transaction. After the commit only "Gulyás" remains, carrying the edit made through First.
  recipes.Last();
  recipes.Delete();
  FDatabase.Commit();
  recipes.Refresh();
  EXPECT_EQ(Values(recipes, u"NEV"), std::vector<std::u16string>{u"Gulyás"});
  EXPECT_EQ(Values(recipes, u"ETELTIP"), std::vector<std::u16string>{u"Leves"});
  EXPECT_EQ(Values(ingredients, u"HV_NEV"), std::vector<std::u16string>{u"Paprika"});
  // Ending without a transaction changes nothing; a closed database refuses to start one.
  FDatabase.Rollback();
  FDatabase.Close();
  EXPECT_THAT(MessageOf([&] { FDatabase.StartTransaction(); }), HasSubstr("disconnected database"));
}

}  // namespace
}  // namespace kx::dataset
