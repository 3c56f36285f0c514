/*
 * Tests TkvCryptor through its public calls. It covers round trips for every method over many
 * lengths, equal output across calls, which object CreateEncryption makes for each method and key,
 * and whether Initialize accepts it. It also covers how settings and Reset affect the held object,
 * Password and CanBeClassic, and IsCorrectEncryption between pairs. The Create helper makes an
 * object without going through Initialize's empty-key rule.
 */
#include "storage/crypto/cryptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/crypto/block_cipher_encryption.h"
#include "storage/crypto/fast_encryption.h"

namespace vdb {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr TkvEncryptionMethod kAllMethods[] = {emNone, emProtection, emClassic1, emClassic5,
                                               emFast, emBlowfish,   emRijndael};

// The cryptor is destroyed on return, while the caller owns the object it made.
std::unique_ptr<TVdbEncryption> Create(TkvEncryptionMethod method, std::u16string key) {
  TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(method);
  cryptor.SetKey(std::move(key));
  return cryptor.CreateEncryption();
}

// data is taken by value, so the caller's plain bytes stay unchanged.
Bytes Encrypted(TVdbEncryption& encryption, Bytes data) {
  encryption.EncryptBlock(data.data(), static_cast<int32_t>(data.size()));
  return data;
}

TEST(Cryptor, EveryMethodRestoresBlocksOfAnyLength) {
  std::vector<int32_t> lengths;
  // Lengths 1 to 300 cover every tail length for both 8- and 16-byte blocks.
  for (int32_t n = 1; n <= 300; ++n) lengths.push_back(n);
  // These lengths sit around the 65536 boundary.
  for (int32_t n : {4000, 65535, 65536, 70001}) lengths.push_back(n);

  // A fixed seed makes the data the same on every run.
  std::mt19937 random(7);
  for (TkvEncryptionMethod method : kAllMethods) {
    SCOPED_TRACE(static_cast<int>(method));
    auto encryption = Create(method, u"Kulinex;1234");
    ASSERT_NE(encryption, nullptr);
    const bool changesData = method != emNone && method != emProtection;
    for (int32_t length : lengths) {
      Bytes plain(static_cast<size_t>(length));
      for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
      Bytes data = Encrypted(*encryption, plain);
      ASSERT_EQ(data.size(), plain.size());
      // A short run could come out unchanged by chance, so the change is asserted only from 8
      // bytes up.
      if (length >= 8) {
        ASSERT_EQ(data != plain, changesData) << length;
      }
      encryption->DecryptBlock(data.data(), length);
      ASSERT_EQ(data, plain) << length;
    }
  }
}

// Nothing carries over between calls: the same block encrypts the same way each time,
// also after other blocks, and two equal records are stored as equal bytes.
TEST(Cryptor, EqualBlocksGiveEqualCiphertext) {
  const Bytes record(45, 0x5A);
  const Bytes other(100, 0x11);
  for (TkvEncryptionMethod method : kAllMethods) {
    SCOPED_TRACE(static_cast<int>(method));
    auto encryption = Create(method, u"key;99");
    const Bytes first = Encrypted(*encryption, record);
    // Encrypting and decrypting another run in between must not shift the second result for
    // record.
    Bytes between = Encrypted(*encryption, other);
    encryption->DecryptBlock(between.data(), static_cast<int32_t>(between.size()));
    EXPECT_EQ(Encrypted(*encryption, record), first);
  }
}

TEST(Cryptor, CreateEncryptionPerMethodAndKey) {
  enum Made { None, NoOp, Fast, Blowfish, Rijndael };
  struct Case {
    TkvEncryptionMethod method;
    std::u16string key;
    Made made;
    // fastKey is only compared in Fast cases.
    int32_t fastKey = 0;
  };
  // "12;abc" fails because only the text after the last ";" is parsed. "a;b;Kulinex" and "Kulinex"
  // hash the same for emClassic5, while emFast hashes the whole key.
  const Case cases[] = {
      {emNone, u"", NoOp},
      {emNone, u"secret", NoOp},
      {emProtection, u"", NoOp},
      {emProtection, u"secret", NoOp},
      {emClassic1, u"", None},
      {emClassic1, u"name;1234", Fast, 1234},
      {emClassic1, u"a;b;-2147483648", Fast, INT32_MIN},  // the last ";" counts
      {emClassic1, u"a;+2147483647", Fast, INT32_MAX},
      {emClassic1, u"777", Fast, 777},  // no ";": the whole key is the number
      {emClassic1, u"a;2147483648", None},
      {emClassic1, u"a;-2147483649", None},
      {emClassic1, u"a;12x", None},
      {emClassic1, u"a; 12", None},
      {emClassic1, u"a;-", None},
      {emClassic1, u"a;", None},
      {emClassic1, u"12;abc", None},
      {emClassic5, u"", None},
      {emClassic5, u"name;Kulinex", Fast, VdbKeyHash(u"Kulinex")},
      {emClassic5, u"x;y;Kulinex", Fast, VdbKeyHash(u"Kulinex")},
      {emClassic5, u"Kulinex", Fast, VdbKeyHash(u"Kulinex")},
      {emFast, u"", None},
      {emFast, u"name;Kulinex", Fast, VdbKeyHash(u"name;Kulinex")},
      {emBlowfish, u"", None},
      {emBlowfish, u"secret", Blowfish},
      {emRijndael, u"", None},
      {emRijndael, u"secret", Rijndael},
      {static_cast<TkvEncryptionMethod>(7), u"secret", None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.method) << " " << std::string(c.key.begin(), c.key.end()));
    TkvCryptor cryptor;
    cryptor.SetEncryptionMethod(c.method);
    cryptor.SetKey(c.key);
    std::unique_ptr<TVdbEncryption> made = cryptor.CreateEncryption();
    switch (c.made) {
      case None:
        EXPECT_EQ(made, nullptr);
        break;
      case NoOp:
        EXPECT_NE(dynamic_cast<TVdbNoEncryption*>(made.get()), nullptr);
        break;
      case Fast: {
        auto* fast = dynamic_cast<TVdbFastEncryption*>(made.get());
        ASSERT_NE(fast, nullptr);
        // This is the 32-bit key the TVdbFastEncryption object was made with.
        EXPECT_EQ(fast->Key(), c.fastKey);
        break;
      }
      case Blowfish:
        EXPECT_NE(dynamic_cast<TVdbBlowfishEncryption*>(made.get()), nullptr);
        break;
      case Rijndael:
        EXPECT_NE(dynamic_cast<TVdbRijndaelEncryption*>(made.get()), nullptr);
        break;
    }
    // Initialize refuses an empty key for every method but emNone, even where
    // CreateEncryption would make a no-op object; otherwise it keeps what was made.
    const bool expectInitialized = c.made != None && (c.method == emNone || !c.key.empty());
    EXPECT_EQ(cryptor.Initialize(), expectInitialized);
    EXPECT_EQ(cryptor.Encryption() != nullptr, expectInitialized);
  }
}

