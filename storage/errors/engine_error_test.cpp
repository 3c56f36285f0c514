/*
 * Checks that engine messages are filled from their arguments and that some codes have no text. It
 * also checks that VdbRaise throws EVdbEngine carrying both the code and the message, which what()
 * also returns.
 */
#include "storage/errors/engine_error.h"

#include <gtest/gtest.h>

namespace vdb {
namespace {

TEST(EngineError, MessagesAreFilledWithTheirArguments) {
  EXPECT_EQ(VdbEngineMessage(1, {u"/db/Recept.vdbt"}), u"Cannot open file \"/db/Recept.vdbt\"");
  EXPECT_EQ(VdbEngineMessage(189, {300, 1, 255}),
            u"String type has a length of 300, which is outside the allowed range of 1 to 255");
  EXPECT_EQ(VdbEngineMessage(190), u"Ungültige Relationstabelle");
  // Codes 0 and 192 lie outside 1 to 191; the other codes listed have no message.
  for (int code : {15, 17, 100, 163, 0, 192}) EXPECT_EQ(VdbEngineMessageFormat(code), u"") << code;
}

TEST(EngineError, RaiseCarriesCodeAndMessage) {
  try {
    VdbRaise(1, {u"x.vdbt"});
    // Reached only if VdbRaise returns.
    FAIL();
  } catch (const EVdbEngine& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_EQ(e.Message(), u"Cannot open file \"x.vdbt\"");
    EXPECT_STREQ(e.what(), "Cannot open file \"x.vdbt\"");
  }
}

}  // namespace
}  // namespace vdb
