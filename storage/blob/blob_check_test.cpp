/*
 * Tests the consistency check of memo and blob files. A small file is built, single 32-bit values
 * are patched into its header or into block pointers, and Check must then report each kind of
 * damage with its exact wording and in its order. The memo cases rebuild the file before every
 * patch, and the blob cases write the original value back after each one, so patches never add up.
 * A failing file layer shows that unreadable storage gives a read error instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/blob/blob_test_fixture.h"
#include "storage/fs/file_system_wrapper.h"

namespace vdb {
namespace {

using BlobCheckTest = testing::BlobFileTest;
using Findings = std::vector<std::u16string>;

// A patch at offset b * kBlock overwrites the first four bytes of block b, its next pointer;
// offsets 0 and 4 lie in the header.
constexpr int32_t kBlock = TVdbMemoFile::kBlockSize;

// The memo file the cases start from:
//   record 1  blocks 1 -> 2 -> 3   (600 characters)
//   record 2  block 4              (10 characters)
//   free      5 -> 6 -> 7          (a freed 300-character text; 7 is last block + 1)
class MemoCheckTest : public BlobCheckTest {
 protected:
  // Block 0 asks for a new chain, so the three values take blocks 1, 4 and 5 in turn. Writing ""
  // over block 5 then frees that chain onto the free list and answers 0.
  void SetUp() override {
    auto memo = Memo();
    ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
    ASSERT_EQ(memo->WriteString(0, Text(600)), 1);
    ASSERT_EQ(memo->WriteString(0, Text(10)), 4);
    ASSERT_EQ(memo->WriteString(0, Text(300)), 5);
    ASSERT_EQ(memo->WriteString(5, ""), 0);
    ASSERT_EQ(memo->Flush(), 0);
  }

  // Each reference gives the record number, the field number, the field name and the first block.
  // A finding names the field by its name, or by its number when the name is empty (record 5
  // below).
  static std::vector<TVdbBlobChainRef> Records() {
    return {{1, 7, u"LEIRAS", 1}, {2, 7, u"LEIRAS", 4}};
  }
};

TEST_F(MemoCheckTest, TheBlockListHoldsEveryBlocksPointer) {
  auto memo = Memo();
  ASSERT_EQ(memo->Open(Name("t.vdbm"), true, false), 0);
  std::vector<TBlobBlockListItem> list;
  ASSERT_EQ(memo->CreateBlockList(list), 0);
  // Seven entries: one for the header and one for each of the blocks 1 to 6.
  ASSERT_EQ(list.size(), 7u);
  const int32_t next[] = {0, 2, 3, -1, -1, 6, 7};
  const bool last[] = {false, false, false, true, true, false, true};
  // Entry 0 stands for the header and is skipped. next and last give the expected pointer and end
  // flag of blocks 1 to 6, the free chain 5 -> 6 ending at 7, which is last block + 1.
  for (size_t b = 1; b < list.size(); ++b) {
    EXPECT_EQ(list[b].NextBlockNo, next[b]) << b;
    EXPECT_EQ(list[b].IsLast, last[b]) << b;
  }
  // Both records and the free list together account for every block, so the clean file gives no
  // finding.
  EXPECT_TRUE(memo->Check(Records()).empty());
}

TEST_F(MemoCheckTest, EveryKindOfDamageIsFoundWithItsWording) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int32_t>> patches;  // file offset, new 32-bit value
    std::vector<TVdbBlobChainRef> extraRecords;
    Findings expected;
  };
  // When block 2 points to 50, record 1 is reported and block 3, reached from no record and not in
  // the free list, is reported as unused. When block 4 points on to 3, a block record 1 already
  // holds, no block is left over. Offset 4 is the header's last block number and offset 0 its
  // first free block: 100 claims blocks the file lacks, and 0 is no plausible free-list head.
  const Case cases[] = {
      {"a record points outside the file",
       {},
       {{3, 7, u"LEIRAS", 99}, {4, 7, u"LEIRAS", -2}, {5, 2, u"", 7}},
       {u"Record 3, field LEIRAS - Points to non-existing block.",
        u"Record 4, field LEIRAS - Points to non-existing block.",
        u"Record 5, field 2 - Points to non-existing block."}},
      {"a chain leaves the file",
       {{2 * kBlock, 50}},
       {},
       {u"Record 1, field LEIRAS - Invalid block in chain.", u"Unused block not in freelist"}},
      {"a final block goes on",
       {{4 * kBlock, 3}},
       {},
       {u"Record 2, field LEIRAS - Invalid block in chain."}},
      {"a chain runs into the free list",
       {{2 * kBlock, 6}},
       {},
       {u"Record 1, field LEIRAS - Chain contains unused block.", u"Unused block not in freelist"}},
      {"two records share a chain",
       {},
       {{3, 7, u"LEIRAS", 1}},
       {u"Record 3, field LEIRAS - Block is used twice."}},
      {"a chain loops",
       {{2 * kBlock, 1}},
       {},
       {u"Record 1, field LEIRAS - Block is used twice.", u"Unused block not in freelist"}},
      {"the free list loops", {{6 * kBlock, 5}}, {}, {u"Freelist contains cycles"}},
      {"the header claims more blocks than the file has",
       {{4, 100}},
       {},
       {u"Wrong block count", u"Unused block not in freelist"}},
      {"the header is implausible",
       {{0, 0}},
       {},
       {u"Storage file is corrupt", u"Unused block not in freelist"}},
  };
  // SetUp runs again for every case, so each case starts from the unpatched file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const auto& [offset, value] : c.patches) PatchInt32("t.vdbm", offset, value);
    std::vector<TVdbBlobChainRef> records = Records();
    // The case's extra references come after the two of Records, so their findings follow in the
    // expected order.
    records.insert(records.end(), c.extraRecords.begin(), c.extraRecords.end());
    auto memo = Memo();
    ASSERT_EQ(memo->Open(Name("t.vdbm"), true, false), 0);
    EXPECT_EQ(memo->Check(records), c.expected);
  }
  // A record that no longer refers to its value leaves its blocks unaccounted for.
  auto memo = Memo();
  // Only record 2 is given, so blocks 1-3 of record 1 belong neither to a record nor to the free
  // list.
  SetUp();
  ASSERT_EQ(memo->Open(Name("t.vdbm"), true, false), 0);
  EXPECT_EQ(memo->Check({{2, 7, u"LEIRAS", 4}}), Findings{u"Unused block not in freelist"});
}

// With 512-byte blocks, 1200 bytes need 3 blocks (504 + 508 < 1200 <= 504 + 2 * 508), and 100
// bytes fit in block 4.
TEST_F(BlobCheckTest, BlobChainsAreCheckedByTheirLength) {
  {
    auto blob = Blob();
    ASSERT_EQ(blob->NewFile(Name("t.vdbb")), 0);
    ASSERT_EQ(blob->WriteString(0, Pattern(1200)), 1);  // blocks 1-3
    ASSERT_EQ(blob->WriteString(0, Pattern(100)), 4);
    ASSERT_EQ(blob->Flush(), 0);
    EXPECT_TRUE(blob->Check({{1, 3, u"KEP", 1}, {2, 3, u"KEP", 4}}).empty());
  }
  struct Case {
    const char* name;
    int64_t offset;
    int32_t value;
    Findings expected;
  };
  // Offset 512 + 4 is the length of record 1. 1600 bytes need 1 + (1096 + 507) / 508 = 4 blocks,
  // one more than its chain of 3, so no block is left over. 900 bytes need 1 + (396 + 507) / 508 =
  // 2 blocks, which leaves block 3 unused. 1 << 30 needs more blocks than the file has, so its
  // chain is rejected and block 3 is unused as well.
  const Case cases[] = {
      {"a length the file cannot hold",
       512 + 4,
       1 << 30,
       {u"Record 1, field KEP - Invalid block in chain.", u"Unused block not in freelist"}},
      {"a length longer than the chain",
       512 + 4,
       1600,
       {u"Record 1, field KEP - Invalid block in chain."}},
      {"a length shorter than the chain",
       512 + 4,
       900,
       {u"Record 1, field KEP - Invalid block in chain.", u"Unused block not in freelist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatchInt32("t.vdbb", c.offset, c.value);
    auto blob = Blob();
    ASSERT_EQ(blob->Open(Name("t.vdbb"), true, false), 0);
    EXPECT_EQ(blob->Check({{1, 3, u"KEP", 1}, {2, 3, u"KEP", 4}}), c.expected);
    // The file is closed before the original length 1200 is patched back, so the next case starts
    // from the valid file.
    blob->Close();
    PatchInt32("t.vdbb", c.offset, 1200);
  }
}

TEST_F(BlobCheckTest, AFileThatCannotBeReadGivesReadError) {
  // Fails every read with error 5 while failing is set, and otherwise passes each call on to the
  // wrapped file system.
  class FailingReads : public TkvFileSystemWrapper {
   public:
    using TkvFileSystemWrapper::TkvFileSystemWrapper;
    int32_t FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) override {
      return failing ? -1 : TkvFileSystemWrapper::FileRead(handle, pos, data, count);
    }
    int GetLastError() override { return failing ? 5 : TkvFileSystemWrapper::GetLastError(); }
    bool failing = false;
  };
  FailingReads fs(fs_);
  TVdbMemoFile memo(manager_, fs, kClient, nullptr, 6);
  ASSERT_EQ(memo.NewFile(Name("t.vdbm")), 0);
  ASSERT_EQ(memo.WriteString(0, Text(100)), 1);
  ASSERT_EQ(memo.Flush(), 0);
  // Dropping the cached pages makes Check go to the file layer, where every read now fails.
  memo.Storage().Invalidate();
  fs.failing = true;
  EXPECT_EQ(memo.Check({{1, 1, u"A", 1}}), Findings{u"Read error"});
}

}  // namespace
}  // namespace vdb
