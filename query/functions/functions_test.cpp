// Calculations: every built-in function and data function on the first recipe, NULL
// arguments, and the aggregates over the whole table.
#include <gtest/gtest.h>

#include "query/binding/expression_test_support.h"

namespace vdb {
namespace {

// Builds on the recipe fixture, whose accessor FAccessor and context FContext every helper and
// test here uses to position a record and bind calculations to it.
class FunctionTest : public testing::RecipeFixture {
 protected:
  // The calculation's value on record recNo as text, "NULL" for null.
  std::u16string Value(std::u16string text, int32_t recNo = 1) {
    // GotoRecord returns the record it reached, so a mismatch shows the record does not exist
    // before any value is read from the wrong one.
    EXPECT_EQ(FAccessor->GotoRecord(recNo), recNo);
    TVdbSqlCalculation calculation(std::move(text), *FContext);
    TVdbDataValue value;
    try {
      // Prepare must run before Calculate; an engine error from either step becomes the text
      // "error " plus its message, so a case can expect a refusal, as the FillStr case does.
      calculation.Prepare(0);
      calculation.Calculate(value);
    } catch (const EVdbEngine& error) {
      return u"error " + error.Message();
    }
    // The value type is known only after Prepare, and its ConvertToString gives the rendering the
    // cases compare against, such as 15.03.2020 for a date.
    const TVdbDataType& type = *calculation.ValueType();
    return type.IsNull(value) ? u"NULL" : type.ConvertToString(value);
  }
};

// Each pair is an expression and its expected text on record 1; results of nullable types that
// come out null read "NULL", such as SQRT(-1) or LOG(0).
TEST_F(FunctionTest, BuiltInAndDataFunctionsComputeTheirValues) {
  // Record 1: Gulyásleves, Leves, Hús, 90 minutes, 1.5, 15.03.2020 (a Sunday), 10:30:00.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"ABS(-2.5)", u"2.5"},
      {u"ABS(ELKIDO - 100)", u"10"},
      {u"CEILING(1.2)", u"2"},
      {u"FLOOR(-1.2)", u"-2"},
      {u"CEILING(1e12)", u"NULL"},
      {u"CHAR_LENGTH(NEV)", u"11"},
      {u"LEN('')", u"0"},
      {u"LENGTH(KOD)", u"3"},
      {u"CHR(337)", u"ő"},
      {u"DIGITSTR(2.5)", u"2"},
      {u"DIGITSTR(-3.7)", u"-4"},
      {u"EXCHANGE(NEV, 'leves', 'gulyás')", u"Gulyásgulyás"},
      {u"EXCHANGE('abc', NULL, 'x')", u"abc"},
      {u"EXP(0)", u"1"},
      {u"LOG(1)", u"0"},
      {u"LOG(0)", u"NULL"},
      {u"SQRT(16)", u"4"},
      {u"SQRT(-1)", u"NULL"},
      {u"EXTRACT(MONTH FROM NAP)", u"3"},
      {u"EXTRACT(day FROM NAP)", u"15"},
      {u"EXTRACT(WEEKDAY FROM NAP)", u"7"},
      {u"EXTRACT(WEEKDAYNAME FROM NAP)", u"Sunday"},
      {u"EXTRACT(WEEK FROM NAP)", u"11"},
      {u"EXTRACT(HOUR FROM BEJ)", u"10"},
      {u"EXTRACT(MINUTE FROM IDO)", u"30"},
      {u"EXTRACT(SECOND FROM IDO)", u"0"},
      {u"EXTRACT(MILLISECOND FROM BEJ)", u"0"},
      {u"FILLSTR('ab', 'xy', 5)", u"abxyx"},
      {u"FILLSTR('abcdef', 'xy', 5)", u"abcdef"},
      {u"FRAC(2.75)", u"0.75"},
      {u"INT(-2.75)", u"-2"},
      {u"LOWER(NEV)", u"gulyásleves"},
      {u"UPPER('ő')", u"Ő"},
      {u"LTRIM('  ab ')", u"ab "},
      {u"LTRIM('xxab', 'x')", u"ab"},
      {u"LTRIM('ab', NULL)", u"NULL"},
      {u"RTRIM(' ab  ')", u" ab"},
      {u"TRIM('  ab  ')", u"ab"},
      {u"TRIM(LEADING 'x' FROM 'xxabx')", u"abx"},
      {u"TRIM(TRAILING 'x' FROM 'xxabx')", u"xxab"},
      {u"TRIM(BOTH 'x' FROM 'xxabx')", u"ab"},
      {u"TRIM(LEADING FROM '  a ')", u"a "},
      {u"NTIMES('ab', 3)", u"ababab"},
      {u"RANDOM(1)", u"0"},
      {u"REALVAL('2.5')", u"2.5"},
      {u"ROUND(2.375, 2)", u"2.38"},
      {u"ROUND(1234.5, -2)", u"1200"},
      {u"STR(3.14159, 8, 2)", u"    3.14"},
      {u"STR(1234567, 0, 0, '', '.')", u"1.234.567"},
      {u"STR(2.5, 0, 1, '', '', ',')", u"2,5"},
      // Numbers of more than 15 digits keep every digit, also where the decimals asked for
      // would take them beyond the largest number.
      {u"STR(-1e20)", u"-100000000000000000000"},
      {u"LeftStr(STR(-1e300, 0, 15), 5)", u"-1000"},
      {u"SUBSTRING(NEV FROM 2 FOR 3)", u"uly"},
      {u"SUBSTRING(NEV FROM 9)", u"ves"},
      {u"SUBSTRING('abc' FROM 0 FOR 2)", u"a"},
      {u"CAST(ELKIDO AS VARCHAR(10))", u"90"},
      {u"CAST('12' AS INTEGER) + 1", u"13"},
      {u"CAST('x' AS INTEGER)", u"NULL"},
      {u"CURRENTRECORDID(Recept)", u"0"},
      {u"CASE WHEN CURRENT_DATE > DATE '01.01.2024' THEN 'ok' END", u"ok"},
      {u"CASE WHEN CURRENT_TIMESTAMP > 1.1.2024_00:00 THEN 'ok' END", u"ok"},
      {u"CASE WHEN NOW >= TIME '00:00' THEN 'ok' END", u"ok"},
      {u"CASE WHEN ELKIDO > 100 THEN 'x' END", u"NULL"},
      {u"Sin(0)", u"0"},
      {u"Cos(0)", u"1"},
      {u"ArcTan(0)", u"0"},
      {u"Ascii('A')", u"65"},
      {u"Pos('lyá', NEV)", u"3"},
      {u"Pos('x', NEV)", u"0"},
      {u"Scan('aa', 'aaaa')", u"3"},
      {u"LeftStr(NEV, 3)", u"Gul"},
      {u"RightStr(NEV, 5)", u"leves"},
      // The built-in FILLSTR shadows the data function FillStr.
      {u"FillStr('ab', 4)", u"error \",\" expected but \")\" found"},
      {u"HexStr(255)", u"FF"},
      {u"HexStr(255, 4)", u"00FF"},
      {u"Year(NAP)", u"2020"},
      {u"Month(NAP)", u"3"},
      {u"Week(NAP)", u"11"},
      {u"Day(NAP)", u"15"},
      {u"WeekDayNo(NAP)", u"7"},
      {u"DayOfWeek(NAP)", u"Sunday"},
      {u"Hour(BEJ)", u"10"},
      {u"Minute(BEJ)", u"30"},
      {u"Second(BEJ)", u"0"},
      {u"Millisecond(BEJ)", u"0"},
      {u"CombineDateTime(NAP, IDO)", u"15.03.2020_10:30:00.000"},
      {u"MakeTime(10, 5)", u"10:05:00.000"},
      {u"MakeDate(2020, 2, 29)", u"29.02.2020"},
      {u"MakeDateTime(2020, 1, 2, 3, 4)", u"02.01.2020_03:04:00.000"},
      {u"TimeStr(IDO)", u"10:30:00"},
      {u"DateStr(NAP)", u"15.03.2020"},
      {u"DateTimeStr(BEJ)", u"15.03.2020 10:30:00"},
      {u"LEN(CAST(NewGuid AS VARCHAR(40)))", u"38"},
      // NULL arguments.
      {u"ABS(NULL)", u"NULL"},
      {u"UPPER(NULL)", u"NULL"},
      {u"Pos(NULL, NEV)", u"NULL"},
      {u"ELKIDO + SZORZO * 2", u"93"},
      {u"NEV + ' ' + JALAPA", u"Gulyásleves Hús"},
  };
  // The trace names the expression in a failure message, and both sides are turned to UTF-8 so the
  // message shows accented letters readably.
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(kx::ToUtf8(text));
    EXPECT_EQ(kx::ToUtf8(Value(text)), kx::ToUtf8(expected));
  }
}

