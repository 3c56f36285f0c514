/*
 * Gives the base class its out-of-line destructor and makes the no-op cipher leave every byte as
 * it is.
 */
#include "storage/crypto/encryption.h"

namespace vdb {

TVdbEncryption::~TVdbEncryption() = default;

void TVdbNoEncryption::EncryptBlock(uint8_t*, int32_t) {}

void TVdbNoEncryption::DecryptBlock(uint8_t*, int32_t) {}

}  // namespace vdb
