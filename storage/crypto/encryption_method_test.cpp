/*
 * Checks the method conversions and the level rules against tables of expected results. The first
 * test feeds each TVdbEncryptionMethod ordinal, out-of-range ones included, through both forward
 * conversions and then maps each storage method back. The second test checks each storage method
 * at levels 1, 3, 4, 5 and 6. Levels that the code treats alike share one expected column.
 */
#include "storage/crypto/encryption_method.h"

#include <gtest/gtest.h>

namespace vdb {
namespace {

TEST(EncryptionMethod, ConversionsBetweenTheTwoNamings) {
  struct Case {
    // Kept as an int so that 7 and 255 can be cast in, and so that the same number serves as the
    // stored header code.
    int vdb;  // TVdbEncryptionMethod ordinal, possibly out of range
    int tableLevel;
    TkvEncryptionMethod forTable;
    TkvEncryptionMethod fromStoredCode;
  };
  const Case cases[] = {
      {temDefault, 6, emNone, emNone},
      {temNone, 6, emNone, emNone},
      {temProtection, 3, emProtection, emProtection},
      {temClassic, 1, emClassic1, emClassic5},
      {temClassic, 4, emClassic1, emClassic5},
      {temClassic, 5, emClassic5, emClassic5},
      {temClassic, 6, emClassic5, emClassic5},
      {temFastEncrypt, 6, emFast, emFast},
      {temBlowfish, 6, emBlowfish, emBlowfish},
      {temRijndael, 6, emRijndael, emRijndael},
      {7, 6, emNone, emNone},
      {255, 6, emNone, emNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.vdb << " level " << c.tableLevel);
    EXPECT_EQ(ToKvEncryptionMethod(static_cast<TVdbEncryptionMethod>(c.vdb), c.tableLevel),
              c.forTable);
    EXPECT_EQ(StoredCodeToKvEncryptionMethod(c.vdb), c.fromStoredCode);
  }
  // Negative codes cannot appear in the table above, so the lower bound is checked here.
  EXPECT_EQ(StoredCodeToKvEncryptionMethod(-1), emNone);

  struct Back {
    int kv;
    TVdbEncryptionMethod vdb;
  };
  // Values 7 and 200 have no enumerator and must fall to temNone.
  const Back backs[] = {{emNone, temNone},
                        {emProtection, temProtection},
                        {emClassic1, temClassic},
                        {emClassic5, temClassic},
                        {emFast, temFastEncrypt},
                        {emBlowfish, temBlowfish},
                        {emRijndael, temRijndael},
                        {7, temNone},
                        {200, temNone}};
  for (const Back& b : backs) {
    EXPECT_EQ(ToVdbEncryptionMethod(static_cast<TkvEncryptionMethod>(b.kv)), b.vdb) << b.kv;
  }
}

TEST(EncryptionMethod, LevelRules) {
  const std::u16string_view ok;
  const std::u16string_view strong = u"Strong encryption";
  const std::u16string_view classic = u"Classic encryption";
  struct Case {
    TkvEncryptionMethod method;
    std::u16string_view atLevel3;
    std::u16string_view atLevel4;
    std::u16string_view atLevel6;
  };
  const Case cases[] = {
      {emNone, ok, ok, ok},
      {emProtection, ok, ok, ok},
      {emClassic1, ok, classic, classic},
      {emClassic5, strong, classic, classic},
      {emFast, strong, ok, ok},
      {emBlowfish, strong, ok, ok},
      {emRijndael, strong, ok, ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.method));
    // Level 1 uses the level-3 column because every level below 4 follows the same rule.
    EXPECT_EQ(DisallowedEncryptionWords(c.method, 1), c.atLevel3);
    EXPECT_EQ(DisallowedEncryptionWords(c.method, 3), c.atLevel3);
    EXPECT_EQ(DisallowedEncryptionWords(c.method, 4), c.atLevel4);
    // Level 5 uses the level-6 column because the rule changes only at level 4.
    EXPECT_EQ(DisallowedEncryptionWords(c.method, 5), c.atLevel6);
    EXPECT_EQ(DisallowedEncryptionWords(c.method, 6), c.atLevel6);
  }
}

}  // namespace
}  // namespace vdb
