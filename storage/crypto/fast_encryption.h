#pragma once

#include <cstdint>
#include <string_view>

#include "storage/crypto/encryption.h"

namespace vdb {

// The engine's key hash: turns a text into the 32-bit key of the fast cipher. Each
// UTF-16 code unit is added to the running value (shifted into the high word at odd
// positions, counted from 1) and the value is then rotated right by 8 bits. The empty
// text gives the start value 0x5D2B19F4.
int32_t VdbKeyHash(std::u16string_view text);

// The engine's own fast cipher: three byte-serial passes (forward, backward, forward)
// whose 32-bit state restarts from the key at each pass and is driven by the enciphered
// bytes. Blocks of any length are handled, 65536 bytes and more included: the passes
// run over every byte. Keeps no state between calls; safe to share between threads.
class TVdbFastEncryption final : public TVdbEncryption {
 public:
  explicit TVdbFastEncryption(int32_t key) : FKey(key) {}

  void EncryptBlock(uint8_t* data, int32_t size) override;
  void DecryptBlock(uint8_t* data, int32_t size) override;

  int32_t Key() const { return FKey; }

 private:
  const int32_t FKey;
};

}  // namespace vdb
