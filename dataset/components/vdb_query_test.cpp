/*
 * Tests TVdbQuery against the fixture's engine database: each test fills tables such as Recept,
 * makes queries through MakeQuery, opens or runs them and checks their rows, field definitions,
 * parameters, preparation state and error messages. QueryTest owns every query it makes and closes
 * them when the test ends. Rows reads a whole answer as text lines. Tests that need engine
 * features the engine may lack first try a bare statement through EngineRuns and skip when it
 * fails.
 */
#include "dataset/components/vdb_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "dataset/components/components_test_support.h"
#include "dataset/components/velmora_errors.h"
#include "platform/data/data_source.h"
#include "platform/data/date_time.h"

namespace kx::dataset {
namespace {

using data::TFieldValue;
using testing::ComponentsFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MessageOf;
using ::testing::StartsWith;

// Groups the recipes by food type; rows with an empty type are left out. The query names the count
// field "COUNT([ETELTIP])", and the lines reach the statement joined with CR LF.
const std::vector<std::u16string> kFoodTypeCount = {u"SELECT ETELTIP,  COUNT(ETELTIP)",
                                                    u"FROM Recept", u"WHERE ETELTIP <> ''",
                                                    u"GROUP BY ETELTIP"};

class QueryTest : public ComponentsFixture {
 protected:
  // Every query is named Query1, so error messages start with "Query1: ". The unique_ptr keeps the
  // query's address fixed while FQueries grows, so the returned reference stays valid.
  TVdbQuery& MakeQuery(const std::vector<std::u16string>& lines) {
    auto query = std::make_unique<TVdbQuery>();
    query->SetName(u"Query1");
    query->SetDatabaseName(u"VdbDatabase1");
    query->SetSQL(lines);
    FQueries.push_back(std::move(query));
    return *FQueries.back();
  }
  // Closes the newest queries first, so a query that takes its parameters from an older one is
  // closed before that one (other before query in the data-source test).
  ~QueryTest() override {
    for (auto it = FQueries.rbegin(); it != FQueries.rend(); ++it) (*it)->Close();
  }

  // Adds one record per pair, setting NEV and ETELTIP. An empty list only opens the table.
  TVdbTable& Recipes(std::initializer_list<std::pair<const char16_t*, const char16_t*>> recipes) {
    TVdbTable& table = OpenTable(u"Recept", u"NEV");
    for (const auto& [name, foodType] : recipes) {
      AddRecord(table, {{u"NEV", name}, {u"ETELTIP", foodType}});
    }
    return table;
  }

