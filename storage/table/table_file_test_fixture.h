#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"
#include "storage/table/bplus_data_file.h"
#include "storage/table/heap_data_file.h"
#include "storage/table/table_description.h"

namespace vdb::testing {

inline TVdbStoredColumn Column(uint8_t type, std::u16string name, uint16_t size,
                               uint32_t options = 0) {
  TVdbStoredColumn column;
  column.ColumnType = type;
  column.Name = std::move(name);
  column.Size = size;
  column.Options = options;
  return column;
}

// A directory with its own page manager for the table file tests, sample descriptions, and
// helpers that read and change a closed file's bytes behind the engine's back.
class TableFileTest : public ::testing::Test {
 protected:
  static constexpr int64_t kClient = 1;

  TableFileTest() : fs_(dir_.Dir16()) { manager_.RegisterClient(kClient, 40960); }

  std::unique_ptr<TVdbHeapDataFile> Heap(const std::string& name = "Recept.vdbt") {
    return std::make_unique<TVdbHeapDataFile>(manager_, fs_, kClient, dir_.File16(name));
  }
  std::unique_ptr<TVdbBPlusDataFile> BPlus(const std::string& name = "Fa.vdbt") {
    return std::make_unique<TVdbBPlusDataFile>(manager_, fs_, kClient, dir_.File16(name));
  }
  static std::unique_ptr<TkvCryptor> Cryptor(TkvEncryptionMethod method = emNone,
                                             std::u16string key = u"") {
    auto cryptor = std::make_unique<TkvCryptor>();
    cryptor->SetEncryptionMethod(method);
    cryptor->SetKey(std::move(key));
    return cryptor;
  }

  // Creates a file, flushed and closed; the NewFile result.
  int32_t Create(const std::string& name, int level, const TVdbTableDescription& description,
                 TkvEncryptionMethod method = emNone, std::u16string key = u"") {
    auto file = Heap(name);
    auto cryptor = Cryptor(method, std::move(key));
    const int32_t result = file->NewFile(level, *cryptor, description);
    file->Close();
    return result;
  }
  // Opens a file with a key and answers the Open result; the description read lands in out.
  int32_t OpenWith(const std::string& name, std::u16string key,
                   TVdbTableDescription* out = nullptr) {
    auto file = Heap(name);
    auto cryptor = Cryptor(emNone, std::move(key));
    TVdbTableDescription description;
    const int32_t result = file->Open(false, false, *cryptor, description);
    if (out != nullptr) *out = description;
    return result;
  }

  std::vector<uint8_t> Bytes(const std::string& name) const { return dir_.ReadBytes(name); }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream file(dir_.Path() / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void Patch(const std::string& name, int64_t offset, const std::vector<uint8_t>& bytes) const {
    std::fstream file(dir_.Path() / name, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open());
    file.seekp(offset);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
  }
  static std::vector<uint8_t> Le(int64_t value, int size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    return bytes;
  }
  static int64_t IntAt(const std::vector<uint8_t>& bytes, size_t offset, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + i);
    if (size < 8 && (value >> (8 * size - 1)) != 0) value |= ~uint64_t{0} << (8 * size);
    return static_cast<int64_t>(value);
  }

  // A RecordId column and a string column, without collations or constraints: its
  // description's column count lies at kSmallColumnCountAt.
  static TVdbTableDescription Small() {
    TVdbTableDescription d;
    d.Capacity = 1000;
    d.Columns.push_back(Column(sctRecordId, u"ID", 4));
    TVdbStoredColumn name = Column(sctString, u"NEV", 42, 0x28);
    name.MaxLength = 40;
    d.Columns.push_back(name);
    return d;
  }
  // check string 82, password field 82, collation 2, capacity and reserved 8, record size
  // and reserved 4, record-id index 2, user types 2 (level 6)
  static constexpr int64_t kSmallDescriptionAt = 4529;
  static constexpr int64_t kSmallCapacityAt = kSmallDescriptionAt + 82 + 82 + 2;
  static constexpr int64_t kSmallRecordSizeAt = kSmallCapacityAt + 8;
  static constexpr int64_t kSmallColumnCountAt = kSmallRecordSizeAt + 4 + 2 + 2;

