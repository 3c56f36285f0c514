/*
 * Produces the stored form of table passwords and the password field of level 1 to 4 tables, and
 * reads back which method such a field announces. The scramble reverses the text and then
 * complements each unit, so applying it twice restores the input. The field writer and
 * MethodOfShortPasswordField share the three marker strings. Matching ignores ASCII case because
 * below level 4 the markers are stored upper-cased.
 */
#include "storage/crypto/password.h"

#include <algorithm>

#include "platform/os/text.h"

namespace vdb {

namespace {

constexpr std::u16string_view kFastMarker = u"_en:vd_";
constexpr std::u16string_view kBlowfishMarker = u"_en:bf_";
constexpr std::u16string_view kRijndaelMarker = u"_en:rj_";
constexpr int kFirstMixedCaseLevel = 4;

template <typename TString>
TString Scramble(std::basic_string_view<typename TString::value_type> password) {
  using TChar = typename TString::value_type;
  // Builds the text in reverse and complements each unit; for a one-byte char, 'A' (0x41) becomes
  // 0xBE.
  TString out(password.rbegin(), password.rend());
  std::transform(out.begin(), out.end(), out.begin(),
                 [](TChar c) { return static_cast<TChar>(~c); });
  return out;
}

}  // namespace

std::u16string ScramblePassword(std::u16string_view password) {
  return Scramble<std::u16string>(password);
}

std::string ScramblePassword(std::string_view password) {
  return Scramble<std::string>(password);
}

std::u16string ShortPasswordField(const TkvCryptor& cryptor, int tableLevel) {
  std::u16string field;
  switch (cryptor.EncryptionMethod()) {
    case emProtection:
      // substr clamps at the end of the key, so a key shorter than 10 characters is kept whole.
      field = cryptor.Key().substr(0, kShortPasswordFieldLength);
      break;
    case emClassic1:
      // The test expects key "recept;12" to give "RECEPT" at level 1, that is, the text before the
      // ";" upper-cased.
      field = cryptor.Password();
      break;
    case emFast:
      field = kFastMarker;
      break;
    case emBlowfish:
      field = kBlowfishMarker;
      break;
    case emRijndael:
      field = kRijndaelMarker;
      break;
    default:
      break;
  }
  // At levels 1 to 3 even the markers are upper-cased, so "_en:rj_" is stored as "_EN:RJ_".
  return tableLevel < kFirstMixedCaseLevel ? kx::AsciiUpper(field) : field;
}

TkvEncryptionMethod MethodOfShortPasswordField(std::u16string_view field) {
  if (kx::SameTextAscii(field, kFastMarker)) return emFast;
  if (kx::SameTextAscii(field, kBlowfishMarker)) return emBlowfish;
  if (kx::SameTextAscii(field, kRijndaelMarker)) return emRijndael;
  return emNone;
}

}  // namespace vdb
