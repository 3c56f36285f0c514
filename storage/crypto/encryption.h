#pragma once

#include <cstdint>

namespace vdb {

// Transforms a block of bytes in place. Both operations keep the length: exactly `size`
// bytes of `data` are rewritten, with no padding and no header; a size of 0 or less
// leaves the data alone. Each call stands alone, so any block decrypts without the
// blocks around it and equal plaintext blocks give equal ciphertext. Neither operation
// allocates. One object serves one call at a time.
class TVdbEncryption {
 public:
  TVdbEncryption() = default;
  TVdbEncryption(const TVdbEncryption&) = delete;
  TVdbEncryption& operator=(const TVdbEncryption&) = delete;
  virtual ~TVdbEncryption();

  virtual void EncryptBlock(uint8_t* data, int32_t size) = 0;
  virtual void DecryptBlock(uint8_t* data, int32_t size) = 0;
};

// The object of emNone and emProtection: both operations leave the data unchanged.
class TVdbNoEncryption final : public TVdbEncryption {
 public:
  void EncryptBlock(uint8_t* data, int32_t size) override;
  void DecryptBlock(uint8_t* data, int32_t size) override;
};

}  // namespace vdb
