/*
 * Exercises the heap data file through the TableFileTest helpers: tables are created at a level
 * with an encryption method, reopened with a cryptor, and their descriptions compared with what
 * was written. Other cases read header fields at fixed byte offsets or patch single bytes and
 * expect a given error. The rest covers refusals in NewFile, cleanup after failed writes,
 * record-id bookkeeping, index names, record storage with its file size, and how the first word of
 * a file selects the heap or B+ record store.
 */
#include "storage/table/heap_data_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/table/data_file_kind.h"
#include "storage/table/table_file_test_fixture.h"

namespace vdb::testing {
namespace {

using HeapDataFileTest = TableFileTest;

// One encryption method with the key a table is created under; plainDescription says whether the
// check string's mark byte stays readable in the written file.
struct MethodCase {
  const char* label;
  TkvEncryptionMethod method;
  std::u16string key;
  bool plainDescription;  // the check string can be read on disk
};

// Only none and protection leave the description readable; fast, blowfish and rijndael encrypt it.
const MethodCase kMethods[] = {
    {"none", emNone, u"", true},
    {"protection", emProtection, u"Titkos-jelszo-42", true},
    {"fast", emFast, u"kulcs", false},
    {"blowfish", emBlowfish, u"kulcs", false},
    {"rijndael", emRijndael, u"kulcs", false},
};

TEST_F(HeapDataFileTest, EveryColumnTypeReadsBackAtLevels5And6WithEachMethod) {
  for (const int level : {5, 6}) {
    for (const MethodCase& m : kMethods) {
      SCOPED_TRACE(std::string(m.label) + " at level " + std::to_string(level));
      TVdbTableDescription written = EveryColumnType();
      // Level 5 cannot store user types (NewFile refuses them with 117 "User types"), so they are
      // removed before creating.
      if (level == 5) written.UserTypes.clear();
      const std::string name = std::string(m.label) + std::to_string(level) + ".vdbt";
      ASSERT_EQ(Create(name, level, written, m.method, m.key), 0);

      auto file = Heap(name);
      // The cryptor starts as emNone with the key; Open takes the method from the file, which the
      // check on EncryptionMethod below confirms.
      auto cryptor = Cryptor(emNone, m.key);
      TVdbTableDescription read;
      ASSERT_EQ(file->Open(true, false, *cryptor, read), 0) << kx::ToUtf8(file->LastErrorMessage());
      EXPECT_EQ(read, written);
      EXPECT_EQ(file->Version(), level);
      EXPECT_EQ(cryptor->EncryptionMethod(), m.method);
      EXPECT_EQ(file->RecordSize(), written.RecordSize());
      // The record-id column's expected byte offset in the record, written as a sum of nine sizes:
      // 70.
      EXPECT_EQ(file->RecordIdPosition(), 2 + 43 + 3 + 9 + 2 + 2 + 4 + 4 + 1);
      // Records start on an 8192-byte boundary.
      EXPECT_EQ(file->RecordsStart() % 8192, 0);
      file->Close();

      const std::vector<uint8_t> bytes = Bytes(name);
      // 4529 holds the check string's length and its units start at 4531; unit 7's low byte is the
      // 'v' mark, so 4545 is readable only when the description is stored plain.
      EXPECT_EQ(bytes.at(4529 + 2 + 2 * 7) == 'v', m.plainDescription);
      if (m.method == emProtection) {
        // "Titkos-jel" reversed and complemented: in 16 bits at level 6, in 8 bits at level 5
        const uint16_t first =
            level == 6 ? static_cast<uint16_t>(~u'l') : static_cast<uint8_t>(~'l');
        // At level 5 the complement is taken in 8 bits, so the 16-bit read must show 0 in the high
        // byte.
        EXPECT_EQ(static_cast<uint16_t>(IntAt(bytes, 4613, 2)), first);
      }
      // Every method that uses a key, protection included, must refuse both a different key and an
      // empty one.
      if (m.method != emNone) {
        EXPECT_EQ(OpenWith(name, u"masik"), kDataFileBadKey);
        EXPECT_EQ(OpenWith(name, u""), kDataFileBadKey);
      }
    }
  }
}

TEST_F(HeapDataFileTest, SmallLevel6TableHasItsHeaderFieldsAtTheirOffsets) {
  auto file = Heap("Recept.vdbt");
  auto cryptor = Cryptor(emProtection, u"titok");
  // Index names and the next record id are set before NewFile so that the header is written with
  // them.
  file->SetIndexNames({u"sys_Inr", u"NEV"});
  file->SetNextRecordId(7);
  ASSERT_EQ(file->NewFile(6, *cryptor, Small()), 0);
  // 46 bytes is the record size of Small().
  std::vector<uint8_t> record(46, 0);
  record[0] = 7;
  // InsertRecord returns the new record's number.
  ASSERT_EQ(file->InsertRecord(record.data()), 1);
  ASSERT_EQ(file->Flush(), 0);
  file->Close();

  const std::vector<uint8_t> b = Bytes("Recept.vdbt");
  // A 16384-byte header plus one 8192-byte tile for the single record.
  ASSERT_EQ(b.size(), 24576u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4),
            (std::vector<uint8_t>{0x64, 0xAA, 0x57, 0xFF}));
  // The level as 16 bits, right after the four magic bytes.
  EXPECT_EQ(IntAt(b, 4, 2), 6);
  EXPECT_EQ(b[6], 2);  // protection
  // The record count is at 7 and the next record id at 15, each 4 bytes.
  EXPECT_EQ(IntAt(b, 7, 4), 1);
  EXPECT_EQ(IntAt(b, 15, 4), 7);
  // The index-name area starts at 23 with its count; entry 0 at 25 holds the 7 units of "sys_Inr"
  // from 27.
  EXPECT_EQ(IntAt(b, 23, 2), 2);
  EXPECT_EQ(IntAt(b, 25, 2), 7);
  EXPECT_EQ(b[27], 's');
  // Entry 1 begins 90 bytes on, the wide entry size, and holds the 3 units of "NEV".
  EXPECT_EQ(IntAt(b, 25 + 90, 2), 3);
  EXPECT_EQ(b[25 + 92], 'N');
  // After the 4502-byte name area (23 + 2 + 4500 = 4525) comes the description's length, which
  // runs up to the records at 16384: 16384 - 4529 = 11855.
  EXPECT_EQ(IntAt(b, 4525, 4), 16384 - 4529);
  // the description: check string with its three marks, the password field of 40 units
  // holding "titok" reversed and complemented
  EXPECT_EQ(IntAt(b, 4529, 2), 40);
  EXPECT_EQ(b[4531 + 2 * 7], 'v');
  EXPECT_EQ(b[4531 + 2 * 24], 'd');
  EXPECT_EQ(b[4531 + 2 * 37], 'b');
  // The password field's length follows the 40 check units: 4531 + 80 = 4611.
  EXPECT_EQ(IntAt(b, 4611, 2), 40);
  // Reversed, "titok" starts with 'k'; after its 5 units the field is zero.
  EXPECT_EQ(static_cast<uint16_t>(IntAt(b, 4613, 2)), static_cast<uint16_t>(~u'k'));
  EXPECT_EQ(IntAt(b, 4613 + 2 * 5, 2), 0);
  EXPECT_EQ(IntAt(b, kSmallColumnCountAt, 2), 2);
  // The first record's first byte sits where records start.
  EXPECT_EQ(b[16384], 7);

