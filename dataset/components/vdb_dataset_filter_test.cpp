// Filters passed to the cursor, and searches by condition.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset/components/components_test_support.h"
#include "dataset/components/vdb_table.h"
#include "dataset/components/velmora_errors.h"
#include "engine/catalog/session.h"
#include "query/execution/query_layer_services.h"

namespace kx::dataset {
namespace {

using testing::ComponentsFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Wraps a literal in the text alternative, so expected values compare equal to the text the
// dataset returns.
data::TFieldValue Text(const char16_t* text) {
  return data::TFieldValue{std::u16string(text)};
}

// The query layer's services, counting the conditions compiled through them.
class TCountingServices : public vdb::TVdbQueryServices {
 public:
  // Counts each condition compiled and forwards it to the query layer's singleton, so filters
  // still work while the counter is installed.
  std::unique_ptr<vdb::TVdbContextCondition> CreateCondition(
      std::u16string_view source, vdb::TVdbExpressionSyntax syntax,
      vdb::TVdbAccessorSet& context) override {
    ++Conditions;
    return vdb::TVdbQueryLayerServices::Instance().CreateCondition(source, syntax, context);
  }
  // Calculations and the link executor are forwarded without counting.
  std::unique_ptr<vdb::TVdbContextCalculation> CreateCalculation(
      std::u16string_view source, vdb::TVdbExpressionSyntax syntax,
      vdb::TVdbAccessorSet& context) override {
    return vdb::TVdbQueryLayerServices::Instance().CreateCalculation(source, syntax, context);
  }
  vdb::TVdbLinkExecutor* LinkExecutor() override {
    return vdb::TVdbQueryLayerServices::Instance().LinkExecutor();
  }
  int Conditions = 0;
};

class FilterTest : public ComponentsFixture {
 protected:
  // Six rows: three use Hús, and Zserbó has an empty ELKIDO, which the Locate test finds as null.
  // One name holds single quotes to test quote doubling. The expected lists show records coming
  // back in NEV order, not insertion order.
  TVdbTable& Recipes() {
    TVdbTable& table = OpenTable(u"Recept", u"NEV");
    struct Row {
      const char16_t* name;
      const char16_t* type;
      const char16_t* ingredient;
      const char16_t* time;
    } rows[] = {{u"Gulyásleves", u"Leves", u"Hús", u"150"},
                {u"Lecsó", u"Főétel", u"Paprika", u"40"},
                {u"Halászlé", u"Leves", u"Hal", u"90"},
                {u"Zserbó", u"Sütemény", u"Dió", u""},
                {u"Marhapörkölt", u"Főétel", u"Hús", u"120"},
                {u"Nagyi 'titkos' fasírtja", u"Főétel", u"Hús", u"50"}};
    for (const Row& row : rows) {
      AddRecord(table, {{u"NEV", row.name},
                        {u"ETELTIP", row.type},
                        {u"JALAPA", row.ingredient},
                        {u"ELKIDO", row.time}});
    }
    return table;
  }
  // The session of the fixture's database, whose query services the counting test swaps.
  vdb::TVdbServices& Services() {
    auto* session = dynamic_cast<vdb::TVdbLocalSession*>(
        vdb::TSessionList::Instance().GetSession(FDatabase.Handle()));
    return session->Services();
  }
};

TEST_F(FilterTest, TheFilterWindowsConditionsRestrictTheRecordsAndTheirCount) {
  TVdbTable& table = Recipes();
  // In the third case Lecsó matches because Paprika sorts at or after Hús. In the fourth, only
  // Lecsó is not Hús and has a type before Leves. The empty condition leaves the cursor filter
  // off, so all six show.
  struct Case {
    const char16_t* condition;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"JALAPA='Hús'", {u"Gulyásleves", u"Marhapörkölt", u"Nagyi 'titkos' fasírtja"}},
      {u"ETELTIP='Leves'", {u"Gulyásleves", u"Halászlé"}},
      {u"JALAPA>='Hús' and ETELTIP='Főétel'",
       {u"Lecsó", u"Marhapörkölt", u"Nagyi 'titkos' fasírtja"}},
      {u"JALAPA<>'Hús' and ETELTIP<'Leves'", {u"Lecsó"}},
      {u"ETELTIP=''", {}},
      {u"",
       {u"Gulyásleves", u"Halászlé", u"Lecsó", u"Marhapörkölt", u"Nagyi 'titkos' fasírtja",
        u"Zserbó"}},
  };
  // Filtering is on from the start, so each SetFilter below is passed at once and the count
  // follows it.
  table.SetFiltered(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.condition));
    table.SetFilter(c.condition);
    EXPECT_EQ(Values(table, u"NEV"), c.names);
    EXPECT_EQ(table.RecordCount(), static_cast<int>(c.names.size()));
  }
  // Quotes doubled inside the condition literal match the name that contains single quotes.
  table.SetFilter(u"NEV='Nagyi ''titkos'' fasírtja'");
  EXPECT_EQ(table.RecordCount(), 1);
  table.SetFiltered(false);
  // Switching filtering off shows all six records again.
  EXPECT_EQ(table.RecordCount(), 6);
}

