// Record operations with a failing disk from every possible point on: each failure is
// reported as an error, nothing crashes, and the table opens again afterwards, holding
// either what it held before the failing change or what it held after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "engine/relation/base_table_test_support.h"
#include "engine/relation/table_check.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/failing_file_system.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

TVdbColumnRequest WideText(std::u16string name, int32_t length) {
  TVdbColumnRequest request;
  request.Name = std::move(name);
  request.ColumnType = dtWideString;
  request.MaxLength = length;
  request.Options = coNullable;
  request.CollationName = u"Hungarian";
  return request;
}

std::unique_ptr<TVdbTableDefinition> RecipeTable() {
  TVdbTableCreation creation;
  creation.StorageName = u"Recept";
  creation.CollationName = u"Hungarian";
  TVdbColumnRequest memo;
  memo.Name = u"LEIRAS";
  memo.ColumnType = dtMemo;
  memo.CollationName = u"Hungarian";
  creation.Columns = {WideText(u"NEV", 40), WideText(u"JALAPA", 20), memo};
  creation.Indexes = {{u"NEV", u"NEV", true}, {u"JALAPA", u"JALAPA", false}};
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, table), 0) << kx::ToUtf8(errors.Message());
  return table;
}

void SetText(TVdbBaseTable& table, uint8_t* record, std::u16string_view column,
             std::u16string_view text) {
  const TVdbColumnDefs& columns = table.Definition().Columns();
  const TVdbColumnDef& def = columns.At(columns.Find(column));
  TVdbDataValue value;
  def.GetDataType()->SetReference(value, record + def.GetPosition());
  def.GetDataType()->SetWideString(value, text);
}

using Content = std::multiset<std::pair<std::u16string, std::u16string>>;

// The mix of changes, and what the table holds after each of them.
constexpr const char16_t* kNames[] = {u"Gulyás", u"Lecsó", u"Főzelék", u"Rétes"};
constexpr int kChanges = 6;

std::u16string Description(const char16_t* name) {
  return std::u16string(u"Leírás: ") + name;
}

Content ContentAfter(int changes) {
  Content content;
  for (int i = 0; i < std::min(changes, 4); ++i)
    content.insert({kNames[i], Description(kNames[i])});
  if (changes >= 5) {
    content.erase(content.find({kNames[1], Description(kNames[1])}));
    content.insert({u"Lecsó kolbásszal", u"Új leírás ő ű"});
  }
  if (changes >= 6) content.erase(content.find({kNames[0], Description(kNames[0])}));
  return content;
}

// Appends, replaces and deletes; answers how many changes succeeded before the first failure.
int RunMix(TVdbBaseTable& table) {
  std::vector<uint8_t> record(table.RecordSize());
  std::vector<uint8_t> stored(table.RecordSize());
  int done = 0;
  for (const char16_t* name : kNames) {
    if (table.InitRecord(record.data(), false) < 0) return done;
    SetText(table, record.data(), u"NEV", name);
    SetText(table, record.data(), u"JALAPA", u"Burgonya");
    if (table.AppendRecord(record.data(), {{3, {}, Description(name)}}) < 0) return done;
    ++done;
  }
  if (table.ReadRecord(2, stored.data()) < 0) return done;
  record = stored;
  SetText(table, record.data(), u"NEV", u"Lecsó kolbásszal");
  if (table.ReplaceRecord(record.data(), stored.data(), {{3, {}, u"Új leírás ő ű"}}, 2) < 0) {
    return done;
  }
  ++done;
  if (table.ReadRecord(1, stored.data()) < 0 || table.DeleteRecord(stored.data(), 1) < 0) {
    return done;
  }
  return done + 1;
}

// The table opens again, its indexes agree with its records, and no memo block is lost or
// shared; answers what it holds.
Content ReopenedContent(TVdbPageManager& manager, TkvFileSystem& fs) {
  TkvCryptor cryptor;
  TVdbBaseTable table(manager, fs, 1, u"Recept.vdbt");
  Content content;
  EXPECT_EQ(table.Open(false, false, cryptor), 0) << kx::ToUtf8(table.LastErrorMessage());
  if (!table.IsOpen()) return content;
  testing::ExpectIndexesAgreeWithRecords(table);
  std::vector<std::u16string> findings;
  TVdbTableCheck(table, [&](const TVdbCheckFinding& f) {
    findings.push_back(f.Description);
  }).Check();
  EXPECT_TRUE(findings.empty()) << kx::ToUtf8(findings.front());
  const TVdbColumnDefs& columns = table.Definition().Columns();
  const TVdbColumnDef& nev = columns.At(columns.Find(u"NEV"));
  std::vector<uint8_t> record(table.RecordSize());
  for (int32_t recNo = 1; recNo <= table.RecordCount(); ++recNo) {
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
    TVdbDataValue value;
    nev.GetDataType()->SetReference(value, record.data() + nev.GetPosition());
    std::u16string memo;
    EXPECT_EQ(table.ReadMemo(record.data(), 3, memo), 0);
    content.insert({nev.GetDataType()->GetWideString(value), memo});
  }
  return content;
}

