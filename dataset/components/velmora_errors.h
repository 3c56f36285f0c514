#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/data/data_errors.h"

namespace kx::dataset {

// An engine failure reported through the call layer: the status code of the call
// (FVdbError) and the engine error code behind it (FReason, 0 when the engine gave none).
// A handler of the platform's database error class catches it.
class EVelmoraError : public data::EDatabaseError {
 public:
  EVelmoraError(std::u16string message, int16_t vdbError, int16_t reason)
      : data::EDatabaseError(std::move(message)), FVdbError(vdbError), FReason(reason) {}

  int16_t VdbError() const { return FVdbError; }
  int16_t Reason() const { return FReason; }

 private:
  int16_t FVdbError;
  int16_t FReason;
};

// An invalid filter or search condition: also the condition's text, the part of it where the
// engine found the error (the text up to that place when the engine names one, else the
// whole condition) and the engine's message.
class EVelmoraExpressionError : public EVelmoraError {
 public:
  EVelmoraExpressionError(std::u16string message, int16_t vdbError, int16_t reason,
                          std::u16string expression, std::u16string errorLine,
                          std::u16string errorReason)
      : EVelmoraError(std::move(message), vdbError, reason),
        FExpression(std::move(expression)),
        FErrorLine(std::move(errorLine)),
        FErrorReason(std::move(errorReason)) {}

  const std::u16string& Expression() const { return FExpression; }
  const std::u16string& ErrorLine() const { return FErrorLine; }
  const std::u16string& ErrorReason() const { return FErrorReason; }

 private:
  std::u16string FExpression;
  std::u16string FErrorLine;
  std::u16string FErrorReason;
};

// A statement text the engine could not read: also the place of the error, its row and
// column (from 1) in the text. The message names the place, shows the row's text up to the
// error and gives the engine's reason.
class EVelmoraSQLError : public EVelmoraError {
 public:
  EVelmoraSQLError(std::u16string message, int16_t vdbError, int16_t reason, int32_t errorRow,
                   int32_t errorCol)
      : EVelmoraError(std::move(message), vdbError, reason),
        FErrorRow(errorRow),
        FErrorCol(errorCol) {}

  int32_t ErrorRow() const { return FErrorRow; }
  int32_t ErrorCol() const { return FErrorCol; }

