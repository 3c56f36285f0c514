#include "storage/pages/commit_journal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/fs/failing_file_system.h"
#include "storage/fs/file_system_wrapper.h"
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

// A chain of commits left behind is written back in order, up to its first commit that is
// torn or belongs to an earlier chain (one that a new chain of the same length did not
// overwrite).
TEST(CommitJournalChain, IsReplayedInOrderUpToItsFirstTornOrForeignCommit) {
  const std::vector<uint8_t> a(4, 'A');
  const std::vector<uint8_t> b(2, 'B');
  const std::vector<uint8_t> c(4, 'C');
  const auto commit = [](TVdbCommitJournal& journal, const std::vector<uint8_t>& bytes,
                         int64_t position) {
    TVdbJournalImage image;
    image.Files = {{u"f.dat", 8}};
    image.Writes = {{0, position, bytes}};
    journal.Append(image);
    journal.Clear();
  };
  struct Case {
    const char* name;
    bool restart;  // the chain is retired and a new one written over it
    bool torn;     // the last commit is cut short
    const char* expected;
  };
  for (const Case& c_ : {Case{"two commits", false, false, "AABBxxxx"},
                         Case{"a new chain over an old one", true, false, "CCCCxxxx"},
                         Case{"the last commit torn", false, true, "AAAAxxxx"}}) {
    SCOPED_TRACE(c_.name);
    kx::testing::TempDir dir;
    TkvOSFileSystem fs(dir.Dir16());
    dir.WriteBytes("f.dat", std::vector<uint8_t>(8, 'x'));
    {
      TVdbCommitJournal journal(fs, u"t.vdbj");
      commit(journal, a, 0);
      commit(journal, b, 2);
      if (c_.restart) {
        journal.Retire();
        EXPECT_FALSE(TVdbCommitJournal::MayNeedRecovery(fs, u"t.vdbj"));
        commit(journal, c, 0);
      }
      // The chain is this journal's own work; to anyone else it is something to replay.
      EXPECT_FALSE(journal.MayHoldCommit());
      EXPECT_TRUE(TVdbCommitJournal::MayNeedRecovery(fs, u"t.vdbj"));
    }
    if (c_.torn) {
      // Cut within the last commit: the file has zeros reserved beyond the chain.
      std::vector<uint8_t> bytes = dir.ReadBytes("t.vdbj");
      while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
      bytes.pop_back();
      dir.WriteBytes("t.vdbj", bytes);
    }
    EXPECT_TRUE(TVdbCommitJournal::Recover(fs, u"t.vdbj"));
    EXPECT_FALSE(dir.Exists("t.vdbj"));
    const std::vector<uint8_t> content = dir.ReadBytes("f.dat");
    EXPECT_EQ(std::string(content.begin(), content.end()), c_.expected);
  }
}

// Keeps, for every file it opens, what the disk held at its last sync (or when it was
// first opened); PowerFailure puts that back, as a machine that lost its power finds it. A
// file it made is lost, synced or not, unless its directory was synced after.
class TPowerLossFileSystem : public TkvFileSystemWrapper {
 public:
  TPowerLossFileSystem(TkvFileSystem& target, const kx::testing::TempDir& dir)
      : TkvFileSystemWrapper(target), FDir(dir) {}

  TkvHandle CreateFile(std::u16string_view path) override {
    Remember(path);
    return Named(TkvFileSystemWrapper::CreateFile(path), path);
  }
  TkvHandle OpenFile(std::u16string_view path, uint32_t mode) override {
    Remember(path);
    return Named(TkvFileSystemWrapper::OpenFile(path, mode), path);
  }
  bool SyncFile(TkvHandle handle) override {
    if (!TkvFileSystemWrapper::SyncFile(handle)) return false;
    const std::string& name = FNames.at(handle);
    FDurable[name] = FDir.ReadBytes(name);
    return true;
  }
  bool SyncDirectory(std::u16string_view dirPath) override {
    if (!TkvFileSystemWrapper::SyncDirectory(dirPath)) return false;
    FUnlisted.clear();
    return true;
  }
  void PowerFailure() {
    for (const auto& [name, content] : FDurable) {
      if (content && !FUnlisted.contains(name)) {
        FDir.WriteBytes(name, *content);
      } else {
        std::filesystem::remove(FDir.Path() / name);
      }
    }
  }

