/*
 * Tests the table definition layer through VdbDefineTable and VdbCalcSystemIndexes, along with how
 * TVdbNamedDefs matches names. Small builders make column requests and constraint objects, and
 * Recipe gives a sound level-6 creation. Each table-driven case changes a fresh copy of that
 * creation, defines it with a fake expression factory, and checks three things: the answered code,
 * a piece of the error message, and that a definition comes back only on success. The other tests
 * check the names given to unnamed constraints, and the order and roles of the system indexes
 * derived from a definition.
 */
#include <gtest/gtest.h>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/system_indexes.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/format.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;
using testing::TFakeFactory;

TVdbColumnRequest RecordId(std::u16string indexSpec = {}) {
  TVdbColumnRequest request = Column(u"ID", dtAutoInc);
  request.IndexSpec = std::move(indexSpec);
  return request;
}

// Every link or relation column points at "Eteltip". The relation-limit and link-index tests
// depend on LinkedTable being set.
TVdbColumnRequest Linked(std::u16string name, int16_t type, uint32_t options = 0) {
  TVdbColumnRequest request = Column(std::move(name), type, options);
  request.LinkedTable = u"Eteltip";
  return request;
}

// The source is only compiled when a factory is given. With TFakeFactory, "NOPE" fails with -25,
// and without a factory it is kept as text.
TVdbColumnRequest Calculated(std::u16string name, std::u16string source) {
  TVdbColumnRequest request = Column(std::move(name), dtInteger, coCalculated);
  request.Expression = std::move(source);
  return request;
}

// A creation of table "Recept" at level 6 with ID, NEV, DAT and LEIRAS (memo).
TVdbTableCreation Recipe() {
  TVdbTableCreation creation;
  creation.StorageName = u"Recept";
  // The record-id column comes first. Cases that index Columns[0] or erase begin() depend on this
  // position.
  creation.Columns = {RecordId(), StringColumn(u"NEV", 40), Column(u"DAT", dtDate),
                      Column(u"LEIRAS", dtMemo)};
  return creation;
}

// An empty name lets the definition name the key itself, as sys_Primary or sys_Unique followed by
// its number.
std::unique_ptr<TVdbCandidateKeyDef> Key(std::u16string name, bool primary,
                                         std::vector<std::u16string> columns) {
  return std::make_unique<TVdbCandidateKeyDef>(std::move(name), primary, std::move(columns));
}

// The condition is built uncompiled here. Only a factory passed to VdbDefineTable compiles it.
std::unique_ptr<TVdbCheckDef> Check(std::u16string name, std::u16string condition) {
  return std::make_unique<TVdbCheckDef>(
      std::move(name), std::make_unique<TVdbCondition>(std::move(condition), tesVelmoraSQL));
}

// The parent table and parent column are fixed, so only the child columns and the name vary
// between tests.
std::unique_ptr<TVdbForeignKeyDef> Foreign(std::u16string name,
                                           std::vector<std::u16string> columns) {
  return std::make_unique<TVdbForeignKeyDef>(std::move(name), std::move(columns), u"Eteltip",
                                             std::vector<std::u16string>{u"NEV"});
}

TEST(NamedDefinitions, NamesCompareWithoutCaseAndAccents) {
  TVdbNamedDefs<TVdbCheckDef> checks;
  EXPECT_EQ(checks.Add(Check(u"M\u00FCller", u"A > 0")), 0);
  EXPECT_EQ(checks.Add(Check(u"Stra\u00DFe", u"B > 0")), 1);
  EXPECT_EQ(checks.FindByName(u"MULLER"), 0);
  EXPECT_EQ(checks.FindByName(u"strasse"), 1);
  EXPECT_EQ(checks.FindByName(u"Mulle"), -1);
  // The clone stays independent. Deleting from the original leaves the copy with both checks and
  // their sources.
  TVdbNamedDefs<TVdbCheckDef> copy = checks.Clone();
  EXPECT_TRUE(checks.DeleteByName(u"m\u00DCller"));
  EXPECT_FALSE(checks.DeleteByName(u"m\u00DCller"));
  EXPECT_EQ(checks.Count(), 1);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0].GetCondition().GetSource(), u"A > 0");
}

