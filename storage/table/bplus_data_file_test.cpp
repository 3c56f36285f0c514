/*
 * Tests TVdbBPlusDataFile through the TableFileTest fixture, whose helpers (BPlus, Cryptor,
 * RecordTable, Bytes, Patch, IntAt, Le) create files, cryptors and descriptions and read or
 * overwrite raw file bytes. Records come from Make, so each one's first four bytes are its id. The
 * tests check page 0 byte by byte, navigation by id, the codes that refuse bad changes, how the
 * page size follows the record size, and how damaged files are rejected. They also check that the
 * factory picks this store only for tables of the right shape, and that Undo restores the flushed
 * tree after injected read failures.
 */
#include "storage/table/bplus_data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/table/data_file_kind.h"
#include "storage/table/table_file_test_fixture.h"

namespace vdb::testing {
namespace {

using Record = std::vector<uint8_t>;

// A record with id `id` whose other bytes tell `tag`.
Record Make(int recordSize, int32_t id, int tag) {
  // Every byte first gets tag * 31 + i cut to 8 bits, so records with different tags differ all
  // along their length; for tag 1 the byte at index 10 is 41.
  Record record(static_cast<size_t>(recordSize));
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(tag * 31 + i);
  // The id is then written little-endian over bytes 0-3: id 7 gives 07 00 00 00, and -5 through
  // the uint32_t cast gives FB FF FF FF. A record shorter than 4 bytes takes only its first bytes
  // of the id.
  for (int i = 0; i < 4 && i < recordSize; ++i) {
    record[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
  }
  return record;
}

// NewTable keeps its cryptor in cryptor_, so the cryptor lives as long as the fixture instead of
// ending with the call.
class BPlusDataFileTest : public TableFileTest {
 protected:
  std::unique_ptr<TVdbBPlusDataFile> NewTable(int recordSize, TkvEncryptionMethod method = emNone,
                                              const std::string& name = "Fa.vdbt") {
    // Unencrypted tables get an empty password, the others "kulcs"; the tests reopen with
    // Cryptor(emNone, u"kulcs") and rely on the stored method being taken from the file.
    cryptor_ = Cryptor(method, method == emNone ? u"" : u"kulcs");
    auto file = BPlus(name);
    const int32_t result = file->NewFile(6, *cryptor_, RecordTable(recordSize));
    // EXPECT rather than ASSERT because the helper returns a value; the file is handed back even
    // when creation failed.
    EXPECT_EQ(result, 0) << kx::ToUtf8(file->LastErrorMessage());
    return file;
  }
  int32_t Insert(TVdbDataFile& file, int32_t id, int tag = 1) {
    // The record size comes from the file, so the record always matches the table it goes into.
    Record record = Make(file.RecordSize(), id, tag);
    return file.InsertRecord(record.data());
  }

  std::unique_ptr<TkvCryptor> cryptor_;
};

// Creates an encrypted table with one index name and next id 7, inserts record 7, flushes, and
// then reads page 0 and the leaf straight from the file's bytes.
TEST_F(BPlusDataFileTest, PageZeroHoldsTheHeaderAndTheTreeFollowsTheDescription) {
  auto file = BPlus();
  auto cryptor = Cryptor(emRijndael, u"kulcs");
  file->SetIndexNames({u"sys_Inr"});
  file->SetNextRecordId(7);
  ASSERT_EQ(file->NewFile(6, *cryptor, RecordTable(100)), 0);
  EXPECT_EQ(file->TreePageSize(), 4096);
  // With 4096-byte pages, a description ending at 16384 puts the first tree page at 16384 / 4096 =
  // 4.
  EXPECT_EQ(file->FirstTreePageNo(), 4);  // the description ends at 16384
  const Record record = Make(100, 7, 5);
  Record buffer = record;
  // InsertRecord answers the id taken from the record's first four bytes.
  ASSERT_EQ(file->InsertRecord(buffer.data()), 7);
  EXPECT_EQ(buffer, record);  // the caller's buffer is left plain
  ASSERT_EQ(file->Flush(), 0);
  // Four pages of header and description plus one leaf holding the single record: 5 * 4096 =
  // 20480.
  EXPECT_EQ(file->StorageSize(), 5 * 4096);
  file->Close();

  const std::vector<uint8_t> b = Bytes("Fa.vdbt");
  // 24576 bytes is 20480 rounded up to whole 8192-byte tiles, three of them.
  ASSERT_EQ(b.size(), 6u * 4096);  // whole tiles
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4),
            (std::vector<uint8_t>{0xE2, 0x5B, 0x31, 0x01}));
  EXPECT_EQ(IntAt(b, 4, 2), 6);
  EXPECT_EQ(IntAt(b, 6, 4), 7);
  EXPECT_EQ(b[10], 6);            // Rijndael
  // The tree header starts at byte 11; the values expected here are 5 pages, height 1, root at
  // page 4, no free page, page size 4096 and one item.
  EXPECT_EQ(IntAt(b, 11, 4), 5);  // tree: page count, height, root, free page, page size, items
  EXPECT_EQ(IntAt(b, 15, 2), 1);
  EXPECT_EQ(IntAt(b, 17, 4), 4);
  EXPECT_EQ(IntAt(b, 21, 4), 0);
  EXPECT_EQ(IntAt(b, 25, 4), 4096);
  EXPECT_EQ(IntAt(b, 29, 4), 1);
  EXPECT_EQ(IntAt(b, 33, 2), 1);  // index names
  EXPECT_EQ(IntAt(b, 35, 2), 7);
  EXPECT_EQ(b[37], 's');
  // The stored length is the padded length: 16384 - 4539 = 11845 bytes.
  EXPECT_EQ(IntAt(b, 4535, 4), 16384 - 4539);
  EXPECT_NE(b[4539 + 2 + 2 * 7], 'v');  // the description is encrypted
  // The leaf at page 4 holds the record: its id plain, the rest encrypted.
  const size_t item = 4 * 4096 + 8;
  EXPECT_EQ(IntAt(b, item, 4), 7);
  EXPECT_NE(std::vector<uint8_t>(b.begin() + item + 4, b.begin() + item + 100),
            std::vector<uint8_t>(record.begin() + 4, record.end()));