  // A table of recordSize-byte records: a RecordId column named idName, then fixed binary
  // bytes. With the name "_XXX" it is the shape that keeps its records in a B+-tree.
  static TVdbTableDescription RecordTable(int recordSize, std::u16string idName = u"_XXX") {
    TVdbTableDescription d;
    d.Capacity = 1000;
    d.Columns.push_back(Column(sctRecordId, std::move(idName), 4));
    if (recordSize > 4) {
      d.Columns.push_back(Column(22, u"ADAT", static_cast<uint16_t>(recordSize - 4)));
    }
    return d;
  }

  // A table with a column of every type the table file knows, a calculation in each
  // dialect, keys, a check, a foreign key and a user type.
  static TVdbTableDescription EveryColumnType() {
    TVdbTableDescription d;
    d.Capacity = 5000;
    d.CollationName = u"Hungarian";
    d.RecordIdIndexSpec = u"NEV";
    d.UniqueIdInfo = 1;
    d.UserTypes = {{u"Penz", 100, 3}};
    d.Columns.push_back(Column(0, u"KOD", 2, 0x28));
    TVdbStoredColumn text = Column(sctString, u"NEV", 43, 0x28);
    text.CollationName = u"Hungarian";
    text.MaxLength = 40;
    d.Columns.push_back(text);
    d.Columns.push_back(Column(2, u"ADAG", 3, 0x28));
    TVdbStoredColumn energy = Column(sctFloat, u"ENERG", 9, 0x29);
    energy.Scale = 2;
    energy.Calculation = u"ADAG * 120.5";
    d.Columns.push_back(energy);
    d.Columns.push_back(Column(4, u"SZINT", 2, 0x28));
    d.Columns.push_back(Column(5, u"KEDVENC", 2, 0x28));
    TVdbStoredColumn date = Column(6, u"DAT", 4);
    date.Calculation = u"Today";
    date.CalculationInQueryDialect = false;
    d.Columns.push_back(date);
    TVdbStoredColumn memo = Column(sctMemo, u"LEIRAS", 4);
    memo.CollationName = u"German";
    d.Columns.push_back(memo);
    TVdbStoredColumn kind = Column(sctEnum, u"TIPUS", 1);
    kind.EnumNames = {u"leves", u"főzelék", u"desszert"};
    d.Columns.push_back(kind);
    d.Columns.push_back(Column(sctRecordId, u"ID", 4));
    TVdbStoredColumn link = Column(sctLink, u"RECEPT_ID", 4, 0x40);
    link.LinkedTable = u"Recept_hv";
    d.Columns.push_back(link);
    d.Columns.push_back(Column(sctBlob, u"KEP", 4));
    TVdbStoredColumn relation = Column(sctRelation, u"HOZZAVALOK", 4);
    relation.LinkedTable = u"Hozzavalo";
    d.Columns.push_back(relation);
    TVdbStoredColumn time = Column(sctTime, u"ELKIDO", 5, 0x28);
    time.Precision = 3;
    d.Columns.push_back(time);
    d.Columns.push_back(Column(16, u"DB", 5, 0x28));
    d.Columns.push_back(Column(17, u"MODOSITVA", 8));
    TVdbStoredColumn wide = Column(sctWideString, u"MEGJ", 43, 0x28);
    wide.MaxLength = 20;
    d.Columns.push_back(wide);
    d.Columns.push_back(Column(sctWideMemo, u"JEGYZET", 4));
    d.Columns.push_back(Column(20, u"SOK", 9, 0x28));
    d.Columns.push_back(Column(21, u"AZON", 17, 0x28));
    d.Columns.push_back(Column(22, u"NYERS", 21, 0x28));
    d.CandidateKeys = {{true, u"sys_Primary", u"ID"}, {false, u"EGYEDI", u"NEV,TIPUS"}};
    d.Checks = {{u"Check1", u"ENERG >= 0"}};
    d.ForeignKeys = {{u"FK1", u"RECEPT_ID", u"Recept", u"ID", 3, 1}};
    return d;
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
};

}  // namespace vdb::testing
