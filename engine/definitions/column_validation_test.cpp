/*
 * Tests column checking and creation through TVdbTableDefinition::AddColumn. A table of cases runs
 * each validation rule with its level, the expected negated error code and a fragment of the
 * message, and confirms that a failed add leaves the column count unchanged. Further tests cover
 * the order of the checks, the record-size and column-count limit (-59), how nullability, null
 * bytes and time precision follow the level, compiling of expressions through a fake factory,
 * cloning and level changes of definitions, table and index name rules, and the field specs that
 * columns report. Each case builds its own table, so cases share no state.
 */
#include <gtest/gtest.h>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/field_spec.h"
#include "engine/definitions/identifiers.h"
#include "engine/definitions/table_definition.h"
#include "engine/types/date_time_type.h"
#include "engine/types/null_type.h"
#include "platform/os/format.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;
using testing::TFakeFactory;

// Copies the request, applies change to the copy and returns it, so a case can set one extra field
// inline on a Column or StringColumn request; captureless lambdas convert to the function pointer.
TVdbColumnRequest With(TVdbColumnRequest request, void (*change)(TVdbColumnRequest&)) {
  change(request);
  return request;
}

// A table of the level with NEV VARCHAR(20) and, at level 6, nine indexed Link columns.
std::unique_ptr<TVdbTableDefinition> Table(int16_t level) {
  auto table = std::make_unique<TVdbTableDefinition>(u"Recept", level, 100, u"");
  TVdbLastError errors;
  // NEV is the column that the duplicate-name cases collide with ("nev", "NÉV") and that
  // ChecksRunInTheirOrder reuses.
  EXPECT_EQ(table->AddColumn(StringColumn(u"NEV", 20), errors), 0);
  // Nine indexed links fill the limit only at level 6, so the "tenth indexed link" case hits -73
  // there; at other levels the table has only NEV.
  for (int i = 1; level == 6 && i <= 9; ++i) {
    TVdbColumnRequest link = Column(kx::Format(u"L%d", {i}), dtLink);
    link.LinkedTable = u"Eteltip";
    EXPECT_EQ(table->AddColumn(link, errors), 0);
  }
  return table;
}