  auto reading = Cryptor(emNone, u"kulcs");
  TVdbTableDescription read;
  ASSERT_EQ(file->Open(false, false, *reading, read), 0) << kx::ToUtf8(file->LastErrorMessage());
  EXPECT_EQ(read, RecordTable(100));
  EXPECT_EQ(reading->EncryptionMethod(), emRijndael);
  EXPECT_EQ(file->IndexNames(), std::vector<std::u16string>{u"sys_Inr"});
  EXPECT_EQ(file->RecordIdPosition(), 0);
  ASSERT_EQ(file->ReadRecord(7, buffer.data()), 0);
  EXPECT_EQ(buffer, record);
  int32_t id = 0;
  // The next id written at creation, 7, is still what ObtainNewRecordId hands out.
  ASSERT_EQ(file->ObtainNewRecordId(id), 0);
  EXPECT_EQ(id, 7);
  file->Close();
  EXPECT_EQ(IntAt(Bytes("Fa.vdbt"), 6, 4), 7);  // unflushed: the file still says 7
  auto wrong = Cryptor(emNone, u"masik");
  // The same file opened with another password is refused as a bad key.
  EXPECT_EQ(file->Open(false, false, *wrong, read), kDataFileBadKey);
}

// Inserts ids out of order (7, 3, 5) and then checks each navigation call against the ids 3, 5 and
// 7.
TEST_F(BPlusDataFileTest, RecordsAreNumberedByTheirIdsInIdOrder) {
  auto file = NewTable(30);
  for (const int32_t id : {7, 3, 5}) ASSERT_EQ(Insert(*file, id), id);
  enum Op { kFirst, kLast, kNext, kPrev };
  struct Case {
    Op op;
    int32_t recNo;
    int32_t expected;
  };
  constexpr int32_t kNone = kDataFileRecordNotFound;
  // Next and previous search from recNo whether or not recNo is stored (4 gives 5, 6 gives 3's
  // neighbour 5, 100 gives 7). Next from 0 gives the first id, a negative recNo gives none, and
  // next from INT32_MAX ends cleanly.
  const Case cases[] = {
      {kFirst, 0, 3},    {kLast, 0, 7},
      {kNext, 3, 5},     {kNext, 5, 7},
      {kNext, 7, kNone}, {kNext, 0, 3},
      {kNext, 4, 5},     {kNext, -1, kNone},
      {kPrev, 5, 3},     {kPrev, 3, kNone},
      {kPrev, 6, 5},     {kPrev, 100, 7},
      {kPrev, 1, kNone}, {kNext, 2147483647, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " from " + std::to_string(c.recNo));
    const int32_t got = c.op == kFirst  ? file->GetFirstRecordNo()
                        : c.op == kLast ? file->GetLastRecordNo()
                        : c.op == kNext ? file->GetNextRecordNo(c.recNo)
                                        : file->GetPrevRecordNo(c.recNo);
    EXPECT_EQ(got, c.expected);
  }
}

// Each operation that should fail must leave the three records exactly as inserted.
TEST_F(BPlusDataFileTest, RecordOperationsRefuseWhatWouldBreakTheNumbering) {
  auto file = NewTable(30, emFast);
  for (const int32_t id : {7, 3, 5}) ASSERT_EQ(Insert(*file, id, id), id);
  Record buffer(30);
  struct Case {
    const char* label;
    int32_t result;
    int32_t expected;
  };
  Record other = Make(30, 6, 1);
  TVdbRecordMove moved{1, 1};
  // The operations run while the array is built, in the listed order, since a braced initializer
  // list is evaluated left to right; all of them must fail, so none changes what later ones see.
  const Case cases[] = {
      {"duplicate id", Insert(*file, 5, 9), -30},
      {"id 0", Insert(*file, 0), -43},
      {"negative id", Insert(*file, -5), -43},
      {"read of a missing id", file->ReadRecord(4, buffer.data()), kDataFileRecordNotFound},
      {"read of id 0", file->ReadRecord(0, buffer.data()), kDataFileRecordNotFound},
      {"rewrite changing the id", file->WriteRecord(5, other.data()), -157},
      {"rewrite of a missing id", file->WriteRecord(6, other.data()), kDataFileRecordNotFound},
      {"rewrite of record 0", file->WriteRecord(0, other.data()), kDataFileWriteError},
      {"delete of a missing id", file->DeleteRecord(4, moved), kDataFileRecordNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.result, c.expected);
  }
  EXPECT_EQ(file->RecordCount(), 3);
  for (const int32_t id : {3, 5, 7}) {
    ASSERT_EQ(file->ReadRecord(id, buffer.data()), 0);
    EXPECT_EQ(buffer, Make(30, id, id));
  }

  // A rewrite that keeps the id succeeds; afterwards the neighbours 3 and 7 keep their numbers
  // through the delete of 5.
  Record changed = Make(30, 5, 50);
  ASSERT_EQ(file->WriteRecord(5, changed.data()), 0);
  ASSERT_EQ(file->ReadRecord(5, buffer.data()), 0);
  EXPECT_EQ(buffer, changed);
  ASSERT_EQ(file->DeleteRecord(5, moved), 0);
  EXPECT_FALSE(moved.Moved());
  EXPECT_EQ(file->RecordMovedByDelete(3), 0);
  EXPECT_EQ(file->GetNextRecordNo(3), 7);
  EXPECT_EQ(file->RecordCount(), 2);

  ASSERT_EQ(file->Clear(), 0);
  EXPECT_EQ(file->RecordCount(), 0);
  EXPECT_EQ(file->GetFirstRecordNo(), kDataFileRecordNotFound);
  ASSERT_EQ(file->Flush(), 0);
  // After Clear and a flush only the four header and description pages remain, and a new insert
  // still works.
  EXPECT_EQ(Bytes("Fa.vdbt").size(), 4u * 4096);  // cut back to the description's pages
  EXPECT_EQ(Insert(*file, 3), 3);
}

// Each case gives the record size, the page size the tree should get, and the first tree page.
TEST_F(BPlusDataFileTest, ThePageSizeGrowsWithTheRecordSize) {
  const struct {
    int recordSize;
    int32_t pageSize;
    int64_t firstPage;
  } cases[] = {
      {4, 4096, 4},    {2039, 4096, 4},  {2040, 8192, 2},
      {4087, 8192, 2}, {4088, 16384, 1}, {16384, 65536, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recordSize);
    auto file = NewTable(c.recordSize, emBlowfish);
    EXPECT_EQ(file->TreePageSize(), c.pageSize);
    EXPECT_EQ(file->FirstTreePageNo(), c.firstPage);
    // Five records are written, flushed and reread after reopening read-only, so the page size
    // must be recovered from the file.
    for (int32_t id = 1; id <= 5; ++id) ASSERT_EQ(Insert(*file, id, id), id);
    ASSERT_EQ(file->Flush(), 0);
    file->Close();
    auto reading = Cryptor(emNone, u"kulcs");
    TVdbTableDescription read;
    ASSERT_EQ(file->Open(true, false, *reading, read), 0) << kx::ToUtf8(file->LastErrorMessage());
    EXPECT_EQ(file->TreePageSize(), c.pageSize);
    Record buffer(static_cast<size_t>(c.recordSize));
    for (int32_t id = 1; id <= 5; ++id) {
      ASSERT_EQ(file->ReadRecord(id, buffer.data()), 0);
      EXPECT_EQ(buffer, Make(c.recordSize, id, id));
    }
    // The file holds the tree's pages in whole tiles.
    EXPECT_EQ(static_cast<int64_t>(Bytes("Fa.vdbt").size()),
              (file->StorageSize() + 8191) / 8192 * 8192);
    file->Close();
    fs_.DeleteFile(dir_.File16("Fa.vdbt"));
  }
}

TEST_F(BPlusDataFileTest, NewFileRefusesTablesItCannotHold) {
  // noId gives the first column another type; idSecond moves the id column out of first place.
  TVdbTableDescription noId = RecordTable(30);
  noId.Columns[0].ColumnType = 16;
  TVdbTableDescription idSecond = Small();
  std::swap(idSecond.Columns[0], idSecond.Columns[1]);
  struct Case {
    const char* label;
    int level;
    TkvEncryptionMethod method;
    TVdbTableDescription description;
    int32_t expected;
  };
  const Case cases[] = {
      {"level 5", 5, emNone, RecordTable(30), -117},
      {"level 7", 7, emNone, RecordTable(30), kDataFileCorrupt},
      {"no record id", 6, emNone, noId, -64},
      {"record id not first", 6, emNone, idSecond, -64},
      {"record too large for any page", 6, emNone, RecordTable(32760), -59},
      {"classic encryption", 6, emClassic5, RecordTable(30), -117},
  };
  // Each refusal must leave the file closed and create nothing on disk.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto file = BPlus();
    auto cryptor = Cryptor(c.method, u"a;1");
    EXPECT_EQ(file->NewFile(c.level, *cryptor, c.description), c.expected);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_FALSE(fs_.FileExists(dir_.File16("Fa.vdbt")));
  }
  // A second NewFile on a name that already exists is refused with -72.
  NewTable(30)->Close();
  auto file = BPlus();
  auto cryptor = Cryptor();
  EXPECT_EQ(file->NewFile(6, *cryptor, RecordTable(30)), -72);
}

