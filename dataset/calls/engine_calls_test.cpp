/*
 * Checks the status messages, how engine error codes become statuses, and how unknown handles and
 * remote locations are refused. It then uses a fixture session on a temporary directory of test
 * tables to check two things: that failing calls leave the engine's reason as the session's last
 * error, and that a cursor can walk, append, refuse a duplicate key and empty its table. The
 * fixture creates the tables, makes a session and opens the database in its constructor. Its
 * destructor deletes the session, which also closes any cursor a test left open.
 */
#include "dataset/calls/engine_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset/calls/calls_test_support.h"
#include "dataset/calls/status.h"
#include "platform/testing/temp_dir.h"

namespace vdb {
namespace {

using ::testing::HasSubstr;

// Each code maps to its fixed text; -9 and 42 stand for codes that have no message of their own.
TEST(StatusTest, EveryCodeHasItsMessageAndUnknownCodesTheFirst) {
  struct Case {
    int code;
    const char16_t* message;
  } cases[] = {
      {0, u"No error"},
      {-1, u"Cannot open table"},
      {-26, u"Record violates unique constraint"},
      {-59, u"The SQL command has an error at row %d, column %d"},
      {-107, u"This function is not supported by the remote server"},
      {-205, u"Import failed"},
      {-9, u"Unknown error"},
      {42, u"Unknown error"},
  };
  // The code is streamed into the failure text so a mismatching case names itself.
  for (const Case& c : cases) EXPECT_EQ(VdbStatusMessage(c.code), c.message) << c.code;
}

// Engine codes 30, 36 and 105 map to a status of their own whatever the call's default is; 25 has
// no mapping, so the default passed in comes back unchanged, shown with two different defaults.
TEST(StatusTest, EngineErrorsAnswerTheStatusOfTheirKindOrTheCallsOwn) {
  EXPECT_EQ(VdbStatusOfEngineError(30, vsCannotWriteRecord), vsUniqueViolation);
  EXPECT_EQ(VdbStatusOfEngineError(36, vsEngineError), vsIndexDoesNotExist);
  EXPECT_EQ(VdbStatusOfEngineError(105, vsEngineError), vsTableAccessNotPossible);
  EXPECT_EQ(VdbStatusOfEngineError(25, vsInvalidExpression), vsInvalidExpression);
  EXPECT_EQ(VdbStatusOfEngineError(25, vsInvalidSearchCondition), vsInvalidSearchCondition);
}

// Handle 0 is never a handle and 99 is taken as unused; both "@" locations are refused before any
// session or database work.
TEST(CallsTest, UnknownHandlesAndRemoteLocationsAreRefused) {
  TVdbSessionParams params;
  EXPECT_EQ(VdbSessGetParams(0, params), vsInvalidSessionHandle);
  EXPECT_EQ(VdbSessOpenDb(99, u"/tmp", {}, {}, 0, 0), vsInvalidSessionHandle);
  EXPECT_EQ(VdbCreateSession(u"szerver@gep:/adatok"), vsNotSupportedRemotely);
  EXPECT_EQ(VdbTableFirst(0), vsInvalidTableHandle);
  EXPECT_EQ(VdbTableDelete(123456), vsInvalidTableHandle);
  const int session = VdbCreateSession(u"/tmp");
  ASSERT_GT(session, 0);
  EXPECT_EQ(VdbSessOpenDb(static_cast<int16_t>(session), u"gep@szerver", {}, {}, 0, 0),
            vsNotSupportedRemotely);
  // The new session has opened no database, so relation 7 is not in its catalog.
  EXPECT_EQ(VdbTableCreate(static_cast<int16_t>(session), 7, u"x"), vsInvalidRelationHandle);
  EXPECT_EQ(VdbSessDelete(static_cast<int16_t>(session)), 0);
  // The first delete frees the handle, so the second one finds no session.
  EXPECT_EQ(VdbSessDelete(static_cast<int16_t>(session)), vsInvalidSessionHandle);
}

class SessionCallsTest : public ::testing::Test {
 protected:
  // The tables must exist before the database opens; 4096 KB of cache and no attributes means
  // shared read-write use, which needs the temporary directory to be writable.
  SessionCallsTest() {
    testing::CreateTestTables(FDir.Dir16());
    FSession = static_cast<int16_t>(VdbCreateSession(FDir.Dir16()));
    EXPECT_GT(FSession, 0);
    EXPECT_EQ(VdbSessOpenDb(FSession, FDir.Dir16(), {}, {}, 4096, 0), 0);
  }
  ~SessionCallsTest() override { VdbSessDelete(FSession); }

  // The session's last error as "code message".
  std::string LastError() {
    // Formats the error as "code message" so tests can match it with HasSubstr or compare it
    // whole.
    int code = 0;
    std::u16string message;
    VdbSessGetLastError(FSession, code, message);
    return std::to_string(code) + " " + kx::ToUtf8(message);
  }
  int32_t OpenCursor(std::u16string_view table) {
    // EXPECT rather than ASSERT because the helper returns a value; a failed open passes a
    // non-positive relation handle on, VdbTableCreate refuses it, and the caller's ASSERT_GT
    // catches that.
    const int relation = VdbSessOpenTable(FSession, table, {}, 0xF8FF, false, false);
    EXPECT_GT(relation, 0) << LastError();
    return VdbTableCreate(FSession, static_cast<int16_t>(relation), u"Teszt");
  }

