#pragma once

// Programs sharing the recipe table in tests: each has its own file system object, page
// cache and handles, and they meet only in the table's files and its lock file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "engine/relation/table_check.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/failing_file_system.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb::testing {

inline constexpr int kNev = 2;
inline constexpr int kLeiras = 3;

// One program. With `failing`, its table goes through Failing, which a test arms. In secure
// flush mode its locks outlive the requests, as a catalog keeps them, until GiveLocksBack.
struct TProgram {
  TProgram(const std::u16string& dir, int64_t connection, bool failing = false,
           TVdbTableFlushMode flushMode = tfmDefault)
      : FileSystem(dir), Failing(FileSystem) {
    Manager.RegisterClient(1, 40960);
    TkvFileSystem& fs = failing ? static_cast<TkvFileSystem&>(Failing) : FileSystem;
    Table = std::make_unique<TVdbBaseTable>(Manager, fs, 1, u"Recept.vdbt", flushMode);
    Table->SetConnection(connection, u"Program " + kx::FromUtf8(std::to_string(connection)));
    if (flushMode == tfmSecure) Table->Locks().SetUnlockActive(true);
  }
  // What the catalog's unlock thread does once the table's locks are idle.
  void GiveLocksBack() { Table->Locks().CheckUnlock(TVdbTableLocks::NowMs() + 1000); }
  ~TProgram() { Table->Close(); }
  int Open(bool readOnly = false) { return Table->Open(readOnly, false, Cryptor); }
  int32_t Append(std::u16string_view name) {
    std::vector<uint8_t> record(Table->RecordSize());
    EXPECT_EQ(Table->InitRecord(record.data(), false), 0);
    Table->ColumnAccess().SetWideString(record.data(), kNev, name);
    return Table->AppendRecord(record.data(), {{kLeiras, {}, u"Leírás: " + std::u16string(name)}});
  }
  // Gives record recNo a new name and description.
  int Rename(int32_t recNo, std::u16string_view name) {
    std::vector<uint8_t> record(Table->RecordSize());
    if (const int read = Table->ReadRecord(recNo, record.data()); read < 0) return read;
    const std::vector<uint8_t> stored = record;
    Table->ColumnAccess().SetWideString(record.data(), kNev, name);
    return Table->ReplaceRecord(record.data(), stored.data(),
                                {{kLeiras, {}, u"Leírás: " + std::u16string(name)}}, recNo);
  }
  std::u16string NameOf(int32_t recNo) {
    std::vector<uint8_t> record(Table->RecordSize());
    EXPECT_EQ(Table->ReadRecord(recNo, record.data()), 0);
    std::u16string name;
    Table->ColumnAccess().GetWideString(record.data(), kNev, name);
    return name;
  }
  int Delete(int32_t recNo) {
    std::vector<uint8_t> record(Table->RecordSize());
    if (const int read = Table->ReadRecord(recNo, record.data()); read < 0) return read;
    return Table->DeleteRecord(record.data(), recNo);
  }
  // Every record's name, in record order; a description that does not belong to its name
  // is marked.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    std::vector<uint8_t> record(Table->RecordSize());
    for (int32_t recNo = 1; recNo <= Table->RecordCount(); ++recNo) {
      EXPECT_EQ(Table->ReadRecord(recNo, record.data()), 0);
      std::u16string name;
      std::u16string memo;
      Table->ColumnAccess().GetWideString(record.data(), kNev, name);
      EXPECT_EQ(Table->ReadMemo(record.data(), kLeiras, memo), 0);
      names.push_back(memo == u"Leírás: " + name ? name : name + u" (wrong description)");
    }
    return names;
  }

  TkvOSFileSystem FileSystem;
  TkvFailingFileSystem Failing;
  TVdbPageManager Manager;
  TkvCryptor Cryptor;
  std::unique_ptr<TVdbBaseTable> Table;
};

// Makes the recipe table "Recept" (ID, NEV with an index, LEIRAS memo) in dir.
inline void CreateRecipeTable(const std::u16string& dir) {
  TVdbTableCreation creation;
  creation.StorageName = u"Recept";
  creation.CollationName = u"Hungarian";
  TVdbColumnRequest name = StringColumn(u"NEV", 40, dtWideString, coNullable);
  name.CollationName = u"Hungarian";
  TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
  memo.CollationName = u"Hungarian";
  creation.Columns = {Column(u"ID", dtAutoInc), name, memo};
  creation.Indexes = {{u"NEV", u"NEV", false}};
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
  TProgram creator(dir, 9);
  EXPECT_EQ(creator.Table->Create(*definition, creator.Cryptor), 0);
}

// The table check finds nothing.
inline void ExpectTableCheckClean(TVdbBaseTable& table) {
  std::vector<std::u16string> findings;
  TVdbTableCheck check(table, [&](const TVdbCheckFinding& finding) {
    findings.push_back(finding.ObjectName + u": " + finding.Description);
  });
  EXPECT_EQ(check.Check(), 0);
  for (const std::u16string& finding : findings) ADD_FAILURE() << kx::ToUtf8(finding);
}

}  // namespace vdb::testing
