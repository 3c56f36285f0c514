#include "storage/pages/commit_journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/fs/failing_file_system.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/pages/page_site.h"

namespace vdb {
namespace {

TVdbJournalImage SmallImage(const std::vector<uint8_t>& bytes) {
  TVdbJournalImage image;
  image.Files = {{u"Recept.vdbt", 16384}, {u"Recept!NEV.vdbi", 8192}};
  image.Writes = {{0, 8192, bytes}, {1, 0, std::span(bytes).first(3)}};
  return image;
}

TEST(CommitJournal, DecodesWhatItEncodesAndNothingDamaged) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<uint8_t> encoded = TVdbCommitJournal::Encode(SmallImage(bytes));
  TVdbJournalImage decoded;
  ASSERT_TRUE(TVdbCommitJournal::Decode(encoded, decoded));
  ASSERT_EQ(decoded.Files.size(), 2u);
  EXPECT_EQ(decoded.Files[1].Name, u"Recept!NEV.vdbi");
  EXPECT_EQ(decoded.Files[0].Size, 16384);
  ASSERT_EQ(decoded.Writes.size(), 2u);
  EXPECT_EQ(decoded.Writes[0].Position, 8192);
  EXPECT_TRUE(std::ranges::equal(decoded.Writes[0].Bytes, bytes));
  EXPECT_EQ(decoded.Writes[1].FileIndex, 1u);

  // A journal cut short at any point, or with any byte changed, is not taken for a commit.
  for (size_t length = 0; length < encoded.size(); ++length) {
    EXPECT_FALSE(TVdbCommitJournal::Decode(std::span(encoded).first(length), decoded)) << length;
  }
  for (size_t at = 0; at < encoded.size(); ++at) {
    std::vector<uint8_t> damaged = encoded;
    damaged[at] ^= 0x10;
    EXPECT_FALSE(TVdbCommitJournal::Decode(damaged, decoded)) << at;
  }
  // Nor is one that would write outside its directory.
  for (const char16_t* name : {u"../Recept.vdbt", u"sub/x", u"..", u""}) {
    TVdbJournalImage image = SmallImage(bytes);
    image.Files[0].Name = name;
    EXPECT_FALSE(TVdbCommitJournal::Decode(TVdbCommitJournal::Encode(image), decoded));
  }
  // Nor one that no commit writes: a file named twice, a write ending beyond any position.
  TVdbJournalImage twice = SmallImage(bytes);
  twice.Files[1].Name = twice.Files[0].Name;
  EXPECT_FALSE(TVdbCommitJournal::Decode(TVdbCommitJournal::Encode(twice), decoded));
  TVdbJournalImage beyond = SmallImage(bytes);
  beyond.Writes[0].Position = INT64_MAX - 2;
  EXPECT_FALSE(TVdbCommitJournal::Decode(TVdbCommitJournal::Encode(beyond), decoded));
}

// Two files written as one unit, with a failure placed at every transfer of the flush: after
// the journal is recovered, both files hold the old content or both hold the new one.
class CommitJournalFlush : public ::testing::Test {
 protected:
  static constexpr int32_t kPageSize = 4096;

  CommitJournalFlush() : fs_(dir_.Dir16()), failing_(fs_) { manager_.RegisterClient(1, 40960); }

  // Version v of the content: page n of file f starts with v * 100 + f * 10 + n. File b grows
  // by two pages in version 2.
  static int Pages(int file, int version) { return file == 1 && version == 2 ? 5 : 3; }

  void Write(TVdbClientStorage& client, int file, int version) {
    for (int n = 0; n < Pages(file, version); ++n) {
      auto site = client.NewPage(n);
      site->WriteInt32(0, version * 100 + file * 10 + n);
    }
  }

  // The version a file holds on the disk, or -1 for a mixture.
  int VersionOnDisk(const char* name, int file) {
    const std::vector<uint8_t> bytes = dir_.ReadBytes(name);
    for (int version : {1, 2}) {
      bool all = bytes.size() >= static_cast<size_t>(Pages(file, version)) * kPageSize;
      for (int n = 0; all && n < Pages(file, version); ++n) {
        int32_t value = 0;
        std::memcpy(&value, &bytes[static_cast<size_t>(n) * kPageSize], 4);
        all = value == version * 100 + file * 10 + n;
      }
      if (all && (version == 2 || bytes.size() < 5u * kPageSize)) return version;
    }
    return -1;
  }

  std::unique_ptr<TVdbClientStorage> Client(TkvFileSystem& fs, const char16_t* name, bool create) {
    auto client = std::make_unique<TVdbClientStorage>(manager_, fs, 1, nullptr);
    client->SetPageSize(kPageSize);
    if (create) {
      client->NewStorage(name);
    } else {
      client->Open(name, false, false);
    }
    return client;
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TkvFailingFileSystem failing_;
  TVdbPageManager manager_;
};

TEST_F(CommitJournalFlush, BothFilesChangeOrNeither) {
  int64_t transfers = 0;
  for (int64_t failAt = 0; failAt == 0 || failAt <= transfers; ++failAt) {
    SCOPED_TRACE(failAt);
    {
      auto a = Client(fs_, u"a.vdbi", true);
      auto b = Client(fs_, u"b.vdbi", true);
      Write(*a, 0, 1);
      Write(*b, 1, 1);
      a->Flush();
      b->Flush();
    }
    bool committed = false;
    {
      auto a = Client(failing_, u"a.vdbi", false);
      auto b = Client(failing_, u"b.vdbi", false);
      Write(*a, 0, 2);
      Write(*b, 1, 2);
      TVdbCommitJournal journal(failing_, u"t.vdbj");
      const int handles[] = {a->StorageHdl(), b->StorageHdl()};
      failing_.Arm(failAt);
      try {
        manager_.FlushTogether(handles, journal, true);
        committed = true;
      } catch (const EVdbPageManager&) {
        committed = journal.Pending();
      }
      if (failAt == 0) transfers = failing_.Count();
      failing_.Arm(0);
    }
    TVdbCommitJournal::Recover(fs_, u"t.vdbj");
    EXPECT_FALSE(dir_.Exists("t.vdbj"));
    const int expected = committed ? 2 : 1;
    EXPECT_EQ(VersionOnDisk("a.vdbi", 0), expected);
    EXPECT_EQ(VersionOnDisk("b.vdbi", 1), expected);
  }
  EXPECT_GT(transfers, 4);
}

TEST_F(CommitJournalFlush, AnIncompleteJournalIsDroppedUntouched) {
  {
    auto a = Client(fs_, u"a.vdbi", true);
    Write(*a, 0, 1);
    a->Flush();
  }
  std::vector<uint8_t> page(kPageSize, 0xEE);
  TVdbJournalImage image;
  image.Files = {{u"a.vdbi", 3 * kPageSize}};
  image.Writes = {{0, 0, page}};
  std::vector<uint8_t> torn = TVdbCommitJournal::Encode(image);
  torn.resize(torn.size() - 1);
  dir_.WriteBytes("t.vdbj", torn);
  EXPECT_FALSE(TVdbCommitJournal::Recover(fs_, u"t.vdbj"));
  EXPECT_FALSE(dir_.Exists("t.vdbj"));
  EXPECT_EQ(VersionOnDisk("a.vdbi", 0), 1);
  EXPECT_FALSE(TVdbCommitJournal::Recover(fs_, u"missing.vdbj"));
}

}  // namespace
}  // namespace vdb
