/*
 * Tests TVdbAccessor on one table with six columns and three indexes: NEV, TIPUS on ETELTIP then
 * NEV, and IDO on ELKIDO descending. The fixture appends the eight kRecipes, which take record
 * numbers 1 to 8 in that order. The cases walk each order both ways, set ranges from text and from
 * keys, search keys, append, edit and delete, and keep bookmarks. They check record numbers,
 * sequence numbers and the negative codes failures return. The expected record lists rest on the
 * contents of kRecipes, and a last test uses a table whose records are numbered by id.
 */
#include "engine/cursor/accessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/cursor/cursor_test_support.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Columns: 1 ID (record id), 2 NEV, 3 ETELTIP, 4 ELKIDO, 5 LEIRAS (memo), 6 KEP (blob).
constexpr int kId = 1;
constexpr int kNev = 2;
constexpr int kTipus = 3;
constexpr int kIdo = 4;
constexpr int kLeiras = 5;
constexpr int kKep = 6;

using Recipe = testing::TRecipe;
using testing::kRecipes;

using RecNos = std::vector<int32_t>;

class AccessorTest : public ::testing::Test {
 protected:
  // FDir is declared before FFileSystem, so it is built first and FDir.Dir16() is ready when the
  // file system is rooted in it. Reordering the members would break this.
  AccessorTest() : FFileSystem(FDir.Dir16()) {
    // Client 1 is the one the table is created with below.
    FManager.RegisterClient(1, 40960);
    TVdbTableCreation creation;
    creation.StorageName = u"Recept";
    creation.CollationName = u"Hungarian";
    auto text = [](std::u16string name, int32_t length) {
      TVdbColumnRequest column = StringColumn(std::move(name), length, dtWideString, coNullable);
      column.CollationName = u"Hungarian";
      return column;
    };
    TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
    memo.CollationName = u"Hungarian";
    creation.Columns = {Column(u"ID", dtAutoInc),
                        text(u"NEV", 40),
                        text(u"ETELTIP", 20),
                        Column(u"ELKIDO", dtInteger, coNullable),
                        memo,
                        Column(u"KEP", dtBlob)};
    // A leading '-' makes ELKIDO a descending item, as the "minutes descending" order shows.
    creation.Indexes = {{u"NEV", u"NEV"}, {u"TIPUS", u"ETELTIP,NEV"}, {u"IDO", u"-ELKIDO"}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0)
        << kx::ToUtf8(errors.Message());
    FTable = std::make_unique<TVdbBaseTable>(FManager, FFileSystem, 1, u"Recept.vdbt");
    EXPECT_EQ(FTable->Create(*definition, FCryptor), 0);
    EXPECT_EQ(FTable->Open(false, false, FCryptor), 0);
    // The eight appends give record numbers 1 to 8, which every expected list below refers to.
    for (const Recipe& recipe : kRecipes) Append(recipe);
  }

  int32_t Append(const Recipe& recipe) {
    std::vector<uint8_t> record(static_cast<size_t>(FTable->RecordSize()));
    EXPECT_EQ(FTable->InitRecord(record.data(), false), 0);
    const TVdbColumnAccess columns = FTable->ColumnAccess();
    columns.SetWideString(record.data(), kNev, recipe.name);
    columns.SetWideString(record.data(), kTipus, recipe.kind);
    columns.SetInt32(record.data(), kIdo, recipe.minutes);
    // The memo goes in as a large value passed to AppendRecord, not in the buffer. The result is
    // the new record number.
    return FTable->AppendRecord(record.data(),
                                {{kLeiras, {}, recipe.name + std::u16string(u" leírása")}});
  }
  int Index(const char16_t* name) const { return FTable->FindIndex(name); }
  // The records in the order of an index, no range or filter.
  RecNos WholeOrder(int indexNo, bool reverse) {
    // A fresh accessor, so no range, filter or bookmarks of the accessor under test affect the
    // order.
    TVdbAccessor accessor(*FTable);
    accessor.SetAccess(tatIndex, indexNo, reverse);
    return Walk(accessor);
  }

  // The records of the order, walked from First with Next (or from Last with Prior).
  static RecNos Walk(TVdbAccessor& accessor, bool forward = true) {
    RecNos seen;
    // The walk stops on the first result that is not a record number, 0 or a negative code. The
    // cap of 21 entries stops a walk that would never end.
    for (int32_t r = forward ? accessor.First() : accessor.Last(); r > 0;
         r = forward ? accessor.Next() : accessor.Prior()) {
      seen.push_back(r);
      if (seen.size() > 20) break;
    }
    return seen;
  }
  static std::u16string Name(TVdbAccessor& accessor) {
    std::u16string name;
    accessor.GetAsString(kNev, name);
    return name;
  }
  // A record buffer with NEV and ETELTIP set.
  std::vector<uint8_t> Values(std::u16string_view kind, std::u16string_view name) {
    std::vector<uint8_t> record(static_cast<size_t>(FTable->RecordSize()));
    FTable->InitRecord(record.data(), false);
    FTable->ColumnAccess().SetWideString(record.data(), kTipus, kind);
    FTable->ColumnAccess().SetWideString(record.data(), kNev, name);
    return record;
  }