  // Each row of an open query as its fields' texts joined by "=".
  static std::vector<std::u16string> Rows(TVdbQuery& query) {
    std::vector<std::u16string> rows;
    // Starts from First, so every call reads the whole current answer, including one reopened
    // after its data source moved.
    for (query.First(); !query.Eof(); query.Next()) {
      std::u16string row;
      for (int i = 0; i < query.FieldCount(); ++i) {
        // The separator goes only between fields: two fields give "Főétel=2", one field gives just
        // its text.
        row += (i > 0 ? u"=" : u"") + query.Fields()[i].AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Whether the engine lets a cursor read the answer of a plain SELECT (a live result set),
  // or prepares a data change yet. The tests of what needs them wait for it.
  bool EngineReadsLiveResults() { return EngineRuns(u"SELECT NEV FROM Recept", true); }
  // The WHERE matches no recipe, and the statement is only prepared, never run, so the probe
  // changes nothing.
  bool EngineRunsUpdates() {
    return EngineRuns(u"UPDATE Recept SET ELKIDO = 1 WHERE NEV = ''", false);
  }
  // Like the UPDATE probe, this is only prepared, so Config gets no row.
  bool EngineRunsInserts() { return EngineRuns(u"INSERT INTO Config (A) VALUES ('x')", false); }

  std::vector<std::unique_ptr<TVdbQuery>> FQueries;

 private:
  // Works on a raw statement in the database's session, outside any TVdbQuery. The statement is
  // unprepared and deleted on every path, so the probe leaves nothing behind.
  bool EngineRuns(std::u16string_view text, bool readsAnswer) {
    FDatabase.Open();
    const int32_t statement = vdb::VdbSessCreateStatement(FDatabase.Handle());
    bool runs =
        vdb::VdbStmtSetSqlText(statement, text) == 0 && vdb::VdbStmtPrepare(statement, 2) == 0;
    if (runs && readsAnswer) {
      const int32_t answer =
          vdb::VdbStmtExecute(statement) >= 0 ? vdb::VdbStmtCreateResultTableHdl(statement) : -1;
      runs = answer > 0;
      if (answer > 0) vdb::VdbTableDelete(answer);
    }
    vdb::VdbStmtUnprepare(statement);
    vdb::VdbStmtDelete(statement);
    return runs;
  }
};

TEST_F(QueryTest, AGroupedCountIsReadInHungarianOrderAndRunsAgainOnEveryOpening) {
  TVdbTable& recipes = Recipes({{u"Tökfőzelék", u"Főzelék"},
                                {u"Rakott krumpli", u"Főétel"},
                                {u"Gulyásleves", u"Leves"},
                                {u"Pörkölt", u"Főétel"},
                                {u"Kenyér", u""}});
  TVdbQuery& query = MakeQuery(kFoodTypeCount);
  // With RequestLive off the cursor is static, which is why CanModify is false below.
  query.SetRequestLive(false);
  query.Open();
  // Opened without Prepare: the answer stays readable to its last row.
  EXPECT_THAT(Rows(query), ElementsAre(u"Főétel=2", u"Főzelék=1", u"Leves=1"));
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_EQ(query.RowsAffected(), 0);
  ASSERT_EQ(query.FieldDefs().Count(), 2);
  EXPECT_EQ(query.FieldDefs()[0].Name(), u"ETELTIP");
  EXPECT_EQ(query.FieldDefs()[0].DataType(), data::ftWideString);
  EXPECT_EQ(query.FieldDefs()[0].Size(), 20);
  EXPECT_FALSE(query.FieldDefs()[0].Required());
  EXPECT_EQ(query.FieldDefs()[1].Name(), u"COUNT([ETELTIP])");
  EXPECT_EQ(query.FieldDefs()[1].DataType(), data::ftInteger);
  EXPECT_TRUE(query.FieldDefs()[1].Required());
  // After Rows the cursor is still on the last row, Leves, whose count is 1.
  EXPECT_EQ(query.FieldByName(u"COUNT([ETELTIP])").AsInteger(), 1);

  EXPECT_FALSE(query.CanModify());
  EXPECT_THAT(MessageOf([&] { query.Edit(); }), HasSubstr("Cannot modify a read-only dataset"));

  // The same text leaves the query open.
  query.SetSQL(kFoodTypeCount);
  EXPECT_TRUE(query.Active());

  query.Close();
  // The query was opened without Prepare, so Close deletes its statement and the handle goes back
  // to 0.
  EXPECT_EQ(query.StmtHandle(), 0);
  EXPECT_FALSE(query.Prepared());
  // The added row shows up because every Open runs the statement again rather than reusing the old
  // answer.
  AddRecord(recipes, {{u"NEV", u"Zserbó"}, {u"ETELTIP", u"Sütemény"}});
  query.Open();
  EXPECT_THAT(Rows(query), ElementsAre(u"Főétel=2", u"Főzelék=1", u"Leves=1", u"Sütemény=1"));

  // Another text closes it.
  query.SetSQLW(u"SELECT COUNT(*) FROM Recept");
  EXPECT_FALSE(query.Active());
  EXPECT_THAT(query.SQL(), ElementsAre(u"SELECT COUNT(*) FROM Recept"));
}

TEST_F(QueryTest, AGroupedCountOverAnEmptyTableHasNoRows) {
  Recipes({});
  TVdbQuery& query = MakeQuery(kFoodTypeCount);
  query.Open();
  EXPECT_TRUE(query.Active());
  // An empty answer is open but sits at Eof at once.
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_TRUE(query.Eof());
}

TEST_F(QueryTest, AnExplicitlyPreparedStatementRunsManyTimesUntilUnprepared) {
  Recipes({{u"Gulyásleves", u"Leves"}, {u"Pörkölt", u"Főétel"}});
  TVdbQuery& query =
      MakeQuery({u"SELECT DISTINCT NEV FROM Recept", u"WHERE ETELTIP = :tipus ORDER BY NEV"});
  ASSERT_EQ(query.Params().Count(), 1);
  // The parameter becomes "?" in Text, and the two lines are joined with CR LF.
  EXPECT_EQ(query.Text(), u"SELECT DISTINCT NEV FROM Recept\r\nWHERE ETELTIP = ? ORDER BY NEV");
  // The upper-case name finds ":tipus", so ParamByName does not care about case.
  query.ParamByName(u"TIPUS").Value = std::u16string(u"Leves");
  query.Prepare();
  const int32_t statement = query.StmtHandle();
  EXPECT_GT(statement, 0);
  // ExecSQL runs the prepared SELECT without reading its answer: RowsAffected is 0 and the query
  // stays prepared because Prepare came first.
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 0);
  EXPECT_TRUE(query.Prepared());
  query.Open();
  EXPECT_THAT(Rows(query), ElementsAre(u"Gulyásleves"));
  EXPECT_THAT(MessageOf([&] { query.Prepare(); }), HasSubstr("on an open dataset"));
  query.Close();
  // Close deletes the statement even after an explicit Prepare, so Prepare must be called again
  // before each opening that should reuse it.
  EXPECT_FALSE(query.Prepared());

  // A value keeps its place while the text changes around its name.
  query.SetSQL({u"SELECT DISTINCT NEV FROM Recept WHERE ETELTIP <> :tipus"});
  EXPECT_EQ(query.ParamByName(u"tipus").Value, TFieldValue(std::u16string(u"Leves")));
  query.Prepare();
  query.Open();
  EXPECT_THAT(Rows(query), ElementsAre(u"Pörkölt"));
  query.Close();

  // Disconnecting the database unprepares a prepared query.
  query.Prepare();
  FDatabase.Close();
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(query.StmtHandle(), 0);
  // Closing the database deletes the statement, so the engine no longer knows the old handle.
  EXPECT_EQ(vdb::VdbStmtIsPrepared(statement), vdb::vsInvalidStatementHandle);
}

TEST_F(QueryTest, AMisspeltKeywordOnTheSecondLineNamesItsRowColumnAndText) {
  Recipes({});
  TVdbQuery& query = MakeQuery({u"SELECT NEV, ETELTIP", u"FORM Recept"});
  // All three entry points prepare the text, so each one must raise the same located error.
  for (const auto& run : std::vector<std::function<void()>>{
           [&] { query.Open(); }, [&] { query.ExecSQL(); }, [&] { query.Prepare(); }}) {
    try {
      run();
      ADD_FAILURE() << "raised nothing";
    } catch (const EVelmoraSQLError& error) {
      EXPECT_EQ(ToUtf8(error.Message()),
                "The SQL command has an error at row 2, column 6: \r\nFORM R\r\n\"FROM\" expected "
                "but \"Recept\" found.");
      EXPECT_EQ(error.ErrorRow(), 2);
      EXPECT_EQ(error.ErrorCol(), 6);
      EXPECT_EQ(error.VdbError(), -59);
      EXPECT_EQ(error.Reason(), 56);
    }
    // After every failure the query stays closed and has no statement.
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.StmtHandle(), 0);
  }
}

TEST_F(QueryTest, TextsThatCannotRunRaiseWithTheirContext) {
  Recipes({});
  TVdbQuery& query = MakeQuery({});
  for (const auto& run : std::vector<std::function<void()>>{
           [&] { query.Open(); }, [&] { query.ExecSQL(); }, [&] { query.Prepare(); }}) {
    // An empty text is refused before anything reaches the engine, with the component's name in
    // front.
    EXPECT_EQ(MessageOf(run), "Query1: The SQL statement contains no text");
  }
  query.SetSQL({u"SELECT * FROM Nincs"});
  EXPECT_THAT(MessageOf<EVelmoraError>([&] { query.Open(); }),
              StartsWith("Preparing SQL statement: SQL command could not be prepared."));
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.StmtHandle(), 0);

