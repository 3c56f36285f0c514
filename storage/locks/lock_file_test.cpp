#include "storage/locks/lock_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_dir.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/fs/failing_file_system.h"
#include "storage/fs/file_system_stream.h"
#include "storage/fs/os_file_system.h"

namespace vdb {
namespace {

constexpr int kEntry = 30;  // offset of entry 0
constexpr int kEntrySize = 56;

class LockFileTest : public ::testing::Test {
 protected:
  // A session logged in to the table "Recept" of the temporary directory. Each session
  // has its own file system object, as separate programs would.
  std::unique_ptr<TVdbLockFile> LogIn(int64_t id, const char16_t* name = u"Session") {
    fileSystems_.push_back(std::make_unique<TkvOSFileSystem>(dir_.Dir16()));
    auto session = std::make_unique<TVdbLockFile>(*fileSystems_.back());
    session->SetSessionId(id);
    session->SetSessionName(name);
    session->SetLockRetries(2);
    session->LogIn(base_, 6, false);
    return session;
  }

  // The engine error code that action raises, 0 when it raises none.
  static int ErrorOf(const std::function<void()>& action, std::u16string* message = nullptr) {
    try {
      action();
    } catch (const EVdbEngine& e) {
      if (message != nullptr) *message = e.Message();
      return e.Code();
    }
    return 0;
  }

  std::vector<uint8_t> LockBytes() const { return dir_.ReadBytes("Recept.vdbl"); }