  kx::testing::TempDir FDir;
  TkvOSFileSystem FFileSystem;
  TVdbPageManager FManager;
  TkvCryptor FCryptor;
  std::unique_ptr<TVdbBaseTable> FTable;
};

struct Order {
  const char* name;
  TVdbAccessType type;
  const char16_t* index;
  bool reverse;
  RecNos records;
};
// Each list gives the record numbers in forward walking order. A reversed order is the same list
// backwards, and the IDO lists put the longest times first.
const Order kOrders[] = {
    {"record numbers", tatRecordNo, u"", false, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"names", tatIndex, u"NEV", false, {5, 7, 1, 2, 8, 4, 3, 6}},
    {"names reversed", tatIndex, u"NEV", true, {6, 3, 4, 8, 2, 1, 7, 5}},
    {"kind and name", tatIndex, u"TIPUS", false, {7, 4, 3, 2, 8, 6, 5, 1}},
    {"minutes descending", tatIndex, u"IDO", false, {6, 1, 3, 2, 5, 7, 4, 8}},
    {"minutes descending reversed", tatIndex, u"IDO", true, {8, 4, 7, 5, 2, 3, 1, 6}},
};

TEST_F(AccessorTest, WalksEveryOrderBothWaysWithSequenceNumbers) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    TVdbAccessor accessor(*FTable);
    ASSERT_EQ(accessor.SetAccess(order.type, order.type == tatIndex ? Index(order.index) : 0,
                                 order.reverse),
              0);
    EXPECT_EQ(Walk(accessor), order.records);
    EXPECT_EQ(accessor.Next(), -19);  // off the end: stays on the last record
    EXPECT_EQ(accessor.RecordNo(), order.records.back());
    // Running off the end is a result, not an error, so the last error stays 0.
    EXPECT_EQ(accessor.LastError(), 0);
    EXPECT_EQ(Walk(accessor, false), RecNos(order.records.rbegin(), order.records.rend()));
    EXPECT_EQ(accessor.RecordCount(), 8);
    // For each place i + 1, going to its record sets that sequence number. Going elsewhere first,
    // to (i + 5) % 8, makes GotoSequenceNo really move.
    for (int32_t i = 0; i < 8; ++i) {
      ASSERT_EQ(accessor.GotoRecord(order.records[i]), order.records[i]);
      EXPECT_EQ(accessor.GetSequenceNo(), i + 1);
      accessor.GotoRecord(order.records[(i + 5) % 8]);
      EXPECT_EQ(accessor.GotoSequenceNo(i + 1), order.records[i]);
      EXPECT_EQ(accessor.GetSequenceNo(), i + 1);
    }
    accessor.First();
    EXPECT_EQ(accessor.MoveBy(3), order.records[3]);
    EXPECT_EQ(accessor.MoveBy(-2), order.records[1]);
    // From place 2, two back would be before the first record, so the move fails with -19 and
    // leaves the accessor on place 1.
    EXPECT_EQ(accessor.MoveBy(-2), -19);
    EXPECT_EQ(accessor.RecordNo(), order.records[0]);
  }
}

