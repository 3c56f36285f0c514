/*
 * Exercises TVdbRedoLog against real files in a temporary directory. A sample log of an insert, an
 * update with two blobs and a delete is written, checked byte by byte and walked backwards.
 * Damaged copies and hand-built logs must then raise read error 2 instead of yielding wrong
 * actions. Other tests cover truncation by NewFile, repeated Erase, foreign files refused by Open,
 * and write failures raising EVdbEngine.
 */
#include "storage/locks/redo_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/fs/os_file_system.h"

namespace vdb {
namespace {

constexpr int32_t kRecordSize = 6;

class RedoLogTest : public ::testing::Test {
 protected:
  TVdbRedoLog MakeLog(int32_t recordSize = kRecordSize) {
    // The log cannot be copied, so returning it by value relies on guaranteed elision of the
    // returned prvalue.
    return TVdbRedoLog(fs_, dir_.File16("Recept"), 6, false, recordSize);
  }

  // A log of an insert, an update with two blobs and a delete.
  void WriteSampleLog() {
    TVdbRedoLog log = MakeLog();
    log.NewFile();
    log.LogInsert(11);
    // The writer drops the column-0 blob, which is why the walk later finds only two blobs.
    log.LogUpdate(4, updated_,
                  {{2, false, std::string("a\0c", 3), {}},
                   {3, true, {}, u"Ősi"},
                   {0, false, "not written", {}}});
    log.LogDelete(7, deleted_, {});
    log.Close();
  }