  kx::testing::TempDir dir_;
  std::u16string base_ = dir_.File16("Recept");
  std::vector<std::unique_ptr<TkvOSFileSystem>> fileSystems_;
};

TEST_F(LockFileTest, FirstLoginWritesHeaderAndEntry) {
  auto session = LogIn(0x1234, u"Anna");
  const std::vector<uint8_t> bytes = LockBytes();
  ASSERT_EQ(bytes.size(), 30u + 56u);
  EXPECT_EQ(LoadLE32(&bytes[0]), 0x834BCF55u);
  EXPECT_EQ(LoadLE16(&bytes[4]), 7);
  EXPECT_EQ(LoadLE64(&bytes[6]), 0u);  // change count
  EXPECT_EQ(LoadLE16(&bytes[26]), 1);  // item count
  EXPECT_EQ(LoadLE16(&bytes[28]), 1);  // session count
  for (int offset = 14; offset < 26; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;

  EXPECT_EQ(LoadLE64(&bytes[kEntry]), 0x1234u);
  EXPECT_EQ(bytes[kEntry + 8], 4);
  EXPECT_EQ(std::string(bytes.begin() + kEntry + 9, bytes.begin() + kEntry + 13), "Anna");
  EXPECT_EQ(bytes[kEntry + 49], tltNone);
  EXPECT_EQ(LoadLE32(&bytes[kEntry + 51]), 0u);
  EXPECT_EQ(bytes[kEntry + 55], 255);

  EXPECT_TRUE(dir_.Exists("Recept.vdbv"));
  EXPECT_TRUE(dir_.ReadBytes("Recept.vdbv").empty());
  EXPECT_EQ(session->SessionCount(), 1);
  EXPECT_EQ(session->TableRecordCount(), 0);
}

TEST_F(LockFileTest, FileNamesFollowTheTableLevel) {
  struct Case {
    int level;
    bool relation;
    const char* lockFile;
    const char* moveFile;
  };
  const Case cases[] = {
      {6, false, "T.x.vdbl", "T.x.vdbv"},
      {4, false, "T.x.net", "T.x.mov"},
      {5, true, "T.x.rnt", "T.x.rmv"},
  };
  TkvOSFileSystem fs(dir_.Dir16());
  for (const Case& c : cases) {
    TVdbLockFile session(fs);
    session.SetSessionId(1);
    // The dot in the table name is part of the name, not an extension.
    session.LogIn(dir_.File16("T.x"), c.level, c.relation);
    EXPECT_TRUE(dir_.Exists(c.lockFile)) << c.lockFile;
    EXPECT_TRUE(dir_.Exists(c.moveFile)) << c.moveFile;
  }
}

TEST_F(LockFileTest, LastLogoutDeletesBothFiles) {
  auto first = LogIn(1);
  auto second = LogIn(2);
  EXPECT_EQ(LoadLE16(&LockBytes()[26]), 2);  // two entries

  first->LogOut();
  EXPECT_TRUE(dir_.Exists("Recept.vdbl"));
  EXPECT_EQ(LoadLE16(&LockBytes()[28]), 1);
  EXPECT_EQ(LoadLE64(&LockBytes()[kEntry]), 0u);  // the entry is free again

  // A new session takes the free entry instead of appending one.
  auto third = LogIn(3);
  EXPECT_EQ(LoadLE64(&LockBytes()[kEntry]), 3u);
  EXPECT_EQ(LockBytes().size(), 30u + 2 * 56u);

  third->LogOut();
  second->LogOut();
  EXPECT_FALSE(dir_.Exists("Recept.vdbl"));
  EXPECT_FALSE(dir_.Exists("Recept.vdbv"));
}

TEST_F(LockFileTest, TableLocksOfTwoSessions) {
  struct Case {
    const char* name;
    TVdbTableLockType held;
    TVdbTableLockType wanted;
    bool granted;
  };
  const Case cases[] = {
      {"read beside read", tltRead, tltRead, true},
      {"upgrade beside read", tltRead, tltUpgrade, true},
      {"write beside read", tltRead, tltWrite, false},
      {"read beside upgrade", tltUpgrade, tltRead, true},
      {"second upgrade", tltUpgrade, tltUpgrade, false},
      {"write beside upgrade", tltUpgrade, tltWrite, false},
      {"read beside write", tltWrite, tltRead, false},
      {"upgrade beside write", tltWrite, tltUpgrade, false},
      {"second write", tltWrite, tltWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = LogIn(1);
    auto other = LogIn(2);
    ASSERT_TRUE(holder->LockTable(tltNone, c.held, true));
    EXPECT_EQ(other->LockTable(tltNone, c.wanted, false), c.granted);
    EXPECT_EQ(other->TableLock(), c.granted ? c.wanted : tltNone);
    holder->UnlockTable(c.held, tltNone);
    // Refused waiters took themselves off the counts again.
    EXPECT_EQ(holder->ReadLockWaiters(), 0);
    EXPECT_EQ(LoadLE16(&LockBytes()[24]), 0);  // write waiters
  }
}

TEST_F(LockFileTest, RaisingOwnLockNeedsTheOthersGone) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  ASSERT_TRUE(a->LockTable(tltNone, tltRead, true));
  ASSERT_TRUE(b->LockTable(tltNone, tltRead, true));
  EXPECT_FALSE(a->LockTable(tltRead, tltWrite, true));
  EXPECT_TRUE(a->LockTable(tltRead, tltUpgrade, true));  // readers may stay
  EXPECT_FALSE(a->LockTable(tltUpgrade, tltWrite, true));
  b->UnlockTable(tltRead, tltNone);
  EXPECT_TRUE(a->LockTable(tltUpgrade, tltWrite, true));

  // Requests that do not raise the held lock are refused; releases of a lock not held raise.
  EXPECT_FALSE(a->LockTable(tltRead, tltWrite, true));
  EXPECT_FALSE(a->LockTable(tltWrite, tltRead, true));
  EXPECT_EQ(ErrorOf([&] { a->UnlockTable(tltRead, tltNone); }), 110);
  EXPECT_EQ(ErrorOf([&] { b->UnlockTable(tltNone, tltNone); }), 110);

  a->UnlockTable(tltWrite, tltRead);  // downgrade
  EXPECT_EQ(a->TableLock(), tltRead);
  TVdbTableUsage usage;
  a->GetLockInfo(usage);
  EXPECT_EQ(usage.ReadLocks, 1);
  EXPECT_EQ(usage.WriteLocks, 0);
  EXPECT_EQ(usage.UpgradeLocks, 0);
}

TEST_F(LockFileTest, GivingBackUpgradeOrWriteTellsTheOthers) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  ASSERT_TRUE(a->LockTable(tltNone, tltRead, true));
  a->UnlockTable(tltRead, tltNone);
  EXPECT_FALSE(b->CheckUpdate());  // reading changes nothing

  ASSERT_TRUE(a->LockTable(tltNone, tltUpgrade, true));
  ASSERT_TRUE(a->LockTable(tltUpgrade, tltWrite, true));  // gives the upgrade lock back
  a->UnlockTable(tltWrite, tltNone);
  EXPECT_FALSE(a->CheckUpdate());
  EXPECT_EQ(a->SessionChangeCount(), 2);
  EXPECT_TRUE(b->CheckUpdate());
  EXPECT_EQ(b->TableChangeCount(), 2);
  EXPECT_EQ(LoadLE64(&LockBytes()[6]), 2u);

  b->SetSessionChangeCount(b->TableChangeCount());
  EXPECT_FALSE(b->CheckUpdate());
}

TEST_F(LockFileTest, WaitingWriterKeepsNewReadersOut) {
  auto reader = LogIn(1);
  auto writer = LogIn(2);
  auto latecomer = LogIn(3);
  writer->SetLockRetries(TVdbLockFile::kDefaultLockRetries);
  ASSERT_TRUE(reader->LockTable(tltNone, tltRead, true));

  bool writerGranted = false;
  std::thread waiting([&] { writerGranted = writer->LockTable(tltNone, tltWrite, false); });
  for (int poll = 0; poll < 10000 && reader->ReadLockWaiters() == 0; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(reader->ReadLockWaiters(), 1);
  EXPECT_EQ(LoadLE16(&LockBytes()[24]), 1);                    // write waiters
  EXPECT_EQ(LockBytes()[kEntry + kEntrySize + 50], tltWrite);  // the writer's desired lock
  EXPECT_FALSE(latecomer->LockTable(tltNone, tltRead, true));
  EXPECT_TRUE(reader->UnlockTableIfRequired(tltRead, tltNone));
  waiting.join();

  EXPECT_TRUE(writerGranted);
  EXPECT_EQ(writer->ReadLockWaiters(), 0);
  EXPECT_FALSE(writer->UnlockTableIfRequired(tltWrite, tltNone));  // nobody waits
  writer->UnlockTable(tltWrite, tltNone);
  EXPECT_TRUE(latecomer->CheckUpdate());
  EXPECT_TRUE(latecomer->LockTable(tltNone, tltRead, true));
}

TEST_F(LockFileTest, ExclusiveUseOnlyForTheOnlySession) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  EXPECT_FALSE(a->LockExclusive(tltNone));
  b->LogOut();
  ASSERT_TRUE(a->LockExclusive(tltNone));
  EXPECT_EQ(a->TableLock(), tltWrite);
  // A session logging in meanwhile gets no lock until exclusive use ends.
  auto c = LogIn(3);
  EXPECT_EQ(c->SessionCount(), 2);
  EXPECT_FALSE(c->LockTable(tltNone, tltRead, false));
  EXPECT_FALSE(c->LockRecord(1));
  a->UnlockExclusive();
  EXPECT_TRUE(c->CheckUpdate());
  EXPECT_TRUE(c->LockTable(tltNone, tltRead, true));
}

TEST_F(LockFileTest, EveryWaitEndsAfterTheLockingTimeout) {
  auto writer = LogIn(1);
  auto waiter = LogIn(2);
  waiter->SetLockRetries(TVdbLockFile::kDefaultLockRetries);
  waiter->SetLockingTimeout(150);
  const auto elapsedMs = [](auto start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  ASSERT_TRUE(writer->LockTable(tltNone, tltWrite, true));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiter->LockTable(tltNone, tltRead, false));
  EXPECT_LT(elapsedMs(start), 5000);
  writer->UnlockTable(tltWrite, tltNone);

  // A handle that keeps the mutex, as a program stopped inside an operation would.
  TkvOSFileSystem fs(dir_.Dir16());
  TkvFileSystemStream stuck(u"Recept.vdbl", kModeReadWriteShared, fs);
  ASSERT_TRUE(stuck.LockRange(0, 4, true));
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiter->LockTable(tltNone, tltRead, false));
  EXPECT_FALSE(waiter->LockRecord(3));
  EXPECT_FALSE(waiter->LockExclusive(tltNone));
  TVdbTableUsage usage;
  std::u16string message;
  EXPECT_EQ(ErrorOf([&] { waiter->GetLockInfo(usage); }, &message), 104);
  EXPECT_EQ(message, u"Table is locked by another session");
  TVdbLockFile latecomer(fs);
  latecomer.SetSessionId(3);
  latecomer.SetLockingTimeout(150);
  EXPECT_EQ(ErrorOf([&] { latecomer.LogIn(base_, 6, false); }), 104);
  EXPECT_FALSE(latecomer.IsLoggedIn());
  EXPECT_LT(elapsedMs(start), 5000);
  stuck.UnlockRange(0, 4);
  EXPECT_TRUE(waiter->LockTable(tltNone, tltRead, false));
}

TEST_F(LockFileTest, RecordLocks) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  ASSERT_TRUE(a->LockRecord(5));
  EXPECT_FALSE(b->LockRecord(5));
  EXPECT_TRUE(b->LockRecord(6));
  EXPECT_EQ(LoadLE32(&LockBytes()[kEntry + 51]), 5u);

