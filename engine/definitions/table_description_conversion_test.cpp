/*
 * Tests the round trip between a table definition, its stored description and a definition read
 * back from that description, at file levels 2 to 6. Sample builds one definition through
 * VdbDefineTable, VdbDescribeTable turns it into description records, and VdbTableFromDescription
 * reads those records back, compiling expressions when a factory is given. The tests compare each
 * column's data type, options, position and class. They check what single records hold, that the
 * gaps and range entries of old files are kept, that damaged descriptions are refused with the
 * expected codes, and which expressions get compiled.
 */
#include "engine/definitions/table_description_conversion.h"

#include <gtest/gtest.h>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/field_spec.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/format.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;
using testing::TFakeFactory;

// A table of the level with one column of most kinds and, from level 4, constraints.
std::unique_ptr<TVdbTableDefinition> Sample(int16_t level) {
  TVdbTableCreation creation;
  creation.StorageName = u"Recept";
  creation.Level = level;
  creation.UniqueIds = true;
  // This spec is expected back unchanged as the description's RecordIdIndexSpec at every level.
  TVdbColumnRequest id = Column(u"ID", dtAutoInc);
  id.IndexSpec = u"-${DAT}, ${NEV}";
  TVdbColumnRequest nev =
      StringColumn(u"NEV", 40, dtString, level >= 4 ? uint32_t{coNullable} : 0u);
  if (level == 6) nev.CollationName = u"Hungarian_CI";
  TVdbColumnRequest scale = Column(u"ENERG", dtFloat);
  scale.Scale = 1;
  TVdbColumnRequest time = Column(u"ELKIDO", dtTime);
  // Levels below 4 store a time precision of 2, later levels 3.
  time.Precision = level >= 4 ? 3 : 2;
  TVdbColumnRequest kind = Column(u"TIPUS", dtEnum);
  kind.EnumNames = {u"Leves", u"Foetel"};
  TVdbColumnRequest link = Column(u"ETELTIP", dtLink);
  link.LinkedTable = u"Eteltip";
  // HOSSZ and PL differ in syntax and in coOnAppendOnly: HOSSZ keeps the request's default syntax
  // and is stored as a query-dialect calculation, PL is not, and with a compiler only HOSSZ gets
  // compiled.
  TVdbColumnRequest query = Column(u"HOSSZ", dtSmallInt, coCalculated);
  query.Expression = u"LEN(NEV)";
  TVdbColumnRequest procedural = Column(u"PL", dtSmallInt, coCalculated | coOnAppendOnly);
  procedural.Expression = u"Len(NEV)";
  procedural.Syntax = tesVelmoraPL;
  // The column order fixes the indexes the tests use: 1 NEV, 3 ENERG, 4 ELKIDO, 5 TIPUS, 6
  // ETELTIP, 7 LEIRAS, 8 HOSSZ, 9 PL, and at level 6 AZON at 10.
  creation.Columns = {id,   nev,  Column(u"DAT", dtDate),    scale, time,
                      kind, link, Column(u"LEIRAS", dtMemo), query, procedural};
  if (level >= 6) creation.Columns.push_back(Column(u"AZON", dtGuid, coNullable));
  // The key and the check get empty names; the description records them as sys_Primary and Check1.
  if (level >= 4) {
    creation.CandidateKeys.push_back(
        std::make_unique<TVdbCandidateKeyDef>(u"", true, std::vector<std::u16string>{u"ID"}));
    creation.Checks.push_back(std::make_unique<TVdbCheckDef>(
        u"", std::make_unique<TVdbCondition>(u"ENERG >= 0", tesVelmoraSQL)));
    creation.ForeignKeys.push_back(std::make_unique<TVdbForeignKeyDef>(
        u"Tipus", std::vector<std::u16string>{u"ETELTIP"}, u"Eteltip",
        std::vector<std::u16string>{u"ID"}, traCascade, traSetNull));
  }
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  // A function that returns a value cannot use ASSERT_*, so a failed definition is reported with
  // the error message and the null table is returned.
  EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, table), 0) << kx::ToUtf8(errors.Message());
  return table;
}

