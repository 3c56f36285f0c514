/*
 * End-to-end tests of TVdbIndexFile on real files in a temporary directory, each made through
 * CreateStorage for one registered client. Definitions are built by helpers whose items start with
 * a 4-byte record number ordered by a signed 32-bit order. The tests cover header round trips per
 * version, definition and page-size limits, navigation, bulk insertion, clearing, open failures,
 * read-only mode, write failures, encryption and name matching. Several tests read or overwrite
 * the file's bytes between a Close and a fresh Open, so each file object is closed before its
 * bytes are touched.
 */
#include "storage/index/index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_test_support.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using index_testing::Bytes;
using index_testing::KeyPart;
using index_testing::Le16;
using index_testing::Le32;
using index_testing::TestKeyOrder;

// Client number under which the page manager registers every storage these tests create.
constexpr int64_t kClient = 1;

const KeyPart kInt{false, false, 4};
const KeyPart kName{true, false, 9};  // a name cut to 8 characters

// A definition of `parts` integer parts of `size` bytes each.
TVdbIndexDefinition Parts(int parts, int size = 4) {
  // The item size starts at 4 for the record number and grows by size per part. Parts(2) gives 12
  // bytes and Parts(256, 1) gives 260.
  TVdbIndexDefinition def;
  def.ItemSize = 4;
  for (int i = 0; i < parts; ++i) {
    // Columns are numbered from 1, because a column number of 0 is refused below.
    def.Parts.push_back({static_cast<uint16_t>(i + 1), false, static_cast<uint16_t>(size), 16});
    def.ItemSize += size;
  }
  return def;
}

// A computed definition carries no parts, only its source text, result size and item size.
TVdbIndexDefinition Computed(std::u16string source, uint16_t resultSize, int32_t itemSize) {
  TVdbIndexDefinition def;
  def.IsCalculated = true;
  def.ResultType = 1;
  def.ResultSize = resultSize;
  def.Source = std::move(source);
  def.ItemSize = itemSize;
  return def;
}

// A key of itemSize bytes ordered by its record number.
std::string RecordKey(int32_t recNo, int32_t itemSize) {
  // The rest of the key stays zero, so under byRecord_ two such keys differ only by their first 4
  // bytes, copied in native byte order.
  std::string key(static_cast<size_t>(itemSize), '\0');
  std::memcpy(key.data(), &recNo, 4);
  return key;
}

class IndexFileTest : public ::testing::Test {
 protected:
  IndexFileTest() : fs_(dir_.Dir16()) { manager_.RegisterClient(kClient, 40960); }

  std::unique_ptr<TVdbIndexFile> MakeFile(int32_t version, const TVdbItemOrder& order,
                                          TkvCryptor* cryptor = nullptr,
                                          TkvFileSystem* fs = nullptr) {
    // Tests can pass a wrapping file system to inject failures. Otherwise the fixture's own file
    // system is used.
    TkvFileSystem& fileSystem = fs != nullptr ? *fs : fs_;
    auto file = std::make_unique<TVdbIndexFile>(
        version, TVdbIndexFile::CreateStorage(manager_, fileSystem, kClient, cryptor, version),
        dir_.File16("Recept!NEV.vdbi"), u"NEV");
    file->SetCompareFunction(&order);
    return file;
  }

  std::unique_ptr<TVdbIndexFile> Create(int32_t version, const TVdbIndexDefinition& def,
                                        const TVdbItemOrder& order, int32_t pageSize = 0,
                                        TkvCryptor* cryptor = nullptr) {
    // The failures are EXPECTs, so a refused definition or layout still returns the file for the
    // test to inspect.
    auto file = MakeFile(version, order, cryptor);
    EXPECT_EQ(file->SetIndexDefinition(def), 0) << kx::ToUtf8(file->LastErrorReason());
    EXPECT_EQ(file->NewStorage(version, pageSize), 0) << kx::ToUtf8(file->LastErrorReason());
    return file;
  }

  std::vector<uint8_t> FileBytes() const { return dir_.ReadBytes("Recept!NEV.vdbi"); }

