/*
 * Tests TCodePage lookup and conversions. Known words must round-trip through their language's
 * page. Every byte of five single-byte pages must survive ByteToChar then CharToByte, and
 * whole-text conversion too. Characters a page cannot hold must fall back to their base letter or
 * "?".
 */
#include "platform/locale/code_page.h"

#include <gtest/gtest.h>

namespace kx::locale {
namespace {

// Builds a byte string from int values, narrowing each to char, so cases can list bytes above 127
// without escape sequences.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(CodePage, TextRoundTripsThroughItsLanguagePage) {
  struct Case {
    uint16_t codePage;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {1250, u"őűŐŰáé", Bytes({0xF5, 0xFB, 0xD5, 0xDB, 0xE1, 0xE9})},
      {1252, u"äÖß€", Bytes({0xE4, 0xD6, 0xDF, 0x80})},
      {1251, u"Щи", Bytes({0xD9, 0xE8})},
      {932, u"日本", Bytes({0x93, 0xFA, 0x96, 0x7B})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const TCodePage* page = TCodePage::Find(c.codePage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FromUnicode(c.text), c.bytes);
    EXPECT_EQ(page->ToUnicode(c.bytes), c.text);
  }
}

TEST(CodePage, EveryByteOfASingleBytePageRoundTrips) {
  // Per the header, bytes a page leaves undefined stand for C1 controls, so
  // CharToByte(ByteToChar(b)) must give back b for all 256 bytes.
  for (uint16_t number : {1250, 1251, 1252, 1253, 1257}) {
    const TCodePage* page = TCodePage::Find(number);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsSingleByte());
    std::string all;
    std::u16string chars;
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t c = page->ByteToChar(static_cast<uint8_t>(byte));
      EXPECT_EQ(page->CharToByte(c), byte) << number << " " << byte;
      all.push_back(static_cast<char>(byte));
      chars.push_back(c);
    }
    // Whole texts take the same way as single characters, ASCII runs and all.
    EXPECT_EQ(page->ToUnicode(all), chars) << number;
    EXPECT_EQ(page->FromUnicode(chars), all) << number;
  }
}

TEST(CodePage, CharactersThePageLacksBecomeTheirBaseLetterOrQuestionMark) {
  const TCodePage* western = TCodePage::Find(1252);
  EXPECT_EQ(western->FromUnicode(u"Gődény Ű"), "God\xE9ny U");
  EXPECT_EQ(western->FromUnicode(u"中\U0001F600x"), "??x");
  // A pair across a group of eight units, ASCII groups before and after.
  EXPECT_EQ(western->FromUnicode(u"abcdefgh1234567\U0001F600ABCDEFGHő"),
            "abcdefgh1234567?ABCDEFGHo");
  // Find hands out one object per page, so code page 0 gives the very object of 1252. ICU has no
  // converter numbered 12345, so that lookup gives nullptr.
  EXPECT_EQ(TCodePage::Find(0), western);
  EXPECT_EQ(TCodePage::Find(12345), nullptr);
}

}  // namespace
}  // namespace kx::locale
