/*
 * Checks TVdbFlushPolicy in two ways: whether secure mode comes from the table's own mode, with
 * the database's mode deciding only when the table's is the default, and how often the policy asks
 * for a write-through.
 */
#include "storage/pages/flush_policy.h"

#include <gtest/gtest.h>

namespace vdb {
namespace {

TEST(FlushPolicy, SecureModeComesFromTheTableOrElseTheDatabase) {
  struct Case {
    TVdbTableFlushMode table, database;
    bool secure;
  };
  const Case cases[] = {
      {tfmSecure, tfmDefault, true},   {tfmSecure, tfmFast, true},  {tfmDefault, tfmSecure, true},
      {tfmDefault, tfmDefault, false}, {tfmFast, tfmSecure, false}, {tfmDefault, tfmFast, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TVdbFlushPolicy(c.table, c.database).Secure(), c.secure)
        << int(c.table) << "/" << int(c.database);
  }
}

TEST(FlushPolicy, WritesThroughOnEveryFlushWhenSecureElseOnceInAThousand) {
  TVdbFlushPolicy secure(tfmSecure, tfmDefault);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(secure.NextFlushNeedsUpdateDir());

  TVdbFlushPolicy normal(tfmDefault, tfmDefault);
  int updates = 0;
  int firstUpdate = -1;
  // The counter reaches 1000 after 1000 false calls, so call 1001 returns true and resets it to 0;
  // the same happens at calls 2002 and 3003, which gives three updates.
  for (int i = 1; i <= 3003; ++i) {
    if (normal.NextFlushNeedsUpdateDir()) {
      ++updates;
      if (firstUpdate < 0) firstUpdate = i;
    }
  }
  EXPECT_EQ(firstUpdate, 1001);
  EXPECT_EQ(updates, 3);
}

}  // namespace
}  // namespace vdb
