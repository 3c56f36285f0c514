/*
 * Exercises TkvOSFileSystem in a fresh temporary directory: path resolution, truncation, copying
 * files and trees, pattern searches, exclusive opens, byte-range locks, error codes and file
 * management. The fixture roots fs_ in dir_, and WriteFile writes whole files through fs_ so each
 * test starts from known contents. FailingWrites wraps a file system so the copy code meets a
 * failing write.
 */
#include "storage/fs/os_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/os/errors.h"
#include "platform/os/exceptions.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/fs/file_system_wrapper.h"
#include "storage/fs/fs_errors.h"

namespace vdb {
namespace {

// Byte i is (i*7+3) truncated to 8 bits, so bytes run 3, 10, 17 and on; neighbouring positions
// differ, which exposes shifted or truncated copies.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

class OSFileSystemTest : public ::testing::Test {
 protected:
  // dir_ is declared before fs_, so it is constructed first and its directory exists when fs_
  // takes it as base.
  OSFileSystemTest() : fs_(dir_.Dir16()) {}

  void WriteFile(std::u16string_view name, const std::vector<uint8_t>& bytes) {
    const TkvHandle h = fs_.CreateFile(name);
    ASSERT_TRUE(TkvFileSystem::IsValidHandle(h));
    ASSERT_EQ(fs_.FileWrite(h, 0, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    fs_.CloseFile(h);
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
};

TEST(OSFileSystemPaths, NamesResolveAgainstTheBaseDirectory) {
  struct Case {
    std::u16string base, name, expected;
  };
  // The second case shows a trailing delimiter on the base is trimmed; the empty-base case keeps a
  // relative name untouched.
  const Case cases[] = {
      {u"/db/sub", u"../x.vdbt", u"/db/x.vdbt"},
      {u"/db/sub/", u"../../x.vdbt", u"/x.vdbt"},
      {u"/db/sub", u"./Recept.vdbt", u"/db/sub/Recept.vdbt"},
      {u"/db/sub", u"Recept.vdbt", u"/db/sub/Recept.vdbt"},
      {u"/db/sub", u"/other/Recept.vdbt", u"/other/Recept.vdbt"},
      {u"/db/sub", u"", u"/db/sub/"},
      {u"", u"../Recept.vdbt", u"../Recept.vdbt"},
      {u"/", u"Recept.vdbt", u"/Recept.vdbt"},
  };
  for (const Case& c : cases) {
    TkvOSFileSystem fs(c.base);
    EXPECT_EQ(fs.ResolvePath(c.name), c.expected) << kx::ToUtf8(c.base + u" + " + c.name);
  }
}

TEST_F(OSFileSystemTest, SetFileSizeOnlyTruncates) {
  WriteFile(u"t.bin", Bytes(1000));
  const TkvHandle h = fs_.OpenFile(u"t.bin", kModeReadWriteExclusive);
  fs_.SetFileSize(h, 5000);
  EXPECT_EQ(fs_.GetFileSize(h), 1000);
  fs_.SetFileSize(h, 300);
  EXPECT_EQ(fs_.GetFileSize(h), 300);
  EXPECT_TRUE(fs_.EndOfFile(h, 300));
  EXPECT_FALSE(fs_.EndOfFile(h, 299));
  fs_.CloseFile(h);

  const TkvHandle reader = fs_.OpenFile(u"t.bin", kModeReadShared);
  // A handle opened only for shared reading cannot truncate, and SetFileSize throws rather than
  // returning a status.
  EXPECT_THROW(fs_.SetFileSize(reader, 10), kx::EInOutError);
  fs_.CloseFile(reader);
}

TEST_F(OSFileSystemTest, CopyFileCopiesEveryLength) {
  // Zero and lengths on and beside 4096 and 8192; dst.bin is overwritten on each round.
  for (size_t length :
       {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{8192}, size_t{10000}}) {
    SCOPED_TRACE(length);
    WriteFile(u"src.bin", Bytes(length));
    ASSERT_TRUE(fs_.CopyFile(u"src.bin", u"dst.bin"));
    EXPECT_EQ(dir_.ReadBytes("dst.bin"), Bytes(length));
  }
  ASSERT_TRUE(fs_.CreateDir(u"backup"));
  // Copying onto an existing directory puts the file inside it under its own name; src.bin holds
  // the last round's 10000 bytes.
  EXPECT_TRUE(fs_.CopyFile(u"src.bin", u"backup"));
  EXPECT_EQ(dir_.ReadBytes("backup/src.bin"), Bytes(10000));
  EXPECT_FALSE(fs_.CopyFile(u"missing.bin", u"dst.bin"));
}

// Fails every write after the first `allowed` ones.
class FailingWrites : public TkvFileSystemWrapper {
 public:
  FailingWrites(TkvFileSystem& target, int allowed)
      : TkvFileSystemWrapper(target), FAllowed(allowed) {}
  int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) override {
    // Post-decrement: with allowed = 1 the first call sees 1 and proceeds, the second sees 0 and
    // reports 0 bytes written.
    if (FAllowed-- <= 0) return 0;
    return TkvFileSystemWrapper::FileWrite(handle, pos, data, count);
  }

 private:
  int FAllowed;
};

TEST_F(OSFileSystemTest, CopyFileReportsAFailedWriteInTheMiddle) {
  WriteFile(u"src.bin", Bytes(3 * 4096 + 10));
  FailingWrites failing(fs_, 1);
  EXPECT_FALSE(failing.CopyFile(u"src.bin", u"dst.bin"));
}

TEST_F(OSFileSystemTest, CopyFromCopiesATreeDepthFirst) {
  kx::testing::TempDir target;
  ASSERT_TRUE(fs_.ForcePath(u"tree/sub/deeper"));
  WriteFile(u"tree/a.vdbt", Bytes(40000));
  WriteFile(u"tree/sub/b.vdbi", Bytes(10));
  WriteFile(u"tree/sub/deeper/c.vdbm", Bytes(0));

  TkvOSFileSystem destination(target.Dir16());
  destination.CopyFrom(fs_, dir_.File16("tree"), u"copy");
  EXPECT_TRUE(destination.FileExists(u"copy/a.vdbt"));
  EXPECT_TRUE(destination.FileExists(u"copy/sub/b.vdbi"));
  EXPECT_TRUE(destination.FileExists(u"copy/sub/deeper/c.vdbm"));
  TkvOSFileSystem copied(target.File16("copy"));
  const TkvHandle h = copied.OpenFile(u"a.vdbt", kModeReadShared);
  EXPECT_EQ(copied.GetFileSize(h), 40000);
  copied.CloseFile(h);

  TkvOSFileSystem readOnlyTarget(u"/proc");
  try {
    // /proc serves as a place where directories cannot be created; the failure must surface as
    // EkvFileSystemError with the path in its message.
    readOnlyTarget.CopyFrom(fs_, dir_.File16("tree"), u"/proc/kulinex-copy");
    FAIL() << "copy into /proc succeeded";
  } catch (const EkvFileSystemError& e) {
    EXPECT_EQ(e.Message(), u"Cannot create directory \"/proc/kulinex-copy\".");
  }
}

TEST_F(OSFileSystemTest, SearchFindsFilesAndDirectoriesByPattern) {
  WriteFile(u"Recept.vdbt", Bytes(5));
  WriteFile(u"Recept!NEV.vdbi", Bytes(5));
  WriteFile(u"Jalapa.vdbt", Bytes(5));
  ASSERT_TRUE(fs_.CreateDir(u"Recept.dir"));

  // Gathers names into a set, so the order the search returns does not matter, and always closes
  // the search.
  const auto names = [&](std::u16string_view pattern, int attr) {
    std::set<std::u16string> found;
    TkvFindFileRec rec;
    for (bool ok = fs_.FindFirstFile(pattern, attr, rec); ok; ok = fs_.FindNextFile(rec)) {
      found.insert(rec.Name);
    }
    fs_.FindFileClose(rec);
    return found;
  };
  EXPECT_EQ(names(u"*.vdbt", 0), (std::set<std::u16string>{u"Jalapa.vdbt", u"Recept.vdbt"}));
  // With attr 0 directories are excluded, so "Recept.dir" is missing here and "*.*" below yields
  // just the three files.
  EXPECT_EQ(names(u"Recept*", 0), (std::set<std::u16string>{u"Recept.vdbt", u"Recept!NEV.vdbi"}));
  EXPECT_EQ(names(u"Recept*", kFaDirectory).count(u"Recept.dir"), 1u);
  EXPECT_EQ(names(u"*.*", 0).size(), 3u);
  EXPECT_TRUE(names(u"nowhere/*", kFaDirectory).empty());

  EXPECT_TRUE(fs_.FileExists(u"Recept.vdbt"));
  EXPECT_FALSE(fs_.FileExists(u"Recept.dir"));
  EXPECT_FALSE(fs_.FileExists(u"Eteltip.vdbt"));
  // DirectoryExists accepts a trailing delimiter, and "" resolves to the base directory itself.
  EXPECT_TRUE(fs_.DirectoryExists(u"Recept.dir/"));
  EXPECT_FALSE(fs_.DirectoryExists(u"Recept.vdbt"));
  EXPECT_TRUE(fs_.DirectoryExists(u""));
}

TEST_F(OSFileSystemTest, PhysicallyExclusiveOpensRefuseSharing) {
  WriteFile(u"t.bin", Bytes(10));
  fs_.SetPhysicallyExclusive(true);
  // Physical exclusivity turns even a shared-read request into exclusive use.
  const TkvHandle first = fs_.OpenFile(u"t.bin", kModeReadShared);
  ASSERT_TRUE(TkvFileSystem::IsValidHandle(first));
  fs_.SetPhysicallyExclusive(false);
  // Clearing the flag affects only later opens; the first handle still holds the file exclusively,
  // so a shared open fails with a sharing violation.
  EXPECT_FALSE(TkvFileSystem::IsValidHandle(fs_.OpenFile(u"t.bin", kModeReadShared)));
  EXPECT_EQ(fs_.GetLastError(), kx::os::kErrorSharingViolation);
  fs_.CloseFile(first);
}

TEST_F(OSFileSystemTest, LocksUseTheLow32BitsAndNeverWait) {
  WriteFile(u"t.bin", Bytes(10));
  const TkvHandle a = fs_.OpenFile(u"t.bin", kModeReadWriteShared);
  const TkvHandle b = fs_.OpenFile(u"t.bin", kModeReadWriteShared);
  // high is 2^32, so these positions lock bytes 100 to 110 in 32-bit terms, which b's range 105 to
  // 106 overlaps.
  const int64_t high = int64_t{1} << 32;
  EXPECT_EQ(fs_.LockFile(a, high + 100, high + 110, true), 1);
  // b's read-lock request is refused with 0 at once because every lock is exclusive and LockFile
  // does not wait.
  EXPECT_EQ(fs_.LockFile(b, 105, 106, false), 0);
  fs_.UnlockFile(a, high + 100, high + 110, true);
  EXPECT_EQ(fs_.LockFile(b, 105, 106, false), 1);
  EXPECT_NE(fs_.LockFile(b, 10, 5, true) & kLockFailed, 0);
  fs_.CloseFile(a);
  fs_.CloseFile(b);
  fs_.CloseFile(kInvalidFileHandle);
}

TEST_F(OSFileSystemTest, ErrorMessages) {
  EXPECT_EQ(fs_.GetErrorMessage(2), u"The system cannot find the file specified.");
  EXPECT_EQ(fs_.GetErrorMessage(1000), u"No locking support");
  EXPECT_EQ(fs_.GetErrorMessage(1001), u"Unknown reason");
  EXPECT_FALSE(TkvFileSystem::IsValidHandle(fs_.OpenFile(u"missing", kModeRead)));
  // A failed open of a missing file leaves 2 as the last error, the code whose text is checked
  // above.
  EXPECT_EQ(fs_.GetLastError(), 2);
}

TEST_F(OSFileSystemTest, RenameDeleteAndDirectories) {
  WriteFile(u"a.bin", Bytes(3));
  EXPECT_TRUE(fs_.RenameFile(u"a.bin", u"b.bin"));
  EXPECT_FALSE(fs_.FileExists(u"a.bin"));
  EXPECT_TRUE(fs_.DeleteFile(u"b.bin"));
  EXPECT_FALSE(fs_.DeleteFile(u"b.bin"));
  EXPECT_TRUE(fs_.CreateDir(u"d"));
  EXPECT_FALSE(fs_.CreateDir(u"d"));
  EXPECT_EQ(fs_.GetLastError(), kx::os::kErrorAlreadyExists);
  EXPECT_TRUE(fs_.RemoveDir(u"d"));
  // ExpandFileName resolves "../" against the base first, so the result lies in the temporary
  // directory's parent.
  EXPECT_EQ(fs_.ExpandFileName(u"../x.vdbt"),
            kx::FromUtf8(dir_.Path().parent_path().string()) + u"/x.vdbt");
  EXPECT_EQ(fs_.GetPageSize(), 8192);
  fs_.SetPageSize(4096);
  EXPECT_EQ(fs_.GetPageSize(), 8192);
}

}  // namespace
}  // namespace vdb
