#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sql_shell/result_writer.h"
#include "tools/sql_shell/schema_script.h"
#include "tools/sql_shell/sql_literals.h"

namespace kx::sqlshell {

// Why something the shell asked of the engine failed: the engine's message (or the call
// layer's, when the engine gives none) and, for a syntax error, its row and column in the
// statement's text (from 1; 0 when there is no place).
struct TShellError {
  std::string Message;
  int Row = 0;
  int Column = 0;
};

// Answers the password of an encrypted table (again: the one given before was wrong), or
// nothing when there is none.
using TPasswordAsk =
    std::function<std::optional<std::u16string>(std::u16string_view table, bool again)>;

class TShellDatabase;

// One engine statement of the shell's session, deleted with the object. Each operation
// answers false with the error when the engine refuses it.
class TShellStatement {
 public:
  explicit TShellStatement(TShellDatabase& database);
  ~TShellStatement();
  TShellStatement(const TShellStatement&) = delete;
  TShellStatement& operator=(const TShellStatement&) = delete;

  bool SetText(std::u16string_view text, TShellError& error);
  // Declares a parameter of a column type code (0: typed by its first value).
  bool Declare(std::u16string_view name, int16_t type, int32_t size, TShellError& error);
  // A value as text (nothing: NULL), or a blob's bytes.
  bool Bind(std::u16string_view name, const std::optional<std::u16string>& text,
            TShellError& error);
  bool Bind(std::u16string_view name, std::span<const uint8_t> bytes, TShellError& error);
  bool Prepare(TShellError& error);
  // Runs the prepared statement: the rows it inserted, changed or deleted.
  bool Execute(int64_t& changed, TShellError& error);
  // After Execute: a query's rows to the sink (query true), or nothing when the statement
  // holds no query (query false).
  bool ReadResult(TResultSink& sink, bool& query, TShellError& error);

 private:
  bool Check(int status, TShellError& error);

  TShellDatabase& FDatabase;
  int32_t FHandle = 0;
};

// The shell's session on a directory database, through the engine's call layer. The
// tables are opened shared (the recipe program may have them open at the same time), or
// read-only. Temporary tables (the answers of grouped queries) go to a private directory of
// the session's own, made when the database opens and removed when it closes.
//
// Between the shell's operations the session keeps no table open unless a transaction is
// running, so that other programs find the tables as free as possible.
class TShellDatabase {
 public:
  TShellDatabase() = default;
  ~TShellDatabase();
  TShellDatabase(const TShellDatabase&) = delete;
  TShellDatabase& operator=(const TShellDatabase&) = delete;

  bool Open(const std::filesystem::path& dir, bool readOnly, TPasswordAsk askPassword,
            TShellError& error);
  // Rolls a running transaction back and ends the session.
  void Close();
  int16_t Session() const { return FSession; }

  // Runs one statement; a query's rows go to the sink.
  struct TOutcome {
    bool Query = false;
    int64_t Changed = 0;
  };
  bool Run(std::u16string_view text, std::span<const TBlobParameter> blobs, TResultSink& sink,
           TOutcome& outcome, TShellError& error);

  // The session's transaction over the tables it uses, at the isolation level the recipe
  // program uses.
  bool BeginTransaction(TShellError& error);
  bool EndTransaction(bool commit, TShellError& error);
  bool InTransaction() const { return FInTransaction; }

  // The tables of the directory (their table files), sorted by name.
  std::vector<std::u16string> TableNames() const;
  bool Describe(std::u16string_view table, TTableDescription& description, TShellError& error);
  // Every record of a table in record order, as a result.
  bool ReadTable(std::u16string_view table, TResultSink& sink, TShellError& error);

  // The error of a failed call: the session's last error, or the status's own message.
  TShellError ErrorOf(int status) const;
  // Lets go of the tables no cursor uses (not while a transaction runs).
  void ReleaseTables();

 private:
  // The relation handle of a table, opened for reading when the session has none yet.
  int OpenRelation(std::u16string_view table);

  std::filesystem::path FDir;
  std::filesystem::path FPrivateDir;
  int16_t FSession = 0;
  bool FInTransaction = false;
};

}  // namespace kx::sqlshell
