/*
 * Implements the engine's key hash and its byte-serial fast cipher. Encryption makes three passes
 * over the block, each with its own constant set and with a state reseeded from the key. Before
 * each byte the state advances, the byte is offset by the high byte of A, and the resulting cipher
 * byte is mixed back into the state. Decryption runs the passes in reverse order with the same
 * constants and directions and subtracts instead of adding. Both sides absorb the cipher byte, so
 * their state sequences match.
 */
#include "storage/crypto/fast_encryption.h"

#include <bit>

namespace vdb {

namespace {

constexpr uint32_t kKeyHashStart = 0x5D2B19F4;

struct PassConstants {
  uint16_t K0;
  uint16_t K1;
  uint16_t X0;
  uint16_t X1;
};

constexpr PassConstants kPass1{0x64F5, 0xD15D, 0xC753, 0x7707};  // first byte to last
constexpr PassConstants kPass2{0x0454, 0xDA42, 0x9484, 0x898B};  // last byte to first
constexpr PassConstants kPass3{0x5372, 0x1015, 0x2321, 0x3963};  // first byte to last

// The two state words; B:A is read as one 32-bit number where B is the high word.
struct State {
  uint16_t A;
  uint16_t B;
};

// Advances the state before each byte (the same in both directions of the cipher).
inline void Advance(State& s, const PassConstants& c) {
  // The carry out of A goes into B, so the pair B:A grows by K1:K0 modulo 2^32.
  const uint32_t low = uint32_t{s.A} + c.K0;
  s.A = static_cast<uint16_t>(low);
  s.B = static_cast<uint16_t>(s.B + c.K1 + (low >> 16));

  // B shifts left and takes A's lowest bit, while A shifts right and takes B's old top bit.
  const uint16_t highBitOfB = s.B >> 15;
  const uint16_t lowBitOfA = s.A & 1;
  s.B = static_cast<uint16_t>((s.B << 1) | lowBitOfA);
  s.A = static_cast<uint16_t>((s.A >> 1) | (highBitOfB << 15));

  // Runs only when the low byte of B has an even number of set bits. The constants are XORed in,
  // A's low byte takes B's high byte, B's high byte takes A's old low byte, and A rotates right by
  // one.
  if (std::popcount(static_cast<uint8_t>(s.B)) % 2 == 0) {
    s.B ^= c.X1;
    s.A ^= c.X0;
    const uint16_t lowOfA = s.A & 0x00FF;
    const uint16_t highOfB = s.B >> 8;
    s.A = static_cast<uint16_t>((s.A & 0xFF00) | highOfB);
    s.B = static_cast<uint16_t>((s.B & 0x00FF) | (lowOfA << 8));
    s.A = std::rotr(s.A, 1);
  }
}

// Mixes the enciphered byte back into the state.
inline void Absorb(State& s, uint8_t cipherByte) {
  s.B ^= cipherByte;
  s.A ^= static_cast<uint16_t>((s.B & 0x00FF) << 8);
}

inline uint8_t Encipher(State& s, const PassConstants& c, uint8_t plain) {
  Advance(s, c);
  const auto cipher = static_cast<uint8_t>(plain + (s.A >> 8));
  Absorb(s, cipher);
  return cipher;
}

inline uint8_t Decipher(State& s, const PassConstants& c, uint8_t cipher) {
  Advance(s, c);
  // The cipher byte is absorbed, not the recovered plain byte, so the state matches the one the
  // encrypting side had.
  const auto plain = static_cast<uint8_t>(cipher - (s.A >> 8));
  Absorb(s, cipher);
  return plain;
}

template <bool kEncrypt, bool kBackward>
void Pass(uint32_t key, const PassConstants& c, uint8_t* data, int32_t size) {
  // A is seeded from the key's high word and B from its low word.
  State s{static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key)};
  for (int32_t n = 0; n < size; ++n) {
    // Backward passes walk from the end, so for size 5 the indices are 4, 3, 2, 1, 0.
    uint8_t& byte = data[kBackward ? size - 1 - n : n];
    byte = kEncrypt ? Encipher(s, c, byte) : Decipher(s, c, byte);
  }
}

}  // namespace

int32_t VdbKeyHash(std::u16string_view text) {
  uint32_t h = kKeyHashStart;
  bool odd = true;  // position counted from 1
  for (const char16_t unit : text) {
    // For u"A": 0x5D2B19F4 + (0x41 << 16) = 0x5D6C19F4, and rotating right by 8 gives 0xF45D6C19.
    h += odd ? uint32_t{unit} << 16 : uint32_t{unit};
    h = std::rotr(h, 8);
    odd = !odd;
  }
  return static_cast<int32_t>(h);
}

void TVdbFastEncryption::EncryptBlock(uint8_t* data, int32_t size) {
  // A non-positive size returns before data is touched.
  if (size <= 0) return;
  const auto key = static_cast<uint32_t>(FKey);
  Pass<true, false>(key, kPass1, data, size);
  Pass<true, true>(key, kPass2, data, size);
  Pass<true, false>(key, kPass3, data, size);
}

void TVdbFastEncryption::DecryptBlock(uint8_t* data, int32_t size) {
  if (size <= 0) return;
  const auto key = static_cast<uint32_t>(FKey);
  // Undoes the passes starting with the last, each with the constants it was encrypted with.
  Pass<false, false>(key, kPass3, data, size);
  Pass<false, true>(key, kPass2, data, size);
  Pass<false, false>(key, kPass1, data, size);
}

}  // namespace vdb