  // A deletion renumbered record 5: the lock follows it, whoever holds it.
  b->SwitchRecordLock(5, 3);
  EXPECT_EQ(a->GetLockedRecord(), 3);
  EXPECT_TRUE(b->LockRecord(5));
  EXPECT_FALSE(b->LockRecord(3));
  a->UnlockRecord(3);
  EXPECT_EQ(a->GetLockedRecord(), 0);
  EXPECT_TRUE(b->LockRecord(3));

  // Another session's write lock keeps record locks out; the writer's own do not.
  ASSERT_TRUE(b->LockTable(tltNone, tltWrite, true));
  EXPECT_FALSE(a->LockRecord(8));
  EXPECT_TRUE(b->LockRecord(8));
}

TEST_F(LockFileTest, RecordMovesAreReadOnceByTheOthers) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  a->AddRecordMove(10, 3);  // record 10 moved into the place of deleted record 3
  const std::vector<uint8_t> bytes = dir_.ReadBytes("Recept.vdbv");
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(LoadLE32(&bytes[0]), 3u);
  EXPECT_EQ(LoadLE32(&bytes[4]), 10u);

  int32_t from = 0;
  int32_t to = 0;
  EXPECT_FALSE(a->ReadRecordMove(from, to));
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(from, 10);
  EXPECT_EQ(to, 3);
  EXPECT_FALSE(b->ReadRecordMove(from, to));

  // A session that appends before reading what others appended still reads theirs.
  a->AddRecordMove(9, 2);
  b->AddRecordMove(8, 1);
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(from, 9);
  EXPECT_FALSE(b->ReadRecordMove(from, to));
  ASSERT_TRUE(a->ReadRecordMove(from, to));
  EXPECT_EQ(from, 8);
  EXPECT_FALSE(a->ReadRecordMove(from, to));

  // A session logging in later reads only what is appended after.
  auto c = LogIn(3);
  EXPECT_FALSE(c->ReadRecordMove(from, to));
}

