/*
 * Tests the engine comparison rules on UTF-16 and 8-bit text, how collation names and suffixes
 * resolve to locales and options, the cache identity of collations, suffix options on system
 * locales, and prefix-key ordering. Most table cases are checked in both directions, so each also
 * asserts that the comparison is antisymmetric.
 */
#include "engine/types/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/types/string_type.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

// Reduces any negative, zero or positive order to -1, 0 or 1 so cases can state just a sign.
int Sign(int order) {
  return (order > 0) - (order < 0);
}

// The options the engine collation gets from Find for the empty name, used so cases match the
// default collation.
const TStrCmpOptions kDefault = scoLigatureSensitive | scoAccentSensitive;

TEST(EngineCollation, WideStrings) {
  struct Case {
    std::u16string a;
    std::u16string b;
    TStrCmpOptions options;
    int sign;
  };
  // Each case also runs with a and b swapped, expecting the negated sign. The cases above 255 show
  // such units pass through unmapped and so sort above every A-Z letter and above ÿ.
  const Case cases[] = {
      {u"Müller", u"MULLER", kDefault, 1},  // same letters; the accent decides
      {u"MÜLLER", u"Müller", kDefault, 0},  // accents at the same place are forgotten
      {u"Muller", u"MULLER", kDefault, 0},  // case-insensitive
      {u"strasse", u"straße", kDefault, 1},
      {u"strasse", u"straße", scoAccentSensitive, 0},  // ß reads as ss
      {u"straße", u"strasz", scoAccentSensitive, -1},
      {u"^abc", u" abc", kDefault, 0},
      {u"^", u"!", kDefault, -1},
      {u"é", u"e", kDefault, 1},
      {u"é", u"e", kDefault | scoAccentInsensitive, 0},
      {u"éa", u"eb", kDefault, -1},  // letters decide before accents
      {u"ae", u"éb", kDefault, -1},
      {u"eé", u"ée", kDefault, -1},  // the earlier accent is greater
      {u"abc", u"ABC", kDefault | scoCaseSensitive, 1},
      {u"abc", u"ABC", kDefault | scoCaseSensitive | scoCaseInsensitive, 0},
      {u"ab", u"abc", kDefault, -1},
      {u"a\x7F", u"aÿ", kDefault, 1},  // 127 sorts last
      {u"ő", u"Ő", kDefault, 1},       // above 255: neither folded nor upper-cased
      {u"ő", u"zzz", kDefault, 1},
      {u"ő", u"ÿ", kDefault, 1},
      {u"Ő", u"Z", kDefault, 1},
      {u"", u"", kDefault, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.a) + " / " + kx::ToUtf8(c.b));
    const int forward = VdbEngineCompare(c.a.data(), static_cast<int32_t>(c.a.size()), c.b.data(),
                                         static_cast<int32_t>(c.b.size()), c.options);
    const int backward = VdbEngineCompare(c.b.data(), static_cast<int32_t>(c.b.size()), c.a.data(),
                                          static_cast<int32_t>(c.a.size()), c.options);
    EXPECT_EQ(Sign(forward), c.sign);
    // Antisymmetry also checks the accent tie-break, which depends on which side remembered the
    // earlier position.
    EXPECT_EQ(Sign(backward), -c.sign);
  }
}

// The engine always folds by 1252 positions, whatever code page the bytes came from, so some cases
// feed bytes of another page and expect the 1252 fold result.
TEST(EngineCollation, EightBitStringsFoldThroughTheWestern1252Table) {
  struct Case {
    std::string a;
    std::string b;
    int sign;
  };
  const Case cases[] = {
      {"M\xFCller", "MULLER", 1},     // Müller
      {"M\xDCLLER", "M\xFCller", 0},  // MÜLLER, Müller
      {"stra\xDF"
       "e",
       "strasse", -1},
      {"\xF5", "o", 1},  // ő in 1250 is 245: folds to o, the accent decides
      {"\xF5", "p", -1},
      {"\xFB", "u", 1},     // ű in 1250 is 251
      {"\xF5", "\xD5", 0},  // ő and Ő (1250) fold to the same letter at the same place
      {"\xFB", "v", -1},
      {"\x9A", "S", 1},      // š
      {"\xD7", "\xF7", -1},  // × and ÷ stay unfolded
      {"^x", " x", 0},
      {"\x7F", "\xFF", 1},
  };
  for (const Case& c : cases) {
    // Only kDefault is used here, so ß stays one letter, as in the ß case expecting -1 against
    // "strasse".
    const int order = VdbEngineCompare(
        reinterpret_cast<const uint8_t*>(c.a.data()), static_cast<int32_t>(c.a.size()),
        reinterpret_cast<const uint8_t*>(c.b.data()), static_cast<int32_t>(c.b.size()), kDefault);
    EXPECT_EQ(Sign(order), c.sign) << c.a << " / " << c.b;
  }
}