  query.SetSQL({u"SELECT DISTINCT NEV FROM Recept WHERE ELKIDO = :perc"});
  // An integer parameter given text that is not a number fails while binding; the message names
  // both the parameter and the value.
  query.ParamByName(u"perc").DataType = data::ftInteger;
  query.ParamByName(u"perc").Value = std::u16string(u"negyven");
  EXPECT_THAT(MessageOf<EVelmoraError>([&] { query.Open(); }),
              StartsWith("Cannot set parameter \"perc\" to \"negyven\""));
  query.ParamByName(u"perc").Value = data::TBytes{1, 2};
  // A byte value on an integer parameter has no binding, and the failed ExecSQL leaves the query
  // unprepared.
  EXPECT_EQ(MessageOf([&] { query.ExecSQL(); }), "Query1: Unknown SQL parameter type.");
  EXPECT_FALSE(query.Prepared());
}

// Each kind of parameter reaches the statement with its exact value: the record holding
// it is found, and a record differing from it is not.
TEST_F(QueryTest, ParametersOfEveryKindReachTheStatement) {
  data::TDateTime day;
  data::TDateTime time;
  ASSERT_TRUE(data::TryEncodeDate(2024, 2, 29, day));
  ASSERT_TRUE(data::TryEncodeTime(13, 45, 10, 0, time));
  const data::TDateTime moment = data::CombineDateTime(day, time);
  const data::TDateTime otherMoment = data::CombineDateTime(day, data::TDateTime{0.25});
  const std::u16string guid = u"{0F8FAD5B-D9CB-469F-A165-70867728950E}";
  TVdbTable& kinds = OpenTable(u"Tipusok");
  kinds.Append();
  kinds.FieldByName(u"ANSI").SetAsString(u"Főzelék");
  kinds.FieldByName(u"KICSI").SetAsInteger(-12);
  kinds.FieldByName(u"BAJT").SetAsInteger(200);
  kinds.FieldByName(u"LOGIKAI").SetAsBoolean(true);
  kinds.FieldByName(u"DATUM").SetAsDateTime(day);
  kinds.FieldByName(u"IDO").SetAsDateTime(time);
  kinds.FieldByName(u"PILLANAT").SetAsDateTime(moment);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the case that expects 1 and the
  // case for the value one lower both fail if the value goes through floating point.
  kinds.FieldByName(u"NAGY").SetAsLargeInt(9007199254740993);
  kinds.FieldByName(u"AZON").SetAsString(guid);
  kinds.Post();
  AddRecord(OpenTable(u"Recept"), {{u"NEV", u"Tökfőzelék"}, {u"ELKIDO", u"45"}});
  TVdbTable& ingredients = OpenTable(u"Recept_hv");
  ingredients.Append();
  ingredients.FieldByName(u"NEV").SetAsString(u"Tökfőzelék");
  ingredients.FieldByName(u"HV_MENNY").SetAsFloat(1.25);
  ingredients.Post();

  struct Case {
    const char16_t* condition;
    data::TFieldType kind;
    TFieldValue value;
    TFieldValue other;
  };
  const Case cases[] = {
      {u"ANSI = :p FROM Tipusok", data::ftString, std::u16string(u"Főzelék"),
       std::u16string(u"Fozelek")},
      {u"NEV = :p FROM Recept", data::ftWideString, std::u16string(u"Tökfőzelék"),
       std::u16string(u"Tökfőzelé")},
      {u"KICSI = :p FROM Tipusok", data::ftSmallint, int64_t{-12}, int64_t{12}},
      {u"BAJT = :p FROM Tipusok", data::ftByte, int64_t{200}, int64_t{201}},
      {u"ELKIDO = :p FROM Recept", data::ftInteger, int64_t{45}, int64_t{46}},
      {u"NAGY = :p FROM Tipusok", data::ftLargeint, int64_t{9007199254740993},
       int64_t{9007199254740992}},
      {u"HV_MENNY = :p FROM Recept_hv", data::ftFloat, 1.25, 1.5},
      {u"LOGIKAI = :p FROM Tipusok", data::ftBoolean, true, false},
      {u"DATUM = :p FROM Tipusok", data::ftDate, day, data::TDateTime{day.Value + 1}},
      {u"IDO = :p FROM Tipusok", data::ftTime, time, data::TDateTime{0.25}},
      {u"PILLANAT = :p FROM Tipusok", data::ftDateTime, moment, otherMoment},
      {u"AZON = :p FROM Tipusok", data::ftGuid, guid, std::u16string(guid).replace(1, 1, u"1")},
      // Without a kind the value's own decides.
      {u"KICSI = :p FROM Tipusok", data::ftUnknown, int64_t{-12}, int64_t{12}},
      {u"NEV = :p FROM Recept", data::ftUnknown, std::u16string(u"Tökfőzelék"),
       std::u16string(u"45")},
      {u"NAGY = :p FROM Tipusok", data::ftUnknown, TFieldValue{}, int64_t{0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.condition));
    const std::u16string condition(c.condition);
    const size_t from = condition.find(u" FROM ");
    // For example "KICSI = :p FROM Tipusok" becomes "SELECT COUNT(*) FROM Tipusok WHERE KICSI =
    // :p".
    TVdbQuery& query = MakeQuery(
        {u"SELECT COUNT(*)" + condition.substr(from) + u" WHERE " + condition.substr(0, from)});
    data::TParam& param = query.ParamByName(u"p");
    param.DataType = c.kind;
    // The value must find exactly one record and the other value none. Each Open prepares again
    // with the new value, because Close deleted the statement.
    for (const auto& [value, count] : {std::pair{c.value, 1}, std::pair{c.other, 0}}) {
      param.Value = value;
      query.Open();
      EXPECT_EQ(query.Fields()[0].AsInteger(), data::IsNullValue(value) ? 0 : count);
      query.Close();
    }
  }
}

// A text parameter of no declared size takes a value longer than the one it was prepared
// with, whole.
TEST_F(QueryTest, ALongerTextGivenAfterPreparingIsNotCut) {
  Recipes({{u"Rakott krumpli", u"Főétel"}, {u"Rakott", u"Főétel"}});
  TVdbQuery& query = MakeQuery({u"SELECT DISTINCT NEV FROM Recept WHERE NEV = :nev"});
  data::TParam& name = query.ParamByName(u"nev");
  name.DataType = data::ftString;
  // Prepared with a three-character value: a length taken from that value would cut the later
  // value. The "Rakott" record shows that only the whole text matches.
  name.Value = std::u16string(u"Rak");
  query.Prepare();
  name.Value = std::u16string(u"Rakott krumpli");
  query.Open();
  EXPECT_THAT(Rows(query), ElementsAre(u"Rakott krumpli"));
}

// The parameters of a data source's dataset's fields: the query runs again as it moves.
TEST_F(QueryTest, ParametersFollowTheCurrentRecordOfTheirDataSource) {
  TVdbTable& recipes = Recipes({{u"Gulyásleves", u"Leves"}, {u"Pörkölt", u"Főétel"}});
  TVdbTable& ingredients = OpenTable(u"Recept_hv");
  AddRecord(ingredients, {{u"NEV", u"Gulyásleves"}, {u"HV_NEV", u"Burgonya"}});
  AddRecord(ingredients, {{u"NEV", u"Gulyásleves"}, {u"HV_NEV", u"Marhahús"}});
  AddRecord(ingredients, {{u"NEV", u"Pörkölt"}, {u"HV_NEV", u"Sertéshús"}});
  data::TDataSource source(&recipes);
  TVdbQuery& query =
      MakeQuery({u"SELECT DISTINCT HV_NEV FROM Recept_hv WHERE NEV = :NEV ORDER BY HV_NEV"});
  // The :NEV parameter takes its value from the NEV field of the current recipe.
  query.SetDataSource(&source);
  recipes.First();
  query.Open();
  EXPECT_THAT(Rows(query), ElementsAre(u"Burgonya", u"Marhahús"));
  recipes.Next();
  // Moving to Pörkölt reran the query, so Rows reads the new answer.
  EXPECT_THAT(Rows(query), ElementsAre(u"Sertéshús"));

  data::TDataSource own(&query);
  // The query already takes its values from recipes, so recipes following the query would close a
  // loop.
  EXPECT_THAT(MessageOf([&] { recipes.SetMasterSource(&own); }),
              HasSubstr("Circular datalinks are not allowed"));
  TVdbQuery& other = MakeQuery({u"SELECT COUNT(*) FROM Recept"});
  other.SetDataSource(&own);
  data::TDataSource second(&other);
  // The loop here runs through two links: other follows query, and query would follow other.
  EXPECT_THAT(MessageOf([&] { query.SetDataSource(&second); }),
              HasSubstr("Circular datalinks are not allowed"));
}

// ---- What waits for the engine -------------------------------------------------------------

// A statement that changes data is refused by Open before it runs, so nothing is changed
// by the failed call, and runs with ExecSQL.
TEST_F(QueryTest, AnUpdateIsRefusedByOpenBeforeItRunsAndRunsWithExecSql) {
  TVdbTable& recipes = Recipes({{u"Gulyásleves", u"Leves"}, {u"Pörkölt", u"Főétel"}});
  // The table is set up before the probe, so the probe's UPDATE finds the Recept table.
  if (!EngineRunsUpdates()) GTEST_SKIP() << "the engine does not run UPDATE statements yet";
  const std::u16string update = u"UPDATE Recept SET ETELTIP = 'Egytál' WHERE ETELTIP = 'Leves'";
  TVdbQuery& query = MakeQuery({update});
  // Open fails with the statement's text before running it, so the check below finds Leves
  // unchanged.
  EXPECT_EQ(MessageOf<ENoResultSet>([&] { query.Open(); }), ToUtf8(update));
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.StmtHandle(), 0);
  recipes.Refresh();
  EXPECT_THAT(Values(recipes, u"ETELTIP"), ElementsAre(u"Leves", u"Főétel"));
  query.ExecSQL();
  // Only Gulyásleves had the type Leves, so one row was touched.
  EXPECT_EQ(query.RowsAffected(), 1);
  recipes.Refresh();
  EXPECT_THAT(Values(recipes, u"ETELTIP"), ElementsAre(u"Egytál", u"Főétel"));
}

// A blob parameter arrives byte for byte.
TEST_F(QueryTest, ABlobParameterIsStoredByteForByte) {
  TVdbTable& kinds = OpenTable(u"Tipusok");
  if (!EngineRunsInserts()) GTEST_SKIP() << "the engine does not run INSERT statements yet";
  TVdbQuery& query = MakeQuery({u"INSERT INTO Tipusok (BINARIS) VALUES (:b)"});
  // The zero bytes and 0xFF mean a value read as text, or cut at a zero byte, would not match.
  const data::TBytes bytes = {0, 1, 0xFF, 0, 'x'};
  query.ParamByName(u"b").DataType = data::ftBlob;
  query.ParamByName(u"b").Value = bytes;
  query.ExecSQL();
  kinds.Refresh();
  kinds.First();
  EXPECT_EQ(kinds.FieldByName(u"BINARIS").Value(), TFieldValue(bytes));
}

// A plain SELECT answers in a live result set: read to its end without Prepare, and, when
// live, editing its table.
TEST_F(QueryTest, ALiveSingleTableQueryEditsItsTableAndAReadOnlyOneRefuses) {
  TVdbTable& recipes = Recipes({{u"Gulyásleves", u"Leves"}, {u"Pörkölt", u"Főétel"}});
  if (!EngineReadsLiveResults()) {
    GTEST_SKIP() << "cursors do not read the live result set of a plain SELECT yet";
  }
  TVdbQuery& query = MakeQuery({u"SELECT NEV, ETELTIP FROM Recept ORDER BY NEV"});
  query.Open();
  EXPECT_THAT(Rows(query), ElementsAre(u"Gulyásleves=Leves", u"Pörkölt=Főétel"));
  // RequestLive is on by default, so a plain single-table SELECT can be edited.
  ASSERT_TRUE(query.CanModify());
  query.First();
  query.Edit();
  query.FieldByName(u"ETELTIP").SetAsString(u"Egytál");
  query.Post();
  query.Close();
  recipes.Refresh();
  EXPECT_THAT(Values(recipes, u"ETELTIP"), ElementsAre(u"Egytál", u"Főétel"));

  // The query is closed, so it may switch to a static cursor; the new text read below shows that
  // the earlier edit was stored.
  query.SetRequestLive(false);
  query.Open();
  EXPECT_THAT(Rows(query), ElementsAre(u"Gulyásleves=Egytál", u"Pörkölt=Főétel"));
  EXPECT_FALSE(query.CanModify());
  EXPECT_THAT(MessageOf([&] { query.Edit(); }), HasSubstr("Cannot modify a read-only dataset"));
}

}  // namespace
}  // namespace kx::dataset