  // The engine error code of a walk over the whole log; 0 when it ends normally.
  int WalkError() {
    TVdbRedoLog log = MakeLog();
    // -1 marks a log that did not open, kept apart from the engine codes 2 and 3.
    if (log.Open() != 0) return -1;
    try {
      while (log.ReadPriorAction()) {
      }
    } catch (const EVdbEngine& e) {
      return e.Code();
    }
    return 0;
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_{dir_.Dir16()};
  std::vector<uint8_t> updated_{1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> deleted_{9, 8, 7, 6, 5, 4};
};

TEST_F(RedoLogTest, WalksBackFromTheLastAction) {
  WriteSampleLog();
  const std::vector<uint8_t> bytes = dir_.ReadBytes("Recept.vdbr");
  ASSERT_GE(bytes.size(), 21u);
  EXPECT_EQ(LoadLE32(&bytes[0]), 0xE0D0C0B0u);
  EXPECT_EQ(LoadLE32(&bytes[4]), 0u);
  // After the 8-byte header, the insert entry holds its kind at 8, the record number at 9 and a
  // trailer of 5 at 13, since an insert has no body.
  EXPECT_EQ(bytes[8], takInsert);
  EXPECT_EQ(LoadLE32(&bytes[9]), 11u);
  EXPECT_EQ(LoadLE32(&bytes[13]), 5u);  // trailer

  TVdbRedoLog log = MakeLog();
  ASSERT_EQ(log.Open(), 0);
  ASSERT_TRUE(log.ReadPriorAction());
  EXPECT_EQ(log.LastActionKind(), takDelete);
  EXPECT_EQ(log.LastActionRecordNo(), 7);
  EXPECT_EQ(log.LastActionRecBuffer(), deleted_);
  EXPECT_TRUE(log.LastActionBlobs().empty());

  ASSERT_TRUE(log.ReadPriorAction());
  EXPECT_EQ(log.LastActionKind(), takUpdate);
  EXPECT_EQ(log.LastActionRecordNo(), 4);
  EXPECT_EQ(log.LastActionRecBuffer(), updated_);
  const auto& blobs = log.LastActionBlobs();
  ASSERT_EQ(blobs.size(), 2u);
  EXPECT_EQ(blobs.at(2).Bytes, std::string("a\0c", 3));
  EXPECT_FALSE(blobs.at(2).Wide);
  EXPECT_EQ(blobs.at(3).Text, u"Ősi");
  EXPECT_TRUE(blobs.at(3).Wide);

  ASSERT_TRUE(log.ReadPriorAction());
  EXPECT_EQ(log.LastActionKind(), takInsert);
  EXPECT_EQ(log.LastActionRecordNo(), 11);
  EXPECT_TRUE(log.LastActionBlobs().empty());
  // At the header the walk stops and keeps stopping, because FPosition stays at the first action.
  EXPECT_FALSE(log.ReadPriorAction());
  EXPECT_FALSE(log.ReadPriorAction());
}

TEST_F(RedoLogTest, NewFileStartsOverAndEraseRemovesIt) {
  WriteSampleLog();
  TVdbRedoLog log = MakeLog();
  log.NewFile();
  log.LogInsert(1);
  log.Close();
  // A header of 8 plus one 9-byte insert shows that NewFile truncated the earlier sample log.
  EXPECT_EQ(dir_.ReadBytes("Recept.vdbr").size(), 8u + 9u);
  log.Erase();
  EXPECT_FALSE(dir_.Exists("Recept.vdbr"));
  log.Erase();  // nothing left to erase is no failure
  // Erase deleted the file, so there is nothing left to open.
  EXPECT_EQ(log.Open(), -1);
}

TEST_F(RedoLogTest, ForeignFileDoesNotOpen) {
  const std::vector<std::vector<uint8_t>> contents = {
      {},
      {0xB0, 0xC0, 0xD0},
      {0xB1, 0xC0, 0xD0, 0xE0, 0, 0, 0, 0},
  };
  // An empty file, one shorter than the header and one whose first magic byte differs must all
  // give -1.
  for (const auto& bytes : contents) {
    dir_.WriteBytes("Recept.vdbr", bytes);
    TVdbRedoLog log = MakeLog();
    EXPECT_EQ(log.Open(), -1) << bytes.size();
  }
}

TEST_F(RedoLogTest, DamagedLogRaisesInsteadOfReadingWild) {
  WriteSampleLog();
  const std::vector<uint8_t> good = dir_.ReadBytes("Recept.vdbr");
  const size_t end = good.size();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each case either damages the end of the good log or replaces everything after the header with
  // one hand-built entry whose one-byte body gives a trailer of 6. In the header case the start
  // lands at 6, below the 8-byte header, and the unknown kind overwrites the first byte of the
  // 15-byte delete entry.
  const Case cases[] = {
      {"cut by one byte", [](auto& b) { b.pop_back(); }},
      {"trailer past the start", [&](auto& b) { StoreLE32(&b[end - 4], 0x7FFFFFF0); }},
      {"trailer into the header", [&](auto& b) { StoreLE32(&b[end - 4], end - 4 - 6); }},
      {"trailer shorter than an entry", [&](auto& b) { StoreLE32(&b[end - 4], 3); }},
      {"negative trailer", [&](auto& b) { StoreLE32(&b[end - 4], 0x80000000); }},
      {"unknown kind", [&](auto& b) { b[end - 4 - 11] = 9; }},
      {"insert with a body",
       [](auto& b) {
         b.resize(8);
         b.insert(b.end(), {0, 1, 0, 0, 0, 0xAA, 6, 0, 0, 0});
       }},
      {"blob without its action",
       [](auto& b) {
         b.resize(8);
         b.insert(b.end(), {3, 1, 0, 0, 0, 0xAA, 6, 0, 0, 0});
       }},
      {"odd wide memo",
       [](auto& b) {
         b.resize(8);
         b.insert(b.end(), {4, 1, 0, 0, 0, 0xAA, 6, 0, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    dir_.WriteBytes("Recept.vdbr", bytes);
    // Every damage must surface as read error 2 from the walk, with no other code and no normal
    // end.
    EXPECT_EQ(WalkError(), 2) << c.name;
  }

  // A record of another size than the log was written with.
  dir_.WriteBytes("Recept.vdbr", good);
  // With a record size one byte larger, the delete's 6-byte body fails the size check on the first
  // step back.
  TVdbRedoLog log = MakeLog(kRecordSize + 1);
  ASSERT_EQ(log.Open(), 0);
  EXPECT_THROW(log.ReadPriorAction(), EVdbEngine);
}

// Logs that once gave back a blob for a column no table has, which a rollback would write
// into the column its low 16 bits name: each is a delete followed by one blob entry.
TEST_F(RedoLogTest, BlobOfNoColumnIsDamage) {
  const std::vector<uint8_t> logWithDelete = {0xB0, 0xC0, 0xD0, 0xE0, 0x0B, 0, 0, 0,  2, 1, 0, 0,
                                              0,    0,    0,    0,    0x1A, 5, 6, 11, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
  };
  const Case cases[] = {
      {"wide memo of column -855638013",
       {4, 3, 0, 0, 0xCD, 0x50, 1, 0x73, 0, 0x69, 6, 11, 0, 0, 0}},
      {"blob of column 0", {3, 0, 0, 0, 0, 0x41, 6, 0, 0, 0}},
      {"blob of column 65538", {3, 2, 0, 1, 0, 0x41, 6, 0, 0, 0}},
  };
  // The delete must never be handed back with a blob whose column lies outside 1 to 32767, so each
  // walk must raise 2.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = logWithDelete;
    bytes.insert(bytes.end(), c.blob.begin(), c.blob.end());
    dir_.WriteBytes("Recept.vdbr", bytes);
    EXPECT_EQ(WalkError(), 2) << c.name;
  }
}

TEST_F(RedoLogTest, WriteFailuresRaise) {
  TVdbRedoLog log(fs_, dir_.File16("missing/Recept"), 6, false, kRecordSize);
  // The directory does not exist, so the file cannot be created, and logging into the unopened
  // file then raises as well.
  EXPECT_THROW(log.NewFile(), EVdbEngine);
  EXPECT_THROW(log.LogInsert(1), EVdbEngine);
  TVdbRedoLog good = MakeLog();
  good.NewFile();
  // A buffer one byte short of the record size raises before any bytes are written.
  EXPECT_THROW(good.LogUpdate(1, std::vector<uint8_t>(kRecordSize - 1), {}), EVdbEngine);
}

}  // namespace
}  // namespace vdb
