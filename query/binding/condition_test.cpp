// Conditions over a recipe table: which records every predicate, operator, NULL and type
// conversion lets through, and three-valued results of constant conditions.
#include <gtest/gtest.h>

#include "query/binding/expression_test_support.h"
#include "query/parser/sql_parser.h"

namespace vdb {
namespace {

using testing::RecNos;

// A condition, the record numbers it must select in table order, and the prepare options to use.
struct Case {
  const char16_t* condition;
  RecNos expected;
  // 0 means no options. With tpoUseJokers, "NEV = 'Gul*'" selects record 1; without it, the same
  // text selects nothing.
  TVdbPrepareOptions options = 0;
};

// Every record of the recipe table. Conditions that are always true, such as "3 - 2 = 1" or an
// empty one, must select all of them.
const RecNos kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// Worked examples from the table's values: record 2 has ELKIDO 40, so 40 MOD 7 = 5 and 40 / 4 / 2
// = 5 select it. Record 7 has 25, and 25 DIV 7 = 3. Record 5 has no ELKIDO, so it falls out of
// both ELKIDO <> 40 and NOT (ELKIDO < 1000).
const Case kCases[] = {
    // The recipe program's own conditions, under the Hungarian collation.
    {u"JALAPA>='Hús' and ETELTIP='Leves'", {1, 4}},
    {u"NEV = 'Anyám ''titkos'' receptje'", {5}},
    {u"ETELTIP <> ''", {1, 2, 3, 4, 5, 6, 7, 9}},
    {u"JALAPA='Hús'", {1, 4, 5}},
    {u"JALAPA='Paprika' and ETELTIP<>'Leves'", {2}},
    {u"ETELTIP<='Főétel'", {2, 3, 5, 7}},
    // Hungarian order: Í before J, Ő before P, Gy after G.
    {u"JALAPA >= 'Hús' AND JALAPA < 'J'", {1, 4, 5, 7}},
    {u"JALAPA < 'P'", {1, 3, 4, 5, 7, 8, 9}},
    {u"JALAPA > 'G' AND JALAPA < 'H'", {9}},
    // Comparisons.
    {u"ELKIDO = 40", {2}},
    {u"ELKIDO <> 40", {1, 3, 4, 6, 7, 8, 9}},
    {u"ELKIDO != 40", {1, 3, 4, 6, 7, 8, 9}},
    {u"ELKIDO < 25", {8, 9}},
    {u"ELKIDO <= 25", {7, 8, 9}},
    {u"ELKIDO > 60", {1, 4}},
    {u"ELKIDO >= 60", {1, 3, 4}},
    {u"60 <= ELKIDO", {1, 3, 4}},
    {u"ELKIDO BETWEEN 25 AND 40", {2, 6, 7}},
    {u"ELKIDO NOT BETWEEN 25 AND 40", {1, 3, 4, 8, 9}},
    {u"ELKIDO IN (15, 90, 1000)", {1, 8}},
    {u"ELKIDO NOT IN (15, 90)", {2, 3, 4, 6, 7, 9}},
    {u"NEV LIKE '%leves'", {1, 4, 6, 9}},
    {u"NEV LIKE 'L_cs_'", {2}},
    {u"NEV NOT LIKE '%leves'", {2, 3, 5, 7, 8}},
    {u"KOD LIKE 'a_c'", {1, 3, 5}},
    {u"KOD LIKE 'a\\_c' ESCAPE '\\'", {5}},
    {u"LEIRAS LIKE '%50\\%%' ESCAPE '\\'", {2}},
    {u"LEIRAS HAS 'paprik'", {1, 2}},
    {u"LEIRAS HAS 'paprika'", {1}},
    {u"LEIRAS HAS 'Paprika'", {}},
    {u"LEIRAS HAS ''", {}},
    {u"JALAPA IS NULL", {6}},
    {u"JALAPA IS NOT NULL", {1, 2, 3, 4, 5, 7, 8, 9}},
    {u"NOT JALAPA IS NULL", {1, 2, 3, 4, 5, 7, 8, 9}},
    {u"VEGA = TRUE", {2, 3, 6, 7, 8, 9}},
    {u"VEGA = FALSE OR ELKIDO > 100", {1, 4}},
    {u"NOT (VEGA = TRUE AND ELKIDO < 30)", {1, 2, 3, 4, 6}},
    {u"(ELKIDO + 10) > 100", {4}},
    {u"ELKIDO * 2 > 100", {1, 3, 4}},
    {u"ELKIDO - 10 - 5 = 25", {2}},
    {u"ELKIDO / 4 / 2 = 5", {2}},
    {u"ELKIDO DIV 7 = 3", {7}},
    {u"ELKIDO MOD 7 = 5", {2}},
    {u"-ELKIDO < -60", {1, 4}},
    {u"[a-b] = 1", {1}},
    {u"a-b = 1", {1}},
    {u"3 - 2 = 1", kAll},
    {u"Recept.ELKIDO = 90", {1}},
    {u"[Recept.ELKIDO] = 90", {1}},
    // NULL: UNKNOWN never passes; NOT UNKNOWN is UNKNOWN.
    {u"ELKIDO = NULL", {}},
    {u"NOT ELKIDO = NULL", {}},
    {u"ELKIDO <> NULL", {}},
    {u"NOT (ELKIDO < 1000)", {}},
    {u"ELKIDO IN (NULL, 40)", {2}},
    {u"ELKIDO NOT IN (40, NULL)", {}},
    {u"ELKIDO NOT IN (NULL, 40)", {1, 3, 4, 6, 7, 8, 9}},
    {u"ELKIDO BETWEEN 30 AND NULL", {}},
    {u"ELKIDO NOT BETWEEN NULL AND 60", {1, 4}},
    {u"JALAPA LIKE 'H%'", {1, 4, 5}},
    {u"JALAPA NOT LIKE 'H%'", {2, 3, 6, 7, 8, 9}},
    {u"JALAPA LIKE NULL", {}},
    {u"VEGA = TRUE OR VEGA = FALSE", {1, 2, 3, 4, 6, 7, 8, 9}},
    {u"ELKIDO > 1000 OR VEGA = TRUE", {2, 3, 6, 7, 8, 9}},
    {u"ELKIDO = [a-b] OR (ELKIDO IS NULL AND [a-b] IS NULL)", {5}},
    {u"ELKIDO = [a-b] OR ([a-b] IS NULL AND ELKIDO IS NULL)", {5}},
    {u"ELKIDO = [a-b]", {}},
    {u"SZORZO + ELKIDO > 90", {1, 4}},
    // Type conversions between the operands.
    {u"ELKIDO = '40'", {2}},
    {u"ELKIDO = 40.0", {2}},
    {u"ELKIDO >= 59.5", {1, 3, 4}},
    {u"ELKIDO = 59.5", {}},
    {u"SZORZO = 1", {4}},
    {u"SZORZO = ELKIDO / 60", {1, 6}},
    {u"SZORZO > '2'", {2, 5}},
    {u"NEV = 5", {}},
    {u"NAP = '15.03.2020'", {1}},
    {u"NAP = 15.03.2020", {1}},
    {u"NAP > DATE '01.01.2020'", {1, 2}},
    {u"NAP < 1.1.2000", {}},
    {u"NAP = 29.2.2000", {5}},
    {u"IDO < '11:00'", {1, 4}},
    {u"IDO = TIME '12:00'", {2}},
    {u"IDO = 12:00", {2}},
    {u"BEJ >= 15.03.2020_10:00", {1, 2}},
    {u"BEJ = TIMESTAMP '01.01.2000_00:00'", {4}},
    {u"KOD = 'ABC'", {1, 3}},
    {u"KOD = 'abc' AND NEV = 'GULYÁSLEVES'", {1}},
    // Functions in conditions.
    {u"UPPER(JALAPA) = 'HÚS'", {1, 4, 5}},
    {u"LEN(NEV) = 5", {2, 3}},
    {u"SUBSTRING(NEV FROM 1 FOR 3) = 'Gul'", {1}},
    {u"EXTRACT(YEAR FROM NAP) = 2020", {1}},
    {u"Year(NAP) < 2020", {3, 5}},
    {u"CASE WHEN ELKIDO > 60 THEN 'hosszú' ELSE 'rövid' END = 'hosszú'", {1, 4}},
    {u"CASE ETELTIP WHEN 'Leves' THEN 1 WHEN 'Desszert' THEN 2 END = 2", {3, 7}},
    // Jokers: a trailing "*" of a compared string literal.
    {u"NEV = 'Gul*'", {1}, tpoUseJokers},
    {u"NEV = 'Gul*'", {}},
    {u"KOD = 'x*y'", {2}, tpoUseJokers},
    {u"NEV = '%leves*'", {1, 4, 6, 9}, tpoUseJokers},
    // Local formats: the session's decimal separator is "." here, too.
    {u"SZORZO = 2.25", {2}, tpoLocalFormats},
    // Keywords in any letter case, comments and line breaks.
    {u"jalapa = 'Hús' and\n  eteltip = 'Leves' -- leves\n", {1, 4}},
    {u"/* elkészítés */ ELKIDO < 20 // gyors", {8}},
    {u"", kAll},
};

// The fixture provides FContext, FAccessor, FSlot and the helpers Prepared and Matching used
// below.
class ConditionTest : public testing::RecipeFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ConditionTest, SelectsTheExpectedRecords) {
  const Case& c = GetParam();
  SCOPED_TRACE(kx::ToUtf8(c.condition));
  // Each case is checked twice: once through Matching and once by walking a filtered accessor.
  // Both results must equal the case's records.
  const std::unique_ptr<TVdbSqlCondition> condition = Prepared(c.condition, c.options);
  EXPECT_EQ(Matching(*condition), c.expected);
  // The same as the filter of an accessor walking the table.
  FAccessor->SetFilter(condition.get());
  RecNos walked;
  // First and Next answer a record number, and 0 or less ends the walk.
  for (int32_t r = FAccessor->First(); r > 0; r = FAccessor->Next()) walked.push_back(r);
  // The filter is removed before the condition is destroyed, leaving the shared accessor
  // unfiltered.
  FAccessor->SetFilter(nullptr);
  EXPECT_EQ(walked, c.expected);
}

// Each kCases entry becomes one Recipes/ConditionTest case.
INSTANTIATE_TEST_SUITE_P(Recipes, ConditionTest, ::testing::ValuesIn(kCases));

// ---- three-valued results ----

struct TruthCase {
  const char16_t* condition;
  TVdbTruth expected;
};

// UNKNOWN comes from comparing with NULL. AND and OR settle it only when the other side decides:
// "1 = 2 AND NULL = 1" is false, but "1 = 1 AND NULL = 1" stays unknown.
const TruthCase kTruths[] = {
    {u"1 = 1", tvTrue},
    {u"1 = NULL", tvUnknown},
    {u"NULL = NULL", tvUnknown},
    {u"NOT NULL = 1", tvUnknown},
    {u"NULL IS NULL", tvTrue},
    {u"NULL IS NOT NULL", tvFalse},
    {u"2 IN (1, NULL)", tvUnknown},
    {u"2 IN (NULL, 1)", tvFalse},
    {u"2 IN (NULL, 2)", tvTrue},
    {u"2 NOT IN (1, NULL)", tvUnknown},
    {u"3 BETWEEN 5 AND NULL", tvUnknown},
    {u"3 BETWEEN NULL AND 1", tvFalse},
    {u"6 BETWEEN NULL AND 7", tvUnknown},
    {u"NULL LIKE 'a%'", tvFalse},
    {u"NULL NOT LIKE 'a%'", tvTrue},
    {u"'abc' LIKE 'a%'", tvTrue},
    {u"'abc' LIKE '%b'", tvFalse},
    {u"'abc' LIKE '_b_'", tvTrue},
    {u"'a%c' LIKE 'a!%c' ESCAPE '!'", tvTrue},
    {u"'abc' LIKE 'a!%c' ESCAPE '!'", tvFalse},
    // Many jokers against a long text: an answer, not an endless search.
    {u"'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' LIKE '%a%a%a%a%a%a%a%a%a%a%a%a%b'",
     tvFalse},
    {u"'a' LIKE 'a%%'", tvFalse},
    {u"'ab' LIKE 'a%%'", tvTrue},
    {u"'abc' HAS 'bc'", tvTrue},
    {u"NULL HAS 'b'", tvFalse},
    {u"1 = 1 AND NULL = 1", tvUnknown},
    {u"1 = 2 AND NULL = 1", tvFalse},
    {u"NULL = 1 AND 1 = 2", tvFalse},
    {u"1 = 1 OR NULL = 1", tvTrue},
    {u"1 = 2 OR NULL = 1", tvUnknown},
    {u"NULL = 1 OR 1 = 2", tvUnknown},
    {u"NOT (NULL = 1 OR 1 = 2)", tvUnknown},
    {u"(1 + 2) > 2", tvTrue},
    {u"8 / 4 / 2 = 1", tvTrue},
    {u"7 * 3 DIV 2 = 10", tvTrue},
    {u"7 % 4 = 3", tvTrue},
    {u"10 - 4 + 3 = 9", tvTrue},
    {u"'a' || 'b' = 'ab'", tvTrue},
    {u"'ab' < 'b'", tvTrue},
};

class TruthTest : public testing::RecipeFixture {};

// No record is selected first; these conditions refer to no column.
TEST_F(TruthTest, ConstantConditionsHaveThreeValuedResults) {
  for (const TruthCase& c : kTruths) {
    SCOPED_TRACE(kx::ToUtf8(c.condition));
    EXPECT_EQ(Prepared(c.condition)->Evaluate(), c.expected);
  }
}

// On record 1, ELKIDO = 90 is true and decides the OR, so the recipe table's slot is reported. In
// the second condition 1 = 2 already makes the AND false, and no table is reported.
TEST_F(TruthTest, EvaluationReportsTheTablesThatDecided) {
  TVdbRltnIdxSet decided;
  ASSERT_EQ(FAccessor->GotoRecord(1), 1);
  EXPECT_EQ(Prepared(u"ELKIDO = 90 OR 1 = 2")->Evaluate(&decided), tvTrue);
  EXPECT_EQ(decided, TVdbRltnIdxSet{FSlot});
  // Cleared so the second check sees only what the second evaluation reports.
  decided.clear();
  EXPECT_EQ(Prepared(u"1 = 2 AND ELKIDO = 90")->Evaluate(&decided), tvFalse);
  EXPECT_TRUE(decided.empty());
}

// An empty condition is true even without Prepare. A non-empty condition that was never prepared
// raises code 7, naming its text.
TEST_F(TruthTest, AnEmptyConditionIsTrueAndAnUnpreparedOneIsInvalid) {
  TVdbSqlCondition empty(u"", *FContext);
  EXPECT_EQ(empty.Evaluate(), tvTrue);
  TVdbSqlCondition unprepared(u"ELKIDO = 1", *FContext);
  try {
    unprepared.Evaluate();
    FAIL();
  } catch (const EVdbEngine& error) {
    EXPECT_EQ(error.Code(), 7);
    EXPECT_EQ(error.Message(), u"The search-condition is invalid: ELKIDO = 1");
  }
}

// A condition can be built from an already parsed tree. GetSource then shows text written back
// from the tree, with names in brackets. Only record 3 has ELKIDO of at least 60 and VEGA true.
TEST_F(TruthTest, AConditionMadeFromATreeEvaluatesAsItsText) {
  TSqlParser parser(u"ELKIDO >= 60 AND VEGA = TRUE");
  TVdbSqlCondition condition(parser.ParseCondition(), *FContext);
  EXPECT_EQ(condition.GetSource(), u"[ELKIDO] >= 60 AND [VEGA] = TRUE");
  condition.Prepare(0);
  EXPECT_EQ(Matching(condition), (RecNos{3}));
}

}  // namespace
}  // namespace vdb
