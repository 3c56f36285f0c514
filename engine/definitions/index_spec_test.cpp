/*
 * Checks how VdbParseIndexSpec splits a column list and names its items when braced names hold
 * brackets, quotes, braces, commas or control characters.
 */
#include "engine/definitions/index_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdb {
namespace {

// The names of a list's items joined by "|", a malformed item marked with "!".
std::u16string Names(const TVdbIndexSpec& spec) {
  std::u16string text;
  for (const TVdbIndexSpecItem& item : spec.Items) {
    if (!text.empty()) text += u'|';
    // A malformed item gets "!" after its name, so a malformed item without a name shows as "!"
    // alone.
    text += item.Name + (item.Malformed ? u"!" : u"");
  }
  return text;
}

TEST(IndexSpecParsing, BracedNamesKeepWhatTheyHold) {
  struct Case {
    const char* name;
    std::u16string spec;
    std::u16string names;
  };
  // In "${NEV}x, DAT" the "}" before x is not followed by a comma or the end, so the braced name
  // never ends and the whole list becomes one malformed item.
  const Case cases[] = {
      {"plain list", u"NEV, -$DAT, ${ENERG}:20", u"NEV|DAT|ENERG"},
      {"an open bracket in a braced name", u"${KEDVENC(}, ${JELLEG}", u"KEDVENC(|JELLEG"},
      {"a quote in a braced name", u"${A'B}, DAT", u"A'B|DAT"},
      {"braces in a braced name", u"${A{B}:5, $C", u"A{B|C"},
      {"a comma in a braced name", u"${Ár, Ft}, NEV", u"Ár, Ft|NEV"},
      {"a closing brace inside a braced name", u"${A}B}, NEV", u"A}B|NEV"},
      {"a control character in a braced name", std::u16string(u"${K\0(}, ${J}", 12),
       std::u16string(u"K\0(|J", 5)},
      {"text after a braced name", u"${NEV}x, DAT", u"NEV!"},
      {"a braced name never closed", u"${NEV, DAT", u"!"},
      {"brackets outside braced names still group", u"NEV, [A,B], C", u"NEV|[A,B]|C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbIndexSpec spec;
    ASSERT_TRUE(VdbParseIndexSpec(c.spec, spec));
    EXPECT_EQ(Names(spec), c.names);
  }
}

}  // namespace
}  // namespace vdb
