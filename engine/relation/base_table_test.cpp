// The recipe register's tables made, filled, changed and reopened through the base table,
// with every index checked against a full scan of its table.
#include "engine/relation/base_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table_test_support.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::ExpectIndexesAgreeWithRecords;

using testing::Column;
using testing::StringColumn;

// One column of a TableSpec. A length above 0 makes Define build it with StringColumn. A length of
// 0, the default, makes Define use Column, which takes no length, so only string columns need one.
struct ColumnSpec {
  std::u16string name;
  int16_t type;
  int32_t length = 0;
};
// The name serves as the storage name, so the table's files appear in the temp dir as name +
// ".vdbt", name + "!" + index + ".vdbi" and name + ".vdbm". Index requests are handed to the
// creation unchanged.
struct TableSpec {
  std::u16string name;
  std::vector<ColumnSpec> columns;
  std::vector<TVdbIndexRequest> indexes;
};

// The seven tables of the recipe register; text columns are wide strings.
std::vector<TableSpec> RecipeRegister() {
  // Recept_hv and Recept_hv_tmp share this column list, so both get identical layouts and the same
  // two indexes.
  const std::vector<ColumnSpec> ingredient = {{u"NEV", dtWideString, 40},
                                              {u"HV_NEV", dtWideString, 25},
                                              {u"HV_MENNY", dtFloat},
                                              {u"HV_MENNYE", dtWideString, 15},
                                              {u"HV_MEGJ", dtWideString, 100}};
  // The tests pick tables by position: [2] is Eteltip and [4] is Recept. Recept's NEV index
  // request carries a third value, true. The unique-key test shows its effect: an append or
  // replace that repeats a NEV returns -30.
  return {
      {u"Config", {{u"A", dtWideString, 20}, {u"B", dtWideString, 255}}, {{u"A", u"A"}}},
      {u"M_Naplo",
       {{u"DAT", dtWideString, 30},
        {u"MUC", dtWideString, 40},
        {u"CFALL", dtWideString, 255},
        {u"MERET", dtInteger},
        {u"VEDELEM", dtBoolean},
        {u"EREDM", dtWideString, 100}},
       {{u"DAT", u"DAT"}}},
      {u"Eteltip", {{u"ETELTIP", dtWideString, 20}}, {{u"ETELTIP", u"ETELTIP"}}},
      {u"Jalapa", {{u"JALAPA", dtWideString, 20}}, {{u"JALAPA", u"JALAPA"}}},
      {u"Recept",
       {{u"NEV", dtWideString, 40},
        {u"ETELTIP", dtWideString, 20},
        {u"JALAPA", dtWideString, 20},
        {u"ELKIDO", dtInteger},
        {u"ELKNF", dtInteger},
        {u"ENERG", dtInteger},
        {u"HVALOSZ", dtInteger},
        {u"LEIRAS", dtMemo}},
       {{u"NEV", u"NEV", true}, {u"JALAPA", u"JALAPA"}}},
      {u"Recept_hv", ingredient, {{u"NEV", u"NEV"}, {u"HV_NEV", u"HV_NEV"}}},
      {u"Recept_hv_tmp", ingredient, {{u"NEV", u"NEV"}, {u"HV_NEV", u"HV_NEV"}}},
  };
}

// Define gives every table Level 6 and the Hungarian collation. A failed VdbDefineTable is only an
// EXPECT here and the pointer is still returned, so callers check it themselves, as the first test
// does with ASSERT_NE.
std::unique_ptr<TVdbTableDefinition> Define(const TableSpec& spec) {
  TVdbTableCreation creation;
  creation.StorageName = spec.name;
  creation.Level = 6;
  creation.CollationName = u"Hungarian";
  for (const ColumnSpec& column : spec.columns) {
    // For example, {u"NEV", dtWideString, 40} goes through StringColumn with length 40.
    // {u"HV_MENNY", dtFloat} goes through Column as nullable. A dtMemo column is passed option 0
    // instead of coNullable.
    TVdbColumnRequest request =
        column.length > 0
            ? StringColumn(column.name, column.length, column.type, coNullable)
            : Column(column.name, column.type, column.type == dtMemo ? 0u : uint32_t{coNullable});
    // Only wide-string and memo columns get a collation; integer, float and boolean columns keep
    // none.
    if (column.type == dtWideString || column.type == dtMemo) request.CollationName = u"Hungarian";
    creation.Columns.push_back(request);
  }
  creation.Indexes = spec.indexes;
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  // The definition errors are streamed into the failure message, so a rejected spec shows its
  // cause in the test output.
  EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, table), 0) << kx::ToUtf8(errors.Message());
  return table;
}

