// Every seed of the fuzz targets opens the way its target opens it, so that a change of a
// format cannot leave a target fuzzing nothing but refused headers.

#include "fuzz/fuzz_seeds.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/definitions/table_description_conversion.h"
#include "engine/relation/base_table.h"
#include "engine/relation/table_check.h"
#include "fuzz/table_bundle.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/blob/blob_file.h"
#include "storage/blob/memo_file.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_file.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"
#include "storage/table/bplus_data_file.h"
#include "storage/table/heap_data_file.h"

namespace kx::fuzz {
namespace {

constexpr int64_t kClient = 1;

class FuzzSeeds : public ::testing::Test {
 protected:
  // fs_ is built from dir_'s path, which relies on dir_ being declared before fs_, since members
  // are initialized in declaration order; the client is registered before any test makes a file
  // under it.
  FuzzSeeds() : fs_(dir_.Dir16()) { manager_.RegisterClient(kClient, 40960); }

  // Drops the options byte that index, memo and blob seeds start with, leaving the file's own
  // bytes; the seed must hold at least that byte.
  static std::vector<uint8_t> Content(const TSeed& seed) {
    return {seed.Bytes.begin() + 1, seed.Bytes.end()};
  }
  // Returned through a unique_ptr so that the caller keeps the cryptor alive for as long as the
  // file it is handed to; Initialize is expected to succeed for every method a seed names, emNone
  // included.
  std::unique_ptr<vdb::TkvCryptor> Cryptor(vdb::TkvEncryptionMethod method) {
    auto cryptor = std::make_unique<vdb::TkvCryptor>();
    cryptor->SetEncryptionMethod(method);
    cryptor->SetKey(std::u16string(kSeedKey));
    EXPECT_TRUE(cryptor->Initialize());
    return cryptor;
  }