TEST(TableCreation, StepsStopAtTheFirstError) {
  struct Case {
    const char* name;
    void (*change)(TVdbTableCreation&);
    int result;
    std::u16string detail;
  };
  // A case with an empty detail passes any message, because find of an empty string answers 0.
  const Case cases[] = {
      {"sound", [](TVdbTableCreation&) {}, 0, u""},
      {"extension of another level", [](TVdbTableCreation& c) { c.StorageName = u"Recept.dat"; },
       -173, u"\"Recept.dat\""},
      {"extension of its level", [](TVdbTableCreation& c) { c.StorageName = u"Recept.VDBT"; }, 0,
       u""},
      {"name with a space below level 4",
       [](TVdbTableCreation& c) {
         // Below level 4 a space in the name is refused. A scratch name beginning with "~" and
         // ending in ".dat" is accepted (see below).
         c.Level = 3;
         c.StorageName = u"Recept hv";
         c.Columns = {StringColumn(u"NEV", 40)};
       },
       -173, u"\"Recept hv\""},
      {"scratch table below level 4",
       [](TVdbTableCreation& c) {
         c.Level = 3;
         c.StorageName = u"~Recept_tmp.dat";
         c.Columns = {StringColumn(u"NEV", 40)};
       },
       0, u""},
      {"table already open",
       [](TVdbTableCreation& c) {
         // The callback reports "Recept" as already open, which gives -35.
         c.IsTableOpen = [](std::u16string_view name) { return name == u"Recept"; };
       },
       -35, u"A table named \"Recept\" is already open"},
      {"unknown collation", [](TVdbTableCreation& c) { c.CollationName = u"Klingon"; }, -138,
       u"Klingon"},
      {"first bad column wins",
       [](TVdbTableCreation& c) {
         // "nev" clashes with "NEV" without regard to case, so -71 names it. The unnamed column
         // after it is never reached.
         c.Columns.push_back(Column(u"nev", dtInteger));
         c.Columns.push_back(Column(u"", dtInteger));
       },
       -71, u"\"nev\""},
      {"eleventh relation column",
       [](TVdbTableCreation& c) {
         // Ten relation columns are accepted (next case), but the eleventh gives -117 naming
         // "R11".
         for (int i = 1; i <= 11; ++i)
           c.Columns.push_back(Linked(kx::Format(u"R%d", {i}), dtRelation));
       },
       -117, u"\"R11\" uses a feature"},
      {"ten relation columns",
       [](TVdbTableCreation& c) {
         for (int i = 1; i <= 10; ++i)
           c.Columns.push_back(Linked(kx::Format(u"R%d", {i}), dtRelation));
       },
       0, u""},
      {"relation without record id",
       [](TVdbTableCreation& c) {
         // Erasing the first column removes the record id, and a relation column needs one, which
         // gives -64.
         c.Columns.erase(c.Columns.begin());
         c.Columns.push_back(Linked(u"R", dtRelation));
       },
       -64, u"Table \"Recept\" has no record id column"},
      {"display index that does not resolve",
       [](TVdbTableCreation& c) { c.Columns[0].IndexSpec = u"NEV, XYZ"; }, -98, u"XYZ"},
      {"display index over a memo",
       [](TVdbTableCreation& c) { c.Columns[0].IndexSpec = u"LEIRAS"; }, -98, u"LEIRAS"},
      {"calculation that does not compile",
       [](TVdbTableCreation& c) { c.Columns.push_back(Calculated(u"X", u"NOPE")); }, -25, u"NOPE"},
      {"calculation over a later column",
       [](TVdbTableCreation& c) {
         // This succeeds because calculations compile against the whole table, so X may use LATER,
         // which is declared after it.
         c.Columns.insert(c.Columns.begin() + 1, Calculated(u"X", u"LEN(LATER)"));
         c.Columns.push_back(StringColumn(u"LATER", 10));
       },
       0, u""},
      {"second primary key",
       [](TVdbTableCreation& c) {
         // The first key becomes sys_Primary. A second primary key, even under a new name, gives
         // -71 naming PK2.
         c.CandidateKeys.push_back(Key(u"", true, {u"ID"}));
         c.CandidateKeys.push_back(Key(u"PK2", true, {u"NEV"}));
       },
       -71, u"PK2"},
      {"key over a memo",
       [](TVdbTableCreation& c) { c.CandidateKeys.push_back(Key(u"", false, {u"LEIRAS"})); }, -98,
       u"LEIRAS"},
      {"key below level 4",
       [](TVdbTableCreation& c) {
         // Candidate keys need level 4 or above. At level 3 the feature name "Candidate key"
         // appears in the message.
         c.Level = 3;
         c.Columns = {StringColumn(u"NEV", 40)};
         c.CandidateKeys.push_back(Key(u"", true, {u"NEV"}));
       },
       -117, u"Candidate key"},
      {"check that does not compile",
       [](TVdbTableCreation& c) { c.Checks.push_back(Check(u"", u"ERR")); }, -7, u"ERR"},
      {"two checks of one name",
       [](TVdbTableCreation& c) {
         // Check names that differ only in case clash and give -71.
         c.Checks.push_back(Check(u"Pozitiv", u"DAT > 0"));
         c.Checks.push_back(Check(u"POZITIV", u"DAT > 1"));
       },
       -71, u"POZITIV"},
      {"foreign key over an unknown column",
       [](TVdbTableCreation& c) { c.ForeignKeys.push_back(Foreign(u"", {u"TIPUS"})); }, -98,
       u"TIPUS"},
      {"reserved index name",
       [](TVdbTableCreation& c) {
         // "sys_Nev" is refused as an index name with -176.
         c.Indexes.push_back({u"sys_Nev", u"NEV", false});
       },
       -176, u"sys_Nev"},
      {"index named like a key",
       [](TVdbTableCreation& c) {
         // Index and key names share one namespace. "NEVKULCS" matches "NevKulcs" and gives -71.
         c.CandidateKeys.push_back(Key(u"NevKulcs", false, {u"NEV"}));
         c.Indexes.push_back({u"NEVKULCS", u"DAT", false});
       },
       -71, u"NEVKULCS"},
      {"index over a memo",
       [](TVdbTableCreation& c) {
         // A memo column cannot be indexed, so the index text does not resolve and gives -98.
         c.Indexes.push_back({u"Leiras", u"LEIRAS", false});
       },
       -98, u"LEIRAS"},
  };
  // Every case gets its own creation, factory and error sink, so no state carries over between
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbTableCreation creation = Recipe();
    c.change(creation);
    TFakeFactory factory;
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> table;
    EXPECT_EQ(VdbDefineTable(creation, &factory, errors, table), c.result);
    EXPECT_NE(errors.Message().find(c.detail), std::u16string::npos)
        << kx::ToUtf8(errors.Message());
    EXPECT_EQ(table != nullptr, c.result == 0);
  }
}