TEST(TableDescription, DefinitionsRoundTripAtEveryLevel) {
  // Levels 2 to 6 cover both stored forms: up to 4 with a record-id index vector, 5 and 6 without
  // one.
  for (int16_t level : {2, 3, 4, 5, 6}) {
    SCOPED_TRACE(level);
    const auto table = Sample(level);
    ASSERT_NE(table, nullptr);
    TVdbLastError errors;
    TVdbTableDescription description;
    ASSERT_EQ(VdbDescribeTable(*table, nullptr, errors, description), 0);
    EXPECT_EQ(description.RecordSize(), table->Columns().GetRecordSize());
    EXPECT_EQ(description.RecordIdIndexSpec, u"-${DAT}, ${NEV}");
    // E.g. at level 4 the vector holds kVdbIndexVectorSize bytes, at level 5 it is empty.
    EXPECT_EQ(description.RecordIdIndexVector.size(), level <= 4 ? kVdbIndexVectorSize : 0u);

    std::unique_ptr<TVdbTableDefinition> read;
    ASSERT_EQ(VdbTableFromDescription(description, level, u"Recept.vdbt", nullptr, errors, read), 0)
        << kx::ToUtf8(errors.Message());
    ASSERT_EQ(read->Columns().Count(), table->Columns().Count());
    for (int i = 0; i < table->Columns().Count(); ++i) {
      const TVdbColumnDef& before = table->Columns().At(i);
      const TVdbColumnDef& after = read->Columns().At(i);
      SCOPED_TRACE(kx::ToUtf8(before.GetName()));
      EXPECT_EQ(after.GetDataType(), before.GetDataType());  // the same registry type
      EXPECT_EQ(after.GetOptions(), before.GetOptions());
      EXPECT_EQ(after.GetPosition(), before.GetPosition());
      // The column definition classes must match as well, not only their data types.
      EXPECT_EQ(typeid(after), typeid(before));
    }
    EXPECT_TRUE(read->GetUniqueIds());
    TVdbTableDescription again;
    ASSERT_EQ(VdbDescribeTable(*read, nullptr, errors, again), 0);
    // Describing the read table again gives a description equal to the first, so a round trip
    // neither loses nor adds anything.
    EXPECT_EQ(again, description);
  }
}

TEST(TableDescription, WhatTheRecordsHold) {
  const auto table = Sample(6);
  TVdbLastError errors;
  TVdbTableDescription d;
  ASSERT_EQ(VdbDescribeTable(*table, nullptr, errors, d), 0);
  // Index 1 is NEV in Sample's column order.
  const TVdbStoredColumn& nev = d.Columns[1];
  EXPECT_EQ(nev.ColumnType, dtString);
  // The stored options gain coNullByte next to coNullable, and the stored Size is 42 for a
  // MaxLength of 40.
  EXPECT_EQ(nev.Options, uint32_t{coNullable | coNullByte});
  EXPECT_EQ(nev.Size, 42);
  EXPECT_EQ(nev.MaxLength, 40);
  EXPECT_EQ(nev.CollationName, u"Hungarian_CI");
  EXPECT_EQ(d.Columns[3].Scale, 1);
  EXPECT_EQ(d.Columns[4].Precision, 3);
  EXPECT_EQ(d.Columns[5].EnumNames, (std::vector<std::u16string>{u"Leves", u"Foetel"}));
  EXPECT_EQ(d.Columns[6].LinkedTable, u"Eteltip");
  EXPECT_EQ(d.Columns[8].Calculation, u"LEN(NEV)");
  // HOSSZ is stored as a query-dialect calculation; PL, written in its other syntax, is not.
  EXPECT_TRUE(d.Columns[8].CalculationInQueryDialect);
  EXPECT_FALSE(d.Columns[9].CalculationInQueryDialect);
  // UniqueIds set in the creation is stored as UniqueIdInfo 1.
  EXPECT_EQ(d.UniqueIdInfo, 1);
  EXPECT_EQ(d.CandidateKeys, (std::vector<TVdbStoredCandidateKey>{{true, u"sys_Primary", u"ID"}}));
  EXPECT_EQ(d.Checks, (std::vector<TVdbStoredCheck>{{u"Check1", u"ENERG >= 0"}}));
  EXPECT_EQ(d.ForeignKeys, (std::vector<TVdbStoredForeignKey>{
                               {u"Tipus", u"ETELTIP", u"Eteltip", u"ID", traCascade, traSetNull}}));
}

