/*
 * Wraps the engine's session and statement calls for the shell. TShellDatabase owns the session
 * and a private temporary directory from Open until Close, and tracks whether a transaction runs.
 * After each operation it lets go of unneeded tables unless a transaction is open. Run takes a
 * TShellStatement through SetText, blob binding, Prepare, Execute and ReadResult, stopping at the
 * first failure. Describe and ReadTable read a named cursor through TCursorReader, and negative
 * engine statuses become TShellError values through ErrorOf.
 */
#include "tools/sql_shell/shell_database.h"

#include <stdlib.h>

#include <algorithm>
#include <system_error>

#include "dataset/calls/status.h"
#include "engine/types/data_value.h"
#include "platform/os/text.h"
#include "tools/sql_shell/cursor_reader.h"

namespace kx::sqlshell {

namespace {

using namespace vdb;

// The access word of a relation opened for reading only.
constexpr uint16_t kReadAccess = 0xF8F0;
// The page cache the session adds, as the database component's default.
constexpr int64_t kCacheSizeKB = 40960;

// Lowers ASCII letters only, independent of the locale.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

// A fresh directory of the process's own below the system's temporary directory.
std::filesystem::path MakePrivateDir() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // Falls back to /tmp when the system's temporary directory is unknown. mkdtemp replaces the X's
  // in place and makes the directory accessible only to its owner; on failure an empty path is
  // returned.
  std::string pattern =
      ((error ? std::filesystem::path("/tmp") : base) / "kulinex-sql-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

// ---- Statements -----------------------------------------------------------------------------

TShellStatement::TShellStatement(TShellDatabase& database)
    : FDatabase(database), FHandle(VdbSessCreateStatement(database.Session())) {}

TShellStatement::~TShellStatement() {
  // The constructor may have stored a negative status from a failed creation, so only a positive
  // handle is deleted.
  if (FHandle > 0) VdbStmtDelete(FHandle);
}

bool TShellStatement::Check(int status, TShellError& error) {
  if (status >= 0) return true;
  error = FDatabase.ErrorOf(status);
  return false;
}

bool TShellStatement::SetText(std::u16string_view text, TShellError& error) {
  // Checking the handle first turns a failed statement creation into this call's error.
  if (!Check(FHandle, error)) return false;
  const int status = VdbStmtSetSqlText(FHandle, text);
  if (status != vsSqlSyntaxError) return Check(status, error);
  error = FDatabase.ErrorOf(status);
  int32_t row = 0;
  int32_t column = 0;
  // The position is kept only when the engine reports it (an answer of 0); otherwise Row and
  // Column stay 0.
  if (VdbStmtGetErrorPos(FHandle, row, column) == 0) {
    error.Row = row;
    error.Column = column;
  }
  return false;
}

bool TShellStatement::Declare(std::u16string_view name, int16_t type, int32_t size,
                              TShellError& error) {
  return Check(VdbStmtAddParam(FHandle, name, type, size), error);
}

bool TShellStatement::Bind(std::u16string_view name, const std::optional<std::u16string>& text,
                           TShellError& error) {
  // NULL is passed as an empty view with length -1.
  if (!text) return Check(VdbStmtSetParam(FHandle, name, std::u16string_view(), -1), error);
  return Check(VdbStmtSetParam(FHandle, name, *text, static_cast<int32_t>(text->size())), error);
}

bool TShellStatement::Bind(std::u16string_view name, std::span<const uint8_t> bytes,
                           TShellError& error) {
  return Check(VdbStmtSetParam(FHandle, name, bytes), error);
}

bool TShellStatement::Prepare(TShellError& error) {
  return Check(VdbStmtPrepare(FHandle, 0), error);
}

bool TShellStatement::Execute(int64_t& changed, TShellError& error) {
  const int status = VdbStmtExecute(FHandle);
  if (!Check(status, error)) return false;
  // A non-negative status from execution is the count of rows changed.
  changed = status;
  return true;
}

bool TShellStatement::ReadResult(TResultSink& sink, bool& query, TShellError& error) {
  const int32_t cursor = VdbStmtCreateResultTableHdl(FHandle);
  // A cursor of 0 means the statement holds no query, which Check treats as success; a negative
  // value is the error.
  query = cursor != 0;
  if (cursor <= 0) return Check(cursor, error);
  TCursorReader reader;
  int status = reader.Open(cursor);
  if (status >= 0) status = reader.ReadAll(sink);
  const bool done = Check(status, error);
  // The cursor is deleted whether or not the reading succeeded.
  VdbTableDelete(cursor);
  return done;
}

// ---- The session ----------------------------------------------------------------------------

TShellDatabase::~TShellDatabase() {
  Close();
}

bool TShellDatabase::Open(const std::filesystem::path& dir, bool readOnly, TPasswordAsk askPassword,
                          TShellError& error) {
  FDir = dir;
  const std::u16string location = FromUtf8(dir.string());
  const int session = VdbCreateSession(location);
  if (session < 0) {
    error = ErrorOf(session);
    return false;
  }
  FSession = static_cast<int16_t>(session);
  FPrivateDir = MakePrivateDir();
  TVdbSessionParams params;
  VdbSessGetParams(FSession, params);
  params.PrivateDir = FromUtf8(FPrivateDir.string());
  VdbSessSetParams(FSession, params);
  // The lambda captures askPassword by value, so it outlives the argument. It reports true only
  // when an answer came.
  VdbSessSetPasswordCallback(FSession, [askPassword](int16_t, std::u16string_view table, bool again,
                                                     std::u16string& password) {
    const std::optional<std::u16string> answer = askPassword(table, again);
    if (answer) password = *answer;
    return answer.has_value();
  });
  const uint16_t attributes = readOnly ? odaReadOnly | odaSharedReadOnly : 0;
  int status = VdbSessOpenDb(FSession, location, {}, {}, kCacheSizeKB, attributes);
  // A directory the user may not write to opens read-only only for this program alone.
  if (status == vsDatabaseNotFound && readOnly) {
    status = VdbSessOpenDb(FSession, location, {}, {}, kCacheSizeKB, odaReadOnly | odaExclusive);
  }
  // On failure Close deletes the session and removes the private directory, so nothing is left
  // behind.
  if (status < 0) {
    error = ErrorOf(status);
    Close();
    return false;
  }
  return true;
}

void TShellDatabase::Close() {
  if (FSession > 0) {
    // A running transaction is rolled back before the database closes. Zeroing FSession and
    // clearing FPrivateDir make a second Close, as from the destructor, do nothing.
    if (FInTransaction) VdbSessEndTransaction(FSession, false);
    FInTransaction = false;
    VdbSessCloseDb(FSession);
    VdbSessDelete(FSession);
    FSession = 0;
  }
  if (!FPrivateDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FPrivateDir, ignored);
    FPrivateDir.clear();
  }
}

TShellError TShellDatabase::ErrorOf(int status) const {
  int code = 0;
  std::u16string message;
  if (FSession > 0) VdbSessGetLastError(FSession, code, message);
  TShellError error;
  // The session's own message is used when it reports both a code and text; otherwise the status's
  // message is used.
  error.Message = ToUtf8(code != 0 && !message.empty() ? message : VdbStatusMessage(status));
  return error;
}

void TShellDatabase::ReleaseTables() {
  // During a transaction the tables stay open until EndTransaction releases them.
  if (FSession > 0 && !FInTransaction) VdbSessCloseUnneededTables(FSession);
}

bool TShellDatabase::Run(std::u16string_view text, std::span<const TBlobParameter> blobs,
                         TResultSink& sink, TOutcome& outcome, TShellError& error) {
  bool done = false;
  {
    TShellStatement statement(*this);
    done = statement.SetText(text, error);
    for (const TBlobParameter& blob : blobs) {
      // Each blob is declared as a dtBlob parameter and then bound by name. The && chain stops at
      // the first failing step, leaving that step's error.
      done = done && statement.Declare(blob.Name, dtBlob, 0, error) &&
             statement.Bind(blob.Name, blob.Bytes, error);
    }
    done = done && statement.Prepare(error) && statement.Execute(outcome.Changed, error) &&
           statement.ReadResult(sink, outcome.Query, error);
  }
  ReleaseTables();
  return done;
}

bool TShellDatabase::BeginTransaction(TShellError& error) {
  const int status = VdbSessBeginTransaction(FSession, tilDirtyRead);
  if (status < 0) {
    error = ErrorOf(status);
    return false;
  }
  FInTransaction = true;
  return true;
}

bool TShellDatabase::EndTransaction(bool commit, TShellError& error) {
  const int status = VdbSessEndTransaction(FSession, commit);
  if (status < 0) error = ErrorOf(status);
  // The flag is cleared even when ending fails, so the tables are released either way.
  FInTransaction = false;
  ReleaseTables();
  return status >= 0;
}

std::vector<std::u16string> TShellDatabase::TableNames() const {
  std::vector<std::string> names;
  std::error_code error;
  // With an error code, an unreadable directory ends the scan at once and yields no names.
  for (const auto& entry : std::filesystem::directory_iterator(FDir, error)) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) continue;
    const std::string extension = Lower(entry.path().extension().string());
    // A file with .vdbt or .dat in any letter case counts as a table named by its stem.
    if (extension == ".vdbt" || extension == ".dat") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string lowerA = Lower(a);
    const std::string lowerB = Lower(b);
    // Names sort case-insensitively, with byte order breaking ties: "alpha", "Beta", "Alpha" sort
    // as "Alpha", "alpha", "Beta".
    return lowerA != lowerB ? lowerA < lowerB : a < b;
  });
  std::vector<std::u16string> tables;
  for (const std::string& name : names) tables.push_back(FromUtf8(name));
  return tables;
}