TEST_F(LockFileTest, AnotherProcessSeesTheLocks) {
  auto parent = LogIn(1);
  ASSERT_TRUE(parent->LockTable(tltNone, tltRead, true));
  ASSERT_TRUE(parent->LockRecord(4));
  EXPECT_EQ(kx::testing::RunInChild([&] {
              auto child = LogIn(2);
              const bool ok = child->LockTable(tltNone, tltRead, true) &&
                              !child->LockTable(tltRead, tltWrite, true) && !child->LockRecord(4) &&
                              child->SessionCount() == 2;
              child->LogOut();
              return ok ? 0 : 1;
            }),
            0);
  TVdbTableUsage usage;
  parent->GetLockInfo(usage);
  EXPECT_EQ(usage.SessionCount, 1);
  EXPECT_EQ(usage.ReadLocks, 1);
  EXPECT_TRUE(parent->LockTable(tltRead, tltWrite, true));
}

TEST_F(LockFileTest, DeadSessionIsRemovedWhenALockWaitRunsOut) {
  auto survivor = LogIn(1, u"Survivor");
  int hijacks = 0;
  survivor->SetOnHijack([&] { ++hijacks; });
  // The child takes the write lock and ends without logging out.
  ASSERT_EQ(kx::testing::RunInChild([&] {
              TVdbLockFile* child = LogIn(2, u"Dead").release();  // never logs out
              return child->LockTable(tltNone, tltWrite, true) ? 0 : 1;
            }),
            0);
  TVdbTableUsage usage;
  survivor->GetLockInfo(usage);
  ASSERT_EQ(usage.Sessions.size(), 2u);
  EXPECT_EQ(usage.Sessions[1].Name, u"Dead");
  EXPECT_EQ(usage.Sessions[1].Lock, -1);
  EXPECT_EQ(usage.WriteLocks, 1);

  EXPECT_TRUE(survivor->LockTable(tltNone, tltRead, false));
  EXPECT_EQ(hijacks, 1);
  survivor->GetLockInfo(usage);
  EXPECT_FALSE(usage.Sessions[1].InUse);
  EXPECT_EQ(usage.SessionCount, 1);
  EXPECT_EQ(usage.WriteLocks, 0);
  EXPECT_EQ(usage.ReadLocks, 1);
  const std::vector<uint8_t> bytes = LockBytes();
  for (int i = 0; i < kEntrySize; ++i) EXPECT_EQ(bytes[kEntry + kEntrySize + i], 0) << i;

  survivor->LogOut();
  EXPECT_FALSE(dir_.Exists("Recept.vdbl"));
}

