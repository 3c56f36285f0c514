// Tables whose definitions hold expressions, compiled through the session's query services:
// calculated indexes, default values, calculated columns and check constraints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/catalog/services.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "query/binding/sql_query_services.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Columns: 1 NEV, 2 ETELTIP, 3 ELKIDO, 4 ADAG (default 4), 5 CIMKE (NEV and ETELTIP, on
// every update), 6 DUPLA (twice ELKIDO, on appending only).
constexpr int kNev = 1;
// Column numbers start at 1 and follow the order of creation.Columns in Recipes, so reordering
// that list means renumbering these.
constexpr int kEteltip = 2;
constexpr int kElkido = 3;
constexpr int kAdag = 4;
constexpr int kCimke = 5;
constexpr int kDupla = 6;

// Each test gets its own temporary directory, page manager and session. Members are built in
// declaration order, so FDir and FManager exist before FSession, which is constructed from
// FManager and destroyed before both.
class TableExpressionTest : public ::testing::Test {
 protected:
  // The query services are installed before the database opens, so later definitions have an
  // expression factory to compile through. A failed open is only reported, since a constructor
  // cannot use ASSERT.
  TableExpressionTest() : FSession(FManager) {
    FSession.Initialize(1);
    TVdbSqlQueryServices::Install(FSession.Services());
    EXPECT_EQ(FSession.OpenDb(FDir.Dir16(), {}), 0);
  }

  TVdbCatalog& Catalog() { return FSession.Catalog(); }
  // VdbDefineTable compiles every index, check, default and calculated-column expression through
  // this factory.
  TVdbExpressionFactory* Factory() { return FSession.Services().ExpressionFactory(); }

  // Builds a fresh request on each call, because the checks are held by unique_ptr and a request
  // is moved, not copied. The test at the end also derives its cases from this request.
  static TVdbTableCreation Recipes() {
    TVdbTableCreation creation;
    creation.StorageName = u"Recept";
    TVdbColumnRequest nev = StringColumn(u"NEV", 30, dtWideString, coNullable);
    nev.CollationName = u"Hungarian";
    TVdbColumnRequest adag = Column(u"ADAG", dtInteger, coNullable);
    // Without coCalculated the expression is a default value, which gives 4 in a new record's
    // ADAG.
    adag.Expression = u"2 * 2";
    // Sixty characters fit the longest result: 30 for NEV, 20 for ETELTIP and 4 for " (" and ")",
    // which makes 54.
    TVdbColumnRequest cimke = StringColumn(u"CIMKE", 60, dtWideString, coNullable | coCalculated);
    cimke.Expression = u"NEV + ' (' + ETELTIP + ')'";
    // coOnAppendOnly keeps DUPLA from being recalculated when a record is replaced.
    TVdbColumnRequest dupla =
        Column(u"DUPLA", dtInteger, coNullable | coCalculated | coOnAppendOnly);
    dupla.Expression = u"ELKIDO * 2";
    creation.Columns = {nev,
                        StringColumn(u"ETELTIP", 20, dtWideString, coNullable),
                        Column(u"ELKIDO", dtInteger, coNullable),
                        adag,
                        cimke,
                        dupla};
    // The check has an empty name, so a violation message quotes the condition text instead.
    creation.Checks.push_back(std::make_unique<TVdbCheckDef>(
        u"", std::make_unique<TVdbCondition>(u"ELKIDO >= 0 AND ELKIDO < 1000", tesVelmoraSQL)));
    // Each pair gives an index name and an index expression. The last test lists variants of this
    // text that do not compile.
    creation.Indexes = {{u"NAGYNEV", u"(@UPPER(NEV))"}};
    return creation;
  }

