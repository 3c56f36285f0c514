/*
 * Parses the shell's arguments, readies the database directory and opens the database with a
 * password source. It then feeds the shell its -c commands, then its files, then standard input or
 * an interactive terminal, skipping each source once the shell has stopped. The exit status is 2
 * for bad arguments, 1 for a failure before or during the run, and 0 otherwise.
 */
#include "tools/sql_shell/shell_command.h"

#include <system_error>

#include "tools/sql_shell/password_source.h"
#include "tools/sql_shell/shell_options.h"
#include "tools/sql_shell/sql_shell.h"

namespace kx::sqlshell {

namespace {

// The database directory, made first with --create; false with the reason written to err.
bool PrepareDirectory(const TShellOptions& options, std::ostream& err) {
  std::error_code error;
  if (std::filesystem::is_directory(options.Dir, error)) return true;
  if (std::filesystem::exists(options.Dir, error)) {
    err << "Error: not a directory: " << options.Dir.string() << "\n";
    return false;
  }
  if (!options.Create) {
    err << "Error: no such database directory: " << options.Dir.string() << "\n";
    return false;
  }
  // create_directories also answers false when there was nothing to make, so only a set error code
  // counts as a failure.
  if (!std::filesystem::create_directories(options.Dir, error) && error) {
    err << "Error: cannot make the directory " << options.Dir.string() << ": " << error.message()
        << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunSqlShell(std::span<const std::string> args, std::istream& in, std::ostream& out,
                std::ostream& err, bool inputIsTerminal, bool outputIsTerminal) {
  const std::optional<TShellOptions> options = ParseShellOptions(args, err);
  if (!options) {
    err << "Try \"kulinex-sql --help\".\n";
    return 2;
  }
  if (options->Help) {
    out << kShellUsage;
    return 0;
  }
  if (!PrepareDirectory(*options, err)) return 1;
  // The shell is interactive only when no -c or --file is given and the input is a terminal. That
  // also makes terminal prompting the default password source, and a password file replaces either
  // choice.
  const bool interactive = options->Commands.empty() && options->Files.empty() && inputIsTerminal;
  TPasswordAsk askPassword = interactive ? PasswordFromTerminal() : NoPassword();
  if (options->PasswordFile) {
    std::string reason;
    std::optional<TPasswordAsk> fromFile = PasswordFromFile(*options->PasswordFile, reason);
    if (!fromFile) {
      err << "Error: " << reason << "\n";
      return 1;
    }
    askPassword = std::move(*fromFile);
  }
  TShellDatabase database;
  TShellError error;
  if (!database.Open(options->Dir, options->ReadOnly, std::move(askPassword), error)) {
    err << "Error: " << error.Message << "\n";
    return 1;
  }

  TOutputSettings settings;
  settings.Mode = options->Mode.value_or(outputIsTerminal ? omTable : omTsv);
  settings.Header = options->Header;
  settings.NullText = options->NullText;
  TSqlShell shell(database, settings, options->Bail, out, err);
  for (const std::string& command : options->Commands) {
    if (!shell.Stopped()) shell.RunText(command);
  }
  for (const std::filesystem::path& file : options->Files) {
    if (!shell.Stopped()) shell.RunFile(file);
  }
  // Input from a pipe or file is read whenever the shell has not stopped, even after commands or
  // files have run.
  if (!shell.Stopped() && !inputIsTerminal) {
    TStreamLineSource source(in);
    shell.Run(source);
  } else if (interactive) {
    out << "kulinex-sql on " << options->Dir.string()
        << ". Enter \".help\" for the commands, \".quit\" or Ctrl-D to end.\n";
    TEditLineSource source(out, DefaultHistoryFile());
    shell.Run(source, true);
  }
  // Close rolls back a running transaction, so the uncommitted work is reported first.
  if (database.InTransaction()) {
    err << "Warning: the transaction was not committed and is rolled back\n";
  }
  database.Close();
  return shell.Failed() ? 1 : 0;
}

}  // namespace kx::sqlshell