// What the table holds after `done` changes, or after the next one when that one was reported
// failed but had been committed.
void ExpectConsistentAfter(TVdbPageManager& manager, TkvFileSystem& fs, int done) {
  const Content content = ReopenedContent(manager, fs);
  EXPECT_TRUE(content == ContentAfter(done) || content == ContentAfter(done + 1)) << done;
}

// The table is opened exclusively, so that every transfer counted is one of its own files.
TEST(BaseTableFaults, AFailureAtEveryTransferLeavesTheTableBeforeOrAfterTheChange) {
  // One clean run counts the transfers the mix makes.
  int64_t transfers = 0;
  {
    kx::testing::TempDir dir;
    TkvOSFileSystem fs(dir.Dir16());
    TkvFailingFileSystem counting(fs);
    TVdbPageManager manager;
    manager.RegisterClient(1, 40960);
    TkvCryptor cryptor;
    ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Recept.vdbt").Create(*RecipeTable(), cryptor), 0);
    TVdbBaseTable table(manager, counting, 1, u"Recept.vdbt");
    ASSERT_EQ(table.Open(false, true, cryptor), 0);
    counting.Arm(0);
    ASSERT_EQ(RunMix(table), kChanges);
    transfers = counting.Count();
  }
  ASSERT_GT(transfers, 10);
  for (int64_t failAt = 1; failAt <= transfers; ++failAt) {
    SCOPED_TRACE(failAt);
    kx::testing::TempDir dir;
    TkvOSFileSystem fs(dir.Dir16());
    TkvFailingFileSystem failing(fs);
    TVdbPageManager manager;
    manager.RegisterClient(1, 40960);
    int done = 0;
    {
      TkvCryptor cryptor;
      ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Recept.vdbt").Create(*RecipeTable(), cryptor), 0);
      TVdbBaseTable table(manager, failing, 1, u"Recept.vdbt");
      ASSERT_EQ(table.Open(false, true, cryptor), 0);
      failing.Arm(failAt);
      done = RunMix(table);
      // Only emptying the journal after the last commit may fail unnoticed: the journal then
      // holds that commit, which the files have already.
      if (done < kChanges || failAt < transfers) {
        EXPECT_LT(done, kChanges);
        EXPECT_GT(table.LastError(), 0);
        EXPECT_FALSE(table.LastErrorMessage().empty());
      }
    }
    ExpectConsistentAfter(manager, fs, done);
  }
}

// The same mix in one batch, which commits once at its end: after a failure at any transfer
// the table holds all of the batch or none of it.
TEST(BaseTableFaults, ABatchReachesTheFilesWholeOrNotAtAll) {
  // Whether the whole batch was committed; every failure must come with an error.
  const auto runBatch = [](TVdbBaseTable& table) {
    if (table.BeginBatch() < 0) {
      EXPECT_GT(table.LastError(), 0);
      return false;
    }
    const bool ran = RunMix(table) == kChanges;
    if (!ran) {
      EXPECT_GT(table.LastError(), 0);
    }
    const int ended = table.EndBatch();
    if (ended < 0) {
      EXPECT_GT(table.LastError(), 0);
    }
    return ended == 0 && ran;
  };
  int64_t transfers = 0;
  {
    kx::testing::TempDir dir;
    TkvOSFileSystem fs(dir.Dir16());
    TkvFailingFileSystem counting(fs);
    TVdbPageManager manager;
    manager.RegisterClient(1, 40960);
    TkvCryptor cryptor;
    ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Recept.vdbt").Create(*RecipeTable(), cryptor), 0);
    TVdbBaseTable table(manager, counting, 1, u"Recept.vdbt");
    ASSERT_EQ(table.Open(false, true, cryptor), 0);
    counting.Arm(0);
    ASSERT_TRUE(runBatch(table));
    transfers = counting.Count();
  }
  ASSERT_GT(transfers, 5);
  for (int64_t failAt = 1; failAt <= transfers; ++failAt) {
    SCOPED_TRACE(failAt);
    kx::testing::TempDir dir;
    TkvOSFileSystem fs(dir.Dir16());
    TkvFailingFileSystem failing(fs);
    TVdbPageManager manager;
    manager.RegisterClient(1, 40960);
    bool committed = false;
    {
      TkvCryptor cryptor;
      ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Recept.vdbt").Create(*RecipeTable(), cryptor), 0);
      TVdbBaseTable table(manager, failing, 1, u"Recept.vdbt");
      ASSERT_EQ(table.Open(false, true, cryptor), 0);
      failing.Arm(failAt);
      committed = runBatch(table);
    }
    const Content content = ReopenedContent(manager, fs);
    EXPECT_TRUE(content == ContentAfter(kChanges) || (!committed && content == ContentAfter(0)));
  }
}

}  // namespace
}  // namespace vdb