// Each case builds a fresh three-record table, flushes it, overwrites some bytes at a fixed
// offset, and expects Open to fail with the listed code and leave the file closed.
TEST_F(BPlusDataFileTest, DamagedFilesAreRefused) {
  struct Case {
    const char* label;
    int64_t offset;
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  const Case cases[] = {
      {"heap magic", 0, {0x64, 0xAA, 0x57, 0xFF}, kDataFileCorrupt},
      {"level 7", 4, Le(7, 2), kDataFileCorrupt},
      {"level 5", 4, Le(5, 2), kDataFileCorrupt},
      {"encryption without key", 10, {5}, kDataFileBadKey},
      {"tree page size 3000", 25, Le(3000, 4), kDataFileCorrupt},
      {"tree page size 128", 25, Le(128, 4), kDataFileCorrupt},
      {"root inside the description", 17, Le(2, 4), kDataFileCorrupt},
      {"page count beyond the file", 11, Le(400, 4), kDataFileCorrupt},
      {"negative item count", 29, Le(-1, 4), kDataFileCorrupt},
      {"description longer than the file", 4535, Le(0x7FFFFFFF, 4), kDataFileCorrupt},
      {"check string mark", 4539 + 2 + 2 * 24, {'x'}, kDataFileBadKey},
      // check string, password, collation, capacity, record size, id index, user types, count
      {"first column not a record id",
       4539 + 82 + 82 + 2 + 8 + 4 + 2 + 2 + 2,
       {16},
       kDataFileCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto created = NewTable(30);
    for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(Insert(*created, id), id);
    ASSERT_EQ(created->Flush(), 0);
    created->Close();
    Patch("Fa.vdbt", c.offset, c.bytes);
    auto file = BPlus();
    auto cryptor = Cryptor();
    TVdbTableDescription read;
    EXPECT_EQ(file->Open(false, false, *cryptor, read), c.expected)
        << kx::ToUtf8(file->LastErrorMessage());
    EXPECT_FALSE(file->IsOpen());
    fs_.DeleteFile(dir_.File16("Fa.vdbt"));
  }
  // A missing file is reported as -37.
  auto file = BPlus("nincs.vdbt");
  auto cryptor = Cryptor();
  TVdbTableDescription read;
  EXPECT_EQ(file->Open(false, false, *cryptor, read), -37);
}

// A damaged tree may hold an item twice or out of order; a walk over it must still end,
// with the damage reported, instead of being handed the record it started from again.
TEST_F(BPlusDataFileTest, WalksOverATreeWithAnItemStoredTwiceEnd) {
  // The table is unencrypted, so the record's plain bytes can be found in the file by searching
  // for the whole record.
  auto created = NewTable(30);
  for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(Insert(*created, id, id), id);
  ASSERT_EQ(created->Flush(), 0);
  created->Close();
  // The leaf's second item takes the third's id: the leaf holds 1, 3, 3.
  std::vector<uint8_t> bytes = Bytes("Fa.vdbt");
  const Record second = Make(30, 2, 2);
  const auto at = std::search(bytes.begin(), bytes.end(), second.begin(), second.end());
  ASSERT_NE(at, bytes.end());
  // Overwriting the id of the item found gives the leaf the ids 1, 3, 3.
  Patch("Fa.vdbt", at - bytes.begin(), Le(3, 4));

  auto file = BPlus();
  auto cryptor = Cryptor();
  TVdbTableDescription read;
  ASSERT_EQ(file->Open(false, false, *cryptor, read), 0);
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    int32_t steps = 0;
    int32_t recNo = forward ? file->GetFirstRecordNo() : file->GetLastRecordNo();
    int32_t previous = forward ? 0 : std::numeric_limits<int32_t>::max();
    // The step cap of 10 stops a walk that never ends; within it every answer must move strictly
    // past the previous id in the walk's direction.
    while (recNo > 0 && steps++ < 10) {
      EXPECT_TRUE(forward ? recNo > previous : recNo < previous);
      previous = recNo;
      recNo = forward ? file->GetNextRecordNo(recNo) : file->GetPrevRecordNo(recNo);
    }
    // Three ids at most can be visited before the walk must stop with not-found or corrupt.
    EXPECT_LE(steps, 3);
    EXPECT_TRUE(recNo == kDataFileRecordNotFound || recNo == kDataFileCorrupt) << recNo;
  }
  // Going back from the second 3 would land on the first 3, an id not below 3, so the damage is
  // reported.
  EXPECT_EQ(file->GetPrevRecordNo(3), kDataFileCorrupt);
}

// A leaf out of id order still answers searches, but a change shifts its records, and the
// binary search then passes by some of them (here the new record 7 and record 6): a change
// is refused instead, and every record that could be read before still can.
TEST_F(BPlusDataFileTest, ChangesToALeafOutOfIdOrderAreRefusedAndLoseNothing) {
  constexpr int kSize = 30;
  const std::vector<int32_t> kept = {1, 2, 3, 4, 6};
  auto created = NewTable(kSize);
  for (int32_t id = 1; id <= 6; ++id) ASSERT_EQ(Insert(*created, id, id), id);
  ASSERT_EQ(created->Flush(), 0);
  created->Close();
  // Record 5 takes a far larger id: the leaf holds 1, 2, 3, 4, 65018, 6.
  std::vector<uint8_t> bytes = Bytes("Fa.vdbt");
  const Record fifth = Make(kSize, 5, 5);
  // As before, the unencrypted record is located by its plain bytes and given a larger id, leaving
  // its leaf out of id order.
  const auto at = std::search(bytes.begin(), bytes.end(), fifth.begin(), fifth.end());
  ASSERT_NE(at, bytes.end());
  Patch("Fa.vdbt", at - bytes.begin(), Le(65018, 4));

  enum Op { kInsert, kDelete, kRewrite };
  // Each change starts from a fresh Open of the same patched file.
  for (const Op op : {kInsert, kDelete, kRewrite}) {
    SCOPED_TRACE(op);
    auto file = BPlus();
    auto cryptor = Cryptor();
    TVdbTableDescription read;
    ASSERT_EQ(file->Open(false, false, *cryptor, read), 0);
    // The insert uses the new id 7; the rewrite targets record 2, with tag 9 so its content
    // differs.
    Record record = Make(kSize, op == kInsert ? 7 : 2, 9);
    TVdbRecordMove moved;
    const int32_t result = op == kInsert   ? file->InsertRecord(record.data())
                           : op == kDelete ? file->DeleteRecord(1, moved)
                                           : file->WriteRecord(2, record.data());
    EXPECT_EQ(result, kDataFileCorrupt);
    EXPECT_NE(file->LastErrorMessage().find(u"out of order"), std::u16string::npos);
    // The count stays 6 and every record reachable before the refusal still reads back unchanged.
    EXPECT_EQ(file->RecordCount(), 6);
    for (const int32_t id : kept) {
      ASSERT_EQ(file->ReadRecord(id, record.data()), 0) << id;
      EXPECT_EQ(record, Make(kSize, id, id)) << id;
    }
    EXPECT_EQ(file->ReadRecord(7, record.data()), kDataFileRecordNotFound);
    file->Close();
  }
}

TEST_F(BPlusDataFileTest, ATableOfTheRightShapeGetsTheTreeStore) {
  struct Case {
    const char* label;
    int level;
    TVdbTableDescription description;
    bool bPlus;
  };
  // Only a level-6 table whose first column is the expected id column and whose records fit takes
  // the tree store; the rest get another store.
  const Case cases[] = {
      {"_XXX first at level 6", 6, RecordTable(60, u"_xxx"), true},
      {"_XXX first at level 5", 5, RecordTable(60), false},
      {"another id name", 6, RecordTable(60, u"ID"), false},
      {"records over 16384 bytes", 6, RecordTable(16385), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<TVdbDataFile> file = MakeDataFileForNewTable(
        c.level, c.description, manager_, fs_, kClient, dir_.File16("T.vdbt"));
    EXPECT_EQ(dynamic_cast<TVdbBPlusDataFile*>(file.get()) != nullptr, c.bPlus);
    auto cryptor = Cryptor();
    ASSERT_EQ(file->NewFile(c.level, *cryptor, c.description), 0);
    EXPECT_EQ(file->CanDelete(), c.bPlus);
    Record record = Make(file->RecordSize(), 9, 1);
    // The tree store numbers the record by its id, 9; the other store answers record number 1.
    ASSERT_EQ(file->InsertRecord(record.data()), c.bPlus ? 9 : 1);
    ASSERT_EQ(file->Flush(), 0);
    file->Close();

    std::unique_ptr<TVdbDataFile> opened;
    // Reopening through the factory must pick the same kind of store from the file itself.
    ASSERT_EQ(
        MakeDataFileForExistingFile(manager_, fs_, kClient, dir_.File16("T.vdbt"), false, opened),
        0);
    EXPECT_EQ(dynamic_cast<TVdbBPlusDataFile*>(opened.get()) != nullptr, c.bPlus);
    TVdbTableDescription read;
    ASSERT_EQ(opened->Open(false, false, *cryptor, read), 0);
    EXPECT_EQ(read.Columns.size(), c.description.Columns.size());
    EXPECT_EQ(opened->RecordCount(), 1);
    opened->Close();
    fs_.DeleteFile(dir_.File16("T.vdbt"));
  }
  // For a missing file the factory answers -37 and leaves the result empty.
  std::unique_ptr<TVdbDataFile> none;
  EXPECT_EQ(
      MakeDataFileForExistingFile(manager_, fs_, kClient, dir_.File16("nincs.vdbt"), false, none),
      -37);
  EXPECT_EQ(none, nullptr);
}

// Fails every read once armed, after the first `allowed` ones.
class FailingReads : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  // allowed reads pass and every later one fails; -1, the default, turns failures off.
  void Arm(int allowed) { FAllowed = allowed; }
  void Disarm() { FAllowed = -1; }
  int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) override {
    // At zero the read is answered with -1 and never reaches the wrapped file system.
    if (FAllowed == 0) return -1;
    if (FAllowed > 0) --FAllowed;
    return TkvFileSystemWrapper::FileRead(handle, pos, data, count);
  }

 private:
  int FAllowed = -1;
};