TEST_F(FilterTest, AnInvalidConditionIsReportedOnlyWhenFilteringIsSwitchedOn) {
  TVdbTable& table = Recipes();
  // The table is not filtered, so the invalid condition is only stored and the count is still 6.
  table.SetFilter(u"JALAPA=='Hús'");
  EXPECT_EQ(table.RecordCount(), 6);
  try {
    // Switching filtering on passes the stored condition, which the engine rejects.
    table.SetFiltered(true);
    FAIL() << "an invalid condition was taken";
  } catch (const EVelmoraExpressionError& e) {
    EXPECT_THAT(ToUtf8(e.Message()), HasSubstr("Setting filter: Invalid expression. "));
    EXPECT_EQ(e.Expression(), u"JALAPA=='Hús'");
    EXPECT_FALSE(e.ErrorReason().empty());
    EXPECT_EQ(e.VdbError(), -7);
  }
  // The base Filtered flag is set only after a successful pass, so filtering stays off.
  EXPECT_FALSE(table.Filtered());
  EXPECT_EQ(table.RecordCount(), 6);
  // While filtered, a condition is passed at once.
  table.SetFilter(u"JALAPA='Hús'");
  table.SetFiltered(true);
  // While filtered, SetFilter passes the condition at once, so the error comes from SetFilter
  // itself.
  EXPECT_THROW(table.SetFilter(u"NEV ="), EVelmoraExpressionError);
}

TEST_F(FilterTest, SwitchingFilteringOffAndOnDoesNotPassTheConditionAgain) {
  TCountingServices counting;
  TVdbTable& table = Recipes();
  // Installed after the rows are added, so only conditions passed from here on are counted.
  Services().SetQueryServices(&counting);
  table.SetFilter(u"JALAPA='Hús'");
  table.SetFiltered(true);
  const int passed = counting.Conditions;
  EXPECT_GT(passed, 0);
  table.SetFiltered(false);
  table.SetFiltered(true);
  // FFilterUpdated stayed true while filtering was off, so switching it on again compiles nothing
  // new.
  EXPECT_EQ(counting.Conditions, passed);
  EXPECT_EQ(table.RecordCount(), 3);
  // A closed table passes its condition when it opens.
  table.Close();
  table.Open();
  EXPECT_EQ(table.RecordCount(), 3);
  table.Close();
  // Restores the query layer's singleton, so later tests do not reach this local counter after it
  // is destroyed.
  Services().SetQueryServices(&vdb::TVdbQueryLayerServices::Instance());
}

