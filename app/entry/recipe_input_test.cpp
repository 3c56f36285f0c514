/*
 * Runs masked quantity texts through the check and the conversion, covering blanks, a lone digit,
 * gaps between digits and a stray letter.
 */
#include "app/entry/recipe_input.h"

#include <gtest/gtest.h>

#include "app/entry/entry_test_support.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

TEST(RecipeInputTest, AQuantityIsCheckedAndReadAsTheMaskShowsIt) {
  struct Case {
    QString text;
    bool passes;
    std::optional<double> value;
  };
  const Case cases[] = {
      {u"   ,  "_s, true, std::nullopt},  // untouched
      {u"012,50"_s, true, 12.5},
      {u"5  ,  "_s, true, 5.0},  // five typed, the rest left blank
      {u"  7,5 "_s, true, 7.5},
      {u"   ,25"_s, true, 0.25},
      {u"1 2,  "_s, false, {}},  // a gap between digits
      {u"12 , 5"_s, true, 12.5},
      {u"1  ,2 5"_s, false, {}},
      {u"1x ,  "_s, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(PassesQuantityCheck(c.text), c.passes);
    // The value is compared only for passing texts, since QuantityValue expects a text that passed
    // the check.
    if (c.passes) {
      EXPECT_EQ(QuantityValue(c.text), c.value);
    }
  }
}

}  // namespace
}  // namespace kx