// A record buffer of a table with typed setters and getters by column name.
class Record {
 public:
  // The buffer is sized once from RecordSize and zero-filled by std::vector. The record keeps a
  // reference to its table, so the table must outlive it. Copying a Record, as in Record changed =
  // stored, copies the bytes but still refers to the same table.
  explicit Record(TVdbBaseTable& table) : FTable(table), FBytes(table.RecordSize()) {}
  uint8_t* Data() { return FBytes.data(); }
  // The column is looked up by name on every call. A name the table lacks shows up as a failed
  // EXPECT_GE.
  const TVdbColumnDef& Def(std::u16string_view name) const {
    const int position = FTable.Definition().Columns().Find(name);
    EXPECT_GE(position, 0);
    return FTable.Definition().Columns().At(position);
  }
  // The value is made to refer into this record's bytes at the column's position. Setters and
  // getters applied to it therefore read and write the buffer in place, with no separate copy.
  TVdbDataValue Ref(std::u16string_view name) {
    TVdbDataValue value;
    Def(name).GetDataType()->SetReference(value, FBytes.data() + Def(name).GetPosition());
    return value;
  }
  // Setters return *this so calls chain, as in recipe.Text(...).Number(...). The getters share
  // these names and differ only by taking no value argument.
  Record& Text(std::u16string_view name, std::u16string_view text) {
    TVdbDataValue value = Ref(name);
    Def(name).GetDataType()->SetWideString(value, text);
    return *this;
  }
  Record& Number(std::u16string_view name, int64_t number) {
    TVdbDataValue value = Ref(name);
    Def(name).GetDataType()->SetInteger(value, number);
    return *this;
  }
  std::u16string Text(std::u16string_view name) {
    TVdbDataValue value = Ref(name);
    return Def(name).GetDataType()->GetWideString(value);
  }
  int64_t Number(std::u16string_view name) {
    TVdbDataValue value = Ref(name);
    return Def(name).GetDataType()->GetInteger(value);
  }

 private:
  TVdbBaseTable& FTable;
  std::vector<uint8_t> FBytes;
};

class RecipeRegisterTest : public ::testing::Test {
 protected:
  // All tables here use page-manager client 1, registered with 40960 for every test. The cache
  // test swaps this for 2048.
  RecipeRegisterTest() : FFileSystem(FDir.Dir16()) { FManager.RegisterClient(1, 40960); }

  std::unique_ptr<TVdbBaseTable> Table(const std::u16string& name) {
    // Returns an unopened table over name + ".vdbt". Create is called on such an object, and
    // Opened starts from one.
    return std::make_unique<TVdbBaseTable>(FManager, FFileSystem, 1, name + u".vdbt");
  }
  // FCryptors is a deque because emplace_back on a deque leaves earlier elements where they are. A
  // cryptor lent to a table that is already open therefore never moves, as it could in a vector.
  std::unique_ptr<TVdbBaseTable> Opened(const std::u16string& name) {
    std::unique_ptr<TVdbBaseTable> table = Table(name);
    // Each open table borrows a cryptor of its own.
    EXPECT_EQ(table->Open(false, false, FCryptors.emplace_back()), 0)
        << kx::ToUtf8(table->LastErrorMessage());
    return table;
  }

  kx::testing::TempDir FDir;
  TkvOSFileSystem FFileSystem;
  TVdbPageManager FManager;
  // FCryptor is only passed to Create; open tables get their own from FCryptors.
  TkvCryptor FCryptor;
  std::deque<TkvCryptor> FCryptors;
};

// Example: i = 23 gives kWords[3] + " " + kWords[2] + " 23", that is "Rétes Főzelék 23". The
// trailing number keeps every name distinct, which Recept's unique NEV index requires, even though
// the two words repeat once i reaches 100.
std::u16string RecipeName(int i) {
  static const std::u16string kWords[] = {u"Gulyás",  u"Lecsó", u"Főzelék", u"Rétes", u"Pörkölt",
                                          u"Tűzdelt", u"Őszi",  u"Ünnepi",  u"Édes",  u"Bableves"};
  return kWords[i % 10] + u" " + kWords[(i / 10) % 10] + u" " + kx::FromUtf8(std::to_string(i));
}

