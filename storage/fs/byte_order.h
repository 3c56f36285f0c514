/*
 * Reads and writes 16-, 32- and 64-bit unsigned integers as little-endian bytes at a pointer, one
 * byte at a time.
 */
#pragma once

#include <cstdint>

namespace vdb {

// Little-endian integers in page bytes, the byte order of every engine file.
inline uint16_t LoadLE16(const uint8_t* p) {
  // For example, the bytes {0x34, 0x12} give 0x1234.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLE16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLE32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

inline uint64_t LoadLE64(const uint8_t* p) {
  // The 64-bit forms go through two 32-bit halves, with the lower half at p.
  return static_cast<uint64_t>(LoadLE32(p)) | (static_cast<uint64_t>(LoadLE32(p + 4)) << 32);
}

inline void StoreLE64(uint8_t* p, uint64_t value) {
  StoreLE32(p, static_cast<uint32_t>(value));
  StoreLE32(p + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace vdb