TEST(TableDescription, OldFilesKeepTheirGapsAndRanges) {
  const auto table = Sample(3);
  TVdbLastError errors;
  TVdbTableDescription d;
  ASSERT_EQ(VdbDescribeTable(*table, nullptr, errors, d), 0);
  // As an old reader leaves it: 3 bytes of an unread column before DAT, 2 after the last
  // column, and a range entry for ENERG.
  d.Columns[2].SkippedBytesBefore = 3;
  d.SkippedTrailingBytes = 2;
  // coUncompiled on ENERG goes with its legacy range entry; both must survive reading and
  // describing again.
  d.Columns[3].Options |= coUncompiled;
  d.Columns[3].LegacyRange = std::vector<uint8_t>(16, 0xAB);
  std::unique_ptr<TVdbTableDefinition> read;
  ASSERT_EQ(VdbTableFromDescription(d, 3, u"Recept.dat", nullptr, errors, read), 0);
  // E.g. a DAT at position p in the sample reads back at p + 3, and the record size then counts
  // the 3 skipped and the 2 trailing bytes.
  EXPECT_EQ(read->Columns().At(2).GetPosition(), table->Columns().At(2).GetPosition() + 3);
  EXPECT_EQ(read->Columns().GetRecordSize(), d.RecordSize());
  // Reporting the column does not drop the bit that stands for its range entry.
  VdbGetFieldSpec(read->Columns().At(3), 4, 3);
  TVdbTableDescription again;
  ASSERT_EQ(VdbDescribeTable(*read, nullptr, errors, again), 0);
  // The reread table describes itself exactly as the altered description, gaps and range entry
  // included.
  EXPECT_EQ(again, d);
}

TEST(TableDescription, DamagedDescriptionsAreRefused) {
  const auto table = Sample(6);
  TVdbLastError errors;
  TVdbTableDescription sound;
  ASSERT_EQ(VdbDescribeTable(*table, nullptr, errors, sound), 0);
  const auto legacy = Sample(4);
  TVdbTableDescription soundLegacy;
  ASSERT_EQ(VdbDescribeTable(*legacy, nullptr, errors, soundLegacy), 0);
  // Each case damages a copy of a sound description and names the result expected from reading it.
  struct Case {
    const char* name;
    bool legacy;
    void (*change)(TVdbTableDescription&);
    int result;
  };
  // Cases marked legacy start from the level-4 description, since only levels up to 4 store a
  // record-id index vector.
  const Case cases[] = {
      {"unused type code", false, [](TVdbTableDescription& d) { d.Columns[2].ColumnType = 14; },
       -134},
      {"fixed binary", false, [](TVdbTableDescription& d) { d.Columns[2].ColumnType = 22; }, -134},
      {"size that is not the type's", false, [](TVdbTableDescription& d) { d.Columns[2].Size = 5; },
       -134},
      {"string without length", false, [](TVdbTableDescription& d) { d.Columns[1].MaxLength = 0; },
       -134},
      {"too many enum items", false,
       [](TVdbTableDescription& d) { d.Columns[5].EnumNames.resize(300, u"x"); }, -134},
      {"enum item without a name", false,
       [](TVdbTableDescription& d) { d.Columns[5].EnumNames.push_back(u""); }, -134},
      {"unknown collation", false,
       [](TVdbTableDescription& d) { d.Columns[1].CollationName = u"Klingon"; }, -138},
      {"key over a missing column", false,
       [](TVdbTableDescription& d) { d.CandidateKeys[0].ColumnNames = u"ID,NINCS"; }, -134},
      {"key over a memo", false,
       [](TVdbTableDescription& d) { d.CandidateKeys[0].ColumnNames = u"LEIRAS"; }, -134},
      {"foreign key over a missing column", false,
       [](TVdbTableDescription& d) { d.ForeignKeys[0].ChildColumns = u"NINCS"; }, -134},
      {"unknown referential action", false,
       [](TVdbTableDescription& d) { d.ForeignKeys[0].DeleteAction = 4; }, -134},
      {"short index vector", true,
       [](TVdbTableDescription& d) { d.RecordIdIndexVector.resize(49); }, -134},
      {"index vector naming a missing column", true,
       [](TVdbTableDescription& d) { d.RecordIdIndexVector[0] = 99; }, -134},
      {"damaged expression vector", true,
       [](TVdbTableDescription& d) {
         // A vector of the right length, all zeros except that its first two bytes are 0xFF, is
         // expected to be refused.
         d.RecordIdIndexVector.assign(kVdbIndexVectorSize, 0);
         d.RecordIdIndexVector[0] = d.RecordIdIndexVector[1] = 0xFF;
       },
       -134},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own copy, so one case's damage never reaches the next.
    TVdbTableDescription d = c.legacy ? soundLegacy : sound;
    c.change(d);
    std::unique_ptr<TVdbTableDefinition> read;
    EXPECT_EQ(VdbTableFromDescription(d, c.legacy ? 4 : 6, u"Recept", nullptr, errors, read),
              c.result);
    // A refused description leaves no table behind.
    EXPECT_EQ(read, nullptr);
  }
}

