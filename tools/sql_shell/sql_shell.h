#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/sql_shell/line_input.h"
#include "tools/sql_shell/result_writer.h"
#include "tools/sql_shell/shell_database.h"

namespace kx::sqlshell {

// The shell over an open database: reads lines, cuts them into statements and dot
// commands, runs them and writes their results to out; errors go to err as "Error: " and
// the message (for a syntax error also the statement's line with a caret under the place).
// A failure makes the exit status 1; with `bail` the first one stops the shell.
class TSqlShell {
 public:
  TSqlShell(TShellDatabase& database, const TOutputSettings& settings, bool bail, std::ostream& out,
            std::ostream& err);

  // Runs every line of the source. A statement left without its ";" when the source ends
  // runs too, unless the source is the interactive terminal (then it is dropped).
  void Run(TLineSource& source, bool interactive = false);
  // Runs the lines of a text (-c) or of a file (--file, .read).
  void RunText(const std::string& text);
  void RunFile(const std::filesystem::path& file);

  bool Failed() const { return FFailed; }
  // .quit, or a failure under --bail: nothing more is to run.
  bool Stopped() const { return FStopped; }

 private:
  void RunStatement(const std::u16string& statement);
  void Fail(const TShellError& error, const std::u16string* statement = nullptr);

  // Dot commands (dot_commands.cpp).
  void RunDotCommand(const std::string& line);
  void ListTables();
  void WriteSchema(const std::vector<std::string>& args, bool withRows);
  void ListIndexes(const std::vector<std::string>& args);
  void SetMode(const std::vector<std::string>& args);
  void Import(const std::vector<std::string>& args);
  void ReadFile(const std::vector<std::string>& args);
  void Transaction(const std::string& command);
  // Runs the action on the description of each table an argument list names (every table
  // without one); a table that cannot be described is a failure.
  void ForEachTable(const std::vector<std::string>& args,
                    const std::function<void(const TTableDescription&)>& action);
  // The tables an argument list names (all of them without one); false when a name is
  // unknown.
  bool TablesOf(const std::vector<std::string>& args, std::vector<std::u16string>& tables);
  void Usage(const std::string& usage);

  TShellDatabase& FDatabase;
  TOutputSettings FSettings;
  TResultWriter FWriter;
  std::ostream& FOut;
  std::ostream& FErr;
  const bool FBail;
  bool FTimer = false;
  bool FFailed = false;
  bool FStopped = false;
  int FReadDepth = 0;  // files being read by .read inside each other
};

}  // namespace kx::sqlshell
