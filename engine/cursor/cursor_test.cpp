/*
 * Exercises TVdbCursor on eight recipes written into a temporary database for each test. It covers
 * walking and its ends, choosing an order, user ranges and key search, editing, filters, marks,
 * and master-detail links. The fixture opens a session and connects the test-support query
 * services and link executor, so condition texts and links resolve. It then creates Recept with
 * its NEV, TIPUS and IDO indexes and appends the recipes. Conditions are defined by their text as
 * record tests, optionally with an index range. LinkedCursorTest adds the ingredient table
 * Recept_hv with a master cursor on Recept and a detail cursor on Recept_hv.
 */
#include "engine/cursor/cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/cursor_test_support.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_dir.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;
using RecNos = std::vector<int32_t>;

// Recept: 1 ID, 2 NEV, 3 ETELTIP, 4 ELKIDO. Recept_hv: 1 ID, 2 NEV, 3 HV_NEV.
constexpr int kNev = 2;
constexpr int kTipus = 3;
constexpr int kIdo = 4;
// Column numbers start at 1. kHvNev belongs to Recept_hv and the others to Recept, so kTipus and
// kHvNev share a value on different tables.
constexpr int kHvNev = 3;

using Recipe = testing::TRecipe;
using testing::kRecipes;

// The Hungarian collation decides every name order the tests expect.
TVdbColumnRequest Text(std::u16string name, int32_t length) {
  TVdbColumnRequest column = StringColumn(std::move(name), length, dtWideString, coNullable);
  column.CollationName = u"Hungarian";
  return column;
}

class CursorTest : public ::testing::Test {
 protected:
  // TIPUS sorts by ETELTIP then NEV, and IDO by ELKIDO descending. kRecipes is appended in order,
  // so its entries become records 1-8.
  CursorTest() : FSession(FManager) {
    FSession.Initialize(1);
    EXPECT_EQ(FSession.OpenDb(FDir.Dir16(), {}), 0);
    FSession.Services().SetQueryServices(&FQuery);
    FQuery.Links = &FLinks;
    Create(u"Recept",
           {Column(u"ID", dtAutoInc), Text(u"NEV", 40), Text(u"ETELTIP", 20),
            Column(u"ELKIDO", dtInteger, coNullable)},
           {{u"NEV", u"NEV"}, {u"TIPUS", u"ETELTIP,NEV"}, {u"IDO", u"-ELKIDO"}});
    FRecept = Catalog().OpenTable(u"Recept", {}, rrAll);
    EXPECT_GT(FRecept, 0);
    for (const Recipe& recipe : kRecipes) AppendRecipe(recipe);
    FQuery.Define(u"ELKIDO = 40",
                  testing::RecordTest([](TVdbAccessor& a) { return Minutes(a) == 40; }));
  }

  TVdbCatalog& Catalog() { return FSession.Catalog(); }
  TVdbBaseTable& Table(int slot) { return *Catalog().GetBaseTable(slot); }

  void Create(std::u16string name, std::vector<TVdbColumnRequest> columns,
              std::vector<TVdbIndexRequest> indexes) {
    TVdbTableCreation creation;
    creation.StorageName = std::move(name);
    creation.CollationName = u"Hungarian";
    creation.Columns = std::move(columns);
    creation.Indexes = std::move(indexes);
    // An ASSERT in a void helper leaves only the helper, not the test.
    ASSERT_EQ(testing::CreateCatalogTable(Catalog(), std::move(creation)), 0) << LastError();
  }

  void AppendRecipe(const Recipe& recipe) {
    TVdbBaseTable& table = Table(FRecept);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    ASSERT_EQ(table.InitRecord(record.data(), false), 0);
    table.ColumnAccess().SetWideString(record.data(), kNev, recipe.name);
    table.ColumnAccess().SetWideString(record.data(), kTipus, recipe.kind);
    table.ColumnAccess().SetInt32(record.data(), kIdo, recipe.minutes);
    ASSERT_GT(table.AppendRecord(record.data(), {}), 0);
  }

  // A record buffer of Recept with NEV and ETELTIP set (for keys and ranges).
  std::vector<uint8_t> Values(std::u16string_view kind, std::u16string_view name) {
    // ID and ELKIDO keep whatever InitRecord gives them.
    TVdbBaseTable& table = Table(FRecept);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    table.InitRecord(record.data(), false);
    table.ColumnAccess().SetWideString(record.data(), kTipus, kind);
    table.ColumnAccess().SetWideString(record.data(), kNev, name);
    return record;
  }

  static int32_t Minutes(TVdbAccessor& accessor) {
    int32_t minutes = 0;
    accessor.Relation().ColumnAccess().GetInt32(accessor.CurrentRecord(), kIdo, minutes);
    return minutes;
  }
  static std::u16string Name(TVdbCursor& cursor, int column = kNev) {
    std::u16string name;
    cursor.Accessor().GetAsString(column, name);
    return name;
  }
  // Walks from First with Next and stops at the first non-positive answer or after 30 records, so
  // a cursor that never ends still stops.
  static RecNos Walk(TVdbCursor& cursor) {
    RecNos seen;
    for (int32_t r = cursor.First(); r > 0 && seen.size() < 30; r = cursor.Next()) {
      seen.push_back(r);
    }
    return seen;
  }
  std::string LastError() { return kx::ToUtf8(FSession.Services().LastErrorMsg()); }

  // FDir and FManager are declared before FSession. They therefore exist when FSession is built
  // with FManager, and they outlive it.
  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  TVdbLocalSession FSession;
  testing::TFakeQueryServices FQuery;
  testing::TFakeLinkExecutor FLinks;
  int FRecept = 0;
};

