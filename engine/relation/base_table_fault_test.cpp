// Record operations with a read or write failure injected at every point: each failure is
// reported as an error, nothing crashes, and the table opens again afterwards.
#include <gtest/gtest.h>

#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "platform/os/errors.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

// Fails the Nth read or write (counting both) after it is armed, and every one after it,
// the way a disk that went away would.
class FailingFileSystem : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  void Arm(int64_t failAt) {
    FCount = 0;
    FFailAt = failAt;
  }
  int64_t Count() const { return FCount; }
  bool Failed() const { return FFailAt > 0 && FCount >= FFailAt; }

  int32_t FileRead(TkvHandle h, int64_t pos, void* data, int32_t count) override {
    if (Fail()) return 0;
    return TkvFileSystemWrapper::FileRead(h, pos, data, count);
  }
  int32_t FileWrite(TkvHandle h, int64_t pos, const void* data, int32_t count) override {
    if (Fail()) return 0;
    return TkvFileSystemWrapper::FileWrite(h, pos, data, count);
  }
  int GetLastError() override {
    return Failed() ? kx::os::kErrorGeneralFailure : TkvFileSystemWrapper::GetLastError();
  }

 private:
  bool Fail() { return ++FCount >= FFailAt && FFailAt > 0; }

  int64_t FCount = 0;
  int64_t FFailAt = 0;
};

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

// Appends, replaces and deletes; answers the first failing result, or 0.
int RunMix(TVdbBaseTable& table) {
  std::vector<uint8_t> record(table.RecordSize());
  std::vector<uint8_t> stored(table.RecordSize());
  const char16_t* names[] = {u"Gulyás", u"Lecsó", u"Főzelék", u"Rétes"};
  for (const char16_t* name : names) {
    if (int r = table.InitRecord(record.data(), false); r < 0) return r;
    SetText(table, record.data(), u"NEV", name);
    SetText(table, record.data(), u"JALAPA", u"Burgonya");
    if (int r = table.AppendRecord(record.data(), {{3, {}, std::u16string(u"Leírás: ") + name}});
        r < 0) {
      return r;
    }
  }
  if (int r = table.ReadRecord(2, stored.data()); r < 0) return r;
  record = stored;
  SetText(table, record.data(), u"NEV", u"Lecsó kolbásszal");
  if (int r = table.ReplaceRecord(record.data(), stored.data(), {{3, {}, u"Új leírás ő ű"}}, 2);
      r < 0) {
    return r;
  }
  if (int r = table.ReadRecord(1, stored.data()); r < 0) return r;
  return table.DeleteRecord(stored.data(), 1);
}

// The table opens again and every record reads. (That its indexes and memo agree with the
// records after a flush that failed part-way is not guaranteed yet: the files are flushed
// one after the other without a journal.)
void ExpectReopens(TVdbPageManager& manager, TkvFileSystem& fs) {
  TkvCryptor cryptor;
  TVdbBaseTable table(manager, fs, 1, u"Recept.vdbt");
  ASSERT_EQ(table.Open(false, false, cryptor), 0) << kx::ToUtf8(table.LastErrorMessage());
  std::vector<uint8_t> record(table.RecordSize());
  for (int32_t recNo = 1; recNo <= table.RecordCount(); ++recNo) {
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
  }
}

TEST(BaseTableFaults, AFailureAtEveryReadOrWriteIsReportedAndTheTableReopens) {
  // One clean run counts the transfers the mix makes.
  int64_t transfers = 0;
  {
    kx::testing::TempDir dir;
    TkvOSFileSystem fs(dir.Dir16());
    FailingFileSystem counting(fs);
    TVdbPageManager manager;
    manager.RegisterClient(1, 40960);
    TkvCryptor cryptor;
    ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Recept.vdbt").Create(*RecipeTable(), cryptor), 0);
    TVdbBaseTable table(manager, counting, 1, u"Recept.vdbt");
    ASSERT_EQ(table.Open(false, false, cryptor), 0);
    counting.Arm(0);
    ASSERT_EQ(RunMix(table), 0);
    transfers = counting.Count();
  }
  ASSERT_GT(transfers, 10);
  for (int64_t failAt = 1; failAt <= transfers; ++failAt) {
    SCOPED_TRACE(failAt);
    kx::testing::TempDir dir;
    TkvOSFileSystem fs(dir.Dir16());
    FailingFileSystem failing(fs);
    TVdbPageManager manager;
    manager.RegisterClient(1, 40960);
    {
      TkvCryptor cryptor;
      ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Recept.vdbt").Create(*RecipeTable(), cryptor), 0);
      TVdbBaseTable table(manager, failing, 1, u"Recept.vdbt");
      ASSERT_EQ(table.Open(false, false, cryptor), 0);
      failing.Arm(failAt);
      const int result = RunMix(table);
      EXPECT_LT(result, 0);
      EXPECT_FALSE(table.LastErrorMessage().empty());
    }
    ExpectReopens(manager, fs);
  }
}

}  // namespace
}  // namespace vdb
