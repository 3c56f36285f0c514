#include "platform/locale/primary_shortcut.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <memory>
#include <random>
#include <set>
#include <string>

namespace kx::locale {
namespace {

// A collator of a locale at one of the strengths the locales use.
std::unique_ptr<icu::Collator> MakeCollator(const char* locale,
                                            icu::Collator::ECollationStrength strength,
                                            bool caseLevel) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(locale), status));
  EXPECT_TRUE(U_SUCCESS(status)) << locale;
  collator->setStrength(strength);
  collator->setAttribute(UCOL_CASE_LEVEL, caseLevel ? UCOL_ON : UCOL_OFF, status);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  return collator;
}

int Sign(int order) {
  return (order > 0) - (order < 0);
}

// Random texts that share long beginnings, drawn from letters that form contractions
// (Hungarian "cs", "dzs", "ly"; Danish "aa"), letters with accents, combining marks,
// digits, spaces, punctuation and controls: wherever the shortcut answers, the collator
// answers the same; and it answers often enough to matter.
TEST(PrimaryShortcut, AgreesWithTheCollatorWhereverItDecides) {
  const std::u16string alphabet =
      u"abcdeghlnorstuyzACDGLNSZ019 "
      u"-.'\u0001\u00E1\u00E9\u00F6\u0151\u00FC\u0171\u00E5\u0301\u0308\u030A\u030B";
  struct Case {
    const char* locale;
    icu::Collator::ECollationStrength strength;
    bool caseLevel;
    int minDecided;  // of 20,000 pairs
  };
  const Case cases[] = {
      {"hu", icu::Collator::TERTIARY, false, 1000},
      {"hu", icu::Collator::SECONDARY, false, 1000},
      {"hu", icu::Collator::PRIMARY, true, 1000},
      {"hu", icu::Collator::PRIMARY, false, 1000},
      {"da", icu::Collator::TERTIARY, false, 2000},
      {"de", icu::Collator::TERTIARY, false, 2000},
      {"cs", icu::Collator::SECONDARY, false, 2000},
      // Thai makes punctuation and spaces ignorable: no shortcut.
      {"th", icu::Collator::TERTIARY, false, 0},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " strength " << c.strength);
    const auto collator = MakeCollator(c.locale, c.strength, c.caseLevel);
    const TPrimaryShortcut shortcut(*collator);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 6);
    int decided = 0;
    for (int i = 0; i < 20000; ++i) {
      std::u16string common;
      for (size_t n = length(random); n > 0; --n) common += alphabet[pick(random)];
      std::u16string a = common;
      std::u16string b = common;
      for (size_t n = length(random); n > 0; --n) a += alphabet[pick(random)];
      for (size_t n = length(random); n > 0; --n) b += alphabet[pick(random)];
      const int fast = shortcut.Compare(a, b);
      if (fast == 0) continue;
      ++decided;
      UErrorCode status = U_ZERO_ERROR;
      const int slow = collator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                         static_cast<int32_t>(b.size()), status);
      ASSERT_EQ(fast, Sign(slow)) << "\"" << std::string(a.begin(), a.end()) << "\" \""
                                  << std::string(b.begin(), b.end()) << "\"";
    }
    EXPECT_GE(decided, c.minDecided);
  }
}

// The ASCII characters of the strings and code points of a set.
std::set<char> AsciiOf(const icu::UnicodeSet& set) {
  std::set<char> found;
  for (icu::UnicodeSetIterator it(set); it.next();) {
    const icu::UnicodeString text =
        it.isString() ? it.getString() : icu::UnicodeString(it.getCodepoint());
    for (int32_t i = 0; i < text.length(); ++i) {
      if (text.charAt(i) < 128) found.insert(static_cast<char>(text.charAt(i)));
    }
  }
  return found;
}

// The shortcut learns a collator's joined characters from its tailored set and the root's
// list, since ICU's full list takes tens of milliseconds: together they must hold every
// ASCII character of the collator's contractions, prefix mappings and expansions.
TEST(PrimaryShortcut, TailoredSetAndRootListHoldEveryJoinedAsciiCharacter) {
  for (const char* locale : {"root", "hu", "da", "cs", "sk", "es", "hr"}) {
    SCOPED_TRACE(locale);
    const auto collator = MakeCollator(locale, icu::Collator::TERTIARY, false);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet contractions;
    icu::UnicodeSet expansions;
    ucol_getContractionsAndExpansions(
        dynamic_cast<const icu::RuleBasedCollator&>(*collator).toUCollator(), contractions.toUSet(),
        expansions.toUSet(), true, &status);
    const std::unique_ptr<icu::UnicodeSet> tailored(collator->getTailoredSet(status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::set<char> known = AsciiOf(*tailored);
    known.insert(TPrimaryShortcut::kRootJoinedAscii.begin(),
                 TPrimaryShortcut::kRootJoinedAscii.end());
    for (const icu::UnicodeSet* set : {&contractions, &expansions}) {
      for (char c : AsciiOf(*set)) EXPECT_TRUE(known.count(c) > 0) << c;
    }
  }
}

TEST(PrimaryShortcut, LeavesEveryPairToTheCollatorWhenDigitsOrPunctuationSortSpecially) {
  for (UColAttribute attribute : {UCOL_NUMERIC_COLLATION, UCOL_ALTERNATE_HANDLING}) {
    auto collator = MakeCollator("hu", icu::Collator::TERTIARY, false);
    UErrorCode status = U_ZERO_ERROR;
    collator->setAttribute(attribute, attribute == UCOL_NUMERIC_COLLATION ? UCOL_ON : UCOL_SHIFTED,
                           status);
    const TPrimaryShortcut shortcut(*collator);
    EXPECT_EQ(shortcut.Compare(u"recept 9", u"recept 10"), 0);
    EXPECT_EQ(shortcut.Compare(u"a-b", u"a b"), 0);
    EXPECT_EQ(shortcut.Compare(u"alma", u"barack"), 0);
  }
}

}  // namespace
}  // namespace kx::locale
