/*
 * Exercises the file layer through its public functions in a fresh temporary directory. SetUp
 * gives every fixture test a 64-byte data.bin: ten digit bytes followed by zeros, written through
 * an exclusive CreateFile and closed again so each test opens the file itself. The sharing table
 * runs twice, once with both handles in this process and once with the second handle in a child
 * process, so both paths must give the same answers. The range-lock tests check that a foreign
 * lock is refused without waiting, that it blocks reads and writes, and that locks belong to a
 * handle rather than to the process.
 */
#include "platform/os/file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/os/errors.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_dir.h"

namespace kx::os {
namespace {

constexpr uint32_t kRead = kAccessRead;
constexpr uint32_t kReadWrite = kAccessReadWrite;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File16("data.bin");
    const FileHandle h = CreateFile(path_);
    ASSERT_GE(h, 0);
    // The literal fills eleven bytes (ten digits and a terminator) and the rest of the array is
    // zero. Writing sizeof bytes therefore makes a file of exactly 64 bytes, the size the later
    // tests check.
    const char bytes[64] = "0123456789";
    ASSERT_EQ(WriteAt(h, 0, bytes, sizeof bytes), 64);
    CloseFile(h);
  }

  kx::testing::TempDir dir_;
  std::u16string path_;
};

// One row per pairing: the mode word of the handle opened first, the mode word of the second, and
// whether the second is expected to open.
struct SharingCase {
  const char* name;
  uint32_t first;
  uint32_t second;
  bool secondOpens;
};

// kRead is zero, so the compatibility row's bare kRead means read access with kShareCompat. Compat
// sharing acts as exclusive, so the shared reader that follows is refused.
const SharingCase kSharingCases[] = {
    {"exclusive refuses shared read", kReadWrite | kShareExclusive, kRead | kShareDenyNone, false},
    {"exclusive refuses exclusive", kRead | kShareExclusive, kRead | kShareExclusive, false},
    {"shared refuses exclusive", kReadWrite | kShareDenyNone, kRead | kShareExclusive, false},
    {"shared read refuses exclusive", kRead | kShareDenyNone, kReadWrite | kShareExclusive, false},
    {"shared allows shared", kReadWrite | kShareDenyNone, kReadWrite | kShareDenyNone, true},
    {"compatibility mode is exclusive", kRead, kRead | kShareDenyNone, false},
    {"deny write allows reader", kRead | kShareDenyWrite, kRead | kShareDenyNone, true},
    {"deny write refuses writer", kRead | kShareDenyWrite, kReadWrite | kShareDenyNone, false},
    {"writer refuses deny write", kReadWrite | kShareDenyNone, kRead | kShareDenyWrite, false},
    {"deny read refuses reader", kReadWrite | kShareDenyRead, kRead | kShareDenyNone, false},
};

TEST_F(FileTest, SharingModesWithinOneProcess) {
  for (const SharingCase& c : kSharingCases) {
    SCOPED_TRACE(c.name);
    const FileHandle first = OpenFile(path_, c.first);
    ASSERT_GE(first, 0);
    const FileHandle second = OpenFile(path_, c.second);
    EXPECT_EQ(second >= 0, c.secondOpens);
    // Only a refused open has to report the sharing violation. CloseFile ignores an invalid
    // handle, so second is closed without checking it.
    if (second < 0) {
      EXPECT_EQ(LastError(), kErrorSharingViolation);
    }
    CloseFile(second);
    CloseFile(first);
    // Once both are closed the file opens exclusively again.
    const FileHandle again = OpenFile(path_, kReadWrite | kShareExclusive);
    EXPECT_GE(again, 0);
    CloseFile(again);
  }
}

TEST_F(FileTest, SharingModesAcrossProcesses) {
  for (const SharingCase& c : kSharingCases) {
    SCOPED_TRACE(c.name);
    const FileHandle first = OpenFile(path_, c.first);
    ASSERT_GE(first, 0);
    // The child returns 1 when it opened the file, 0 on a sharing refusal and 2 on any other
    // failure, so an unrelated error cannot pass as an expected refusal.
    const int opened = kx::testing::RunInChild([&] {
      const FileHandle second = OpenFile(path_, c.second);
      return second >= 0 ? 1 : (LastError() == kErrorSharingViolation ? 0 : 2);
    });
    EXPECT_EQ(opened, c.secondOpens ? 1 : 0);
    CloseFile(first);
  }
}

