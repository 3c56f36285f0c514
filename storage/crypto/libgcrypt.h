#pragma once

#include <cstdint>
#include <span>

namespace vdb {

// libgcrypt must be initialised once per process before its first use. A program that has
// initialised it already is left as it is. Raises kx::Exception when the library is too old.
void VdbInitialiseLibgcrypt();

// The CRC-32 (as in zip and PNG files) of bytes.
uint32_t VdbCrc32(std::span<const uint8_t> bytes);

}  // namespace vdb