int TShellDatabase::OpenRelation(std::u16string_view table) {
  const int found = VdbSessFindRltnHdl(FSession, table);
  // A relation the session already has is reused; otherwise the table is opened for reading only.
  if (found > 0) return found;
  return VdbSessOpenTable(FSession, table, {}, kReadAccess, false, false);
}

bool TShellDatabase::Describe(std::u16string_view table, TTableDescription& description,
                              TShellError& error) {
  const int relation = OpenRelation(table);
  if (relation < 0) {
    error = ErrorOf(relation);
    return false;
  }
  const auto rltnHdl = static_cast<int16_t>(relation);
  const int32_t cursor = VdbTableCreate(FSession, rltnHdl, u"Schema");
  int status = cursor;
  if (cursor > 0) {
    TCursorReader reader;
    status = reader.Open(cursor);
    // The description is reset before filling, so nothing of an earlier table remains.
    description = TTableDescription{};
    description.Name = std::u16string(table);
    description.Columns = reader.Specs();
    for (size_t i = 0; status >= 0 && i < description.Columns.size(); ++i) {
      description.ColumnTypes.push_back(reader.ColumnType(i));
    }
    if (status >= 0) status = VdbRltnGetTableInfo(FSession, rltnHdl, description.Info);
    const int indexes = status >= 0 ? VdbRltnGetNumIndexes(FSession, rltnHdl) : 0;
    if (indexes < 0) status = indexes;
    // Indexes are read by position from 0, stopping at the first failing call.
    for (int i = 0; status >= 0 && i < indexes; ++i) {
      status = VdbRltnGetIndexDesc(FSession, rltnHdl, i, description.Indexes.emplace_back());
    }
  }
  if (status < 0) error = ErrorOf(status);
  // The schema cursor is deleted and the tables are released on every path, including failure.
  if (cursor > 0) VdbTableDelete(cursor);
  ReleaseTables();
  return status >= 0;
}

bool TShellDatabase::ReadTable(std::u16string_view table, TResultSink& sink, TShellError& error) {
  const int relation = OpenRelation(table);
  int status = relation;
  if (relation > 0) {
    const int32_t cursor = VdbTableCreate(FSession, static_cast<int16_t>(relation), u"Dump");
    status = cursor;
    if (cursor > 0) {
      TCursorReader reader;
      status = reader.Open(cursor);
      if (status >= 0) status = reader.ReadAll(sink);
      if (status < 0) error = ErrorOf(status);
      VdbTableDelete(cursor);
    }
  }
  // Fills the error only when nothing above set it, that is, when opening the relation or its
  // cursor failed.
  if (status < 0 && error.Message.empty()) error = ErrorOf(status);
  ReleaseTables();
  return status >= 0;
}

}  // namespace kx::sqlshell
