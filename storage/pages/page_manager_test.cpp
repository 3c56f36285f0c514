/*
 * Exercises the page cache through client storages and page sites against real files in a
 * temporary directory, checking the results against the bytes on disk. The fixture's manager gives
 * client 1 a cache large enough that its tests never trim. Tests that must watch trimming or
 * logging build their own manager with a small limit. The tests cover how pages map onto 8192-byte
 * tiles, sharing between clients, open conflicts, bounds checks, undo and invalidation, the two
 * use orders, encryption, failed writes, named file systems and concurrent use.
 */
#include "storage/pages/page_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/pages/page_site.h"

namespace vdb {
namespace {

// Two client handles opening the same files; either one sees the other's unflushed changes.
constexpr int64_t kClient = 1;
constexpr int64_t kOtherClient = 2;

// Keeps every logged line with its severity, so that tests can count messages by their opening
// text.
class RecordingLog : public TkvLog {
 public:
  void Write(int severity, std::u16string_view, std::u16string_view text) override {
    lines.push_back({severity, std::u16string(text)});
  }
  int Count(std::u16string_view prefix) const {
    int n = 0;
    for (const auto& line : lines) n += line.second.starts_with(prefix) ? 1 : 0;
    return n;
  }
  std::vector<std::pair<int, std::u16string>> lines;
};

class PageManagerTest : public ::testing::Test {
 protected:
  // 40960 KiB is 5120 tiles, far above anything the fixture's tests cache, so none of their groups
  // are given up. dir_ is declared before fs_, so the directory exists when fs_ is built from its
  // path.
  PageManagerTest() : fs_(dir_.Dir16()) { manager_.RegisterClient(kClient, 40960); }