TEST_F(CursorTest, OpensWalksAndReportsTheEndsByHandle) {
  TVdbCursor cursor(FSession);
  const int32_t handle = cursor.Open(FRecept, u"VCLTable_For_Recept");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(TVdbCursor::FromHandle(handle), &cursor);
  // There is no current record until the first move.
  EXPECT_EQ(cursor.GetRecordNo(), 0);
  EXPECT_EQ(Walk(cursor), (RecNos{1, 2, 3, 4, 5, 6, 7, 8}));
  // Running past the end answers -11 and leaves the cursor on the last record. MoveBy(-10) from 5
  // passes the start the same way.
  EXPECT_EQ(cursor.Next(), -11);
  EXPECT_EQ(cursor.GetRecordNo(), 8);
  EXPECT_EQ(cursor.MoveBy(-3), 5);
  EXPECT_EQ(cursor.MoveBy(-10), -11);
  // Only eight records exist, so 9 answers -19.
  EXPECT_EQ(cursor.SetRecordNo(9), -19);
  EXPECT_EQ(cursor.SetRecordNo(4), 4);
  EXPECT_EQ(cursor.GetSequenceNo(), 4);
  EXPECT_EQ(cursor.SetSequenceNo(6), 6);
  EXPECT_EQ(cursor.RecordCount(), 8);
  // Reaching an end is not recorded as an error.
  EXPECT_EQ(FSession.Services().LastErrorCode(), 0);

  std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()));
  ASSERT_EQ(cursor.GetRecord(record), 0);
  std::u16string name;
  Table(FRecept).ColumnAccess().GetAsStringW(record.data(), kNev, name);
  // Record 6, reached by sequence number in record-number order.
  EXPECT_EQ(name, u"Töltött káposzta");
  TVdbFieldSpec spec;
  ASSERT_EQ(cursor.GetFieldSpec(kTipus, spec), 0);
  EXPECT_EQ(spec.Name, u"ETELTIP");
  // Recept has four columns, so 9 answers -14.
  EXPECT_EQ(cursor.GetFieldSpec(9, spec), -14);

  cursor.Close();
  EXPECT_EQ(TVdbCursor::FromHandle(handle), nullptr);
  // A move on a closed cursor answers -201, the code Move gives for failures other than reaching
  // an end.
  EXPECT_EQ(cursor.First(), -201);
  // Slot 99 holds no open table.
  EXPECT_EQ(TVdbCursor(FSession).Open(99), -87);
}

