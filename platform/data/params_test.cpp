/*
 * Checks that ParseSQL replaces only parameters outside quotes, brackets and "::", records each
 * name once in first-seen order, and leaves the list alone when create is false. The second test
 * checks that AssignValues copies by name ignoring case and leaves new names null. It also checks
 * that a name the new text no longer uses is not found.
 */
#include "platform/data/params.h"

#include <gtest/gtest.h>

#include "platform/data/data_errors.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

TEST(Params, ParsingFindsNamesOutsideQuotes) {
  struct Case {
    const char16_t* sql;
    const char16_t* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {u"SELECT * FROM Recept WHERE NEV = :nev AND ENERG < :max",
       u"SELECT * FROM Recept WHERE NEV = ? AND ENERG < ?",
       {"nev", "max"}},
      {u"SELECT ':x', \":y\", [a:b] FROM T WHERE A=:a",
       u"SELECT ':x', \":y\", [a:b] FROM T WHERE A=?",
       {"a"}},
      {u"SELECT a::b, :\"két szó\", :ár FROM T WHERE x = :NEV OR y = :nev",
       u"SELECT a:b, ?, ? FROM T WHERE x = ? OR y = ?",
       {"két szó", "ár", "NEV"}},
      {u"SELECT 'open quote :p", u"SELECT 'open quote :p", {}},
      {u"a : b :", u"a : b :", {}},
  };
  for (const Case& c : cases) {
    TParams params;
    EXPECT_EQ(ToUtf8(params.ParseSQL(c.sql, true)), ToUtf8(c.text));
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(ToUtf8(params[i].Name));
    EXPECT_EQ(names, c.names) << ToUtf8(c.sql);
  }
  TParams none;
  EXPECT_EQ(none.ParseSQL(u"x = :p", false), u"x = ?");
  EXPECT_EQ(none.Count(), 0);
}

TEST(Params, ValuesCarryOverToParametersThatKeepTheirNames) {
  TParams old;
  old.ParseSQL(u"WHERE A = :a AND B = :b", true);
  old.ParamByName(u"A").Value = int64_t{5};
  old.ParamByName(u"b").DataType = ftString;
  TParams changed;
  changed.ParseSQL(u"WHERE B = :b AND C = :c", true);
  changed.AssignValues(old);
  EXPECT_EQ(changed.ParamByName(u"b").DataType, ftString);
  EXPECT_TRUE(changed.ParamByName(u"c").IsNull());
  EXPECT_EQ(changed.Find(u"a"), nullptr);
  try {
    changed.ParamByName(u"a");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Parameter 'a' not found");
  }
}

}  // namespace
}  // namespace kx::data