  // A null cryptor gives a plain storage.
  std::unique_ptr<TVdbClientStorage> Client(int64_t client = kClient,
                                            TkvCryptor* cryptor = nullptr) {
    return std::make_unique<TVdbClientStorage>(manager_, fs_, client, cryptor);
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
};

TEST_F(PageManagerTest, PagesMapOntoTilesForEveryPageSize) {
  for (int32_t pageSize : {512, 1024, 2048, 4096, 8192, 16384, 32768}) {
    SCOPED_TRACE(pageSize);
    auto client = Client();
    client->SetPageSize(pageSize);
    client->NewStorage(u"map.vdbi");
    constexpr int kPages = 7;
    for (int n = 0; n < kPages; ++n) {
      auto site = client->NewPage(n);
      site->WriteInt32(0, 1000 + n);
      site->WriteInt32(pageSize - 4, 2000 + n);
    }
    // Page counts cover whole tiles: with 512-byte pages, 7 × 512 = 3584 bytes round up to one
    // tile, which is 16 pages; with 16384-byte pages, 7 × 16384 = 114688 bytes is already 14 whole
    // tiles, which is 7 pages.
    EXPECT_EQ(client->PageCount(), (kPages * pageSize + 8191) / 8192 * 8192 / pageSize);
    client->Flush();
    const std::vector<uint8_t> file = dir_.ReadBytes("map.vdbi");
    EXPECT_EQ(file.size() % 8192, 0u);
    for (int n = 0; n < kPages; ++n) {
      int32_t first = 0;
      int32_t last = 0;
      // Page n starts at byte n × pageSize, so its first and last int32 show that nothing was
      // shifted or cut across tile boundaries.
      std::memcpy(&first, &file[static_cast<size_t>(n) * pageSize], 4);
      std::memcpy(&last, &file[static_cast<size_t>(n + 1) * pageSize - 4], 4);
      EXPECT_EQ(first, 1000 + n);
      EXPECT_EQ(last, 2000 + n);
    }
    client->Close();
  }
}

TEST_F(PageManagerTest, SmallPagesShareATileAndLargePagesSpanTiles) {
  auto client = Client();
  client->SetPageSize(4096);
  client->NewStorage(u"a.vdbi");
  auto page3 = client->NewPage(3);
  auto page2 = client->NewPage(2);
  // Pages 2 and 3 lie in tile 1: one cached group, page 3 at offset 4096.
  EXPECT_EQ(page3->Memory() - page2->Memory(), 4096);
  // Page 3 needs tile 1, so the storage holds two tiles even though pages 0 and 1 were never
  // created.
  EXPECT_EQ(client->Size(), 2 * 8192);

  auto large = Client();
  large->SetPageSize(16384);
  large->NewStorage(u"b.vdbi");
  auto page1 = large->NewPage(1);
  EXPECT_EQ(large->Size(), 4 * 8192);  // page 1 is tiles 2 and 3
  // The last four bytes of page 1 are the end of tile 3, so the flush must write all four tiles.
  page1->WriteInt32(16380, 77);
  large->Flush();
  EXPECT_EQ(dir_.ReadBytes("b.vdbi").size(), 4u * 8192);
}

TEST_F(PageManagerTest, TwoClientsShareUnflushedChanges) {
  auto writer = Client();
  writer->NewStorage(u"shared.vdbi");
  writer->NewPage(0)->WriteWPWideString(10, u"Rakott krumpli ő ű");
  auto reader = Client(kOtherClient);
  // The second argument is read-only and the third exclusive. The same file joins the storage
  // already open instead of opening it again, so the reader sees the writer's bytes from the
  // cache.
  reader->Open(u"shared.vdbi", false, false);
  EXPECT_EQ(reader->ReadPage(0)->ReadWPWideString(10), u"Rakott krumpli ő ű");
  EXPECT_EQ(manager_.OpenStorageCount(), 1);
  // Nothing reaches the file before a flush.
  EXPECT_TRUE(dir_.ReadBytes("shared.vdbi").empty());
  // Either client's flush writes every change of the storage.
  reader->Flush();
  EXPECT_EQ(dir_.ReadBytes("shared.vdbi").size(), 8192u);
}

TEST_F(PageManagerTest, ExclusiveAndEncryptionConflictsAreRefused) {
  Client()->NewStorage(u"x.vdbi");  // created and closed again
  struct Case {
    const char* name;
    bool firstExclusive;
    bool secondExclusive;
    bool firstEncrypted;
    bool secondEncrypted;
    const char16_t* message;
  };
  const Case cases[] = {
      {"exclusive first", true, false, false, false,
       u"Cannot open storage \"x.vdbi\": May not be opened twice if one is exclusive"},
      {"exclusive second", false, true, false, false,
       u"Cannot open storage \"x.vdbi\": May not be opened twice if one is exclusive"},
      {"plain joins encrypted", false, false, true, false, u"Wrong encryption"},
      {"encrypted joins plain", false, false, false, true, u"Wrong encryption"},
  };
  TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(emBlowfish);
  cryptor.SetKey(u"titok");
  ASSERT_TRUE(cryptor.Initialize());
  // first is destroyed at the end of each case, which closes the storage, so every case starts
  // with the file unopened.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = Client(kClient, c.firstEncrypted ? &cryptor : nullptr);
    first->Open(u"x.vdbi", false, c.firstExclusive);
    auto second = Client(kOtherClient, c.secondEncrypted ? &cryptor : nullptr);
    try {
      second->Open(u"x.vdbi", false, c.secondExclusive);
      ADD_FAILURE() << "opened";
    } catch (const EVdbPMStorageAccessDenied& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // A refused open leaves the client closed.
    EXPECT_FALSE(second->IsOpen());
  }

  // Another key of the same method fails the encryption check too.
  TkvCryptor otherKey;
  otherKey.SetEncryptionMethod(emBlowfish);
  otherKey.SetKey(u"más");
  ASSERT_TRUE(otherKey.Initialize());
  auto first = Client(kClient, &cryptor);
  // first stays open, so each of the next opens has to match the encryption of the storage already
  // open.
  first->Open(u"x.vdbi", false, false);
  EXPECT_THROW(Client(kOtherClient, &otherKey)->Open(u"x.vdbi", false, false),
               EVdbPMStorageAccessDenied);
  EXPECT_NO_THROW(Client(kOtherClient, &cryptor)->Open(u"x.vdbi", false, false));

  try {
    // A missing file raises the not-found error rather than access denied.
    Client()->Open(u"missing.vdbi", false, false);
    FAIL();
  } catch (const EVdbPMStorageNotFound& e) {
    EXPECT_EQ(e.Message(), u"Storage \"missing.vdbi\" not found");
  }
}

TEST_F(PageManagerTest, LoadPageStopsAtPageCountWhileInitPageGrowsTheFile) {
  auto client = Client();
  client->SetPageSize(4096);
  client->NewStorage(u"g.vdbi");
  client->NewPage(1)->WriteInt8(0, 1);
  ASSERT_EQ(client->PageCount(), 2);
  try {
    // With one tile of 4096-byte pages the page count is 2, so page 2 is already out of range for
    // a read.
    client->ReadPage(2);
    FAIL();
  } catch (const EVdbPageManager& e) {
    EXPECT_EQ(e.Message(), u"Loading page 2 of storage \"g.vdbi\": Page no is invalid");
  }
  EXPECT_THROW(client->ReadPage(-1), EVdbPageManager);
  // NewPage grows the storage by whole tiles: page 2 adds tile 1, so the page count becomes 4 and
  // the file becomes two tiles.
  auto site = client->NewPage(2);
  site->WriteInt32(100, 42);
  EXPECT_EQ(client->PageCount(), 4);
  client->Flush();
  EXPECT_EQ(dir_.ReadBytes("g.vdbi").size(), 2u * 8192);
  EXPECT_EQ(client->ReadPage(2)->ReadInt32(100), 42);
}

TEST_F(PageManagerTest, UndoAndInvalidateAreSeenThroughAHoldingSite) {
  auto client = Client();
  client->NewStorage(u"u.vdbi");
  auto site = client->NewPage(0);
  site->WriteInt32(0, 1);
  client->Flush();

  site->WriteInt32(0, 2);
  // Undo drops the unflushed change. The held group becomes invalid and is reloaded on its next
  // read, so the site sees the flushed 1.
  client->Undo();
  EXPECT_EQ(site->ReadInt32(0), 1);

  // Another program changes the file; the cache keeps the old bytes until invalidated.
  const TkvHandle other = fs_.OpenFile(u"u.vdbi", kModeReadWriteShared);
  const int32_t three = 3;
  fs_.FileWrite(other, 0, &three, 4);
  fs_.FileWrite(other, 8192, &three, 4);  // and grows it by a tile
  fs_.CloseFile(other);
  EXPECT_EQ(site->ReadInt32(0), 1);
  // Invalidate rereads both the group and the tile count, so the second tile written from outside
  // becomes page 1.
  client->Invalidate();
  EXPECT_EQ(site->ReadInt32(0), 3);
  EXPECT_EQ(client->PageCount(), 2);
  EXPECT_EQ(client->ReadPage(1)->ReadInt32(0), 3);

  // Undo of a page created past the end leaves nothing to reload.
  auto fresh = client->NewPage(5);
  fresh->WriteInt8(0, 9);
  client->Undo();
  EXPECT_THROW(fresh->ReadInt8(0), EVdbPageManager);
}

TEST_F(PageManagerTest, PageCountChangeShrinksTheFileAtTheNextFlush) {
  auto client = Client();
  client->NewStorage(u"s.vdbi");
  for (int n = 0; n < 4; ++n) client->NewPage(n)->WriteInt8(0, static_cast<int8_t>(n));
  client->Flush();
  // Holding page 3 while the page count drops makes its group invalid instead of freeing it, so
  // the site's read raises.
  auto held = client->ReadPage(3);
  client->SetPageCount(2);
  EXPECT_EQ(client->PageCount(), 2);
  EXPECT_THROW(held->ReadInt8(0), EVdbPageManager);
  client->Flush();
  // The tile count now differs from the file's size, so this flush cuts the file down to two
  // tiles.
  EXPECT_EQ(dir_.ReadBytes("s.vdbi").size(), 2u * 8192);
}

TEST_F(PageManagerTest, CacheGrowsPastItsLimitOnlyWhenEveryGroupIsChangedOrHeld) {
  // A manager of its own, because the fixture's limit is too large to reach; 64 KiB is eight
  // tiles.
  TVdbPageManager manager;
  RecordingLog log;
  manager.SetLog(&log);
  manager.RegisterClient(kClient, 64);  // eight tiles
  TVdbClientStorage client(manager, fs_, kClient, nullptr);
  client.NewStorage(u"c.vdbi");
  // All 20 groups are changed, so none can be given up: the cache grows past its limit and logs
  // that it cannot shrink.
  for (int n = 0; n < 20; ++n) client.NewPage(n)->WriteInt32(0, n);
  EXPECT_GT(manager.CacheSize(), manager.CacheLimit());
  EXPECT_GT(log.Count(u"Cache size is over limit (65536) but cannot be reduced"), 0);
  for (int n = 0; n < 20; ++n) EXPECT_EQ(client.ReadPage(n)->ReadInt32(0), n);

  // Once flushed, clean groups are released and the cache comes back under its limit.
  client.Flush();
  // After the flush every group is clean. Invalidate drops them, so the rereads below let trimming
  // give up groups and stay within the limit.
  client.Invalidate();
  log.lines.clear();
  for (int n = 0; n < 20; ++n) EXPECT_EQ(client.ReadPage(n)->ReadInt32(0), n);
  EXPECT_LE(manager.CacheSize(), manager.CacheLimit());
  EXPECT_EQ(log.Count(u"Cache size is over limit"), 0);
  EXPECT_EQ(log.Count(u"Storage \""), 0);
  client.Close();
  // log is destroyed before manager, so the manager must not keep its pointer.
  manager.SetLog(nullptr);
}

// A full cache gives up the groups used least recently, those of cold clients first, and
// keeps the ones read again; it stays within its limit.
TEST_F(PageManagerTest, FullCacheGivesUpColdAndLeastRecentlyUsedGroupsFirst) {
  // Files are written through the fixture's manager, then closed, so each loop iteration's manager
  // starts with an empty cache.
  const auto makeFile = [&](const char16_t* name, int tiles) {
    TVdbClientStorage writer(manager_, fs_, kClient, nullptr);
    writer.NewStorage(name);
    for (int n = 0; n < tiles; ++n) writer.NewPage(n)->WriteInt32(0, n);
    writer.Flush();
    writer.Close();
  };
  makeFile(u"hot.vdbi", 4);
  makeFile(u"other.vdbi", 20);
  // In the first pass the other file is a normal client and the hot file is reread after each
  // read. In the second pass the other file is cold and the hot file is never reread.
  for (const bool cold : {false, true}) {
    SCOPED_TRACE(cold);
    TVdbPageManager manager;
    // 4 hot tiles plus 20 others cannot fit in eight tiles, so reading the other file keeps the
    // cache trimming.
    manager.RegisterClient(kClient, 64);  // eight tiles
    TVdbClientStorage hot(manager, fs_, kClient, nullptr);
    TVdbClientStorage other(manager, fs_, kClient, nullptr);
    other.SetCold(cold);
    hot.Open(u"hot.vdbi", true, false);
    other.Open(u"other.vdbi", true, false);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(hot.ReadPage(n)->ReadInt32(0), n);
    for (int n = 0; n < 20; ++n) {
      EXPECT_EQ(other.ReadPage(n)->ReadInt32(0), n);
      // Used again, the hot file's groups stay; cold groups go before them unused.
      if (!cold) {
        // Each reread moves the hot groups to the most recently used end, so the other file's
        // older groups are given up before them.
        for (int h = 0; h < 4; ++h) EXPECT_EQ(hot.ReadPage(h)->ReadInt32(0), h);
      }
      EXPECT_LE(manager.CacheSize(), manager.CacheLimit());
    }
    // Four reads of the hot file mean none of its groups was ever given up: in the cold pass, only
    // cold groups went.
    EXPECT_EQ(hot.ReadCount(), 4);
    EXPECT_EQ(other.ReadCount(), 20);
    // The other file's first tiles were given up and are read again.
    EXPECT_EQ(other.ReadPage(0)->ReadInt32(0), 0);
    // The other file's page 0 was given up, so reading it costs one more read.
    EXPECT_EQ(other.ReadCount(), 21);
    hot.Close();
    other.Close();
  }
}

// The cache finds every group of a file that grows far past the size it had when opened.
TEST_F(PageManagerTest, GroupsOfAGrowingFileAreAllFoundInTheCache) {
  auto client = Client();
  client->NewStorage(u"grow.vdbi");
  // 1500 tiles is about 12 MB, within the fixture's limit. The reads in reverse order with no read
  // from the file show that every group is found while the hash buckets grow.
  constexpr int kTiles = 1500;
  for (int n = 0; n < kTiles; ++n) client->NewPage(n)->WriteInt32(0, n);
  for (int n = kTiles - 1; n >= 0; --n) ASSERT_EQ(client->ReadPage(n)->ReadInt32(0), n);
  EXPECT_EQ(client->ReadCount(), 0);
  client->Flush();
  // Halving the page count leaves the groups below the new count cached, so the reads still cost
  // nothing.
  client->SetPageCount(kTiles / 2);
  for (int n = 0; n < kTiles / 2; ++n) ASSERT_EQ(client->ReadPage(n)->ReadInt32(0), n);
  EXPECT_EQ(client->ReadCount(), 0);
  client->Close();
}

TEST_F(PageManagerTest, EncryptedTilesDifferOnDiskAndReadBackPlain) {
  TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(emRijndael);
  cryptor.SetKey(u"Kulinex-kulcs");
  ASSERT_TRUE(cryptor.Initialize());
  std::vector<uint8_t> plain(8192);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 251);
  {
    auto client = Client(kClient, &cryptor);
    client->NewStorage(u"e.vdbi");
    auto site = client->NewPage(0);
    site->CopyFrom(plain.data(), 0, 0, 8192);
    client->Flush();
    // Encryption applies only on the way to disk; the cached group stays plain after the flush.
    EXPECT_EQ(std::memcmp(site->Memory(), plain.data(), 8192), 0);  // the cache stays plain
  }
  const std::vector<uint8_t> disk = dir_.ReadBytes("e.vdbi");
  ASSERT_EQ(disk.size(), 8192u);
  EXPECT_NE(disk, plain);
  auto reader = Client(kClient, &cryptor);
  // A client with the same cryptor reads the tile back decrypted.
  reader->Open(u"e.vdbi", true, false);
  std::vector<uint8_t> back(8192);
  reader->ReadPage(0)->CopyTo(0, back.data(), 0, 8192);
  EXPECT_EQ(back, plain);
}

// Fails every write after the first `allowed`.
class FailingWrites : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  // Each call uses up one allowance. Once it is gone, the write reports 0 bytes written, which
  // makes the flush raise.
  int32_t FileWrite(TkvHandle h, int64_t pos, const void* data, int32_t count) override {
    if (allowed-- <= 0) return 0;
    return TkvFileSystemWrapper::FileWrite(h, pos, data, count);
  }
  int allowed = 1000000;
};

TEST_F(PageManagerTest, AFailedFlushKeepsTheUnwrittenGroupsChanged) {
  FailingWrites failing(fs_);
  TVdbClientStorage client(manager_, failing, kClient, nullptr);
  client.NewStorage(u"f.vdbi");
  for (int n = 0; n < 3; ++n) client.NewPage(n)->WriteInt32(0, 10 + n);
  // One write succeeds, so the flush fails partway through the three tiles.
  failing.allowed = 1;
  try {
    client.Flush();
    FAIL();
  } catch (const EVdbPageManager& e) {
    EXPECT_EQ(e.Message(), u"Saving tile: Cannot write tile to storage");
  }
  failing.allowed = 1000000;
  // The second flush writes every group the failed one left changed. Invalidate then forces
  // rereads, so the values below come from the file.
  client.Flush();
  client.Invalidate();
  for (int n = 0; n < 3; ++n) EXPECT_EQ(client.ReadPage(n)->ReadInt32(0), 10 + n);
}

TEST_F(PageManagerTest, SiteAccessOutsideThePageIsRefused) {
  auto client = Client();
  client->SetPageSize(512);
  client->NewStorage(u"o.vdbi");
  auto site = client->NewPage(0);
  // 510 + 4 runs past the 512-byte page.
  EXPECT_THROW(site->ReadInt32(510), EVdbPageManager);
  EXPECT_THROW(site->WriteInt8(-1, 0), EVdbPageManager);
  // The length 600 plus its two bytes runs past the 512-byte page.
  site->WriteInt16(0, 600);  // a damaged length prefix pointing past the page
  EXPECT_THROW(site->ReadWPAnsiString(0), EVdbPageManager);
  EXPECT_THROW(site->WriteWPAnsiString(0, std::string(70000, 'x')), EVdbPageManager);
  // 3000 is not one of the page sizes that map onto tiles.
  EXPECT_THROW(client->SetPageSize(3000), EVdbPageManager);
  // A site with no page attached refuses every access.
  auto empty = client->CreatePageSite();
  EXPECT_THROW(empty->ReadInt8(0), EVdbPageManager);
}

TEST_F(PageManagerTest, SiteReadsWritesAndMoves) {
  auto client = Client();
  client->SetPageSize(1024);
  client->NewStorage(u"w.vdbi");
  auto site = client->NewPage(0);
  int32_t offset = 0;
  // With true, the offset passed by reference moves past what was written, so the next write
  // follows it.
  site->WriteWPAnsiString(offset, "leves", true);
  site->WriteWPWideString(offset, u"Gulyás", true);
  site->WriteInt16(offset, -2);
  site->WriteInt32(offset + 2, -70000);
  // "leves" takes 7 bytes: a 2-byte length followed by 5 bytes, so copying 7 bytes to offset 500
  // makes a complete second copy.
  site->Copy(0, 500, 7);
  // The written bytes move with the site to page 5.
  site->MovePage(5);
  EXPECT_EQ(site->PageNo(), 5);
  offset = 0;
  EXPECT_EQ(site->ReadWPAnsiString(offset, true), "leves");
  EXPECT_EQ(site->ReadWPWideString(offset, true), u"Gulyás");
  EXPECT_EQ(site->ReadInt16(offset), -2);
  EXPECT_EQ(site->ReadInt32(offset + 2), -70000);
  EXPECT_EQ(site->ReadWPAnsiString(500), "leves");
}

TEST_F(PageManagerTest, FileSystemsAreSharedByName) {
  TkvOSFileSystem other(dir_.Dir16());
  EXPECT_TRUE(manager_.AddFileSystem(u"DB", &other));
  // Names compare regardless of case, so "db" counts as a duplicate.
  EXPECT_FALSE(manager_.AddFileSystem(u"db", &other));
  EXPECT_EQ(manager_.GetFileSystem(u"Db"), &other);
  EXPECT_EQ(manager_.GetFileSystem(u"none"), nullptr);
  // The first two releases undo the references counted by the add and the get; the third finds no
  // entry.
  manager_.ReleaseFileSystem(&other);
  manager_.ReleaseFileSystem(&other);
  try {
    manager_.ReleaseFileSystem(&other);
    FAIL();
  } catch (const EVdbPageManager& e) {
    EXPECT_EQ(e.Message(),
              u"Releasing file system: File system \"" + dir_.Dir16() + u"/\" not fond");
  }
}

// Several threads read one shared storage and change two others at once, with a cache
// small enough to be trimmed all the time. Writers of one storage take its lock in turn,
// as the engine's table locks make them; no change may be lost and no read may go wrong.
TEST_F(PageManagerTest, ThreadsSharingStoragesLoseNoChange) {
  TVdbPageManager manager;
  // 128 KiB is 16 tiles, while three storages of 24 pages of 4096 bytes need 36 tiles, so the
  // cache is trimmed all the time.
  manager.RegisterClient(kClient, 128);
  constexpr int kThreads = 4;
  constexpr int kPages = 24;
  constexpr int kRounds = 30;
  const char16_t* names[] = {u"r.vdbi", u"t1.vdbi", u"t2.vdbi"};
  for (const char16_t* name : names) {
    TVdbClientStorage creator(manager, fs_, kClient, nullptr);
    creator.SetPageSize(4096);
    creator.NewStorage(name);
    for (int n = 0; n < kPages; ++n) creator.NewPage(n)->WriteInt32(0, 100 + n);
    creator.Flush();
  }
  std::mutex tableLocks[2];
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        std::unique_ptr<TVdbClientStorage> clients[3];
        for (int i = 0; i < 3; ++i) {
          clients[i] = std::make_unique<TVdbClientStorage>(manager, fs_, kClient + t, nullptr);
          clients[i]->SetPageSize(4096);
          // r.vdbi opens read-only in every thread; the other two are written.
          clients[i]->Open(names[i], i == 0, false);
        }
        for (int round = 0; round < kRounds; ++round) {
          for (int n = 0; n < kPages; ++n) {
            // The read-only storage must always show the creator's values, however often its
            // groups are given up and reread.
            if (clients[0]->ReadPage(n)->ReadInt32(0) != 100 + n) ++failures;
          }
          // Threads alternate between the two files: thread 0 writes t1 in even rounds, thread 1
          // writes t2 in them.
          const int w = 1 + (round + t) % 2;
          std::lock_guard lock(tableLocks[w - 1]);
          for (int n = 0; n < kPages; ++n) {
            auto site = clients[w]->ReadPage(n);
            // Each thread increments only its own 4-byte slot at 64 + 4t on each page, so the
            // threads never write the same bytes.
            site->WriteInt32(64 + 4 * t, site->ReadInt32(64 + 4 * t) + 1);
          }
          // A flush every third round makes groups clean, so trimming can give them up and they
          // are reread later.
          if (round % 3 == 0) clients[w]->Flush();
        }
        for (int i = 1; i < 3; ++i) {
          std::lock_guard lock(tableLocks[i - 1]);
          clients[i]->Flush();
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(failures, 0);
  int64_t total = 0;
  for (const char16_t* name : {u"t1.vdbi", u"t2.vdbi"}) {
    const std::vector<uint8_t> file = dir_.ReadBytes(kx::ToUtf8(name));
    for (int n = 0; n < kPages; ++n) {
      for (int t = 0; t < kThreads; ++t) {
        int32_t value = 0;
        std::memcpy(&value, &file[n * 4096 + 64 + 4 * t], 4);
        total += value;
      }
    }
  }
  // Each round adds 1 to 24 slots of one file, so the total is 24 × 4 threads × 30 rounds = 2880.
  EXPECT_EQ(total, int64_t{kPages} * kThreads * kRounds);
}

}  // namespace
}  // namespace vdb