  // Returns the nonzero code of the first failed step: define, then create. After both succeed it
  // returns OpenTable's result, which the tests expect to be a positive relation slot. A define
  // failure also adds a test failure that shows the error message.
  int CreateAndOpen(TVdbTableCreation& creation) {
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    const int defined = VdbDefineTable(creation, Factory(), errors, definition);
    if (defined != 0) {
      ADD_FAILURE() << kx::ToUtf8(errors.Message());
      return defined;
    }
    const int created = Catalog().CreateTable(*definition);
    if (created != 0) return created;
    return Catalog().OpenTable(creation.StorageName, {}, rrAll);
  }

  // Only NEV, ETELTIP and ELKIDO are set. ADAG, CIMKE and DUPLA are left for the table to fill.
  // Returns AppendRecord's result: the new record number (1, 2, ...) or a negative code.
  int32_t Append(TVdbBaseTable& table, const char16_t* name, const char16_t* kind,
                 int32_t minutes) {
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    EXPECT_EQ(table.InitRecord(record.data(), false), 0);
    const TVdbColumnAccess columns = table.ColumnAccess();
    columns.SetWideString(record.data(), kNev, name);
    columns.SetWideString(record.data(), kEteltip, kind);
    columns.SetInt32(record.data(), kElkido, minutes);
    return table.AppendRecord(record.data(), {});
  }

  // Reads record recNo into a buffer and formats one column as text, so tests can compare values
  // of any type as strings.
  static std::u16string Text(TVdbBaseTable& table, int32_t recNo, int column) {
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    EXPECT_EQ(table.ReadRecord(recNo, record.data()), 0);
    std::u16string text;
    table.GetAsStringW(record.data(), column, text);
    return text;
  }

  // Record numbers in the order of index indexNo.
  static std::vector<int32_t> InIndexOrder(TVdbBaseTable& table, int indexNo) {
    std::vector<uint8_t> key(static_cast<size_t>(table.Index(indexNo).File().IndSize()));
    int32_t size = 0;
    std::vector<int32_t> order;
    for (int32_t r = table.FindFirstIndexInfo(indexNo, key, size); r > 0;
         r = table.FindNextIndexInfo(indexNo, key, size)) {
      order.push_back(r);
    }
    return order;
  }

  // Declaration order matters here, as noted at the class.
  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  TVdbLocalSession FSession;
};

