#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "engine/catalog/sorter.h"
#include "engine/relation/table_locks.h"
#include "platform/os/format.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/file_system.h"

namespace vdb {

class TkvOSFileSystem;
class TVdbExpressionFactory;
class TVdbQueryServices;

enum TVdbDatabaseType : uint8_t { dbtDbDirectory, dbtSingleFile };

// Asked for the password of an encrypted table that would not open with the key it was
// given: the session handle, the table name and whether a password given before was
// wrong too. Answers true with the password to try (at most 80 characters are used), or
// false to give up.
using TVdbPasswordCallback = std::function<bool(int16_t sessionHdl, std::u16string_view tableName,
                                                bool again, std::u16string& password)>;

// Hooks of a caller that numbers the relations it uses its own way (a program's table
// variables): the slot for a table name (0: the catalog looks among its own slots), and
// the slot for one of its relation numbers (0 or less: the number is the slot itself).
using TVdbFindRltnIdxHook = std::function<int(std::u16string_view name)>;
using TVdbCalcRltnHdlHook = std::function<int(int relationNo)>;

// A session's settings, its last error and its engine log. One per session, used by the
// session's thread.
//
// Last error: every failing engine operation records its code and formatted message here
// and answers the negated code. Code 9999 (kVdbErrorAlreadyRecorded) leaves the error
// recorded before in place.
//
// Engine log: off at level 0. Turning it on rotates the files "VdbLog<station>_<nn>.txt"
// (generations 01 to 05) in the private directory and starts a new generation 01.
class TVdbServices {
 public:
  static constexpr int kLogGenerations = 5;
  static constexpr int kMaxLogLevel = 4;

  TVdbServices();
  ~TVdbServices();
  TVdbServices(const TVdbServices&) = delete;
  TVdbServices& operator=(const TVdbServices&) = delete;

  int16_t SessionHdl() const { return FSessionHdl; }
  void SetSessionHdl(int16_t handle) { FSessionHdl = handle; }
  // Whether column names in index specifications compare case-sensitively.
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  char16_t DecimalChar() const { return FDecimalChar; }
  void SetDecimalChar(char16_t value) { FDecimalChar = value; }
  // Whether tables may make missing system indexes and queries temporary indexes.
  bool AutoCreateIndexes() const { return FAutoCreateIndexes; }
  void SetAutoCreateIndexes(bool value) { FAutoCreateIndexes = value; }
  // Directory for temporary tables and the log ("" is the current directory).
  const std::u16string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(std::u16string value) { FPrivateDir = std::move(value); }
  // The station number: the session's connection id in lock files and log file names.
  int32_t Station() const { return FStation; }
  void SetStation(int32_t value) { FStation = value; }
  // The station name in lock files ("" lets the lock file make one).
  const std::u16string& IDName() const { return FIDName; }
  void SetIDName(std::u16string value) { FIDName = std::move(value); }
  TVdbIsolationLevel IsolationLevel() const { return FIsolationLevel; }
  void SetIsolationLevel(TVdbIsolationLevel level) { FIsolationLevel = level; }
  TVdbDatabaseType DatabaseType() const { return FDataBaseType; }
  void SetDatabaseType(TVdbDatabaseType value) { FDataBaseType = value; }
  int32_t LockingTimeout() const { return FLockingTimeout; }
  void SetLockingTimeout(int32_t milliseconds) { FLockingTimeout = milliseconds; }
  int32_t DefBlobBlockSize() const { return FDefBlobBlockSize; }
  void SetDefBlobBlockSize(int32_t value) { FDefBlobBlockSize = value; }
  int32_t DefIndPageSize() const { return FDefIndPageSize; }
  void SetDefIndPageSize(int32_t value) { FDefIndPageSize = value; }
  // The compiler of conditions and calculations (the query layer sets it; borrowed, must
  // outlive the session). Null: conditions cannot be made.
  TVdbQueryServices* QueryServices() const { return FQueryServices; }
  void SetQueryServices(TVdbQueryServices* services) { FQueryServices = services; }
  // The compiler of the expressions in table definitions: calculated indexes, column
  // expressions, check constraints (the query layer sets it; borrowed, must outlive the
  // session). Null: those expressions stay uncompiled, and tables that need them cannot be
  // created or opened.
  TVdbExpressionFactory* ExpressionFactory() const { return FExpressionFactory; }
  void SetExpressionFactory(TVdbExpressionFactory* factory) { FExpressionFactory = factory; }

  // The session's sorter (queries sort their rows with it).
  TVdbSorter& Sorter() { return FSorter; }