TEST_F(AccessorTest, GotoRecordAndMoveByZero) {
  TVdbAccessor accessor(*FTable);
  // Record numbers past the last, or below -1, are refused with -19.
  EXPECT_EQ(accessor.GotoRecord(9), -19);
  EXPECT_EQ(accessor.GotoRecord(-2), -19);
  EXPECT_EQ(accessor.GotoRecord(4), 4);
  // -1 puts the accessor before the first record, with no record current, so Prior has nowhere to
  // go.
  EXPECT_EQ(accessor.GotoRecord(-1), 0);
  EXPECT_EQ(accessor.Prior(), -19);
  EXPECT_EQ(accessor.Next(), 1);  // from before the first record

  // Only 40-minute recipes are valid: an invalid current record moves on to the next
  // valid one, or to the last when there is none after it.
  TVdbServices services;
  // A condition is created against an accessor set, so the accessor goes into slot 1 of a set over
  // a catalog.
  TVdbCatalog catalog(services, FManager);
  TVdbAccessorSet context(catalog);
  context.Add(1, accessor);
  testing::TFakeQueryServices query;
  // The fake query services map the expression text to a predicate that reads ELKIDO of the
  // current record. Only records 2, 5 and 7 pass.
  query.Define(u"ELKIDO = 40", testing::RecordTest([&](TVdbAccessor& a) {
                 int32_t minutes = 0;
                 FTable->ColumnAccess().GetInt32(a.CurrentRecord(), kIdo, minutes);
                 return minutes == 40;
               }));
  auto condition = query.CreateCondition(u"ELKIDO = 40", tesVelmoraSQL, context);
  condition->Prepare(0);
  accessor.SetFilter(condition.get());
  // RecordCount counts only the records the filter passes.
  EXPECT_EQ(accessor.RecordCount(), 3);
  accessor.GotoRecord(3);
  EXPECT_FALSE(accessor.IsValidRecord(3));
  // Record 3 fails the filter, so MoveBy(0) moves on to the next valid record, 5. Once there, it
  // stays.
  EXPECT_EQ(accessor.MoveBy(0), 5);
  EXPECT_EQ(accessor.MoveBy(0), 5);
  accessor.GotoRecord(8);
  // No valid record comes after 8, so the last valid one, 7, is taken.
  EXPECT_EQ(accessor.MoveBy(0), 7);
  EXPECT_EQ(Walk(accessor), (RecNos{2, 5, 7}));

  // In name order (5 7 1 2 8 4 3 6) the filter leaves 5, 7 and 2 at places 1, 2 and 4; a
  // place between them goes to the next valid record.
  accessor.SetAccess(tatIndex, Index(u"NEV"));
  RecNos places;
  for (int32_t r = accessor.First(); r > 0; r = accessor.Next()) {
    places.push_back(accessor.GetSequenceNo());
  }
  EXPECT_EQ(places, (RecNos{1, 2, 4}));
  // The walk ended on record 2 with Next returning -19. Prior goes back to 7, at place 2.
  EXPECT_EQ(accessor.Prior(), 7);
  EXPECT_EQ(accessor.GetSequenceNo(), 2);
  // Place 3 holds record 1, which fails the filter, so the next valid record is taken: 2, at place
  // 4. Place 7 has no valid record after it and gives the last valid record, 2.
  EXPECT_EQ(accessor.GotoSequenceNo(3), 2);
  EXPECT_EQ(accessor.GetSequenceNo(), 4);
  EXPECT_EQ(accessor.GotoSequenceNo(7), 2);
  accessor.SetAccess(tatRecordNo);

  accessor.SetCountWalkLimit(8);
  // Under this walk limit the filtered count is not given, and RecordCount returns -1.
  EXPECT_EQ(accessor.RecordCount(), -1);
  EXPECT_EQ(accessor.RecordNo(), 2);  // counting does not move
}