 private:
  int32_t FErrorRow;
  int32_t FErrorCol;
};

// A query was opened whose statement gives no result rows (an UPDATE, a CREATE TABLE): the
// message is the statement's text. Run such a statement with ExecSQL.
class ENoResultSet : public data::EDatabaseError {
 public:
  using data::EDatabaseError::EDatabaseError;
};

// Turns a negative status code of a call for session sessionHdl into the exception it
// stands for and raises it; context is the text the message starts with:
// - codes -101, -102, -104 to -108 and -203: the platform's database error "context: status
//   message";
// - otherwise, when the session's last error names an engine error: EVelmoraError "context:
//   status message. engine message", or, for code -100, "context: engine message";
// - otherwise EVelmoraError "context: status message".
// With an expression (a filter or search condition), codes -7 and -44 raise
// EVelmoraExpressionError instead, with that expression.
[[noreturn]] void VdbRaiseStatus(int16_t sessionHdl, std::u16string_view context, int code,
                                 std::u16string_view expression = {});
// Raises by that rule when code is negative; answers code otherwise (handles and counts).
inline int VdbCheck(int16_t sessionHdl, std::u16string_view context, int code) {
  if (code < 0) VdbRaiseStatus(sessionHdl, context, code);
  return code;
}

// The components' own messages.
namespace msg {
inline constexpr char16_t kDuplicateDatabaseName[] = u"Duplicate database name: \"%s\"";
inline constexpr char16_t kDatabaseNameNotUnique[] = u"Database name \"%s\" is not unique";
inline constexpr char16_t kLocationWhileOpen[] = u"Cannot change location while database is open";
inline constexpr char16_t kPrivateDirWhileOpen[] =
    u"Cannot change private directory while database is open";
inline constexpr char16_t kNameWhileConnected[] = u"Cannot change the database name when connected";
inline constexpr char16_t kDatabaseDisconnected[] =
    u"Cannot perform this action on a disconnected database";
inline constexpr char16_t kNoTableName[] = u"No table name defined for \"%s\".";
inline constexpr char16_t kRecordDeleted[] = u"This record has been deleted";
inline constexpr char16_t kWideMemoOdd[] =
    u"Wide memo \"%s\" is invalid, must have even number of bytes.";
inline constexpr char16_t kIndexDoesNotExist[] = u"The index %s does not exist";
inline constexpr char16_t kGotoKeyNeedsIndex[] = u"GotoKey needs an active index";
inline constexpr char16_t kNeedsActiveIndex[] = u"This operation requires an active index.";
inline constexpr char16_t kIndexFieldCount[] = u"Active index has only %d fields";
inline constexpr char16_t kNoMasterFields[] = u"You need to define a value for MasterFields";
inline constexpr char16_t kMasterFieldType[] =
    u"Cannot use this field type for master-detail relationship";
inline constexpr char16_t kEmptySqlStatement[] = u"The SQL statement contains no text";
inline constexpr char16_t kUnknownParamType[] = u"Unknown SQL parameter type.";
// The place of a syntax error, the row's text up to it, the engine's reason.
inline constexpr char16_t kSqlErrorMessage[] = u"%s: \r\n%s\r\n%s.";

// Contexts of engine errors.
inline constexpr char16_t kConnecting[] = u"Connecting to database \"%s\"";
inline constexpr char16_t kOpeningDatabase[] = u"Opening database \"%s\"";
inline constexpr char16_t kSettingTableProperties[] = u"Setting table properties";
inline constexpr char16_t kClosingTables[] = u"Closing tables";
inline constexpr char16_t kOpeningTable[] = u"Opening table \"%s\"";
inline constexpr char16_t kOpeningVelmoraTable[] = u"Opening Velmora table %s";
inline constexpr char16_t kFetchingRecord[] = u"Fetching record";
inline constexpr char16_t kFetchingRecords[] = u"Fetching records";
inline constexpr char16_t kGoingToBookmark[] = u"Going to bookmark";
inline constexpr char16_t kInsertingRecord[] = u"Inserting record into dataset %s";
inline constexpr char16_t kAddingRecord[] = u"Adding record";
inline constexpr char16_t kEnteringRecord[] = u"Entering record";
inline constexpr char16_t kWritingRecord[] = u"Writing record to dataset %s";
inline constexpr char16_t kAppendingRecord[] = u"Appending record to dataset %s";
inline constexpr char16_t kWritingBlob[] = u"Writing blob";
inline constexpr char16_t kCancellingEdit[] = u"Cancelling record";
inline constexpr char16_t kCancellingInsert[] = u"Cancelling Record";
inline constexpr char16_t kDeletingRecord[] = u"Deleting record";
inline constexpr char16_t kSearchingByKey[] = u"Searching record by key";
inline constexpr char16_t kSearchingNearest[] = u"Searching nearest record";
inline constexpr char16_t kSettingRange[] = u"Setting range";
inline constexpr char16_t kSettingFilter[] = u"Setting filter";
inline constexpr char16_t kLocating[] = u"Locating in dataset %s";
inline constexpr char16_t kEmptyingTable[] = u"Emptying table %s";
inline constexpr char16_t kLinkingToMaster[] = u"Linking to master table";
inline constexpr char16_t kOpeningDetail[] = u"Opening Velmora detail table %s";
inline constexpr char16_t kStartingTransaction[] = u"Starting transaction";
inline constexpr char16_t kEndingTransaction[] = u"Ending transaction";
inline constexpr char16_t kPreparingSql[] = u"Preparing SQL statement";
inline constexpr char16_t kOpeningQuery[] = u"Opening Velmora query";
inline constexpr char16_t kExecutingSql[] = u"Executing SQL statement";
inline constexpr char16_t kSettingParam[] = u"Cannot set parameter \"%s\" to \"%s\"";
}  // namespace msg

}  // namespace kx::dataset
