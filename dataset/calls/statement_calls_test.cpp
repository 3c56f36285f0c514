/*
 * Exercises the statement calls end to end on a real session. The fixture creates the test tables
 * in a temporary directory, opens a session and the Config table, and appends three records whose
 * first column is PRDIR, ABLAK and NYELV. The first test runs a parameterised query for two values
 * and for NULL, reads each answer through a result cursor, then unprepares, deletes and reuses the
 * handle. The second test checks the status, error position and last error text for a syntax
 * error, a missing table and an unknown parameter name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset/calls/calls_test_support.h"
#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "engine/types/data_type.h"
#include "platform/testing/temp_dir.h"

namespace vdb {
namespace {

using ::testing::HasSubstr;

// A session on the test tables with Config holding the settings "ABLAK", "NYELV", "PRDIR".
class StatementCallsTest : public ::testing::Test {
 protected:
  StatementCallsTest() {
    testing::CreateTestTables(FDir.Dir16());
    FSession = static_cast<int16_t>(VdbCreateSession(FDir.Dir16()));
    EXPECT_EQ(VdbSessOpenDb(FSession, FDir.Dir16(), {}, {}, 4096, 0), 0);
    const int relation = VdbSessOpenTable(FSession, u"Config", {}, 0xF8FF, false, false);
    const int32_t cursor = VdbTableCreate(FSession, static_cast<int16_t>(relation), u"Teszt");
    std::vector<uint8_t> record(static_cast<size_t>(VdbTableGetRecordSize(cursor)));
    // Each record goes through Append, GetRecord (to fill the buffer with the new record), a write
    // to column 0, SetRecord and AppendConfirm, which answers a positive value.
    for (const char16_t* key : {u"PRDIR", u"ABLAK", u"NYELV"}) {
      EXPECT_EQ(VdbTableAppend(cursor), 0);
      EXPECT_EQ(VdbTableGetRecord(cursor, record), 0);
      PutText(cursor, record, 0, key);
      EXPECT_EQ(VdbTableSetRecord(cursor, record), 0);
      EXPECT_GT(VdbTableAppendConfirm(cursor), 0);
    }
    // The cursor is needed only for filling the table. Deleting it leaves just the session open
    // for the tests.
    VdbTableDelete(cursor);
  }
  ~StatementCallsTest() override { VdbSessDelete(FSession); }

  // The column is counted from 0, but VdbTableGetDataType takes field numbers from 1, hence column
  // + 1. SetReference points the value at the field's bytes inside the record, so SetWideString
  // writes straight into the buffer.
  static void PutText(int32_t cursor, std::vector<uint8_t>& record, int column,
                      std::u16string_view text) {
    std::vector<TVdbFieldSpec> specs;
    const TVdbDataType* type = nullptr;
    ASSERT_EQ(VdbTableGetFieldSpecs(cursor, specs), 0);
    ASSERT_EQ(VdbTableGetDataType(cursor, column + 1, type), 0);
    TVdbDataValue value;
    type->SetReference(value, record.data() + specs[static_cast<size_t>(column)].InternalPosition);
    type->SetWideString(value, text);
  }

  // The first column of every record of a cursor, in its order.
  static std::vector<std::string> FirstColumn(int32_t cursor) {
    std::vector<TVdbFieldSpec> specs;
    const TVdbDataType* type = nullptr;
    EXPECT_EQ(VdbTableGetFieldSpecs(cursor, specs), 0);
    EXPECT_EQ(VdbTableGetDataType(cursor, 1, type), 0);
    std::vector<uint8_t> record(static_cast<size_t>(VdbTableGetRecordSize(cursor)));
    std::vector<std::string> texts;
    // First and MoveBy answer a positive value while on a record and -11 past the end, which ends
    // the loop.
    for (int32_t at = VdbTableFirst(cursor); at > 0; at = VdbTableMoveBy(cursor, 1)) {
      EXPECT_EQ(VdbTableGetRecord(cursor, record), 0);
      TVdbDataValue value;
      type->SetReference(value, record.data() + specs[0].InternalPosition);
      texts.push_back(kx::ToUtf8(type->GetWideString(value)));
    }
    return texts;
  }

  // Joins the code and the message, for example "37 ..."; used both in assertion messages and in
  // HasSubstr checks.
  std::string LastError() {
    int code = 0;
    std::u16string message;
    VdbSessGetLastError(FSession, code, message);
    return std::to_string(code) + " " + kx::ToUtf8(message);
  }

  kx::testing::TempDir FDir;
  int16_t FSession = 0;
};

TEST_F(StatementCallsTest, AQueryRunsWithItsParametersAndAnswersThroughAResultCursor) {
  const int32_t statement = VdbSessCreateStatement(FSession);
  ASSERT_GT(statement, 0);
  ASSERT_EQ(VdbStmtSetSqlText(statement,
                              u"SELECT DISTINCT A FROM Config WHERE A >= :tol ORDER BY A DESC"),
            0)
      << LastError();
  ASSERT_EQ(VdbStmtAddParam(statement, u"tol", 0, 0), 0);
  // Adding the same name a second time fails with -71.
  EXPECT_EQ(VdbStmtAddParam(statement, u"tol", 0, 0), -71);
  ASSERT_EQ(VdbStmtPrepare(statement, 0), 0) << LastError();
  EXPECT_EQ(VdbStmtIsPrepared(statement), 1);
  // Worked through: with :tol = "B", the rows at or above B in descending order are PRDIR and
  // NYELV, and ABLAK falls below. With "O", NYELV also falls below, leaving only PRDIR.
  for (const auto& [from, expected] : {std::pair{u"B", std::vector<std::string>{"PRDIR", "NYELV"}},
                                       std::pair{u"O", std::vector<std::string>{"PRDIR"}}}) {
    ASSERT_EQ(VdbStmtSetParam(statement, u"tol", from, 1), 0) << LastError();
    ASSERT_EQ(VdbStmtExecute(statement), 0) << LastError();
    const int32_t result = VdbStmtCreateResultTableHdl(statement);
    ASSERT_GT(result, 0) << LastError();
    EXPECT_EQ(FirstColumn(result), expected);
    EXPECT_EQ(VdbTableDelete(result), 0);
  }
  // NULL compares as unknown: no rows.
  ASSERT_EQ(VdbStmtSetParam(statement, u"tol", u"", -1), 0);
  ASSERT_EQ(VdbStmtExecute(statement), 0);
  const int32_t empty = VdbStmtCreateResultTableHdl(statement);
  EXPECT_EQ(VdbTableGetRecordCount(empty), 0);
  VdbTableDelete(empty);

  EXPECT_EQ(VdbStmtUnprepare(statement), 0);
  EXPECT_EQ(VdbStmtIsPrepared(statement), 0);
  EXPECT_EQ(VdbStmtDelete(statement), 0);
  // The handle is already freed, so both the second delete and the execute answer -104.
  EXPECT_EQ(VdbStmtDelete(statement), vsInvalidStatementHandle);
  EXPECT_EQ(VdbStmtExecute(statement), vsInvalidStatementHandle);
  // The freed place serves the next statement.
  EXPECT_EQ(VdbSessCreateStatement(FSession), statement);
  EXPECT_EQ(VdbSessCreateStatement(int16_t{99}), vsInvalidSessionHandle);
}

TEST_F(StatementCallsTest, ErrorsAnswerTheirStatusWithTheReasonAndThePlace) {
  const int32_t statement = VdbSessCreateStatement(FSession);
  // A misspelt keyword in the second command: its place is the one reported.
  EXPECT_EQ(
      VdbStmtSetSqlText(statement, u"SELECT A FROM Config;\nSELECT A FROM Config\nWHER A = 'X'"),
      -59);
  int32_t row = 0;
  int32_t column = 0;
  ASSERT_EQ(VdbStmtGetErrorPos(statement, row, column), 0);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 6);
  EXPECT_THAT(LastError(), HasSubstr("expected"));

  ASSERT_EQ(VdbStmtSetSqlText(statement, u"SELECT * FROM Nincs"), 0);
  // A missing table surfaces at Prepare as -64, with the engine's code 37 kept in the last error.
  EXPECT_EQ(VdbStmtPrepare(statement, 0), vsSqlNotPrepared);
  EXPECT_THAT(LastError(), HasSubstr("37 "));

  ASSERT_EQ(VdbStmtSetSqlText(statement, u"SELECT * FROM Config WHERE A = :a"), 0);
  // An unknown parameter name answers -43, with code 50 in the last error.
  EXPECT_EQ(VdbStmtSetParam(statement, u"b", u"x", 1), -43);
  EXPECT_THAT(LastError(), HasSubstr("50 "));
  EXPECT_EQ(VdbStmtDelete(statement), 0);
}

}  // namespace
}  // namespace vdb
