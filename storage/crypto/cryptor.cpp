/*
 * Turns a table's method and user key into an encryption object, holds the object made by
 * Initialize, derives the stored password and checks whether another object undoes this one's
 * encryption. CreateEncryption does the choosing. The classic methods read only the text after the
 * last ";", the fast method hashes the whole key, and the block ciphers take the whole key as a
 * pass phrase. Initialize adds the empty-key rule and replaces the held object; Reset drops it.
 */
#include "storage/crypto/cryptor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/os/text.h"
#include "storage/crypto/block_cipher_encryption.h"
#include "storage/crypto/fast_encryption.h"

namespace vdb {

namespace {

constexpr char16_t kClassicSeparator = u';';
constexpr size_t kPasswordLength = 10;
// The check covers 1000 values, i.e. 4000 bytes.
constexpr int32_t kCheckValues = 1000;

// The text after the last ";", or the whole key when it has none.
std::u16string_view AfterLastSeparator(std::u16string_view key) {
  // rfind makes "a;b;7" give "7".
  const size_t pos = key.rfind(kClassicSeparator);
  return pos == std::u16string_view::npos ? key : key.substr(pos + 1);
}

// An optional sign followed by decimal digits that fit in 32 signed bits.
std::optional<int32_t> ParseClassicNumber(std::u16string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The bound is computed in 64 bits because the magnitude of INT32_MIN does not fit in 32. For
  // "-2147483648" the value reaches the bound of 2147483648 without exceeding it.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                 : int64_t{std::numeric_limits<int32_t>::max()};
  int64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // Checking after each digit keeps value far below the 64-bit range, so it cannot overflow.
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

TkvCryptor::TkvCryptor() = default;

TkvCryptor::~TkvCryptor() = default;

bool TkvCryptor::Initialize() {
  // An empty key is refused here even for emProtection, and the held object stays as it was.
  if (FEncryptionMethod != emNone && FKey.empty()) return false;
  // When CreateEncryption gives nullptr, the old object is still released.
  FEncryption = CreateEncryption();
  return FEncryption != nullptr;
}

std::unique_ptr<TVdbEncryption> TkvCryptor::CreateEncryption() const {
  if (FEncryptionMethod == emNone || FEncryptionMethod == emProtection) {
    return std::make_unique<TVdbNoEncryption>();
  }
  if (FKey.empty()) return nullptr;
  switch (FEncryptionMethod) {
    case emClassic1: {
      const std::optional<int32_t> number = ParseClassicNumber(AfterLastSeparator(FKey));
      if (!number) return nullptr;
      return std::make_unique<TVdbFastEncryption>(*number);
    }
    case emClassic5:
      return std::make_unique<TVdbFastEncryption>(VdbKeyHash(AfterLastSeparator(FKey)));
    case emFast:
      return std::make_unique<TVdbFastEncryption>(VdbKeyHash(FKey));
    case emBlowfish:
      return std::make_unique<TVdbBlowfishEncryption>(FKey);
    case emRijndael:
      return std::make_unique<TVdbRijndaelEncryption>(FKey);
    default:
      return nullptr;
  }
}

void TkvCryptor::Reset() {
  FEncryption.reset();
}

bool TkvCryptor::CanBeClassic() const {
  return FKey.find(kClassicSeparator) != std::u16string::npos;
}

std::u16string TkvCryptor::Password() const {
  switch (FEncryptionMethod) {
    case emProtection:
      return FKey.substr(0, kPasswordLength);
    case emClassic1: {
      // For ";12", pos is 0 and the result is empty; "abcdefghijklm;12" is cut to 10 characters
      // before upper-casing.
      const size_t pos = FKey.rfind(kClassicSeparator);
      if (pos == std::u16string::npos) throw EkvCryptorError(u"Invalid Key");
      return kx::AsciiUpper(std::u16string_view(FKey).substr(0, std::min(pos, kPasswordLength)));
    }
    default:
      return {};
  }
}

bool TkvCryptor::IsCorrectEncryption(TVdbEncryption* other) {
  if (FEncryption == nullptr || other == nullptr) return FEncryption == nullptr && other == nullptr;

  // The values are stored little-endian, so the buffer does not depend on host byte order.
  std::array<uint8_t, kCheckValues * 4> buffer;
  for (int32_t v = 0; v < kCheckValues; ++v) {
    const auto u = static_cast<uint32_t>(v);
    for (int32_t b = 0; b < 4; ++b) buffer[v * 4 + b] = static_cast<uint8_t>(u >> (8 * b));
  }
  const auto size = static_cast<int32_t>(buffer.size());
  // 4000 is a multiple of both 8 and 16, so the block ciphers see whole blocks only, with no tail.
  FEncryption->EncryptBlock(buffer.data(), size);
  other->DecryptBlock(buffer.data(), size);
  for (int32_t v = 0; v < kCheckValues; ++v) {
    uint32_t u = 0;
    for (int32_t b = 0; b < 4; ++b) u |= uint32_t{buffer[v * 4 + b]} << (8 * b);
    if (static_cast<int32_t>(u) != v) return false;
  }
  return true;
}

}  // namespace vdb