// Level 9 lies outside 1..6 and becomes 6, and the storage name gains the ".vdbt" extension. The
// unnamed unique key is second in the key list and becomes sys_Unique2. The explicit "Check2"
// pushes the unnamed checks to Check3 and Check4. The only foreign key becomes FK1.
TEST(TableCreation, NamesWhatIsUnnamed) {
  TVdbTableCreation creation = Recipe();
  creation.Level = 9;
  creation.CandidateKeys.push_back(Key(u"", true, {u"ID"}));
  creation.CandidateKeys.push_back(Key(u"", false, {u"NEV", u"DAT"}));
  creation.Checks.push_back(Check(u"Check2", u"DAT > 0"));
  creation.Checks.push_back(Check(u"", u"NEV <> ''"));
  creation.Checks.push_back(Check(u"", u"ID > 0"));
  creation.ForeignKeys.push_back(Foreign(u"", {u"NEV"}));
  creation.Indexes.push_back({u"Datum", u"-DAT", true});
  TFakeFactory factory;
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  ASSERT_EQ(VdbDefineTable(creation, &factory, errors, table), 0) << kx::ToUtf8(errors.Message());
  EXPECT_EQ(table->GetLevel(), 6);
  EXPECT_EQ(table->GetFileName(), u"Recept.vdbt");
  EXPECT_EQ(table->KeyDefs()[0].GetName(), u"sys_Primary");
  EXPECT_EQ(table->KeyDefs()[1].GetName(), u"sys_Unique2");
  // The unique key's index is resolved when the key is added: unique, with one level per column
  // (NEV, DAT).
  ASSERT_NE(table->KeyDefs()[1].GetIndexDef(), nullptr);
  EXPECT_TRUE(table->KeyDefs()[1].GetIndexDef()->IsUnique());
  EXPECT_EQ(table->KeyDefs()[1].GetIndexDef()->GetLevelCount(), 2);
  EXPECT_EQ(table->Checks()[1].GetName(), u"Check3");
  EXPECT_EQ(table->Checks()[2].GetName(), u"Check4");
  EXPECT_TRUE(table->Checks()[2].GetCondition().IsCompiled());
  EXPECT_EQ(table->ForeignKeyDefs()[0].GetName(), u"FK1");
  EXPECT_EQ(table->Indexes()[0].GetName(), u"Datum");
  EXPECT_TRUE(table->Indexes()[0].IsUnique());

  // Without a compiler everything is kept as source.
  TVdbTableCreation plain = Recipe();
  // Without a factory, the "NOPE" and "ERR" sources that failed above are accepted as text. At(4)
  // is X, after ID, NEV, DAT and LEIRAS.
  plain.Columns.push_back(Calculated(u"X", u"NOPE"));
  plain.Checks.push_back(Check(u"", u"ERR"));
  ASSERT_EQ(VdbDefineTable(plain, nullptr, errors, table), 0);
  EXPECT_FALSE(table->Columns().At(4).GetCalculation()->IsCompiled());
  EXPECT_FALSE(table->Checks()[0].GetCondition().IsCompiled());
}