  TVdbTableDescription read;
  EXPECT_EQ(OpenWith("Recept.vdbt", u"titok", &read), 0);
  EXPECT_EQ(read, Small());
}

// Each case creates a fresh level-6 file, overwrites bytes at one offset, and expects Open to fail
// with the code, keep LastError as its opposite sign, and leave the file closed.
TEST_F(HeapDataFileTest, DamagedFilesAreRefusedWithTheirError) {
  struct Case {
    const char* label;
    int64_t offset;
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  // A changed magic reads as an old version rather than corruption; level 1 is also old, while 0
  // and 7 are corrupt. "Index name of 45 characters" writes count 1 and a first length of 45, one
  // above the 44 an entry holds.
  const Case cases[] = {
      {"wrong magic", 0, {0x65}, kDataFileOldVersion},
      {"level 1", 4, Le(1, 2), kDataFileOldVersion},
      {"level 7", 4, Le(7, 2), kDataFileCorrupt},
      {"level 0", 4, Le(0, 2), kDataFileCorrupt},
      {"negative record count", 7, Le(-1, 4), kDataFileCorrupt},
      {"51 index names", 23, Le(51, 2), kDataFileCorrupt},
      {"index name of 45 characters", 23, {1, 0, 45, 0}, kDataFileCorrupt},
      {"description longer than the file", 4525, Le(0x7FFFFFFF, 4), kDataFileCorrupt},
      {"negative description length", 4525, Le(-5, 4), kDataFileCorrupt},
      {"description cut short", 4525, Le(200, 4), kDataFileCorrupt},
      {"check string of 39", 4529, Le(39, 2), kDataFileBadKey},
      {"check string mark", 4531 + 2 * 24, {'x'}, kDataFileBadKey},
      {"password field", 4613, {0x41}, kDataFileBadKey},
      {"capacity 0", kSmallCapacityAt, Le(0, 4), kDataFileCorrupt},
      {"record size not the column sum", kSmallRecordSizeAt, Le(47, 2), kDataFileCorrupt},
      {"1001 columns", kSmallColumnCountAt, Le(1001, 2), kDataFileCorrupt},
      {"0 columns", kSmallColumnCountAt, Le(0, 2), kDataFileCorrupt},
      {"name longer than the description", kSmallColumnCountAt + 3, Le(0xFFFF, 2),
       kDataFileCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The file is deleted after each case so the next Create starts fresh.
    ASSERT_EQ(Create("t.vdbt", 6, Small()), 0);
    Patch("t.vdbt", c.offset, c.bytes);
    auto file = Heap("t.vdbt");
    auto cryptor = Cryptor();
    TVdbTableDescription read;
    EXPECT_EQ(file->Open(false, false, *cryptor, read), c.expected);
    EXPECT_EQ(file->LastError(), -c.expected);
    EXPECT_FALSE(file->IsOpen());
    fs_.DeleteFile(dir_.File16("t.vdbt"));
  }
}

// An empty file is a read error, two matching magic bytes an old version, and a full magic with
// level 6 but nothing more corrupt; a missing file gives -37.
TEST_F(HeapDataFileTest, FilesTooShortForAHeaderAreRefused) {
  const struct {
    std::vector<uint8_t> bytes;
    int32_t expected;
  } cases[] = {
      {{}, kDataFileReadError},
      {{0x64, 0xAA}, kDataFileOldVersion},
      {{0x64, 0xAA, 0x57, 0xFF, 6, 0}, kDataFileCorrupt},
  };
  for (const auto& c : cases) {
    WriteFile("short.vdbt", c.bytes);
    EXPECT_EQ(OpenWith("short.vdbt", u""), c.expected);
  }
  EXPECT_EQ(OpenWith("missing.vdbt", u""), -37);
}

// Every refused NewFile must leave the file closed and create nothing on disk; a file that already
// exists is refused with -72 and left byte for byte as it was.
TEST_F(HeapDataFileTest, NewFileRefusesWhatTheLevelOrTheFileCannotTake) {
  TVdbTableDescription noColumns = Small();
  noColumns.Columns.clear();
  TVdbTableDescription tooMany = Small();
  tooMany.Columns.resize(1001, Column(2, u"X", 2));
  TVdbTableDescription noCapacity = Small();
  noCapacity.Capacity = 0;
  TVdbTableDescription idIndexWithoutId = Small();
  idIndexWithoutId.Columns.erase(idIndexWithoutId.Columns.begin());
  idIndexWithoutId.RecordIdIndexSpec = u"NEV";
  TVdbTableDescription tooLongName = Small();
  tooLongName.Columns[1].Name = std::u16string(70000, u'a');
  struct Case {
    const char* label;
    int level;
    TkvEncryptionMethod method;
    std::u16string key;
    TVdbTableDescription description;
    int32_t expected;
    const char16_t* words;
  };
  // Classic encryption is refused at levels 6 and 4 and fast at level 3 (117 with the feature's
  // words); an empty key, or a classic key without the ";number" part, gives -186. Level 7 is
  // corrupt while level 1 is unsupported. A name of 70000 units gives -49.
  const Case cases[] = {
      {"classic at level 6", 6, emClassic5, u"a;1", Small(), -117, u"Classic encryption"},
      {"classic at level 4", 4, emClassic1, u"a;1", Small(), -117, u"Classic encryption"},
      {"fast at level 3", 3, emFast, u"k", Small(), -117, u"Strong encryption"},
      {"no key", 6, emBlowfish, u"", Small(), -186, nullptr},
      {"classic key without number", 3, emClassic1, u"abc", Small(), -186, nullptr},
      {"level 1", 1, emNone, u"", Small(), -117, u"Table level 1"},
      {"level 7", 7, emNone, u"", Small(), kDataFileCorrupt, nullptr},
      {"no columns", 6, emNone, u"", noColumns, -59, nullptr},
      {"1001 columns", 6, emNone, u"", tooMany, -59, nullptr},
      {"capacity 0", 6, emNone, u"", noCapacity, -49, nullptr},
      {"id index without id", 6, emNone, u"", idIndexWithoutId, -64, nullptr},
      {"user types at level 5", 5, emNone, u"", EveryColumnType(), -117, u"User types"},
      {"name too long", 6, emNone, u"", tooLongName, -49, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto file = Heap("new.vdbt");
    auto cryptor = Cryptor(c.method, c.key);
    EXPECT_EQ(file->NewFile(c.level, *cryptor, c.description), c.expected);
    if (c.words != nullptr) {
      EXPECT_NE(file->LastErrorMessage().find(c.words), std::u16string::npos);
    }
    EXPECT_FALSE(file->IsOpen());
    EXPECT_FALSE(fs_.FileExists(dir_.File16("new.vdbt")));
  }

  ASSERT_EQ(Create("Recept.vdbt", 6, Small()), 0);
  const std::vector<uint8_t> before = Bytes("Recept.vdbt");
  auto file = Heap("Recept.vdbt");
  auto cryptor = Cryptor();
  EXPECT_EQ(file->NewFile(6, *cryptor, Small()), -72);
  EXPECT_NE(file->LastErrorMessage().find(u"Recept.vdbt"), std::u16string::npos);
  EXPECT_EQ(Bytes("Recept.vdbt"), before);
}

// Fails every write after the first `allowed` ones.
class FailingWrites : public TkvFileSystemWrapper {
 public:
  // allowed is how many writes pass before every later one fails.
  FailingWrites(TkvFileSystem& target, int allowed)
      : TkvFileSystemWrapper(target), FAllowed(allowed) {}
  int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) override {
    // Post-decrement: with 0 the first write already returns 0 bytes written; with 1 the second
    // does.
    if (FAllowed-- <= 0) return 0;
    return TkvFileSystemWrapper::FileWrite(handle, pos, data, count);
  }

 private:
  int FAllowed;
};

// Whether the first or the second write fails, NewFile reports a write error naming the file,
// stays closed and removes what it made.
TEST_F(HeapDataFileTest, AFailedCreationLeavesNoFileBehind) {
  for (const int allowed : {0, 1}) {
    FailingWrites failing(fs_, allowed);
    TVdbHeapDataFile file(manager_, failing, kClient, dir_.File16("broken.vdbt"));
    auto cryptor = Cryptor();
    EXPECT_EQ(file.NewFile(6, *cryptor, Small()), kDataFileWriteError);
    EXPECT_NE(file.LastErrorMessage().find(u"broken.vdbt"), std::u16string::npos);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(fs_.FileExists(dir_.File16("broken.vdbt")));
  }
}

TEST_F(HeapDataFileTest, RecordIdsAreHandedOutAndTheLastOneTakenBack) {
  auto file = Heap();
  auto cryptor = Cryptor();
  // Set before NewFile, 5 becomes the first id handed out.
  file->SetNextRecordId(5);
  ASSERT_EQ(file->NewFile(6, *cryptor, Small()), 0);
  int32_t first = 0;
  int32_t second = 0;
  ASSERT_EQ(file->ObtainNewRecordId(first), 0);
  ASSERT_EQ(file->ObtainNewRecordId(second), 0);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  int32_t next = 0;
  // Revoking 5 while the next id is 7 changes nothing; only revoking the last id handed out, 6,
  // moves the next id back to 6.
  ASSERT_EQ(file->RevokeRecordId(first), 0);
  ASSERT_EQ(file->ReadNextRecordId(next), 0);
  EXPECT_EQ(next, 7);
  ASSERT_EQ(file->RevokeRecordId(second), 0);
  ASSERT_EQ(file->ReadNextRecordId(next), 0);
  EXPECT_EQ(next, 6);
  ASSERT_EQ(file->Flush(), 0);
  file->Close();
  // Flush stores the next id at offset 15.
  EXPECT_EQ(IntAt(Bytes("Recept.vdbt"), 15, 4), 6);

  TVdbTableDescription read;
  ASSERT_EQ(file->Open(false, false, *cryptor, read), 0);
  EXPECT_EQ(file->NextRecordId(), 6);
  // At the largest int32 no further id can be handed out (-171), and revoking that value leaves
  // the next id where it is.
  ASSERT_EQ(file->WriteNextRecordId(std::numeric_limits<int32_t>::max()), 0);
  int32_t id = 0;
  EXPECT_EQ(file->ObtainNewRecordId(id), -171);
  EXPECT_EQ(file->RevokeRecordId(std::numeric_limits<int32_t>::max()), 0);
  ASSERT_EQ(file->ReadNextRecordId(next), 0);
  EXPECT_EQ(next, std::numeric_limits<int32_t>::max());
}

TEST_F(HeapDataFileTest, IndexNamesAreWrittenDeletedAndCheckedAgainstTheArea) {
  auto file = Heap();
  auto cryptor = Cryptor();
  file->SetIndexNames({u"sys_Inr", u"NEV", u"sys_Id"});
  ASSERT_EQ(file->NewFile(6, *cryptor, Small()), 0);
  // Positions count from 1: 2 removes "NEV"; 9 lies beyond the list and is ignored.
  file->DeleteIndexName(2);
  file->DeleteIndexName(9);
  ASSERT_EQ(file->WriteIndexNames(), 0);
  ASSERT_EQ(file->Flush(), 0);
  file->Close();
  // Close drops the names held in memory; Open reads them back from the file.
  EXPECT_TRUE(file->IndexNames().empty());
  TVdbTableDescription read;
  ASSERT_EQ(file->Open(false, false, *cryptor, read), 0);
  EXPECT_EQ(file->IndexNames(), (std::vector<std::u16string>{u"sys_Inr", u"sys_Id"}));

  // 51 names exceed the maximum (-67) and 45 units exceed an entry (-176), while 50 names of 44
  // units fill the 4502-byte area exactly: 2 + 50 × 90.
  file->SetIndexNames(std::vector<std::u16string>(51, u"I"));
  EXPECT_EQ(file->WriteIndexNames(), -67);
  file->SetIndexNames({std::u16string(45, u'n')});
  EXPECT_EQ(file->WriteIndexNames(), -176);
  file->SetIndexNames(std::vector<std::u16string>(50, std::u16string(44, u'n')));
  EXPECT_EQ(file->WriteIndexNames(), 0);
  ASSERT_EQ(file->ReadIndexNames(), 0);
  EXPECT_EQ(file->IndexNames().size(), 50u);
}

TEST_F(HeapDataFileTest, RecordCountDecidesTheFileSizeAndRecordsAreEncrypted) {
  auto file = Heap();
  auto cryptor = Cryptor(emFast, u"kulcs");
  ASSERT_EQ(file->NewFile(6, *cryptor, Small()), 0);
  std::vector<uint8_t> record(46, 0x5A);
  for (int32_t n = 1; n <= 400; ++n) {
    record[0] = static_cast<uint8_t>(n);
    ASSERT_EQ(file->InsertRecord(record.data()), n);
    // InsertRecord encrypts the buffer in place for writing and then restores it.
    ASSERT_EQ(record[1], 0x5A);  // the caller's buffer holds plain data again
  }
  ASSERT_EQ(file->Flush(), 0);
  // 16384 + 18400 = 34784 bytes, rounded up to five tiles of 8192 bytes.
  EXPECT_EQ(Bytes("Recept.vdbt").size(), 40960u);  // 16384 + 400 × 46 bytes, in whole tiles
  // Byte 1 of record 1 is no longer 0x5A once encrypted.
  EXPECT_NE(Bytes("Recept.vdbt")[16385], 0x5A);

  TVdbRecordMove moved;
  // Deleting the last record each time leaves records 1 to 100 in place.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(file->DeleteRecord(file->RecordCount(), moved), 0);
  ASSERT_EQ(file->Flush(), 0);
  EXPECT_EQ(file->StorageSize(), 16384 + 100 * 46);
  // 16384 + 4600 = 20984 bytes fit in the header plus one tile.
  EXPECT_EQ(Bytes("Recept.vdbt").size(), 24576u);
  std::vector<uint8_t> back(46);
  ASSERT_EQ(file->ReadRecord(100, back.data()), 0);
  EXPECT_EQ(back[0], 100);
  EXPECT_EQ(back[45], 0x5A);
  // Numbers above the count give -19, and record 0 makes WriteRecord fail with a write error;
  // there is no record after the last or before the first.
  EXPECT_EQ(file->ReadRecord(101, back.data()), -19);
  EXPECT_EQ(file->WriteRecord(0, back.data()), kDataFileWriteError);
  EXPECT_EQ(file->WriteRecord(5000, back.data()), -19);
  EXPECT_EQ(file->GetNextRecordNo(100), -19);
  EXPECT_EQ(file->GetPrevRecordNo(1), -19);

  // Undo goes back to the flushed count; Clear stores 0.
  ASSERT_EQ(file->InsertRecord(record.data()), 101);
  ASSERT_EQ(file->Undo(), 0);
  EXPECT_EQ(file->RecordCount(), 100);
  ASSERT_EQ(file->Clear(), 0);
  // After Clear there is no first record, and numbering starts again at 1.
  EXPECT_EQ(file->GetFirstRecordNo(), -19);
  EXPECT_EQ(file->InsertRecord(record.data()), 1);
}

TEST_F(HeapDataFileTest, ACountBeyondTheFileIsLoweredToTheWholeRecordsPresent) {
  ASSERT_EQ(Create("Recept.vdbt", 6, Small()), 0);
  // The stored count of 1000 records is more than the file holds.
  Patch("Recept.vdbt", 7, Le(1000, 4));
  auto file = Heap();
  auto cryptor = Cryptor();
  TVdbTableDescription read;
  ASSERT_EQ(file->Open(true, false, *cryptor, read), 0);
  // The empty table holds no whole record, so the count is lowered to 0, again when Invalidate
  // rereads the header.
  EXPECT_EQ(file->RecordCount(), 0);
  ASSERT_EQ(file->Invalidate(), 0);
  EXPECT_EQ(file->RecordCount(), 0);
  file->Close();
  EXPECT_EQ(IntAt(Bytes("Recept.vdbt"), 7, 4), 1000);  // a read-only open writes nothing

  // Only a read-write open followed by Flush writes the lowered count back.
  ASSERT_EQ(file->Open(false, false, *cryptor, read), 0);
  EXPECT_EQ(file->RecordCount(), 0);
  ASSERT_EQ(file->Flush(), 0);
  file->Close();
  EXPECT_EQ(IntAt(Bytes("Recept.vdbt"), 7, 4), 0);
}

TEST_F(HeapDataFileTest, ASelfLinkReadsBackWithTheTableName) {
  TVdbTableDescription d = Small();
  TVdbStoredColumn link = Column(sctLink, u"SZULO", 4);
  // "@" links the table to itself and reads back as the file's name without its extension.
  link.LinkedTable = u"@";
  d.Columns.push_back(link);
  ASSERT_EQ(Create("Recept.vdbt", 6, d), 0);
  TVdbTableDescription read;
  ASSERT_EQ(OpenWith("Recept.vdbt", u"", &read), 0);
  EXPECT_EQ(read.Columns.back().LinkedTable, u"Recept");
}

TEST_F(HeapDataFileTest, TheFirstWordChoosesTheRecordStore) {
  TVdbTableDescription bPlus;
  bPlus.Capacity = 1;
  // A record-id column of 4 bytes with capacity 1 goes to the B+ store at level 6, but level 5
  // always gets a heap.
  bPlus.Columns = {Column(sctRecordId, u"_xxx", 4), Column(2, u"A", 3)};
  EXPECT_EQ(DataFileKindForNewTable(6, bPlus), dfkBPlus);
  EXPECT_EQ(DataFileKindForNewTable(5, bPlus), dfkHeap);
  // With a 16381-byte column the record reaches 16388 bytes and the table goes back to a heap.
  bPlus.Columns.push_back(Column(22, u"B", 16381));
  EXPECT_EQ(DataFileKindForNewTable(6, bPlus), dfkHeap);
  EXPECT_EQ(DataFileKindForNewTable(6, Small()), dfkHeap);

  ASSERT_EQ(Create("Recept.vdbt", 6, Small()), 0);
  // A file whose first word differs from the heap magic is taken as a B+ store.
  WriteFile("Fa.vdbt", {0xE2, 0x5B, 0x31, 0x01, 6, 0});
  // kind starts at the opposite value each time, so the test sees that ReadDataFileKind wrote it.
  TVdbDataFileKind kind = dfkBPlus;
  ASSERT_EQ(ReadDataFileKind(manager_, fs_, kClient, dir_.File16("Recept.vdbt"), false, kind), 0);
  EXPECT_EQ(kind, dfkHeap);
  ASSERT_EQ(ReadDataFileKind(manager_, fs_, kClient, dir_.File16("Fa.vdbt"), true, kind), 0);
  EXPECT_EQ(kind, dfkBPlus);
  EXPECT_EQ(ReadDataFileKind(manager_, fs_, kClient, dir_.File16("nincs.vdbt"), false, kind), -37);
}

}  // namespace
}  // namespace vdb::testing