TEST_F(RecipeRegisterTest, FilledChangedAndReopenedTablesKeepEveryIndexInStep) {
  // Every register table is created and then opened. Its index count must match the number of
  // index requests in its spec.
  for (const TableSpec& spec : RecipeRegister()) {
    const std::unique_ptr<TVdbTableDefinition> definition = Define(spec);
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(Table(spec.name)->Create(*definition, FCryptor), 0);
    const std::unique_ptr<TVdbBaseTable> table = Opened(spec.name);
    EXPECT_EQ(table->IndexCount(), static_cast<int>(spec.indexes.size()));
  }
  // Recept is the table here with a memo column, and creating it produced the memo file
  // Recept.vdbm.
  EXPECT_FALSE(FDir.ReadBytes("Recept.vdbm").empty());

  constexpr int kRecipes = 300;
  // Keyed by recipe name. Deletions erase entries and renames move them, so at the end the map's
  // size is the expected record count.
  std::map<std::u16string, std::u16string> descriptions;  // what the memo must read back
  {
    const std::unique_ptr<TVdbBaseTable> recipes = Opened(u"Recept");
    const std::unique_ptr<TVdbBaseTable> ingredients = Opened(u"Recept_hv");
    for (int i = 0; i < kRecipes; ++i) {
      Record recipe(*recipes);
      ASSERT_EQ(recipes->InitRecord(recipe.Data(), false), 0);
      // ETELTIP is "Leves" when i % 3 == 0 and JALAPA is "Tészta" when i % 4 == 0. The JALAPA
      // index therefore holds many equal keys.
      recipe.Text(u"NEV", RecipeName(i))
          .Text(u"ETELTIP", i % 3 ? u"Főétel" : u"Leves")
          .Text(u"JALAPA", i % 4 ? u"Burgonya" : u"Tészta")
          .Number(u"ELKIDO", i % 999)
          .Number(u"HVALOSZ", 3);
      const std::u16string text = u"Előkészítés: " + RecipeName(i) + u" – sütőben sűrűre főzzük.";
      descriptions[RecipeName(i)] = text;
      // The memo list's 8 is the same column number later passed to ReadMemo. On a table that
      // starts empty, the append for i returns record number i + 1.
      ASSERT_EQ(recipes->AppendRecord(recipe.Data(), {{8, {}, text}}), i + 1)
          << kx::ToUtf8(recipes->LastErrorMessage());
      // Three ingredients per recipe give 900 ingredient records.
      for (int k = 0; k < 3; ++k) {
        Record ingredient(*ingredients);
        ASSERT_EQ(ingredients->InitRecord(ingredient.Data(), false), 0);
        ingredient.Text(u"NEV", RecipeName(i))
            .Text(u"HV_NEV", k == 0   ? u"Vöröshagyma"
                             : k == 1 ? u"Tejföl"
                                      : u"Fűszerpaprika")
            .Text(u"HV_MENNYE", u"dkg");
        ASSERT_GT(ingredients->AppendRecord(ingredient.Data(), {}), 0);
      }
    }
    // Delete every seventh recipe (dense numbering moves the last one in) and rename every
    // fifth of the rest.
    for (int i = kRecipes - 1; i >= 0; i -= 7) {
      Record stored(*recipes);
      ASSERT_EQ(recipes->ReadRecord(i + 1, stored.Data()), 0);
      descriptions.erase(stored.Text(u"NEV"));
      ASSERT_EQ(recipes->DeleteRecord(stored.Data(), i + 1), 0);
    }
    // The loop renames record numbers 1, 6, ..., 256, which is 52 records. The "Új " prefix cannot
    // collide with an original name, so the unique NEV index accepts every rename.
    for (int32_t recNo = 1; recNo <= recipes->RecordCount(); recNo += 5) {
      Record stored(*recipes);
      ASSERT_EQ(recipes->ReadRecord(recNo, stored.Data()), 0);
      // stored keeps the old bytes, and ReplaceRecord receives them next to the changed bytes.
      Record changed = stored;
      const std::u16string old = stored.Text(u"NEV");
      changed.Text(u"NEV", u"Új " + old);
      descriptions[u"Új " + old] = u"Átírt leírás ő ű";
      descriptions.erase(old);
      ASSERT_EQ(recipes->ReplaceRecord(changed.Data(), stored.Data(),
                                       {{8, {}, u"Átírt leírás ő ű"}}, recNo),
                0);
    }
    // Counting down by 4 from 900 deletes 225 ingredient records and leaves 675.
    for (int32_t recNo = ingredients->RecordCount(); recNo > 0; recNo -= 4) {
      Record stored(*ingredients);
      ASSERT_EQ(ingredients->ReadRecord(recNo, stored.Data()), 0);
      ASSERT_EQ(ingredients->DeleteRecord(stored.Data(), recNo), 0);
    }
  }

  // The earlier tables were destroyed when the block closed. These fresh opens therefore read back
  // what those tables left in the files.
  const std::unique_ptr<TVdbBaseTable> recipes = Opened(u"Recept");
  const std::unique_ptr<TVdbBaseTable> ingredients = Opened(u"Recept_hv");
  // 300 - 43 = 257 recipes are expected.
  EXPECT_EQ(recipes->RecordCount(), static_cast<int32_t>(descriptions.size()));
  for (int32_t recNo = 1; recNo <= recipes->RecordCount(); ++recNo) {
    Record stored(*recipes);
    ASSERT_EQ(recipes->ReadRecord(recNo, stored.Data()), 0);
    std::u16string memo;
    // Every remaining record's memo must match the map. A renamed recipe must show the replaced
    // text and an untouched one its original description.
    ASSERT_EQ(recipes->ReadMemo(stored.Data(), 8, memo), 0);
    ASSERT_TRUE(descriptions.contains(stored.Text(u"NEV")));
    EXPECT_EQ(memo, descriptions[stored.Text(u"NEV")]);
  }
  ExpectIndexesAgreeWithRecords(*recipes);
  ExpectIndexesAgreeWithRecords(*ingredients);
}

