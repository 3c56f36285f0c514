/*
 * Encrypts and decrypts byte runs in place with Blowfish or AES-128 from libgcrypt. The library
 * runs in ECB mode, and the chaining is done here by hand: whole blocks are chained as in CBC from
 * an initial vector, and a short tail is xored with a keystream block. The constructor opens and
 * keys the handle, records the block size and enciphers a zero block into the initial vector.
 * EncryptBlock and DecryptBlock then start every call from that same vector, so no chaining state
 * passes from one call to the next. The two subclasses only choose the cipher and the key source,
 * and every library failure is turned into a kx::Exception.
 */
#include "storage/crypto/block_cipher_encryption.h"

#include <gcrypt.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/exceptions.h"
#include "platform/os/text.h"
#include "storage/crypto/libgcrypt.h"

namespace vdb {

namespace {

// Throws "what: library message" and never returns, so callers can end an error branch with it.
[[noreturn]] void RaiseCipherError(std::string_view what, gcry_error_t error) {
  std::string text(what);
  text += ": ";
  text += gcry_strerror(error);
  throw kx::Exception(kx::FromUtf8(text));
}

// A zero or negative count leaves target unchanged.
inline void XorInto(uint8_t* target, const uint8_t* source, int32_t count) {
  for (int32_t i = 0; i < count; ++i) target[i] ^= source[i];
}

}  // namespace

// unique_ptr uses this deleter, so the handle is closed when FCipher is reset or destroyed.
void TVdbDCPEncryption::TCipherCloser::operator()(gcry_cipher_handle* handle) const {
  gcry_cipher_close(handle);
}

TVdbDCPEncryption::TVdbDCPEncryption(TCipher cipher, const TVdbCipherKey& key) {
  VdbInitialiseLibgcrypt();
  // Any value other than Blowfish selects AES-128; both ciphers take the 16-byte key.
  const int algorithm = cipher == TCipher::Blowfish ? GCRY_CIPHER_BLOWFISH : GCRY_CIPHER_AES128;
  gcry_cipher_hd_t handle = nullptr;
  gcry_error_t error = gcry_cipher_open(&handle, algorithm, GCRY_CIPHER_MODE_ECB, 0);
  if (error) RaiseCipherError("Cannot open the block cipher", error);
  // FCipher takes the handle before any later step can throw, so a failed constructor still closes
  // it through the member's destructor.
  FCipher.reset(handle);
  // 8 for Blowfish and 16 for AES, which never exceeds kMaxBlockSize.
  FBlockSize = static_cast<int32_t>(gcry_cipher_get_algo_blklen(algorithm));

  // A weak Blowfish key (one whose S-boxes repeat an entry) is still a working key; the
  // library reports it but keeps the key when told to allow it.
  error = gcry_cipher_ctl(handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
  if (error) RaiseCipherError("Cannot allow weak cipher keys", error);
  error = gcry_cipher_setkey(handle, key.data(), key.size());
  // A weak-key code counts as success, because the call above told the library to keep such a key.
  if (error && gcry_err_code(error) != GPG_ERR_WEAK_KEY) {
    RaiseCipherError("Cannot set the cipher key", error);
  }

  // This must follow setkey. Only FBlockSize bytes are enciphered, so for Blowfish the last 8
  // bytes of the array stay zero and are never read.
  EncipherBlock(FInitialVector.data());  // a zero block, enciphered once
}

TVdbDCPEncryption::~TVdbDCPEncryption() = default;

TVdbCipherKey TVdbDCPEncryption::KeyOfPassPhrase(std::u16string_view passPhrase) {
  // Initialisation is needed here too, because the subclass constructors call this before the base
  // constructor runs.
  VdbInitialiseLibgcrypt();
  std::vector<uint8_t> bytes;
  bytes.reserve(passPhrase.size() * 2);
  for (const char16_t unit : passPhrase) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  TVdbCipherKey key{};
  static_assert(sizeof(key) == 16, "MD5 gives 16 bytes");
  gcry_md_hash_buffer(GCRY_MD_MD5, key.data(), bytes.data(), bytes.size());
  return key;
}

// With a null input and zero length, libgcrypt works on the buffer in place.
void TVdbDCPEncryption::EncipherBlock(uint8_t* block) {
  const gcry_error_t error =
      gcry_cipher_encrypt(FCipher.get(), block, static_cast<size_t>(FBlockSize), nullptr, 0);
  if (error) RaiseCipherError("Cannot encipher a block", error);
}

void TVdbDCPEncryption::DecipherBlock(uint8_t* block) {
  const gcry_error_t error =
      gcry_cipher_decrypt(FCipher.get(), block, static_cast<size_t>(FBlockSize), nullptr, 0);
  if (error) RaiseCipherError("Cannot decipher a block", error);
}

// For example, 37 bytes under Blowfish give whole = 32: four chained blocks, then 5 tail bytes
// xored with E(fourth ciphertext block). A 5-byte run has whole = 0, so it is xored with E(IV).
// The length never changes and no padding is added.
void TVdbDCPEncryption::EncryptBlock(uint8_t* data, int32_t size) {
  if (size <= 0) return;
  const int32_t bs = FBlockSize;
  // Each call starts from a copy of the IV, so equal input always gives equal output.
  std::array<uint8_t, kMaxBlockSize> chain = FInitialVector;
  const int32_t whole = size - size % bs;
  for (int32_t pos = 0; pos < whole; pos += bs) {
    uint8_t* block = data + pos;
    XorInto(block, chain.data(), bs);
    EncipherBlock(block);
    std::memcpy(chain.data(), block, static_cast<size_t>(bs));
  }
  if (whole < size) {
    EncipherBlock(chain.data());
    XorInto(data + whole, chain.data(), size - whole);
  }
}

void TVdbDCPEncryption::DecryptBlock(uint8_t* data, int32_t size) {
  if (size <= 0) return;
  const int32_t bs = FBlockSize;
  std::array<uint8_t, kMaxBlockSize> chain = FInitialVector;
  std::array<uint8_t, kMaxBlockSize> stored{};
  const int32_t whole = size - size % bs;
  for (int32_t pos = 0; pos < whole; pos += bs) {
    uint8_t* block = data + pos;
    // The ciphertext is saved before deciphering, because it is the chain value for the next
    // block.
    std::memcpy(stored.data(), block, static_cast<size_t>(bs));
    DecipherBlock(block);
    XorInto(block, chain.data(), bs);
    chain = stored;
  }
  if (whole < size) {
    // The tail uses encipher, not decipher, since xoring with the same keystream undoes itself.
    EncipherBlock(chain.data());
    XorInto(data + whole, chain.data(), size - whole);
  }
}

// The key is derived before the delegated constructor runs.
TVdbBlowfishEncryption::TVdbBlowfishEncryption(std::u16string_view passPhrase)
    : TVdbBlowfishEncryption(KeyOfPassPhrase(passPhrase)) {}

TVdbBlowfishEncryption::TVdbBlowfishEncryption(const TVdbCipherKey& key)
    : TVdbDCPEncryption(TCipher::Blowfish, key) {}

std::unique_ptr<TVdbBlowfishEncryption> TVdbBlowfishEncryption::FromRawKey(
    const TVdbCipherKey& key) {
  // The constructor is private, so make_unique cannot reach it and plain new is used.
  return std::unique_ptr<TVdbBlowfishEncryption>(new TVdbBlowfishEncryption(key));
}

TVdbRijndaelEncryption::TVdbRijndaelEncryption(std::u16string_view passPhrase)
    : TVdbRijndaelEncryption(KeyOfPassPhrase(passPhrase)) {}

TVdbRijndaelEncryption::TVdbRijndaelEncryption(const TVdbCipherKey& key)
    : TVdbDCPEncryption(TCipher::Rijndael, key) {}

std::unique_ptr<TVdbRijndaelEncryption> TVdbRijndaelEncryption::FromRawKey(
    const TVdbCipherKey& key) {
  return std::unique_ptr<TVdbRijndaelEncryption>(new TVdbRijndaelEncryption(key));
}

}  // namespace vdb