// A comparison with a NULL column is not true, so the CASE falls through to ELSE and gives 2; a
// data function such as DateStr gives NULL as soon as one argument is NULL.
TEST_F(FunctionTest, ColumnsOfARecordWithNullsGiveNull) {
  // Record 5 has no ELKIDO, no a-b and no VEGA.
  EXPECT_EQ(Value(u"ELKIDO + 1", 5), u"NULL");
  EXPECT_EQ(Value(u"ABS(ELKIDO)", 5), u"NULL");
  EXPECT_EQ(Value(u"CASE WHEN VEGA = TRUE THEN 1 ELSE 2 END", 5), u"2");
  EXPECT_EQ(Value(u"DateStr(NAP)", 6), u"NULL");
}

// An aggregate needs Prepare, then ResetAggregations, then one CalcAggregations per record;
// Calculate afterwards reads the accumulated value. COUNT(ELKIDO) is 8 and COUNT(*) 9 because
// record 5 has no ELKIDO, so AVG is 400 / 8 = 50.
TEST_F(FunctionTest, AggregatesAccumulateOverTheRecords) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"COUNT(ELKIDO)", u"8"},
      {u"COUNT(*)", u"9"},
      {u"SUM(ELKIDO)", u"400"},
      {u"AVG(ELKIDO)", u"50"},
      {u"SUM(SZORZO)", u"12.25"},
      {u"MIN(JALAPA)", u"Alma"},
      {u"MAX(JALAPA)", u"Paprika"},
      {u"FIRST(JALAPA)", u"Hús"},
      {u"LAST(JALAPA)", u"Gyümölcs"},
      {u"MIN(NAP)", u"29.02.2000"},
      {u"MAX(ELKIDO) - MIN(ELKIDO)", u"105"},
  };
  for (const auto& [text, expected] : cases) {
    TVdbSqlCalculation calculation(text, *FContext);
    calculation.Prepare(0);
    calculation.ResetAggregations();
    // Every record from 1 to kRecipeCount is visited once, so FIRST and LAST are those of records
    // 1 and kRecipeCount.
    for (int32_t recNo = 1; recNo <= testing::kRecipeCount; ++recNo) {
      ASSERT_EQ(FAccessor->GotoRecord(recNo), recNo);
      calculation.CalcAggregations();
    }
    TVdbDataValue value;
    calculation.Calculate(value);
    EXPECT_EQ(kx::ToUtf8(calculation.ValueType()->ConvertToString(value)), kx::ToUtf8(expected))
        << kx::ToUtf8(text);
  }
  // Nothing accumulated: COUNT is 0, the others NULL.
  TVdbSqlCalculation sum(u"SUM(ELKIDO)", *FContext);
  sum.Prepare(0);
  sum.ResetAggregations();
  TVdbDataValue value;
  sum.Calculate(value);
  EXPECT_TRUE(sum.ValueType()->IsNull(value));
}

