/*
 * Checks Format against the shapes of the engine's messages and against its fallbacks. A missing
 * argument, a lone trailing '%' and an unknown conversion all stay in the output as written.
 */
#include "platform/os/format.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Format, PlaceholdersOfEngineMessages) {
  struct Case {
    const char16_t* format;
    std::initializer_list<FormatArg> args;
    std::u16string expected;
  };
  // The last case passes a number to %s and a text to %d; each is rendered by its own kind, not by
  // the conversion.
  const Case cases[] = {
      {u"Cannot open file \"%s\". %s",
       {u"/db/Recept.vdbt", u"Access is denied."},
       u"Cannot open file \"/db/Recept.vdbt\". Access is denied."},
      {u"tmp%.3d", {7}, u"tmp007"},
      {u"%s.$%.2d", {u"Recept.dat", 3}, u"Recept.dat.$03"},
      {u"VdbLog%d_%.2d.txt", {12, 5}, u"VdbLog12_05.txt"},
      {u"error code = %d", {-9}, u"error code = -9"},
      {u"%x/%X/%u", {255, 255u, uint64_t{1} << 40}, u"ff/FF/1099511627776"},
      {u"[%5s][%-5s][%.2s]", {u"ab", u"ab", u"abc"}, u"[   ab][ab   ][ab]"},
      {u"%.2f", {3.14159}, u"3.14"},
      {u"100%% %s", {u"kész"}, u"100% kész"},
      {u"%s and %d", {42, u"ő"}, u"42 and ő"},
  };
  // Streaming the expected length adds it to the message of a failed comparison.
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.expected.size();
}

TEST(Format, MissingArgumentsAndUnknownPlaceholdersStayAsWritten) {
  EXPECT_EQ(Format(u"%s and %s", {u"one"}), u"one and %s");
  EXPECT_EQ(Format(u"50%", {}), u"50%");
  EXPECT_EQ(Format(u"%q%d", {1}), u"%q1");
}

}  // namespace
}  // namespace kx
