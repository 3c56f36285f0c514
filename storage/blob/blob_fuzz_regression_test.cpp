// Inputs that once made the blob file fuzz target fail, replayed as ordinary tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/blob/blob_test_fixture.h"

namespace vdb {
namespace {

using BlobFuzzRegressionTest = testing::BlobFileTest;

// A 39-byte blob file whose header claims last block 5505028 (block size 0, so 4096, and a
// negative first free block). Appending went to block 5505029, far past the end of the
// file, after which the check read and listed five and a half million never-written blocks.
const std::vector<uint8_t> kLastBlockFarBeyondTheFile = {
    0x03, 0xff, 0xff, 0xfe, 0x04, 0x00, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xcf};

TEST_F(BlobFuzzRegressionTest, AppendingPastAFarLastBlockIsRefusedNotSpreadOverTheDisk) {
  WriteFile("f.vdbb", kLastBlockFarBeyondTheFile);
  for (int level : {4, 6}) {
    SCOPED_TRACE(level);
    auto blob = Blob(level);
    ASSERT_EQ(blob->Open(Name("f.vdbb"), false, true), 0);
    EXPECT_EQ(blob->BlockSize(), 4096);
    EXPECT_EQ(blob->Check({}),
              (std::vector<std::u16string>{u"Wrong block count", u"Unused block not in freelist"}));
    EXPECT_EQ(blob->WriteString(0, std::string(1300, 'v')), kBlobDamaged);
    EXPECT_EQ(blob->BlockCount(), 2);
    EXPECT_EQ(blob->Check({}),
              (std::vector<std::u16string>{u"Storage file is corrupt", u"Wrong block count",
                                           u"Unused block not in freelist"}));
    ASSERT_EQ(blob->Flush(), 0);
    EXPECT_LE(Bytes("f.vdbb").size(), 8192u);
  }
}

}  // namespace
}  // namespace vdb
