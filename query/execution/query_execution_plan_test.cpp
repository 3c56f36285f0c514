#include "query/execution/query_execution_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/cursor_test_support.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "query/binding/sql_condition.h"
#include "query/execution/link_executor.h"
#include "storage/errors/engine_error.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;
using Rows = std::vector<std::pair<int32_t, int32_t>>;

// Recept: 1 NEV. Hozzavalo (with an index on NEV) and Hozzavalo2 (without): 1 NEV, 2 HV_NEV.
constexpr int kNev = 1;
constexpr int kHvNev = 2;

class PlanTest : public ::testing::Test {
 protected:
  PlanTest() : FSession(FManager), FContext(FSession.Catalog()) {
    FSession.Initialize(1);
    EXPECT_EQ(FSession.OpenDb(FDir.Dir16(), {}), 0);
    FRecept = Create(u"Recept", {Text(u"NEV")}, {{u"NEV", u"NEV"}});
    for (const char16_t* name :
         std::initializer_list<const char16_t*>{u"Gulyás", u"Lecsó", u"Rétes", nullptr}) {
      Append(FRecept, {name});
    }
    for (const char16_t* table : {u"Hozzavalo", u"Hozzavalo2"}) {
      const bool indexed = table == std::u16string_view(u"Hozzavalo");
      const int slot = Create(table, {Text(u"NEV"), Text(u"HV_NEV")},
                              indexed ? std::vector<TVdbIndexRequest>{{u"NEV", u"NEV"}}
                                      : std::vector<TVdbIndexRequest>{});
      // Records: 1 Lecsó, 2 Gulyás, 3 lecsó (letter case differs), 4 Lecsó, 5 without a name.
      for (const char16_t* name : std::initializer_list<const char16_t*>{
               u"Lecsó", u"Gulyás", u"lecsó", u"Lecsó", nullptr}) {
        Append(slot, {name, u"x"});
      }
      (indexed ? FIndexed : FUnindexed) = slot;
    }
    for (const int slot : {FRecept, FIndexed, FUnindexed})
      FContext.AddNew(slot, u"Statement_Context");
  }

  static TVdbColumnRequest Text(std::u16string name) {
    TVdbColumnRequest column = StringColumn(std::move(name), 20, dtWideString, coNullable);
    column.CollationName = u"Hungarian";
    return column;
  }
  int Create(std::u16string name, std::vector<TVdbColumnRequest> columns,
             std::vector<TVdbIndexRequest> indexes) {
    TVdbTableCreation creation;
    creation.StorageName = name;
    creation.Columns = std::move(columns);
    creation.Indexes = std::move(indexes);
    EXPECT_EQ(testing::CreateCatalogTable(FSession.Catalog(), std::move(creation)), 0);
    return FSession.Catalog().OpenTable(name, {}, rrAll);
  }
  void Append(int slot, std::vector<const char16_t*> values) {
    TVdbBaseTable& table = *FSession.Catalog().GetBaseTable(slot);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    table.InitRecord(record.data(), false);
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] != nullptr) {
        table.ColumnAccess().SetWideString(record.data(), static_cast<int>(i + 1), values[i]);
      }
    }
    ASSERT_GT(table.AppendRecord(record.data(), {}), 0);
  }

  // Recept with every record of a detail table.
  void BuildCrossJoin(TVdbQueryExecutionPlan& plan, int detail) {
    plan.BeginBuild(FContext);
    plan.AddRelation(FRecept);
    plan.AddRelation(detail);
    plan.AddOperator(tjtCrossJoin, nullptr);
    plan.EndBuild();
  }

  // Every row of a plan joining Recept to a detail table by NEV, as (recipe, detail).
  Rows Join(TVdbQueryExecutionPlan& plan, int detail) {
    Rows rows;
    plan.Initialize();
    plan.Reset();
    while (plan.FindNext()) {
      rows.emplace_back(FContext.Get(FRecept)->RecordNo(), FContext.Get(detail)->RecordNo());
    }
    return rows;
  }

  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  TVdbLocalSession FSession;
  TVdbAccessorSet FContext;
  int FRecept = 0;
  int FIndexed = 0;
  int FUnindexed = 0;
};

// The same rows through an index range and through a scan with the comparison: equal
// under the column's collation (which does not tell letter case apart), nulls matching
// nothing.
TEST_F(PlanTest, AnEquateLinkJoinsThroughAnIndexOrByTestingEveryRecord) {
  for (const int detail : {FIndexed, FUnindexed}) {
    SCOPED_TRACE(detail == FIndexed ? "index" : "scan");
    TVdbQueryExecutionPlan plan(FSession.Catalog());
    plan.BeginBuild(FContext);
    plan.AddRelation(FRecept);
    plan.AddRelation(detail);
    plan.AddOperator(tjtInnerJoin, FRecept, detail, {kNev}, {kNev});
    plan.EndBuild();
    EXPECT_EQ(plan.RltnIdxVector(), (std::vector<int>{FRecept, detail}));
    EXPECT_EQ(Join(plan, detail), (Rows{{1, 2}, {2, 1}, {2, 3}, {2, 4}}));
    EXPECT_EQ(kx::ToUtf8(plan.GetExpressionText()),
              detail == FIndexed ? "Recept\r\nIJ Hozzavalo(NEV)" : "Recept\r\nIJ Hozzavalo2");
    // The master fixed at one record.
    ASSERT_TRUE(plan.SetFixedRecord(FRecept, 2));
    EXPECT_FALSE(plan.SetFixedRecord(FRecept, 3));  // a node takes one fixed record
    EXPECT_EQ(Join(plan, detail), (Rows{{2, 1}, {2, 3}, {2, 4}}));
  }
  // Through the executor the cursors use; a record without a name and a record that does
  // not exist have no details.
  TVdbPlanLinkExecutor executor;
  const TVdbEquateLink link{FRecept, {kNev}, FIndexed, {kNev}};
  for (const auto& [recNo, expected] : std::vector<std::pair<int32_t, std::vector<int32_t>>>{
           {2, {1, 3, 4}}, {1, {2}}, {4, {}}, {9, {}}, {0, {}}}) {
    std::vector<int32_t> found;
    executor.CollectLinkedRecords(FContext, link, recNo, found);
    EXPECT_EQ(found, expected) << recNo;
  }
}

