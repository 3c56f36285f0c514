/*
 * Exercises TkvFileSystemVdbStream against a real file system rooted in a temporary directory. It
 * also runs the stream through Faults, a wrapper that can make reads and writes come up short and
 * replace lock results while counting attempts. AddOne makes encryption visible byte by byte. The
 * tests cover reopening after failures, error codes, encryption that leaves the caller's data
 * alone, counted whole-file locks between two streams, and the lock retry limit, with the retry
 * sleep replaced so nothing waits.
 */
#include "storage/fs/vdb_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/crypto/encryption.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/os_file_system.h"

namespace vdb {
namespace {

// Adds 1 to every byte: enough to see what was transformed and when.
class AddOne : public TVdbEncryption {
 public:
  void EncryptBlock(uint8_t* data, int32_t size) override {
    for (int32_t i = 0; i < size; ++i) ++data[i];
  }
  void DecryptBlock(uint8_t* data, int32_t size) override {
    for (int32_t i = 0; i < size; ++i) --data[i];
  }
};

// Fails reads, writes or locks on demand.
class Faults : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  int32_t FileRead(TkvHandle h, int64_t pos, void* data, int32_t count) override {
    // Answering 0 bytes makes the stream see a short transfer.
    return failReads ? 0 : TkvFileSystemWrapper::FileRead(h, pos, data, count);
  }
  int32_t FileWrite(TkvHandle h, int64_t pos, const void* data, int32_t count) override {
    return failWrites ? 0 : TkvFileSystemWrapper::FileWrite(h, pos, data, count);
  }
  int LockFile(TkvHandle h, int64_t start, int64_t end, bool write) override {
    ++lockAttempts;
    // A lockResult of 0 or more replaces the real answer, while -1 passes the call through. Every
    // call is counted, retries included.
    return lockResult >= 0 ? lockResult : TkvFileSystemWrapper::LockFile(h, start, end, write);
  }
  bool failReads = false;
  bool failWrites = false;
  int lockResult = -1;
  int lockAttempts = 0;
};

class VdbStreamTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the temporary directory exists before the file
  // system rooted in it, and fs_ before the wrapper around it.
  VdbStreamTest() : fs_(dir_.Dir16()), faults_(fs_) {}

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  Faults faults_;
};

TEST_F(VdbStreamTest, RewriteWritesAndReadsBack) {
  TkvFileSystemVdbStream stream(fs_);
  // This stream ignores the rights, so any value works.
  ASSERT_EQ(stream.Rewrite(u"Recept.vdbv", kModeReadWriteShared, lfrReadUser | lfrWriteUser), 0);
  const int32_t pair[2] = {7, 12};
  ASSERT_EQ(stream.WriteNBytes(0, 8, pair, false), 0);
  // TestNBytes writes like an unencrypted WriteNBytes, so the file now holds 16 bytes.
  ASSERT_EQ(stream.TestNBytes(8, 8, pair), 0);
  EXPECT_EQ(stream.Size(), 16);
  int32_t back[2] = {};
  ASSERT_EQ(stream.ReadNBytes(8, 8, back, false), 0);
  EXPECT_EQ(back[0], 7);
  EXPECT_EQ(back[1], 12);
  // Cut(4) truncates the file to its first four bytes.
  EXPECT_EQ(stream.Cut(4), 0);
  EXPECT_EQ(stream.Size(), 4);
}

TEST_F(VdbStreamTest, ShortReadClosesAndTheNextCallReopens) {
  TkvFileSystemVdbStream stream(fs_);
  ASSERT_EQ(stream.Rewrite(u"log.vdbr", kModeReadWriteShared, 0), 0);
  char buffer[8];
  // The freshly created file is empty, so an 8-byte read comes up short and closes the handle.
  EXPECT_EQ(stream.ReadNBytes(0, 8, buffer, false), -kStreamReadFailed);
  EXPECT_EQ(stream.Error(), kStreamReadFailed);
  EXPECT_FALSE(stream.IsOpen());
  // The write reopens the remembered file with the remembered mode.
  EXPECT_EQ(stream.WriteNBytes(0, 8, "abcdefgh", false), 0);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_EQ(stream.Error(), kStreamOk);
  EXPECT_FALSE(stream.IsOpen());
  // Size reopens the file after Close and sees the eight bytes written.
  EXPECT_EQ(stream.Size(), 8);
}

TEST_F(VdbStreamTest, OpenFailuresAnswerErrorOne) {
  TkvFileSystemVdbStream stream(fs_);
  // Reset does not create the file, so a missing one answers -1, and Size retries the open and
  // fails the same way.
  EXPECT_EQ(stream.Reset(u"missing.vdbv", kModeReadWriteShared), -kStreamOpenFailed);
  EXPECT_EQ(stream.Size(), -kStreamOpenFailed);
  char byte;
  EXPECT_EQ(stream.ReadNBytes(0, 1, &byte, false), -kStreamOpenFailed);
  // Creating in a missing directory fails with -3. The stream still remembers that name, so Erase
  // fails on it too.
  EXPECT_EQ(stream.Rewrite(u"no/dir/x.vdbv", kModeReadWriteShared, 0), -kStreamWriteFailed);
  EXPECT_EQ(stream.Erase(), -kStreamWriteFailed);
}