TEST_F(CursorTest, ChoosesItsOrderByIndexNameSpecificationOrAccessName) {
  struct Case {
    const char* name;
    std::function<int(TVdbCursor&)> choose;
    int result;
    RecNos records;
  };
  // In NEV order the records run 5 7 1 2 8 4 3 6. ETELTIP alone is served by TIPUS, so it walks
  // exactly as "ETELTIP, NEV" does, and "-NEV" is NEV walked backwards. HV_NEV is an index of
  // Recept_hv only, and no index starts NEV, ETELTIP.
  const Case cases[] = {
      {"index by name",
       [](TVdbCursor& c) { return c.SetIndex(u"nev"); },
       0,
       {5, 7, 1, 2, 8, 4, 3, 6}},
      {"index reversed",
       [](TVdbCursor& c) { return c.SetIndex(u"NEV", true); },
       0,
       {6, 3, 4, 8, 2, 1, 7, 5}},
      {"unknown index",
       [](TVdbCursor& c) { return c.SetIndex(u"HV_NEV"); },
       -16,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"two items",
       [](TVdbCursor& c) { return c.SetSortOrder(u"ETELTIP, NEV"); },
       0,
       {7, 4, 3, 2, 8, 6, 5, 1}},
      {"first item of an index",
       [](TVdbCursor& c) { return c.SetSortOrder(u"ETELTIP"); },
       0,
       {7, 4, 3, 2, 8, 6, 5, 1}},
      {"served backwards",
       [](TVdbCursor& c) { return c.SetSortOrder(u"-NEV"); },
       0,
       {6, 3, 4, 8, 2, 1, 7, 5}},
      {"no index serves it",
       [](TVdbCursor& c) { return c.SetSortOrder(u"NEV, ETELTIP"); },
       -16,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"access by index name",
       [](TVdbCursor& c) { return c.SetAccess(u"Ido"); },
       0,
       {6, 1, 3, 2, 5, 7, 4, 8}},
      {"record numbers",
       [](TVdbCursor& c) { return c.SetAccess(u"Nummer"); },
       0,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"unknown access",
       [](TVdbCursor& c) { return c.SetAccess(u"Semmi"); },
       -15,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"marks not switched",
       [](TVdbCursor& c) { return c.SetAccess(u"Markierung"); },
       -15,
       {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  // A new cursor per case, so no order carries over, and a failing choice leaves record-number
  // order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbCursor cursor(FSession);
    ASSERT_GT(cursor.Open(FRecept), 0);
    EXPECT_EQ(c.choose(cursor), c.result) << LastError();
    EXPECT_EQ(Walk(cursor), c.records);
  }

  TVdbCursor cursor(FSession);
  cursor.Open(FRecept);
  // An unknown column fails while the specification is parsed, so the parser's -98 comes back
  // rather than -16.
  EXPECT_EQ(cursor.SetSortOrder(u"NINCS"), -98);
  EXPECT_EQ(cursor.SetIndex(u"Semmi"), -16);
  EXPECT_EQ(LastError(), "Index \"Semmi\" was not found or is invalid");
  // A new order keeps the current record; choosing the order in force changes nothing.
  cursor.SetRecordNo(3);
  ASSERT_EQ(cursor.SetIndex(u"NEV"), 0);
  EXPECT_EQ(cursor.Sorting(), u"NEV");
  EXPECT_EQ(cursor.GetRecordNo(), 3);
  // Record 3 is seventh in NEV order, and Next from it gives 6.
  EXPECT_EQ(cursor.GetSequenceNo(), 7);
  EXPECT_EQ(cursor.Next(), 6);
  EXPECT_EQ(cursor.SetIndex(u"NEV"), 0);
  EXPECT_EQ(cursor.GetRecordNo(), 6);
  // The marks become the order.
  cursor.AddMark(4);
  cursor.AddMark(2);
  // Lower case still names the marks. The walk follows the order the marks were added, 4 then 2,
  // not their record numbers.
  ASSERT_EQ(cursor.SetAccess(u"markierung", true), 0);
  EXPECT_EQ(cursor.ActiveFilterKind(), tfkBookmarks);
  EXPECT_EQ(cursor.GetMarks().Count(), 0);
  EXPECT_EQ(Walk(cursor), (RecNos{4, 2}));
}

TEST_F(CursorTest, UserRangesAndKeySearch) {
  TVdbCursor cursor(FSession);
  cursor.Open(FRecept);
  const std::vector<uint8_t> main = Values(u"Főétel", u"");
  EXPECT_EQ(cursor.SetUserRange(main.data(), main.data(), 1, 1), -15);  // record-number order
  ASSERT_EQ(cursor.SetIndex(u"TIPUS"), 0);
  // One item of TIPUS bounds the range: every main course, from "Főétel" to "Főétel".
  ASSERT_EQ(cursor.SetUserRange(main.data(), main.data(), 1, 1), 0);
  EXPECT_EQ(cursor.GetRecordNo(), 2);  // the first of the range
  // Sequence numbers are places in the whole index (7 4 3 2 8 6 5 1), not in the range.
  EXPECT_EQ(cursor.GetSequenceNo(), 4);
  // Fifth in the whole index is record 8, which lies inside the range.
  EXPECT_EQ(cursor.SetSequenceNo(5), 8);
  EXPECT_EQ(cursor.GetSequenceNo(), 5);
  // Second in the whole index is record 4, which lies before the range, so the cursor ends on the
  // range's first record, 2.
  EXPECT_EQ(cursor.SetSequenceNo(2), 2);
  EXPECT_EQ(Walk(cursor), (RecNos{2, 8, 6}));
  // The walk ends on record 6, sixth in the whole index.
  EXPECT_EQ(cursor.GetSequenceNo(), 6);
  EXPECT_EQ(cursor.RecordCount(), 3);
  // Deleting the last record of the range leaves the cursor on the new last one.
  cursor.SetRecordNo(6);
  ASSERT_EQ(cursor.DeleteRecord(), 0);
  EXPECT_EQ(cursor.GetRecordNo(), 6);  // the second "Lecsó", moved from 8 into the gap
  EXPECT_EQ(Name(cursor), u"Lecsó");
  ASSERT_EQ(cursor.ClearUserRange(), 0);
  // Seven records remain once the range is gone.
  EXPECT_EQ(cursor.RecordCount(), 7);

  // Key search in NEV: duplicates land on the first (lowest record number); a value above
  // every key fails and keeps the position; one matched item of two finds its first record.
  struct Case {
    const char* name;
    const char16_t* index;
    const char16_t* kind;
    const char16_t* value;
    int items;
    bool exact;
    int32_t found;
    bool matched;
  };
  const Case cases[] = {
      {"exact duplicate", u"NEV", u"", u"Lecsó", 0, true, 2, true},
      {"exact missing", u"NEV", u"", u"Lecsó2", 0, true, 0, false},
      {"nearest", u"NEV", u"", u"Lecs", 0, false, 2, false},
      {"nearest above every key", u"NEV", u"", u"Zab", 0, false, 0, false},
      {"one item of two", u"TIPUS", u"Leves", u"", 1, true, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each search starts on record 3, so a failed one can be seen keeping that position.
    cursor.SetRecordNo(3);
    bool exact = c.exact;
    EXPECT_EQ(cursor.LocateKey(c.index, Values(c.kind, c.value).data(), c.items, exact), c.found);
    EXPECT_EQ(cursor.GetRecordNo(), c.found > 0 ? c.found : 3);
    if (c.found > 0) {
      EXPECT_EQ(exact, c.matched);
    }
  }
  bool exact = true;
  // An unknown index name answers -16.
  EXPECT_EQ(cursor.LocateKey(u"SEMMI", Values(u"", u"").data(), 0, exact), -16);
}

TEST_F(CursorTest, EditsThroughTheAccessorAndTellsTheDatasetOfDeletesAndMoves) {
  TVdbCursor cursor(FSession);
  const int32_t handle = cursor.Open(FRecept);
  std::vector<std::pair<int32_t, int32_t>> told;
  // A delete reaches the procedure as (deleted record, 0), followed by (gap, moved record) when
  // the last record fills the gap.
  cursor.SetOnChangeProc([&](int32_t hdl, int32_t a, int32_t b) {
    EXPECT_EQ(hdl, handle);
    told.emplace_back(a, b);
  });
  ASSERT_EQ(cursor.SetIndex(u"NEV"), 0);

  ASSERT_EQ(cursor.Append(), 0);
  ASSERT_EQ(cursor.SetFieldAsString(kNev, u"Bableves"), 0);
  // The append answers the new record number, 9.
  EXPECT_EQ(cursor.AppendConfirm(), 9);
  EXPECT_EQ(cursor.GetSequenceNo(), 2);  // after "Ázsiai leves" in name order
  ASSERT_EQ(cursor.Edit(), 0);
  ASSERT_EQ(cursor.SetFieldAsString(kNev, u"Zöldségleves"), 0);
  EXPECT_EQ(cursor.EditConfirm(), 9);
  EXPECT_EQ(cursor.Next(), -11);  // now the last name
  ASSERT_EQ(cursor.Append(), 0);
  EXPECT_EQ(cursor.AppendCancel(), 0);
  // Cancelling returns to the record the cursor was on before the append.
  EXPECT_EQ(cursor.GetRecordNo(), 9);
  // No edit or append is open, so writing a field answers -181.
  EXPECT_EQ(cursor.SetFieldAsString(kNev, u"x"), -181);
  ASSERT_EQ(cursor.AppendWithIdInfo(500), 0);
  ASSERT_EQ(cursor.AppendConfirm(), 10);
  // An append with an explicit id moves the next id past it: 500 gives 501.
  EXPECT_EQ(Table(FRecept).ReadNextRecordId(), 501);

  // Deleting record 2 moves the last record (10) into its place; the marks follow.
  cursor.AddMark(10);
  cursor.AddMark(2);
  told.clear();
  cursor.SetRecordNo(2);
  ASSERT_EQ(cursor.DeleteRecord(), 0);
  EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {2, 10}}));
  EXPECT_EQ(cursor.GetRecordNo(), 8);  // the other "Lecsó", next in name order
  // Record 10's mark moved with it to 2, and the deleted record's own mark went, leaving one mark.
  EXPECT_TRUE(cursor.IsMarked(2));
  EXPECT_FALSE(cursor.IsMarked(10));
  EXPECT_EQ(cursor.GetMarks().Count(), 1);
  EXPECT_TRUE(cursor.Dirty());
}