TEST_F(FileTest, CreateRefusesAFileOpenElsewhereAndLeavesItWhole) {
  const FileHandle reader = OpenFile(path_, kRead | kShareDenyNone);
  ASSERT_GE(reader, 0);
  // CreateFile would truncate the file. The size read through the reader afterwards proves the
  // refused create left all 64 bytes in place.
  EXPECT_LT(CreateFile(path_), 0);
  EXPECT_EQ(LastError(), kErrorSharingViolation);
  EXPECT_EQ(FileSize(reader), 64);
  CloseFile(reader);
}

TEST_F(FileTest, RangeLockExcludesEveryOtherHandle) {
  const FileHandle a = OpenFile(path_, kReadWrite | kShareDenyNone);
  const FileHandle b = OpenFile(path_, kReadWrite | kShareDenyNone);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Handle a locks [10, 15). A read at 8..11 overlaps at 10 and 11, a write at 14 hits the last
  // locked byte, and byte 12 lies inside. Reading 0..3 and locking [15, 20) touch none of it,
  // because the end is exclusive.
  ASSERT_EQ(LockRange(a, 10, 5), LockResult::kGranted);

  char buffer[4] = {};
  EXPECT_EQ(LockRange(b, 12, 1), LockResult::kRefused);
  EXPECT_EQ(ReadAt(b, 8, buffer, 4), -1);
  EXPECT_EQ(LastError(), kErrorLockViolation);
  EXPECT_EQ(WriteAt(b, 14, buffer, 1), -1);
  EXPECT_EQ(LastError(), kErrorLockViolation);
  // Outside the range, and through the locking handle, everything works.
  EXPECT_EQ(ReadAt(b, 0, buffer, 4), 4);
  EXPECT_EQ(LockRange(b, 15, 5), LockResult::kGranted);
  EXPECT_EQ(ReadAt(a, 10, buffer, 4), 4);
  EXPECT_EQ(WriteAt(a, 10, buffer, 4), 4);

  // The other process sees the lock the same way and does not wait for it.
  EXPECT_EQ(kx::testing::RunInChild([&] {
              const FileHandle c = OpenFile(path_, kReadWrite | kShareDenyNone);
              char byte = 0;
              // The && chain short-circuits, so the child returns 0 only when all three hold. The
              // granted [0, 10) ends exactly where a's lock begins.
              const bool refused = LockRange(c, 10, 1) == LockResult::kRefused &&
                                   ReadAt(c, 11, &byte, 1) == -1 &&
                                   LockRange(c, 0, 10) == LockResult::kGranted;
              return refused ? 0 : 1;
            }),
            0);

  // Once a releases exactly the range it locked, byte 12, refused to b earlier, is granted.
  ASSERT_TRUE(UnlockRange(a, 10, 5));
  EXPECT_EQ(LockRange(b, 12, 1), LockResult::kGranted);
  CloseFile(a);
  CloseFile(b);
}

TEST_F(FileTest, ClosingOneHandleKeepsTheLocksOfAnother) {
  const FileHandle a = OpenFile(path_, kReadWrite | kShareDenyNone);
  const FileHandle b = OpenFile(path_, kReadWrite | kShareDenyNone);
  ASSERT_EQ(LockRange(a, 0, 4), LockResult::kGranted);
  // A third handle is opened and closed at once to check that its close leaves a's lock in place,
  // unlike classic POSIX record locks, which any close of the file drops.
  CloseFile(OpenFile(path_, kRead | kShareDenyNone));
  EXPECT_EQ(LockRange(b, 0, 4), LockResult::kRefused);
  CloseFile(a);
  EXPECT_EQ(LockRange(b, 0, 4), LockResult::kGranted);
  CloseFile(b);
}

TEST_F(FileTest, OneHandleCannotLockARangeTwiceAndUnlocksOnlyWhatItLocked) {
  const FileHandle a = OpenFile(path_, kReadWrite | kShareDenyNone);
  ASSERT_EQ(LockRange(a, 0, 4), LockResult::kGranted);
  // [2, 6) overlaps the handle's own [0, 4) and is refused too. Unlocking [0, 2) fails because
  // only the exact locked range can be released. The second full unlock fails because the lock is
  // already gone.
  EXPECT_EQ(LockRange(a, 2, 4), LockResult::kRefused);
  EXPECT_FALSE(UnlockRange(a, 0, 2));
  EXPECT_EQ(LastError(), kErrorNotLocked);
  EXPECT_TRUE(UnlockRange(a, 0, 4));
  EXPECT_FALSE(UnlockRange(a, 0, 4));
  CloseFile(a);
}

