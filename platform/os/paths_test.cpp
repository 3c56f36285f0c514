/*
 * Runs the four split and change functions over rows covering a full path, a bare name, a dot in a
 * directory name and several dots in one name. It then checks both trailing-delimiter helpers,
 * including on the root.
 */
#include "platform/os/paths.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Paths, SplitAndChangeNames) {
  struct Case {
    std::u16string path, name, dir, ext, changed;
  };
  const Case cases[] = {
      {u"/db/Recept.vdbt", u"Recept.vdbt", u"/db/", u".vdbt", u"/db/Recept.vdbm"},
      {u"Recept", u"Recept", u"", u"", u"Recept.vdbm"},
      {u"/db.d/Recept", u"Recept", u"/db.d/", u"", u"/db.d/Recept.vdbm"},
      {u"a.b.c", u"a.b.c", u"", u".c", u"a.b.vdbm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFilePath(c.path), c.dir);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    // In "a.b.c" only the last dot starts the extension, so the change keeps "a.b".
    EXPECT_EQ(ChangeFileExt(c.path, u".vdbm"), c.changed);
  }
  EXPECT_EQ(IncludeTrailingDelimiter(u"/db"), u"/db/");
  EXPECT_EQ(IncludeTrailingDelimiter(u"/db/"), u"/db/");
  EXPECT_EQ(ExcludeTrailingDelimiter(u"/db/"), u"/db");
  EXPECT_EQ(ExcludeTrailingDelimiter(u"/"), u"/");
}

}  // namespace
}  // namespace kx