  // Each test's files live in this directory; the table test makes its own directory per seed
  // instead.
  kx::testing::TempDir dir_;
  vdb::TkvOSFileSystem fs_;
  vdb::TVdbPageManager manager_;
};

TEST_F(FuzzSeeds, TableFilesOpenWithTheirStore) {
  // Both stores run in one test. The heap store must cover levels 2 to 6 with at least 10 seeds,
  // and the B+ store only level 6 with at least 3.
  for (const bool bplus : {false, true}) {
    const std::vector<TSeed> seeds = bplus ? BPlusDataFileSeeds() : HeapTableFileSeeds();
    EXPECT_GE(seeds.size(), bplus ? 3u : 10u);
    std::set<int> levels;
    for (const TSeed& seed : seeds) {
      SCOPED_TRACE(seed.Name);
      dir_.WriteBytes("f.vdbt", seed.Bytes);
      std::unique_ptr<vdb::TVdbDataFile> file;
      if (bplus) {
        file = std::make_unique<vdb::TVdbBPlusDataFile>(manager_, fs_, kClient, u"f.vdbt");
      } else {
        file = std::make_unique<vdb::TVdbHeapDataFile>(manager_, fs_, kClient, u"f.vdbt");
      }
      // Only the key is set here, whereas Cryptor() also sets a method and initializes.
      vdb::TkvCryptor cryptor;
      cryptor.SetKey(std::u16string(kSeedKey));
      vdb::TVdbTableDescription description;
      // A failed open ends the whole test, both stores included, not just this seed.
      ASSERT_EQ(file->Open(true, false, cryptor, description), 0)
          << kx::ToUtf8(file->LastErrorMessage());
      // Each table seed must hold more than one record.
      EXPECT_GT(file->RecordCount(), 1);
      levels.insert(file->Version());
      file->Close();
    }
    EXPECT_EQ(levels, (bplus ? std::set<int>{6} : std::set<int>{2, 3, 4, 5, 6}));
  }
}

TEST_F(FuzzSeeds, IndexFilesOpenAndHoldTheirKeys) {
  const std::vector<TSeed> seeds = IndexFileSeeds();
  std::set<vdb::TVdbIndexTreeKind> kinds;
  bool encrypted = false;
  for (const TSeed& seed : seeds) {
    SCOPED_TRACE(seed.Name);
    // The options byte gives the level and method; the rest is written under the index target's
    // own file name.
    const TFileOptions options = DecodeFileOptions(seed.Bytes[0]);
    dir_.WriteBytes("T!I.vdbi", Content(seed));
    const std::unique_ptr<vdb::TkvCryptor> cryptor = Cryptor(options.Method);
    encrypted = encrypted || options.Method != vdb::emNone;
    // An unencrypted seed gets no cryptor at all, matching how the target builds its storage.
    vdb::TVdbIndexFile file(
        options.Level,
        vdb::TVdbIndexFile::CreateStorage(manager_, fs_, kClient,
                                          options.Method == vdb::emNone ? nullptr : cryptor.get(),
                                          options.Level),
        dir_.File16("T!I.vdbi"), u"I");
    ASSERT_EQ(file.Open(), 0);
    EXPECT_GT(file.ItemCount(), 1);
    kinds.insert(file.TreeKind());
    file.Close(false);
  }
  // Across all seeds both tree kinds must appear, and at least one seed must be encrypted.
  EXPECT_EQ(kinds, (std::set{vdb::itkBTree, vdb::itkBPlusTree}));
  EXPECT_TRUE(encrypted);
}

TEST_F(FuzzSeeds, MemoAndBlobFilesOpen) {
  int memos = 0;
  int blobs = 0;
  for (const TSeed& seed : LargeValueFileSeeds()) {
    SCOPED_TRACE(seed.Name);
    const TFileOptions options = DecodeFileOptions(seed.Bytes[0]);
    const std::unique_ptr<vdb::TkvCryptor> cryptor = Cryptor(options.Method);
    vdb::TVdbEncryption* encryption =
        options.Method == vdb::emNone ? nullptr : cryptor->Encryption();
    dir_.WriteBytes("f", Content(seed));
    std::unique_ptr<vdb::TVdbBlockedBinaryFile> file;
    // The kind is read from the seed's name: any name without "-memo-" is opened as a blob file.
    if (seed.Name.find("-memo-") != std::string::npos) {
      file = std::make_unique<vdb::TVdbMemoFile>(manager_, fs_, kClient, encryption, options.Level);
      ++memos;
    } else {
      file = std::make_unique<vdb::TVdbBlobFile>(manager_, fs_, kClient, encryption, options.Level);
      ++blobs;
    }
    ASSERT_EQ(file->Open(u"f", true, false), 0);
    EXPECT_GT(file->BlockCount(), 2);
    file->Close();
  }
  // Each kind must be covered by more than five seeds.
  EXPECT_GT(memos, 5);
  EXPECT_GT(blobs, 5);
}

TEST_F(FuzzSeeds, DescriptionsConvertIntoDefinitions) {
  std::set<int> levels;
  for (const TSeed& seed : DescriptionSeeds()) {
    SCOPED_TRACE(seed.Name);
    int16_t level = 0;
    // The level is taken from the input's first byte, the same way the description target reads
    // it.
    const vdb::TVdbTableDescription description =
        DecodeDescriptionInput(seed.Bytes.data(), seed.Bytes.size(), level);
    vdb::TVdbLastError errors;
    std::unique_ptr<vdb::TVdbTableDefinition> table;
    // The table is named after kSeedTableName, the name every seed uses.
    ASSERT_EQ(vdb::VdbTableFromDescription(description, level, u"T", nullptr, errors, table), 0)
        << kx::ToUtf8(errors.Message());
    EXPECT_GE(table->Columns().Count(), 10);
    levels.insert(level);
  }
  EXPECT_EQ(levels, (std::set<int>{2, 3, 4, 5, 6}));
}

// A whole table opens with all its files, checks clean, and the journal left beside one
// is written into it on the open.
TEST_F(FuzzSeeds, TablesOpenWithAllTheirFilesAndCheckClean) {
  const std::vector<TSeed> seeds = TableBundleSeeds();
  EXPECT_GE(seeds.size(), 15u);
  for (const TSeed& seed : seeds) {
    SCOPED_TRACE(seed.Name);
    // Each seed gets its own directory and file system, so no file of one bundle can meet the
    // next.
    const TTableBundle bundle = UnpackBundle(seed.Bytes.data(), seed.Bytes.size());
    ASSERT_FALSE(bundle.Files.empty());
    kx::testing::TempDir dir;
    vdb::TkvOSFileSystem fs(dir.Dir16());
    for (const TBundleFile& file : bundle.Files) dir.WriteBytes(file.Name, file.Content);
    vdb::TkvCryptor cryptor;
    cryptor.SetKey(std::u16string(kSeedKey));
    // The bundle's first file names the table; its memo, blob, index and journal files are found
    // beside it.
    vdb::TVdbBaseTable table(manager_, fs, kClient, kx::FromUtf8(bundle.Files[0].Name));
    ASSERT_EQ(table.Open(false, true, cryptor), 0) << kx::ToUtf8(table.LastErrorMessage());
    EXPECT_GE(table.IndexCount(), 3);
    EXPECT_TRUE(table.HasMemo());
    // A blob file is required only from level 4 up.
    EXPECT_TRUE(table.HasBlob() || table.Level() < 4);
    std::vector<std::u16string> findings;
    // Each finding becomes its own test failure, so a nonzero check result is shown with its
    // reasons.
    vdb::TVdbTableCheck check(table, [&](const vdb::TVdbCheckFinding& finding) {
      findings.push_back(finding.ObjectName + u": " + finding.Description);
    });
    EXPECT_EQ(check.Check(), 0);
    for (const std::u16string& finding : findings) ADD_FAILURE() << kx::ToUtf8(finding);
    // The journal is the bundle's last file, and the open must have removed it after applying it.
    if (seed.Name.ends_with("-journal")) {
      EXPECT_EQ(table.RecordCount(), 6);  // six made, one deleted, one by the journal
      EXPECT_FALSE(dir.Exists(bundle.Files.back().Name));
    }
    table.Close();
  }
}

}  // namespace
}  // namespace kx::fuzz
