#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/os/exceptions.h"
#include "storage/crypto/encryption.h"
#include "storage/crypto/encryption_method.h"

namespace vdb {

// Raised by TkvCryptor when its key does not suit its method ("Invalid Key").
class EkvCryptorError : public kx::Exception {
 public:
  using kx::Exception::Exception;
};

// The encryption settings of one table: a method, the key the user supplies, and the
// encryption object made from them by the last successful Initialize.
//
// States: no object (after construction, Reset, or an Initialize that made none) and
// initialised (Encryption() is set). Setting the method or the key never touches an
// object already made; only the next Initialize does.
//
// Used by whichever thread works on the table at the moment; not for concurrent use.
class TkvCryptor {
 public:
  TkvCryptor();  // emNone, empty key, no encryption object
  TkvCryptor(const TkvCryptor&) = delete;
  TkvCryptor& operator=(const TkvCryptor&) = delete;
  ~TkvCryptor();

  TkvEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
  void SetEncryptionMethod(TkvEncryptionMethod method) { FEncryptionMethod = method; }

  const std::u16string& Key() const { return FKey; }
  void SetKey(std::u16string key) { FKey = std::move(key); }

  // The object made by the last successful Initialize, borrowed: it lives until Reset,
  // the next Initialize or the cryptor's destruction. nullptr when there is none.
  TVdbEncryption* Encryption() const { return FEncryption.get(); }

  // Replaces the encryption object with the result of CreateEncryption and tells
  // whether one was made. False without touching the current object when the method is
  // not emNone and the key is empty. Raises what CreateEncryption raises.
  bool Initialize();

  // A new encryption object for the current method and key, owned by the caller:
  //   emNone, emProtection   TVdbNoEncryption, whatever the key;
  //   emClassic1             TVdbFastEncryption keyed by the number after the last ";"
  //                          (the whole key without ";"): an optional sign and decimal
  //                          digits that fit in 32 signed bits; nullptr when it is not;
  //   emClassic5             TVdbFastEncryption keyed by VdbKeyHash of the text after
  //                          the last ";" (the whole key without ";");
  //   emFast                 TVdbFastEncryption keyed by VdbKeyHash of the whole key;
  //   emBlowfish, emRijndael TVdbBlowfishEncryption / TVdbRijndaelEncryption made from
  //                          the whole key.
  // nullptr for every method but emNone and emProtection when the key is empty, and for
  // unknown methods. Raises kx::Exception when the cryptographic library fails.
  std::unique_ptr<TVdbEncryption> CreateEncryption() const;

  // Releases the encryption object.
  void Reset();

  // True when the key contains ";", the separator of the classic methods.
  bool CanBeClassic() const;

  // The password kept in the table description:
  //   emProtection  the first 10 characters of the key, unchanged;
  //   emClassic1    the text before the last ";", ASCII letters upper-cased, cut to 10
  //                 characters; raises EkvCryptorError("Invalid Key") when the key has
  //                 no ";";
  //   otherwise     empty.
  std::u16string Password() const;

  // Whether `other` undoes this cryptor's encryption: the 1000 little-endian 32-bit
  // values 0 to 999 are encrypted with Encryption() and decrypted with `other`, and all
  // must come back. When either object is absent, true only when both are. `other` is
  // borrowed for the call.
  bool IsCorrectEncryption(TVdbEncryption* other);

 private:
  TkvEncryptionMethod FEncryptionMethod = emNone;
  std::u16string FKey;
  std::unique_ptr<TVdbEncryption> FEncryption;
};

}  // namespace vdb