TEST_F(FileTest, AccessModeIsEnforced) {
  const FileHandle reader = OpenFile(path_, kRead | kShareDenyNone);
  char byte = 'x';
  EXPECT_EQ(WriteAt(reader, 0, &byte, 1), -1);
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_FALSE(SetEndOfFile(reader, 0));
  CloseFile(reader);
  // A missing file reports kErrorFileNotFound. Opening the directory itself must also fail, though
  // no error code is checked for it.
  EXPECT_LT(OpenFile(dir_.File16("missing.bin"), kRead | kShareDenyNone), 0);
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  EXPECT_LT(OpenFile(dir_.Dir16(), kRead | kShareDenyNone), 0);
}

TEST_F(FileTest, ReadsStopAtTheEndAndWritesGrowTheFile) {
  const FileHandle h = OpenFile(path_, kReadWrite | kShareExclusive);
  char buffer[100];
  // With 64 bytes in the file, 100 bytes at 60 return the 4 that are left, a read at 1000 returns
  // 0 instead of failing, and a negative position fails.
  EXPECT_EQ(ReadAt(h, 60, buffer, 100), 4);
  EXPECT_EQ(ReadAt(h, 1000, buffer, 100), 0);
  EXPECT_EQ(ReadAt(h, -1, buffer, 1), -1);
  EXPECT_EQ(LastError(), kErrorNegativeSeek);
  // One byte written at 100 leaves bytes 64 to 99 as a gap and makes the size 101.
  EXPECT_EQ(WriteAt(h, 100, "z", 1), 1);
  EXPECT_EQ(FileSize(h), 101);
  CloseFile(h);
}

TEST_F(FileTest, DeleteAndRenameRefuseAFileThatIsOpen) {
  const std::u16string other = dir_.File16("other.bin");
  const FileHandle h = OpenFile(path_, kRead | kShareDenyNone);
  // Delete and rename are refused while any handle is open, even one that denies nothing.
  EXPECT_FALSE(DeleteFile(path_));
  EXPECT_EQ(LastError(), kErrorSharingViolation);
  EXPECT_FALSE(RenameFile(path_, other));
  CloseFile(h);

  CloseFile(CreateFile(other));
  // With other existing, rename refuses to overwrite it. After other is deleted, the rename goes
  // through.
  EXPECT_FALSE(RenameFile(path_, other));
  EXPECT_EQ(LastError(), kErrorAlreadyExists);
  EXPECT_TRUE(DeleteFile(other));
  EXPECT_TRUE(RenameFile(path_, other));
  EXPECT_TRUE(DeleteFile(other));
  // Deleting a name that is already gone reports kErrorFileNotFound.
  EXPECT_FALSE(DeleteFile(other));
  EXPECT_EQ(LastError(), kErrorFileNotFound);
}

TEST_F(FileTest, OpenOrCreateNeverEmptiesAFileAndTheRemovedNameIsNoticed) {
  const FileHandle existing = OpenOrCreateFile(path_, kReadWrite | kShareDenyNone);
  ASSERT_GE(existing, 0);
  // OpenOrCreateFile keeps the existing file's 64 bytes, and a new name gets an empty file.
  EXPECT_EQ(FileSize(existing), 64);
  const std::u16string fresh = dir_.File16("fresh.bin");
  const FileHandle made = OpenOrCreateFile(fresh, kReadWrite | kShareDenyNone);
  ASSERT_GE(made, 0);
  EXPECT_EQ(FileSize(made), 0);
  EXPECT_TRUE(IsSameFile(existing, path_));
  EXPECT_FALSE(IsSameFile(existing, fresh));
  // The name goes although a handle has the file open; a new file of that name is another.
  EXPECT_TRUE(RemoveFileName(path_));
  EXPECT_FALSE(IsSameFile(existing, path_));
  // The recreated name is a different file, so the handle still does not match it.
  CloseFile(CreateFile(path_));
  EXPECT_FALSE(IsSameFile(existing, path_));
  CloseFile(existing);
  CloseFile(made);
}

TEST_F(FileTest, DirectoriesAndExpandedNames) {
  const std::u16string nested = dir_.File16("a/b/c");
  // CreateDirectory fails while a/b is missing, and ForceDirectories makes all three levels. After
  // c is removed, a still holds b, so removing a fails.
  EXPECT_FALSE(CreateDirectory(nested));
  EXPECT_TRUE(ForceDirectories(nested));
  EXPECT_FALSE(RemoveDirectory(dir_.File16("a")));
  EXPECT_EQ(LastError(), kErrorDirectoryNotEmpty);
  EXPECT_TRUE(RemoveDirectory(nested));
  // ".." is resolved as text, so a/b/../x.vdbt becomes a/x.vdbt even though x.vdbt does not exist.
  EXPECT_EQ(ExpandFileName(dir_.File16("a/b/../x.vdbt")), dir_.File16("a/x.vdbt"));
}

}  // namespace
}  // namespace kx::os