TEST(ColumnValidation, EachCheckFailsWithItsError) {
  // Supplies a linked table so that link cases pass the rule-9 table check and reach rule 6.
  auto link = [](TVdbColumnRequest& r) { r.LinkedTable = u"Jalapa"; };
  // Builds an Enum request of count names, each being 'a' repeated length times; enums(16, 3)
  // gives sixteen "aaa" names, one more than the 15 allowed below level 6.
  auto enums = [](int count, size_t length) {
    TVdbColumnRequest r = Column(u"E", dtEnum);
    for (int i = 0; i < count; ++i) r.EnumNames.push_back(std::u16string(length, u'a'));
    return r;
  };
  struct Case {
    const char* name;
    int16_t level;
    TVdbColumnRequest request;
    int result;
    std::u16string detail;  // a part of the message
  };
  // Cases follow the numbering of the checks in VdbValidateColumn; passing cases carry an empty
  // detail, which find always locates at 0, so only the result and count are tested for them.
  const Case cases[] = {
      // 2. names
      {"empty name", 6, Column(u"", dtInteger), -173, u"\"\" is not a valid identifier"},
      {"41 characters", 6, Column(std::u16string(41, u'A'), dtInteger), -173, u"valid identifier"},
      {"character above 255", 6, Column(u"N\u0151", dtInteger), -173, u"valid identifier"},
      {"accent below level 4", 3, Column(u"\u00C9tel", dtInteger), -173, u"valid identifier"},
      {"space below level 4", 3, Column(u"Ar ak", dtInteger), -173, u"valid identifier"},
      {"umlauts and signs below level 4", 3, Column(u"\u00C4pfel_1-@", dtInteger), 0, u""},
      {"spaces and accents from level 4", 4, Column(u"N\u00E9v \u00E1r", dtInteger), 0, u""},
      // 3. nullable
      {"nullable string below level 4", 3, StringColumn(u"S", 10, dtString, coNullable), -117,
       u"\"S\" uses a feature that is not supported by tables of this level: Nullable"},
      {"nullable char below level 4", 3, Column(u"C", dtChar, coNullable), -117, u"Nullable"},
      {"nullable integer below level 4", 3, Column(u"I", dtInteger, coNullable), 0, u""},
      {"nullable record id", 6, Column(u"ID", dtAutoInc, coNullable), 0, u""},
      // 4. collations
      {"collation below level 6", 5,
       With(StringColumn(u"S", 10), [](TVdbColumnRequest& r) { r.CollationName = u"Hungarian"; }),
       -117, u"Collation"},
      {"unknown collation", 6,
       With(StringColumn(u"S", 10), [](TVdbColumnRequest& r) { r.CollationName = u"Klingon_CI"; }),
       -138, u"Collation \"Klingon_CI\" does not exist"},
      // 5. types
      {"integer at level 2", 2, Column(u"I", dtInteger), -117, u"Data type"},
      {"guid at level 2", 2, Column(u"G", dtGuid), -117, u"Data type"},
      {"integer at level 3", 3, Column(u"I", dtInteger), 0, u""},
      {"unused type code", 6, Column(u"X", 14), -117, u"Data type"},
      {"fixed binary", 6, Column(u"X", dtFixedBinary), -117, u"Data type"},
      // 6. links
      {"tenth indexed link", 6, With(Column(u"L10", dtLink), link), -73,
       u"Table may have up to 9 indexed link fields"},
      {"tenth link without index", 6, With(Column(u"L10", dtLink, coNoLinkIndex), link), 0, u""},
      // 7. duplicates
      {"same name in other case", 6, Column(u"nev", dtInteger), -71,
       u"Duplicate identifier \"nev\""},
      {"same name with accent", 6, Column(u"N\u00C9V", dtInteger), -71, u"Duplicate identifier"},
      // 8. default values
      {"default value below level 4", 3,
       With(Column(u"I", dtInteger), [](TVdbColumnRequest& r) { r.Expression = u"1"; }), -117,
       u"Default value"},
      {"calculation below level 4", 3,
       With(Column(u"I", dtInteger, coCalculated),
            [](TVdbColumnRequest& r) { r.Expression = u"1"; }),
       0, u""},
      {"default value on a memo", 6,
       With(Column(u"M", dtMemo), [](TVdbColumnRequest& r) { r.Expression = u"'x'"; }), -117,
       u"Default value"},
      // 9. by type
      {"string of length 0", 6, StringColumn(u"S", 0), -143, u"Field size of field \"S\" is zero"},
      {"string of 256 below level 4", 3, StringColumn(u"S", 256), -117, u"String length"},
      {"string of 255 below level 4", 3, StringColumn(u"S", 255), 0, u""},
      {"string of 32765", 6, StringColumn(u"S", 32765), -117, u"String length"},
      {"wide string of 16383", 6, StringColumn(u"W", 16383, dtWideString), -117, u"String length"},
      {"wide string of -1", 6, StringColumn(u"W", -1, dtWideString), -143, u"zero"},
      {"16 enum items below level 6", 5, enums(16, 3), -117, u"Enum value count"},
      {"no enum items", 6, enums(0, 3), -117, u"Enum value count"},
      {"255 enum items at level 6", 6, enums(255, 3), 0, u""},
      {"256 enum items at level 6", 6, enums(256, 3), -117, u"Enum value count"},
      {"enum name of 21 below level 6", 5, enums(2, 21), -117, u"Enum value length"},
      {"enum name of 40 at level 6", 6, enums(2, 40), 0, u""},
      {"enum name beyond 8 bits below level 5", 4,
       With(Column(u"E", dtEnum),
            [](TVdbColumnRequest& r) {
              r.EnumNames = {u"Leves", u"F\u0151"};
            }),
       -173, u"\"F\u0151\" is not a valid identifier"},
      {"enum name with a comma", 6,
       With(Column(u"E", dtEnum), [](TVdbColumnRequest& r) { r.EnumNames = {u"a,b"}; }), -173,
       u"\"a,b\""},
      {"time in seconds below level 4", 3,
       With(Column(u"T", dtTime), [](TVdbColumnRequest& r) { r.Precision = 3; }), -117,
       u"Time precision"},
      {"time of default precision below level 4", 3, Column(u"T", dtTime), 0, u""},
      {"record ids from 0", 6,
       With(Column(u"ID", dtAutoInc), [](TVdbColumnRequest& r) { r.StartValue = 0; }), -117,
       u"Start value"},
      {"link without table", 6, Column(u"LX", dtLink, coNoLinkIndex), -65,
       u"Table not found for L(NAME) or R(NAME)"},
      {"relation without table", 6, Column(u"R", dtRelation), -65, u"L(NAME)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table per case keeps one case's added column from turning the next into a duplicate
    // or shifting the link count.
    const auto table = Table(c.level);
    const int before = table->Columns().Count();
    TVdbLastError errors;
    EXPECT_EQ(table->AddColumn(c.request, errors), c.result);
    EXPECT_NE(errors.Message().find(c.detail), std::u16string::npos)
        << kx::ToUtf8(errors.Message());
    // A failed add must leave the table as it was; a successful one adds exactly one column.
    EXPECT_EQ(table->Columns().Count(), before + (c.result == 0 ? 1 : 0));
  }
}

TEST(ColumnValidation, ChecksRunInTheirOrder) {
  // A request that breaks several rules gets the error of the first check.
  const auto table = Table(3);
  TVdbLastError errors;
  // NEV with length 0, nullable, at level 3 breaks rules 3, 7 and 9 at once; rule 3 comes first,
  // so 117.
  TVdbColumnRequest request = StringColumn(u"NEV", 0, dtString, coNullable);
  EXPECT_EQ(table->AddColumn(request, errors), -117);  // nullable before duplicate and size
  // Without the nullable option only the duplicate (rule 7) and the zero length (rule 9) remain,
  // and 71 wins.
  request.Options = 0;
  EXPECT_EQ(table->AddColumn(request, errors), -71);  // duplicate before size
  // "Uj nev" no longer duplicates, but its space is invalid below level 4, and the name check runs
  // before everything but the column count.
  request.Name = u"Uj nev";
  EXPECT_EQ(table->AddColumn(request, errors), -173);  // name first of all
}

TEST(ColumnValidation, LimitsOfTheRecord) {
  TVdbTableDefinition wide(u"T", 6, 100, u"");
  TVdbLastError errors;
  // The record size the test expects for a 32764-character string is 32766, two bytes more than
  // its length.
  ASSERT_EQ(wide.AddColumn(StringColumn(u"A", 32764), errors), 0);  // 32766 bytes
  EXPECT_EQ(wide.Columns().GetRecordSize(), 32766);
  // One byte more gives 32767, still below the 32768 bound checked in VdbCreateColumn.
  ASSERT_EQ(wide.AddColumn(Column(u"B", dtByte), errors), 0);  // 32767 bytes
  // A second byte column would make the record 32768 bytes, so creation fails with 59 even though
  // the column itself is valid.
  EXPECT_EQ(wide.AddColumn(Column(u"C", dtByte), errors), -59);
  EXPECT_EQ(errors.Message(),
            u"Number of columns exceeds 1000 or total record size larger than 32 KB");
  EXPECT_EQ(wide.Columns().Count(), 2);

  TVdbTableDefinition many(u"T", 6, 100, u"");
  // A thousand byte columns take only 1000 bytes, so the 1001st fails on the column count (rule
  // 1), not on record size.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(many.AddColumn(Column(kx::Format(u"C%d", {i}), dtByte), errors), 0);
  }
  EXPECT_EQ(many.AddColumn(Column(u"X", dtByte), errors), -59);
}