TEST_F(PlanTest, LinksAreCheckedWhenBuiltAndRelationsMayBeGivenEitherWayRound) {
  TVdbQueryExecutionPlan plan(FSession.Catalog());
  plan.BeginBuild(FContext);
  plan.AddRelation(FRecept);
  plan.AddRelation(FIndexed);
  // Named the other way round: the columns follow their relations.
  plan.AddOperator(tjtInnerJoin, FIndexed, FRecept, {kNev}, {kNev});
  plan.EndBuild();
  EXPECT_EQ(Join(plan, FIndexed), (Rows{{1, 2}, {2, 1}, {2, 3}, {2, 4}}));

  struct Case {
    const char* name;
    std::function<void(TVdbQueryExecutionPlan&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"relation not in an operand",
       [&](TVdbQueryExecutionPlan& p) {
         p.AddRelation(FRecept);
         p.AddRelation(FIndexed);
         p.AddOperator(tjtInnerJoin, FRecept, FUnindexed, {kNev}, {kNev});
       },
       "Unknown error: Invalid link"},
      {"two trees left",
       [&](TVdbQueryExecutionPlan& p) {
         p.AddRelation(FRecept);
         p.AddRelation(FIndexed);
         p.EndBuild();
       },
       "Unknown error: Invalid plan"},
      {"outer join",
       [&](TVdbQueryExecutionPlan& p) {
         p.AddRelation(FRecept);
         p.AddRelation(FIndexed);
         p.AddOperator(tjtLeftOuterJoin, nullptr);
       },
       "Unknown error: Outer joins are not supported yet"},
      {"no accessor", [&](TVdbQueryExecutionPlan& p) { p.AddRelation(77); }, "Invalid access"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbQueryExecutionPlan failing(FSession.Catalog());
    failing.BeginBuild(FContext);
    try {
      c.build(failing);
      ADD_FAILURE() << "no error";
    } catch (const EVdbEngine& e) {
      EXPECT_EQ(kx::ToUtf8(e.Message()), c.message);
    }
  }
}

// A condition that fails because of the outer relation's columns moves the outer relation
// on without stepping through the inner one.
TEST_F(PlanTest, AFailedConditionMovesTheRelationThatDecidedIt) {
  testing::TFakeQueryServices query;
  query.Define(u"Recept.NEV = 'Lecsó'", [&](TVdbAccessorSet& context) {
    std::u16string name;
    context.Get(FRecept)->GetAsString(kNev, name);
    return name == u"Lecsó" ? tvTrue : tvFalse;
  });
  auto condition = query.CreateCondition(u"Recept.NEV = 'Lecsó'", tesVelmoraSQL, FContext);
  condition->Prepare(0);
  // The fake does not report which tables decided; this one names Recept.
  struct TDeciding : TVdbContextCondition {
    TDeciding(TVdbContextCondition& inner, TVdbAccessorSet& context, int rltnIdx)
        : TVdbContextCondition(inner.GetSource(), tesVelmoraSQL, context),
          Inner(inner),
          RltnIdx(rltnIdx) {}
    void Prepare(TVdbPrepareOptions) override {}
    void Unprepare() override {}
    TVdbTruth Evaluate(TVdbRltnIdxSet* decidedBy) override {
      if (decidedBy != nullptr) decidedBy->insert(RltnIdx);
      return Inner.Evaluate(nullptr);
    }
    int FindBestIndexAndBounds(int, std::vector<uint8_t>&, std::vector<uint8_t>&) override {
      return -1;
    }
    TVdbContextCondition& Inner;
    int RltnIdx;
  } deciding(*condition, FContext, FRecept);

  TVdbQueryExecutionPlan plan(FSession.Catalog());
  BuildCrossJoin(plan, FUnindexed);
  plan.SetSearchCondition(&deciding);
  const Rows rows = Join(plan, FUnindexed);
  EXPECT_EQ(rows, (Rows{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}));
  // Rows produced: one failure for each other recipe (3) and the five matches.
  EXPECT_EQ(plan.RowAccessCount(), 8);
  EXPECT_EQ(kx::ToUtf8(plan.GetExpressionText()), "ReceptHozzavalo2");
}

// A condition of the query language, evaluated in states of the plans' own, gives a cross
// join the rows of the equate link, in the plan and in a copy of it.
TEST_F(PlanTest, AQueryConditionSelectsTheRowsOfACrossJoin) {
  TVdbSqlCondition condition(u"Recept.NEV = Hozzavalo2.NEV", FContext);
  condition.Prepare(0);
  TVdbQueryExecutionPlan plan(FSession.Catalog());
  BuildCrossJoin(plan, FUnindexed);
  plan.SetSearchCondition(&condition);
  const Rows linked{{1, 2}, {2, 1}, {2, 3}, {2, 4}};
  EXPECT_EQ(Join(plan, FUnindexed), linked);
  EXPECT_EQ(Join(*plan.CreateCopy(), FUnindexed), linked);
}

}  // namespace
}  // namespace vdb