// The other ends of moving, a duplicate, a cancelled edit, and whole records and single
// values read from and written into the record being edited.
TEST_F(CursorTest, DuplicatesCancelsAndReadsAndWritesWholeRecords) {
  TVdbCursor cursor(FSession);
  cursor.Open(FRecept);
  ASSERT_EQ(cursor.SetIndex(u"NEV"), 0);  // 5 7 1 2 8 4 3 6
  // NEV order ends 3 6.
  EXPECT_EQ(cursor.Last(), 6);
  EXPECT_EQ(cursor.Prior(), 3);
  cursor.SetRecordNo(5);
  // Prior from the first record answers -11 and stays there.
  EXPECT_EQ(cursor.Prior(), -11);
  EXPECT_EQ(cursor.GetRecordNo(), 5);

  // A duplicate of "Rétes" (3) gets every value but a new record id.
  cursor.SetRecordNo(3);
  // The duplicate copies NEV and ELKIDO from record 3 but gets a new id, 9.
  ASSERT_EQ(cursor.AppendDuplicate(), 0);
  EXPECT_EQ(Name(cursor), u"Rétes");
  EXPECT_EQ(cursor.AppendConfirm(), 9);
  EXPECT_EQ(Minutes(cursor.Accessor()), 60);
  std::u16string id;
  cursor.Accessor().GetAsString(1, id);
  EXPECT_EQ(id, u"9");

  // A cancelled edit leaves the record as it was.
  ASSERT_EQ(cursor.Edit(), 0);
  ASSERT_EQ(cursor.SetFieldAsString(kNev, u"Almás rétes"), 0);
  ASSERT_EQ(cursor.EditCancel(), 0);
  EXPECT_EQ(cursor.Accessor().EditState(), esBrowse);
  EXPECT_EQ(Name(cursor), u"Rétes");

  // SetRecord puts a whole image into the record being edited; GetRecordField reads it.
  std::vector<uint8_t> image(static_cast<size_t>(cursor.RecordSize()));
  ASSERT_EQ(cursor.GetRecord(image), 0);
  EXPECT_EQ(cursor.SetRecord(image), -181);  // not editing
  const TVdbDataType& minutes = *Table(FRecept).ColumnAccess().Column(kIdo).GetDataType();
  TVdbDataValue value;
  // 1 means a value was read; the 0 answers below mean null.
  EXPECT_EQ(cursor.GetRecordField(kIdo, value, minutes), 1);
  Table(FRecept).ColumnAccess().SetWideString(image.data(), kNev, u"Túrós rétes");
  Table(FRecept).ColumnAccess().SetInt32(image.data(), kIdo, 0, true);  // null
  ASSERT_EQ(cursor.Edit(), 0);
  EXPECT_EQ(cursor.SetRecord(std::span(image).first(8)), -87);  // shorter than a record
  ASSERT_EQ(cursor.SetRecord(image), 0);
  EXPECT_EQ(cursor.GetRecordField(kIdo, value, minutes), 0);  // null in the edited record
  EXPECT_EQ(cursor.EditConfirm(), 9);
  EXPECT_EQ(Name(cursor), u"Túrós rétes");
  EXPECT_EQ(cursor.GetRecordField(kIdo, value, minutes), 0);
  // Column 9 does not exist in Recept.
  EXPECT_LT(cursor.GetRecordField(9, value, minutes), 0);
}

