#pragma once

#include <cstdint>
#include <string>

namespace vdb {

// The status codes of the engine call layer. 0 (or a positive handle or count) is
// success; a negative value names what failed, with a message of its own (VdbStatusMessage).
// The engine's reason behind a failure is the session's last error (VdbSessGetLastError).
enum TVdbStatus : int {
  vsUnknownError = 1,
  vsOk = 0,
  vsCannotOpenTable = -1,
  vsOutOfMemory = -2,
  vsCannotOpenModule = -3,
  vsRecordInvalid = -5,
  vsInvalidExpression = -7,
  vsUnknownColumn = -10,
  vsRecordDoesNotExist = -11,
  vsWrongPassword = -12,
  vsCannotCreateTable = -14,
  vsInvalidAccess = -15,
  vsIndexDoesNotExist = -16,
  vsInvalidRelationHandle = -17,
  vsInvalidIndexDefinition = -18,
  vsWrongContext = -19,
  vsCannotDeleteRecord = -20,
  vsRestructureFailed = -21,
  vsNoRecordIdColumn = -22,
  vsWrongColumnType = -23,
  vsCannotWriteRecord = -25,
  vsUniqueViolation = -26,
  vsIndexInUse = -27,
  vsTableReadOnly = -30,
  vsTableAccessNotPossible = -31,
  vsIndexNotAvailable = -32,
  vsRecordIsNull = -33,
  vsRecordUnchanged = -38,
  vsProcedureDoesNotExist = -40,
  vsModuleDoesNotExist = -41,
  vsProcedureExists = -42,
  vsInvalidIdentifier = -43,
  vsInvalidSearchCondition = -44,
  vsRelationAlreadyOpen = -45,
  vsSqlExecutionError = -46,
  vsTableLocked = -47,
  vsCannotDeleteIndex = -48,
  vsCannotCloseRelation = -49,
  vsInvalidEquateJoin = -50,
  vsCannotDeleteTable = -51,
  vsRelationTableNotFound = -52,
  vsCannotCreateSession = -53,
  vsFileExistsOrNoAccess = -54,
  vsBlobTransferActive = -55,
  vsNoBlobTransfer = -56,
  vsRecordNotInEditMode = -57,
  vsDatabaseNotFound = -58,
  vsSqlSyntaxError = -59,
  vsCannotExecuteSql = -60,
  vsCompilerError = -61,
  vsProgramError = -62,
  vsTransactionError = -63,
  vsSqlNotPrepared = -64,
  vsEngineError = -100,
  vsInvalidTableHandle = -101,
  vsEngineFailure = -102,
  vsBufferTooSmall = -103,
  vsInvalidStatementHandle = -104,
  vsInvalidSessionHandle = -105,
  vsServerTimeout = -106,
  vsNotSupportedRemotely = -107,
  vsCommunicationError = -108,
  vsReadError = -201,
  vsVersionMismatch = -202,
  vsUnspecifiedError = -203,
  vsExportFailed = -204,
  vsImportFailed = -205,
};

// The message of a status code; a code without one has the message of code 1
// ("Unknown error"). The table is filled once, on first use; safe from any thread.
const std::u16string& VdbStatusMessage(int code);

// The status code that reports an engine error code (a positive number, as the session's
// last error holds it): the code of the same kind where there is one (19 a missing record,
// 30 a unique key, 36 an unknown index, 38 a wrong password, ...), otherwise `fallback`,
// the code of the failed call.
int VdbStatusOfEngineError(int engineCode, int fallback);

}  // namespace vdb
