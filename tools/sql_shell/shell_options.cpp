/*
 * Turns the arguments after the program name into TShellOptions in one pass. A long option is
 * first split at its "=", a name that takes a value but has none takes the next argument, and the
 * name then sets its field, adds to a list, or, when it is no option at all, counts as a database
 * directory. The first error is written to err with the "kulinex-sql: " prefix and ends the parse
 * with nothing. Help is returned before the directory is checked; otherwise exactly one directory
 * is needed.
 */
#include "tools/sql_shell/shell_options.h"

#include <string_view>

namespace kx::sqlshell {

const char kShellUsage[] =
    "Usage: kulinex-sql [OPTION]... DIR\n"
    "Runs SQL statements on the database in the directory DIR.\n"
    "  -c SQL                run the statements SQL (may be given more than once)\n"
    "  --file FILE           run the statements in FILE\n"
    "  --create              make DIR when it does not exist\n"
    "  --readonly            open the tables read-only\n"
    "  --mode MODE           output mode: table, csv, tsv, json or line (default: table on\n"
    "                        a terminal, tsv otherwise)\n"
    "  --null TEXT           how NULL is written (default: empty; null in json)\n"
    "  --header, --no-header with or without the line of column names\n"
    "  --bail                stop at the first statement that fails\n"
    "  --password-file FILE  the password of encrypted tables (the file's first line)\n"
    "  -h, --help            show this text\n"
    "Statements come from each -c, then --file, then standard input unless it is a\n"
    "terminal; with none of these and a terminal, the shell is interactive (\".help\").\n"
    "Exit status: 0 when every statement succeeded, 1 otherwise, 2 for wrong arguments.\n";

namespace {

constexpr char kProgram[] = "kulinex-sql: ";

// Options that take a value.
constexpr std::string_view kValueOptions[] = {"-c", "--file", "--mode", "--null",
                                              "--password-file"};

// Linear search of the five value options; any other name is a flag, a directory or unknown.
bool TakesValue(std::string_view name) {
  for (const std::string_view option : kValueOptions) {
    if (option == name) return true;
  }
  return false;
}

}  // namespace

std::optional<TShellOptions> ParseShellOptions(std::span<const std::string> args,
                                               std::ostream& err) {
  TShellOptions options;
  std::vector<std::string> dirs;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only "--" names are split, at the first '=': "--mode=csv" gives --mode and csv, "--null="
    // gives an empty but present value, while "-c=x" stays one name and ends as an unknown option.
    if (const size_t equals = name.find('=');
        name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (TakesValue(name) && !value) {
      // A value option as the last argument has nothing to take; otherwise the next argument is
      // its value even when it starts with '-', as in "--null -".
      if (i + 1 == args.size()) {
        err << kProgram << "option " << name << " needs a value\n";
        return std::nullopt;
      }
      value = args[++i];
    } else if (!TakesValue(name) && value) {
      err << kProgram << "option " << name << " takes no value\n";
      return std::nullopt;
    }
    if (name == "-c") {
      // -c and --file add to lists in the order given; every other option keeps only its last
      // value.
      options.Commands.push_back(*value);
    } else if (name == "--file") {
      options.Files.emplace_back(*value);
    } else if (name == "--mode") {
      options.Mode = OutputModeByName(*value);
      if (!options.Mode) {
        err << kProgram << "unknown mode: " << *value << " (table, csv, tsv, json or line)\n";
        return std::nullopt;
      }
    } else if (name == "--null") {
      options.NullText = *value;
    } else if (name == "--password-file") {
      options.PasswordFile = *value;
    } else if (name == "--create") {
      options.Create = true;
    } else if (name == "--readonly") {
      options.ReadOnly = true;
    } else if (name == "--header") {
      options.Header = true;
    } else if (name == "--no-header") {
      options.Header = false;
    } else if (name == "--bail") {
      options.Bail = true;
    } else if (name == "-h" || name == "--help") {
      options.Help = true;
    } else if (name.size() > 1 && name.starts_with("-")) {
      err << kProgram << "unknown option: " << name << "\n";
      return std::nullopt;
    } else {
      dirs.push_back(name);
    }
  }
  // Help wins over a missing or doubled directory, but not over an earlier error, which has
  // already returned.
  if (options.Help) return options;
  if (dirs.size() != 1) {
    err << kProgram
        << (dirs.empty() ? "the database directory is missing\n"
                         : "only one database directory can be given\n");
    return std::nullopt;
  }
  options.Dir = dirs.front();
  return options;
}

}  // namespace kx::sqlshell
