#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "storage/crypto/cryptor.h"

namespace vdb {

// The stored form of a table password: the characters in reverse order, each one
// bitwise complemented. The transformation is its own inverse, so the same call
// scrambles a password for writing and unscrambles one that was read.
// 16-bit code units (level-6 descriptions):
std::u16string ScramblePassword(std::u16string_view password);
// 8-bit characters (level-5 descriptions and the password field of levels 1 to 4):
std::string ScramblePassword(std::string_view password);

// Maximum length of the password field of levels 1 to 4.
inline constexpr size_t kShortPasswordFieldLength = 10;

// What the password field of a level 1 to 4 table holds, before it is converted to the
// table's 8-bit code page and scrambled: the first 10 characters of the key for
// emProtection, the cryptor's Password for emClassic1, "_en:vd_" for emFast, "_en:bf_"
// for emBlowfish, "_en:rj_" for emRijndael, and empty otherwise. Below level 4 the
// result is upper-cased (ASCII letters). An empty result for emClassic1 is the caller's
// to reject. Raises EkvCryptorError("Invalid Key") for an emClassic1 key without ";".
std::u16string ShortPasswordField(const TkvCryptor& cryptor, int tableLevel);

// The method that a level 1 to 4 password field (already unscrambled) announces:
// emFast, emBlowfish or emRijndael for their markers (in either case), emNone for
// anything else, whose method the caller takes from elsewhere.
TkvEncryptionMethod MethodOfShortPasswordField(std::u16string_view field);

}  // namespace vdb
