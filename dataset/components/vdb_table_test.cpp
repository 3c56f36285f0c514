/*
 * Tests the table component against the fixture's database: walking in index order, posting,
 * cancelling and deleting, error reporting, memo and blob streams, reading back each column kind,
 * and mapping between column and field types. Recipes fills Recept with three records appended out
 * of name order, so appending numbers and index positions differ. InAnotherProgram opens the same
 * table in a forked child through a database component and table of its own. Tests that use it
 * compare the child's result with 0, then check that Refresh and Edit in this process see what the
 * child changed.
 */
#include "dataset/components/vdb_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "dataset/components/components_test_support.h"
#include "dataset/components/velmora_errors.h"
#include "platform/data/blob_fields.h"
#include "platform/data/data_source.h"
#include "platform/testing/child_process.h"

namespace kx::dataset {
namespace {

using testing::ComponentsFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MessageOf;

class TableTest : public ComponentsFixture {
 protected:
  // Three recipes, added out of name order.
  TVdbTable& Recipes() {
    // Appended as Zserbó, Csirkepaprikás, Gulyásleves, so the appending numbers 1, 2, 3 do not
    // follow the NEV index order.
    TVdbTable& table = OpenTable(u"Recept", u"NEV");
    AddRecord(table, {{u"NEV", u"Zserbó"}, {u"ETELTIP", u"Sütemény"}, {u"ELKIDO", u"90"}});
    AddRecord(table, {{u"NEV", u"Csirkepaprikás"}, {u"ETELTIP", u"Főétel"}, {u"ELKIDO", u"60"}});
    AddRecord(table, {{u"NEV", u"Gulyásleves"}, {u"ETELTIP", u"Leves"}, {u"ELKIDO", u"150"}});
    return table;
  }
};

TEST_F(TableTest, WalksInIndexOrderWithCountsAndPositions) {
  TVdbTable& table = Recipes();
  // Hungarian order: "cs" is a letter after "c" and before "d".
  EXPECT_THAT(Values(table, u"NEV"), ElementsAre(u"Csirkepaprikás", u"Gulyásleves", u"Zserbó"));
  EXPECT_EQ(table.RecordCount(), 3);
  table.First();
  // Bof holds right after First, and RecNo counts positions in index order from 1.
  EXPECT_TRUE(table.Bof());
  EXPECT_EQ(table.RecNo(), 1);
  table.Last();
  // Last lands on Zserbó, which sorts last in index order and was appended first, so its ELKIDO is
  // 90.
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecNo(), 3);
  EXPECT_EQ(table.FieldByName(u"ELKIDO").AsInteger(), 90);
  table.Prior();
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Gulyásleves");
  // RecordNo is the appending number: Gulyásleves was appended third, although its RecNo in index
  // order is 2.
  EXPECT_EQ(table.RecordNo(), 3);  // the third record appended

