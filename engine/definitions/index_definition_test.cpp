/*
 * Tests TVdbIndexResolver and TVdbSortDef against a five-column recipe table built at a chosen
 * level. The tests parse specifications into sort items and compile expression indexes through
 * TFakeFactory. They write definitions back as text and parse it again, check hand-built stored
 * definitions against the table, and compare sort orders with Covers and Equals. Each case builds
 * its own table, resolver and error sink, so recorded errors and factory calls do not carry over
 * between cases.
 */
#include <gtest/gtest.h>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/index_resolver.h"
#include "engine/definitions/table_definition.h"
#include "platform/os/format.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;
using testing::TFakeFactory;

// NEV VARCHAR(40), DAT Date, LEIRAS memo, ENERG Integer, HV_NEV VARWCHAR(20).
std::unique_ptr<TVdbTableDefinition> RecipeTable(int16_t level) {
  // The level picks column types: up to level 2 ENERG is SmallInt and HV_NEV a plain String; from
  // level 3 they are Integer and WideString.
  auto table = std::make_unique<TVdbTableDefinition>(u"Recept", level, 100, u"");
  TVdbLastError errors;
  for (const TVdbColumnRequest& request :
       {StringColumn(u"NEV", 40), Column(u"DAT", dtDate), Column(u"LEIRAS", dtMemo),
        Column(u"ENERG", level > 2 ? dtInteger : dtSmallInt),
        StringColumn(u"HV_NEV", 20, level > 2 ? dtWideString : dtString)}) {
    // Every column must be accepted at each level the tests use; on failure the recorded message
    // is printed.
    EXPECT_EQ(table->AddColumn(request, errors), 0) << kx::ToUtf8(errors.Message());
  }
  return table;
}

// The items as "1,-2,..." (column numbers, "-" for descending).
std::string ItemsText(const TVdbSortDef& def) {
  std::string text;
  for (const TVdbSortItem& item : def.Items()) {
    if (!text.empty()) text += ',';
    // For example, DAT descending followed by NEV gives "-2,1".
    text += (item.Descending ? "-" : "") + std::to_string(item.ColumnNo);
  }
  return text;
}