TEST_F(LockFileTest, CutOffEntryIsDroppedAtLogin) {
  auto a = LogIn(1);
  a->LogOut();
  std::vector<uint8_t> bytes(30 + 56 + 20, 0);
  StoreLE32(&bytes[0], 0x834BCF55);
  StoreLE16(&bytes[4], 7);
  StoreLE16(&bytes[26], 2);  // claims two entries, the file holds one and a piece
  dir_.WriteBytes("Recept.vdbl", bytes);
  auto b = LogIn(2);
  EXPECT_EQ(LockBytes().size(), 30u + 56u);
  EXPECT_EQ(LoadLE16(&LockBytes()[26]), 1);
  EXPECT_EQ(LoadLE64(&LockBytes()[kEntry]), 2u);
}

// Whatever a crash or a foreign program left in a lock file that no live program holds,
// the next login takes it over.
TEST_F(LockFileTest, ALockFileNoLiveProgramHoldsIsTakenOver) {
  std::vector<uint8_t> wrongTag(30, 0);
  StoreLE32(&wrongTag[0], 0x834BCF56);
  StoreLE16(&wrongTag[4], 7);
  std::vector<uint8_t> wrongVersion(30 + 56, 7);
  StoreLE32(&wrongVersion[0], 0x834BCF55);
  StoreLE16(&wrongVersion[4], 6);
  const std::vector<std::vector<uint8_t>> cases = {{}, {0x55, 0xCF, 0x4B}, wrongTag, wrongVersion};
  for (const std::vector<uint8_t>& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    dir_.WriteBytes("Recept.vdbl", bytes);
    auto session = LogIn(1);
    EXPECT_EQ(session->SessionCount(), 1);
    const std::vector<uint8_t> taken = LockBytes();
    ASSERT_EQ(taken.size(), 30u + 56u);
    EXPECT_EQ(LoadLE32(&taken[0]), 0x834BCF55u);
    EXPECT_EQ(LoadLE16(&taken[26]), 1);
    session->LogOut();
  }
}

