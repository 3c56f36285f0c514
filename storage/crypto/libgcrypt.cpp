/*
 * Initialises libgcrypt once per process and computes CRC-32 with it. VdbCrc32 runs the
 * initialisation itself, so callers need not do it first.
 */
#include "storage/crypto/libgcrypt.h"

#include <gcrypt.h>

#include <array>
#include <mutex>

#include "platform/os/exceptions.h"

namespace vdb {

void VdbInitialiseLibgcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A host program that has already finished libgcrypt's setup is left as it is.
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
      throw kx::Exception(u"The cryptographic library is older than the program requires");
    }
    // Secure memory is disabled before initialisation is marked finished, because libgcrypt
    // expects setup calls to come before that mark.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

uint32_t VdbCrc32(std::span<const uint8_t> bytes) {
  VdbInitialiseLibgcrypt();
  // libgcrypt hands the CRC over as 4 bytes, most significant first.
  std::array<uint8_t, 4> digest{};
  // For the bytes "123456789" this gives 0xCBF43926.
  gcry_md_hash_buffer(GCRY_MD_CRC32, digest.data(), bytes.data(), bytes.size());
  return (uint32_t{digest[0]} << 24) | (uint32_t{digest[1]} << 16) | (uint32_t{digest[2]} << 8) |
         digest[3];
}

}  // namespace vdb