TEST_F(RecipeRegisterTest, UniqueKeyViolationChangesNothing) {
  const std::unique_ptr<TVdbTableDefinition> definition = Define(RecipeRegister()[4]);
  ASSERT_EQ(Table(u"Recept")->Create(*definition, FCryptor), 0);
  const std::unique_ptr<TVdbBaseTable> recipes = Opened(u"Recept");
  // Two distinct names, both with JALAPA "Hús", so the JALAPA index holds a duplicate key. That is
  // allowed because only NEV was requested as unique.
  for (const std::u16string name : {u"Gulyásleves", u"Túrós csusza"}) {
    Record recipe(*recipes);
    ASSERT_EQ(recipes->InitRecord(recipe.Data(), false), 0);
    recipe.Text(u"NEV", name).Text(u"JALAPA", u"Hús");
    ASSERT_GT(recipes->AppendRecord(recipe.Data(), {{8, {}, u"Leírás"}}), 0);
  }
  // Flush runs first so the four files on disk hold all the table's changes before their bytes are
  // compared.
  const auto snapshot = [&] {
    std::vector<std::vector<uint8_t>> files;
    EXPECT_EQ(recipes->Flush(), 0);
    for (const char16_t* name :
         {u"Recept.vdbt", u"Recept!NEV.vdbi", u"Recept!JALAPA.vdbi", u"Recept.vdbm"}) {
      files.push_back(FDir.ReadBytes(kx::ToUtf8(name)));
    }
    return files;
  };
  const auto before = snapshot();
  Record duplicate(*recipes);
  ASSERT_EQ(recipes->InitRecord(duplicate.Data(), false), 0);
  duplicate.Text(u"NEV", u"Gulyásleves").Text(u"JALAPA", u"Marha");
  // The duplicate NEV is rejected with -30 and a message naming the index column, even though its
  // JALAPA and memo differ.
  EXPECT_EQ(recipes->AppendRecord(duplicate.Data(), {{8, {}, u"Másik"}}), -30);
  EXPECT_EQ(kx::ToUtf8(recipes->LastErrorMessage()),
            "Records must be unique with respect to \"NEV\"");
  Record second(*recipes);
  ASSERT_EQ(recipes->ReadRecord(2, second.Data()), 0);
  Record renamed = second;
  renamed.Text(u"NEV", u"Gulyásleves");
  // Renaming record 2 to record 1's name is rejected the same way.
  EXPECT_EQ(recipes->ReplaceRecord(renamed.Data(), second.Data(), {}, 2), -30);
  // Equal bytes in all four files show that neither the failed append, memo included, nor the
  // failed replace left anything behind.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(recipes->RecordCount(), 2);
  ExpectIndexesAgreeWithRecords(*recipes);
}