TEST(Cryptor, InitializeResetAndLaterSettings) {
  TkvCryptor cryptor;
  EXPECT_EQ(cryptor.Encryption(), nullptr);
  cryptor.SetEncryptionMethod(emFast);
  cryptor.SetKey(u"first");
  ASSERT_TRUE(cryptor.Initialize());
  TVdbEncryption* made = cryptor.Encryption();

  cryptor.SetKey(u"");  // settings do not touch the object already made
  cryptor.SetEncryptionMethod(emBlowfish);
  EXPECT_EQ(cryptor.Encryption(), made);
  // An empty key now makes Blowfish fail, and the Fast object is kept.
  EXPECT_FALSE(cryptor.Initialize());

  cryptor.SetKey(u"second");
  // The Fast object is released, so made must not be used after this.
  ASSERT_TRUE(cryptor.Initialize());
  EXPECT_NE(dynamic_cast<TVdbBlowfishEncryption*>(cryptor.Encryption()), nullptr);
  cryptor.Reset();
  EXPECT_EQ(cryptor.Encryption(), nullptr);
}

TEST(Cryptor, PasswordAndCanBeClassic) {
  struct Case {
    TkvEncryptionMethod method;
    std::u16string key;
    std::u16string password;
    bool canBeClassic;
  };
  // emProtection keeps the first 10 characters unchanged; emClassic1 "ab;cd;12" gives "AB;CD"
  // because only the last ";" splits the key.
  const Case cases[] = {
      {emNone, u"secret;1", u"", true},
      {emProtection, u"abcdefghijKLMN", u"abcdefghij", false},
      {emProtection, u"short;1", u"short;1", true},
      {emClassic1, u"étel-name;12", u"éTEL-NAME", true},  // only a to z change case
      {emClassic1, u"abcdefghijklm;12", u"ABCDEFGHIJ", true},
      {emClassic1, u"ab;cd;12", u"AB;CD", true},
      {emClassic1, u";12", u"", true},
      {emClassic5, u"name;word", u"", true},
      {emFast, u"name;word", u"", true},
      {emBlowfish, u"secret", u"", false},
      {emRijndael, u"secret", u"", false},
  };
  for (const Case& c : cases) {
    TkvCryptor cryptor;
    cryptor.SetEncryptionMethod(c.method);
    cryptor.SetKey(c.key);
    EXPECT_EQ(cryptor.Password(), c.password) << static_cast<int>(c.method);
    EXPECT_EQ(cryptor.CanBeClassic(), c.canBeClassic) << static_cast<int>(c.method);
  }

  TkvCryptor classic;
  classic.SetEncryptionMethod(emClassic1);
  // A key with no ";" makes Password throw for emClassic1.
  classic.SetKey(u"1234");
  try {
    (void)classic.Password();
    ADD_FAILURE() << "no exception";
  } catch (const EkvCryptorError& e) {
    EXPECT_EQ(e.Message(), u"Invalid Key");
  }
}