// The spec is compared in readable form, as CalcSpecification writes it. The legacy extension is
// empty except at old levels.
struct ExpectedIndex {
  std::u16string name;
  TVdbSystemIndexRole role;
  bool unique;
  bool primary;
  std::u16string spec;  // readable
  std::u16string legacyExtension;
};

void ExpectIndexes(const TVdbTableDefinition& table, const TVdbSystemIndexes& indexes,
                   const std::vector<ExpectedIndex>& expected) {
  // Sizes are asserted first, so the indexed reads below stay within both vectors.
  ASSERT_EQ(indexes.Indexes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(kx::ToUtf8(expected[i].name));
    const TVdbSystemIndex& index = indexes.Indexes[i];
    EXPECT_EQ(index.Definition->GetName(), expected[i].name);
    EXPECT_EQ(index.Role, expected[i].role);
    EXPECT_EQ(index.Definition->IsUnique(), expected[i].unique);
    EXPECT_EQ(index.IsPrimary, expected[i].primary);
    EXPECT_EQ(index.Definition->CalcSpecification(table.Columns(), true, false, 0, false),
              expected[i].spec);
    EXPECT_EQ(index.LegacyExtension, expected[i].legacyExtension);
  }
}

// The expected order is candidate keys in their own order, then the record-id index, then the
// display index, then link indexes, then foreign-key indexes. User indexes such as NevDat are not
// among them. The first foreign key is served by sys_In1. Of the three foreign keys, only the
// third, named FK3, gets an index of its own.
TEST(SystemIndexes, DerivedFromTheDefinitions) {
  TVdbTableCreation creation = Recipe();
  creation.Columns[0].IndexSpec = u"-DAT, NEV";
  creation.UniqueIds = true;
  for (int i = 1; i <= 10; ++i) {
    creation.Columns.push_back(
        Linked(kx::Format(u"L%d", {i}), dtLink, i == 2 ? uint32_t{coNoLinkIndex} : 0u));
  }
  creation.CandidateKeys.push_back(Key(u"", false, {u"NEV"}));
  creation.CandidateKeys.push_back(Key(u"", true, {u"ID"}));
  creation.ForeignKeys.push_back(Foreign(u"", {u"L1"}));  // sys_In1 serves it
  creation.ForeignKeys.push_back(Foreign(u"Tipus", {u"NEV", u"DAT"}));
  creation.Indexes.push_back({u"NevDat", u"NEV, DAT", false});
  creation.ForeignKeys.push_back(Foreign(u"", {u"DAT"}));
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, table), 0) << kx::ToUtf8(errors.Message());
  TVdbSystemIndexes indexes;
  ASSERT_EQ(VdbCalcSystemIndexes(*table, nullptr, errors, indexes), 0);
  std::vector<ExpectedIndex> expected = {
      {u"sys_Unique1", sirUniqueKey, true, false, u"NEV", u""},
      {u"sys_Primary", sirPrimaryKey, true, true, u"ID", u""},
      {u"sys_Inr", sirRecordId, true, false, u"ID", u""},
      {u"sys_Id", sirDisplay, true, false, u"-DAT, NEV", u""},
  };
  // L2 carries coNoLinkIndex, so nine link indexes remain, numbered sys_In1 to sys_In9 in column
  // order.
  for (int i = 1, ordinal = 1; i <= 10 && ordinal <= 9; ++i) {
    if (i == 2) continue;
    expected.push_back({kx::Format(u"sys_In%d", {ordinal++}), sirLink, false, false,
                        kx::Format(u"L%d", {i}), u""});
  }
  expected.push_back({u"sys_FKFK3", sirForeignKey, false, false, u"DAT", u""});
  ExpectIndexes(*table, indexes, expected);
  // The unique key comes first, which puts the primary key at position 1, the record-id index at 2
  // and sys_Id at 3.
  EXPECT_EQ(indexes.PrimaryIndex, 1);
  EXPECT_EQ(indexes.RecordIdIndex, 2);
  EXPECT_EQ(indexes.DisplayIndex, 3);
}