// Appends recipes first..last with a description of 1,000 characters.
void AppendRecipes(TVdbBaseTable& recipes, int first, int last, int expectedResult = 1) {
  // Every appended recipe gets JALAPA "Hús" and a 1,000-character memo. With expectedResult > 0
  // any positive record number passes; otherwise every append must return exactly expectedResult.
  // ASSERTs here return only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  for (int i = first; i <= last; ++i) {
    Record recipe(recipes);
    ASSERT_EQ(recipes.InitRecord(recipe.Data(), false), 0);
    recipe.Text(u"NEV", RecipeName(i)).Text(u"JALAPA", u"Hús");
    const int32_t result =
        recipes.AppendRecord(recipe.Data(), {{8, {}, std::u16string(1000, u'ő')}});
    if (expectedResult > 0) {
      ASSERT_GT(result, 0) << kx::ToUtf8(recipes.LastErrorMessage());
    } else {
      ASSERT_EQ(result, expectedResult);
    }
  }
}

TEST_F(RecipeRegisterTest, ABatchCommitsOnceAndAFailureInItTakesBackWhatItHasNotCommitted) {
  const std::unique_ptr<TVdbTableDefinition> definition = Define(RecipeRegister()[4]);
  ASSERT_EQ(Table(u"Recept")->Create(*definition, FCryptor), 0);
  const std::unique_ptr<TVdbBaseTable> recipes = Opened(u"Recept");
  ASSERT_NO_FATAL_FAILURE(AppendRecipes(*recipes, 1, 3));
  // The listener keeps only the kind of each change, in the order it was heard.
  struct Listener : TVdbRecordListener {
    std::vector<TVdbRecordChange> heard;
    void RecordChanged(TVdbRelation&, TVdbRecordChange change, int32_t, int32_t) override {
      heard.push_back(change);
    }
  } listener;
  recipes->AddListener(&listener);
  // These are the table file's bytes once recipes 1–3 are committed outside any batch.
  const std::vector<uint8_t> committed = FDir.ReadBytes("Recept.vdbt");

  ASSERT_EQ(recipes->BeginBatch(), 0);
  ASSERT_NO_FATAL_FAILURE(AppendRecipes(*recipes, 4, 6));
  // Inside the batch the new records already count (6), while the table file still holds the
  // committed bytes.
  EXPECT_EQ(FDir.ReadBytes("Recept.vdbt"), committed);
  EXPECT_EQ(recipes->RecordCount(), 6);
  // A recipe whose name is taken fails, and the three before it go with it.
  ASSERT_NO_FATAL_FAILURE(AppendRecipes(*recipes, 2, 2, -30));
  // The failed append also took back the batch's uncommitted recipes 4–6, so the count returns to
  // 3.
  EXPECT_EQ(recipes->RecordCount(), 3);
  // Three inserts for 4–6, then one refresh after the failure. No insert is heard for the rejected
  // recipe.
  EXPECT_EQ(listener.heard,
            (std::vector<TVdbRecordChange>{rcInserted, rcInserted, rcInserted, rcRefreshed}));
  // The batch goes on after the failure. Recipes 7 and 8 join it, and the file stays unchanged
  // until EndBatch.
  ASSERT_NO_FATAL_FAILURE(AppendRecipes(*recipes, 7, 8));
  EXPECT_EQ(FDir.ReadBytes("Recept.vdbt"), committed);
  ASSERT_EQ(recipes->EndBatch(), 0);
  recipes->RemoveListener(&listener);
  EXPECT_NE(FDir.ReadBytes("Recept.vdbt"), committed);

  // A separate table object opens the file with true as the first argument and finds the 3
  // committed recipes plus 7 and 8.
  const std::unique_ptr<TVdbBaseTable> again = Table(u"Recept");
  TkvCryptor cryptor;
  ASSERT_EQ(again->Open(true, false, cryptor), 0);
  EXPECT_EQ(again->RecordCount(), 5);
  ExpectIndexesAgreeWithRecords(*again);
}