TEST_F(TableExpressionTest, DefaultsCalculatedColumnsAndACalculatedIndexWork) {
  TVdbTableCreation creation = Recipes();
  const int slot = CreateAndOpen(creation);
  ASSERT_GT(slot, 0) << kx::ToUtf8(FSession.Services().LastErrorMsg());
  TVdbBaseTable& table = *Catalog().GetBaseTable(slot);
  // Record numbers are assigned from 1 in append order.
  ASSERT_EQ(Append(table, u"rétes", u"Desszert", 60), 1);
  ASSERT_EQ(Append(table, u"Gulyás", u"Leves", 90), 2);
  ASSERT_EQ(Append(table, u"almás pite", u"Desszert", 45), 3);

  // The default "2 * 2" was applied because ADAG was never set.
  EXPECT_EQ(Text(table, 1, kAdag), u"4");
  // "Gulyás" + " (" + "Leves" + ")" gives this value.
  EXPECT_EQ(Text(table, 2, kCimke), u"Gulyás (Leves)");
  // ELKIDO is 90, and 90 * 2 gives 180.
  EXPECT_EQ(Text(table, 2, kDupla), u"180");
  // The index orders by the upper-case names: ALMÁS PITE, GULYÁS, RÉTES.
  const int index = table.FindIndex(u"NAGYNEV");
  ASSERT_GE(index, 0);
  EXPECT_EQ(InIndexOrder(table, index), (std::vector<int32_t>{3, 2, 1}));

  // On replace the calculation for every update runs again; the one for appending does not.
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  // ReplaceRecord takes both the changed buffer and the record as it was read, so the original is
  // copied before any change.
  ASSERT_EQ(table.ReadRecord(2, record.data()), 0);
  const std::vector<uint8_t> original = record;
  table.ColumnAccess().SetWideString(record.data(), kNev, u"Zöldség");
  table.ColumnAccess().SetInt32(record.data(), kElkido, 30);
  ASSERT_EQ(table.ReplaceRecord(record.data(), original.data(), {}, 2), 0);
  // CIMKE is calculated on every update, so it follows the new NEV.
  EXPECT_EQ(Text(table, 2, kCimke), u"Zöldség (Leves)");
  // ELKIDO is now 30, but DUPLA keeps 180 from the append. A recalculation would have given 60.
  EXPECT_EQ(Text(table, 2, kDupla), u"180");
  // ZÖLDSÉG sorts after RÉTES, so record 2 moves to the end: ALMÁS PITE (3), RÉTES (1), ZÖLDSÉG
  // (2).
  EXPECT_EQ(InIndexOrder(table, index), (std::vector<int32_t>{3, 1, 2}));

  // Everything holds after the table is opened again.
  ASSERT_EQ(Catalog().CloseRelation(slot), 0);
  // Reopening by storage name shows that the expressions, the check and the index live with the
  // table, not only in the creation request.
  const int again = Catalog().OpenTable(u"Recept", {}, rrAll);
  ASSERT_GT(again, 0) << kx::ToUtf8(FSession.Services().LastErrorMsg());
  TVdbBaseTable& reopened = *Catalog().GetBaseTable(again);
  ASSERT_EQ(Append(reopened, u"Bableves", u"Leves", 120), 4);
  EXPECT_EQ(Text(reopened, 4, kCimke), u"Bableves (Leves)");
  // BABLEVES falls between ALMÁS PITE and RÉTES.
  EXPECT_EQ(InIndexOrder(reopened, reopened.FindIndex(u"NAGYNEV")),
            (std::vector<int32_t>{3, 4, 1, 2}));
  // ELKIDO 5000 is not below 1000, so the check refuses the record after reopening as well.
  EXPECT_EQ(Append(reopened, u"Örökké", u"Leves", 5000), -167);
}

TEST_F(TableExpressionTest, ACheckConstraintRefusesARecordThatViolatesIt) {
  TVdbTableCreation creation = Recipes();
  const int slot = CreateAndOpen(creation);
  ASSERT_GT(slot, 0);
  TVdbBaseTable& table = *Catalog().GetBaseTable(slot);
  // ELKIDO 5000 fails ELKIDO < 1000. The table reports the check's own text, because the check has
  // no name.
  EXPECT_EQ(Append(table, u"Örökké", u"Leves", 5000), -167);
  EXPECT_EQ(table.LastErrorMessage(),
            u"The record violates a constraint: \"ELKIDO >= 0 AND ELKIDO < 1000\"");
  // The refused record left nothing behind.
  EXPECT_EQ(table.RecordCount(), 0);
  // UNKNOWN lets a record pass: a check stops only what it finds false.
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  // ELKIDO stays NULL, so both comparisons are unknown and the record is appended as number 1.
  ASSERT_EQ(table.InitRecord(record.data(), false), 0);
  table.ColumnAccess().SetWideString(record.data(), kNev, u"Ismeretlen");
  EXPECT_EQ(table.AppendRecord(record.data(), {}), 1);
  ASSERT_EQ(Append(table, u"Rendes", u"Leves", 10), 2);
  std::vector<uint8_t> changed(static_cast<size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(2, changed.data()), 0);
  const std::vector<uint8_t> original = changed;
  // -1 fails ELKIDO >= 0.
  table.ColumnAccess().SetInt32(changed.data(), kElkido, -1);
  EXPECT_EQ(table.ReplaceRecord(changed.data(), original.data(), {}, 2), -167);
  // The refused replace left the stored value at 10.
  EXPECT_EQ(Text(table, 2, kElkido), u"10");
}

