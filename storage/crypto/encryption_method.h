#pragma once

#include <cstdint>
#include <string_view>

namespace vdb {

// How the storage layer encrypts a table. Values above emRijndael can arrive from a
// damaged or newer file and are treated like emNone where a conversion meets them.
enum TkvEncryptionMethod : uint8_t {
  emNone = 0,        // nothing
  emProtection = 1,  // password check only; the data stays plain
  emClassic1 = 2,    // fast cipher keyed by the number after the key's last ";"
  emClassic5 = 3,    // fast cipher keyed by the key hash of the text after the last ";"
  emFast = 4,        // fast cipher keyed by the key hash of the whole key
  emBlowfish = 5,    // Blowfish, 128-bit key from MD5 of the key
  emRijndael = 6,    // AES-128, key from MD5 of the key
};

// How the components, the catalog and the query language name a method. The ordinal is
// also the encryption code kept in table file headers.
enum TVdbEncryptionMethod : uint8_t {
  temDefault = 0,
  temNone = 1,
  temProtection = 2,
  temClassic = 3,
  temFastEncrypt = 4,
  temBlowfish = 5,
  temRijndael = 6,
};

// The storage method for a method given to a table object of `tableLevel` (1 to 6).
// temClassic becomes emClassic1 below level 5 and emClassic5 from level 5 on;
// temDefault, temNone and unknown values become emNone.
TkvEncryptionMethod ToKvEncryptionMethod(TVdbEncryptionMethod method, int tableLevel);

// The storage method for an encryption code read from a table header. Code 3 (classic)
// always means emClassic5; codes outside 0 to 6 mean emNone.
TkvEncryptionMethod StoredCodeToKvEncryptionMethod(int code);

// The method as the components name it and as the header stores it. Both classic
// variants give temClassic; emNone and unknown values give temNone.
TVdbEncryptionMethod ToVdbEncryptionMethod(TkvEncryptionMethod method);

// Whether a table of `tableLevel` may use `method`. Returns an empty text when it may;
// otherwise the words that the table-file writer puts into its "not allowed" error:
// "Strong encryption" for anything beyond emNone, emProtection and emClassic1 at levels
// 1 to 3, "Classic encryption" for emClassic1 and emClassic5 from level 4 on.
std::u16string_view DisallowedEncryptionWords(TkvEncryptionMethod method, int tableLevel);

}  // namespace vdb