TEST_F(RecipeRegisterTest, ABatchLargerThanItsShareOfTheCacheCommitsBetweenChanges) {
  // Re-registering client 1 with 2048 shrinks its share of the page cache for this test only.
  FManager.UnregisterClient(1, 40960);
  FManager.RegisterClient(1, 2048);
  const std::unique_ptr<TVdbTableDefinition> definition = Define(RecipeRegister()[4]);
  ASSERT_EQ(Table(u"Recept")->Create(*definition, FCryptor), 0);
  const std::unique_ptr<TVdbBaseTable> recipes = Opened(u"Recept");
  ASSERT_EQ(recipes->BeginBatch(), 0);
  int64_t largest = 0;
  // 150 rounds of 10 appends, each with a 1,000-character memo. Changed size is sampled after
  // every round, so largest is the peak seen at a round boundary.
  for (int i = 1; i <= 1500; i += 10) {
    ASSERT_NO_FATAL_FAILURE(AppendRecipes(*recipes, i, i + 9));
    largest = std::max(largest, FManager.ChangedSize());
  }
  // Up to 1 MiB of changes is kept (a quarter of the cache would be less).
  EXPECT_GT(largest, 512 * 1024);
  EXPECT_LT(largest, 1 << 20);
  ASSERT_EQ(recipes->EndBatch(), 0);
  // After EndBatch nothing is left unwritten in the page manager.
  EXPECT_EQ(FManager.ChangedSize(), 0);
  ExpectIndexesAgreeWithRecords(*recipes);
  EXPECT_EQ(recipes->RecordCount(), 1500);
}

TEST_F(RecipeRegisterTest, ASecureCommitSyncsOnlyItsJournalAndTheFilesAreSyncedAtClose) {
  const std::unique_ptr<TVdbTableDefinition> definition = Define(RecipeRegister()[4]);
  ASSERT_EQ(Table(u"Recept")->Create(*definition, FCryptor), 0);
  // The wrapper counts file and directory syncs and then passes each call through to the real file
  // system.
  struct TSyncCounter : TkvFileSystemWrapper {
    using TkvFileSystemWrapper::TkvFileSystemWrapper;
    int syncs = 0;
    int directorySyncs = 0;
    bool SyncFile(TkvHandle handle) override {
      ++syncs;
      return TkvFileSystemWrapper::SyncFile(handle);
    }
    bool SyncDirectory(std::u16string_view dirPath) override {
      ++directorySyncs;
      return TkvFileSystemWrapper::SyncDirectory(dirPath);
    }
  } counter(FFileSystem);
  // This table object lives on the stack over the counting wrapper with tfmSecure. It is closed
  // and reopened in place, while Opened tables use the plain file system.
  TVdbBaseTable recipes(FManager, counter, 1, u"Recept.vdbt", tfmSecure);
  TkvCryptor cryptor;
  ASSERT_EQ(recipes.Open(false, true, cryptor), 0);
  // As a catalog opens it: the write lock outlives each change (until the unlock thread,
  // not running here, gives it back).
  recipes.Locks().SetUnlockActive(true);
  Record recipe(recipes);
  ASSERT_EQ(recipes.InitRecord(recipe.Data(), false), 0);
  recipe.Text(u"NEV", u"Lecsó").Text(u"JALAPA", u"Paprika");
  // Only file syncs are reset here. directorySyncs keeps counting, so the replace's expected 1
  // shows no second directory sync.
  counter.syncs = 0;
  ASSERT_EQ(recipes.AppendRecord(recipe.Data(), {{8, {}, u"Leírás"}}), 1);
  EXPECT_EQ(counter.syncs, 1);
  // The journal just made must be found after a power failure: its directory is synced once.
  EXPECT_EQ(counter.directorySyncs, 1);
  Record changed = recipe;
  changed.Number(u"ELKIDO", 45);
  counter.syncs = 0;
  // The replace syncs one file. The journal file already exists at this point, as the Exists check
  // below shows.
  ASSERT_EQ(recipes.ReplaceRecord(changed.Data(), recipe.Data(), {}, 1), 0);
  EXPECT_EQ(counter.syncs, 1);
  EXPECT_EQ(counter.directorySyncs, 1);
  EXPECT_TRUE(FDir.Exists("Recept.vdbj"));
  // Closing syncs the table file, both index files and the memo file once for both
  // commits, and then the journal is no longer needed.
  counter.syncs = 0;
  recipes.Close();
  EXPECT_EQ(counter.syncs, 4);
  EXPECT_FALSE(FDir.Exists("Recept.vdbj"));
  // The reopened table goes through the fixture's file system, so its syncs are not counted. It
  // must read back the replaced ELKIDO of 45.
  std::unique_ptr<TVdbBaseTable> reopened = Opened(u"Recept");
  Record stored(*reopened);
  ASSERT_EQ(reopened->ReadRecord(1, stored.Data()), 0);
  EXPECT_EQ(stored.Number(u"ELKIDO"), 45);
  EXPECT_EQ(stored.Text(u"NEV"), u"Lecsó");
  // The reopened table is released before recipes opens the same file again.
  reopened.reset();

  // In a transaction the redo log is synced too, before the journal that holds its entry is
  // retired: a power failure must not leave the change without the means to undo it. Such a
  // commit is never left in a chain, so the files are synced at once.
  ASSERT_EQ(recipes.Open(false, true, cryptor), 0);
  recipes.Locks().SetUnlockActive(true);
  Record later = changed;
  later.Number(u"ELKIDO", 60);
  // Setting an isolation level other than tilNone makes the next change part of a transaction,
  // which CommitTransaction ends below.
  recipes.SetIsolationLevel(tilReadCommited);
  counter.syncs = 0;
  counter.directorySyncs = 0;
  ASSERT_EQ(recipes.ReplaceRecord(later.Data(), changed.Data(), {}, 1), 0);
  // The journal, the table file, both index files, the memo file and the redo log; the
  // directory once for the journal made again and once for the redo log.
  EXPECT_EQ(counter.syncs, 6);
  EXPECT_EQ(counter.directorySyncs, 2);
  // The isolation level is returned to tilNone once the transaction is committed.
  ASSERT_EQ(recipes.CommitTransaction(), 0);
  recipes.SetIsolationLevel(tilNone);
}