TEST_F(FilterTest, FilterOptionsDecideWhetherATrailingStarMatchesAnyEnding) {
  TVdbTable& table = Recipes();
  // With default options the partial-match flag is in the mode word, so a trailing star matches
  // any ending.
  table.SetFilter(u"NEV='M*'");
  table.SetFiltered(true);
  EXPECT_THAT(Values(table, u"NEV"), ElementsAre(u"Marhapörkölt"));
  table.SetFilterOptions(data::foNoPartialCompare);
  // foNoPartialCompare drops that flag. SetFilterOptions passes the condition again at once, and
  // no name is literally M*.
  EXPECT_EQ(table.RecordCount(), 0);
  // The columns' Hungarian collation ignores case whatever the options say.
  table.SetFilterOptions(data::foCaseInsensitive);
  table.SetFilter(u"JALAPA='hús'");
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(FilterTest, LocateAndLookupSearchByCondition) {
  TVdbTable& table = Recipes();
  table.First();
  // Both Marhapörkölt and the Nagyi row match, and Marhapörkölt comes first in NEV order.
  EXPECT_TRUE(table.Locate(u"ETELTIP;JALAPA", {Text(u"Főétel"), Text(u"Hús")}, 0));
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Marhapörkölt");
  // A text column with loPartialKey gives a like pattern with the inner quote doubled.
  // loCaseInsensitive adds 16 to the mode word, so the lower-case prefix matches.
  EXPECT_TRUE(
      table.Locate(u"NEV", {Text(u"nagyi 'TIT")}, data::loCaseInsensitive | data::loPartialKey));
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Nagyi 'titkos' fasírtja");
  // A null key becomes an is-null condition, which matches Zserbó's empty ELKIDO.
  EXPECT_TRUE(table.Locate(u"ELKIDO", {data::TFieldValue{}}, 0));
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Zserbó");
  // No row has 41, so the search fails and the current record stays Zserbó.
  EXPECT_FALSE(table.Locate(u"ELKIDO", {data::TFieldValue{int64_t{41}}}, 0));
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Zserbó");

  const std::vector<data::TFieldValue> found =
      table.Lookup(u"ELKIDO", {data::TFieldValue{int64_t{90}}}, u"NEV;ETELTIP");
  EXPECT_EQ(found, (std::vector<data::TFieldValue>{Text(u"Halászlé"), Text(u"Leves")}));
  // A failed lookup gives an empty vector, and neither lookup moved the dataset off Zserbó.
  EXPECT_TRUE(table.Lookup(u"NEV", {Text(u"Nincs")}, u"NEV").empty());
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Zserbó");
  // Zserbó is last in NEV order, so Eof here shows the dataset's position was put back after
  // Lookup moved the cursor.
  table.Next();  // the window and the cursor still agree
  EXPECT_TRUE(table.Eof());
}

TEST_F(FilterTest, LiteralsFollowTheColumnType) {
  data::TDateTime date, time;
  // The date and time are encoded separately and combined for the date-time case.
  ASSERT_TRUE(data::TryEncodeDate(2010, 12, 31, date));
  ASSERT_TRUE(data::TryEncodeTime(14, 30, 5, 120, time));
  struct Case {
    data::TFieldValue value;
    int16_t type;
    int precision;
    const char16_t* literal;
  } cases[] = {
      {Text(u"Nagyi 'titkos'"), vdb::dtWideString, 0, u"'Nagyi ''titkos'''"},
      {data::TFieldValue{2.5}, vdb::dtFloat, 2, u"2.5"},
      {data::TFieldValue{true}, vdb::dtBoolean, 0, u"true"},
      {data::TFieldValue{date}, vdb::dtDate, 0, u"31.12.2010"},
      {data::TFieldValue{time}, vdb::dtTime, 2, u"14:30"},
      {data::TFieldValue{time}, vdb::dtTime, 4, u"14:30:05.120"},
      {data::TFieldValue{data::CombineDateTime(date, time)}, vdb::dtDateTime, 0,
       u"31.12.2010_14:30:05.120"},
      {data::TFieldValue{int64_t{-42}}, vdb::dtInteger, 0, u"-42"},
  };
  // Each case is traced through ConditionLiteral. Time precision 2 keeps the first 5 characters
  // (14:30) and precision 4 keeps all 12; the integer column falls to the plain-text default.
  for (const Case& c : cases) {
    std::u16string literal;
    EXPECT_TRUE(TVdbDataSet::ConditionLiteral(c.value, c.type, c.precision, literal));
    EXPECT_EQ(literal, c.literal);
  }
}

}  // namespace
}  // namespace kx::dataset