TEST_F(BPlusDataFileTest, AfterAFailedChangeUndoRestoresTheFlushedTree) {
  // Two records a leaf, so every change splits or merges pages along a path of 3 levels.
  constexpr int kSize = 2039;
  enum Op { kInsert, kDelete, kRewrite };
  for (const Op op : {kInsert, kDelete, kRewrite}) {
    SCOPED_TRACE(op);
    FailingReads failing(fs_);
    auto cryptor = Cryptor(emFast, u"kulcs");
    TVdbBPlusDataFile file(manager_, failing, kClient, dir_.File16("Hibas.vdbt"));
    ASSERT_EQ(file.NewFile(6, *cryptor, RecordTable(kSize)), 0);
    std::map<int32_t, Record> model;
    // 400 records with even ids 2..800 build a multi-level tree; 401 then falls between 400 and
    // 402.
    for (int32_t id = 2; id <= 800; id += 2) {
      model[id] = Make(kSize, id, id % 200);
      Record record = model[id];
      ASSERT_EQ(file.InsertRecord(record.data()), id);
    }
    ASSERT_EQ(file.Flush(), 0);
    std::map<int32_t, Record> after = model;
    Record changed = Make(kSize, 400, 7);
    if (op == kInsert) after[401] = Make(kSize, 401, 3);
    if (op == kDelete) after.erase(400);
    if (op == kRewrite) after[400] = changed;

    // Walks the file in id order and checks the count, each id and each record's bytes against the
    // map.
    auto check = [&](const std::map<int32_t, Record>& expected) {
      EXPECT_EQ(file.RecordCount(), static_cast<int32_t>(expected.size()));
      Record buffer(kSize);
      auto it = expected.begin();
      for (int32_t id = file.GetFirstRecordNo(); id > 0; id = file.GetNextRecordNo(id), ++it) {
        ASSERT_NE(it, expected.end());
        ASSERT_EQ(id, it->first);
        ASSERT_EQ(file.ReadRecord(id, buffer.data()), 0);
        ASSERT_EQ(buffer, it->second);
      }
      EXPECT_EQ(it, expected.end());
    };
    int failures = 0;
    // Each try lets one more read succeed before failures start, until the change gets through.
    // The cap of 50 ends the test should it never succeed.
    for (int allowed = 0;; ++allowed) {
      ASSERT_LT(allowed, 50);
      // Invalidate drops the loaded pages, so the change must read its pages from the file and
      // meets the armed failures.
      ASSERT_EQ(file.Invalidate(), 0);
      failing.Arm(allowed);
      Record record = op == kRewrite ? changed : Make(kSize, 401, 3);
      TVdbRecordMove moved;
      const int32_t result = op == kInsert   ? file.InsertRecord(record.data())
                             : op == kDelete ? file.DeleteRecord(400, moved)
                                             : file.WriteRecord(400, record.data());
      failing.Disarm();
      if (result >= 0) {
        check(after);
        break;
      }
      ++failures;
      // A failed read during a change is answered as kDataFileWriteError; Undo must then bring
      // back exactly the flushed records.
      EXPECT_EQ(result, kDataFileWriteError);
      ASSERT_EQ(file.Undo(), 0);
      check(model);
    }
    // At least two tries must fail, so failures at more than one point of the change are covered.
    EXPECT_GE(failures, 2);
    ASSERT_EQ(file.Flush(), 0);
    file.Close();
    fs_.DeleteFile(dir_.File16("Hibas.vdbt"));
  }
}

}  // namespace
}  // namespace vdb::testing
