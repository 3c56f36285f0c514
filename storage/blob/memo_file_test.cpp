/*
 * Tests the memo file end to end through the BlobFileTest fixture: texts are written and flushed,
 * then the raw file bytes are inspected at block offsets. Block n starts at n * 256, its payload 4
 * bytes later, and the header holds the last block at offset 4. Round trips cover lengths around
 * the 252-byte payload, line-break conversion, maxLen, an 8-bit code page and encryption. Other
 * tests patch the closed file to break chains and check that reads report damage, that writes are
 * then refused and that Empty repairs the file. Free-list reuse, the level-dependent way of
 * finding a chain's end and copying between files complete the suite.
 */
#include "storage/blob/memo_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/locale/code_page.h"
#include "platform/locale/locale.h"
#include "storage/blob/blob_test_fixture.h"
#include "storage/crypto/cryptor.h"

namespace vdb {
namespace {

using MemoFileTest = testing::BlobFileTest;

constexpr int32_t kBlock = TVdbMemoFile::kBlockSize;

TEST_F(MemoFileTest, TextsOfEveryLengthTakeTheirBlocksAndReadBack) {
  struct Case {
    size_t length;
    int32_t blocks;
  };
  // Each block holds 252 bytes; the terminator needs room after the last character.
  const Case cases[] = {{0, 0},   {1, 1},   {251, 1}, {252, 2},
                        {253, 2}, {504, 3}, {505, 3}, {5000, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto memo = Memo();
    ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
    const std::string text = Text(c.length);
    // The first chain of a new file starts at block 1; an empty text stores nothing and answers 0.
    EXPECT_EQ(memo->WriteString(0, text), c.blocks == 0 ? 0 : 1);
    EXPECT_EQ(memo->LastBlock(), c.blocks);
    ASSERT_EQ(memo->Flush(), 0);
    memo->Close();

    const std::vector<uint8_t> file = Bytes("t.vdbm");
    // The file on disk is expected to grow in whole 8192-byte pages, not in 256-byte blocks.
    EXPECT_EQ(file.size() % 8192, 0u);
    EXPECT_EQ(Int32At(file, 4), c.blocks);
    if (c.blocks > 0) {
      // The final block ends the chain and holds the terminator right after the text.
      const size_t final = static_cast<size_t>(c.blocks) * kBlock;
      EXPECT_EQ(Int32At(file, final), -1);
      // length % 252 is the terminator's offset in the final payload: 0 for 252 and 504, where the
      // final block holds nothing else.
      EXPECT_EQ(file[final + 4 + c.length % 252], 0);
    }

    ASSERT_EQ(memo->Open(Name("t.vdbm"), true, false), 0);
    std::string back;
    EXPECT_EQ(memo->ReadString(c.blocks == 0 ? 0 : 1, back), 0);
    EXPECT_EQ(back, text);
    EXPECT_EQ(memo->CalcMemoLength(c.blocks == 0 ? 0 : 1), static_cast<int32_t>(c.length));
  }
}

TEST_F(MemoFileTest, LineBreaksAreStoredAsOneByteAndReadBackAsPairsOrSpaces) {
  struct Case {
    const char* text;
    std::string stored;
    const char* read;
    const char* suppressed;
  };
  // Columns: the input, its stored payload, the text read back and the text read with
  // suppressCrLf. "a\n\rb" holds two breaks, an LF and then a lone CR, so it reads back as two CR
  // LF pairs or two spaces. The byte-26 literal is split so that the hex escape does not take the
  // following c and d as digits.
  const Case cases[] = {
      {"a\r\nb", "a\rb", "a\r\nb", "a b"},
      {"a\rb", "a\rb", "a\r\nb", "a b"},
      {"a\nb", "a\rb", "a\r\nb", "a b"},
      {"a\n\rb", "a\r\rb", "a\r\n\r\nb", "a  b"},
      {"\r\n", "\r", "\r\n", " "},
      // The text ends at a byte 26, which could not be read back.
      {"ab\x1a"
       "cd",
       "ab", "ab", "ab"},
  };
  auto memo = Memo();
  ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts a new chain from block 0; nothing is freed, so the chains lie one after
    // another.
    const int32_t block = memo->WriteString(0, c.text);
    ASSERT_GT(block, 0);
    ASSERT_EQ(memo->Flush(), 0);
    const std::vector<uint8_t> file = Bytes("t.vdbm");
    // One byte past the stored text is taken to see the terminator zero right behind it.
    const std::string stored(file.begin() + block * kBlock + 4,
                             file.begin() + block * kBlock + 4 + c.stored.size() + 1);
    EXPECT_EQ(stored, c.stored + '\0');

    std::string back;
    EXPECT_EQ(memo->ReadMemo(block, back, -1, false), 0);
    EXPECT_EQ(back, c.read);
    // The computed length must match the unsuppressed read, with each CR LF pair counted as two.
    EXPECT_EQ(memo->CalcMemoLength(block), static_cast<int32_t>(back.size()));
    EXPECT_EQ(memo->ReadMemo(block, back, -1, true), 0);
    EXPECT_EQ(back, c.suppressed);
  }
}

TEST_F(MemoFileTest, MaxLenLimitsTheTextAndDropsALineBreakThatDoesNotFit) {
  struct Case {
    int32_t maxLen;
    bool suppress;
    const char* expected;
  };
  // The text is stored as "ab\rcd". maxLen 3 gives "ab" because the CR LF pair would need 4, and
  // maxLen 4 fits the pair and stops. maxLen 5 leaves room for one more byte, "c". With
  // suppression the break is one space, so maxLen 3 fits "ab ".
  const Case cases[] = {{-1, false, "ab\r\ncd"}, {0, false, ""},       {2, false, "ab"},
                        {3, false, "ab"},        {4, false, "ab\r\n"}, {5, false, "ab\r\nc"},
                        {3, true, "ab "},        {100, true, "ab cd"}};
  auto memo = Memo();
  ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
  const int32_t block = memo->WriteString(0, "ab\r\ncd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLen);
    // The stale value checks that ReadMemo clears its output, also on the early return for maxLen
    // 0.
    std::string back = "stale";
    EXPECT_EQ(memo->ReadMemo(block, back, c.maxLen, c.suppress), 0);
    EXPECT_EQ(back, c.expected);
  }
}

TEST_F(MemoFileTest, StoredLineFeedsReadAsSpacesAndCtrlZEndsTheText) {
  auto memo = Memo();
  ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
  ASSERT_EQ(memo->WriteString(0, Text(10)), 1);
  ASSERT_EQ(memo->Flush(), 0);
  memo->Close();
  // Written without encryption, the payload of block 1 is patched in plain bytes: a stored LF (10)
  // and a 26 that the writer never produces itself.
  Patch("t.vdbm", kBlock + 4, {'x', 10, 'y', 26, 'z', 'z'});
  ASSERT_EQ(memo->Open(Name("t.vdbm"), false, false), 0);
  std::string back;
  EXPECT_EQ(memo->ReadString(1, back), 0);
  // The LF reads as a space and the text ends at the 26, so "zz" and the rest of the original ten
  // bytes are ignored.
  EXPECT_EQ(back, "x y");
  EXPECT_EQ(memo->CalcMemoLength(1), 3);
}

TEST_F(MemoFileTest, HungarianTextReadsBackEqualThroughItsCodePage) {
  const kx::locale::TCodePage* codePage = kx::locale::TCodePage::Find(1250);
  const kx::locale::TLocale* hungarian = kx::locale::TLocale::Find(u"Hungarian");
  ASSERT_NE(codePage, nullptr);
  ASSERT_NE(hungarian, nullptr);
  ASSERT_EQ(hungarian->CodePage(), 1250);
  // The text holds letters that code page 1250 has, and a CR LF that is stored as one byte and
  // read back as the pair, so the round trip is exact.
  std::u16string text = u"Főzés: a tűzről levett levesbe ő-t és ű-t.\r\nÁrvíztűrő tükörfúrógép ";
  while (text.size() < 600) text += u"őű ŐŰ ";  // several blocks

  auto memo = Memo();
  ASSERT_EQ(memo->NewFile(Name("Recept.vdbm")), 0);
  const std::string stored = codePage->FromUnicode(text);
  // One byte per character, so the 600 or more characters span at least three blocks.
  ASSERT_EQ(stored.size(), text.size());  // every character has its byte in 1250
  const int32_t block = memo->WriteString(0, stored);
  ASSERT_GT(block, 0);
  ASSERT_EQ(memo->Flush(), 0);
  memo->Close();

  ASSERT_EQ(memo->Open(Name("Recept.vdbm"), true, false), 0);
  std::string back;
  ASSERT_EQ(memo->ReadString(block, back), 0);
  const std::u16string read = codePage->ToUnicode(back);
  EXPECT_EQ(read, text);
  // The locale's comparison must find the texts equal as well.
  EXPECT_EQ(hungarian->Compare(read, text, 0), 0);
}

TEST_F(MemoFileTest, ReplacingALongTextWithAShortOneAndBackReusesTheFreedBlocks) {
  auto memo = Memo();
  ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
  const int32_t other = memo->WriteString(0, Text(300));  // blocks 1-2
  int32_t block = memo->WriteString(0, Text(5000));       // blocks 3-22
  ASSERT_EQ(memo->LastBlock(), 22);
  ASSERT_EQ(memo->Flush(), 0);
  const size_t size = Bytes("t.vdbm").size();

  // Each round frees the 20-block chain and writes "short" into its first block, 3. It then frees
  // that block and takes 3 again, followed by the other freed blocks, so no block is appended.
  for (int round = 0; round < 3; ++round) {
    block = memo->WriteString(block, "short");
    EXPECT_EQ(block, 3);  // the freed chain is at the front of the free list
    block = memo->WriteString(block, Text(5000));
    EXPECT_EQ(block, 3);
  }
  EXPECT_EQ(memo->LastBlock(), 22);

  // An empty text frees the chain and stores block 0.
  EXPECT_EQ(memo->WriteString(block, ""), 0);
  // The freed chain heads the free list again, so the next long text reuses it and the file keeps
  // its size after the flush.
  EXPECT_EQ(memo->FirstFreeBlock(), 3);
  EXPECT_EQ(memo->WriteString(0, Text(5000)), 3);
  EXPECT_EQ(memo->LastBlock(), 22);
  ASSERT_EQ(memo->Flush(), 0);
  EXPECT_EQ(Bytes("t.vdbm").size(), size);

  std::string back;
  ASSERT_EQ(memo->ReadString(other, back), 0);
  EXPECT_EQ(back, Text(300));
  // Check sees the two chains each used once and every other block on the free list, so it reports
  // nothing.
  EXPECT_TRUE(memo->Check({{1, 1, u"A", other}, {2, 1, u"A", 3}}).empty());
}

TEST_F(MemoFileTest, EncryptedBlocksAreStoredEncryptedAndTheHeaderPlain) {
  for (TkvEncryptionMethod method : {emFast, emBlowfish, emRijndael}) {
    SCOPED_TRACE(static_cast<int>(method));
    TkvCryptor cryptor;
    cryptor.SetEncryptionMethod(method);
    cryptor.SetKey(u"titok");
    ASSERT_TRUE(cryptor.Initialize());
    // Level 6, with the cryptor's encryption object borrowed by the file.
    auto memo = Memo(6, cryptor.Encryption());
    ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
    const std::string text = Text(600);
    ASSERT_EQ(memo->WriteString(0, text), 1);
    ASSERT_EQ(memo->Flush(), 0);
    memo->Close();

    const std::vector<uint8_t> file = Bytes("t.vdbm");
    // 600 bytes take blocks 1 to 3 (252 + 252 + 96), so the plain header shows first free block 4,
    // last block 3 and the block size.
    EXPECT_EQ(Int32At(file, 0), 4);
    EXPECT_EQ(Int32At(file, 4), 3);
    EXPECT_EQ(Int32At(file, 8), kBlock);
    EXPECT_NE(Int32At(file, kBlock), 2);  // the next pointer is encrypted with its block
    EXPECT_EQ(std::string(file.begin() + kBlock + 4, file.begin() + kBlock + 14).find("abcdefghij"),
              std::string::npos);

    ASSERT_EQ(memo->Open(Name("t.vdbm"), false, false), 0);
    std::string back;
    // Reopened with the same object, the blocks decrypt back to the text.
    ASSERT_EQ(memo->ReadString(1, back), 0);
    EXPECT_EQ(back, text);
    memo->Close();
  }
}

TEST_F(MemoFileTest, ABrokenChainIsReportedAndTheFileRefusesWrites) {
  struct Case {
    const char* name;
    int32_t block1Next;  // the next pointer patched into block 1 of a three-block chain
  };
  // The patches make block 1 lead to the case's target, and make block 2, now full of 'x' with no
  // terminator, lead back to block 1, so the terminator in block 3 is never reached. 0 and 5000
  // are outside the data blocks, -1 masks to 0x0FFFFFFF, and 1 and 2 loop.
  const Case cases[] = {
      {"loops to itself", 1},    {"loops back", 2 | 0x10000000},  // high bits do not count
      {"leaves the file", 5000}, {"points at the header", 0},    {"ends early", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto memo = Memo();
    ASSERT_EQ(memo->NewFile(Name("t.vdbm")), 0);
    ASSERT_EQ(memo->WriteString(0, Text(600)), 1);
    ASSERT_EQ(memo->Flush(), 0);
    memo->Close();
    PatchInt32("t.vdbm", kBlock, c.block1Next);                       // block 1 -> ...
    PatchInt32("t.vdbm", 2 * kBlock, 1);                              // block 2 -> block 1
    Patch("t.vdbm", 2 * kBlock + 4, std::vector<uint8_t>(252, 'x'));  // no terminator

    ASSERT_EQ(memo->Open(Name("t.vdbm"), false, false), 0);
    // The header is still plausible, so Open does not mark the file; only the read finds the
    // break.
    EXPECT_FALSE(memo->Damaged());
    std::string back;
    EXPECT_EQ(memo->ReadString(1, back), kMemoDamaged);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(memo->LastError(), 112);
    // The message names the table by the file name without its extension.
    EXPECT_EQ(memo->LastErrorMessage(),
              u"Memo storage of tables \"t\" is damaged. Try to repair the table");
    EXPECT_TRUE(memo->Damaged());
    // A damaged file still lets reads try their chains, and they meet the same break.
    EXPECT_EQ(memo->CalcMemoLength(1), kMemoDamaged);
    EXPECT_EQ(memo->WriteString(0, "new"), kBlobDamaged);
    // Freeing alone, through an empty text, is refused as well.
    EXPECT_EQ(memo->WriteString(1, ""), kBlobDamaged);

    // Emptying repairs the file.
    EXPECT_EQ(memo->Empty(), 0);
    EXPECT_FALSE(memo->Damaged());
    // The emptied file's first chain starts at block 1 again.
    EXPECT_EQ(memo->WriteString(0, "new"), 1);
    memo->Close();
  }
}

// Older levels find a chain's end by its terminator; from level 5 on by the final -1.
TEST_F(MemoFileTest, FreeingBelowLevelFiveFollowsFullBlocksToTheTerminator) {
  for (int level : {4, 6}) {
    SCOPED_TRACE(level);
    auto memo = Memo(level);
    ASSERT_EQ(memo->NewFile(Name("t.mmo")), 0);
    // Text(300) takes blocks 1 and 2 and Text(10) takes block 3; the patch below gives the final
    // block 2 the pointer 0x4321.
    ASSERT_EQ(memo->WriteString(0, Text(300)), 1);
    ASSERT_EQ(memo->WriteString(0, Text(10)), 3);
    ASSERT_EQ(memo->Flush(), 0);
    memo->Close();
    PatchInt32("t.mmo", 2 * kBlock, 0x4321);  // the final block does not end with -1

    ASSERT_EQ(memo->Open(Name("t.mmo"), false, false), 0);
    std::string back;
    ASSERT_EQ(memo->ReadString(1, back), 0);  // reading stops at the terminator
    EXPECT_EQ(back, Text(300));
    if (level < 5) {
      // Below level 5 the chain's end is found by the terminator in block 2, so blocks 1 and 2 are
      // freed and reused for the 400 bytes without appending.
      EXPECT_EQ(memo->WriteString(1, Text(400)), 1);
      EXPECT_EQ(memo->LastBlock(), 3);
    } else {
      // From level 5 on, freeing follows 0x4321 beyond the last block, so the write fails as
      // damage and marks the file.
      EXPECT_EQ(memo->WriteString(1, Text(400)), kMemoDamaged);
      EXPECT_TRUE(memo->Damaged());
    }
    // The other chain stays readable, also on the damaged file.
    ASSERT_EQ(memo->ReadString(3, back), 0);
    EXPECT_EQ(back, Text(10));
    memo->Close();
  }
}

TEST_F(MemoFileTest, CopyFromTakesTheTextOfAnotherFile) {
  auto source = Memo();
  auto target = Memo();
  ASSERT_EQ(source->NewFile(Name("a.vdbm")), 0);
  ASSERT_EQ(target->NewFile(Name("b.vdbm")), 0);
  ASSERT_EQ(target->WriteString(0, "first"), 1);
  const std::string text = "line 1\r\nline 2 " + Text(400);
  const int32_t block = source->WriteString(0, text);
  // The target already uses block 1, so the copy starts at block 2. The CR LF survives because it
  // is read back as the pair and stored again as one byte.
  EXPECT_EQ(target->CopyFrom(*source, block), 2);
  std::string back;
  ASSERT_EQ(target->ReadString(2, back), 0);
  EXPECT_EQ(back, text);
  EXPECT_EQ(target->CopyFrom(*source, 0), 0);
  // Block 77 lies past the source's two blocks, so the read fails and its damage code is answered.
  EXPECT_EQ(target->CopyFrom(*source, 77), kMemoDamaged);
}

}  // namespace
}  // namespace vdb