TEST_F(CursorTest, IncrementalAndStaticFilters) {
  FQuery.Define(u"NEV LIKE 'L*'", testing::RecordTest([](TVdbAccessor& a) {
                  std::u16string name;
                  a.GetAsString(kNev, name);
                  return name.starts_with(u"L");
                }));
  // One incremental and one static mode. The 0x20 bit turns on tpoUseJokers, as the LastOptions
  // check shows.
  for (const uint16_t mode : {uint16_t{0x40 | fmIncremental}, uint16_t{0x40 | 0x20 | fmStatic}}) {
    SCOPED_TRACE(mode);
    TVdbCursor cursor(FSession);
    cursor.Open(FRecept);
    ASSERT_EQ(cursor.SetIndex(u"NEV"), 0);
    ASSERT_EQ(cursor.SetUserSqlFilter(u"ELKIDO = 40", tesVelmoraSQL, mode), 0);
    EXPECT_EQ(FQuery.LastOptions,
              (mode & 0x20 ? tpoUseJokers : 0) | tpoLocalFormats | tpoNativeJokers);
    EXPECT_EQ(cursor.ActiveFilterKind(), tfkNone);  // set, not yet in force
    EXPECT_EQ(cursor.RecordCount(), 8);
    ASSERT_EQ(cursor.ActivateFilter(), 0);
    const bool incremental = (mode & fmKindMask) == fmIncremental;
    EXPECT_EQ(cursor.ActiveFilterKind(), incremental ? tfkIncremental : tfkStatic);
    // The 40-minute recipes, walked in NEV order.
    EXPECT_EQ(Walk(cursor), (RecNos{5, 7, 2}));
    EXPECT_EQ(cursor.RecordCount(), 3);
    cursor.SetRecordNo(7);
    EXPECT_EQ(cursor.GetSequenceNo(), 2);
    // A new filter takes the place of the one in force.
    ASSERT_EQ(cursor.SetUserSqlFilter(u"NEV LIKE 'L*'", tesVelmoraSQL, mode), 0);
    // Names starting with L: the two Lecsó records.
    EXPECT_EQ(Walk(cursor), (RecNos{2, 8}));
    ASSERT_EQ(cursor.DeactivateFilter(), 0);
    EXPECT_EQ(cursor.RecordCount(), 8);
    // A condition that does not compile is reported when it is set, the old one kept.
    EXPECT_EQ(cursor.SetUserSqlFilter(u"NEV ==", tesVelmoraSQL, mode), -25);
    EXPECT_EQ(LastError(), "Syntax error in expression \"NEV ==\"");
    ASSERT_EQ(cursor.ActivateFilter(), 0);
    // The L filter kept from before the failed call still holds: two records.
    EXPECT_EQ(cursor.RecordCount(), 2);
    // An empty condition removes the filter entirely, not just its activation.
    ASSERT_EQ(cursor.SetUserSqlFilter(u"", tesVelmoraSQL, mode), 0);
    EXPECT_EQ(cursor.ActiveFilterKind(), tfkNone);
    EXPECT_EQ(cursor.RecordCount(), 8);
  }
  TVdbCursor cursor(FSession);
  cursor.Open(FRecept);
  // A refused mode and a refused dialect-and-mode pairing each answer their own code.
  EXPECT_EQ(cursor.SetUserSqlFilter(u"ELKIDO = 40", tesVelmoraSQL, 2), -49);
  EXPECT_EQ(cursor.SetUserSqlFilter(u"ELKIDO = 40", tesVelmoraPL, fmStatic), -7);
  // A filtered table of the walk limit or more counts as unknown.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"ELKIDO = 40", tesVelmoraSQL, fmIncremental), 0);
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  cursor.Accessor().SetCountWalkLimit(8);
  EXPECT_EQ(cursor.RecordCount(), -1);
}