// Programs that log in at the same moment meet in one complete lock file: none of them
// reads a header another is still writing, and none of them empties another's file. Every
// round starts without a lock file, all three programs at once.
TEST_F(LockFileTest, ProgramsLoggingInAtOnceAllSucceed) {
  constexpr int kPrograms = 3;
  const int rounds = std::getenv("KX_LONG_RUN") != nullptr ? 1500 : 150;
  kx::testing::SharedCounter arrived;
  const std::vector<int> results = kx::testing::RunInChildren(kPrograms, [&](int child) {
    TkvOSFileSystem fs(dir_.Dir16());
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
      arrived.WaitFor(kPrograms * (2 * round + 1));
      TVdbLockFile session(fs);
      session.SetSessionId(child + 1);
      try {
        session.LogIn(base_, 6, false);
        TVdbTableUsage usage;
        session.GetLockInfo(usage);
        int inUse = 0;
        for (const TVdbSessionUsage& entry : usage.Sessions) inUse += entry.InUse ? 1 : 0;
        if (inUse != usage.SessionCount || usage.SessionCount < 1) result = 2;
        session.LogOut();
      } catch (const EVdbEngine& e) {
        result = e.Code() == 185 ? 3 : 4;
      }
      arrived.WaitFor(kPrograms * (2 * round + 2));
    }
    return result;
  });
  EXPECT_EQ(results, std::vector<int>(kPrograms, 0));
  EXPECT_FALSE(dir_.Exists("Recept.vdbl"));
}

// Runs a step once, right after the next lock file is opened and before its mutex is taken.
class TOpenHookFileSystem : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  std::function<void()> AfterOpen;
  TkvHandle OpenOrCreateFile(std::u16string_view filePath, uint32_t mode) override {
    const TkvHandle handle = TkvFileSystemWrapper::OpenOrCreateFile(filePath, mode);
    if (AfterOpen) std::exchange(AfterOpen, nullptr)();
    return handle;
  }
};

TEST_F(LockFileTest, ALockFileTheLastSessionRemovedIsNotLoggedInto) {
  auto last = LogIn(1);
  TkvOSFileSystem os(dir_.Dir16());
  TOpenHookFileSystem hooked(os);
  // The last session leaves, removing the file, after the latecomer opened it.
  hooked.AfterOpen = [&] { last->LogOut(); };
  TVdbLockFile latecomer(hooked);
  latecomer.SetSessionId(2);
  latecomer.LogIn(base_, 6, false);
  auto third = LogIn(3);
  EXPECT_EQ(third->SessionCount(), 2);
  ASSERT_TRUE(latecomer.LockTable(tltNone, tltWrite, true));
  EXPECT_FALSE(third->LockTable(tltNone, tltRead, true));
}

TEST_F(LockFileTest, AForeignLockFileInUseIsRejected) {
  std::vector<uint8_t> bytes(30 + 56, 0);
  StoreLE32(&bytes[0], 0x834BCF56);
  dir_.WriteBytes("Recept.vdbl", bytes);
  // Its program is alive: it holds a byte of the file.
  TkvOSFileSystem fs(dir_.Dir16());
  TkvFileSystemStream foreign(u"Recept.vdbl", kModeReadWriteShared, fs);
  ASSERT_TRUE(foreign.LockRange(kEntry + 55, 1, true));
  TVdbLockFile session(fs);
  session.SetSessionId(1);
  std::u16string message;
  EXPECT_EQ(ErrorOf([&] { session.LogIn(base_, 6, false); }, &message), 185);
  EXPECT_NE(message.find(u"Recept.vdbl"), std::u16string::npos);
  EXPECT_FALSE(session.IsLoggedIn());
  EXPECT_EQ(LockBytes(), bytes);  // left as it was
}