TEST_F(VdbStreamTest, WriteFailureClosesAndLockViolationDoesNot) {
  TkvFileSystemVdbStream stream(faults_);
  ASSERT_EQ(stream.Rewrite(u"m.vdbv", kModeReadWriteShared, 0), 0);
  faults_.failWrites = true;
  // A failed write closes the handle, unlike the lock conflict below.
  EXPECT_EQ(stream.WriteNBytes(0, 4, "abcd", false), -kStreamWriteFailed);
  EXPECT_FALSE(stream.IsOpen());
  faults_.failWrites = false;

  // Another handle locks the bytes: the stream reports a conflict and stays open.
  ASSERT_EQ(stream.WriteNBytes(0, 4, "abcd", false), 0);
  const TkvHandle other = fs_.OpenFile(u"m.vdbv", kModeReadWriteShared);
  // A second handle takes a write lock on bytes 0 to 4 of the same file.
  ASSERT_EQ(fs_.LockFile(other, 0, 4, true), 1);
  char buffer[4];
  EXPECT_EQ(stream.ReadNBytes(0, 4, buffer, false), -kStreamLockConflict);
  // A one-byte write at offset 2 falls inside the locked bytes.
  EXPECT_EQ(stream.WriteNBytes(2, 1, "x", false), -kStreamLockConflict);
  EXPECT_TRUE(stream.IsOpen());
  fs_.CloseFile(other);
  // Closing the other handle releases its lock, so the same read now succeeds on the still-open
  // handle.
  EXPECT_EQ(stream.ReadNBytes(0, 4, buffer, false), 0);
}

TEST_F(VdbStreamTest, EncryptsWhatItWritesWithoutChangingTheCallersBuffer) {
  AddOne encryption;
  TkvFileSystemVdbStream stream(fs_);
  stream.SetEncryption(&encryption);
  ASSERT_EQ(stream.Rewrite(u"e.bin", kModeReadWriteShared, 0), 0);
  const std::vector<uint8_t> plain = {1, 2, 3, 250};
  // The bytes are encrypted in the stream's own buffer, and plain keeps its values.
  ASSERT_EQ(stream.WriteNBytes(0, 4, plain.data(), true), 0);
  EXPECT_EQ(plain, (std::vector<uint8_t>{1, 2, 3, 250}));

  std::vector<uint8_t> raw(4);
  ASSERT_EQ(stream.ReadNBytes(0, 4, raw.data(), false), 0);
  // Read back without decryption, each byte is one higher: 250 becomes 251.
  EXPECT_EQ(raw, (std::vector<uint8_t>{2, 3, 4, 251}));
  std::vector<uint8_t> back(4);
  // Read with decryption, the stored bytes come back as the plain values.
  ASSERT_EQ(stream.ReadNBytes(0, 4, back.data(), true), 0);
  EXPECT_EQ(back, plain);
}

TEST_F(VdbStreamTest, WholeFileLockIsCountedAndExcludesOthers) {
  TkvFileSystemVdbStream a(fs_);
  TkvFileSystemVdbStream b(fs_);
  ASSERT_EQ(a.Rewrite(u"l.bin", kModeReadWriteShared, 0), 0);
  ASSERT_EQ(b.Reset(u"l.bin", kModeReadWriteShared), 0);
  int waits = 0;
  // Checks that each wait lies within 100 to 199 ms and counts the waits instead of sleeping.
  b.SetLockRetrySleep([&](std::chrono::milliseconds wait) {
    EXPECT_GE(wait.count(), 100);
    EXPECT_LE(wait.count(), 199);
    ++waits;
  });

  EXPECT_EQ(a.Lock(), 0);
  // A second Lock on the same stream nests and answers 1.
  EXPECT_EQ(a.Lock(), 1);
  // While a holds the byte, b tries 1001 times with 1000 waits in between, then undoes its count.
  EXPECT_EQ(b.Lock(), -kStreamLockConflict);
  EXPECT_EQ(waits, 1000);
  EXPECT_EQ(b.LockCount(), 0);
  // The probe fails because a still holds byte 0.
  EXPECT_TRUE(b.IsRangeLocked(0, 1));
  a.Unlock();
  EXPECT_TRUE(b.IsRangeLocked(0, 1));  // still held once
  a.Unlock();
  // After the second Unlock a has released the byte, so b gets it on the first attempt.
  EXPECT_EQ(b.Lock(), 0);
  EXPECT_TRUE(a.IsRangeLocked(0, 1));
  EXPECT_EQ(b.Unlock(), 0);
  EXPECT_FALSE(a.IsRangeLocked(0, 1));
}

TEST_F(VdbStreamTest, LockAttemptsAndSystemFailures) {
  TkvFileSystemVdbStream stream(faults_);
  stream.SetLockRetrySleep([](std::chrono::milliseconds) {});
  ASSERT_EQ(stream.Rewrite(u"l.bin", kModeReadWriteShared, 0), 0);
  // A result of 0 is neither granted nor an error, so every attempt is retried up to the limit.
  faults_.lockResult = 0;
  EXPECT_EQ(stream.Lock(), -kStreamLockConflict);
  EXPECT_EQ(faults_.lockAttempts, 1001);
  // With kLockFailed set, the first attempt gives up with -6.
  faults_.lockResult = kLockFailed | 5;
  EXPECT_EQ(stream.Lock(), -kStreamLockError);
  EXPECT_EQ(stream.Error(), kStreamLockError);
  // LockRange succeeds only on a result of exactly 1.
  EXPECT_FALSE(stream.LockRange(0, 1, true));
  faults_.lockResult = 1;
  EXPECT_TRUE(stream.LockRange(0, 1, true));
}

TEST_F(VdbStreamTest, EraseDeletesTheFile) {
  TkvFileSystemVdbStream stream(fs_);
  ASSERT_EQ(stream.Rewrite(u"gone.vdbr", kModeReadWriteShared, 0), 0);
  EXPECT_EQ(stream.Erase(), 0);
  // Erase closes the handle before deleting, and the file is gone.
  EXPECT_FALSE(fs_.FileExists(u"gone.vdbr"));
}

}  // namespace
}  // namespace vdb