  // The bookmark leads back to the same record after the cursor has moved away to First.
  const data::TBookmark mark = table.GetBookmark();
  table.First();
  table.GotoBookmark(mark);
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Gulyásleves");
}

TEST_F(TableTest, APostedRecordShowsAtItsPlaceInIndexOrder) {
  TVdbTable& table = Recipes();
  table.Last();
  table.Insert();
  table.FieldByName(u"NEV").SetAsString(u"Almás rétes");
  table.Post();
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Almás rétes");
  // Post moves the cursor to the record's place in index order: "Almás rétes" sorts before
  // Csirkepaprikás, so RecNo is 1.
  EXPECT_EQ(table.RecNo(), 1);
  table.Edit();
  // "Zsemlegombóc" sorts before "Zserbó" because m comes before r, so the edited record moves from
  // first place to third.
  table.FieldByName(u"NEV").SetAsString(u"Zsemlegombóc");
  table.Post();
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Zsemlegombóc");
  EXPECT_THAT(Values(table, u"NEV"),
              ElementsAre(u"Csirkepaprikás", u"Gulyásleves", u"Zsemlegombóc", u"Zserbó"));
}

TEST_F(TableTest, AControlAskingTheRecordNumberWhilePostingLeavesThePostedRecordCurrent) {
  TVdbTable& table = Recipes();
  // A grid asks for the place of the active record when the state changes, which Post
  // does before it reads the new record back.
  data::TDataSource source;
  source.SetDataSet(&table);
  std::vector<int> asked;
  // Runs inside Post, while the state changes and before the new record is read back, and asks
  // RecNo at that moment.
  source.OnStateChange = [&](data::TDataSource&) { asked.push_back(table.RecNo()); };
  table.First();
  table.Insert();
  table.FieldByName(u"NEV").SetAsString(u"Túrós csusza");
  table.Post();
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Túrós csusza");
  // "Túrós csusza" sorts after Gulyásleves and before Zserbó, so its RecNo is 3.
  EXPECT_EQ(table.RecNo(), 3);
  // Confirms that the handler really ran during Post.
  EXPECT_FALSE(asked.empty());
}

TEST_F(TableTest, CancellingLeavesTheRecordsAsTheyWere) {
  TVdbTable& table = Recipes();
  table.First();
  table.Next();
  table.Edit();
  table.FieldByName(u"NEV").SetAsString(u"Más");
  // Cancel drops the edited value and restores Gulyásleves as the current record.
  table.Cancel();
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Gulyásleves");
  table.Insert();
  table.FieldByName(u"NEV").SetAsString(u"Új");
  // Cancelling an insert returns to the record that was current before Insert and adds nothing, so
  // the count stays 3.
  table.Cancel();
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Gulyásleves");
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(TableTest, DeletingMovesOnAndTheOnlyRecordLeavesTheTableEmpty) {
  TVdbTable& table = Recipes();
  table.First();
  // Deleting the first record makes the record after it current.
  table.Delete();
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Gulyásleves");
  table.Last();
  table.Delete();  // the last: the one before it becomes current
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Gulyásleves");
  // Deletes the one remaining record; afterwards Bof and Eof both hold, and the fields read null.
  table.Delete();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.Bof());
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(table.FieldByName(u"NEV").IsNull());
}

TEST_F(TableTest, OpeningWithoutATableOrAMissingTableRaisesAndStaysClosed) {
  // No table file named Nincs exists, so the engine error carries the "Opening table" context.
  TVdbTable& missing = MakeTable(u"Nincs");
  const std::string message = MessageOf<EVelmoraError>([&] { missing.Open(); });
  EXPECT_THAT(message, HasSubstr("Opening table \"Nincs\": Cannot open table. File not found"));
  EXPECT_FALSE(missing.Active());
  // A failed Open leaves the handle at 0 and the component closed.
  EXPECT_EQ(missing.Handle(), 0);

  TVdbTable& unnamed = MakeTable(u"");
  // With an empty table name the component raises before any engine call; the message names the
  // component tbl_ with the empty name.
  EXPECT_EQ(MessageOf([&] { unnamed.Open(); }), "No table name defined for \"tbl_\".");
  EXPECT_FALSE(unnamed.Active());
}

TEST_F(TableTest, EngineErrorsReachTheCallerWithContextStatusAndReason) {
  TVdbTable& table = Recipes();
  // A second Zserbó breaks the unique NEV index, so Post raises an EVelmoraError carrying both the
  // status code and the engine reason.
  table.Append();
  table.FieldByName(u"NEV").SetAsString(u"Zserbó");
  try {
    table.Post();
    FAIL() << "a second Zserbó was posted";
  } catch (const EVelmoraError& e) {
    EXPECT_EQ(ToUtf8(e.Message()),
              "Appending record to dataset tbl_Recept: Record violates unique constraint. "
              "Records must be unique with respect to \"NEV\"");
    EXPECT_EQ(e.VdbError(), -26);
    EXPECT_EQ(e.Reason(), 30);
  }
  // The record stays to be corrected.
  EXPECT_EQ(table.State(), data::dsInsert);
  // A failed Post leaves the record in insert state with its values, so it can be corrected and
  // posted again.
  table.FieldByName(u"NEV").SetAsString(u"Zserbó 2");
  table.Post();
  EXPECT_EQ(table.RecordCount(), 4);
  // So does a changed one.
  ASSERT_TRUE(table.FindKey({data::TFieldValue{std::u16string(u"Gulyásleves")}}));
  table.Edit();
  table.FieldByName(u"NEV").SetAsString(u"Zserbó");
  EXPECT_THAT(MessageOf([&] { table.Post(); }),
              HasSubstr("Writing record to dataset tbl_Recept: Record violates unique"));
  // A failed edit keeps the edit state and the rejected value.
  EXPECT_EQ(table.State(), data::dsEdit);
  EXPECT_EQ(table.FieldByName(u"NEV").AsString(), u"Zserbó");
  table.FieldByName(u"NEV").SetAsString(u"Gulyásleves 2");
  table.Post();
  EXPECT_THAT(Values(table, u"NEV"),
              ElementsAre(u"Csirkepaprikás", u"Gulyásleves 2", u"Zserbó", u"Zserbó 2"));
}

TEST_F(TableTest, ARecordAnotherDataSetDeletedCannotBeEditedOrDeleted) {
  TVdbTable& table = Recipes();
  // A second dataset opened on the same table, with a cursor of its own.
  TVdbTable& other = OpenTable(u"Recept", u"NEV");
  table.First();
  other.First();
  other.Delete();
  // The first dataset still stands on the Csirkepaprikás record that other deleted; Edit and
  // Delete both refuse, and the state stays browse.
  EXPECT_THAT(MessageOf([&] { table.Edit(); }), HasSubstr("This record has been deleted"));
  EXPECT_THAT(MessageOf([&] { table.Delete(); }), HasSubstr("This record has been deleted"));
  EXPECT_EQ(table.State(), data::dsBrowse);
  // Refresh reads the table again, and the two remaining records show.
  table.Refresh();
  EXPECT_THAT(Values(table, u"NEV"), ElementsAre(u"Gulyásleves", u"Zserbó"));
}

TEST_F(TableTest, MemoAndBlobContentsGoThroughStreams) {
  TVdbTable& table = Recipes();
  table.First();
  table.Edit();
  // The CRLF and the accented letters must survive the Close and Open round trip unchanged.
  const std::u16string description = u"Hagymát üvegesre pirítunk,\r\nőrölt paprikát szórunk rá.";
  table.FieldByName(u"LEIRAS").SetAsString(description);
  table.Post();
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName(u"LEIRAS").AsString(), description);
  EXPECT_TRUE(table.FindField(u"LEIRAS")->IsBlob());
  EXPECT_EQ(table.FieldByName(u"LEIRAS").DataType(), data::ftMemo);