TEST_F(CursorTest, StaticFiltersMarksAndLocateUseTheBestIndex) {
  // "TIPUS = 'Desszert'" names the TIPUS index with a range over its first item.
  const int tipus = Table(FRecept).FindIndex(u"TIPUS");
  // The third argument gives the index and range the condition can use: TIPUS bounded to
  // "Desszert".
  FQuery.Define(u"TIPUS = 'Desszert'", testing::RecordTest([](TVdbAccessor& a) {
                  std::u16string kind;
                  a.GetAsString(kTipus, kind);
                  return kind == u"Desszert";
                }),
                [&](int, std::vector<uint8_t>& lower, std::vector<uint8_t>& upper) {
                  TVdbAccessor keys(Table(FRecept));
                  const std::vector<uint8_t> bound = Values(u"Desszert", u"");
                  keys.MakeRangeKey(tipus, bound.data(), 1, false, lower);
                  keys.MakeRangeKey(tipus, bound.data(), 1, true, upper);
                  return tipus;
                });
  TVdbCursor cursor(FSession);
  cursor.Open(FRecept);
  ASSERT_EQ(cursor.SetIndex(u"NEV"), 0);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"TIPUS = 'Desszert'", tesVelmoraSQL, fmStatic), 0);
  FQuery.Evaluations = 0;
  ASSERT_EQ(cursor.ActivateFilter(), 0);
  EXPECT_EQ(FQuery.Evaluations, 3);  // only the range was read
  // The three desserts in NEV order.
  EXPECT_EQ(Walk(cursor), (RecNos{7, 4, 3}));
  ASSERT_EQ(cursor.DeactivateFilter(), 0);

  // Mark operations: replace, intersect, add.
  ASSERT_EQ(cursor.SetUserSqlFilter(u"TIPUS = 'Desszert'", tesVelmoraSQL, fmMarksReplace), 0);
  // Replace marks exactly the three desserts.
  EXPECT_EQ(cursor.GetMarks().Count(), 3);
  ASSERT_EQ(cursor.SetUserSqlFilter(u"ELKIDO = 40", tesVelmoraSQL, fmMarksIntersect), 0);
  std::vector<int32_t> marks;
  cursor.GetMarks().WriteTo(marks);
  // Intersecting with the 40-minute records 5 7 2 leaves only 7.
  EXPECT_EQ(marks, (RecNos{7}));
  ASSERT_EQ(cursor.SetUserSqlFilter(u"ELKIDO = 40", tesVelmoraSQL, fmMarksAdd), 0);
  marks.clear();
  cursor.GetMarks().WriteTo(marks);
  // Add appends the 40-minute records not yet marked, 2 and 5, after 7.
  EXPECT_EQ(marks, (RecNos{7, 2, 5}));
  EXPECT_EQ(cursor.UserFilterKind(), tfkStatic);  // the user filter stays

  // Locate: the first match in the cursor's own order, through the range or by walking.
  cursor.SetRecordNo(1);
  // From record 1 the first dessert in NEV order is 7; the answer 1 means found.
  EXPECT_EQ(cursor.Locate(u"TIPUS = 'Desszert'", tesVelmoraSQL, 0x40 | 5), 1);
  EXPECT_EQ(FQuery.LastOptions, tpoLocalFormats);
  EXPECT_EQ(cursor.GetRecordNo(), 7);
  ASSERT_EQ(cursor.SetIndex(u"IDO"), 0);
  // In IDO order record 2 is the first 40-minute recipe.
  EXPECT_EQ(cursor.Locate(u"ELKIDO = 40", tesVelmoraSQL, 5), 1);
  EXPECT_EQ(cursor.GetRecordNo(), 2);
  EXPECT_EQ(cursor.Locate(u"TIPUS = 'Desszert'", tesVelmoraSQL, 4), 1);
  EXPECT_EQ(cursor.GetRecordNo(), 3);  // 60 minutes: the first dessert in this order
  FQuery.Define(u"NEV = 'Zab'", testing::RecordTest([](TVdbAccessor&) { return false; }));
  // Not found answers 0 and keeps the current record.
  EXPECT_EQ(cursor.Locate(u"NEV = 'Zab'", tesVelmoraSQL, 5), 0);
  EXPECT_EQ(cursor.GetRecordNo(), 3);
  // A failure answers 212 and leaves its code and message as the session's last error.
  EXPECT_EQ(cursor.Locate(u"NEV ?", tesVelmoraSQL, 5), TVdbCursor::kLocateFailed);
  EXPECT_EQ(FSession.Services().LastErrorCode(), 25);
  EXPECT_NE(FSession.Services().LastErrorMsg().find(u"NEV ?"), std::u16string::npos);
  EXPECT_EQ(cursor.GetRecordNo(), 3);
}

TEST_F(CursorTest, MarksMoveAndGoAway) {
  TVdbCursor cursor(FSession);
  cursor.Open(FRecept);
  EXPECT_EQ(cursor.Mark(), -182);  // no current record
  for (const int32_t recNo : {6, 3, 8}) {
    cursor.SetRecordNo(recNo);
    ASSERT_EQ(cursor.Mark(), 0);
  }
  cursor.SetRecordNo(3);
  ASSERT_EQ(cursor.ToggleMark(), 0);
  EXPECT_FALSE(cursor.IsMarked());
  ASSERT_EQ(cursor.ToggleMark(), 0);
  EXPECT_TRUE(cursor.IsMarked(3));
  // The second toggle puts 3 after 8, so the marks run 6 8 3. The first is 6, two on from it is 3,
  // and one more runs off the end (-11). -1 with true gives the last, 3.
  EXPECT_EQ(cursor.GotoMark(1, true), 6);
  EXPECT_EQ(cursor.GotoMark(2, false), 3);
  EXPECT_EQ(cursor.GotoMark(1, false), -11);
  EXPECT_EQ(cursor.GotoMark(-1, true), 3);
  cursor.SortMarks();
  EXPECT_EQ(cursor.GotoMark(1, true), 3);
  // Taking marks away, and trading the whole list.
  ASSERT_EQ(cursor.Unmark(), 0);       // 3, the current record
  ASSERT_EQ(cursor.RemoveMark(2), 0);  // not marked: nothing happens
  ASSERT_EQ(cursor.RemoveMark(8), 0);
  std::vector<int32_t> marks;
  cursor.GetMarks().WriteTo(marks);
  EXPECT_EQ(marks, (RecNos{6}));
  TVdbBookmarkList other;
  for (const int32_t recNo : {8, 3}) other.Append(recNo);
  // Exchange trades whole lists: the cursor gets 8 and 3, and other gets the lone 6.
  cursor.ExchangeMarks(other);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_TRUE(cursor.IsMarked(8) && cursor.IsMarked(3) && !cursor.IsMarked(6));
  cursor.ClearMarks();
  EXPECT_EQ(cursor.GetMarks().Count(), 0);
  // -1 leaves no current record, so Unmark has nothing to act on.
  cursor.SetRecordNo(-1);
  EXPECT_EQ(cursor.Unmark(), -182);
  // Trading back gives the cursor 6 again, so with 3 and 8 three records are marked.
  cursor.ExchangeMarks(other);
  cursor.AddMark(3);
  cursor.AddMark(8);
  // Deleting them: the last record (8) is one of them.
  EXPECT_EQ(cursor.DeleteMarkedRecords(), 3);
  EXPECT_EQ(cursor.GetMarks().Count(), 0);
  EXPECT_EQ(cursor.RecordCount(), 5);
}

