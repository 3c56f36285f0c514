#include "storage/crypto/block_cipher_encryption.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdb {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(std::string_view hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

TVdbCipherKey KeyFromHex(std::string_view hex) {
  const Bytes bytes = FromHex(hex);
  TVdbCipherKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

Bytes Counting(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

enum class Kind { Blowfish, Rijndael };

std::unique_ptr<TVdbDCPEncryption> Make(Kind kind, std::u16string_view passPhrase) {
  if (kind == Kind::Blowfish) return std::make_unique<TVdbBlowfishEncryption>(passPhrase);
  return std::make_unique<TVdbRijndaelEncryption>(passPhrase);
}

std::unique_ptr<TVdbDCPEncryption> MakeRaw(Kind kind, const TVdbCipherKey& key) {
  if (kind == Kind::Blowfish) return TVdbBlowfishEncryption::FromRawKey(key);
  return TVdbRijndaelEncryption::FromRawKey(key);
}

// Published single-block vectors: FIPS-197 appendix C.1, and the 16-byte key of the
// Blowfish variable-key-length set; both checked with the openssl command line.
TEST(BlockCipherEncryption, PublishedSingleBlockVectors) {
  struct Case {
    Kind kind;
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {Kind::Rijndael, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {Kind::Blowfish, "f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    auto cipher = MakeRaw(c.kind, KeyFromHex(c.key));
    Bytes block = FromHex(c.plain);
    ASSERT_EQ(static_cast<int32_t>(block.size()), cipher->BlockSize());
    cipher->EncipherBlock(block.data());
    EXPECT_EQ(block, FromHex(c.cipher));
    cipher->DecipherBlock(block.data());
    EXPECT_EQ(block, FromHex(c.plain));
  }
}

// Expected bytes were made with the openssl command line from the key
// MD5("Étel-ő;42" as UTF-16LE) = ef0507b229d88badd1754f5668a4abc2 (Python hashlib):
// IV = ECB(zero block), CBC over the whole blocks from IV, tail xored with ECB(last block).
// The short case is the first bytes of ECB(IV).
TEST(BlockCipherEncryption, ChainingAndPassPhraseKeyingKnownAnswers) {
  struct Case {
    Kind kind;
    size_t length;
    const char* cipher;  // of the bytes 0, 1, 2, ..., length - 1
  };
  const Case cases[] = {
      {Kind::Blowfish, 37,
       "d9061f111535a0867b25abc857c638ddf48d3784594c96f08abbe8f4a47116b9dee2a28ec0"},
      {Kind::Rijndael, 37,
       "c23fdd320f6629903f940901b9936120bfabec9511a6b41147aae6e57c8e5574ff7fe3b70e"},
      {Kind::Blowfish, 7, "9449c33875c086"},  // ECB(IV) = 9448c13b71c58052
      {Kind::Rijndael, 15,
       "a01013037ae7decd427ccc1d0b598d"},  // ECB(IV) = a01111007ee2d8ca4a75c61607548360
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    auto cipher = Make(c.kind, u"Étel-ő;42");
    const Bytes plain = Counting(c.length);
    Bytes data = plain;
    cipher->EncryptBlock(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, FromHex(c.cipher));
    cipher->DecryptBlock(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, plain);
  }
}

// libgcrypt refuses a weak Blowfish key (repeated S-box entries) unless told otherwise;
// such a key still encrypts correctly and must be usable. "weak23666" was found by search.
TEST(BlockCipherEncryption, WeakBlowfishKeyStillWorks) {
  const TVdbCipherKey weakKey = KeyFromHex("f6731bf7834c38d153cf97f15e56d5dc");
  TVdbBlowfishEncryption fromPhrase(u"weak23666");  // MD5 of its UTF-16LE bytes is weakKey

  gcry_cipher_hd_t probe = nullptr;
  ASSERT_EQ(gcry_cipher_open(&probe, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0), 0u);
  EXPECT_EQ(gcry_err_code(gcry_cipher_setkey(probe, weakKey.data(), weakKey.size())),
            GPG_ERR_WEAK_KEY);
  gcry_cipher_close(probe);

  auto fromKey = TVdbBlowfishEncryption::FromRawKey(weakKey);
  const Bytes plain = Counting(29);
  Bytes a = plain;
  Bytes b = plain;
  fromPhrase.EncryptBlock(a.data(), static_cast<int32_t>(a.size()));
  fromKey->EncryptBlock(b.data(), static_cast<int32_t>(b.size()));
  EXPECT_NE(a, plain);
  EXPECT_EQ(a, b);
  fromKey->DecryptBlock(a.data(), static_cast<int32_t>(a.size()));
  EXPECT_EQ(a, plain);
}

}  // namespace
}  // namespace vdb