  TVdbTable& kinds = OpenTable(u"Tipusok");
  kinds.Append();
  // Cast to the blob field class so that raw bytes can be set.
  auto& blob = dynamic_cast<data::TBlobField&>(kinds.FieldByName(u"BINARIS"));
  blob.SetAsBytes({0, 1, 2, 255});
  {
    // The stream lives only inside these braces and is gone before DataChanged is signalled.
    std::unique_ptr<data::TStream> wide =
        kinds.CreateBlobStream(kinds.FieldByName(u"SZELES"), data::bmWrite);
    // Three bytes: an odd count, which a wide memo rejects at Post.
    const uint8_t odd[] = {0x41, 0x00, 0x42};
    wide->Write(odd, 3);
  }
  kinds.FieldByName(u"SZELES").DataChanged();
  EXPECT_EQ(MessageOf([&] { kinds.Post(); }),
            "tbl_Tipusok: Wide memo \"SZELES\" is invalid, must have even number of bytes.");
  // A string replaces the odd bytes with an even count, so the second Post succeeds.
  kinds.FieldByName(u"SZELES").SetAsString(u"őszi");
  kinds.Post();
  // Refresh reads the posted record back before both blob contents are checked.
  kinds.Refresh();
  EXPECT_EQ(blob.AsBytes(), (data::TBytes{0, 1, 2, 255}));
  EXPECT_EQ(kinds.FieldByName(u"SZELES").AsString(), u"őszi");
}

