#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "storage/crypto/encryption.h"

struct gcry_cipher_handle;

namespace vdb {

// A 128-bit key of the published ciphers.
using TVdbCipherKey = std::array<uint8_t, 16>;

// Encryption with a published 64- or 128-bit block cipher (through libgcrypt), chained
// by the engine's own rule:
//   - the initial vector is a block of zero bytes enciphered once under the key;
//   - whole cipher blocks are chained as in CBC, starting from the initial vector;
//   - a tail of r bytes shorter than a cipher block is xored with the first r bytes of
//     the encipherment of the last chaining value (the initial vector when the data is
//     shorter than one block), in both directions.
// A pass phrase is turned into the key by MD5 of its UTF-16LE bytes. Keying, the key
// schedule and the initial vector happen once, at construction; a block then costs no
// allocation. Weak keys are accepted. Not for concurrent use: one call at a time.
class TVdbDCPEncryption : public TVdbEncryption {
 public:
  ~TVdbDCPEncryption() override;

  void EncryptBlock(uint8_t* data, int32_t size) override;
  void DecryptBlock(uint8_t* data, int32_t size) override;

  // Bytes in one cipher block: 8 for Blowfish, 16 for AES.
  int32_t BlockSize() const { return FBlockSize; }

  // Encipher or decipher exactly one cipher block (BlockSize() bytes) in place, without
  // any chaining.
  void EncipherBlock(uint8_t* block);
  void DecipherBlock(uint8_t* block);

 protected:
  enum class TCipher { Blowfish, Rijndael };

  // Raises kx::Exception when libgcrypt cannot provide or key the cipher.
  TVdbDCPEncryption(TCipher cipher, const TVdbCipherKey& key);

  // MD5 of the pass phrase's UTF-16LE bytes, two per code unit, no terminator.
  static TVdbCipherKey KeyOfPassPhrase(std::u16string_view passPhrase);

 private:
  static constexpr int32_t kMaxBlockSize = 16;

  struct TCipherCloser {
    void operator()(gcry_cipher_handle* handle) const;
  };

  std::unique_ptr<gcry_cipher_handle, TCipherCloser> FCipher;
  int32_t FBlockSize = 0;
  std::array<uint8_t, kMaxBlockSize> FInitialVector{};
};

// Blowfish (64-bit blocks) under the 128-bit MD5 key of a pass phrase.
class TVdbBlowfishEncryption final : public TVdbDCPEncryption {
 public:
  // Raises kx::Exception when libgcrypt cannot provide the cipher.
  explicit TVdbBlowfishEncryption(std::u16string_view passPhrase);

  // An object keyed directly with `key` instead of a pass phrase.
  static std::unique_ptr<TVdbBlowfishEncryption> FromRawKey(const TVdbCipherKey& key);

 private:
  explicit TVdbBlowfishEncryption(const TVdbCipherKey& key);
};

// AES-128 (named Rijndael in the engine) under the MD5 key of a pass phrase.
class TVdbRijndaelEncryption final : public TVdbDCPEncryption {
 public:
  // Raises kx::Exception when libgcrypt cannot provide the cipher.
  explicit TVdbRijndaelEncryption(std::u16string_view passPhrase);

  // An object keyed directly with `key` instead of a pass phrase.
  static std::unique_ptr<TVdbRijndaelEncryption> FromRawKey(const TVdbCipherKey& key);

 private:
  explicit TVdbRijndaelEncryption(const TVdbCipherKey& key);
};

}  // namespace vdb