// Evaluation only reads a prepared tree: runs over one calculation, each in a state of its
// own, keep their own accumulators, and each run's value stays in its state while another
// run computes from other records.
TEST_F(FunctionTest, RunsInStatesOfTheirOwnShareOnePreparedTree) {
  // Sum plus count gives one integer per state, which shows both accumulators are kept per state.
  TVdbSqlCalculation total(u"SUM(ELKIDO) + COUNT(*)", *FContext);
  total.Prepare(0);
  const TVdbExpression& totalTree = *total.Expression();
  // Each NewState gets accumulators of its own over the same prepared tree; both must be reset
  // before they accumulate.
  TVdbEvalState odd = total.NewState();
  TVdbEvalState even = total.NewState();
  totalTree.ResetAggregations(odd);
  totalTree.ResetAggregations(even);
  for (int32_t recNo = 1; recNo <= testing::kRecipeCount; ++recNo) {
    ASSERT_EQ(FAccessor->GotoRecord(recNo), recNo);
    // Odd records go to one state and even ones to the other, so with 9 records odd gets 5 and
    // even 4.
    totalTree.CalcAggregations(recNo % 2 == 1 ? odd : even);
  }
  // ELKIDO of the odd records 90 + 60 + NULL + 25 + 20, of the even ones 40 + 120 + 30 + 15.
  const TVdbDataType& integer = *total.ValueType();
  // The odd state sums 195, skipping record 5's NULL, and COUNT(*) still counts that record: 195 +
  // 5 = 200; the even state gives 205 + 4 = 209.
  EXPECT_EQ(integer.GetInteger(totalTree.Compute(odd, nullptr)), 195 + 5);
  EXPECT_EQ(integer.GetInteger(totalTree.Compute(even, nullptr)), 205 + 4);

  TVdbSqlCalculation shout(u"UPPER(NEV) + '!'", *FContext);
  shout.Prepare(0);
  const TVdbExpression& shoutTree = *shout.Expression();
  // A second accessor over the same slot, in a set and context of its own, lets one state read
  // record 2 while the other reads record 1.
  TVdbAccessorSet others(Catalog());
  TVdbAccessor& other = others.AddNew(FSlot, u"Other");
  TVdbAccessorContext otherContext(others);
  TVdbEvalState here = shout.NewState();
  // A state built from the calculation's layout and another context evaluates the same tree
  // against that context's accessors.
  TVdbEvalState there(shout.Layout(), &otherContext);
  ASSERT_EQ(FAccessor->GotoRecord(1), 1);
  ASSERT_EQ(other.GotoRecord(2), 2);
  // The reference points into state here; it must still read GULYÁSLEVES after the tree computes
  // into state there.
  const TVdbDataValue& first = shoutTree.Compute(here, nullptr);
  const TVdbDataValue& second = shoutTree.Compute(there, nullptr);
  const TVdbDataType& text = *shout.ValueType();
  EXPECT_EQ(kx::ToUtf8(text.GetWideString(first)), "GULYÁSLEVES!");
  EXPECT_EQ(kx::ToUtf8(text.GetWideString(second)), "LECSÓ!");
}