  void WriteFileBytes(const std::vector<uint8_t>& bytes) const {
    // Truncating replaces the whole file, so an empty vector leaves an empty file.
    std::ofstream out(dir_.Path() / "Recept!NEV.vdbi", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Every item, walked forward from the first.
  static std::vector<std::string> Walk(TVdbIndexFile& file) {
    // The buffer is sized by IndSize of the open file, which fits any stored item.
    std::vector<uint8_t> key(static_cast<size_t>(file.IndSize()));
    int32_t size = 0;
    std::vector<std::string> items;
    for (int r = file.Erster_Index(key, size); r == 0; r = file.Naechster_Index(key, size)) {
      items.emplace_back(key.begin(), key.begin() + size);
    }
    return items;
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
  // The shared instance is held by reference, so it must outlive every file given it through
  // SetCompareFunction.
  const TVdbSignedInt32Order& byRecord_ = TVdbSignedInt32Order::Instance();
};

TEST_F(IndexFileTest, HeaderAndDefinitionRoundTripThroughEveryLayout) {
  TVdbIndexDefinition unique = Parts(2);
  unique.IsUnique = true;
  unique.Parts[1].Descending = true;
  TVdbIndexDefinition varSize = Parts(1, 9);
  varSize.IsVarSize = true;
  struct Case {
    const char* name;
    int32_t version;
    TVdbIndexDefinition def;
    TVdbIndexTreeKind kind;
    uint32_t magic;  // 0: none
  };
  // A magic of 0 marks the pre-level-4 layout, whose header is checked through a field at byte 14
  // instead.
  const Case cases[] = {
      {"fixed, level 6", 6, unique, itkBTree, kVdbBTreeFileMagic},
      {"variable, level 6", 6, varSize, itkBPlusTree, kVdbBPlusTreeFileMagic},
      {"variable below level 6 is a B-tree", 5, varSize, itkBTree, kVdbBTreeFileMagic},
      {"level 4", 4, Parts(3), itkBTree, kVdbBTreeFileMagic},
      {"256 parts", 6, Parts(256, 1), itkBTree, kVdbBTreeFileMagic},
      {"level 3", 3, unique, itkBTree, 0},
      {"computed, level 6", 6, Computed(u"@UPPER(NEV)", 41, 45), itkBTree, kVdbBTreeFileMagic},
      {"computed, level 3", 3, Computed(u"NEV+ETELTIP", 256, 260), itkBTree, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = Create(c.version, c.def, byRecord_);
    ASSERT_TRUE(file->IsOpen());
    for (int32_t recNo : {3, 1, 2})
      ASSERT_EQ(file->Add_Index(Bytes(RecordKey(recNo, c.def.ItemSize))), 0);
    ASSERT_EQ(file->Close(true), 0);

    const std::vector<uint8_t> bytes = FileBytes();
    if (c.magic != 0) {
      // With a magic, the header starts with it as 32 bits and follows with the version as 16 bits
      // at offset 4, both little-endian.
      EXPECT_EQ(Le32(bytes.data()), c.magic);
      EXPECT_EQ(Le16(bytes.data() + 4), static_cast<uint32_t>(c.version));
    } else {
      EXPECT_NE(Le32(bytes.data()), kVdbBTreeFileMagic);
      EXPECT_EQ(Le16(bytes.data() + 14), c.def.IsCalculated ? 0xFFFFu : 1u);  // the vector
    }
    file = MakeFile(c.version, byRecord_);
    ASSERT_EQ(file->Open(), 0) << kx::ToUtf8(file->LastErrorReason());
    EXPECT_EQ(file->TreeKind(), c.kind);
    TVdbIndexDefinition expected = c.def;
    // The read-back definition reports variable size only for a B+-tree. The level 5 variable case
    // opens as a B-tree and comes back with IsVarSize false.
    expected.IsVarSize = c.kind == itkBPlusTree;
    EXPECT_EQ(file->IndexDef(), expected);
    EXPECT_EQ(file->ItemCount(), 3);
    EXPECT_EQ(Walk(*file).size(), 3u);
    ASSERT_EQ(file->Close(false), 0);
  }
}

TEST_F(IndexFileTest, DefinitionsOutsideTheLimitsAreRefused) {
  TVdbIndexDefinition wrongSize = Parts(2);
  wrongSize.ItemSize = 13;
  TVdbIndexDefinition noColumn = Parts(1);
  noColumn.Parts[0].ColumnNo = 0;
  struct Case {
    const char* name;
    int32_t version;
    TVdbIndexDefinition def;
    int result;
  };
  // Below level 4 at most 10 parts fit, and from there on 256. Parts(1, 596) gives a 600-byte
  // item, and Parts(2, 16382) gives 4 + 32764 = 32768 bytes.
  const Case cases[] = {
      {"11 parts below level 4", 3, Parts(11), -61},
      {"10 parts below level 4", 3, Parts(10), 0},
      {"257 parts", 6, Parts(257, 1), -61},
      {"item of 600 bytes below level 4", 3, Parts(1, 596), -11},
      {"item of 32768 bytes", 6, Parts(2, 16382), -11},
      {"sizes that do not add up", 6, wrongSize, -28},
      {"column 0", 6, noColumn, -28},
      {"no parts", 6, Parts(0), -28},
      {"computed source too long for the vector", 3, Computed(std::u16string(45, u'x'), 4, 8), -28},
      {"computed source of 300 characters", 6, Computed(std::u16string(300, u'x'), 4, 8), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = MakeFile(c.version, byRecord_);
    int reported = 0;
    file->SetOnError(
        [&](int code, const std::u16string&, const std::u16string&) { reported = code; });
    EXPECT_EQ(file->SetIndexDefinition(c.def), c.result);
    // A refusal reports the negated result through SetOnError. An accepted definition reports
    // nothing, so reported stays 0, which equals -0.
    EXPECT_EQ(reported, -c.result);
  }
}

TEST_F(IndexFileTest, PageSizeGrowsUntilAPageHoldsThirtyNineItems) {
  struct Case {
    int32_t version;
    int32_t itemSize;
    bool varSize;
    int64_t capacity;
    int32_t pageSize;
  };
  const Case cases[] = {
      {6, 20, false, 0, 4096},           // order 85
      {6, 200, false, 0, 8192},          // 4096 would hold 20
      {6, 32767, false, 0, 2097152},     // up to 16 MiB for B-trees
      {6, 200, true, 0, 8192},           // the same rule for the B+-tree...
      {6, 2000, true, 0, 65536},         // ...which stops at 64 KiB
      {5, 20, false, 1000000000, 4096},  // the capacity does not count from level 4 on
      {3, 508, false, 0, 16384},         // at most 16 KiB below level 4
      {3, 20, false, 10000000, 16384},   // 16-bit page numbers must number the planned items
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << "/" << c.itemSize << "/" << c.capacity);
    auto file = MakeFile(c.version, byRecord_);
    // Parts(1, itemSize - 4) makes the item exactly itemSize bytes, counting the record number.
    TVdbIndexDefinition def = Parts(1, c.itemSize - 4);
    def.IsVarSize = c.varSize;
    ASSERT_EQ(file->SetIndexDefinition(def), 0);
    // The definition must already be set, since the page size is derived from its item size and
    // tree kind.
    EXPECT_EQ(file->CalcPageSizeForCapacity(c.capacity), c.pageSize);
  }
}

TEST_F(IndexFileTest, VariableSizeItemsTooLargeForTheLargestPageAreRefusedAndNoFileRemains) {
  // 4 + 32763 gives a 32767-byte item, which the definition accepts but NewStorage refuses.
  TVdbIndexDefinition def = Parts(1, 32763);
  def.IsVarSize = true;
  auto file = MakeFile(6, byRecord_);
  ASSERT_EQ(file->SetIndexDefinition(def), 0);
  EXPECT_EQ(file->NewStorage(6, 0), -11);
  EXPECT_FALSE(file->IsOpen());
  // A refused NewStorage leaves no file behind.
  EXPECT_FALSE(fs_.FileExists(file->FileName()));
}

TEST_F(IndexFileTest, TheCountFollowsTheTreeWhenCallersRepeatThemselves) {
  const TestKeyOrder order({kName}, false);
  auto file = Create(6, order.Definition(), order);
  const std::string soup = order.Key(5, {std::string("soup")});
  // The second insert of the same key answers 1 and changes nothing. Likewise the second delete
  // answers 1 and the count stays at 0.
  EXPECT_EQ(file->Add_Index(Bytes(soup)), 0);
  EXPECT_EQ(file->Add_Index(Bytes(soup)), 1);
  EXPECT_EQ(file->ItemCount(), 1);
  EXPECT_EQ(Walk(*file), std::vector<std::string>{soup});
  EXPECT_EQ(file->Loesche_Index(Bytes(soup)), 0);
  EXPECT_EQ(file->Loesche_Index(Bytes(soup)), 1);
  EXPECT_EQ(file->ItemCount(), 0);
  int64_t items = 0;
  int64_t wrongSort = 0;
  ASSERT_EQ(file->Check(items, wrongSort), 0);
  EXPECT_EQ(items, 0);
}

TEST_F(IndexFileTest, NavigationOrdersEqualKeysByRecordNumberAndReportsTheEnds) {
  for (bool varSize : {false, true}) {
    SCOPED_TRACE(varSize ? "B+-tree" : "B-tree");
    const TestKeyOrder order({kName}, varSize);
    auto file = Create(6, order.Definition(), order);
    auto key = [&](int32_t recNo, const char* name) {
      return order.Key(recNo, {std::string(name)});
    };
    std::vector<uint8_t> buffer(static_cast<size_t>(file->IndSize()));
    int32_t size = 0;
    auto load = [&](const std::string& k) {
      std::copy(k.begin(), k.end(), buffer.begin());
      size = static_cast<int32_t>(k.size());
    };
    auto found = [&] { return std::string(buffer.begin(), buffer.begin() + size); };

    // On an empty file, both ends answer 1.
    EXPECT_EQ(file->Erster_Index(buffer, size), 1);
    EXPECT_EQ(file->Letzter_Index(buffer, size), 1);
    for (const std::string& k :
         {key(5, "soup"), key(2, "soup"), key(9, "cake"), key(1, "souptureen")}) {
      ASSERT_EQ(file->Add_Index(Bytes(k)), 0);
    }
    ASSERT_EQ(file->Erster_Index(buffer, size), 0);
    EXPECT_EQ(found(), key(9, "cake"));
    ASSERT_EQ(file->Naechster_Index(buffer, size), 0);
    EXPECT_EQ(found(), key(2, "soup"));
    ASSERT_EQ(file->Naechster_Index(buffer, size), 0);
    EXPECT_EQ(found(), key(5, "soup"));
    ASSERT_EQ(file->Naechster_Index(buffer, size), 0);
    EXPECT_EQ(found(), key(1, "souptureen"));  // "soupture", its prefix, sorts after "soup"
    // Past the last item the answer is 1, not -1, because the key the step started from is stored.
    EXPECT_EQ(file->Naechster_Index(buffer, size), 1);
    EXPECT_EQ(found(), key(1, "souptureen")) << "the key is left as it was";
    EXPECT_EQ(file->Vorheriger_Index(buffer, size), 0);
    EXPECT_EQ(found(), key(5, "soup"));

    // The first item of a key: search with record number 0.
    load(key(0, "soup"));
    ASSERT_EQ(file->Suche_Index(buffer, size), 0);
    EXPECT_EQ(found(), key(2, "soup"));
    // Past every stored key, the search answers 1.
    load(key(INT32_MAX, "zz"));
    EXPECT_EQ(file->Suche_Index(buffer, size), 1);

    ASSERT_EQ(file->Loesche_Index(Bytes(key(2, "soup"))), 0);
    load(key(2, "soup"));
    // Stepping from a key no longer stored answers -1, even though its neighbours exist.
    EXPECT_EQ(file->Naechster_Index(buffer, size), -1);
    load(key(9, "cake"));
    // Stepping back from the first item answers 1.
    EXPECT_EQ(file->Vorheriger_Index(buffer, size), 1);
  }
}

TEST_F(IndexFileTest, ItemsOfTheWrongSizeAndSmallBuffersAreRefused) {
  auto file = Create(6, Parts(2), byRecord_);
  // Parts(2) expects 12-byte items, so 13 and 8 bytes are both refused with -11.
  EXPECT_EQ(file->Add_Index(Bytes(RecordKey(1, 13))), -11);
  EXPECT_EQ(file->Add_Index(Bytes(RecordKey(1, 8))), -11);
  ASSERT_EQ(file->Add_Index(Bytes(RecordKey(1, 12))), 0);
  std::vector<uint8_t> small(8);
  int32_t size = 0;
  // A buffer of 8 bytes is shorter than the 12-byte item and is refused with -91 before any read.
  EXPECT_EQ(file->Erster_Index(small, size), -91);
  std::vector<uint8_t> large(64);
  size = 13;
  // A size of 13 in a large buffer is refused the same way.
  EXPECT_EQ(file->Suche_Index(large, size), -91);
  EXPECT_EQ(file->ItemCount(), 1);
  // Refused arguments do not mark the file lost.
  EXPECT_FALSE(file->IsLost());
}

TEST_F(IndexFileTest, BulkInsertReportsProgressEveryThousandItems) {
  auto file = Create(6, Parts(1), byRecord_);
  int32_t next = 0;
  std::string item;
  const auto producer = [&](std::span<const uint8_t>& out) {
    // The producer stops after 2500 items. Items 2400 to 2499 map to record numbers 0 to 99 again,
    // so the last 100 are duplicates.
    if (next == 2500) return false;
    item = RecordKey(next++ % 2400, 8);  // the last 100 repeat earlier items
    out = Bytes(item);
    return true;
  };
  std::vector<int64_t> reports;
  // The first argument is the planned count, and the callback gets that count on every report.
  const int stored = file->BulkInsert(2500, producer, [&](int64_t done, int64_t count) {
    EXPECT_EQ(count, 2500);
    reports.push_back(done);
  });
  // The result counts only stored items, so the 100 duplicates are skipped without failing the
  // insert.
  EXPECT_EQ(stored, 2400);
  // Progress is reported at the start, after each full thousand and once more at the end.
  EXPECT_EQ(reports, (std::vector<int64_t>{0, 1000, 2000, 2500}));
  EXPECT_EQ(file->ItemCount(), 2400);
  EXPECT_EQ(Walk(*file).size(), 2400u);
}

TEST_F(IndexFileTest, ClearEmptiesTheTreeAndCutsTheFile) {
  for (bool varSize : {false, true}) {
    SCOPED_TRACE(varSize ? "B+-tree" : "B-tree");
    TVdbIndexDefinition def = Parts(1);
    def.IsVarSize = varSize;
    // 256-byte pages make 1500 items spread over enough pages that the file exceeds 8192 bytes.
    auto file = Create(6, def, byRecord_, 256);
    for (int32_t recNo = 1; recNo <= 1500; ++recNo) {
      ASSERT_EQ(file->Add_Index(Bytes(RecordKey(recNo, 8))), 0);
    }
    // Flush writes the pages to disk before the file size is measured.
    ASSERT_EQ(file->Flush(), 0);
    ASSERT_GT(FileBytes().size(), 8192u);
    ASSERT_EQ(file->Clear_Index(), 0);
    ASSERT_EQ(file->Flush(), 0);
    EXPECT_EQ(file->ItemCount(), 0);
    EXPECT_TRUE(Walk(*file).empty());
    // Clearing must also shrink the file on disk, not only reset the count.
    EXPECT_LE(FileBytes().size(), 8192u);
    // The cleared file must still accept and walk new items.
    ASSERT_EQ(file->Add_Index(Bytes(RecordKey(7, 8))), 0);
    EXPECT_EQ(Walk(*file).size(), 1u);
  }
}

TEST_F(IndexFileTest, OpenReportsMissingUnusableAndBusyFiles) {
  std::vector<std::pair<int, std::u16string>> reports;
  auto listen = [&](TVdbIndexFile& file) {
    file.SetOnError([&](int code, const std::u16string& message, const std::u16string&) {
      reports.emplace_back(code, message);
    });
  };
  auto file = MakeFile(6, byRecord_);
  listen(*file);
  // No file exists yet, so Open fails with -37, the file is marked lost, and one report goes out.
  EXPECT_EQ(file->Open(), -37);
  EXPECT_TRUE(file->IsLost());
  ASSERT_EQ(reports.size(), 1u);
  // The report carries the positive code and a message naming the file.
  EXPECT_EQ(reports[0].first, 37);
  EXPECT_NE(reports[0].second.find(u"Recept!NEV.vdbi"), std::u16string::npos);

  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>(100, 0xAB), std::vector<uint8_t>(8192, 0)}) {
    WriteFileBytes(bytes);
    file = MakeFile(6, byRecord_);
    EXPECT_EQ(file->Open(), -28);
    EXPECT_TRUE(file->IsLost());
    EXPECT_FALSE(file->IsOpen());
  }

  auto owner = Create(6, Parts(1), byRecord_);
  ASSERT_EQ(owner->Close(true), 0);
  owner = MakeFile(6, byRecord_);
  // The first object opens with exclusive access, so the second object's Open of the same path
  // answers -12.
  owner->SetExclusive(true);
  ASSERT_EQ(owner->Open(), 0);
  file = MakeFile(6, byRecord_);
  EXPECT_EQ(file->Open(), -12);
  EXPECT_FALSE(file->IsLost()) << "a file held by another user is not damaged";
}

TEST_F(IndexFileTest, ReadOnlyFilesRefuseChangesButNavigate) {
  auto file = Create(6, Parts(1), byRecord_);
  ASSERT_EQ(file->Add_Index(Bytes(RecordKey(1, 8))), 0);
  ASSERT_EQ(file->Close(true), 0);
  file = MakeFile(6, byRecord_);
  file->SetReadOnly(true);
  ASSERT_EQ(file->Open(), 0);
  // Every change answers -90 on a read-only file. Navigation still works, and Close(true) still
  // succeeds.
  EXPECT_EQ(file->Add_Index(Bytes(RecordKey(2, 8))), -90);
  EXPECT_EQ(file->Loesche_Index(Bytes(RecordKey(1, 8))), -90);
  EXPECT_EQ(file->Clear_Index(), -90);
  EXPECT_EQ(Walk(*file).size(), 1u);
  EXPECT_EQ(file->Close(true), 0);
}

TEST_F(IndexFileTest, FailedWritesAreReportedByFlushAndClose) {
  class FailingWrites : public TkvFileSystemWrapper {
   public:
    using TkvFileSystemWrapper::TkvFileSystemWrapper;
    // Writes fail only once failing is set, so the file is created and filled normally beforehand.
    int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) override {
      return failing ? -1 : TkvFileSystemWrapper::FileWrite(handle, pos, data, count);
    }
    int GetLastError() override { return failing ? 5 : TkvFileSystemWrapper::GetLastError(); }
    bool failing = false;
  };
  FailingWrites fs(fs_);
  auto file = MakeFile(6, byRecord_, nullptr, &fs);
  ASSERT_EQ(file->SetIndexDefinition(Parts(1)), 0);
  ASSERT_EQ(file->NewStorage(6, 0), 0);
  ASSERT_EQ(file->Add_Index(Bytes(RecordKey(1, 8))), 0);
  fs.failing = true;
  // With the item still unwritten, Flush reports the failed write as -90.
  EXPECT_EQ(file->Flush(), -90);
  // Close(true) answers -10 when its writes fail, yet the file ends up closed.
  EXPECT_EQ(file->Close(true), -10);
  EXPECT_FALSE(file->IsOpen());
}

TEST_F(IndexFileTest, LevelSixIndexFilesAreEncryptedAndLowerLevelsArePlain) {
  TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(emRijndael);
  cryptor.SetKey(u"recept-kulcs");
  const TestKeyOrder order({kName}, false);
  // The key's name bytes serve as a marker searched for in the raw file.
  const std::string marker = order.Key(1, {std::string("PAPRIKAS")});
  for (int32_t version : {6, 5}) {
    SCOPED_TRACE(version);
    auto file = Create(version, order.Definition(), order, 0, &cryptor);
    ASSERT_EQ(file->Add_Index(Bytes(marker)), 0);
    EXPECT_EQ(file->Encryption(), version == 6);
    ASSERT_EQ(file->Close(true), 0);
    const std::vector<uint8_t> bytes = FileBytes();
    // The marker is found in the raw bytes only if the items were stored plain.
    const bool plain =
        std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end();
    EXPECT_EQ(plain, version != 6);

    file = MakeFile(version, order, &cryptor);
    ASSERT_EQ(file->Open(), 0) << kx::ToUtf8(file->LastErrorReason());
    EXPECT_EQ(Walk(*file), std::vector<std::string>{marker});
    ASSERT_EQ(file->Close(false), 0);
    if (version == 6) {
      // Opening the level 6 file without a cryptor fails with -28.
      file = MakeFile(version, order);
      EXPECT_EQ(file->Open(), -28) << "without the key the file is unreadable";
    }
  }
}

TEST_F(IndexFileTest, NamesCompareWithoutExtensionAndLetterCase) {
  struct Case {
    const char16_t* name;
    bool same;
  };
  // The comparison ignores letter case and a ".ind" extension, but not ".vdbi", and the whole name
  // must match.
  const Case cases[] = {{u"NEV", true},     {u"nev", true},       {u"Nev.ind", true},
                        {u"NEV.IND", true}, {u"NEV.vdbi", false}, {u"NEVX", false},
                        {u"NE", false}};
  auto file = MakeFile(6, byRecord_);
  for (const Case& c : cases) EXPECT_EQ(file->IsSameName(c.name), c.same) << kx::ToUtf8(c.name);
  auto accented = std::make_unique<TVdbIndexFile>(
      6, TVdbIndexFile::CreateStorage(manager_, fs_, kClient, nullptr, 6),
      dir_.File16("T!Név.vdbi"), u"Név");
  // Case folding also covers accented letters, matching "Név" with "NÉV".
  EXPECT_TRUE(accented->IsSameName(u"NÉV.ind"));
}

// Damage written into a sound file: every operation ends with a result, and the damage is
// reported, never followed into a loop or outside the file.
TEST_F(IndexFileTest, DamagedFilesAreReportedNeverFollowed) {
  constexpr int32_t kPageSize = 256;
  struct Case {
    const char* name;
    bool bplus;
    bool openFails;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Page n begins at byte n * 256 of the file.
  auto at = [](std::vector<uint8_t>& b, int64_t offset) { return b.data() + offset; };
  auto page = [](int64_t pageNo) { return pageNo * kPageSize; };
  // The B-tree's leftmost inner page below the root, and its leftmost leaf.
  auto inner = [&](std::vector<uint8_t>& b) { return static_cast<int64_t>(Le32(at(b, page(1)))); };
  auto leaf = [&](std::vector<uint8_t>& b) {
    return static_cast<int64_t>(Le32(at(b, page(inner(b)))));
  };
  auto put32 = [&](std::vector<uint8_t>& b, int64_t offset, uint32_t v) {
    std::memcpy(at(b, offset), &v, 4);
  };
  auto put16 = [&](std::vector<uint8_t>& b, int64_t offset, uint16_t v) {
    std::memcpy(at(b, offset), &v, 2);
  };
  // openFails marks damage that Open must refuse. For the others, Open succeeds and the damage
  // must surface during later operations.
  const Case cases[] = {
      {"root child beyond the file", false, false, [&](auto& b) { put32(b, page(1), 0x7FFFFFF0); }},
      {"child leading back to the root", false, false,
       [&](auto& b) { put32(b, page(inner(b)), 1); }},
      {"count above the capacity", false, false,
       [&](auto& b) { put16(b, page(leaf(b)) + 4, 0xFFFF); }},
      {"leaf repeated in another subtree", false, false,
       [&](auto& b) {
         // Copying the leftmost leaf over the last page makes the same leaf appear under two
         // parents.
         const int64_t last = Le32(at(b, 6 + 10));  // the tree's page count
         std::memcpy(at(b, page(last)), at(b, page(leaf(b))), kPageSize);
       }},
      {"free list naming the root", false, false, [&](auto& b) { put32(b, 6 + 18, 1); }},
      {"page count beyond the file", false, true, [&](auto& b) { put32(b, 6 + 10, 100000); }},
      {"height beyond the path", false, true, [&](auto& b) { put16(b, 6 + 8, 40); }},
      {"item size disagreeing with the tree", false, true,
       [&](auto& b) { put16(b, 6 + 24 + 9 + 5, 12); }},
      {"file cut short", false, true, [&](auto& b) { b.resize(3 * kPageSize); }},
      {"B+ root beyond the page count", true, true, [&](auto& b) { put32(b, 6 + 6, 5000); }},
      {"B+ leaf slots past the page", true, false,
       [&](auto& b) { put16(b, page(2) + kPageSize - 4, 0xFFF0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbIndexDefinition def = Parts(1);
    def.IsVarSize = c.bplus;
    auto file = Create(6, def, byRecord_, kPageSize);
    // Every case starts from a sound file of 1500 items on 256-byte pages, closed before its bytes
    // are damaged.
    for (int32_t recNo = 1; recNo <= 1500; ++recNo)
      ASSERT_EQ(file->Add_Index(Bytes(RecordKey(recNo, 8))), 0);
    ASSERT_EQ(file->Close(true), 0);
    std::vector<uint8_t> bytes = FileBytes();
    c.damage(bytes);
    WriteFileBytes(bytes);

    file = MakeFile(6, byRecord_);
    const int opened = file->Open();
    if (c.openFails) {
      EXPECT_EQ(opened, -28);
      EXPECT_TRUE(file->IsLost());
      continue;
    }
    ASSERT_EQ(opened, 0);
    bool failed = false;
    auto note = [&](int result) {
      // An accepted result is 0, 1, -1, -90 or -91. Anything below -1 also counts as the damage
      // being noticed.
      EXPECT_TRUE(result >= -1 || result == -90 || result == -91) << result;
      failed |= result < -1;
    };
    std::vector<uint8_t> key(8);
    int32_t size = 0;
    // A walk over the 1500 items (and a few more a damaged tree may show twice) must end.
    for (bool forward : {true, false}) {
      int steps = 0;
      int r = forward ? file->Erster_Index(key, size) : file->Letzter_Index(key, size);
      // 5000 steps allow for items a damaged tree shows twice. A walk still at 0 after them has
      // gone in a circle.
      for (; r == 0 && steps < 5000; ++steps) {
        r = forward ? file->Naechster_Index(key, size) : file->Vorheriger_Index(key, size);
      }
      ASSERT_NE(r, 0) << (forward ? "forward" : "backward") << " walk ran in a circle";
      note(r);
    }
    int64_t items = 0;
    int64_t wrongSort = 0;
    note(file->Check(items, wrongSort));
    // A Check that finds items out of order also counts as noticing the damage.
    failed |= wrongSort > 0;
    // Searches and changes run until the first failure. Record numbers up to 1500 are deleted, and
    // larger ones are added as new keys shifted by 5000.
    for (int32_t recNo = 1; recNo <= 3000 && !failed; recNo += 7) {
      std::memcpy(key.data(), &recNo, 4);
      size = 8;
      note(file->Suche_Index(key, size));
      note(recNo <= 1500 ? file->Loesche_Index(Bytes(RecordKey(recNo, 8)))
                         : file->Add_Index(Bytes(RecordKey(recNo + 5000, 8))));
    }
    // Up to 2000 more inserts force page splits through the damaged region if nothing has failed
    // yet.
    for (int32_t recNo = 10000; recNo < 12000 && !failed; ++recNo) {
      note(file->Add_Index(Bytes(RecordKey(recNo, 8))));
    }
    EXPECT_TRUE(failed) << "the damage went unnoticed";
    // Noticed damage must leave the file marked lost, unless only Check reported wrong sort order.
    EXPECT_TRUE(file->IsLost() || wrongSort > 0);
    // Undo and Close(false) run after the damage, so that cleanup must also end with a result.
    file->Undo();
    file->Close(false);
  }
}

}  // namespace
}  // namespace vdb
