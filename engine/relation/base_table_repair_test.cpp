// Opening a table whose indexes or large-value files are missing, damaged or out of step with
// its records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "engine/relation/base_table_test_support.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::ExpectIndexesAgreeWithRecords;
using testing::StringColumn;

// The setup appends this many records; the force-open test compares RecordCount with it to show
// that every record is still reached without the damaged file.
constexpr int kRecords = 60;

// Each test starts from a table with an ID, a nullable NEV string, a LEIRAS memo and an index on
// NEV, already filled with records. It then damages or removes one of the table's files on disk
// and opens a fresh table object.
class BaseTableRepair : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, and FDir comes before FFileSystem, so the
  // directory exists when the file system is built on it.
  BaseTableRepair() : FFileSystem(FDir.Dir16()) {
    // Client 1 is the id Table() passes to every table object, so it is registered here before any
    // of them is created.
    FManager.RegisterClient(1, 40960);
    TVdbTableCreation creation;
    creation.StorageName = u"Naplo";
    creation.CollationName = u"Hungarian";
    TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
    memo.CollationName = u"Hungarian";
    creation.Columns = {Column(u"ID", dtAutoInc),
                        StringColumn(u"NEV", 40, dtWideString, coNullable), memo};
    creation.Indexes = {{u"NEV", u"NEV", false}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
    EXPECT_EQ(Table()->Create(*definition, FCryptor), 0);
    std::unique_ptr<TVdbBaseTable> table = Opened();
    std::vector<uint8_t> record(table->RecordSize());
    const TVdbColumnDef& nev = table->Definition().Columns().At(1);
    // Using i % 7 gives only seven distinct NEV values for 60 records: "Főétel 0" to "Főétel 3"
    // appear 9 times each and "Főétel 4" to "Főétel 6" appear 8 times each, so the NEV index holds
    // repeated keys.
    for (int i = 0; i < kRecords; ++i) {
      EXPECT_EQ(table->InitRecord(record.data(), false), 0);
      TVdbDataValue value;
      // SetReference makes the value point at the NEV bytes inside the record, so SetWideString
      // writes straight into the buffer that is then appended.
      nev.GetDataType()->SetReference(value, record.data() + nev.GetPosition());
      nev.GetDataType()->SetWideString(value, u"Főétel " + kx::FromUtf8(std::to_string(i % 7)));
      EXPECT_GT(table->AppendRecord(record.data(), {{3, {}, u"Leírás"}}), 0);
    }
  }

  // Returns a new object that is not yet open, so each test can choose its own open flags or
  // settings.
  std::unique_ptr<TVdbBaseTable> Table() {
    return std::make_unique<TVdbBaseTable>(FManager, FFileSystem, 1, u"Naplo.vdbt");
  }
  // Uses EXPECT rather than ASSERT, so a failed open is reported with its message but the table is
  // still returned to the caller.
  std::unique_ptr<TVdbBaseTable> Opened() {
    std::unique_ptr<TVdbBaseTable> table = Table();
    EXPECT_EQ(table->Open(false, false, FCryptor), 0) << kx::ToUtf8(table->LastErrorMessage());
    return table;
  }
  std::filesystem::path File(const char* name) const { return FDir.Path() / name; }

  kx::testing::TempDir FDir;
  TkvOSFileSystem FFileSystem;
  TVdbPageManager FManager;
  TkvCryptor FCryptor;
};

// The first pass deletes the record-number index file, and the second overwrites it with 8192
// bytes of one repeated value. Each open must rebuild it: two indexes, with sys_Inr also serving
// as the ID index and no primary index.
TEST_F(BaseTableRepair, AMissingOrDamagedSystemIndexIsMadeAgainFromTheRecords) {
  const std::vector<uint8_t> garbage(8192, 0x5A);
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing);
    if (missing) {
      std::filesystem::remove(File("Naplo!sys_Inr.vdbi"));
    } else {
      FDir.WriteBytes("Naplo!sys_Inr.vdbi", garbage);
    }
    std::unique_ptr<TVdbBaseTable> table = Opened();
    ASSERT_EQ(table->IndexCount(), 2);
    EXPECT_EQ(table->InrIndexNo(), table->FindIndex(u"sys_Inr"));
    EXPECT_EQ(table->IdIndexNo(), table->InrIndexNo());
    EXPECT_EQ(table->PrimIndexNo(), TVdbBaseTable::kNoIndex);
    ExpectIndexesAgreeWithRecords(*table);
  }
}

// The first key is fetched and then deleted directly in the NEV index file, bypassing the table.
// The flush puts that damage on disk before the object is dropped, so the reopen finds an index
// that is short one entry.
TEST_F(BaseTableRepair, AnIndexOutOfStepWithTheRecordsIsBuiltAgain) {
  {
    std::unique_ptr<TVdbBaseTable> table = Opened();
    TVdbTableIndex& index = table->Index(table->FindIndex(u"NEV"));
    std::vector<uint8_t> key(static_cast<size_t>(index.MaxKeySize()));
    int32_t size = 0;
    ASSERT_EQ(index.File().Erster_Index(key, size), 0);
    ASSERT_EQ(index.File().Loesche_Index(std::span(key).first(static_cast<size_t>(size))), 0);
    ASSERT_EQ(table->Flush(), 0);
  }
  ExpectIndexesAgreeWithRecords(*Opened());
}

// A fresh object at 312 does not carry the auto-create setting, yet it still gets -37 when opened
// with the first argument true. Only the forced open succeeds, and it neither lists the index nor
// recreates its file.
TEST_F(BaseTableRepair, AMissingSystemIndexFailsTheOpenWhenItMayNotBeMade) {
  std::filesystem::remove(File("Naplo!sys_Inr.vdbi"));
  std::unique_ptr<TVdbBaseTable> table = Table();
  table->SetAutoCreateIndexes(false);
  EXPECT_EQ(table->Open(false, false, FCryptor), -37);
  EXPECT_FALSE(table->IsOpen());
  table = Table();
  EXPECT_EQ(table->Open(true, false, FCryptor), -37);
  // With force the table opens without it.
  ASSERT_EQ(table->Open(true, false, FCryptor, true), 0);
  EXPECT_EQ(table->IndexCount(), 1);
  EXPECT_EQ(table->InrIndexNo(), TVdbBaseTable::kNoIndex);
  EXPECT_EQ(table->RecordCount(), kRecords);
  EXPECT_FALSE(std::filesystem::exists(File("Naplo!sys_Inr.vdbi")));
}

// Without the memo file a plain open gives -31. After a forced open, records can still be read,
// but reading a memo and appending with a memo both give -31, and the failed append adds no
// record.
TEST_F(BaseTableRepair, WithForceATableOpensWithoutItsMemoFileAndRefusesItsMemos) {
  std::filesystem::remove(File("Naplo.vdbm"));
  std::unique_ptr<TVdbBaseTable> table = Table();
  EXPECT_EQ(table->Open(false, false, FCryptor), -31);
  ASSERT_EQ(table->Open(false, false, FCryptor, true), 0);
  std::vector<uint8_t> record(table->RecordSize());
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  std::u16string memo;
  EXPECT_EQ(table->ReadMemo(record.data(), 3, memo), -31);
  ASSERT_EQ(table->InitRecord(record.data(), false), 0);
  EXPECT_EQ(table->AppendRecord(record.data(), {{3, {}, u"Új"}}), -31);
  EXPECT_EQ(table->RecordCount(), kRecords);
}

}  // namespace
}  // namespace vdb