// One out-of-range record number, with the label SCOPED_TRACE shows when it fails.
struct BadRecordNoCase {
  const char* name;
  int32_t recNo;
};

TEST_F(RecipeRegisterTest, DeletingOutsideTheTableFailsWithRecordNotFound) {
  const std::unique_ptr<TVdbTableDefinition> definition = Define(RecipeRegister()[2]);
  ASSERT_EQ(Table(u"Eteltip")->Create(*definition, FCryptor), 0);
  const std::unique_ptr<TVdbBaseTable> types = Opened(u"Eteltip");
  Record type(*types);
  type.Text(u"ETELTIP", u"Főétel");
  // No InitRecord is called; the record's bytes are the buffer's zero fill plus ETELTIP.
  ASSERT_EQ(types->AppendRecord(type.Data(), {}), 1);
  for (const BadRecordNoCase& c :
       {BadRecordNoCase{"zero", 0}, {"count + 1", 2}, {"negative", -1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(types->DeleteRecord(type.Data(), c.recNo), -19);
    EXPECT_EQ(types->RecordCount(), 1);
  }
  ExpectIndexesAgreeWithRecords(*types);
}

}  // namespace
}  // namespace vdb

namespace vdb {
namespace {

using testing::ExpectIndexesAgreeWithRecords;

TEST_F(RecipeRegisterTest, RecordIdsAreHandedOutRevokedAndResetByEmptying) {
  const TableSpec spec{
      u"Mertekegyseg", {{u"ID", dtAutoInc, 0}, {u"NEV", dtWideString, 20}}, {{u"NEV", u"NEV"}}};
  // The unique_ptr from Define lives until the end of this statement, so Create uses it before it
  // is freed.
  ASSERT_EQ(Table(spec.name)->Create(*Define(spec), FCryptor), 0);
  std::unique_ptr<TVdbBaseTable> table = Opened(spec.name);
  for (const char16_t* name : {u"gramm", u"deka", u"liter"}) {
    Record unit(*table);
    ASSERT_EQ(table->InitRecord(unit.Data(), false), 0);
    unit.Text(u"NEV", name);
    ASSERT_GT(table->AppendRecord(unit.Data(), {}), 0);
  }
  Record read(*table);
  // Ids were handed out in append order on an empty table, so each matches its record number.
  for (int32_t recNo = 1; recNo <= 3; ++recNo) {
    ASSERT_EQ(table->ReadRecord(recNo, read.Data()), 0);
    EXPECT_EQ(read.Number(u"ID"), recNo);
  }

  // An explicit id moves the counter beyond it.
  Record explicitId(*table);
  ASSERT_EQ(table->InitRecord(explicitId.Data(), false), 0);
  explicitId.Number(u"ID", 10).Text(u"NEV", u"csipet");
  ASSERT_GT(table->AppendRecord(explicitId.Data(), {}), 0);
  // The explicit ID 10 moves the counter past it, so the next id is 11.
  EXPECT_EQ(table->ReadNextRecordId(), 11);

  // Only the id handed out last can be handed back.
  Record pending(*table);
  // SetAutoNum writes the next id, 11, into pending's ID column and advances the counter to 12.
  ASSERT_EQ(table->SetAutoNum(pending.Data()), 0);
  EXPECT_EQ(pending.Number(u"ID"), 11);
  // Cancelling 5, which is not the id handed out last, still returns 0 but leaves the counter at
  // 12. Cancelling 11 takes the counter back to 11.
  ASSERT_EQ(table->CancelAutoNum(5), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 12);
  ASSERT_EQ(table->CancelAutoNum(11), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 11);

  // ClearDat returns 4, the number of records removed, and resets the counter to 1. The reopen
  // below shows both results were saved to the files.
  EXPECT_EQ(table->ClearDat(), 4);
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 1);
  ExpectIndexesAgreeWithRecords(*table);
  table.reset();
  table = Opened(spec.name);
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 1);
  ExpectIndexesAgreeWithRecords(*table);
}

}  // namespace
}  // namespace vdb