TEST_F(TableTest, EveryColumnKindReadsBackWhatWasWritten) {
  TVdbTable& table = OpenTable(u"Tipusok");
  data::TDateTime date, time, moment;
  ASSERT_TRUE(data::TryEncodeDate(2024, 3, 15, date));
  ASSERT_TRUE(data::TryEncodeTime(14, 5, 9, 0, time));
  moment = data::CombineDateTime(date, time);
  table.Append();
  table.FieldByName(u"ANSI").SetAsString(u"árvíztűrő tükörfúrógép");  // cut to 10
  table.FieldByName(u"KICSI").SetAsInteger(-1234);
  // 200 lies above the signed 8-bit range, and it reads back as 200.
  table.FieldByName(u"BAJT").SetAsInteger(200);
  table.FieldByName(u"LOGIKAI").SetAsBoolean(true);
  table.FieldByName(u"DATUM").SetAsDateTime(date);
  table.FieldByName(u"IDO").SetAsDateTime(time);
  table.FieldByName(u"PILLANAT").SetAsDateTime(moment);
  // 2^40 does not fit in 32 bits, so only a large integer column keeps it.
  table.FieldByName(u"NAGY").SetAsLargeInt(int64_t{1} << 40);
  table.FieldByName(u"AZON").SetAsString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  table.Post();
  table.Close();
  table.Open();
  // Only the first ten characters are kept, the trailing space included.
  EXPECT_EQ(table.FieldByName(u"ANSI").AsString(), u"árvíztűrő ");
  EXPECT_EQ(table.FieldByName(u"KICSI").AsInteger(), -1234);
  EXPECT_EQ(table.FieldByName(u"BAJT").AsInteger(), 200);
  EXPECT_TRUE(table.FieldByName(u"LOGIKAI").AsBoolean());
  EXPECT_EQ(table.FieldByName(u"DATUM").AsDateTime(), date);
  EXPECT_EQ(table.FieldByName(u"IDO").AsDateTime(), time);
  EXPECT_EQ(table.FieldByName(u"PILLANAT").AsDateTime(), moment);
  EXPECT_EQ(table.FieldByName(u"NAGY").AsLargeInt(), int64_t{1} << 40);
  EXPECT_EQ(table.FieldByName(u"AZON").AsString(), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // SZELES was never set in this record.
  EXPECT_TRUE(table.FieldByName(u"SZELES").IsNull());
  struct Kind {
    const char16_t* name;
    data::TFieldType type;
  } kinds[] = {
      {u"ANSI", data::ftString},       {u"KICSI", data::ftSmallint}, {u"BAJT", data::ftByte},
      {u"LOGIKAI", data::ftBoolean},   {u"DATUM", data::ftDate},     {u"IDO", data::ftTime},
      {u"PILLANAT", data::ftDateTime}, {u"NAGY", data::ftLargeint},  {u"AZON", data::ftGuid},
      {u"SZELES", data::ftWideMemo},   {u"BINARIS", data::ftBlob}};
  // Each column's field type must match the kind it was written as.
  for (const Kind& kind : kinds) EXPECT_EQ(table.FieldByName(kind.name).DataType(), kind.type);
}

TEST(FieldTypeMapping, ColumnTypesAndFieldTypesMapBothWays) {
  // Every column type with a field type of its own comes back from it.
  for (const vdb::TVdbColumnType type :
       {vdb::dtString, vdb::dtSmallInt, vdb::dtFloat, vdb::dtByte, vdb::dtBoolean, vdb::dtDate,
        vdb::dtMemo, vdb::dtAutoInc, vdb::dtBlob, vdb::dtTime, vdb::dtInteger, vdb::dtDateTime,
        vdb::dtWideString, vdb::dtWideMemo, vdb::dtLargeInt, vdb::dtGuid}) {
    // Each column type that has a field type of its own maps to it and back again.
    EXPECT_EQ(VdbColumnTypeOf(VdbFieldTypeOf(type)), type) << type;
  }
  struct Case {
    int16_t column;
    data::TFieldType field;
  } shown[] = {{vdb::dtChar, data::ftString},         {vdb::dtEnum, data::ftWideString},
               {vdb::dtLink, data::ftWideString},     {vdb::dtRelation, data::ftWideString},
               {vdb::dtFixedBinary, data::ftUnknown}, {vdb::dtUnknown, data::ftUnknown}};
  // Column types without a field type of their own map one way only, several of them to
  // ftWideString or to ftUnknown.
  for (const Case& c : shown) EXPECT_EQ(VdbFieldTypeOf(c.column), c.field) << c.column;
  struct Reverse {
    data::TFieldType field;
    vdb::TVdbColumnType column;
  } asked[] = {{data::ftFixedChar, vdb::dtString}, {data::ftFixedWideChar, vdb::dtWideString},
               {data::ftWord, vdb::dtInteger},     {data::ftCurrency, vdb::dtFloat},
               {data::ftBCD, vdb::dtFloat},        {data::ftBytes, vdb::dtBlob},
               {data::ftVarBytes, vdb::dtBlob},    {data::ftGraphic, vdb::dtBlob},
               {data::ftTypedBinary, vdb::dtBlob}, {data::ftFmtMemo, vdb::dtMemo},
               {data::ftUnknown, vdb::dtUnknown}};
  // Field types without a column type of their own map to the nearest one, for example ftCurrency
  // and ftBCD to dtFloat.
  for (const Reverse& r : asked) EXPECT_EQ(VdbColumnTypeOf(r.field), r.column) << int(r.field);
}

// Runs work in another program (a forked child) on the recipes of the fixture's database,
// opened by a database component and a table of its own; answers 0 when work answered true.
int InAnotherProgram(const std::u16string& dir, const std::function<bool(TVdbTable&)>& work) {
  return kx::testing::RunInChild([&] {
    try {
      // The child opens the same directory through its own database component named Masik, apart
      // from the parent's components.
      TVdbDatabase database;
      database.SetName(u"Masik");
      database.SetLocation(dir);
      TVdbTable other;
      other.SetDatabaseName(u"Masik");
      other.SetTableName(u"Recept");
      other.SetIndexName(u"NEV");
      other.Open();
      const bool done = work(other);
      other.Close();
      database.Close();
      // 1 means that work answered false, for example when the key it looked for was missing.
      return done ? 0 : 1;
    } catch (const std::exception&) {
      // Any exception in the child gives 2, so it is told apart from work answering false.
      return 2;
    }
  });
}

TEST_F(TableTest, TwoProgramsChangeOneTableWhileADataSetShowsIt) {
  TVdbTable& table = Recipes();
  table.First();  // Csirkepaprikás, record 2
  ASSERT_EQ(InAnotherProgram(
                FDir.Dir16(),
                [](TVdbTable& other) {
                  if (!other.FindKey({data::TFieldValue{std::u16string(u"Csirkepaprikás")}})) {
                    return false;
                  }
                  // Removes the record this process is showing and adds Lecsó in the same child
                  // run.
                  other.Delete();
                  other.Append();
                  other.FieldByName(u"NEV").SetAsString(u"Lecsó");
                  other.Post();
                  return true;
                }),
            0);
  // The record shown was deleted by the other program.
  EXPECT_THAT(MessageOf([&] { table.Edit(); }), HasSubstr("This record has been deleted"));
  // After Refresh, Csirkepaprikás is gone and Lecsó sorts between Gulyásleves and Zserbó.
  table.Refresh();
  EXPECT_THAT(Values(table, u"NEV"), ElementsAre(u"Gulyásleves", u"Lecsó", u"Zserbó"));
  EXPECT_EQ(table.RecordCount(), 3);
}

// A record another program deleted while it was shown gives its place, on the next refresh,
// to the record after it in the table's order (the last one when it was the last), not to
// the record that moved into its place in the table file.
TEST_F(TableTest, ARecordDeletedByAnotherProgramGivesWayToTheNextOnRefresh) {
  struct Case {
    const char16_t* shown;
    const char16_t* added;    // last in the file, moving into the deleted record's place
    const char16_t* current;  // after the refresh
  } cases[] = {{u"Csirkepaprikás", u"Almás rétes", u"Gulyásleves"},
               {u"Zserbó", u"Bableves", u"Gulyásleves"}};
  TVdbTable& table = Recipes();
  // Case one: Csirkepaprikás is deleted, and the next in order, Gulyásleves, becomes current. Case
  // two: the table then holds Almás rétes, Gulyásleves and Zserbó; Zserbó is last, so after
  // Bableves is added and Zserbó deleted, the last record, Gulyásleves, becomes current.
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.shown));
    const data::TFieldValue shown{std::u16string(c.shown)};
    // Moves this process's cursor to the record that the child will delete.
    ASSERT_TRUE(table.Locate(u"NEV", {shown}, {}));
    ASSERT_EQ(InAnotherProgram(FDir.Dir16(),
                               [&](TVdbTable& other) {
                                 other.Append();
                                 other.FieldByName(u"NEV").SetAsString(c.added);
                                 other.Post();
                                 // The child searches only after appending, so the appended record
                                 // is already in the file when the shown record is deleted.
                                 if (!other.FindKey({shown})) return false;
                                 other.Delete();
                                 return true;
                               }),
              0);
    table.Refresh();
    EXPECT_EQ(table.FieldByName(u"NEV").AsString(), c.current);
    // One record added and one deleted, so the count stays 3 in both cases.
    EXPECT_EQ(table.RecordCount(), 3);
  }
  EXPECT_THAT(Values(table, u"NEV"), ElementsAre(u"Almás rétes", u"Bableves", u"Gulyásleves"));
}

}  // namespace
}  // namespace kx::dataset
