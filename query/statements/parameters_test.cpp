// Statement parameters: declared by type, given as text (or bytes), stored by INSERT and
// read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/statements/statement_test_support.h"

namespace vdb {
namespace {

using testing::Rows;

// Fixture whose table Tipusok has one nullable column per tested type, in the order E, K, N, F, D,
// T, P, L, S, W, M, B, so B is the twelfth column. The blob test reads it by that position.
class ParametersTest : public testing::StatementTest {
 protected:
  ParametersTest() {
    // S is the one column given an explicit length (10) through StringColumn; the dtString case
    // passes the same 10 as its parameter spec.
    TVdbColumnRequest ansi = testing::StringColumn(u"S", 10, dtString, coNullable);
    Create(
        u"Tipusok",
        {testing::Column(u"E", dtInteger, coNullable),
         testing::Column(u"K", dtSmallInt, coNullable),
         testing::Column(u"N", dtLargeInt, coNullable), testing::Column(u"F", dtFloat, coNullable),
         testing::Column(u"D", dtDate, coNullable), testing::Column(u"T", dtTime, coNullable),
         testing::Column(u"P", dtDateTime, coNullable),
         testing::Column(u"L", dtBoolean, coNullable), ansi, testing::Text(u"W", 20),
         testing::Column(u"M", dtMemo, coNullable), testing::Column(u"B", dtBlob, coNullable)},
        {});
  }

  // Inserts the value of parameter p into column, then answers the column's text.
  std::string RoundTrip(const char16_t* column, int16_t type, int32_t spec, std::u16string text,
                        int32_t size) {
    // The DELETE before the INSERT leaves exactly one row, which the final SELECT needs. Without
    // it, rows from earlier cases would pile up and the answer would become "rows N".
    TVdbStatement statement(FSession.Catalog());
    EXPECT_EQ(statement.SetText(u"DELETE FROM Tipusok; INSERT INTO Tipusok (" +
                                std::u16string(column) + u") VALUES (:p)"),
              0);
    // The spec argument carries the declared length for dtString (10) and is 0 for the other
    // types.
    EXPECT_EQ(statement.AddParameter(u"p", type, spec), 0);
    // A refused value is reported with both numbers. For example, "sok" as dtInteger gives "set
    // -43 error 44", so the set result alone cannot tell a type mismatch from an unknown name
    // (also -43, but error 50).
    if (const int set = statement.SetParamValue(u"p", text, size); set < 0) {
      return "set " + std::to_string(set) + " error " +
             std::to_string(FSession.Services().LastErrorCode());
    }
    // Both Prepare and Execute failures surface as the session's last error code and message, not
    // the call's own return value.
    if (statement.Prepare() < 0 || statement.Execute() < 0) {
      return "error " + std::to_string(FSession.Services().LastErrorCode()) + ": " +
             kx::ToUtf8(FSession.Services().LastErrorMsg());
    }
    const Rows rows = Run(u"SELECT " + std::u16string(column) + u" FROM Tipusok");
    return rows.size() == 1 ? rows[0] : "rows " + std::to_string(rows.size());
  }
};

TEST_F(ParametersTest, EveryParameterTypeRoundTrips) {
  struct Case {
    const char16_t* Column;
    int16_t Type;
    int32_t Spec;
    const char16_t* Text;
    // Size is the number of characters of Text to use. For example, 6 keeps "Gulyás" from
    // "Gulyásleves", and -1 makes the parameter NULL, which reads back as "-".
    int32_t Size;
    std::string Expected;
  } cases[] = {
      {u"E", dtInteger, 0, u"-42", 3, "-42"},
      {u"K", dtSmallInt, 0, u"300", 3, "300"},
      {u"N", dtLargeInt, 0, u"9000000000", 10, "9000000000"},
      {u"F", dtFloat, 0, u"2.5", 3, "2.5"},
      {u"D", dtDate, 0, u"15.03.2020", 10, "15.03.2020"},
      {u"T", dtTime, 0, u"10:30:15", 8, "10:30:15"},
      {u"P", dtDateTime, 0, u"15.03.2020_10:30:15", 19, "15.03.2020_10:30:15.000"},
      {u"L", dtBoolean, 0, u"true", 4, "True"},
      {u"S", dtString, 10, u"paprika", 7, "paprika"},
      {u"W", dtWideString, 0, u"Főzelék", 7, "Főzelék"},
      {u"M", dtMemo, 0, u"Hús és paprika, sokáig", 22, "Hús és paprika, sokáig"},
      // Untyped parameters take their type from their first value.
      {u"E", 0, 0, u"17", 2, "17"},
      {u"L", 157, 0, u"false", 5, "False"},
      {u"T", 0, 0, u"12:00", 5, "12:00:00"},
      {u"W", 0, 0, u"Lecsó", 5, "Lecsó"},
      // NULL, a text cut to its size, and a text its type cannot take.
      {u"E", dtInteger, 0, u"", -1, "-"},
      {u"W", dtWideString, 0, u"Gulyásleves", 6, "Gulyás"},
      {u"E", dtInteger, 0, u"sok", 3, "set -43 error 44"},
  };
  // Each case empties the table first, so the cases do not depend on one another's rows.
  for (const Case& c : cases) {
    EXPECT_EQ(RoundTrip(c.Column, c.Type, c.Spec, c.Text, c.Size), c.Expected)
        << kx::ToUtf8(c.Column) << " " << kx::ToUtf8(c.Text);
  }
}

TEST_F(ParametersTest, ABlobParameterRoundTripsByteForByte) {
  // The zero bytes and the bytes above 0x7F check that nothing is cut at a zero or re-encoded on
  // the way in or out.
  const std::vector<uint8_t> bytes = {0, 1, 0xFF, 'a', 0, 0x80};
  TVdbStatement statement(FSession.Catalog());
  ASSERT_EQ(statement.SetText(u"INSERT INTO Tipusok (B) VALUES (:b)"), 0);
  ASSERT_EQ(statement.AddParameter(u"b", dtBlob, 0), 0);
  ASSERT_EQ(statement.SetParamBytes(u"b", bytes), 0);
  ASSERT_EQ(statement.Prepare(), 0);
  // Execute is expected to answer 1 here, for the one record inserted.
  ASSERT_EQ(statement.Execute(), 1) << kx::ToUtf8(FSession.Services().LastErrorMsg());
  // The value is read straight from the base table through an accessor instead of a SELECT, so the
  // check sees the stored bytes themselves.
  TVdbBaseTable& table =
      *FSession.Catalog().GetBaseTable(FSession.Catalog().TryOpenTable(u"Tipusok", {}, rrAll));
  TVdbAccessor accessor(table);
  ASSERT_GT(accessor.First(), 0);
  std::string stored;
  ASSERT_EQ(accessor.GetBlob(12, stored), 0);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), bytes);
}

// The second AddParameter is refused by name alone, even though its type differs. Setting an
// undeclared name answers -43 and leaves error code 50.
TEST_F(ParametersTest, UnknownAndDuplicateNamesAreRefused) {
  TVdbStatement statement(FSession.Catalog());
  ASSERT_EQ(statement.AddParameter(u"p", dtInteger, 0), 0);
  EXPECT_EQ(statement.AddParameter(u"p", dtFloat, 0), -71);
  EXPECT_EQ(statement.SetParamValue(u"q", u"1", 1), -43);
  EXPECT_EQ(FSession.Services().LastErrorCode(), 50);
}

}  // namespace
}  // namespace vdb
