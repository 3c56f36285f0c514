/*
 * Writes tables of levels 2 to 4 through the fixture's heap file and checks them two ways: at the
 * raw byte offsets the format puts its fields, and by reopening them with a cryptor that names no
 * method, which must then detect the method, the description, the index names, the counters and
 * the record. A second test makes NewFile refuse descriptions a level cannot hold and leave no
 * file behind. A third builds a level-3 file byte by byte, as an older program laid it out, and
 * checks the naming, skipping, option and record-count rules that reading applies to it.
 */
#include "storage/table/legacy_table_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/locale/code_page.h"
#include "platform/os/text.h"
#include "storage/crypto/fast_encryption.h"
#include "storage/crypto/password.h"
#include "storage/table/field_stream.h"
#include "storage/table/index_name_area.h"
#include "storage/table/table_file_test_fixture.h"

namespace vdb::testing {
namespace {

using LegacyTableFileTest = TableFileTest;

// A description that levels 2 to 4 can hold, as they read it back.
TVdbTableDescription LegacyDescription(int level) {
  TVdbTableDescription d;
  // Levels 2 and 3 store no capacity and read back kLegacyCapacity, so only level 4 can carry 777
  // through a round trip.
  d.Capacity = level == 4 ? 777 : kLegacyCapacity;
  d.CollationName = level >= 3 ? u"HUN" : u"";
  d.Columns.push_back(Column(sctRecordId, u"ID", 4));
  TVdbStoredColumn name = Column(sctString, u"NEV", 21);
  // These levels store no maximum length; reading derives it from the size, so 20 is what a
  // 21-byte String column reads back as.
  name.MaxLength = 20;
  d.Columns.push_back(name);
  d.Columns.push_back(Column(2, u"ADAG", 3, 0x28));
  TVdbStoredColumn energy = Column(sctFloat, u"ENERG", 9, 0x29);
  energy.Scale = 2;
  // Option bit 0 (set in 0x29) carries the calculation, and the procedural dialect is the only one
  // these levels read back.
  energy.Calculation = u"ADAG*2";
  energy.CalculationInQueryDialect = false;
  d.Columns.push_back(energy);
  TVdbStoredColumn kind = Column(sctEnum, u"TIPUS", 1);
  kind.EnumNames = {u"leves", u"főzelék"};
  d.Columns.push_back(kind);
  TVdbStoredColumn time = Column(sctTime, u"ELKIDO", 3, 0x28);
  time.Precision = 2;
  d.Columns.push_back(time);
  TVdbStoredColumn link = Column(sctLink, u"RECEPT", 4, 0x40);
  link.LinkedTable = u"Recept_hv";
  d.Columns.push_back(link);
  TVdbStoredColumn range = Column(2, u"TARTOMANY", 3, 0x02);
  // Option bit 1 (0x02) makes the format keep these 16 bytes verbatim.
  for (uint8_t i = 1; i <= 16; ++i) range.LegacyRange.push_back(i);
  d.Columns.push_back(range);
  // The level-3 file is the lowest that holds the type-16 column and the wide string, so they are
  // added from level 3 on.
  if (level >= 3) {
    d.Columns.push_back(Column(16, u"DB", 5, 0x28));
    TVdbStoredColumn wide = Column(sctWideString, u"MEGJ", 42);
    wide.MaxLength = 20;
    d.Columns.push_back(wide);
  }
  // A RecordId column makes the writer store this 50-byte vector, and the reader returns it
  // unchanged.
  d.RecordIdIndexVector.assign(50, 0);
  d.RecordIdIndexVector[0] = 1;
  d.RecordIdIndexVector[2] = 4;
  d.RecordIdIndexVector[4] = sctRecordId;
  d.RecordIdIndexVector[9] = 0xFF;
  // Keys, checks and foreign keys exist only at level 4.
  if (level == 4) {
    d.CandidateKeys = {{true, u"PK", u"ID"}};
    d.Checks = {{u"C1", u"ADAG > 0"}};
    d.ForeignKeys = {{u"FK1", u"RECEPT", u"Recept_hv", u"ID", 3, 1}};
  }
  return d;
}

TEST_F(LegacyTableFileTest, LevelsTwoToFourAreWrittenAndReadBack) {
  struct Case {
    int level;
    TkvEncryptionMethod method;
    std::u16string key;
    // Levels 2 and 3 must reopen with a key that differs only in letter case, but level 4 must
    // refuse "titok" for "Titok".
    std::u16string openKey;  // what reopens it
    std::u16string wrongKey;
    // Offsets of the record count and of the index-name area. Level 2 puts the count at 6, right
    // after magic and level. Levels 3 and 4 first store a 4-byte language code, so the count moves
    // to 10. The area follows count, record size and column count: 6+4+2+2 = 14 and 10+4+2+2 = 18.
    // Level 4 adds a 4-byte capacity, giving 22.
    int64_t countAt;
    int64_t namesAt;
  };
  const Case cases[] = {
      {2, emProtection, u"titok", u"TITOK", u"titka", 6, 14},
      {3, emClassic1, u"abc;123", u"Abc;123", u"xyz;123", 10, 18},
      {4, emProtection, u"Titok", u"Titok", u"titok", 10, 22},
      {4, emFast, u"kulcs", u"kulcs", u"kulcz", 10, 22},
      {4, emNone, u"", u"", u"", 10, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " method " + std::to_string(c.method));
    const std::string name = "T" + std::to_string(c.level) + std::to_string(c.method) + ".dat";
    auto file = Heap(name);
    ASSERT_TRUE(file->SetCodePage(1250));
    auto cryptor = Cryptor(c.method, c.key);
    file->SetIndexNames({u"sys_Inr", u"NÉV"});
    file->SetNextRecordId(10);
    ASSERT_EQ(file->NewFile(c.level, *cryptor, LegacyDescription(c.level)), 0)
        << kx::ToUtf8(file->LastErrorMessage());
    int32_t id = 0;
    // The next id was set to 10, so the first obtained id is 10 and the counter stored on flush
    // becomes 11.
    ASSERT_EQ(file->ObtainNewRecordId(id), 0);
    EXPECT_EQ(id, 10);
    std::vector<uint8_t> record(file->RecordSize(), 0x33);
    ASSERT_EQ(file->InsertRecord(record.data()), 1);
    const int64_t recordsStart = file->RecordsStart();
    ASSERT_EQ(file->Flush(), 0);
    file->Close();

    const std::vector<uint8_t> b = Bytes(name);
    // The level word sits at offset 4, after the 4-byte magic.
    EXPECT_EQ(IntAt(b, 4, 2), c.level);
    EXPECT_EQ(IntAt(b, c.countAt, 4), 1);
    EXPECT_EQ(IntAt(b, c.namesAt, 2), 2);
    // The record-id indication ends with the next record id, so it fills the last 4 bytes before
    // the records.
    EXPECT_EQ(IntAt(b, recordsStart - 4, 4), 11);
    if (c.level == 4) {
      // The level-4 capacity follows the 16-bit column count at 16.
      EXPECT_EQ(IntAt(b, 18, 4), 777);
    }

    auto reopened = Heap(name);
    ASSERT_TRUE(reopened->SetCodePage(1250));
    auto openCryptor = Cryptor(emNone, c.openKey);
    TVdbTableDescription read;
    ASSERT_EQ(reopened->Open(false, false, *openCryptor, read), 0)
        << kx::ToUtf8(reopened->LastErrorMessage());
    EXPECT_EQ(read, LegacyDescription(c.level));
    EXPECT_EQ(openCryptor->EncryptionMethod(), c.method);
    EXPECT_EQ(reopened->IndexNames(), (std::vector<std::u16string>{u"sys_Inr", u"NÉV"}));
    EXPECT_EQ(reopened->NextRecordId(), 11);
    EXPECT_EQ(reopened->RecordCount(), 1);
    std::vector<uint8_t> back(record.size());
    ASSERT_EQ(reopened->ReadRecord(1, back.data()), 0);
    EXPECT_EQ(back, record);
    reopened->Close();
    // An unencrypted file accepts any key, so the wrong-key checks run only for the other methods.
    if (c.method != emNone) {
      EXPECT_EQ(OpenWith(name, c.wrongKey), kDataFileBadKey);
      EXPECT_EQ(OpenWith(name, u""), kDataFileBadKey);
    }
  }
}

TEST_F(LegacyTableFileTest, WhatALevelCannotHoldIsRefused) {
  // The level-3 description has the type-16 column; clearing the collation leaves that type as the
  // only thing level 2 cannot hold.
  TVdbTableDescription wideAtLevel2 = LegacyDescription(3);
  wideAtLevel2.CollationName.clear();
  TVdbTableDescription keysAtLevel3 = LegacyDescription(4);
  // Resetting the capacity leaves the constraints as the only level-4 feature in it.
  keysAtLevel3.Capacity = kLegacyCapacity;
  TVdbTableDescription defaultBelow4 = LegacyDescription(3);
  // ADAG's options lack bit 0, so this text is a default value rather than a calculation.
  defaultBelow4.Columns[2].Calculation = u"1";
  TVdbTableDescription sixteenValues = LegacyDescription(4);
  sixteenValues.Columns[4].EnumNames.assign(16, u"x");
  TVdbTableDescription longLink = LegacyDescription(2);
  // Written into the column name the way the old file's RECEPT_(Recept) shows, the name becomes
  // 6+2+30+1 = 39 bytes, past the 35 in the label.
  longLink.Columns[6].LinkedTable = std::u16string(30, u't');
  TVdbTableDescription longCollation = LegacyDescription(4);
  longCollation.CollationName = u"Hungarian";
  const struct {
    const char* label;
    int level;
    TVdbTableDescription description;
    int32_t expected;
  } cases[] = {
      {"type 16 at level 2", 2, wideAtLevel2, -117},
      {"constraints at level 3", 3, keysAtLevel3, -117},
      {"default value at level 3", 3, defaultBelow4, -117},
      {"16 enumeration values", 4, sixteenValues, -117},
      {"link name over 35 bytes at level 2", 2, longLink, -173},
      {"collation over 3 bytes", 4, longCollation, -117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto file = Heap("x.dat");
    auto cryptor = Cryptor();
    EXPECT_EQ(file->NewFile(c.level, *cryptor, c.description), c.expected);
    // A refused description must leave no file behind.
    EXPECT_FALSE(fs_.FileExists(dir_.File16("x.dat")));
  }
}

// A level-3 file as an older program wrote it: unnamed, duplicate and link-named columns, a
// column of the old type 14, a classic password, and more records announced than present.
std::vector<uint8_t> OldLevel3File(const kx::locale::TCodePage& codePage) {
  TVdbFieldWriter w;
  struct Descriptor {
    std::string name;
    uint16_t size;
    uint16_t extra;
    uint8_t type;
    uint8_t nibble;
  };
  const Descriptor columns[] = {
      {"", 2, 0, 2, 0},                  // Column2
      {"NEV", 11, 0, 1, 8},              // a String is never nullable below level 4
      {"", 3, 0, 14, 0},                 // skipped
      {"nev", 11, 0, 1, 0},              // nev_2
      {"RECEPT_(Recept)", 4, 0, 10, 8},  // RECEPT, no link index
      {"ELKIDO", 4, 5, 13, 8},           // precision 3, nullable
      {"ENERG", 8, 242, 3, 0},           // scale 2
  };
  // The magic, then the 16-bit level at offset 4.
  w.U32(0xFF57AA64);
  w.I16(3);
  w.ShortString("HUN", 3);
  // The file announces 1000 records but holds only two, which tests how reading clips the count.
  w.I32(1000);
  w.U16(43);
  w.U16(0x8000 | 7);  // bit 15 is ignored
  const std::vector<uint8_t> area = EncodeIndexNameArea(3, {u"NEV"}, codePage);
  w.Bytes(area.data(), area.size());
  // Each level-3 descriptor totals 54 bytes: 2 zero bytes, a 41-byte short string of 40, size
  // minus one, the extra word, type, option nibble and 5 zero bytes.
  for (const Descriptor& c : columns) {
    w.Zeros(2);
    w.ShortString(c.name, 40);
    w.U16(static_cast<uint16_t>(c.size - 1));
    w.U16(c.extra);
    w.U8(c.type);
    w.U8(c.nibble);
    w.Zeros(5);
  }
  // With one key per record, the open key "abc;77" gives both the password and this 77.
  w.ShortString(ScramblePassword(std::string("ABC")), 10);
  // the records, each enciphered on its own with the classic key 77
  TVdbFastEncryption cipher(77);
  for (int r = 0; r < 2; ++r) {
    uint8_t record[43];
    for (int i = 0; i < 43; ++i) record[i] = static_cast<uint8_t>(r * 100 + i);
    cipher.EncryptBlock(record, 43);
    w.Bytes(record, 43);
  }
  return std::move(w.Data());
}

TEST_F(LegacyTableFileTest, AnOlderLevel3FileIsReadWithItsNamingRules) {
  auto file = Heap("Regi.dat");
  WriteFile("Regi.dat", OldLevel3File(file->CodePage()));
  auto cryptor = Cryptor(emNone, u"abc;77");
  TVdbTableDescription read;
  ASSERT_EQ(file->Open(false, false, *cryptor, read), 0) << kx::ToUtf8(file->LastErrorMessage());
  EXPECT_EQ(cryptor->EncryptionMethod(), emClassic1);
  EXPECT_EQ(read.CollationName, u"HUN");
  EXPECT_EQ(read.Capacity, kLegacyCapacity);
  // Seven descriptors but six columns, since the type-14 column is dropped.
  ASSERT_EQ(read.Columns.size(), 6u);
  const struct {
    const char16_t* name;
    uint8_t type;
    uint32_t options;
    uint16_t skippedBefore;
  } expected[] = {
      {u"Column2", 2, 0, 0},    {u"NEV", 1, 0, 0},        {u"nev_2", 1, 0, 3},
      {u"RECEPT", 10, 0x40, 0}, {u"ELKIDO", 13, 0x28, 0}, {u"ENERG", 3, 0, 0},
  };
  for (size_t i = 0; i < read.Columns.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.Columns[i].Name, expected[i].name);
    EXPECT_EQ(read.Columns[i].ColumnType, expected[i].type);
    EXPECT_EQ(read.Columns[i].Options, expected[i].options);
    EXPECT_EQ(read.Columns[i].SkippedBytesBefore, expected[i].skippedBefore);
  }
  // Read from the stored size 11 as the length limit.
  EXPECT_EQ(read.Columns[1].MaxLength, 10);
  EXPECT_EQ(read.Columns[3].LinkedTable, u"Recept");
  EXPECT_EQ(read.Columns[4].Precision, 3);
  EXPECT_EQ(read.Columns[5].Scale, 2);
  // Column sizes 2+11+3+11+4+4+8 = 43, with the skipped 3 bytes included.
  EXPECT_EQ(read.RecordSize(), 43);
  EXPECT_EQ(file->IndexNames(), std::vector<std::u16string>{u"NEV"});

  // 1000 records announced: the count falls to the whole records the file's pages hold.
  const int64_t start = file->RecordsStart();
  // The stream: offset 6, the 4-byte language code, the count, record size and column count
  // (4+2+2), a 677-byte index-name area, seven 54-byte descriptors and the 11-byte password field,
  // so 1084 in total.
  EXPECT_EQ(start, 6 + 4 + 4 + 2 + 2 + 677 + 7 * 54 + 11);
  // The announced 1000 falls to the whole 43-byte records in the first 8192-byte page: (8192 -
  // 1084) / 43 = 165.
  EXPECT_EQ(file->RecordCount(), (8192 - start) / 43);
  std::vector<uint8_t> second(43);
  ASSERT_EQ(file->ReadRecord(2, second.data()), 0);
  // Record 2 was filled with 100 + i, so bytes 0 and 42 read 100 and 142 only if the key-77
  // decryption is right.
  EXPECT_EQ(second[0], 100);
  EXPECT_EQ(second[42], 142);
  ASSERT_EQ(file->Flush(), 0);
  file->Close();
  // Flushing stores the clipped count back at the level-3 count offset.
  EXPECT_EQ(IntAt(Bytes("Regi.dat"), 10, 4), (8192 - start) / 43);

  EXPECT_EQ(OpenWith("Regi.dat", u"xyz;77"), kDataFileBadKey);
  EXPECT_EQ(OpenWith("Regi.dat", u""), kDataFileBadKey);
}

}  // namespace
}  // namespace vdb::testing