// Another program deletes a record: the last record moves into its place, and this
// program's cursor, refreshing, keeps its mark on the moved record.
TEST_F(CursorTest, MarksFollowARecordAnotherProgramMoved) {
  if (!kx::testing::kChildrenMayStartThreads) GTEST_SKIP() << "the child opens a session";
  TVdbCursor cursor(FSession);
  cursor.Open(FRecept);
  ASSERT_EQ(cursor.AddMark(8), 0);
  ASSERT_EQ(cursor.AddMark(2), 0);
  std::vector<std::pair<int32_t, int32_t>> told;
  cursor.SetOnChangeProc([&](int32_t, int32_t a, int32_t b) { told.emplace_back(a, b); });
  const std::u16string dir = FDir.Dir16();
  ASSERT_EQ(kx::testing::RunInChild([&] {
              TVdbPageManager manager;
              TVdbLocalSession other(manager);
              other.Initialize(2);
              if (other.OpenDb(dir, {}) != 0) return 1;
              const int slot = other.Catalog().OpenTable(u"Recept", {}, rrAll);
              if (slot <= 0) return 2;
              TVdbCursor deleter(other);
              deleter.Open(slot);
              if (deleter.SetRecordNo(2) != 2 || deleter.DeleteRecord() != 0) return 3;
              return 0;
            }),
            0);
  // 1 tells that changes from outside were found; the second refresh finds none and answers 0.
  EXPECT_EQ(cursor.Refresh(true), 1);
  std::vector<int32_t> marks;
  cursor.GetMarks().WriteTo(marks);
  EXPECT_EQ(marks, (RecNos{2}));  // the deleted record's mark went, record 8 is now 2
  // Told as a delete of this program is: the deletion, then the move.
  EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {2, 8}}));
  EXPECT_EQ(cursor.Refresh(true), 0);
}

// Recept_hv holds recipe name and ingredient pairs. The detail cursor is linked to one master
// record through NEV.
class LinkedCursorTest : public CursorTest {
 protected:
  LinkedCursorTest() {
    Create(u"Recept_hv", {Column(u"ID", dtAutoInc), Text(u"NEV", 40), Text(u"HV_NEV", 25)},
           {{u"NEV", u"NEV"}, {u"HV_NEV", u"HV_NEV"}});
    FIngredients = Catalog().OpenTable(u"Recept_hv", {}, rrAll);
    EXPECT_GT(FIngredients, 0);
    // Records 1-3 Gulyásleves, 4-5 Rétes, 6-7 Lecsó.
    for (const auto& [recipe, ingredient] :
         std::vector<std::pair<const char16_t*, const char16_t*>>{{u"Gulyásleves", u"Marhahús"},
                                                                  {u"Gulyásleves", u"Burgonya"},
                                                                  {u"Gulyásleves", u"Paprika"},
                                                                  {u"Rétes", u"Liszt"},
                                                                  {u"Rétes", u"Alma"},
                                                                  {u"Lecsó", u"Paradicsom"},
                                                                  {u"Lecsó", u"Paprika"}}) {
      AppendIngredient(recipe, ingredient);
    }
    FMaster.Open(FRecept, u"Master");
    FDetail.Open(FIngredients, u"Detail");
  }

  void AppendIngredient(const char16_t* recipe, const char16_t* ingredient) {
    TVdbBaseTable& table = Table(FIngredients);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    ASSERT_EQ(table.InitRecord(record.data(), false), 0);
    table.ColumnAccess().SetWideString(record.data(), kNev, recipe);
    table.ColumnAccess().SetWideString(record.data(), kHvNev, ingredient);
    ASSERT_GT(table.AppendRecord(record.data(), {}), 0);
  }
  // Links the detail to one master record, sorted by HV_NEV unless another order is given.
  int Link(int32_t masterRecNo, std::u16string_view sortBy = u"HV_NEV") {
    return FDetail.SetLink(FMaster.TableHdl(), masterRecNo, kLink, sortBy);
  }

  // Names carry $ here; StaticLink gives the text back without them.
  static constexpr std::u16string_view kLink = u"$Recept_hv[$NEV]=$Recept[$NEV]";
  int FIngredients = 0;
  // Built from the base's already constructed session and destroyed before it; Open runs in the
  // constructor body once both tables exist.
  TVdbCursor FMaster{FSession};
  TVdbCursor FDetail{FSession};
};

