/*
 * Tests TLocale lookup, collation and prefix comparison, plus ToUpper and ToLower. Every accepted
 * name form must resolve to a locale with the expected identifier, English name and code page.
 * Unknown or malformed names must give nullptr. Orderings are checked under all four flag
 * combinations, and concurrent Compare calls exercise the lazily created collators shared between
 * threads.
 */
#include "platform/locale/locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/locale/text_case.h"
#include "platform/os/text.h"

namespace kx::locale {
namespace {

TEST(Locale, NamesResolveToLanguageIdAndCodePage) {
  struct Case {
    const char16_t* name;
    uint32_t id;
    const char16_t* displayName;
    uint16_t codePage;
  };
  // Every Hungarian form (English name in any case, ICU id, BCP 47 tag, display name with region)
  // lands on 0x040E. zh-TW gets 950 from its TW region, plain Chinese gets 936, and Hindi has no
  // ANSI page, so it gets 0.
  const Case cases[] = {
      {u"Hungarian", 0x040E, u"Hungarian", 1250},
      {u"hungarian", 0x040E, u"Hungarian", 1250},
      {u"hu", 0x040E, u"Hungarian", 1250},
      {u"hu-HU", 0x040E, u"Hungarian", 1250},
      {u"hu_HU", 0x040E, u"Hungarian", 1250},
      {u"Hungarian (Hungary)", 0x040E, u"Hungarian", 1250},
      {u"German", 0x0407, u"German", 1252},
      {u"English", 0x0409, u"English", 1252},
      {u"Russian", 0x0419, u"Russian", 1251},
      {u"Greek", 0x0408, u"Greek", 1253},
      {u"Turkish", 0x041F, u"Turkish", 1254},
      {u"Estonian", 0x0425, u"Estonian", 1257},
      {u"Japanese", 0x0411, u"Japanese", 932},
      {u"zh-TW", 0x0404, u"Chinese", 950},
      {u"Chinese", 0x0804, u"Chinese", 936},
      {u"Hindi", 0x0439, u"Hindi", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const TLocale* locale = TLocale::Find(c.name);
    ASSERT_NE(locale, nullptr);
    EXPECT_EQ(locale->Id(), c.id);
    EXPECT_EQ(locale->DisplayName(), c.displayName);
    EXPECT_EQ(locale->CodePage(), c.codePage);
  }
  // Find returns the cached object, so names that canonicalise to one ICU id compare equal as
  // pointers.
  EXPECT_EQ(TLocale::Find(u"Hungarian"), TLocale::Find(u"HUNGARIAN"));
  EXPECT_EQ(TLocale::FromId(0x040E)->DisplayName(), u"Hungarian");
}

TEST(Locale, UnknownNamesDoNotResolve) {
  // These cover names absent from both name maps, an unknown region (hu_XX), a tag ICU cannot
  // parse to its end (hu-HU-x-), and text with characters an identifier cannot hold (../hu).
  for (const char16_t* name :
       {u"", u"Velmora", u"Klingonese", u"xx", u"hu_XX", u"Hungarian_CI", u"hu-HU-x-", u"../hu"}) {
    EXPECT_EQ(TLocale::Find(name), nullptr) << kx::ToUtf8(name);
  }
  EXPECT_EQ(TLocale::FromId(0x200), nullptr);
  // Names whose parts fill ICU's buffers to the last byte, where it leaves out the NUL.
  for (size_t length = 3; length <= 170; ++length) {
    EXPECT_EQ(TLocale::Find(std::u16string(length, u'q')), nullptr) << length;
    EXPECT_EQ(TLocale::Find(u"hu_HU_" + std::u16string(length, u'Q')), nullptr) << length;
    // With length 3 this builds "qq-qqqq": the letters after the hyphen run from 1 to 8, behind a
    // language with no ICU data.
    EXPECT_EQ(TLocale::Find(u"qq-" + std::u16string(length % 8 + 1, u'q')), nullptr) << length;
  }
}

TEST(Locale, HungarianOrderPutsCsAfterC) {
  const TLocale* hungarian = TLocale::Find(u"Hungarian");
  ASSERT_NE(hungarian, nullptr);
  std::vector<std::u16string> words = {u"dió",   u"csirke", u"cukor", u"őszibarack",
                                       u"ostya", u"zsemle", u"zab"};
  // Sorting keys collators by flags & 3, so these four values reach every slot. At each strength,
  // cs must sort after c, zs after z, and o before ő.
  for (TCompareFlags flags : {0u, 1u, 2u, 3u}) {
    std::vector<std::u16string> sorted = words;
    std::sort(sorted.begin(), sorted.end(),
              [&](const auto& a, const auto& b) { return hungarian->Compare(a, b, flags) < 0; });
    EXPECT_EQ(sorted, (std::vector<std::u16string>{u"cukor", u"csirke", u"dió", u"ostya",
                                                   u"őszibarack", u"zab", u"zsemle"}))
        << flags;
  }
}

TEST(Locale, FlagsDecideWhetherCaseAndMarksCount) {
  const TLocale* german = TLocale::Find(u"German");
  ASSERT_NE(german, nullptr);
  struct Case {
    TCompareFlags flags;
    bool caseEqual;   // "a" and "A"
    bool marksEqual;  // "a" and "á"
  };
  const Case cases[] = {
      {0, false, false},
      {cfIgnoreCase, true, false},
      {cfIgnoreNonSpace, false, true},
      {cfIgnoreCase | cfIgnoreNonSpace, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(german->Compare(u"a", u"A", c.flags) == 0, c.caseEqual) << c.flags;
    EXPECT_EQ(german->Compare(u"a", u"á", c.flags) == 0, c.marksEqual) << c.flags;
    // á and b already differ in base letter, so á sorts first even at the primary strength.
    EXPECT_LT(german->Compare(u"á", u"b", c.flags), 0) << c.flags;
  }
}

TEST(Locale, PrefixComparesBaseLettersOfTheTextStart) {
  const TLocale* german = TLocale::Find(u"German");
  struct Case {
    const char16_t* prefix;
    const char16_t* text;
    int sign;
  };
  // At the primary level, ß weighs as ss and ü as u, and an empty prefix matches anything. A
  // prefix longer than the text ("abc" against "ab") gives 1.
  const Case cases[] = {
      {u"stra", u"Straße", 0}, {u"strass", u"straße", 0}, {u"Müll", u"muller", 0}, {u"", u"abc", 0},
      {u"b", u"abc", 1},       {u"abc", u"ab", 1},        {u"abc", u"abd", -1},
  };
  for (const Case& c : cases) {
    const int result = german->ComparePrefix(c.prefix, c.text);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST(Locale, CollatorsAreSharedSafelyBetweenThreads) {
  const TLocale* hungarian = TLocale::Find(u"hu-HU");
  std::vector<std::thread> threads;
  // Each thread counts into its own element, so no two threads write the same int.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Across threads, i % 4 spreads the calls over every flag slot, 125 per slot per thread.
        // This makes the threads race to create each collator.
        if (hungarian->Compare(u"csirke", u"cukor", static_cast<TCompareFlags>(i % 4)) <= 0) {
          ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST(TextCase, FullCaseMapping) {
  // ß uppercases to two letters, SS, so the result is longer than the input.
  EXPECT_EQ(ToUpper(u"őszibarack és ß"), u"ŐSZIBARACK ÉS SS");
  EXPECT_EQ(ToLower(u"ŰRHAJÓ"), u"űrhajó");
}

}  // namespace
}  // namespace kx::locale