// Checks the size, the nullable and null-byte bits and the time precision each created column ends
// up with, after the level and type have had their say.
TEST(ColumnValidation, ColumnsAreMadeAsTheLevelWants) {
  struct Case {
    const char* name;
    int16_t level;
    TVdbColumnRequest request;
    int16_t size;
    uint32_t nullBits;
    int16_t precision;  // time columns
  };
  auto precision = [](int16_t value) {
    TVdbColumnRequest r = Column(u"T", dtTime);
    r.Precision = value;
    return r;
  };
  const Case cases[] = {
      {"nullable smallint at level 6", 6, Column(u"S", dtSmallInt, coNullable), 3,
       coNullable | coNullByte, 0},
      {"nullable date: no null byte", 6, Column(u"D", dtDate, coNullable), 4, coNullable, 0},
      {"nullable memo: no null byte", 6, Column(u"M", dtMemo, coNullable), 4, coNullable, 0},
      {"nullable record id is not nullable", 6, Column(u"ID", dtAutoInc, coNullable), 4, 0, 0},
      {"nullable string at level 6", 6, StringColumn(u"S", 20, dtString, coNullable), 22,
       coNullable | coNullByte, 0},
      {"null byte asked for by hand is ignored", 6, Column(u"I", dtInteger, coNullByte), 4, 0, 0},
      {"time 0 at level 4", 4, precision(0), 4, 0, 3},
      {"time 0 at level 3", 3, precision(0), 2, 0, 2},
      {"time 1", 6, precision(1), 2, 0, 2},
      {"time 3", 6, precision(3), 4, 0, 3},
      {"time 7", 6, precision(7), 4, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbTableDefinition table(u"T", c.level, 100, u"");
    TVdbLastError errors;
    ASSERT_EQ(table.AddColumn(c.request, errors), 0) << kx::ToUtf8(errors.Message());
    const TVdbColumnDef& column = table.Columns().At(0);
    EXPECT_EQ(column.GetSize(), c.size);
    EXPECT_EQ(column.GetOptions() & (coNullable | coNullByte), c.nullBits);
    // The definition's nullability must agree with its data type's, whatever the request asked.
    EXPECT_EQ(column.GetNullable(), column.GetDataType()->GetNullable());
    // A precision of 0 in a case means the column is not a time column and the cast is skipped.
    if (c.precision != 0) {
      EXPECT_EQ(static_cast<const TVdbTimeColumnDef&>(column).GetPrecision(), c.precision);
    }
  }
}

TEST(ColumnValidation, ExpressionsAreCompiledUnlessPassedThrough) {
  TFakeFactory factory;
  TVdbTableDefinition table(u"T", 6, 100, u"");
  TVdbLastError errors;
  // The factory makes the table compile expressions; NEV is added first so that LEN(NEV) in the
  // next column can resolve.
  ASSERT_EQ(table.AddColumn(StringColumn(u"NEV", 20), errors, &factory), 0);

  TVdbColumnRequest calc = Column(u"HOSSZ", dtInteger, coCalculated | coOnAppendOnly);
  calc.Expression = u"LEN(NEV)";
  ASSERT_EQ(table.AddColumn(calc, errors, &factory), 0);
  const TVdbColumnDef& compiled = table.Columns().At(1);
  ASSERT_NE(compiled.GetCalculation(), nullptr);
  EXPECT_TRUE(compiled.GetCalculation()->IsCompiled());
  // coOnAppendOnly on a calculated column gives the purpose clpAppending.
  EXPECT_EQ(compiled.GetCalculationPurposes(), clpAppending);

  // A column may refer to itself; a bad source fails and leaves the table unchanged.
  TVdbColumnRequest bad = Column(u"ROSSZ", dtInteger);
  bad.Expression = u"NOPE";
  // A source the factory cannot compile makes the add fail with -25, and the column count stays at
  // two.
  EXPECT_EQ(table.AddColumn(bad, errors, &factory), -25);
  EXPECT_EQ(table.Columns().Count(), 2);

  // Passed through: kept as source, and the mark is reported once.
  bad.Options = coUncompiled;
  ASSERT_EQ(table.AddColumn(bad, errors, &factory), 0);
  TVdbColumnDef& kept = table.Columns().At(2);
  EXPECT_FALSE(kept.GetCalculation()->IsCompiled());
  // Without coCalculated the expression is a default value, hence clpInitialization.
  EXPECT_EQ(kept.GetCalculationPurposes(), clpInitialization);
  EXPECT_EQ(VdbGetFieldSpec(kept, 3, 6).Options & coUncompiled, coUncompiled);
  // The first VdbGetFieldSpec call consumes the coUncompiled mark on the non-const column, so a
  // second call no longer shows it; calling it twice in production code would lose the mark.
  EXPECT_EQ(VdbGetFieldSpec(kept, 3, 6).Options & coUncompiled, 0);

  // The procedural language is kept as source when the compiler lacks it.
  TVdbColumnRequest procedural = Column(u"PL", dtInteger, coCalculated);
  procedural.Expression = u"whatever";
  procedural.Syntax = tesVelmoraPL;
  ASSERT_EQ(table.AddColumn(procedural, errors, &factory), 0);
  EXPECT_FALSE(table.Columns().At(3).GetCalculation()->IsCompiled());
  // A calculated column without coOnAppendOnly gets clpUpdating.
  EXPECT_EQ(table.Columns().At(3).GetCalculationPurposes(), clpUpdating);
}

TEST(ColumnDefinition, NullabilityAndLevelFollowTheType) {
  TVdbTableDefinition table(u"T", 6, 100, u"");
  TVdbLastError errors;
  ASSERT_EQ(table.AddColumn(StringColumn(u"S", 20), errors), 0);
  ASSERT_EQ(table.AddColumn(Column(u"I", dtInteger), errors), 0);
  TVdbColumnDef& text = table.Columns().At(0);
  // Making the text column nullable at level 6 sets both the nullable and null-byte bits, and its
  // size becomes 22.
  text.SetNullable(true, 6);
  EXPECT_EQ(text.GetOptions() & (coNullable | coNullByte), coNullable | coNullByte);
  EXPECT_EQ(text.GetSize(), 22);
  // Positions are recomputed by ColumnDefChanged, so the next column starts after the text
  // column's 22 bytes.
  table.Columns().ColumnDefChanged();
  EXPECT_EQ(table.Columns().At(1).GetPosition(), 22);
  // Below level 4 a string cannot be nullable, whatever is asked.
  text.SetTableLevel(3);
  EXPECT_EQ(text.GetOptions() & (coNullable | coNullByte), 0u);
  EXPECT_EQ(text.GetDataType()->GetLevel(), 3);
  text.SetNullable(true, 3);
  EXPECT_FALSE(text.GetNullable());
  // Clones are independent.
  auto copy = text.Clone();
  copy->SetNullable(true, 6);
  EXPECT_FALSE(text.GetNullable());
  EXPECT_NE(dynamic_cast<TVdbTextColumnDef*>(copy.get()), nullptr);
  // Codes without a column class give no definition.
  EXPECT_EQ(CreateColumnDef(u"X", TVdbDataType::GetDataType(dtFixedBinary, false, 6), 0), nullptr);
  EXPECT_EQ(CreateColumnDef(u"X", TVdbDataType::GetNullType(6), 0), nullptr);
}

// Each case states whether the name is a valid table name at its level and what
// VdbCheckUserIndexName answers (0 or -176); table and index rules differ, as the "sys" and "tmp"
// names show.
TEST(Identifiers, TableAndIndexNames) {
  struct Case {
    std::u16string name;
    int16_t level;
    bool table;
    int index;
  };
  const Case cases[] = {
      {u"Recept", 3, true, 0},
      {u"~Recept_tmp", 3, true, -176},  // "~" is for scratch tables
                                        // only
      {u"Recept hv", 3, false, -176},
      {u"Recept hv", 4, true, 0},
      {u"sysIdx", 6, true, -176},
      {u"SYS_Mine", 6, true, -176},
      {u"tmpIdx1", 6, true, -176},
      {u"tmpIndex", 6, true, 0},
      {u"", 6, true, -176},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.name));
    EXPECT_EQ(VdbIsValidTableName(c.name, c.level), c.table);
    TVdbLastError errors;
    EXPECT_EQ(VdbCheckUserIndexName(c.name, c.level, errors), c.index);
  }
}

