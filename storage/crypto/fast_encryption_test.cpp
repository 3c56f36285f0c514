/*
 * Pins the key hash and the fast cipher to fixed results and checks that each encryption decrypts
 * back to its plaintext. It also checks that a block longer than 65536 bytes is transformed all
 * the way through, and that non-positive sizes leave the data alone.
 */
#include "storage/crypto/fast_encryption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vdb {
namespace {

using Bytes = std::vector<uint8_t>;

// Expected values come from a separate transcription of the algorithm (Python).
TEST(KeyHash, GoldenValues) {
  struct Case {
    std::u16string_view text;
    uint32_t hash;
  };
  const Case cases[] = {
      {u"", 0x5D2B19F4},  // the start value
      {u"A", 0xF45D6C19},
      {u"Kulinex", 0xE4F4D8C6},
      {u"Étel-ő", 0xDF59CA22},  // units above 0xFF reach the upper bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VdbKeyHash(c.text), static_cast<int32_t>(c.hash)) << c.hash;
  }
}

TEST(FastEncryption, GoldenVectors) {
  struct Case {
    uint32_t key;
    Bytes plain;
    Bytes cipher;
  };
  const Case cases[] = {
      {0x12345678,
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
        0x0f},
       {0x55, 0xa2, 0x06, 0x9e, 0xc4, 0x46, 0xca, 0x43, 0x0a, 0xc4, 0x30, 0x89, 0x9f, 0x96, 0x60,
        0xd5}},
      {0xE4F4D8C6, {'R', 'e', 'c', 'e', 'p', 't'}, {0xe3, 0xa8, 0x58, 0x5f, 0xc6, 0xdc}},
      {0x80000001, {0x00}, {0xc5}},
      {0x00000000, {0, 0, 0, 0, 0}, {0xfc, 0x3c, 0xd3, 0x5d, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TVdbFastEncryption cipher(static_cast<int32_t>(c.key));
    Bytes data = c.plain;
    cipher.EncryptBlock(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, c.cipher);
    // Decrypting in place must give back exactly the original plaintext.
    cipher.DecryptBlock(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, c.plain);
  }
}

TEST(FastEncryption, BlocksBeyond64KiBRunEveryPassOverEveryByte) {
  TVdbFastEncryption cipher(VdbKeyHash(u"Kulinex"));
  // 70001 bytes cross the 65536 boundary; the samples on both sides of it would catch a loop that
  // stops there.
  Bytes data(70001, 0);
  cipher.EncryptBlock(data.data(), static_cast<int32_t>(data.size()));
  struct Sample {
    size_t offset;
    uint8_t value;
  };
  const Sample samples[] = {{0, 0x0f},     {1, 0xaa},     {65534, 0x35},
                            {65535, 0xfe}, {65536, 0xec}, {70000, 0x2e}};
  for (const Sample& s : samples) EXPECT_EQ(data[s.offset], s.value) << s.offset;
  cipher.DecryptBlock(data.data(), static_cast<int32_t>(data.size()));
  // Every byte must be back to zero, not only the sampled ones.
  EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; }));
}

TEST(FastEncryption, NonPositiveSizeLeavesDataAlone) {
  TVdbFastEncryption cipher(1);
  uint8_t byte = 0x42;
  // Zero and negative sizes must each return before touching the byte.
  cipher.EncryptBlock(&byte, 0);
  cipher.EncryptBlock(&byte, -5);
  cipher.DecryptBlock(&byte, -1);
  EXPECT_EQ(byte, 0x42);
}

}  // namespace
}  // namespace vdb