// The parameter is registered with a large-integer type before Prepare; the count staying 1 shows
// :PLUSZ was matched to the existing entry plusz rather than added.
TEST_F(FunctionTest, ParametersComeFromTheStatementsList) {
  const TVdbDataType& bigInt = *TVdbDataType::GetDataType(dtLargeInt, false, 6);
  TVdbSqlVariableList parameters;
  parameters.FindOrAdd(u"plusz").SetDataType(&bigInt);
  TVdbSqlCalculation calculation(u"ELKIDO + :PLUSZ", *FContext);
  calculation.Prepare(0, &parameters);
  ASSERT_EQ(parameters.Count(), 1);
  ASSERT_EQ(FAccessor->GotoRecord(1), 1);
  TVdbDataValue value;
  // A parameter with a type but no value yet makes Calculate raise code 161.
  try {
    calculation.Calculate(value);
    FAIL();
  } catch (const EVdbEngine& error) {
    EXPECT_EQ(error.Code(), 161);
    EXPECT_EQ(error.Message(), u"The expression does not evaluate to a value");
  }
  TVdbDataValue five;
  bigInt.SetInteger(five, 5);
  // Once the value 5 is set, the same prepared calculation gives 90 + 5 = 95 on record 1.
  parameters.At(0).SetValue(five, bigInt);
  calculation.Calculate(value);
  EXPECT_EQ(calculation.ValueType()->GetInteger(value), 95);
}

// Each text must be refused at Prepare with code 144, naming the parameter as written.
TEST_F(FunctionTest, AnOperandWhoseTypeNothingFixesIsRefused) {
  // A parameter the list knows no type for takes its type from a column it is compared
  // with; standing alone, as an argument or as a result of CASE nothing gives it one.
  const std::u16string texts[] = {u":UJ", u"ABS(:UJ)", u"CASE WHEN ELKIDO = 1 THEN :UJ END"};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(kx::ToUtf8(text));
    TVdbSqlVariableList parameters;
    TVdbSqlCalculation calculation(text, *FContext);
    try {
      calculation.Prepare(0, &parameters);
      FAIL() << "no error";
    } catch (const EVdbEngine& error) {
      EXPECT_EQ(error.Code(), 144);
      EXPECT_EQ(kx::ToUtf8(error.Message()),
                "Type of column, parameter or variable \":UJ\" is not known");
    }
  }
}

}  // namespace
}  // namespace vdb
