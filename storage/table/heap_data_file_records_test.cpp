#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/fs/file_system_wrapper.h"
#include "storage/table/heap_data_file.h"
#include "storage/table/table_file_test_fixture.h"

namespace vdb::testing {
namespace {

using Record = std::vector<uint8_t>;

// A record whose every byte tells which record it was written as.
Record Filled(int recordSize, int tag) {
  Record record(static_cast<size_t>(recordSize));
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(tag * 31 + i);
  return record;
}

class HeapRecordsTest : public TableFileTest {
 protected:
  // A new table of `count` records of recordSize bytes, tagged 1 to count, flushed.
  std::unique_ptr<TVdbHeapDataFile> Table(int recordSize, int count,
                                          TkvEncryptionMethod method = emNone) {
    cryptor_ = Cryptor(method, method == emNone ? u"" : u"kulcs");
    auto file = Heap();
    EXPECT_EQ(file->NewFile(6, *cryptor_, RecordTable(recordSize, u"ID")), 0);
    for (int n = 1; n <= count; ++n) {
      Record record = Filled(recordSize, n);
      EXPECT_EQ(file->InsertRecord(record.data()), n);
    }
    EXPECT_EQ(file->Flush(), 0);
    return file;
  }
  // The tags of the records in number order, read through the file.
  static std::vector<int> Tags(TVdbHeapDataFile& file) {
    std::vector<int> tags;
    Record record(file.RecordSize());
    for (int32_t n = file.GetFirstRecordNo(); n > 0; n = file.GetNextRecordNo(n)) {
      EXPECT_EQ(file.ReadRecord(n, record.data()), 0);
      int tag = 0;
      while (tag < 256 && Filled(file.RecordSize(), tag) != record) ++tag;
      tags.push_back(tag);
    }
    return tags;
  }

  std::unique_ptr<TkvCryptor> cryptor_;
};

TEST_F(HeapRecordsTest, DeletingFillsTheGapWithTheLastRecordAndReportsTheMove) {
  struct Case {
    const char* label;
    int count;
    int32_t deleted;
    TVdbRecordMove move;
    std::vector<int> tags;
  };
  const Case cases[] = {
      {"record 2 of 5", 5, 2, {5, 2}, {1, 5, 3, 4}},
      {"record 1 of 5", 5, 1, {5, 1}, {5, 2, 3, 4}},
      {"the last record", 5, 5, {}, {1, 2, 3, 4}},
      {"the only record", 1, 1, {}, {}},
  };
  constexpr int kSize = 8192;  // one record a tile: the file's size tells the count
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto file = Table(kSize, c.count, emBlowfish);
    EXPECT_EQ(file->RecordMovedByDelete(c.deleted), c.move.FromRecNo);
    TVdbRecordMove moved{99, 99};
    ASSERT_EQ(file->DeleteRecord(c.deleted, moved), 0);
    EXPECT_EQ(moved, c.move);
    EXPECT_EQ(file->RecordCount(), c.count - 1);
    EXPECT_EQ(Tags(*file), c.tags);
    ASSERT_EQ(file->Flush(), 0);
    EXPECT_EQ(Bytes("Recept.vdbt").size(), 16384u + (c.count - 1) * kSize);
    EXPECT_EQ(IntAt(Bytes("Recept.vdbt"), 7, 4), c.count - 1);
    if (c.count == 1) {
      EXPECT_EQ(file->GetFirstRecordNo(), kDataFileRecordNotFound);
    }

    // The moved record is stored as any other: it reads back after a reopen.
    file->Close();
    auto reading = Cryptor(emNone, u"kulcs");
    TVdbTableDescription description;
    ASSERT_EQ(file->Open(false, false, *reading, description), 0);
    EXPECT_EQ(Tags(*file), c.tags);
    file->Close();
    fs_.DeleteFile(dir_.File16("Recept.vdbt"));
  }
}

TEST_F(HeapRecordsTest, NumbersOutsideTheTableChangeNothing) {
  auto file = Table(46, 3);
  Record record = Filled(46, 9);
  TVdbRecordMove moved{7, 7};
  for (const int32_t recNo : {0, -1, 4}) {
    SCOPED_TRACE(recNo);
    EXPECT_EQ(file->DeleteRecord(recNo, moved), kDataFileRecordNotFound);
    EXPECT_FALSE(moved.Moved());
    EXPECT_EQ(file->LastError(), 19);
    EXPECT_EQ(file->ReadRecord(recNo, record.data()), kDataFileRecordNotFound);
    EXPECT_EQ(file->RecordMovedByDelete(recNo), 0);
  }
  EXPECT_EQ(file->WriteRecord(0, record.data()), kDataFileWriteError);
  EXPECT_EQ(file->WriteRecord(4, record.data()), kDataFileRecordNotFound);
  EXPECT_EQ(Tags(*file), (std::vector<int>{1, 2, 3}));

  // A rewrite keeps the record's number.
  ASSERT_EQ(file->WriteRecord(2, record.data()), 0);
  EXPECT_EQ(Tags(*file), (std::vector<int>{1, 9, 3}));
}

TEST_F(HeapRecordsTest, NavigationStopsAtBothEnds) {
  enum Op { kFirst, kLast, kNext, kPrev };
  struct Case {
    int count;
    Op op;
    int32_t recNo;
    int32_t expected;
  };
  constexpr int32_t kNone = kDataFileRecordNotFound;
  const Case cases[] = {
      {3, kFirst, 0, 1},    {3, kLast, 0, 3},      {3, kNext, 0, 1},      {3, kNext, 2, 3},
      {3, kNext, 3, kNone}, {3, kNext, -1, kNone}, {3, kPrev, 1, kNone},  {3, kPrev, 3, 2},
      {3, kPrev, 4, 3},     {3, kPrev, 40, 3},     {0, kFirst, 0, kNone}, {0, kLast, 0, kNone},
      {0, kNext, 0, kNone}, {0, kPrev, 2, kNone},
  };
  for (const int count : {0, 3}) {
    auto file = Table(20, count);
    for (const Case& c : cases) {
      if (c.count != count) continue;
      SCOPED_TRACE(std::to_string(count) + " records, op " + std::to_string(c.op) + " from " +
                   std::to_string(c.recNo));
      const int32_t got = c.op == kFirst  ? file->GetFirstRecordNo()
                          : c.op == kLast ? file->GetLastRecordNo()
                          : c.op == kNext ? file->GetNextRecordNo(c.recNo)
                                          : file->GetPrevRecordNo(c.recNo);
      EXPECT_EQ(got, c.expected);
    }
    file->Close();
    fs_.DeleteFile(dir_.File16("Recept.vdbt"));
  }
}

// Fails every read of the file system once armed, after the first `allowed` ones.
class FailingReads : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  void Arm(int allowed) { FAllowed = allowed; }
  void Disarm() { FAllowed = -1; }
  int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) override {
    if (FAllowed == 0) return -1;
    if (FAllowed > 0) --FAllowed;
    return TkvFileSystemWrapper::FileRead(handle, pos, data, count);
  }

 private:
  int FAllowed = -1;
};

