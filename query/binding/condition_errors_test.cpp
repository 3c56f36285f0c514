// Malformed conditions: each gives its message, with the row and column of the text where
// the parser found the fault, and leaves the condition unprepared.
#include <gtest/gtest.h>

#include "query/binding/expression_test_support.h"
#include "query/tokens/sql_errors.h"

namespace vdb {
namespace {

// One malformed condition and the error code and message it must raise. A nonzero row marks a
// parser error, caught as ESqlParser; row 0 expects an EVdbEngine raised while the condition is
// prepared.
struct ErrorCase {
  std::u16string condition;
  int code;
  std::u16string message;
  int row = 0;  // 0: an error of preparation, which has no place in the text
  // Counted from 1 on its row. In "JALAPA='x' ORR ..." ORR starts at column 12. In the two-line
  // case the "@" is column 14 of row 2, after two leading blanks.
  int column = 0;
};

// Puts depth opening parentheses around 1, the same number of closing ones, then " = 1".
// Nested(300) is rejected at column 201, the 201st opening parenthesis.
std::u16string Nested(int depth) {
  return std::u16string(static_cast<size_t>(depth), u'(') + u"1" +
         std::u16string(static_cast<size_t>(depth), u')') + u" = 1";
}

// Cases with a row fail while parsing and name the offending token. For example, "NEV = 12abc"
// reports column 9, the "a" after the digits. An unclosed literal such as "NEV = 'abc" reports
// column 11, just past the text. The cases after the preparation marker parse but fail when names,
// types or literals are checked.
const ErrorCase kErrors[] = {
    {u"JALAPA='x' ORR ETELTIP='y'", 25,
     u"Syntax error in expression \"\"<end of statement>\" expected but \"ORR\" found\"", 1, 12},
    {u"3-2 = 1", 25, u"Syntax error in expression \"The character \"-\" is not allowed here\"", 1,
     2},
    {u"NEV = 12abc", 25, u"Syntax error in expression \"The character \"a\" is not allowed here\"",
     1, 9},
    {u"NEV = 'a' | 'b'", 25,
     u"Syntax error in expression \"The character \"|\" is not allowed here\"", 1, 11},
    {u"NEV = ?", 25, u"Syntax error in expression \"The character \"?\" is not allowed here\"", 1,
     7},
    {u"NEV = :", 25, u"Syntax error in expression \"The character \":\" is not allowed here\"", 1,
     7},
    {u"NEV = :1", 25, u"Syntax error in expression \"The character \"1\" is not allowed here\"", 1,
     8},
    {u"ETELTIP = 'Leves'\n  AND JALAPA @ 'x'", 25,
     u"Syntax error in expression \"The character \"@\" is not allowed here\"", 2, 14},
    {u"NEV = 'abc", 25,
     u"Syntax error in expression \"\"'\" expected but \"<end of statement>\" found\"", 1, 11},
    {u"NEV = [abc", 25,
     u"Syntax error in expression \"\"]\" expected but \"<end of statement>\" found\"", 1, 11},
    {u"NEV = \"abc", 25,
     u"Syntax error in expression \"\"\"\" expected but \"<end of statement>\" found\"", 1, 11},
    {u"NEV LIKE 'a' ESCAPE 'ab'", 25,
     u"Syntax error in expression \"Syntax error in expression \"ab\"\"", 1, 21},
    {u"NEV LIKE 'a' ESCAPE 5", 25,
     u"Syntax error in expression \"\"<string>\" expected but \"5\" found\"", 1, 21},
    {u"ROUND(ELKIDO) = 1", 25, u"Syntax error in expression \"\",\" expected but \")\" found\"", 1,
     13},
    {u"ABS(1, 2) = 1", 25, u"Syntax error in expression \"\")\" expected but \",\" found\"", 1, 6},
    {u"Pos('a') = 1", 25, u"Syntax error in expression \"\",\" expected but \")\" found\"", 1, 8},
    {u"NEV = 1.2.3.4", 25, u"Syntax error in expression \"Expression not complete\"", 1, 7},
    {u"NAP = 32.13.2020", 25,
     u"Syntax error in expression \"\"32.13.2020\" is not a valid timestamp\"", 1, 7},
    {u"NAP = 25:61", 25, u"Syntax error in expression \"\"25:61\" is not a valid timestamp\"", 1,
     7},
    {u"NEV = DATE 5", 25, u"Syntax error in expression \"\"<string>\" expected but \"5\" found\"",
     1, 12},
    {u"ELKIDO = ", 25,
     u"Syntax error in expression \"\"<identifier>\" expected but \"<end of statement>\" found\"",
     1, 10},
    {u"ELKIDO", 25,
     u"Syntax error in expression \"\"=\" expected but \"<end of statement>\" found\"", 1, 7},
    {u"NEV = 'x' AND", 25,
     u"Syntax error in expression \"\"<identifier>\" expected but \"<end of statement>\" found\"",
     1, 14},
    {u"TRUE = NOT FALSE", 25,
     u"Syntax error in expression \"\"<identifier>\" expected but \"NOT\" found\"", 1, 8},
    {u"(NEV = 'a'", 25, u"Syntax error in expression \"\")\" expected but \"=\" found\"", 1, 6},
    {u"ELKIDO = 1 ORDER", 25,
     u"Syntax error in expression \"\"<end of statement>\" expected but \"ORDER\" found\"", 1, 12},
    {u"ELKIDO BETWEEN 1 OR 2", 25,
     u"Syntax error in expression \"\"AND\" expected but \"OR\" found\"", 1, 18},
    {u"ELKIDO IS 5", 25, u"Syntax error in expression \"\"NULL\" expected but \"5\" found\"", 1,
     11},
    {u"CASE ELKIDO THEN 1 END = 1", 25,
     u"Syntax error in expression \"\"WHEN\" expected but \"THEN\" found\"", 1, 13},
    {u"EXTRACT(CENTURY FROM NAP) = 1", 25,
     u"Syntax error in expression \"Unknown identifier \"CENTURY\"\"", 1, 9},
    {u"CURRENTRECORDID('x') = 1", 25,
     u"Syntax error in expression \"Argument to CurrentRecordId must be a table name literal\"", 1,
     17},
    {u"NEV IN (SELECT NEV FROM Recept)", 25,
     u"Syntax error in expression \"This feature is not supported: IN (SELECT ...)\"", 1, 9},
    {Nested(300), 25,
     u"Syntax error in expression \"The expression is too long or contains too many nested "
     u"levels\"",
     1, 201},
    // Errors of preparation.
    {u"NEVX = 1", 50, u"Unknown identifier \"NEVX\""},
    {u"Torta.NEV = 1", 50, u"Unknown identifier \"Torta.NEV\""},
    {u":p = 1", 50, u"Unknown identifier \"p\""},
    {u"ELKIDO LIKE NEV", 44, u"Type mismatch: Integer-> String"},
    {u"ELKIDO HAS 'a'", 44, u"Type mismatch: Integer-> String"},
    {u"ELKIDO = NAP", 44, u"Type mismatch: Date->Integer"},
    {u"ELKIDO IN (1, NAP)", 44, u"Type mismatch: Date->Integer"},
    {u"ELKIDO + NULL = 1", 44, u"Type mismatch: Integer-><null type>"},
    {u"NEV = DATE 'x'", 137, u"\"x\" is not a valid date"},
    {u"IDO = TIME '25:00'", 140, u"\"25:00\" is not a valid time"},
    {u"ELKIDO = 'negyven'", 46, u"\"negyven\" is not a valid number"},
    {u"CASE WHEN VEGA = TRUE THEN 1 ELSE 'a' END = 1", 44, u"Type mismatch: BigInt->VARCHAR(1)"},
    {u"SUM(NEV) = 1", 44, u"Type mismatch: SUM([NEV])"},
    {u"AVG(NEV) = 1", 139, u"The argument of an aggregate must be a numeric expression"},
    {u"LEN(ELKIDO) = 1", 44, u"Type mismatch: Integer-> String"},
    {u"-NEV = 1", 42, u"Operator not allowed for operand: -[NEV]"},
    {u"CURRENTRECORDID(Torta) = 1", 88, u"Table \"Torta\" not found"},
};

// Parameterised over kErrors; the fixture supplies FContext, against which names are resolved.
class ConditionErrorTest : public testing::RecipeFixture,
                           public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ConditionErrorTest, ReportsTheMessageAndPlace) {
  const ErrorCase& c = GetParam();
  // Names the condition in each failure, since a parameter index alone does not show which case
  // failed.
  SCOPED_TRACE(kx::ToUtf8(c.condition));
  TVdbSqlCondition condition(c.condition, *FContext);
  try {
    // Prepare must throw; reaching the next line means the condition was accepted.
    condition.Prepare(0);
    FAIL() << "no error";
  } catch (const ESqlParser& error) {
    // A parser error must match the case's row and column, and its unit name is always "SQL
    // command".
    EXPECT_EQ(error.Code(), c.code);
    EXPECT_EQ(kx::ToUtf8(error.Message()), kx::ToUtf8(c.message));
    EXPECT_EQ(error.Row(), c.row);
    EXPECT_EQ(error.Column(), c.column);
    EXPECT_EQ(error.UnitName(), u"SQL command");
  } catch (const EVdbEngine& error) {
    // Preparation errors have no place, so a case with a row that ends here means the wrong kind
    // of error was raised.
    EXPECT_EQ(c.row, 0) << "expected a parser error";
    EXPECT_EQ(error.Code(), c.code);
    EXPECT_EQ(kx::ToUtf8(error.Message()), kx::ToUtf8(c.message));
  }
  // Whichever error was raised, the condition must be left unprepared.
  EXPECT_FALSE(condition.IsPrepared());
}

INSTANTIATE_TEST_SUITE_P(Malformed, ConditionErrorTest, ::testing::ValuesIn(kErrors));

class EvaluationErrorTest : public testing::RecipeFixture {};

// These conditions prepare without error and fail only when evaluated against record 1.
TEST_F(EvaluationErrorTest, OverflowAndDivisionByZeroAreEngineErrors) {
  struct Case {
    const char16_t* condition;
    int code;
    const char16_t* message;
  };
  // Record 1 has ELKIDO 90, so 90 * 9223372036854775807 leaves the 64-bit range and EXP(900)
  // leaves the range of a double. Both forms of division by zero give code 178, and 1e300 cannot
  // fit a BigInt.
  const Case cases[] = {
      {u"ELKIDO * 9223372036854775807 > 1", 43,
       u"The value is outside the allowed range: \"[ELKIDO]*9223372036854775807\""},
      {u"ELKIDO DIV 0 = 1", 178, u"Division by zero"},
      {u"ELKIDO / 0 = 1", 178, u"Division by zero"},
      {u"EXP(ELKIDO * 10) > 1", 43,
       u"The value is outside the allowed range: \"EXP([ELKIDO]*10)\""},
      {u"INT(1e300) = 1", 81,
       u"Value 1E300 of type BigInt exceeds the allowed range from -9223372036854775808 to "
       u"9223372036854775807"},
  };
  // Evaluation reads the current record, so the accessor must stand on record 1 first.
  ASSERT_EQ(FAccessor->GotoRecord(1), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.condition));
    // Preparation must succeed; only Evaluate is expected to throw.
    const std::unique_ptr<TVdbSqlCondition> condition = Prepared(c.condition);
    try {
      condition->Evaluate();
      FAIL() << "no error";
    } catch (const EVdbEngine& error) {
      EXPECT_EQ(error.Code(), c.code);
      EXPECT_EQ(kx::ToUtf8(error.Message()), kx::ToUtf8(c.message));
    }
  }
}

// The text parses as far as "ELKIDO = 1" before the trailing ORR fails. The partly built tree must
// not survive: the condition reports unprepared, and Evaluate raises an engine error.
TEST_F(EvaluationErrorTest, AFailedPrepareDropsTheTreeItHad) {
  TVdbSqlCondition condition(u"ELKIDO = 1 ORR", *FContext);
  EXPECT_THROW(condition.Prepare(0), ESqlParser);
  EXPECT_FALSE(condition.IsPrepared());
  EXPECT_THROW(condition.Evaluate(), EVdbEngine);
}

}  // namespace
}  // namespace vdb