TEST(SystemIndexes, DisplayIndexFallsBack) {
  // With a primary key the display index is the primary index.
  TVdbTableCreation keyed = Recipe();
  // The named primary key keeps its name "Kulcs". No display index is given, so no sys_Id appears.
  keyed.CandidateKeys.push_back(Key(u"Kulcs", true, {u"NEV"}));
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  ASSERT_EQ(VdbDefineTable(keyed, nullptr, errors, table), 0);
  TVdbSystemIndexes indexes;
  ASSERT_EQ(VdbCalcSystemIndexes(*table, nullptr, errors, indexes), 0);
  ExpectIndexes(*table, indexes,
                {{u"Kulcs", sirPrimaryKey, true, true, u"NEV", u""},
                 {u"sys_Inr", sirRecordId, true, false, u"ID", u""}});
  EXPECT_EQ(indexes.DisplayIndex, indexes.PrimaryIndex);

  // Old levels: index files named by extension; the record-id index displays.
  TVdbTableCreation old;
  // Level 3 gives index files named by extension (".inr", ".in1"). With no primary key,
  // PrimaryIndex is -1.
  old.Level = 3;
  old.StorageName = u"Recept";
  old.Columns = {RecordId(), StringColumn(u"NEV", 40), Linked(u"ETELTIP", dtLink)};
  ASSERT_EQ(VdbDefineTable(old, nullptr, errors, table), 0) << kx::ToUtf8(errors.Message());
  ASSERT_EQ(VdbCalcSystemIndexes(*table, nullptr, errors, indexes), 0);
  ExpectIndexes(*table, indexes,
                {{u"sys_Inr", sirRecordId, true, false, u"ID", u".inr"},
                 {u"sys_In1", sirLink, false, false, u"ETELTIP", u".in1"}});
  EXPECT_EQ(indexes.DisplayIndex, indexes.RecordIdIndex);
  EXPECT_EQ(indexes.PrimaryIndex, -1);
}

}  // namespace
}  // namespace vdb