  kx::testing::TempDir FDir;
  int16_t FSession = 0;
};

TEST_F(SessionCallsTest, FailuresAnswerAStatusAndLeaveTheEngineReasonAsTheLastError) {
  // No such table exists among the test tables, so the engine reports 37 and the call answers the
  // cannot-open status.
  EXPECT_EQ(VdbSessOpenTable(FSession, u"Nincs", {}, 0xF8FF, false, false), vsCannotOpenTable);
  EXPECT_THAT(LastError(), HasSubstr("37 File not found or access denied"));

  const int32_t cursor = OpenCursor(u"Recept");
  ASSERT_GT(cursor, 0);
  EXPECT_EQ(VdbTableGetSession(cursor), FSession);
  EXPECT_EQ(VdbTableSetIndex(cursor, u"NINCS", false), vsIndexDoesNotExist);
  EXPECT_THAT(LastError(), HasSubstr("36 "));
  // Mode 65 is 1 (static) plus 64 (local formats); the condition is malformed, and only a nonzero
  // engine code is checked.
  EXPECT_EQ(VdbTableSetSQLFilter(cursor, u"NEV = = 1", 65, false), vsInvalidExpression);
  EXPECT_NE(LastError().substr(0, 2), "0 ");
  EXPECT_EQ(VdbTableLocateRec3(cursor, u"NEV LIKE", 5), vsInvalidSearchCondition);
  EXPECT_THAT(LastError(), HasSubstr("25 "));
  // A call that succeeds starts with no error.
  EXPECT_EQ(VdbTableSetIndex(cursor, u"NEV", false), 0);
  // After a successful call the code is 0 and the message empty, hence the exact text "0 ".
  EXPECT_EQ(LastError(), "0 ");
  EXPECT_EQ(VdbTableDelete(cursor), 0);
  // The deleted cursor's handle is no longer known.
  EXPECT_EQ(VdbTableFirst(cursor), vsInvalidTableHandle);
}

TEST_F(SessionCallsTest, CursorsWalkAppendAndReportTheEndOfTheTable) {
  const int32_t cursor = OpenCursor(u"Config");
  ASSERT_GT(cursor, 0);
  // The Config table starts empty, so there is no first record.
  EXPECT_EQ(VdbTableFirst(cursor), vsRecordDoesNotExist);
  const int size = VdbTableGetRecordSize(cursor);
  ASSERT_GT(size, 0);
  std::vector<TVdbFieldSpec> specs;
  ASSERT_EQ(VdbTableGetFieldSpecs(cursor, specs), 0);
  ASSERT_EQ(specs.size(), 2u);
  const TVdbDataType* type = nullptr;
  ASSERT_EQ(VdbTableGetDataType(cursor, 1, type), 0);
  std::vector<uint8_t> record(static_cast<size_t>(size));
  for (const char16_t* key : {u"PRDIR", u"ABLAK"}) {
    ASSERT_EQ(VdbTableAppend(cursor), 0);
    ASSERT_EQ(VdbTableGetRecord(cursor, record), 0);
    TVdbDataValue value;
    // SetReference points the value at the first column's bytes inside the image, so SetWideString
    // writes into the buffer; SetRecord then hands the changed image back to the pending append.
    type->SetReference(value, record.data() + specs[0].InternalPosition);
    type->SetWideString(value, key);
    ASSERT_EQ(VdbTableSetRecord(cursor, record), 0);
    // AppendConfirm answers the new record's number, so any positive result means it was written.
    EXPECT_GT(VdbTableAppendConfirm(cursor), 0) << LastError();
  }
  EXPECT_EQ(VdbTableGetRecordCount(cursor), 2);
  EXPECT_EQ(VdbTableFirst(cursor), 1);
  EXPECT_EQ(VdbTableMoveBy(cursor, 1), 2);
  // Two records in record-number order, so a move past the second reports no record.
  EXPECT_EQ(VdbTableMoveBy(cursor, 1), vsRecordDoesNotExist);
  // A second "PRDIR" breaks the unique key: the status of its kind, the engine's reason.
  ASSERT_EQ(VdbTableAppend(cursor), 0);
  ASSERT_EQ(VdbTableGetRecord(cursor, record), 0);
  TVdbDataValue value;
  type->SetReference(value, record.data() + specs[0].InternalPosition);
  type->SetWideString(value, u"PRDIR");
  ASSERT_EQ(VdbTableSetRecord(cursor, record), 0);
  // The first column's unique key rejects the repeat: engine code 30 becomes the unique-violation
  // status.
  EXPECT_EQ(VdbTableAppendConfirm(cursor), vsUniqueViolation);
  EXPECT_THAT(LastError(), HasSubstr("30 Records must be unique"));
  // The refused append stays pending until it is cancelled; Empty then removes the two stored
  // records.
  EXPECT_EQ(VdbTableAppendCancel(cursor), 0);
  EXPECT_EQ(VdbTableEmpty(cursor), 0);
  EXPECT_EQ(VdbTableGetRecordCount(cursor), 0);
}

}  // namespace
}  // namespace vdb
