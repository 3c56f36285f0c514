// Names of the columns of a query's result.
#include "query/syntax/result_column_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/text.h"
#include "query/parser/sql_parser.h"

namespace vdb {
namespace {

// The result column names of a one-SELECT query whose select list holds expressions.
std::vector<std::string> NamesOf(std::u16string text) {
  TSqlParser parser(std::move(text));
  std::unique_ptr<TVdbSqlCommand> command = parser.ParseFirstStatement();
  // The dynamic_cast on a reference throws if the first statement is not a query, and the query
  // must have a single SELECT.
  const TVdbSqlSelectExpression& select =
      *dynamic_cast<TVdbSqlQuery&>(*command).TableExpression().SingleSelect();
  TVdbResultColumnNames names;
  std::vector<std::string> result;
  for (size_t i = 0; i < select.SelectElements().size(); ++i) {
    // LabelList runs parallel to SelectElements; an empty label means the element has none, so its
    // name comes from SqlElementName.
    const std::u16string& label = select.LabelList()[i];
    const TVdbExpression& element = *select.SelectElements()[i]->ScalarExpression();
    result.push_back(kx::ToUtf8(names.Add(label.empty() ? SqlElementName(element) : label)));
  }
  return result;
}

TEST(ResultColumnNames, LabelsBaseColumnsAndTexts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(NamesOf(u"SELECT ETELTIP, COUNT(ETELTIP) FROM Recept"),
            (V{"ETELTIP", "COUNT([ETELTIP])"}));
  EXPECT_EQ(NamesOf(u"SELECT a AS x, b y, c FROM t"), (V{"x", "y", "c"}));
  // The qualifier t. is dropped and function names match in any case. A sign or a non-column
  // argument falls back to the text, and SUM is not among the copying functions.
  EXPECT_EQ(NamesOf(u"SELECT MAX(t.a), min(b), LAST(c), -MAX(d), MAX(e + 1), SUM(f) FROM t"),
            (V{"a", "b", "c", "-MAX([d])", "MAX([e] + (1))", "SUM([f])"}));
}

TEST(ResultColumnNames, TakenNamesGetACounterWithinFortyCharacters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(NamesOf(u"SELECT a + 1, a + 1 FROM t"), (V{"[a] + (1)", "[a] + (1)_1"}));
  // A is taken because names compare as identifiers, and a_1 and a_2 are already taken before it,
  // so it gets A_3.
  EXPECT_EQ(NamesOf(u"SELECT a, a AS a_1, a, A FROM t"), (V{"a", "a_1", "a_2", "A_3"}));

  const std::u16string longName = u"abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40
  const std::vector<std::string> names =
      NamesOf(u"SELECT " + longName + u"xyz, " + longName + u" FROM t");
  // At 43 characters a base column name is kept whole, because the first element needs no counter.
  EXPECT_EQ(names[0], kx::ToUtf8(longName) + "xyz");  // a base column keeps its name
  EXPECT_EQ(names[1], kx::ToUtf8(longName));

  const std::u16string sum = u"SUM(" + longName + u")";
  const std::vector<std::string> texts = NamesOf(u"SELECT " + sum + u", " + sum + u" FROM t");
  EXPECT_EQ(texts[0], "SUM([abcdefghijklmnopqrstuvwxyz012345678");
  // The 40-character text loses two more characters so that _1 still fits within
  // kSqlResultNameLength.
  EXPECT_EQ(texts[1], "SUM([abcdefghijklmnopqrstuvwxyz0123456_1");
  EXPECT_EQ(texts[1].size(), kSqlResultNameLength);
}

}  // namespace
}  // namespace vdb
