/*
 * Checks password scrambling at both widths, including round trips over units at the ends of their
 * ranges. It also checks the password field for each method and level, and that marker fields read
 * back to their methods.
 */
#include "storage/crypto/password.h"

#include <gtest/gtest.h>

namespace vdb {
namespace {

TEST(Password, ScramblingReversesAndComplementsAndIsItsOwnInverse) {
  // u"Ab1" reversed is '1', 'b', 'A'; complementing 0x0031, 0x0062 and 0x0041 gives 0xFFCE, 0xFF9D
  // and 0xFFBE.
  EXPECT_EQ(ScramblePassword(std::u16string_view(u"Ab1")),
            (std::u16string{0xFFCE, 0xFF9D, 0xFFBE}));
  EXPECT_EQ(ScramblePassword(std::string_view("Ab1")), "\xCE\x9D\xBE");
  EXPECT_EQ(ScramblePassword(std::u16string_view()), u"");

  const std::u16string wide = u"Étel ő\uFFFF\u0000x";
  EXPECT_EQ(ScramblePassword(ScramblePassword(wide)), wide);
  // The explicit length keeps the embedded zero byte and the 0xFF byte.
  const std::string narrow("j\xF5\x00\xFFz", 5);
  EXPECT_EQ(ScramblePassword(ScramblePassword(narrow)), narrow);
}

TEST(Password, ShortPasswordFieldPerMethodAndLevel) {
  struct Case {
    TkvEncryptionMethod method;
    std::u16string key;
    int level;
    std::u16string field;
  };
  const Case cases[] = {
      {emNone, u"ignored", 3, u""},
      {emProtection, u"abcdefghijklm", 4, u"abcdefghij"},
      {emProtection, u"abcdefghijklm", 3, u"ABCDEFGHIJ"},
      {emClassic1, u"recept;12", 1, u"RECEPT"},
      {emClassic1, u";12", 2, u""},  // empty: the writer rejects it
      {emFast, u"k", 4, u"_en:vd_"},
      {emBlowfish, u"k", 4, u"_en:bf_"},
      {emRijndael, u"k", 4, u"_en:rj_"},
      {emRijndael, u"k", 3, u"_EN:RJ_"},
  };
  for (const Case& c : cases) {
    TkvCryptor cryptor;
    cryptor.SetEncryptionMethod(c.method);
    cryptor.SetKey(c.key);
    EXPECT_EQ(ShortPasswordField(cryptor, c.level), c.field) << static_cast<int>(c.method);
    // Only the three marker methods are read back; every other method's field reads as emNone.
    if (c.method >= emFast) {
      EXPECT_EQ(MethodOfShortPasswordField(c.field), c.method);
    }
  }
  // A marker missing its last character is not recognised, because the whole text is compared.
  EXPECT_EQ(MethodOfShortPasswordField(u"_en:vd"), emNone);

  TkvCryptor noSeparator;
  noSeparator.SetEncryptionMethod(emClassic1);
  noSeparator.SetKey(u"12");
  // A classic key with no ";" must raise instead of giving a field.
  EXPECT_THROW(ShortPasswordField(noSeparator, 3), EkvCryptorError);
}

}  // namespace
}  // namespace vdb
