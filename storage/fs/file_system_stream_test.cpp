/*
 * Exercises the file-system stream against the OS file system rooted in a temporary directory. The
 * tests cover positioned transfers and seeks, which exception classes open and create failures
 * raise, byte-range locks between two handles of one file, a wrapper that fails every lock, and
 * taking over a handle that is already open.
 */
#include "storage/fs/file_system_stream.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/fs_errors.h"
#include "storage/fs/os_file_system.h"

namespace vdb {
namespace {

class FileSystemStreamTest : public ::testing::Test {
 protected:
  // dir_ is declared before fs_, so the directory exists before the file system is rooted in it;
  // relative names resolve there.
  FileSystemStreamTest() : fs_(dir_.Dir16()) {}

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
};

TEST_F(FileSystemStreamTest, WritesReadsAndSeeks) {
  TkvFileSystemStream out(u"lock.vdbl", kModeCreate, fs_);
  out.WriteBuffer("header--", 8);
  EXPECT_EQ(out.Seek(2, TkvFileSystemStream::kFromBeginning), 2);
  out.WriteBuffer("AD", 2);
  // Overwriting two bytes in place leaves the file at 8 bytes.
  EXPECT_EQ(out.Seek(0, TkvFileSystemStream::kFromEnd), 8);
  // 8 - 3 = 5.
  EXPECT_EQ(out.Seek(-3, TkvFileSystemStream::kFromCurrent), 5);

  char buffer[8] = {};
  out.SetPosition(0);
  out.ReadBuffer(buffer, 8);
  EXPECT_EQ(std::string(buffer, 8), "heADer--");
  // At the end of the file, Read returns 0 rather than raising.
  EXPECT_EQ(out.Read(buffer, 8), 0);
  // ReadBuffer turns the same short read into EReadError.
  EXPECT_THROW(out.ReadBuffer(buffer, 1), kx::EReadError);
  EXPECT_EQ(out.Size(), 8);
}

TEST_F(FileSystemStreamTest, OpenAndCreateFailuresRaiseTheirClasses) {
  // The expected message carries the expanded path, not the name as given.
  const std::u16string expanded = fs_.ExpandFileName(u"missing.vdbl");
  try {
    TkvFileSystemStream stream(u"missing.vdbl", kModeReadWriteShared, fs_);
    FAIL();
  } catch (const EkvFileNotFoundError& e) {
    EXPECT_EQ(e.Message(), u"Cannot open file \"" + expanded +
                               u"\". The system cannot find the file specified.");
  }

  TkvFileSystemStream holder(u"held.vdbl", kModeCreate, fs_);
  // While holder keeps the file open from CreateFile, both a second open and a second create fail.
  EXPECT_THROW(TkvFileSystemStream(u"held.vdbl", kModeReadShared, fs_), kx::EFOpenError);
  EXPECT_THROW(TkvFileSystemStream(u"held.vdbl", kModeCreate, fs_), kx::EFCreateError);
  EXPECT_THROW(TkvFileSystemStream(u"no/such/dir/x.vdbl", kModeCreate, fs_), kx::EFCreateError);
}

TEST_F(FileSystemStreamTest, RangeLocksBetweenTwoStreams) {
  { TkvFileSystemStream create(u"lock.vdbl", kModeCreate, fs_); }
  TkvFileSystemStream a(u"lock.vdbl", kModeReadWriteShared, fs_);
  TkvFileSystemStream b(u"lock.vdbl", kModeReadWriteShared, fs_);

  ASSERT_TRUE(a.LockRange(0, 4, true));
  // b's byte [2, 3) overlaps a's [0, 4), so b is refused.
  EXPECT_FALSE(b.LockRange(2, 1, true));
  EXPECT_TRUE(b.IsRangeLocked(0, 4));
  // Asking leaves the answer unchanged: the range is still free for b afterwards.
  EXPECT_FALSE(b.IsRangeLocked(85, 1));
  EXPECT_TRUE(b.LockRange(85, 1, true));
  // b now holds byte 85, so a's probe of it reports locked.
  EXPECT_TRUE(a.IsRangeLocked(85, 1));
  a.UnlockRange(0, 4);
  // Once a releases [0, 4), b can take the same range.
  EXPECT_TRUE(b.LockRange(0, 4, true));
}

// Answers every lock request with a failure of the operating system.
class LockFailure : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  // The answer is neither 0 nor 1, so LockRange treats it as an operating-system failure.
  int LockFile(TkvHandle, int64_t, int64_t, bool) override { return kLockFailed | 1; }
};

TEST_F(FileSystemStreamTest, AFailedLockRaises) {
  LockFailure failing(fs_);
  TkvFileSystemStream stream(u"lock.vdbl", kModeCreate, failing);
  EXPECT_THROW(stream.LockRange(0, 1, true), kx::EStreamError);
  // IsRangeLocked treats the same failure as locked and does not raise.
  EXPECT_TRUE(stream.IsRangeLocked(0, 1));
}

TEST_F(FileSystemStreamTest, TakesOverAnOpenHandle) {
  const TkvHandle handle = fs_.CreateFile(u"x.bin");
  {
    auto stream = TkvFileSystemStream::CreateFromHandle(handle, fs_);
    stream->WriteBuffer("abc", 3);
  }
  // The stream closed the handle: the file opens exclusively again.
  const TkvHandle again = fs_.OpenFile(u"x.bin", kModeReadWriteExclusive);
  EXPECT_TRUE(TkvFileSystem::IsValidHandle(again));
  EXPECT_EQ(fs_.GetFileSize(again), 3);
  fs_.CloseFile(again);
}

}  // namespace
}  // namespace vdb