TEST(TableDescription, ReadingCompilesWhenACompilerIsGiven) {
  const auto table = Sample(6);
  TVdbLastError errors;
  TVdbTableDescription d;
  ASSERT_EQ(VdbDescribeTable(*table, nullptr, errors, d), 0);
  TFakeFactory factory;
  std::unique_ptr<TVdbTableDefinition> read;
  // With the fake factory, reading compiles expressions as it goes.
  ASSERT_EQ(VdbTableFromDescription(d, 6, u"Recept", &factory, errors, read), 0)
      << kx::ToUtf8(errors.Message());
  EXPECT_TRUE(read->Columns().At(8).GetCalculation()->IsCompiled());
  EXPECT_FALSE(read->Columns().At(9).GetCalculation()->IsCompiled());  // procedural
  // The check condition, written in query syntax, is compiled too.
  EXPECT_TRUE(read->Checks()[0].GetCondition().IsCompiled());

  d.Columns[8].Calculation = u"NOPE";
  // An expression the factory cannot compile makes the whole read fail with -25.
  EXPECT_EQ(VdbTableFromDescription(d, 6, u"Recept", &factory, errors, read), -25);
  d.Columns[8].Options |= coUncompiled;  // passed through: not compiled
  ASSERT_EQ(VdbTableFromDescription(d, 6, u"Recept", &factory, errors, read), 0);
  EXPECT_FALSE(read->Columns().At(8).GetCalculation()->IsCompiled());

  // An expression as the display index of an old table is kept as its source.
  const auto legacy = Sample(4);
  TVdbTableDescription old;
  ASSERT_EQ(VdbDescribeTable(*legacy, nullptr, errors, old), 0);
  // A display index over a calculation is turned into its level-4 vector form and stored as the
  // record-id index vector of the old description.
  TVdbSortDef display(u"sys_Id");
  display.SetCalculated(std::make_unique<TVdbCalculation>(u"NEV", tesVelmoraPL), dtString, 41, 4);
  const TVdbIndexVector vector = display.GetVectorData(4);
  old.RecordIdIndexVector.assign(vector.begin(), vector.end());
  ASSERT_EQ(VdbTableFromDescription(old, 4, u"Recept", nullptr, errors, read), 0);
  // The calculation comes back as its source text in parentheses.
  EXPECT_EQ(read->GetRecordIdColumnDef()->GetIndexSpec(), u"(NEV)");
}

}  // namespace
}  // namespace vdb