TEST_F(LinkedCursorTest, ADetailShowsTheMasterRecordsDetailsInItsOrder) {
  ASSERT_EQ(Link(1), 0) << LastError();
  EXPECT_EQ(FDetail.StaticLink(), u"Recept_hv[NEV]=Recept[NEV]");
  EXPECT_EQ(FDetail.ActiveFilterKind(), tfkStatic);
  EXPECT_EQ(FDetail.GetRecordNo(), 2);          // on the first record
  // Gulyásleves has records 1-3, walked by ingredient: Burgonya 2, Marhahús 1, Paprika 3.
  EXPECT_EQ(Walk(FDetail), (RecNos{2, 1, 3}));  // Burgonya, Marhahús, Paprika
  EXPECT_EQ(FDetail.RecordCount(), 3);
  // A master record without details: empty; then filled again.
  ASSERT_EQ(Link(4), 0);
  EXPECT_EQ(FDetail.First(), -19);
  EXPECT_EQ(FDetail.Accessor().First(), -19);
  EXPECT_EQ(FDetail.RecordCount(), 0);
  // Record 0 names no master record, so the detail stays empty.
  ASSERT_EQ(Link(0), 0);
  EXPECT_EQ(FDetail.RecordCount(), 0);
  ASSERT_EQ(Link(3), 0);
  // Rétes: Alma (5) sorts before Liszt (4).
  EXPECT_EQ(Walk(FDetail), (RecNos{5, 4}));
  // Without an order the records come as found; choosing an order sorts them.
  ASSERT_EQ(Link(2, u""), 0);
  EXPECT_EQ(Walk(FDetail), (RecNos{6, 7}));
  ASSERT_EQ(FDetail.SetIndex(u"HV_NEV", true), 0);
  // HV_NEV reversed puts Paradicsom (6) before Paprika (7).
  EXPECT_EQ(Walk(FDetail), (RecNos{6, 7}));
  ASSERT_EQ(FDetail.SetIndex(u"HV_NEV"), 0);
  EXPECT_EQ(Walk(FDetail), (RecNos{7, 6}));
  // The model holds a single static link after all these links.
  EXPECT_EQ(Catalog().AdlModel().StaticLinks().size(), 1u);

  // A record appended through the link belongs to the master record, at its place.
  ASSERT_EQ(FDetail.AppendLinked(), 0);
  ASSERT_EQ(FDetail.SetFieldAsString(kHvNev, u"Hagyma"), 0);
  EXPECT_EQ(FDetail.AppendConfirm(), 8);
  EXPECT_EQ(Name(FDetail), u"Lecsó");
  EXPECT_EQ(Walk(FDetail), (RecNos{8, 7, 6}));
  // Another cursor's change shows after a refresh.
  AppendIngredient(u"Lecsó", u"Olaj");
  // The direct append marks the detail dirty, but its count stays 3 until Refresh.
  EXPECT_TRUE(FDetail.Dirty());
  EXPECT_EQ(FDetail.RecordCount(), 3);
  EXPECT_EQ(FDetail.Refresh(false), 1);
  EXPECT_EQ(Walk(FDetail), (RecNos{8, 9, 7, 6}));
  // Dropping the link shows the whole table again.
  ASSERT_EQ(FDetail.SetLink(0, 0, u"", u""), 0);
  EXPECT_EQ(FDetail.RecordCount(), 9);
}

TEST_F(LinkedCursorTest, LinkErrors) {
  struct Case {
    const char* name;
    const char16_t* link;
    int result;
    const char* message;
  };
  const Case cases[] = {
      {"bracket missing", u"$Recept_hv[$NEV=$Recept[$NEV]", -56, "\"]\" expected but \"=\" found"},
      {"text ends early", u"$Recept_hv[$NEV]=$Recept", -56,
       "\"[\" expected but \"<end of statement>\" found"},
      {"character not allowed", u"$Recept_hv[#NEV]=$Recept[$NEV]", -45,
       "The character \"#\" is not allowed here"},
      {"columns do not pair", u"Recept_hv[NEV, HV_NEV]=Recept[NEV]", -57,
       "The number of columns given does not fit"},
      {"unknown column", u"Recept_hv[NEM]=Recept[NEV]", -83, "Data field not found: NEM"},
      {"other table", u"Jalapa[NEV]=Recept[NEV]", -88, "Table \"Jalapa\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each malformed link answers its code and leaves its message as the session's last error.
    EXPECT_EQ(FDetail.SetLink(FMaster.TableHdl(), 1, c.link, u""), c.result);
    EXPECT_EQ(LastError(), c.message);
  }
  // An unknown sort index fails the link with -16.
  EXPECT_EQ(Link(1, u"SEMMI"), -16);
  // 12345 is no table handle.
  EXPECT_EQ(FDetail.SetLink(12345, 1, kLink, u""), -87);

  // Cursors of another session.
  TVdbLocalSession other(FManager);
  other.Initialize(2);
  ASSERT_EQ(other.OpenDb(FDir.Dir16(), {}), 0);
  TVdbCursor stranger(other);
  ASSERT_GT(stranger.Open(other.Catalog().OpenTable(u"Recept", {}, rrAll)), 0);
  // A master from another session is refused as another database.
  EXPECT_EQ(FDetail.SetLink(stranger.TableHdl(), 1, kLink, u""), -16);
  EXPECT_EQ(LastError(), "Cannot link tables in different databases: Recept_hv <-> Recept");
  // Without the query layer's executor a link cannot be walked.
  FQuery.Links = nullptr;
  EXPECT_EQ(Link(1), -187);
}

TEST_F(LinkedCursorTest, ATableLinkedToItselfReadsTheMasterThroughAnAlias) {
  TVdbCursor sameKind(FSession);
  sameKind.Open(FRecept);
  // Master record 2 is a main course. The detail shows every Recept record of that kind, in NEV
  // order.
  ASSERT_EQ(sameKind.SetLink(FMaster.TableHdl(), 2, u"Recept[ETELTIP]=Recept[ETELTIP]", u"NEV"), 0)
      << LastError();
  EXPECT_EQ(Walk(sameKind), (RecNos{2, 8, 6}));
  // Linking the table to itself opened an alias relation named Alias1.
  const int alias = Catalog().FindRltnIdx(u"Alias1");
  EXPECT_GT(alias, 0);
  EXPECT_EQ(Catalog().CloseUnneededTables(false, false), 0);  // the alias is in use
  sameKind.Close();
  // Closing the detail cursor releases the alias.
  EXPECT_FALSE(Catalog().IsValidRltnIdx(alias));
}

}  // namespace
}  // namespace vdb