TEST(Cryptor, ClassicKeysDifferingInAsciiCaseAreTheSame) {
  TkvCryptor lower;
  TkvCryptor upper;
  lower.SetEncryptionMethod(emClassic1);
  upper.SetEncryptionMethod(emClassic1);
  // Both keys end in the number 4711, and only the password part differs, in ASCII case.
  lower.SetKey(u"recept;x;4711");
  upper.SetKey(u"RECEPT;X;4711");
  EXPECT_EQ(lower.Password(), upper.Password());
  ASSERT_TRUE(lower.Initialize());
  ASSERT_TRUE(upper.Initialize());
  EXPECT_TRUE(lower.IsCorrectEncryption(upper.Encryption()));
}

TEST(Cryptor, IsCorrectEncryption) {
  struct Case {
    TkvEncryptionMethod ownMethod;
    std::u16string ownKey;
    TkvEncryptionMethod otherMethod;
    std::u16string otherKey;
    bool correct;
  };
  // emFast and emClassic5 differ on "a;secret" because only the first hashes the whole key.
  // emClassic5 ignores what comes before the last ";". Protection and none both leave data plain.
  const Case cases[] = {
      {emBlowfish, u"secret", emBlowfish, u"secret", true},
      {emRijndael, u"secret", emRijndael, u"secret", true},
      {emFast, u"secret", emFast, u"secret", true},
      {emFast, u"a;secret", emClassic5, u"a;secret", false},
      {emClassic5, u"a;secret", emClassic5, u"b;secret", true},
      {emProtection, u"one", emNone, u"", true},  // both leave data plain
      {emBlowfish, u"secret", emRijndael, u"secret", false},
      {emBlowfish, u"secret", emBlowfish, u"Secret", false},
      {emRijndael, u"secret", emRijndael, u"secret2", false},
      {emFast, u"secret", emFast, u"secreT", false},
      {emNone, u"", emFast, u"secret", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.ownMethod) << " vs " << static_cast<int>(c.otherMethod));
    TkvCryptor own;
    own.SetEncryptionMethod(c.ownMethod);
    own.SetKey(c.ownKey);
    // emNone with "" still initialises, because the empty-key rule skips emNone.
    ASSERT_TRUE(own.Initialize());
    auto other = Create(c.otherMethod, c.otherKey);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(own.IsCorrectEncryption(other.get()), c.correct);
  }

  TkvCryptor absent;
  // Both absent counts as correct, but exactly one absent does not.
  EXPECT_TRUE(absent.IsCorrectEncryption(nullptr));
  TVdbNoEncryption plain;
  EXPECT_FALSE(absent.IsCorrectEncryption(&plain));
  ASSERT_TRUE(absent.Initialize());
  EXPECT_FALSE(absent.IsCorrectEncryption(nullptr));
}

}  // namespace
}  // namespace vdb
