/*
 * Converts between the storage layer's encryption methods and the names the components and table
 * headers use, and decides which methods a table level permits. Both forward conversions share one
 * switch in Convert. The only case that differs is temClassic, which becomes emClassic1 or
 * emClassic5: a table object chooses by its level, while a stored header code always gives
 * emClassic5.
 */
#include "storage/crypto/encryption_method.h"

namespace vdb {

namespace {

constexpr int kFirstClassic5Level = 5;
constexpr int kFirstStrongLevel = 4;

TkvEncryptionMethod Convert(TVdbEncryptionMethod method, bool classicIsClassic1) {
  switch (method) {
    case temProtection:
      return emProtection;
    case temClassic:
      return classicIsClassic1 ? emClassic1 : emClassic5;
    case temFastEncrypt:
      return emFast;
    case temBlowfish:
      return emBlowfish;
    case temRijndael:
      return emRijndael;
    default:
      // temDefault, temNone and any ordinal past temRijndael all land here.
      return emNone;
  }
}

}  // namespace

TkvEncryptionMethod ToKvEncryptionMethod(TVdbEncryptionMethod method, int tableLevel) {
  // Level 4 gives 4 < 5, so temClassic becomes emClassic1; level 5 gives emClassic5.
  return Convert(method, tableLevel < kFirstClassic5Level);
}

TkvEncryptionMethod StoredCodeToKvEncryptionMethod(int code) {
  // The range is checked before the cast, so codes such as -1 or 7 never reach the switch as
  // unlisted enumerators.
  if (code < 0 || code > temRijndael) return emNone;
  return Convert(static_cast<TVdbEncryptionMethod>(code), false);
}

TVdbEncryptionMethod ToVdbEncryptionMethod(TkvEncryptionMethod method) {
  switch (method) {
    case emProtection:
      return temProtection;
    case emClassic1:
    case emClassic5:
      return temClassic;
    case emFast:
      return temFastEncrypt;
    case emBlowfish:
      return temBlowfish;
    case emRijndael:
      return temRijndael;
    default:
      return temNone;
  }
}

std::u16string_view DisallowedEncryptionWords(TkvEncryptionMethod method, int tableLevel) {
  // Levels 1 to 3 admit only emNone, emProtection and emClassic1; from level 4 on, both classic
  // variants are refused and all other methods pass.
  if (tableLevel < kFirstStrongLevel) {
    const bool allowed = method == emNone || method == emProtection || method == emClassic1;
    return allowed ? std::u16string_view() : u"Strong encryption";
  }
  const bool classic = method == emClassic1 || method == emClassic5;
  return classic ? u"Classic encryption" : std::u16string_view();
}

}  // namespace vdb