  // Who supplies table passwords (none by default: a table that needs one fails with 38).
  const TVdbPasswordCallback& PasswordCallback() const { return FPasswordCallback; }
  void SetPasswordCallback(TVdbPasswordCallback callback) {
    FPasswordCallback = std::move(callback);
  }

  // The slot hooks (none by default; see TVdbFindRltnIdxHook, TVdbCalcRltnHdlHook).
  const TVdbFindRltnIdxHook& OnFindRltnIdx() const { return FOnFindRltnIdx; }
  void SetOnFindRltnIdx(TVdbFindRltnIdxHook hook) { FOnFindRltnIdx = std::move(hook); }
  const TVdbCalcRltnHdlHook& OnCalcRltnHdl() const { return FOnCalcRltnHdl; }
  void SetOnCalcRltnHdl(TVdbCalcRltnHdlHook hook) { FOnCalcRltnHdl = std::move(hook); }

  // Where the open database's table files and lock files live (borrowed, null while no
  // database is open), and the operating system's own files (always there).
  TkvFileSystem* DataFileSystem() const { return FDataFileSystem; }
  TkvFileSystem* LockFileSystem() const { return FLockFileSystem.get(); }
  TkvOSFileSystem& OSFileSystem() const { return *FOSFileSystem; }
  void SetFileSystems(TkvFileSystem* data, std::unique_ptr<TkvFileSystem> lock);
  // Forgets the data file system and drops the lock file system.
  void ReleaseFileSystems();

  // Records code with its message filled with args; answers -code. A message that cannot
  // be formatted is kept as "Invalid error message: " and the unformatted text.
  int SetLastError(int code, std::initializer_list<kx::FormatArg> args = {});
  // Records an error raised inside the engine, with its message as it stands.
  int SetLastError(const EVdbEngine& error);
  // The compiler's form: also where the error was found.
  int SetLastCompilerError(int code, std::initializer_list<kx::FormatArg> args,
                           std::u16string unitName, std::u16string line, int16_t lineNo,
                           int16_t pos);
  void ClearLastError();
  int LastErrorCode() const { return FLastErrorCode; }
  const std::u16string& LastErrorMsg() const { return FLastErrorMsg; }
  const std::u16string& LastErrorUnitName() const { return FLastErrorUnitName; }
  const std::u16string& LastErrorLine() const { return FLastErrorLine; }
  int16_t LastErrorLineNo() const { return FLastErrorLineNo; }
  int16_t LastErrorPos() const { return FLastErrorPos; }
  // The recorded error as an exception, for callers that raise.
  EVdbEngine CreateLastErrorExc() const;

  // 0..4 (more counts as 4). 0, or -3 when the log file cannot be created (the log is
  // then off).
  int SetLogLevel(int value);
  int LogLevel() const { return FLogLevel; }
  // Writes a line "[source] text" when the log is on and level (1..4) is within the log
  // level.
  void LogMessage(int level, std::u16string_view source, std::u16string_view text);
  // The name of log generation 1..5.
  std::u16string LogFileName(int generation) const;

 private:
  int StoreError(int code, std::u16string message);
  void OpenLog();
  void CloseLog();
  void WriteLogLine(std::u16string_view source, std::u16string_view text);

  int16_t FSessionHdl = 0;
  bool FCaseSensitive = false;
  char16_t FDecimalChar = u'.';
  bool FAutoCreateIndexes = true;
  std::u16string FPrivateDir;
  int32_t FStation = 0;
  std::u16string FIDName;
  TVdbIsolationLevel FIsolationLevel = tilNone;
  TVdbDatabaseType FDataBaseType = dbtDbDirectory;
  TkvFileSystem* FDataFileSystem = nullptr;
  std::unique_ptr<TkvFileSystem> FLockFileSystem;
  std::unique_ptr<TkvOSFileSystem> FOSFileSystem;
  int FLastErrorCode = 0;
  std::u16string FLastErrorMsg;
  std::u16string FLastErrorUnitName;
  std::u16string FLastErrorLine;
  int16_t FLastErrorLineNo = 0;
  int16_t FLastErrorPos = 0;
  int32_t FLockingTimeout = 20000;
  TkvHandle FLogFile = kInvalidFileHandle;
  int64_t FLogPosition = 0;
  int FLogLevel = 0;
  int32_t FDefBlobBlockSize = 512;
  int32_t FDefIndPageSize = 4096;
  TVdbQueryServices* FQueryServices = nullptr;
  TVdbPasswordCallback FPasswordCallback;
  TVdbFindRltnIdxHook FOnFindRltnIdx;
  TVdbCalcRltnHdlHook FOnCalcRltnHdl;
  TVdbExpressionFactory* FExpressionFactory = nullptr;
  TVdbSorter FSorter;
};

}  // namespace vdb