TEST_F(HeapRecordsTest, AFailedDeleteOrAppendLeavesTheTableAsItWas) {
  // Records of 3000 bytes straddle tiles, and the count lies in a tile of its own, so a
  // read can fail before the move and after it, when the gap must be put back.
  constexpr int kSize = 3000;
  constexpr int kCount = 20;
  struct Case {
    const char* label;
    int32_t deleted;  // 0: append instead
    std::vector<int> after;
    int reads;  // tiles the operation reads into an empty cache
  };
  std::vector<int> all;
  for (int n = 1; n <= kCount; ++n) all.push_back(n);
  std::vector<int> moved = all;
  moved[2] = kCount;
  moved.pop_back();
  std::vector<int> appended = all;
  appended.push_back(77);
  const Case cases[] = {
      // record 20 and record 3 span two tiles each, then the count's tile
      {"delete with a move", 3, moved, 5},
      {"delete of the last record", kCount, {all.begin(), all.end() - 1}, 1},
      // the last tile, which record 21 joins, then the count's tile
      {"append", 0, appended, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FailingReads failing(fs_);
    auto cryptor = Cryptor(emRijndael, u"kulcs");
    TVdbHeapDataFile file(manager_, failing, kClient, dir_.File16("Hibas.vdbt"));
    ASSERT_EQ(file.NewFile(6, *cryptor, RecordTable(kSize, u"ID")), 0);
    for (int n = 1; n <= kCount; ++n) {
      Record record = Filled(kSize, n);
      ASSERT_EQ(file.InsertRecord(record.data()), n);
    }
    ASSERT_EQ(file.Flush(), 0);
    int failures = 0;
    for (int allowed = 0;; ++allowed) {
      ASSERT_LT(allowed, 50);
      // Every tile leaves the cache, also the count's.
      file.Storage().Invalidate();
      failing.Arm(allowed);
      Record record = Filled(kSize, 77);
      TVdbRecordMove move;
      const int32_t result =
          c.deleted != 0 ? file.DeleteRecord(c.deleted, move) : file.InsertRecord(record.data());
      failing.Disarm();
      if (result >= 0) {
        EXPECT_EQ(Tags(file), c.after);
        break;
      }
      ++failures;
      EXPECT_FALSE(move.Moved());
      EXPECT_EQ(file.RecordCount(), kCount);
      EXPECT_EQ(Tags(file), all) << "after a failure at read " << allowed;
    }
    EXPECT_EQ(failures, c.reads);
    ASSERT_EQ(file.Flush(), 0);
    file.Close();
    fs_.DeleteFile(dir_.File16("Hibas.vdbt"));
  }
}

}  // namespace
}  // namespace vdb::testing