TEST(Collation, NamesAndSuffixes) {
  struct Case {
    const char16_t* name;
    uint32_t localeId;
    uint16_t codePage;
    TStrCmpOptions options;
    const char16_t* displayName;
  };
  // Expected options are what Find builds: the engine gets the ligature bit, system locales do
  // not, and "_AI" clears the accent bit.
  const Case cases[] = {
      {u"", 0x200, 1252, kDefault, u"Velmora"},
      {u"Velmora", 0x200, 1252, kDefault, u"Velmora"},
      {u"Hungarian", 0x040E, 1250, scoAccentSensitive, u"Hungarian"},
      {u"Hungarian_CS_AS", 0x040E, 1250, scoAccentSensitive | scoCaseSensitive, u"Hungarian"},
      {u"hungarian_ci_ai", 0x040E, 1250, 0, u"Hungarian"},
      {u"hu-HU_AI", 0x040E, 1250, 0, u"Hungarian"},
      {u"German_CS", 0x0407, 1252, scoAccentSensitive | scoCaseSensitive, u"German"},
      {u"Russian_CI", 0x0419, 1251, scoAccentSensitive, u"Russian"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.name));
    const TVdbCollation& collation = TVdbCollation::Get(c.name);
    EXPECT_EQ(collation.LocaleId(), c.localeId);
    EXPECT_EQ(collation.CodePage(), c.codePage);
    EXPECT_EQ(collation.Options(), c.options);
    EXPECT_EQ(collation.DisplayName(), c.displayName);
    // A second Get of the same name must return the same cached object, not a new one.
    EXPECT_EQ(&TVdbCollation::Get(c.name), &collation);
    EXPECT_TRUE(TVdbStringType::IsSupportedCollation(c.name));
  }
  // Each of these names either misses the suffix order, uses suffixes on the engine name or leaves
  // no locale name, and must raise 138 quoting the name as given.
  for (const char16_t* name : {u"Klingon", u"Hungarian_AS_CI", u"Velmora_CS", u"_CI"}) {
    EXPECT_FALSE(TVdbStringType::IsSupportedCollation(name));
    try {
      TVdbCollation::Get(name);
      ADD_FAILURE() << kx::ToUtf8(name);
    } catch (const EVdbEngine& e) {
      EXPECT_EQ(e.Code(), 138);
      EXPECT_EQ(e.Message(), u"Collation \"" + std::u16string(name) + u"\" does not exist");
    }
  }
}

TEST(Collation, SystemLocaleFlagsFollowTheSuffixes) {
  struct Case {
    const char16_t* name;
    bool caseEqual;    // "abc" / "ABC"
    bool accentEqual;  // "resume" / "résumé"
  };
  // Expected equalities follow the parsed options: case differs only with "_CS", accents only
  // count without "_AI".
  const Case cases[] = {
      {u"German", true, false},
      {u"German_CS", false, false},
      {u"German_AI", true, true},
      {u"German_CS_AI", false, true},
  };
  for (const Case& c : cases) {
    const TVdbCollation& collation = TVdbCollation::Get(c.name);
    EXPECT_EQ(collation.Compare(u"abc", u"ABC") == 0, c.caseEqual) << kx::ToUtf8(c.name);
    EXPECT_EQ(collation.Compare(u"resume", u"résumé") == 0, c.accentEqual) << kx::ToUtf8(c.name);
  }
  // A caller's case-insensitive search overrides a case-sensitive collation.
  EXPECT_EQ(TVdbCollation::Get(u"German_CS").Compare(u"abc", u"ABC", scoCaseInsensitive), 0);
}

TEST(Collation, PrefixKeysSortRightAfterTheStringsTheyBegin) {
  using namespace std::string_literals;
  struct Case {
    const char16_t* collation;
    std::u16string a;
    std::u16string b;
    int sign;
  };
  // Every case has a prefix key on at least one side. A prefix key that matches must come out
  // greater, and one that does not follows the first difference in its prefix.
  const Case cases[] = {
      {u"", u"Mul\0"s, u"Mul", 1},
      {u"", u"Mul\0"s, u"Müller", 1},  // accents do not count in the prefix
      {u"", u"Mül\0"s, u"Mulm", 1},
      {u"", u"Mul\0"s, u"Mu", 1},  // a shorter string is less
      {u"", u"Mul\0"s, u"Mum", -1},
      {u"", u"\0"s, u"\xFFFF\xFFFF", 1},  // the empty prefix key is the maximum
      {u"", u"strasf\0"s, u"straße", 1},  // the default collation keeps ß a letter
      {u"German", u"strass\0"s, u"Straße", 1},
      {u"German", u"strass\0"s, u"Strasz", -1},
      {u"German", u"strasf\0"s, u"Straße", -1},
      {u"", u"ab\0"s, u"abc\0"s, -1},  // two prefix keys compare as their prefixes
      // Hungarian "cs" is a letter of its own: "csirke" does not begin with "c".
      {u"Hungarian", u"c\0"s, u"Cukor", 1},
      {u"Hungarian", u"c\0"s, u"csirke", -1},
      {u"Hungarian", u"cs\0"s, u"csúszda", 1},
      {u"Hungarian", u"cs\0"s, u"dió", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.collation) + ": " + kx::ToUtf8(c.a) + " / " + kx::ToUtf8(c.b));
    const TVdbCollation& collation = TVdbCollation::Get(c.collation);
    EXPECT_EQ(Sign(collation.Compare(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(collation.Compare(c.b, c.a)), -c.sign);
    // The 8-bit routine is only checked for the engine collation (empty name) and when just a is a
    // prefix key; ToAnsi is expected to keep the trailing zero as a zero byte.
    if (c.collation[0] == 0 && c.a.back() == 0 && c.b.back() != 0) {
      // The same through the 8-bit routine.
      const std::string a = collation.ToAnsi(c.a);
      const std::string b = collation.ToAnsi(c.b);
      EXPECT_EQ(Sign(collation.Compare(std::string_view(a), std::string_view(b))), c.sign);
    }
  }
}

}  // namespace
}  // namespace vdb