TEST_F(AccessorTest, RangesByTextAndByKeys) {
  struct Case {
    const char* name;
    const char16_t* index;
    bool reverse;
    const char16_t* lower;
    const char16_t* upper;
    RecNos records;
  };
  // Bounds are text with ';' between items. In TIPUS order 7 4 3 2 8 6 5 1, the bounds (Desszert,
  // Rétes) and (Főétel, Lecsó) keep 3, 2 and 8. A bound with one item of two covers every record
  // with that item, and empty text leaves that side open. On IDO, 60 is the lower text because the
  // descending item sorts 60 before 40.
  const Case cases[] = {
      {"one item of two", u"TIPUS", false, u"Főétel", u"Főétel", {2, 8, 6}},
      {"one item of two, reversed", u"TIPUS", true, u"Főétel", u"Főétel", {6, 8, 2}},
      {"both items", u"TIPUS", false, u"Desszert;Rétes", u"Főétel;Lecsó", {3, 2, 8}},
      {"lower bound only", u"TIPUS", false, u"Leves", u"", {5, 1}},
      {"upper bound only", u"NEV", false, u"", u"Édes túrós", {5, 7}},
      {"descending item", u"IDO", false, u"60", u"40", {3, 2, 5, 7}},
      {"empty range", u"NEV", false, u"Zab", u"Zab", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbAccessor accessor(*FTable);
    ASSERT_EQ(accessor.SetAccess(tatIndex, Index(c.index), c.reverse), 0);
    ASSERT_EQ(accessor.SetRange(c.lower, c.upper, u';'), 0)
        << kx::ToUtf8(accessor.LastErrorMessage());
    EXPECT_TRUE(accessor.HasRange());
    EXPECT_EQ(Walk(accessor), c.records);
    EXPECT_EQ(Walk(accessor, false), RecNos(c.records.rbegin(), c.records.rend()));
    // The count matches the walk.
    EXPECT_EQ(accessor.RecordCount(), static_cast<int32_t>(c.records.size()));
    // Sequence numbers are places in the whole index, the range aside: walking, computed,
    // and gone to (a place before or after the range goes to its first or last record).
    const RecNos whole = WholeOrder(Index(c.index), c.reverse);
    auto place = [&](int32_t recNo) {
      return static_cast<int32_t>(std::find(whole.begin(), whole.end(), recNo) - whole.begin()) + 1;
    };
    for (int32_t r = accessor.First(); r > 0; r = accessor.Next()) {
      EXPECT_EQ(accessor.GetSequenceNo(), place(r));
    }
    for (const int32_t recNo : c.records) {
      accessor.GotoRecord(recNo);
      EXPECT_EQ(accessor.GetSequenceNo(), place(recNo));
      accessor.GotoRecord(c.records.front());
      EXPECT_EQ(accessor.GotoSequenceNo(place(recNo)), recNo);
      EXPECT_EQ(accessor.GetSequenceNo(), place(recNo));
    }
    if (!c.records.empty()) {
      // Place 1 and place 8 go to the range's first and last record, whether or not they lie in
      // it.
      EXPECT_EQ(accessor.GotoSequenceNo(1), c.records.front());
      EXPECT_EQ(accessor.GotoSequenceNo(8), c.records.back());
    }
    for (int32_t recNo = 1; recNo <= 8; ++recNo) {
      EXPECT_EQ(accessor.IsValidRecord(recNo),
                std::find(c.records.begin(), c.records.end(), recNo) != c.records.end());
    }
    accessor.ClearRange();
    // Without the range every record counts again.
    EXPECT_EQ(accessor.RecordCount(), 8);
  }

  // Keys made from record buffers, with the items after the first replaced.
  TVdbAccessor accessor(*FTable);
  const int tipus = Index(u"TIPUS");
  accessor.SetAccess(tatIndex, tipus);
  std::vector<uint8_t> lower;
  std::vector<uint8_t> upper;
  // Only the first item is taken from each buffer. The NEV values "Zab" and "Ábel" are replaced by
  // values that sort first in the lower key and last in the upper one. The record numbers are 1
  // and the largest int32_t.
  ASSERT_EQ(accessor.MakeRangeKey(tipus, Values(u"Desszert", u"Zab").data(), 1, false, lower), 0);
  ASSERT_EQ(accessor.MakeRangeKey(tipus, Values(u"Főétel", u"Ábel").data(), 1, true, upper), 0);
  EXPECT_EQ(TVdbKeyLayout::RecordNo(lower.data()), 1);
  EXPECT_EQ(TVdbKeyLayout::RecordNo(upper.data()), 2147483647);
  accessor.SetRange(lower, upper);
  // So the range runs from the first Desszert record to the last Főétel one.
  EXPECT_EQ(Walk(accessor), (RecNos{7, 4, 3, 2, 8, 6}));
  accessor.SetCountWalkLimit(8);
  // Under this walk limit a ranged count also gives -1.
  EXPECT_EQ(accessor.RecordCount(), -1);

  // Record-number order takes record numbers.
  accessor.SetAccess(tatRecordNo);
  EXPECT_FALSE(accessor.HasRange());  // dropped with the order
  // In record-number order the texts are record numbers, and both bounds are included.
  EXPECT_EQ(accessor.SetRange(u"3", u"5", u';'), 0);
  EXPECT_EQ(Walk(accessor), (RecNos{3, 4, 5}));
  EXPECT_EQ(accessor.RecordCount(), 3);
  EXPECT_EQ(accessor.SetRange(u"3x", u"5", u';'), -46);
  EXPECT_EQ(kx::ToUtf8(accessor.LastErrorMessage()), "\"3x\" is not a valid number");
  accessor.SetAccess(tatBookmarks);
  // Bookmark order takes no range, so -15 is returned.
  EXPECT_EQ(accessor.SetRange(u"1", u"2", u';'), -15);
}

TEST_F(AccessorTest, NearestAndExactKeySearch) {
  TVdbAccessor accessor(*FTable);
  const int nev = Index(u"NEV");
  const int tipus = Index(u"TIPUS");
  accessor.SetAccess(tatIndex, nev);
  // Builds an index key from a record buffer with record number 0, as a caller of LocateRecord2
  // would.
  auto key = [&](int index, std::u16string_view kind, std::u16string_view name) {
    std::vector<uint8_t> result(static_cast<size_t>(FTable->Index(index).File().IndSize()));
    FTable->CalcIndexInfo(index, 0, Values(kind, name).data(), result);
    return result;
  };
  struct Case {
    const char* name;
    int index;
    const char16_t* kind;
    const char16_t* recipe;
    int items;
    bool exact;
    int32_t found;
    bool matched;
  };
  // Each case starts on record 6. Lecsó is the name of records 2 and 8, and the search finds the
  // first. "M" finds the next name, record 4, without a match. With exact, a missing name gives 0,
  // and a name after every key gives 0 even without exact. With one item of two the name "Zab" is
  // ignored, and an item count of 9 is clamped to 2.
  const Case cases[] = {
      {"first of duplicates", nev, u"", u"Lecsó", 0, false, 2, true},
      {"nearest above", nev, u"", u"M", 0, false, 4, false},
      {"exact, found", nev, u"", u"Rétes", 0, true, 3, true},
      {"exact, missing", nev, u"", u"Répa", 0, true, 0, false},
      {"above every key", nev, u"", u"Zsemle", 0, false, 0, false},
      {"exact with one item of two", tipus, u"Főétel", u"Zab", 1, true, 2, true},
      {"exact with both items", tipus, u"Főétel", u"Zab", 2, true, 0, false},
      {"items clamped to the index", tipus, u"Leves", u"Ázsiai leves", 9, true, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accessor.GotoRecord(6);
    bool exact = c.exact;
    EXPECT_EQ(accessor.LocateRecord2(c.index, key(c.index, c.kind, c.recipe), exact, c.items),
              c.found);
    EXPECT_EQ(accessor.RecordNo(), c.found > 0 ? c.found : 6);  // kept on failure
    if (c.found > 0) {
      // exact is only meaningful when a record was found.
      EXPECT_EQ(exact, c.matched);
    }
  }

  // The search passes over records the accessor's range excludes.
  accessor.SetAccess(tatIndex, tipus);
  // The range keeps the Leves records, 5 and 1 in TIPUS order, and the search on NEV passes over
  // every other record.
  accessor.SetRange(u"Leves", u"Leves", u';');
  bool exact = false;
  // The nearest key at or after "Édes" is record 7, which is outside the range. Record 1 is taken
  // instead, with no match.
  EXPECT_EQ(accessor.LocateRecord2(nev, key(nev, u"", u"Édes"), exact, 0), 1);
  EXPECT_FALSE(exact);
  EXPECT_EQ(accessor.Next(), -19);  // Gulyásleves is the last of the range
  exact = false;
  // Records 2 and 8, and every name after them, lie outside the range, so nothing is found.
  EXPECT_EQ(accessor.LocateRecord2(nev, key(nev, u"", u"Lecsó"), exact, 0), 0);

  // Text keys: exact in the items given.
  accessor.ClearRange();
  // With both items given, both must match. With one, the first Főétel record in TIPUS order, 2,
  // is found.
  EXPECT_EQ(accessor.LocateRecord(tipus, u"Leves;Gulyásleves", u';'), 1);
  EXPECT_EQ(accessor.LocateRecord(tipus, u"Főétel", u';'), 2);
  EXPECT_EQ(accessor.LocateRecord(tipus, u"Leves;Nincs", u';'), 0);
  // The failed search keeps record 2.
  EXPECT_EQ(accessor.RecordNo(), 2);
  // "sok" fails to go into the integer column ELKIDO, and the error comes back as -55.
  EXPECT_EQ(accessor.LocateRecord(Index(u"IDO"), u"sok", u';'), -55);
}

TEST_F(AccessorTest, AppendEditPostAndCancel) {
  TVdbAccessor accessor(*FTable);
  accessor.GotoRecord(3);
  ASSERT_EQ(accessor.Append(), 0);
  EXPECT_EQ(accessor.EditState(), esAppend);
  EXPECT_EQ(accessor.SetAsStringW(kNev, u"Pörkölt"), 0);
  EXPECT_EQ(accessor.SetMemo(kLeiras, u"Sűrűre főzzük."), 0);
  accessor.Cancel();  // the id goes back, the position returns
  EXPECT_EQ(accessor.RecordNo(), 3);
  // The cancelled append leaves the count at 8.
  EXPECT_EQ(accessor.RecordCount(), 8);

  ASSERT_EQ(accessor.Append(), 0);
  accessor.SetAsStringW(kNev, u"Pörkölt");
  accessor.SetAsStringW(kIdo, u"75");
  accessor.SetMemo(kLeiras, u"Sűrűre főzzük.");
  accessor.InitSetBlob(kKep);
  const uint8_t part1[] = {1, 2, 3};
  const uint8_t part2[] = {4, 5};
  // The blob is written in two chunks, of 3 and 2 bytes, between InitSetBlob and DoneSetBlob.
  accessor.SetBlobChunk(part1);
  accessor.SetBlobChunk(part2);
  EXPECT_EQ(accessor.DoneSetBlob(), 0);
  // Posting the append returns the new record number, 9.
  ASSERT_EQ(accessor.Post(), 9) << kx::ToUtf8(accessor.LastErrorMessage());
  EXPECT_EQ(accessor.RecordNo(), 9);
  std::u16string text;
  EXPECT_EQ(accessor.GetAsString(kId, text), 1);
  EXPECT_EQ(text, u"9");  // the id handed back was handed out again
  EXPECT_EQ(accessor.GetMemo(kLeiras, text), 0);
  EXPECT_EQ(text, u"Sűrűre főzzük.");
  // InitGetBlob gives the blob's whole length, 3 + 2 = 5 bytes.
  ASSERT_EQ(accessor.InitGetBlob(kKep), 5);
  uint8_t chunk[4] = {};
  // From offset 3 only two bytes remain, 4 and 5. Two are read, and chunk[1] holds 5.
  EXPECT_EQ(accessor.GetBlobChunk(3, chunk), 2);
  EXPECT_EQ(chunk[1], 5);
  accessor.DoneGetBlob();

  // Editing moves the record in index order; the walk follows its new key.
  accessor.SetAccess(tatIndex, Index(u"IDO"));
  ASSERT_EQ(accessor.Edit(), 0);
  EXPECT_TRUE(accessor.EditsRecord(9));
  accessor.SetAsStringW(kIdo, u"35");
  EXPECT_EQ(accessor.Post(), 9);
  EXPECT_FALSE(accessor.EditsRecord(9));
  // IDO is descending, so after the edit to 35 minutes record 9 is followed by the 30-minute
  // record 4.
  EXPECT_EQ(accessor.Next(), 4);  // 30 minutes comes after 35
  accessor.GotoRecord(9);
  // IDO order was 6 1 3 2 5 7 4 8. With 35 minutes, record 9 sits just before 4, at place 7.
  EXPECT_EQ(accessor.GetSequenceNo(), 7);

  // Cancel of an edit keeps the stored record.
  ASSERT_EQ(accessor.Edit(), 0);
  accessor.SetAsStringW(kNev, u"Más");
  accessor.Cancel();
  EXPECT_EQ(Name(accessor), u"Pörkölt");

  // A duplicate takes the values and the large values, with a new id.
  ASSERT_EQ(accessor.AppendDuplicate(), 0);
  // The duplicate posts as record 10, with a new ID.
  EXPECT_EQ(accessor.Post(), 10);
  EXPECT_EQ(Name(accessor), u"Pörkölt");
  EXPECT_EQ(accessor.GetMemo(kLeiras, text), 0);
  EXPECT_EQ(text, u"Sűrűre főzzük.");
  EXPECT_EQ(accessor.GetAsString(kId, text), 1);
  EXPECT_EQ(text, u"10");
}

TEST_F(AccessorTest, EditingRefusals) {
  TVdbAccessor first(*FTable);
  TVdbAccessor second(*FTable, u"second", 0);
  EXPECT_EQ(second.Edit(), -182);  // not positioned on a record
  first.GotoRecord(2);
  ASSERT_EQ(first.Edit(), 0);
  EXPECT_EQ(second.GotoRecord(2), 2);
  // While first edits record 2, second can go to it but can neither edit nor delete it.
  EXPECT_EQ(second.Edit(), -105);
  EXPECT_EQ(kx::ToUtf8(second.LastErrorMessage()), "Record is being edited by another user");
  EXPECT_EQ(second.DeleteRecord(), -105);
  first.Cancel();
  // After first's Cancel the record is free again.
  EXPECT_EQ(second.Edit(), 0);
  second.Cancel();

  // Setting a value while not editing is refused with -181. SetMemo on the string column NEV is
  // refused with -169.
  EXPECT_EQ(second.SetAsStringW(kNev, u"x"), -181);
  EXPECT_EQ(second.SetMemo(kNev, u"x"), -169);
  // Without edit and append rights, Edit and Append are refused. The rights are put back
  // afterwards.
  FTable->SetRights(rrAll & ~rrEdit & ~rrAppend);
  EXPECT_EQ(second.Edit(), -160);
  EXPECT_EQ(second.Append(), -34);
  FTable->SetRights(rrAll);
}

TEST_F(AccessorTest, KeepsItsPlaceWhenTheCurrentRecordIsDeleted) {
  struct Case {
    const char* name;
    TVdbAccessType type;
    const char16_t* index;
    bool reverse;
    const char16_t* range;  // a kind, or nullptr
    int32_t deleted;
    int32_t expectedRecNo;
    const char16_t* expectedName;
  };
  // In record-number order the next record is taken, or the one before when the last is deleted. A
  // range that loses its only record leaves the accessor on no record, with an empty name. In
  // bookmark order (3, 1, 5) the next bookmark is taken, or the one before after the last.
  const Case cases[] = {
      {"record numbers", tatRecordNo, u"", false, nullptr, 3, 4, u"Őszibarack befőtt"},
      {"record numbers, the last", tatRecordNo, u"", false, nullptr, 8, 7, u"Édes túrós"},
      // Record 8 moves into the deleted place 2 and is the next in name order.
      {"names, onto the moved duplicate", tatIndex, u"NEV", false, nullptr, 2, 2, u"Lecsó"},
      {"names reversed", tatIndex, u"NEV", true, nullptr, 3, 4, u"Őszibarack befőtt"},
      {"last of a range", tatIndex, u"TIPUS", false, u"Főétel", 6, 6, u"Lecsó"},
      {"only record of a range", tatIndex, u"TIPUS", false, u"Leves;Gulyásleves", 1, 0, u""},
      {"bookmarks", tatBookmarks, u"", false, nullptr, 1, 5, u"Ázsiai leves"},
      {"last bookmark", tatBookmarks, u"", false, nullptr, 5, 1, u"Gulyásleves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the eight recipes.
    FTable->ClearDat();
    for (const Recipe& recipe : kRecipes) Append(recipe);
    TVdbAccessor accessor(*FTable);
    int32_t deletedSeen = 0;
    // Keeps the deleted record number the callback reports.
    accessor.OnRecordDeleted = [&](int32_t deleted, int32_t, int32_t) {
      if (deleted != 0) deletedSeen = deleted;
    };
    TVdbBookmarkList marks;
    // The list is set in every case, so each case can check that the deleted record is gone from
    // it.
    for (const int32_t recNo : {3, 1, 5}) marks.Append(recNo);
    accessor.SetBookmarks(marks);
    accessor.SetAccess(c.type, c.type == tatIndex ? Index(c.index) : 0, c.reverse);
    if (c.range != nullptr) accessor.SetRange(c.range, c.range, u';');
    ASSERT_EQ(accessor.GotoRecord(c.deleted), c.deleted);
    ASSERT_EQ(accessor.DeleteRecord(), 0);
    EXPECT_EQ(accessor.RecordNo(), c.expectedRecNo);
    // RecordDeleted stays true after the move onto the neighbouring record.
    EXPECT_TRUE(accessor.RecordDeleted());
    EXPECT_EQ(deletedSeen, c.deleted);
    EXPECT_EQ(Name(accessor), c.expectedName);
    EXPECT_EQ(accessor.Bookmarks().Find(c.deleted), -1);
    if (c.expectedRecNo > 0) {
      EXPECT_TRUE(accessor.IsValidRecord(c.expectedRecNo));
    }
  }
}

TEST_F(AccessorTest, FollowsARecordMovedByAnotherDelete) {
  TVdbAccessor accessor(*FTable);
  TVdbAccessor other(*FTable);
  TVdbBookmarkList marks;
  // Bookmarks 8 and 4 show that the list follows the renumbering too.
  for (const int32_t recNo : {8, 4}) marks.Append(recNo);
  accessor.SetBookmarks(marks);
  accessor.SetAccess(tatIndex, Index(u"NEV"));
  accessor.GotoRecord(8);
  other.GotoRecord(3);
  ASSERT_EQ(other.DeleteRecord(), 0);  // record 8 takes number 3
  EXPECT_EQ(accessor.RecordNo(), 3);
  EXPECT_FALSE(accessor.RecordDeleted());
  EXPECT_EQ(Name(accessor), u"Lecsó");
  EXPECT_EQ(accessor.Next(), 4);  // the walk goes on from the record's key
  std::vector<int32_t> entries;
  accessor.Bookmarks().WriteTo(entries);
  // Bookmark 8 has been renumbered to 3.
  EXPECT_EQ(entries, (std::vector<int32_t>{3, 4}));

  bool emptied = false;
  accessor.OnRelationEmptied = [&] { emptied = true; };
  // ClearDat deletes the seven records left and calls OnRelationEmptied. It leaves no current
  // record and no bookmarks.
  EXPECT_EQ(FTable->ClearDat(), 7);
  EXPECT_TRUE(emptied);
  EXPECT_EQ(accessor.RecordNo(), 0);
  EXPECT_EQ(accessor.Bookmarks().Count(), 0);
  EXPECT_EQ(accessor.First(), -19);
}

TEST_F(AccessorTest, BookmarkOrderAndSavedPositions) {
  TVdbAccessor accessor(*FTable);
  TVdbBookmarkList marks;
  for (const int32_t recNo : {6, 2, 7}) marks.Append(recNo);
  accessor.SetBookmarks(marks);
  accessor.SetAccess(tatBookmarks);
  EXPECT_EQ(Walk(accessor), (RecNos{6, 2, 7}));
  EXPECT_EQ(accessor.RecordCount(), 3);
  EXPECT_EQ(accessor.GotoSequenceNo(2), 2);
  // Push saves the position, record 2, for the Pop below.
  accessor.Push();
  // SortBookmarks orders the list by record number.
  accessor.SortBookmarks();
  EXPECT_EQ(Walk(accessor), (RecNos{2, 6, 7}));
  TVdbBookmarkList more;
  for (const int32_t recNo : {1, 7}) more.Append(recNo);
  accessor.AppendBookmarks(more);  // 7 is in the list already
  EXPECT_EQ(Walk(accessor), (RecNos{2, 6, 7, 1}));
  // Intersecting with (1, 7) keeps those entries in the list's own order, 7 then 1.
  accessor.IntersectBookmarks(more);
  EXPECT_EQ(Walk(accessor), (RecNos{7, 1}));
  // The list becomes marks' entries, 6 2 7, again.
  accessor.ExchangeBookmarks(marks);
  EXPECT_EQ(Walk(accessor), (RecNos{6, 2, 7}));
  accessor.GotoRecord(4);
  EXPECT_FALSE(accessor.IsValidRecord(4));
  // Record 4 is not in the list, so it has no place and the sequence number is -2.
  EXPECT_EQ(accessor.GetSequenceNo(), -2);
  EXPECT_EQ(accessor.Pop(), 2);
  EXPECT_EQ(accessor.GetSequenceNo(), 2);
  // Nothing is saved any more, so the second Pop fails with -19.
  EXPECT_EQ(accessor.Pop(), -19);
  accessor.Reset();
  EXPECT_EQ(accessor.RecordNo(), 0);
}

// A table whose first column is "_XXX" keeps its records in a B+ store numbered by id:
// record-number order walks the ids that exist.
TEST(AccessorInPlaceStore, RecordNumberOrderWalksTheIdsThatExist) {
  kx::testing::TempDir dir;
  TkvOSFileSystem fs(dir.Dir16());
  TVdbPageManager manager;
  manager.RegisterClient(1, 40960);
  TkvCryptor cryptor;
  TVdbTableCreation creation;
  creation.StorageName = u"Kamra";
  creation.Columns = {Column(u"_XXX", dtAutoInc), StringColumn(u"NEV", 40, dtWideString, 0)};
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
  ASSERT_EQ(TVdbBaseTable(manager, fs, 1, u"Kamra.vdbt").Create(*definition, cryptor), 0);
  TVdbBaseTable table(manager, fs, 1, u"Kamra.vdbt");
  ASSERT_EQ(table.Open(false, false, cryptor), 0);
  // Ids are not kept dense: deleted ids stay missing rather than being renumbered.
  ASSERT_FALSE(table.DenseRecordNumbers());
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  // Ids 1 to 12 are appended, then 3, 7 and 12 are deleted, leaving nine.
  for (int i = 1; i <= 12; ++i) {
    ASSERT_EQ(table.InitRecord(record.data(), false), 0);
    ASSERT_EQ(table.AppendRecord(record.data(), {}), i);
  }
  for (const int32_t recNo : {3, 7, 12}) {
    ASSERT_EQ(table.ReadRecord(recNo, record.data()), 0);
    ASSERT_EQ(table.DeleteRecord(record.data(), recNo), 0);
  }

  TVdbAccessor accessor(table);
  const RecNos all = {1, 2, 4, 5, 6, 8, 9, 10, 11};
  RecNos seen;
  for (int32_t r = accessor.First(); r > 0; r = accessor.Next()) seen.push_back(r);
  EXPECT_EQ(seen, all);
  seen.clear();
  for (int32_t r = accessor.Last(); r > 0; r = accessor.Prior()) seen.push_back(r);
  EXPECT_EQ(seen, RecNos(all.rbegin(), all.rend()));
  EXPECT_EQ(accessor.RecordCount(), 9);
  // A deleted id cannot be gone to. Id 8 is the sixth of 1 2 4 5 6 8.
  EXPECT_EQ(accessor.GotoRecord(7), -19);
  EXPECT_EQ(accessor.GotoRecord(8), 8);
  EXPECT_EQ(accessor.GetSequenceNo(), 6);
  accessor.First();
  // Place 7 is id 9.
  EXPECT_EQ(accessor.GotoSequenceNo(7), 9);
  EXPECT_EQ(accessor.GetSequenceNo(), 7);

  // With bounds 3 and 10, and id 3 gone, the range starts at 4.
  ASSERT_EQ(accessor.SetRange(u"3", u"10", u';'), 0);
  seen.clear();
  for (int32_t r = accessor.First(); r > 0; r = accessor.Next()) seen.push_back(r);
  EXPECT_EQ(seen, (RecNos{4, 5, 6, 8, 9, 10}));
  EXPECT_EQ(accessor.RecordCount(), 6);
  // Places among all the ids, the range aside.
  accessor.First();
  // Id 4 is the third id that exists; places still count every id.
  EXPECT_EQ(accessor.GetSequenceNo(), 3);
  EXPECT_EQ(accessor.Next(), 5);
  EXPECT_EQ(accessor.GetSequenceNo(), 4);
  // Place 6 is id 8. Place 1 lies before the range and goes to its first id, 4. Place 9, id 11,
  // lies after it and goes to its last, 10.
  EXPECT_EQ(accessor.GotoSequenceNo(6), 8);
  EXPECT_EQ(accessor.GotoSequenceNo(1), 4);
  EXPECT_EQ(accessor.GotoSequenceNo(9), 10);
  accessor.GotoRecord(8);
  EXPECT_EQ(accessor.GetSequenceNo(), 6);

  // Deleting the current record moves on to the next id.
  accessor.GotoRecord(8);
  // No record takes the deleted id, so the accessor goes on to id 9.
  EXPECT_EQ(accessor.DeleteRecord(), 0);
  EXPECT_EQ(accessor.RecordNo(), 9);
  EXPECT_TRUE(accessor.RecordDeleted());
}

}  // namespace
}  // namespace vdb