 private:
  void Remember(std::u16string_view path) {
    const std::string name = kx::ToUtf8(path);
    if (FDurable.contains(name)) return;
    FDurable[name] = FDir.Exists(name) ? std::optional(FDir.ReadBytes(name)) : std::nullopt;
    if (!FDurable[name]) FUnlisted.insert(name);
  }
  TkvHandle Named(TkvHandle handle, std::u16string_view path) {
    if (handle >= 0) FNames[handle] = kx::ToUtf8(path);
    return handle;
  }

  const kx::testing::TempDir& FDir;
  std::map<std::string, std::optional<std::vector<uint8_t>>> FDurable;
  std::map<TkvHandle, std::string> FNames;
  std::set<std::string> FUnlisted;  // made here, and not yet in a synced directory
};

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

  // Both files made anew, with version 1 on the disk.
  void MakeFirstVersion() {
    auto a = Client(fs_, u"a.vdbi", true);
    auto b = Client(fs_, u"b.vdbi", true);
    Write(*a, 0, 1);
    Write(*b, 1, 1);
    a->Flush();
    b->Flush();
  }

  // Both files opened through fs, with version 2 changed in the cache.
  std::array<std::unique_ptr<TVdbClientStorage>, 2> SecondVersion(TkvFileSystem& fs) {
    std::array<std::unique_ptr<TVdbClientStorage>, 2> files = {Client(fs, u"a.vdbi", false),
                                                               Client(fs, u"b.vdbi", false)};
    Write(*files[0], 0, 2);
    Write(*files[1], 1, 2);
    return files;
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TkvFailingFileSystem failing_;
  TVdbPageManager manager_;
};

TEST_F(CommitJournalFlush, BothFilesChangeOrNeither) {
  // Alone, and in a chain whose files are synced afterwards.
  for (const bool chain : {false, true}) {
    int64_t transfers = 0;
    for (int64_t failAt = 0; failAt == 0 || failAt <= transfers; ++failAt) {
      SCOPED_TRACE(testing::Message() << "chain " << chain << ", failure at " << failAt);
      MakeFirstVersion();
      bool committed = false;
      {
        const auto files = SecondVersion(failing_);
        TVdbCommitJournal journal(failing_, u"t.vdbj");
        const int handles[] = {files[0]->StorageHdl(), files[1]->StorageHdl()};
        failing_.Arm(failAt);
        try {
          manager_.FlushTogether(handles, journal, true, chain);
          committed = true;
          manager_.Checkpoint(handles, journal);
        } catch (const EVdbPageManager&) {
          committed = committed || journal.Pending();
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
}

// A commit of a chain is on the disk once its journal entry is: after a power failure the
// files lose what was not synced, and the journal brings it back.
TEST_F(CommitJournalFlush, AChainedCommitSurvivesAPowerFailure) {
  for (const bool synced : {false, true}) {
    SCOPED_TRACE(synced ? "files synced" : "files not synced");
    MakeFirstVersion();
    TPowerLossFileSystem power(fs_, dir_);
    {
      const auto files = SecondVersion(power);
      TVdbCommitJournal journal(power, u"t.vdbj");
      const int handles[] = {files[0]->StorageHdl(), files[1]->StorageHdl()};
      manager_.FlushTogether(handles, journal, true, true);
      if (synced) manager_.Checkpoint(handles, journal);
    }
    power.PowerFailure();
    if (!synced) {
      EXPECT_EQ(VersionOnDisk("a.vdbi", 0), 1);
    }
    TVdbCommitJournal::Recover(fs_, u"t.vdbj");
    EXPECT_EQ(VersionOnDisk("a.vdbi", 0), 2);
    EXPECT_EQ(VersionOnDisk("b.vdbi", 1), 2);
  }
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