TEST(IndexSpecification, ColumnListsResolveAgainstTheColumns) {
  struct Case {
    const char* name;
    int16_t level;
    std::u16string spec;
    int result;
    std::string items;
    bool varSize;
  };
  // Eleven items over four columns; cutting at the last comma leaves ten, exactly the level-3
  // limit.
  const std::u16string eleven = u"NEV,DAT,ENERG,HV_NEV,NEV,DAT,ENERG,HV_NEV,NEV,DAT,ENERG";
  // Failing cases still list the items resolved around the failure, because the resolver reports a
  // bad item and goes on with the next one. So "NEV,,DAT" answers -98 yet keeps 1 and 2, and
  // eleven items at level 3 keep the first ten and answer -61.
  const Case cases[] = {
      {"plain name, string at level 6", 6, u"NEV", 0, "1", true},
      {"descending first item", 6, u"-DAT, NEV", 0, "-2,1", true},
      {"name forms and an ignored size", 6, u"${NEV}:20, $DAT, -$4", 0, "1,2,-4", true},
      {"numbers win up to the column count", 6, u"2, $5", 0, "2,5", true},
      {"other letter case", 6, u"nev", 0, "1", true},
      {"no string item: fixed size", 6, u"DAT,ENERG", 0, "2,4", false},
      {"string below level 6: fixed size", 5, u"NEV", 0, "1", false},
      {"commas inside braces do not split", 6, u"${NEV}, DAT", 0, "1,2", true},
      {"number beyond the columns", 6, u"6", -98, "", false},
      {"unknown column", 6, u"NEV, XYZ", -98, "1", true},
      {"empty item is skipped", 6, u"NEV,,DAT", -98, "1,2", true},
      {"only a dash", 6, u"-", -98, "", false},
      {"text after a braced name", 6, u"${NEV}x", -98, "", false},
      {"empty specification", 6, u"  ", -98, "", false},
      {"parenthesis not closed", 6, u"(NEV", -98, "", false},
      {"ten items at level 3", 3, eleven.substr(0, eleven.rfind(u',')), 0, "1,2,4,5,1,2,4,5,1,2",
       false},
      {"eleven items at level 3", 3, eleven, -61, "1,2,4,5,1,2,4,5,1,2", false},
      {"eleven items at level 4", 4, eleven, 0, "1,2,4,5,1,2,4,5,1,2,4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = RecipeTable(c.level);
    const TVdbIndexResolver resolver(table->Columns());
    TVdbSortDef def(u"IX");
    TVdbLastError errors;
    EXPECT_EQ(resolver.CalcIndexDefinition(c.spec, true, def, errors), c.result);
    // The sink holds the positive code of the last error, so an expected 0 also means nothing was
    // recorded.
    EXPECT_EQ(errors.Code(), -c.result);
    EXPECT_EQ(ItemsText(def), c.items);
    EXPECT_EQ(def.IsVarSize(), c.varSize);
    // Uniqueness and source are set before parsing, so they hold even when the specification
    // fails.
    EXPECT_TRUE(def.IsUnique());
    EXPECT_EQ(def.GetSource(), c.spec);
    if (c.result == 0) {
      // The expected key size is 4 plus each item's column size.
      int32_t size = 4;
      for (const TVdbSortItem& item : def.Items()) {
        const TVdbColumnDef& column = *table->Columns().ByNo(item.ColumnNo);
        EXPECT_EQ(item.Size, column.GetSize());
        EXPECT_EQ(item.ColumnType, column.GetColumnType());
        size += item.Size;
      }
      EXPECT_EQ(def.GetSize(), size);
    } else {
      // The size is computed only after every item resolved, so a failed definition keeps size 0.
      EXPECT_EQ(def.GetSize(), 0);
    }
  }
}

TEST(IndexSpecification, ErrorsNameWhatFailed) {
  const auto table = RecipeTable(6);
  const TVdbIndexResolver resolver(table->Columns());
  TVdbSortDef def;
  TVdbLastError errors;
  resolver.CalcIndexDefinition(u"NEV, -XYZ", false, def, errors);
  // An unresolved item is quoted by its own text, dash included; a parse failure quotes the whole
  // specification.
  EXPECT_EQ(errors.Message(), u"Invalid index specification \"-XYZ\"");
  resolver.CalcIndexDefinition(u"(NEV", false, def, errors);
  EXPECT_EQ(errors.Message(), u"Invalid index specification \"(NEV\"");

  // The case-sensitive session matches names exactly.
  const TVdbIndexResolver exact(table->Columns(), nullptr, true);
  // With case sensitivity on, "nev" no longer matches the column NEV.
  EXPECT_EQ(exact.CalcIndexDefinition(u"nev", false, def, errors), -98);
  EXPECT_EQ(exact.CalcIndexDefinition(u"NEV", false, def, errors), 0);
}

TEST(IndexSpecification, ExpressionsNeedTheCompiler) {
  struct Case {
    const char* name;
    int16_t level;
    std::u16string spec;
    bool withFactory;
    int result;
    int16_t type;
    int32_t size;
    bool varSize;
  };
  const Case cases[] = {
      {"string result at level 6", 6, u"(@NEV)", true, 0, dtString, 4 + 41, true},
      {"integer result below level 6", 5, u"( @LEN(NEV) )", true, 0, dtInteger, 4 + 256, false},
      {"no compiler", 6, u"(@NEV)", false, -98, 0, 0, false},
      {"language the compiler lacks", 6, u"(NEV)", true, -98, 0, 0, false},
      {"result that is no key", 6, u"(@MEMO)", true, -98, 0, 0, false},
      {"compile error passed on", 6, u"(@NEV+)", true, -25, 0, 0, false},
      {"empty expression", 6, u"()", true, -98, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = RecipeTable(c.level);
    TFakeFactory factory;
    const TVdbIndexResolver resolver(table->Columns(), c.withFactory ? &factory : nullptr);
    TVdbSortDef def(u"IX");
    TVdbLastError errors;
    ASSERT_EQ(resolver.CalcIndexDefinition(c.spec, false, def, errors), c.result);
    // Failure cases check only the answer, since def may be left partly filled.
    if (c.result != 0) continue;
    EXPECT_TRUE(def.IsCalculated());
    ASSERT_EQ(def.GetLevelCount(), 1);
    EXPECT_EQ(def.Items()[0].ColumnType, c.type);
    EXPECT_EQ(def.GetSize(), c.size);
    EXPECT_EQ(def.IsVarSize(), c.varSize);
    ASSERT_NE(def.GetCalculation(), nullptr);
    EXPECT_TRUE(def.GetCalculation()->IsCompiled());
  }
  // Sources longer than 40 characters are refused below level 4 before compiling; from
  // level 4 up to 255 reach the compiler (which does not know this one).
  const std::u16string longSpec = u"(@" + std::u16string(38, u'X') + u"NEV)";
  for (int16_t level : {3, 4}) {
    const auto table = RecipeTable(level);
    TFakeFactory factory;
    TVdbSortDef def;
    TVdbLastError errors;
    EXPECT_EQ(TVdbIndexResolver(table->Columns(), &factory)
                  .CalcIndexDefinition(longSpec, false, def, errors),
              level == 3 ? -98 : -25);
  }
}

TEST(IndexSpecification, WrittenBackAndReadAgain) {
  const auto table = RecipeTable(6);
  const TVdbIndexResolver resolver(table->Columns());
  TVdbSortDef def;
  TVdbLastError errors;
  // Parsed once; each case writes it in another form and parses that text again.
  ASSERT_EQ(resolver.CalcIndexDefinition(u"-DAT, NEV, HV_NEV", false, def, errors), 0);

  struct Case {
    bool readable;
    bool fieldNumbers;
    int withSize;
    bool reverse;
    std::u16string text;
  };
  // Each case gives readable, fieldNumbers, withSize, reverse and the expected text. withSize 2
  // appends every part's size, while withSize 1 gives the plain text when each part is as large as
  // its column. Reverse flips every direction.
  const Case cases[] = {
      {true, false, 0, false, u"-DAT, NEV, HV_NEV"},
      {true, false, 0, true, u"DAT, -NEV, -HV_NEV"},
      {false, false, 0, false, u"-${DAT}, ${NEV}, ${HV_NEV}"},
      {false, true, 0, false, u"-$2, $1, $5"},
      {true, false, 2, false, u"-DAT:4, NEV:40, HV_NEV:20"},
      {true, false, 1, false, u"-DAT, NEV, HV_NEV"},
  };
  for (const Case& c : cases) {
    const std::u16string text =
        resolver.CalcIndexSpecification(def, c.readable, c.fieldNumbers, c.withSize, c.reverse);
    EXPECT_EQ(text, c.text);
    TVdbSortDef again;
    ASSERT_EQ(resolver.CalcIndexDefinition(text, false, again, errors), 0) << kx::ToUtf8(text);
    bool reverse = false;
    // Equals with reversal allowed sets reverse only for the text written in reversed order.
    EXPECT_TRUE(again.Equals(def, true, reverse));
    EXPECT_EQ(reverse, c.reverse);
  }

  // Parts shorter than their column (old definitions) show their size with withSize 1;
  // an item whose column is gone shows "?".
  TVdbSortDef old;
  // Hand-built items: the string parts are shorter than their columns, and column 9 is beyond the
  // five-column table, so it is written as "?".
  old.AddItem({1, 21, dtString, false});
  old.AddItem({5, 12, dtWideString, true});
  old.AddItem({9, 4, dtInteger, false});
  EXPECT_EQ(resolver.CalcIndexSpecification(old, true, false, 1, false), u"NEV:20, -HV_NEV:5, ?");

  // Expression indexes carry the query mark from level 5.
  TFakeFactory factory;
  // The same expression is written without the "@" query mark at level 4 and with it at level 5.
  for (int16_t level : {4, 5}) {
    const auto other = RecipeTable(level);
    const TVdbIndexResolver compiling(other->Columns(), &factory);
    ASSERT_EQ(compiling.CalcIndexDefinition(u"(@NEV)", false, def, errors), 0);
    EXPECT_EQ(compiling.CalcIndexSpecification(def, true, false, 0, false),
              level == 5 ? u"(@NEV)" : u"(NEV)");
  }
}

TEST(IndexSpecification, StoredDefinitionsAreCheckedAgainstTheTable) {
  TFakeFactory factory;
  struct Case {
    const char* name;
    int16_t level;
    std::vector<TVdbSortItem> items;
    bool varSize;
    int result;
    std::u16string message;
  };
  // Each hand-built case breaks one rule: a memo column, variable size below level 6, a column
  // number beyond the table, a wrong type code or size, or a string part larger than its column. A
  // missing column is named by its item position, as "Level 2". A string part shorter than its
  // column still passes.
  const Case cases[] = {
      {"sound", 6, {{1, 41, dtString, false}, {2, 4, dtDate, true}}, true, 0, u""},
      {"shorter string part", 6, {{1, 21, dtString, false}}, false, 0, u""},
      {"memo column",
       6,
       {{3, 4, dtMemo, false}},
       false,
       -98,
       u"Invalid index specification \"LEIRAS\""},
      {"variable size below level 6",
       5,
       {{1, 41, dtString, false}},
       true,
       -117,
       u"\"IX\" uses a feature that is not supported by tables of this level: Variable size"},
      {"missing column",
       6,
       {{1, 41, dtString, false}, {8, 4, dtInteger, false}},
       false,
       -98,
       u"Invalid index specification \"Level 2\""},
      {"other type code",
       6,
       {{4, 4, dtLink, false}},
       false,
       -98,
       u"Invalid index specification \"ENERG\""},
      {"other size",
       6,
       {{4, 2, dtInteger, false}},
       false,
       -98,
       u"Invalid index specification \"ENERG\""},
      {"string part larger than its column",
       6,
       {{1, 60, dtString, false}},
       false,
       -98,
       u"Invalid index specification \"NEV\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = RecipeTable(c.level);
    const TVdbIndexResolver resolver(table->Columns(), &factory);
    TVdbSortDef def(u"IX");
    for (const TVdbSortItem& item : c.items) def.AddItem(item);
    def.SetVarSize(c.varSize);
    // The size is computed the way a stored definition would carry it, so only the broken rule
    // fails the check.
    def.CalcSize(c.level);
    TVdbLastError errors;
    EXPECT_EQ(resolver.CheckIndexDefinition(def, errors), c.result);
    EXPECT_EQ(errors.Message(), c.message);
  }

  // Too large a key names the readable specification.
  const auto legacy = RecipeTable(3);
  TVdbLastError errors;
  // Two 255-character strings at level 3 parse fine, but the key (4 plus two 256-byte parts, 516)
  // exceeds the level-3 limit of 512. So the check answers -11 and quotes the readable
  // specification.
  ASSERT_EQ(legacy->AddColumn(StringColumn(u"HOSSZU", 255), errors), 0);
  ASSERT_EQ(legacy->AddColumn(StringColumn(u"MASIK", 255), errors), 0);
  const TVdbIndexResolver resolver(legacy->Columns());
  TVdbSortDef big(u"IX");
  ASSERT_EQ(resolver.CalcIndexDefinition(u"HOSSZU, MASIK", false, big, errors), 0);
  EXPECT_EQ(resolver.CheckIndexDefinition(big, errors), -11);
  EXPECT_EQ(errors.Message(), u"Index data too large: HOSSZU, MASIK");

  // An expression index must still compile to the stored result.
  const auto table = RecipeTable(6);
  const TVdbIndexResolver compiling(table->Columns(), &factory);
  TVdbSortDef stored(u"EXPR");
  // The check compiles the stored source again and compares its result with the stored item. A
  // String result of size 41 passes, while dtInteger with size 4 no longer matches.
  stored.SetCalculated(std::make_unique<TVdbCalculation>(u"NEV", tesVelmoraSQL), dtString, 41, 6);
  EXPECT_EQ(compiling.CheckIndexDefinition(stored, errors), 0);
  stored.SetCalculated(std::make_unique<TVdbCalculation>(u"NEV", tesVelmoraSQL), dtInteger, 4, 6);
  EXPECT_EQ(compiling.CheckIndexDefinition(stored, errors), -98);
  EXPECT_EQ(errors.Message(), u"Invalid index specification \"EXPR\"");
  // Without a factory an expression index cannot be compiled again, so it fails with -98.
  EXPECT_EQ(TVdbIndexResolver(table->Columns()).CheckIndexDefinition(stored, errors), -98);
}

TEST(IndexOrder, CoversAndEquals) {
  const auto table = RecipeTable(6);
  TFakeFactory factory;
  const TVdbIndexResolver resolver(table->Columns(), &factory);
  auto def = [&](std::u16string_view spec) {
    TVdbSortDef result;
    TVdbLastError errors;
    EXPECT_EQ(resolver.CalcIndexDefinition(spec, false, result, errors), 0) << kx::ToUtf8(spec);
    return result.Clone();
  };
  struct Case {
    std::u16string index;
    std::u16string requested;
    bool allowReverse;
    bool covers;
    bool reverse;
    bool equals;
  };
  // Covers holds when the requested order is a leading part of the index order, and Equals also
  // needs the same length. With allowReverse, an index whose every direction is flipped also
  // matches and sets reverse. Expression items compare by source text regardless of letter case.
  const Case cases[] = {
      {u"NEV, DAT", u"NEV", false, true, false, false},
      {u"NEV, DAT", u"NEV, DAT", false, true, false, true},
      {u"NEV", u"NEV, DAT", false, false, false, false},
      {u"-NEV, DAT", u"NEV, -DAT", true, true, true, true},
      {u"-NEV, DAT", u"NEV, -DAT", false, false, false, false},
      {u"NEV, DAT", u"NEV, -DAT", true, false, false, false},
      {u"DAT", u"NEV", true, false, false, false},
      {u"(@NEV)", u"(@nev)", false, true, false, true},
      {u"(@NEV)", u"NEV", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.index + u" / " + c.requested));
    const auto index = def(c.index);
    const auto requested = def(c.requested);
    // Starts opposite to the expected value, so the test sees that Covers really writes it.
    bool reverse = !c.reverse;
    EXPECT_EQ(index->Covers(*requested, c.allowReverse, reverse), c.covers);
    if (c.covers) {
      EXPECT_EQ(reverse, c.reverse);
    }
    EXPECT_EQ(index->Equals(*requested, c.allowReverse, reverse), c.equals);
  }
  // A part shorter than the requested one does not order it fully.
  TVdbSortDef shortPart;
  // A 21-byte part on NEV, whose full part is 41, orders only a prefix of the values. So it cannot
  // stand in for the full column, while the full part covers it.
  shortPart.AddItem({1, 21, dtString, false});
  bool reverse = false;
  EXPECT_FALSE(shortPart.Covers(*def(u"NEV"), false, reverse));
  EXPECT_TRUE(def(u"NEV")->Covers(shortPart, false, reverse));
}

}  // namespace
}  // namespace vdb