TEST_F(TableExpressionTest, ColumnExpressionsReportTypesAndNullsTheirColumnsCannotTake) {
  TVdbTableCreation creation;
  creation.StorageName = u"Hibas";
  // A table with an integer expression on a Guid column is defined and opened without complaint.
  // The mismatch shows only when the expression is evaluated at append time.
  TVdbColumnRequest guid = Column(u"AZON", dtGuid, coNullable | coCalculated);
  guid.Expression = u"SZAM";
  // KOTELEZO is not nullable. With SZAM NULL, SZAM + 1 is NULL, so the append is refused with -47.
  TVdbColumnRequest required = Column(u"KOTELEZO", dtInteger, coCalculated);
  required.Expression = u"SZAM + 1";
  creation.Columns = {Column(u"SZAM", dtInteger, coNullable), guid};
  int slot = CreateAndOpen(creation);
  ASSERT_GT(slot, 0);
  std::vector<uint8_t> record(static_cast<size_t>(Catalog().GetBaseTable(slot)->RecordSize()));
  ASSERT_EQ(Catalog().GetBaseTable(slot)->InitRecord(record.data(), false), 0);
  EXPECT_EQ(Catalog().GetBaseTable(slot)->AppendRecord(record.data(), {}), -44);
  EXPECT_EQ(Catalog().GetBaseTable(slot)->LastErrorMessage(), u"Type mismatch: Integer->Guid");

  // The request is reused. Recipes never filled it, so it has no checks or indexes, and only the
  // storage name and columns change.
  creation.StorageName = u"Kotelezo";
  creation.Columns = {Column(u"SZAM", dtInteger, coNullable), required};
  slot = CreateAndOpen(creation);
  ASSERT_GT(slot, 0);
  TVdbBaseTable& table = *Catalog().GetBaseTable(slot);
  // The buffer is resized to the second table's record size before it is initialized.
  record.assign(static_cast<size_t>(table.RecordSize()), 0);
  ASSERT_EQ(table.InitRecord(record.data(), false), 0);
  EXPECT_EQ(table.AppendRecord(record.data(), {}), -47);
  EXPECT_EQ(table.LastErrorMessage(), u"\"KOTELEZO\" does not accept NULL values");
}

// Every case fails in VdbDefineTable, before anything is created, so all cases can share the
// storage name "Masik".
TEST_F(TableExpressionTest, ExpressionsThatDoNotCompileAreRefusedWhenTheTableIsDefined) {
  struct Case {
    const char16_t* index;
    const char16_t* check;
    int code;
  };
  // Each case sets either an index expression or a check, never both, and names the code the
  // definition answers.
  const Case cases[] = {
      {u"(@NINCS)", nullptr, -50},
      {u"(@UPPER(NEV", nullptr, -98},
      {u"(@UPPER(NEV)", nullptr, -56},
      {u"(UPPER(NEV))", nullptr, -98},  // the procedural language has no compiler here
      {nullptr, u"ELKIDO > ", -25},
      {nullptr, u"NEV LIKE ELKIDO", -44},
  };
  for (const Case& c : cases) {
    TVdbTableCreation creation = Recipes();
    creation.StorageName = u"Masik";
    // Recipes' own valid check and index are cleared so that only the case's expression is
    // compiled.
    creation.Checks.clear();
    creation.Indexes.clear();
    if (c.index != nullptr) creation.Indexes = {{u"IDX", c.index}};
    if (c.check != nullptr) {
      creation.Checks.push_back(std::make_unique<TVdbCheckDef>(
          u"", std::make_unique<TVdbCondition>(c.check, tesVelmoraSQL)));
    }
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    // "NEV LIKE ELKIDO" gives -44, the same code the Guid append above fails with.
    EXPECT_EQ(VdbDefineTable(creation, Factory(), errors, definition), c.code)
        << kx::ToUtf8(errors.Message());
  }
}

}  // namespace
}  // namespace vdb