TEST_F(LockFileTest, IncompatibleLocksInTheFile) {
  struct Case {
    TVdbTableLockType first;
    TVdbTableLockType second;  // written over the second entry's lock
    const char16_t* detail;
  };
  const Case cases[] = {
      {tltRead, tltWrite, u"net file contains read and write locks"},
      {tltWrite, tltWrite, u"net file contains read and write locks"},
      {tltUpgrade, tltUpgrade, u"net file contains upgrade and write locks"},
      {tltNone, tltUpgrade, nullptr},
  };
  for (const Case& c : cases) {
    auto a = LogIn(1);
    auto b = LogIn(2);
    SCOPED_TRACE(static_cast<int>(c.second));
    if (c.first != tltNone) {
      ASSERT_TRUE(a->LockTable(tltNone, c.first, true));
    }
    std::vector<uint8_t> bytes = LockBytes();
    bytes[kEntry + kEntrySize + 49] = c.second;
    dir_.WriteBytes("Recept.vdbl", bytes);

    std::u16string message;
    const int code = ErrorOf([&] { LogIn(3); }, &message);
    if (c.detail == nullptr) {
      EXPECT_EQ(code, 0);  // a consistent state; the counts are repaired
      EXPECT_EQ(LoadLE16(&LockBytes()[18]), 1);
    } else {
      EXPECT_EQ(code, 109);
      EXPECT_NE(message.find(c.detail), std::u16string::npos);
    }
  }
}

// Lock files, damaged or foreign, that the lock file once mishandled.
TEST_F(LockFileTest, DamagedLockFilesThatOnceFailed) {
  struct Case {
    const char* name;
    int64_t changeCount;  // stored in an otherwise fresh header
  };
  const Case cases[] = {
      // Giving back a write lock overflowed the count; the others must still see the change.
      {"largest change count", INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(30, 0);
    StoreLE32(&bytes[0], 0x834BCF55);
    StoreLE16(&bytes[4], 7);
    StoreLE64(&bytes[6], static_cast<uint64_t>(c.changeCount));
    dir_.WriteBytes("Recept.vdbl", bytes);
    auto writer = LogIn(1);
    auto other = LogIn(2);
    other->SetSessionChangeCount(other->TableChangeCount());
    ASSERT_FALSE(other->CheckUpdate());

    ASSERT_TRUE(writer->LockTable(tltNone, tltWrite, true));
    writer->UnlockTable(tltWrite, tltNone);
    EXPECT_TRUE(other->CheckUpdate());
    EXPECT_FALSE(writer->CheckUpdate());
    EXPECT_EQ(LoadLE64(&LockBytes()[6]), static_cast<uint64_t>(c.changeCount) + 1);
    writer->LogOut();
    other->LogOut();
  }
}

TEST_F(LockFileTest, FailingDiskLeavesTheOthersWorking) {
  TkvOSFileSystem os(dir_.Dir16());
  TkvFailingFileSystem disk(os);
  TVdbLockFile failing(disk);
  failing.SetSessionId(1);
  failing.LogIn(base_, 6, false);
  auto other = LogIn(2);
  int hijacks = 0;
  other->SetOnHijack([&] { ++hijacks; });

  disk.Arm(1);
  EXPECT_EQ(ErrorOf([&] { failing.LockTable(tltNone, tltWrite, true); }), 110);
  EXPECT_TRUE(other->LockTable(tltNone, tltRead, true));  // the mutex was given back
  other->UnlockTable(tltRead, tltNone);

  // A logout that cannot write still gives the entry up; the other session cleans it.
  EXPECT_EQ(ErrorOf([&] { failing.LogOut(); }), 110);
  EXPECT_FALSE(failing.IsLoggedIn());
  EXPECT_TRUE(other->LockExclusive(tltNone));
  EXPECT_EQ(hijacks, 1);
  other->UnlockExclusive();
}

TEST_F(LockFileTest, LoginFailures) {
  dir_.WriteBytes("plain", {1});
  TkvOSFileSystem fs(dir_.Dir16());
  TVdbLockFile session(fs);
  EXPECT_EQ(ErrorOf([&] { session.LogIn(base_, 6, false); }), 107);  // no session id
  session.SetSessionId(1);
  // The lock file cannot be created below a plain file.
  EXPECT_EQ(ErrorOf([&] { session.LogIn(dir_.File16("plain/sub/Recept"), 6, false); }), 115);
  EXPECT_EQ(ErrorOf([&] { session.LockTable(tltNone, tltRead, true); }), 106);
  EXPECT_FALSE(session.IsLoggedIn());
}

}  // namespace
}  // namespace vdb
