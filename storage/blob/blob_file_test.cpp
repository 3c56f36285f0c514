/*
 * Tests the blob file from its on-disk bytes up. They cover header layout and block size, how many
 * blocks a value takes and how it reads back, reuse of freed blocks, encryption, damaged chains,
 * free lists and headers, level-dependent freeing, undo and update, emptying, read-only files and
 * failures of the file layer. Most cases build a file, close it, patch single 32-bit values with
 * PatchInt32 and reopen it, so each damage is met by a fresh instance. Wrapped file systems make
 * reads or writes fail on demand.
 */
#include "storage/blob/blob_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "storage/blob/blob_test_fixture.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/file_system_wrapper.h"

namespace vdb {
namespace {

using BlobFileTest = testing::BlobFileTest;

TEST_F(BlobFileTest, NewFilesStartWithTheHeaderOfAnEmptyFile) {
  struct Case {
    const char* name;
    bool memo;
    int32_t blockSize;
  };
  // The memo's own block size is 256. The blob cases give 512 and 16384 to the constructor.
  for (const Case& c :
       {Case{"t.vdbm", true, 256}, Case{"t.vdbb", false, 512}, Case{"u.vdbb", false, 16384}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TVdbBlockedBinaryFile> file;
    if (c.memo) {
      file = Memo();
    } else {
      file = Blob(6, c.blockSize);
    }
    ASSERT_EQ(file->NewFile(Name(c.name)), 0);
    EXPECT_EQ(file->BlockSize(), c.blockSize);
    const std::vector<uint8_t> bytes = Bytes(c.name);
    // A new file is as long as one 8192-byte page, or as one block when blocks are larger.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(std::max(8192, c.blockSize)));
    // The header holds first free block 1 at byte 0, last block 0 at byte 4 and the block size at
    // byte 8. The rest of the first block is zero.
    EXPECT_EQ(Int32At(bytes, 0), 1);
    EXPECT_EQ(Int32At(bytes, 4), 0);
    EXPECT_EQ(Int32At(bytes, 8), c.blockSize);
    for (size_t i = 12; i < static_cast<size_t>(c.blockSize); ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
}

TEST_F(BlobFileTest, ValuesOfEveryLengthTakeTheirBlocksAndReadBack) {
  struct Case {
    size_t length;
    int32_t blocks;
  };
  // 504 bytes in the first 512-byte block, 508 in each further one.
  const Case cases[] = {{0, 0},   {1, 1},   {2, 1},    {503, 1},  {504, 1},
                        {505, 2}, {600, 2}, {1012, 2}, {1013, 3}, {100000, 197}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto blob = Blob();
    ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
    const std::string value = Pattern(c.length, static_cast<uint32_t>(c.length));
    EXPECT_EQ(blob->WriteString(0, value), c.blocks == 0 ? 0 : 1);
    EXPECT_EQ(blob->LastBlock(), c.blocks);
    ASSERT_EQ(blob->Flush(), 0);
    blob->Close();

    const std::vector<uint8_t> file = Bytes("t.vdbb");
    if (c.blocks > 0) {
      EXPECT_EQ(Int32At(file, 512 + 4), static_cast<int32_t>(c.length));
      // The final block's next pointer is -1.
      EXPECT_EQ(Int32At(file, static_cast<size_t>(c.blocks) * 512), -1);
      // The first block carries data from byte 8, every further block from byte 4.
      EXPECT_EQ(file[512 + 8], static_cast<uint8_t>(value[0]));
      if (c.blocks > 1) {
        EXPECT_EQ(file[2 * 512 + 4], static_cast<uint8_t>(value[504]));
      }
    }

    ASSERT_EQ(blob->Open(Name("t.vdbb"), true, false), 0);
    // Starting from "stale" shows that ReadString clears the string before it fills it.
    std::string back = "stale";
    const int32_t first = c.blocks == 0 ? 0 : 1;
    EXPECT_EQ(blob->ReadString(first, back), 0);
    EXPECT_EQ(back, value);
    EXPECT_EQ(blob->CalcBlobLength(first), static_cast<int32_t>(c.length));
  }
}

TEST_F(BlobFileTest, TheBlockSizeComesFromTheHeader) {
  struct Case {
    int32_t stored;
    bool damaged;
    int32_t blockSize;
  };
  // 0 reads as 4096. -1, 8, 1000, 65768 and 70000 are sizes IsValidBlockSize refuses.
  const Case cases[] = {{0, false, 4096},      {16, false, 16},  {1024, false, 1024},
                        {16384, false, 16384}, {-1, true, 0},    {8, true, 0},
                        {1000, true, 0},       {65768, true, 0}, {70000, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    {
      auto blob = Blob();
      ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
    }
    PatchInt32("t.vdbb", 8, c.stored);
    auto blob = Blob();  // a new file would get 512
    // Opened writable, so that the damaged file's refusal of writes can be seen.
    ASSERT_EQ(blob->Open(Name("t.vdbb"), false, false), 0);
    EXPECT_EQ(blob->Damaged(), c.damaged);
    EXPECT_EQ(blob->BlockSize(), c.blockSize);
    const std::string value = Pattern(3000);
    if (c.damaged) {
      EXPECT_EQ(blob->WriteString(0, value), kBlobDamaged);
      std::string back;
      EXPECT_EQ(blob->ReadString(1, back), kBlobDamaged);
      EXPECT_EQ(blob->Check({}), std::vector<std::u16string>{u"Storage file is corrupt"});
      // Emptying starts the file again with the size of a new file.
      ASSERT_EQ(blob->Empty(), 0);
      EXPECT_EQ(blob->BlockSize(), 512);
    }
    // Reached for good and damaged files alike: after Empty, or with a valid stored size, a
    // 3000-byte value goes to block 1.
    const int32_t block = blob->WriteString(0, value);
    ASSERT_EQ(block, 1);
    ASSERT_EQ(blob->Flush(), 0);
    blob->Close();
    ASSERT_EQ(blob->Open(Name("t.vdbb"), true, false), 0);
    std::string back;
    EXPECT_EQ(blob->ReadString(block, back), 0);
    EXPECT_EQ(back, value);
  }
}

TEST_F(BlobFileTest, NewFileRefusesABlockSizeThePagesCannotHold) {
  // Each size fails IsValidBlockSize: below 16, not dividing 8192, above 65536 or negative.
  for (int32_t blockSize : {8, 1000, 65768, -512}) {
    SCOPED_TRACE(blockSize);
    auto blob = Blob(6, blockSize);
    // The refused size leaves the file closed instead of half created.
    EXPECT_EQ(blob->NewFile(Name("t.vdbb")), kBlobWriteError);
    EXPECT_FALSE(blob->IsOpen());
  }
}

TEST_F(BlobFileTest, BlobTypeIsTheFirstTwoBytes) {
  struct Case {
    std::string value;
    int32_t type;
  };
  // Values shorter than 2 bytes give type 0. Only the first two bytes count, low byte first.
  const Case cases[] = {{"", 0}, {"\x07", 0}, {"\x34\x12", 0x1234}, {"\xff\xfe rest", 0xfeff}};
  auto blob = Blob();
  ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  for (const Case& c : cases) {
    // Each value gets a chain of its own, and ReadBlobType reads only the chain's first block.
    const int32_t block = blob->WriteString(0, c.value);
    EXPECT_EQ(blob->ReadBlobType(block), c.type) << c.value.size();
  }
}

TEST_F(BlobFileTest, WideMemosAreStoredLowByteFirst) {
  auto blob = Blob();
  ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  // The emoji is a surrogate pair and is stored as two code units like any others. Padding to 700
  // units makes the value span several blocks.
  std::u16string text = u"Rétes: tűz ő \U0001F372 ";
  while (text.size() < 700) text += u"ŐŰ";
  const int32_t block = blob->WriteWideString(0, text);
  ASSERT_EQ(block, 1);
  // The stored length counts bytes, two per code unit.
  EXPECT_EQ(blob->CalcBlobLength(block), static_cast<int32_t>(2 * text.size()));
  ASSERT_EQ(blob->Flush(), 0);
  const std::vector<uint8_t> file = Bytes("t.vdbb");
  EXPECT_EQ(file[512 + 8], 'R');
  EXPECT_EQ(file[512 + 9], 0);
  // é is U+00E9, so its low byte 0xE9 comes first and its high byte 0 follows.
  EXPECT_EQ(file[512 + 10], 0xE9);  // é
  std::u16string back;
  ASSERT_EQ(blob->ReadWideString(block, back), 0);
  EXPECT_EQ(back, text);
}

TEST_F(BlobFileTest, ReplacingValuesReusesFreedBlocksAndKeepsTheFileSize) {
  auto blob = Blob();
  ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  // 1500 bytes take 1 + (996 + 507) / 508 = 3 blocks, so the 20000-byte value starts at block 4.
  const std::string keep = Pattern(1500, 9);
  ASSERT_EQ(blob->WriteString(0, keep), 1);  // blocks 1-3
  int32_t block = blob->WriteString(0, Pattern(20000));
  ASSERT_EQ(blob->Flush(), 0);
  const int32_t last = blob->LastBlock();
  const size_t size = Bytes("t.vdbb").size();
  // Every rewrite frees block 4's chain before it allocates, so each new value starts at block 4
  // again. The longest never needs more blocks than the freed chains give back.
  for (size_t length : {size_t{1}, size_t{20000}, size_t{600}, size_t{15000}, size_t{20000}}) {
    block = blob->WriteString(block, Pattern(length, 3));
    EXPECT_EQ(block, 4);
  }
  // Neither the last block nor the file size grows after shorter and longer values take turns.
  EXPECT_EQ(blob->LastBlock(), last);
  ASSERT_EQ(blob->Flush(), 0);
  EXPECT_EQ(Bytes("t.vdbb").size(), size);
  std::string back;
  ASSERT_EQ(blob->ReadString(1, back), 0);
  EXPECT_EQ(back, keep);
  ASSERT_EQ(blob->ReadString(block, back), 0);
  EXPECT_EQ(back, Pattern(20000, 3));
  EXPECT_TRUE(blob->Check({{1, 2, u"KEP", 1}, {2, 2, u"KEP", block}}).empty());
}

// A negative first free block also means an empty list; the freed chain must still end
// with last block + 1, or its blocks could not be handed out again.
TEST_F(BlobFileTest, AChainFreedOntoANegativeEmptyListCanBeReused) {
  {
    auto blob = Blob();
    ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
    ASSERT_EQ(blob->WriteString(0, Pattern(900)), 1);  // blocks 1-2
    ASSERT_EQ(blob->Flush(), 0);
  }
  // Offset 0 is the header's first free block, set to -1 here.
  PatchInt32("t.vdbb", 0, -1);
  auto blob = Blob();
  ASSERT_EQ(blob->Open(Name("t.vdbb"), false, false), 0);
  ASSERT_FALSE(blob->Damaged());
  // Block 1 is freed and taken again for "a". "b" then gets freed block 2, and "c" block 3, one
  // past the old last block.
  EXPECT_EQ(blob->WriteString(1, "a"), 1);
  EXPECT_EQ(blob->WriteString(0, "b"), 2);
  EXPECT_EQ(blob->WriteString(0, "c"), 3);
  EXPECT_FALSE(blob->Damaged());
  EXPECT_TRUE(blob->Check({{1, 1, u"B", 1}, {2, 1, u"B", 2}, {3, 1, u"B", 3}}).empty());
}

TEST_F(BlobFileTest, EncryptedValuesReadBackThroughTheTablesEncryption) {
  TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(emRijndael);
  cryptor.SetKey(u"jelszó");
  ASSERT_TRUE(cryptor.Initialize());
  auto blob = Blob(6, 512, cryptor.Encryption());
  ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  const std::string value = Pattern(1300);
  ASSERT_EQ(blob->WriteString(0, value), 1);
  // 700 bytes take 2 blocks, so the freed blocks 1 and 2 are reused and block 3 stays free.
  ASSERT_EQ(blob->WriteString(1, Pattern(700)), 1);  // freeing reads the encrypted chain
  // 1300 bytes take 3 blocks: the free block 3, then the new blocks 4 and 5.
  ASSERT_EQ(blob->WriteString(0, value), 3);
  ASSERT_EQ(blob->Flush(), 0);
  const std::vector<uint8_t> file = Bytes("t.vdbb");
  // The header reads as plain numbers: first free block 6 and last block 5.
  EXPECT_EQ(Int32At(file, 0), 6);  // the header stays plain
  EXPECT_EQ(Int32At(file, 4), 5);
  // The length of the chain at block 3 does not appear as plain 1300 in the file.
  EXPECT_NE(Int32At(file, 3 * 512 + 4), 1300);
  blob->Close();
  ASSERT_EQ(blob->Open(Name("t.vdbb"), true, false), 0);
  std::string back;
  ASSERT_EQ(blob->ReadString(3, back), 0);
  EXPECT_EQ(back, value);
  ASSERT_EQ(blob->ReadString(1, back), 0);
  EXPECT_EQ(back, Pattern(700));
}

// A three-block value (1 -> 2 -> 3) is damaged in one place; the read is refused without
// allocating what the damaged length asks for, and the file refuses writes.
TEST_F(BlobFileTest, ADamagedChainOrLengthIsReportedNotFollowed) {
  struct Case {
    const char* name;
    int64_t offset;
    int32_t value;
  };
  // Offset 512 + 4 is the value's length, 512 and 2 * 512 the next pointers of blocks 1 and 2.
  // Block 0 is the header and -1 ends a chain early, so neither is a data block.
  const Case cases[] = {
      {"length beyond the file", 512 + 4, 0x7FFFFFFF},
      {"negative length", 512 + 4, -5},
      {"chain loops", 2 * 512, 1},
      {"chain loops to itself", 512, 1},
      {"chain leaves the file", 2 * 512, 90},
      {"chain ends early", 2 * 512, -1},
      {"chain points at the header", 512, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto blob = Blob();
      ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
      ASSERT_EQ(blob->WriteString(0, Pattern(1200)), 1);
      ASSERT_EQ(blob->Flush(), 0);
    }
    PatchInt32("t.vdbb", c.offset, c.value);
    auto blob = Blob();
    ASSERT_EQ(blob->Open(Name("t.vdbb"), false, false), 0);
    std::string back;
    // Each damage, whether the length or a pointer, is found by ReadString and answered with
    // kBlobDamaged.
    EXPECT_EQ(blob->ReadString(1, back), kBlobDamaged);
    EXPECT_TRUE(back.empty());
    EXPECT_TRUE(blob->Damaged());
    EXPECT_EQ(blob->LastErrorMessage(),
              u"Blob storage of table \"t\" is damaged. Try to repair the table");
    // Once marked damaged, the file refuses every write.
    EXPECT_EQ(blob->WriteString(0, "x"), kBlobDamaged);
  }
}

TEST_F(BlobFileTest, ABrokenFreeListMarksTheFileDamagedOnTheNextAllocation) {
  struct Case {
    const char* name;
    int32_t block2Next;  // blocks 1 and 2 are free: 1 -> 2 -> ...
    int32_t writtenBlocks;
  };
  // Patching block 2's next pointer breaks the free list 1 -> 2 -> 4. A 1000-byte value needs 2
  // blocks and a 1500-byte one needs 3.
  const Case cases[] = {
      {"next pointer 0", 0, 1},          // found when block 2 is taken
      {"next pointer negative", -7, 1},  // likewise
      {"beyond the last block", 9, 1},
      {"cycle", 1, 3},  // found when the chain being written comes back to block 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto blob = Blob();
      ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
      ASSERT_EQ(blob->WriteString(0, Pattern(900)), 1);  // blocks 1-2
      ASSERT_EQ(blob->WriteString(0, Pattern(100)), 3);  // block 3
      ASSERT_EQ(blob->WriteString(1, ""), 0);            // free list 1 -> 2 -> 4
      ASSERT_EQ(blob->Flush(), 0);
    }
    // Offset 2 * 512 is the next pointer of free block 2.
    PatchInt32("t.vdbb", 2 * 512, c.block2Next);
    auto blob = Blob();
    ASSERT_EQ(blob->Open(Name("t.vdbb"), false, false), 0);
    ASSERT_FALSE(blob->Damaged());
    const size_t length = c.writtenBlocks == 1 ? 1000 : 1500;
    EXPECT_EQ(blob->WriteString(0, Pattern(length)), kBlobDamaged);
    EXPECT_TRUE(blob->Damaged());
    // After the failed allocation the free list is empty: its head is last block + 1, and the last
    // block stays 3.
    EXPECT_EQ(blob->FirstFreeBlock(), blob->LastBlock() + 1);
    EXPECT_EQ(blob->LastBlock(), 3);
    std::string back;
    EXPECT_EQ(blob->ReadString(3, back), 0);  // values already stored still read
    EXPECT_EQ(back, Pattern(100));
  }
}

TEST_F(BlobFileTest, AFileWithNoBlockNumbersLeftRefusesToGrow) {
  {
    auto blob = Blob();
    ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  }
  // With first free block -1 and the last block at kMaxBlobBlockNo, there is no number left for a
  // new block.
  PatchInt32("t.vdbb", 0, -1);  // an empty free list
  PatchInt32("t.vdbb", 4, kMaxBlobBlockNo);
  auto blob = Blob();
  ASSERT_EQ(blob->Open(Name("t.vdbb"), false, false), 0);
  EXPECT_EQ(blob->WriteString(0, "x"), kBlobStorageFull);
  EXPECT_EQ(blob->LastErrorMessage(), u"Memo/blob storage of table \"t\" exceeds maximum size");
  // Running out of block numbers is a full storage, not damage.
  EXPECT_FALSE(blob->Damaged());
  EXPECT_EQ(blob->LastBlock(), kMaxBlobBlockNo);
  // A negative size is refused as full storage before anything is written.
  EXPECT_EQ(blob->WriteData(0, "x", -1), kBlobStorageFull);
}

// Appending after a last block that lies far beyond the end of the file would leave a gap
// of blocks never written and grow the file by as much.
TEST_F(BlobFileTest, AHeaderWhoseLastBlockLiesBeyondTheFileRefusesAppends) {
  {
    auto blob = Blob();
    ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
    ASSERT_EQ(blob->WriteString(0, "keep"), 1);
    ASSERT_EQ(blob->Flush(), 0);
  }
  // Offset 4 is the last block number, set here far past the file's single page.
  PatchInt32("t.vdbb", 4, 100000);
  auto blob = Blob();
  ASSERT_EQ(blob->Open(Name("t.vdbb"), false, false), 0);
  EXPECT_FALSE(blob->Damaged());
  EXPECT_EQ(blob->Check({{1, 1, u"B", 1}}),
            (std::vector<std::u16string>{u"Wrong block count", u"Unused block not in freelist"}));
  EXPECT_EQ(blob->WriteString(0, "x"), kBlobDamaged);
  EXPECT_TRUE(blob->Damaged());
  ASSERT_EQ(blob->Flush(), 0);
  // The refused write leaves the file at one page, without a gap of blocks up to block 100000.
  EXPECT_EQ(Bytes("t.vdbb").size(), 8192u);
  std::string back;
  ASSERT_EQ(blob->ReadString(1, back), 0);
  EXPECT_EQ(back, "keep");
}

TEST_F(BlobFileTest, FreeingBelowLevelFiveCountsBlocksByTheLength) {
  for (int level : {4, 6}) {
    SCOPED_TRACE(level);
    {
      auto blob = Blob(level);
      ASSERT_EQ(blob->NewFile(Name("t.blb")), 0);
      // 900 bytes take blocks 1 and 2, so the 10-byte value gets block 3.
      ASSERT_EQ(blob->WriteString(0, Pattern(900)), 1);
      ASSERT_EQ(blob->WriteString(0, Pattern(10)), 3);
      ASSERT_EQ(blob->Flush(), 0);
    }
    // Offset 2 * 512 is the next pointer of block 2, the 900-byte value's final block.
    PatchInt32("t.blb", 2 * 512, 0x4321);  // the final block does not end with -1
    auto blob = Blob(level);
    ASSERT_EQ(blob->Open(Name("t.blb"), false, false), 0);
    std::string back;
    // Both levels still read the value, since the length ends the walk after block 2.
    ASSERT_EQ(blob->ReadString(1, back), 0);
    EXPECT_EQ(back, Pattern(900));
    // Below level 5 freeing counts 2 blocks from the length and ignores the pointer, so the
    // 2-block value reuses blocks 1 and 2. From level 5 the pointer 0x4321 is followed and the
    // file is damaged.
    if (level < 5) {
      EXPECT_EQ(blob->WriteString(1, Pattern(1000)), 1);
      EXPECT_EQ(blob->LastBlock(), 3);
    } else {
      EXPECT_EQ(blob->WriteString(1, Pattern(1000)), kBlobDamaged);
    }
    ASSERT_EQ(blob->ReadString(3, back), 0);
    EXPECT_EQ(back, Pattern(10));
  }
}

TEST_F(BlobFileTest, UndoAndUpdateRereadTheHeader) {
  auto blob = Blob();
  ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  // 800 bytes take 2 blocks, so the next value starts at block 3.
  ASSERT_EQ(blob->WriteString(0, Pattern(800)), 1);
  ASSERT_EQ(blob->Flush(), 0);
  ASSERT_EQ(blob->WriteString(0, Pattern(800)), 3);
  // Undo drops the write that came after the last Flush, and the last block goes back to 2.
  ASSERT_EQ(blob->Undo(), 0);
  EXPECT_EQ(blob->LastBlock(), 2);
  EXPECT_EQ(blob->WriteString(0, Pattern(800)), 3);

  // Another program's change becomes visible after Update.
  auto other = Blob();
  // other is opened read-only before blob flushes the value at blocks 3-4.
  ASSERT_EQ(other->Open(Name("t.vdbb"), true, false), 0);
  ASSERT_EQ(blob->Flush(), 0);
  // Update rereads the header, so other sees the last block 4 that blob flushed.
  ASSERT_EQ(other->Update(), 0);
  EXPECT_EQ(other->LastBlock(), 4);
}

TEST_F(BlobFileTest, EmptyDropsEveryValueAndCutsTheFile) {
  auto blob = Blob();
  ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  ASSERT_EQ(blob->WriteString(0, Pattern(100000)), 1);
  ASSERT_EQ(blob->Flush(), 0);
  ASSERT_GT(Bytes("t.vdbb").size(), 8192u);
  // Empty resets the header to that of a new file: first free block 1, last block 0.
  ASSERT_EQ(blob->Empty(), 0);
  ASSERT_EQ(blob->Flush(), 0);
  const std::vector<uint8_t> file = Bytes("t.vdbb");
  EXPECT_EQ(file.size(), 8192u);
  EXPECT_EQ(Int32At(file, 0), 1);
  EXPECT_EQ(Int32At(file, 4), 0);
  // The first value written after Empty starts at block 1 again.
  EXPECT_EQ(blob->WriteString(0, "x"), 1);
}

TEST_F(BlobFileTest, AReadOnlyFileRefusesWrites) {
  {
    auto blob = Blob();
    ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  }
  auto blob = Blob();
  ASSERT_EQ(blob->Open(Name("t.vdbb"), true, false), 0);
  // A file opened read-only refuses writes and Empty, and its header keeps last block 0.
  EXPECT_EQ(blob->WriteString(0, "x"), kBlobWriteError);
  EXPECT_EQ(blob->Empty(), kBlobWriteError);
  EXPECT_EQ(blob->LastBlock(), 0);
}

// Fails every read or write of the file layer while `failing` is set.
class FailingFileSystem : public TkvFileSystemWrapper {
 public:
  using TkvFileSystemWrapper::TkvFileSystemWrapper;
  int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) override {
    return failReads ? -1 : TkvFileSystemWrapper::FileRead(handle, pos, data, count);
  }
  int32_t FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) override {
    return failWrites ? -1 : TkvFileSystemWrapper::FileWrite(handle, pos, data, count);
  }
  int GetLastError() override {
    return failReads || failWrites ? 5 : TkvFileSystemWrapper::GetLastError();
  }
  // The flags are atomic so they can be switched while the file is in use.
  std::atomic<bool> failReads{false};
  std::atomic<bool> failWrites{false};
};

TEST_F(BlobFileTest, FileLayerFailuresBecomeReadAndWriteErrors) {
  FailingFileSystem failing(fs_);
  auto blob = std::make_unique<TVdbBlobFile>(manager_, failing, kClient, nullptr, 6);
  failing.failWrites = true;
  EXPECT_EQ(blob->NewFile(Name("t.vdbb")), kBlobWriteError);
  // A failed write leaves LastError 3, and a failed read below leaves 2.
  EXPECT_EQ(blob->LastError(), 3);
  failing.failWrites = false;
  ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
  ASSERT_EQ(blob->WriteString(0, Pattern(2000)), 1);
  failing.failWrites = true;
  EXPECT_EQ(blob->Flush(), kBlobWriteError);
  failing.failWrites = false;
  ASSERT_EQ(blob->Flush(), 0);
  blob->Close();

  failing.failReads = true;
  EXPECT_EQ(blob->Open(Name("t.vdbb"), false, false), kBlobReadError);
  EXPECT_EQ(blob->LastError(), 2);
  failing.failReads = false;
  ASSERT_EQ(blob->Open(Name("t.vdbb"), false, false), 0);

  // Any failure while reading a blob marks the file damaged.
  failing.failReads = true;
  // Update must reread the header, so it fails with a read error.
  ASSERT_EQ(blob->Update(), kBlobReadError);
  std::string back;
  // The page read by ReadString fails too, and the failure marks the file damaged.
  EXPECT_EQ(blob->ReadString(1, back), kBlobDamaged);
  EXPECT_TRUE(blob->Damaged());
}

// Blocks 1-14 are used and the free list is empty; block 15 is the last of the first tile.
// A two-block value gets block 15, then fails to load the second tile for block 16.
TEST_F(BlobFileTest, AWriteThatFailsMidwayLeavesTheHeaderAsItWas) {
  FailingFileSystem failing(fs_);
  {
    TVdbBlobFile blob(manager_, failing, kClient, nullptr, 6);
    ASSERT_EQ(blob.NewFile(Name("t.vdbb")), 0);
    // 504 + 13 * 508 bytes fill exactly 14 blocks, blocks 1 to 14. The next value of 6 blocks then
    // runs from block 15 to 20.
    ASSERT_EQ(blob.WriteString(0, Pattern(504 + 13 * 508)), 1);
    ASSERT_EQ(blob.WriteString(0, Pattern(504 + 5 * 508)), 15);  // the file gets a second tile
    ASSERT_EQ(blob.Flush(), 0);
  }
  // The header now says last block 14 with an empty free list, so block 15 is handed out next and
  // block 16 lies in the second tile.
  PatchInt32("t.vdbb", 0, 15);
  PatchInt32("t.vdbb", 4, 14);
  TVdbBlobFile blob(manager_, failing, kClient, nullptr, 6);
  ASSERT_EQ(blob.Open(Name("t.vdbb"), false, false), 0);
  std::string back;
  // Reading block 1 loads the first tile while reads still work.
  ASSERT_EQ(blob.ReadString(1, back), 0);
  failing.failReads = true;
  EXPECT_EQ(blob.WriteString(0, Pattern(600)), kBlobWriteError);
  // The failed write changes neither the last block nor the first free block, and it does not mark
  // the file damaged.
  EXPECT_EQ(blob.LastBlock(), 14);
  EXPECT_EQ(blob.FirstFreeBlock(), 15);
  EXPECT_FALSE(blob.Damaged());
  failing.failReads = false;
  // With reads working again the same 600-byte value takes blocks 15 and 16.
  EXPECT_EQ(blob.WriteString(0, Pattern(600)), 15);
  EXPECT_EQ(blob.LastBlock(), 16);
  ASSERT_EQ(blob.ReadString(15, back), 0);
  EXPECT_EQ(back, Pattern(600));
}

TEST_F(BlobFileTest, CopyFromTakesTheBytesOfAnotherFile) {
  // Source and target differ in block size (1024 and 512), so the value is laid out afresh in the
  // target.
  auto source = Blob(6, 1024);
  auto target = Blob();
  ASSERT_EQ(source->NewFile(Name("a.vdbb")), 0);
  ASSERT_EQ(target->NewFile(Name("b.vdbb")), 0);
  const std::string value = Pattern(5000);
  const int32_t block = source->WriteString(0, value);
  // CopyFrom answers the target's first block, 1 in the new target.
  ASSERT_EQ(target->CopyFrom(*source, block), 1);
  std::string back;
  ASSERT_EQ(target->ReadString(1, back), 0);
  EXPECT_EQ(back, value);
}

}  // namespace
}  // namespace vdb