namespace vdb {
namespace {

TEST_F(RecipeRegisterTest, NewRecordsStartEmptyWithDatesThatCannotBeNullAtTheirDefault) {
  const TableSpec spec{
      u"Naplo", {{u"ID", dtAutoInc, 0}, {u"MEGJ", dtWideString, 20}, {u"DB", dtInteger, 0}}, {}};
  std::unique_ptr<TVdbTableDefinition> definition = Define(spec);
  TVdbLastError errors;
  for (const int16_t type : {dtDate, dtDateTime}) {
    TVdbColumnRequest request = testing::Column(type == dtDate ? u"DAT" : u"IDO", type);
    ASSERT_EQ(definition->AddColumn(request, errors), 0) << kx::ToUtf8(errors.Message());
  }
  ASSERT_EQ(Table(spec.name)->Create(*definition, FCryptor), 0);
  const std::unique_ptr<TVdbBaseTable> table = Opened(spec.name);
  Record record(*table);
  // With true, InitRecord also hands out an id, so ID is 1. The other columns start empty or zero.
  ASSERT_EQ(table->InitRecord(record.Data(), true), 0);
  EXPECT_EQ(record.Number(u"ID"), 1);
  EXPECT_EQ(record.Text(u"MEGJ"), u"");
  EXPECT_EQ(record.Number(u"DB"), 0);
  // Formats a column of the record buffer through its data type's ConvertToString.
  const auto text = [&](std::u16string_view column) {
    const TVdbColumnDef& def = record.Def(column);
    TVdbDataValue value = record.Ref(column);
    return kx::ToUtf8(def.GetDataType()->ConvertToString(value));
  };
  // Both date columns start at the same default. IDO is checked only on its first ten characters
  // because more text follows.
  EXPECT_EQ(text(u"DAT"), "01.01.0001");
  EXPECT_EQ(text(u"IDO").substr(0, 10), "01.01.0001");
  // The id handed out with the empty record goes back when the record is abandoned.
  ASSERT_EQ(table->CancelAutoNum(1), 0);
  EXPECT_EQ(table->ReadNextRecordId(), 1);
}

}  // namespace
}  // namespace vdb