TEST(FieldSpec, ColumnsDescribeThemselves) {
  TVdbTableDefinition table(u"T", 6, 100, u"");
  TVdbLastError errors;
  TVdbColumnRequest id = Column(u"ID", dtAutoInc);
  id.IndexSpec = u"NEV";
  TVdbColumnRequest nev = StringColumn(u"NEV", 30, dtString, coNullable);
  nev.CollationName = u"Hungarian";
  TVdbColumnRequest kind = Column(u"TIPUS", dtEnum);
  kind.EnumNames = {u"Leves", u"F\u0151\u00E9tel"};
  TVdbColumnRequest link = Column(u"ETELTIP", dtLink);
  link.LinkedTable = u"Eteltip";
  TVdbColumnRequest price = Column(u"AR", dtFloat, coCalculated);
  price.Scale = 3;
  price.Expression = u"ENERG";
  TVdbColumnRequest time = Column(u"IDO", dtTime);
  time.Precision = 2;
  for (const TVdbColumnRequest& request :
       {id, nev, Column(u"C", dtChar), kind, link, price, time, Column(u"LEIRAS", dtWideMemo)}) {
    ASSERT_EQ(table.AddColumn(request, errors), 0) << kx::ToUtf8(errors.Message());
  }
  // Each position is the previous position plus the previous length: 0+4=4, 4+32=36, 36+1=37,
  // 37+1=38, 38+4=42, 42+8=50, 50+2=52. The Char column reports as dtString of size 1, the enum
  // names are joined with ",", and the link reports its table where a string reports its
  // collation.
  const TVdbFieldSpec expected[] = {
      {1, u"ID", 0, u"", u"NEV", dtAutoInc, 1, 0, 4},
      {2, u"NEV", 0x28, u"", u"Hungarian", dtString, 30, 4, 32},
      {3, u"C", 0, u"", u"", dtString, 1, 36, 1},
      {4, u"TIPUS", 0, u"", u"Leves,F\u0151\u00E9tel", dtEnum, 0, 37, 1},
      {5, u"ETELTIP", 0, u"", u"Eteltip", dtLink, 0, 38, 4},
      {6, u"AR", 1, u"@ENERG", u"", dtFloat, 3, 42, 8},
      {7, u"IDO", 0, u"", u"", dtTime, 2, 50, 2},
      {8, u"LEIRAS", 0, u"", u"", dtWideMemo, 0, 52, 4},
  };
  for (int i = 0; i < table.Columns().Count(); ++i) {
    SCOPED_TRACE(i);
    // Field numbers are 1-based, hence i + 1; level 6 is passed so the full level-6 form is
    // expected.
    EXPECT_EQ(VdbGetFieldSpec(table.Columns().At(i), static_cast<uint16_t>(i + 1), 6), expected[i]);
  }
  // Below level 5 the query mark is not shown; long texts are cut.
  EXPECT_EQ(VdbGetFieldSpec(table.Columns().At(5), 6, 4).RangeOrFormula, u"ENERG");
}

}  // namespace
}  // namespace vdb
