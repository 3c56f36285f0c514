// The dot commands of the shell: lines that begin with "." where a statement would begin.
#include <exception>
#include <functional>

#include "platform/os/text.h"
#include "tools/sql_shell/schema_script.h"
#include "tools/sql_shell/sql_shell.h"
#include "tools/sql_shell/table_import.h"

namespace kx::sqlshell {

namespace {

// The limit on nested .read files, counted in FReadDepth; a file that reads itself stops after 16
// levels.
constexpr int kMaxReadDepth = 16;

// The help text lists .quit; RunDotCommand also accepts .exit for it.
constexpr char kHelp[] =
    ".begin                begin a transaction of the session\n"
    ".commit               commit the session's transaction\n"
    ".dump [TABLE]         the tables (or one) as CREATE TABLE, INSERT and CREATE INDEX\n"
    ".headers on|off       with or without the line of column names\n"
    ".help                 show this text\n"
    ".import FILE TABLE    import a CSV file with a header line into a table\n"
    ".indexes [TABLE]      the indexes of the tables (or of one)\n"
    ".mode MODE            output mode: table, csv, tsv, json or line\n"
    ".nullvalue TEXT       how NULL is written\n"
    ".quit                 end the shell\n"
    ".read FILE            run the statements of a file\n"
    ".rollback             undo the session's transaction\n"
    ".schema [TABLE]       the tables (or one) as CREATE TABLE and CREATE INDEX\n"
    ".tables               the tables of the database\n"
    ".timer on|off         show the time each statement takes\n";

// The words of a dot command line: blanks separate them; a word in single or double quotes
// may hold blanks (two quotes inside stand for one).
std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i == line.size()) break;
    std::string& word = words.emplace_back();
    // For example, `.import 'my file.csv' t` gives ".import", "my file.csv" and "t", and 'it''s'
    // gives it's. An unclosed quote takes the rest of the line. A quote inside an unquoted word
    // stays literal. Text right after a closing quote starts a new word, so 'a'b gives "a" and
    // "b".
    if (line[i] == '\'' || line[i] == '"') {
      const char quote = line[i++];
      for (; i < line.size(); ++i) {
        if (line[i] == quote) {
          if (i + 1 < line.size() && line[i + 1] == quote) {
            word += quote;
            ++i;
            continue;
          }
          ++i;
          break;
        }
        word += line[i];
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        word += line[i++];
      }
    }
  }
  return words;
}

std::optional<bool> OnOff(const std::string& word) {
  if (word == "on") return true;
  if (word == "off") return false;
  return std::nullopt;
}

}  // namespace

void TSqlShell::RunDotCommand(const std::string& line) {
  // Starting at the dot skips any blanks before it. The first word then begins with "." and cannot
  // be blank, so args is never empty here.
  std::vector<std::string> args = SplitArguments(line.substr(line.find('.')));
  const std::string command = args.front();
  args.erase(args.begin());
  // An exception from any command is reported through Fail, and the shell goes on.
  try {
    if (command == ".help") {
      FOut << kHelp;
    } else if (command == ".quit" || command == ".exit") {
      FStopped = true;
    } else if (command == ".tables") {
      ListTables();
    } else if (command == ".schema" || command == ".dump") {
      WriteSchema(args, command == ".dump");
    } else if (command == ".indexes") {
      ListIndexes(args);
    } else if (command == ".mode") {
      SetMode(args);
    } else if (command == ".headers" || command == ".timer") {
      // Both commands take exactly one word, "on" or "off"; anything else prints the usage.
      const std::optional<bool> on = args.size() == 1 ? OnOff(args.front()) : std::nullopt;
      if (!on) {
        Usage(command + " on|off");
      } else if (command == ".timer") {
        FTimer = *on;
      } else {
        // Setting Header explicitly overrides the default, which shows headers only in table mode.
        FSettings.Header = *on;
      }
    } else if (command == ".nullvalue") {
      if (args.size() == 1) {
        // Once set, NullText also makes JSON output write NULL as this string instead of null.
        FSettings.NullText = args.front();
      } else {
        Usage(".nullvalue TEXT");
      }
    } else if (command == ".read") {
      ReadFile(args);
    } else if (command == ".import") {
      Import(args);
    } else if (command == ".begin" || command == ".commit" || command == ".rollback") {
      Transaction(command);
    } else {
      Fail({"unknown command: " + command + " (\".help\" lists the commands)"});
    }
  } catch (const std::exception& exception) {
    Fail({exception.what()});
  }
  // Flushed so a command's output appears before the next prompt.
  FOut.flush();
}

void TSqlShell::Usage(const std::string& usage) {
  Fail({"usage: " + usage});
}

void TSqlShell::SetMode(const std::vector<std::string>& args) {
  const std::optional<TOutputMode> mode =
      args.size() == 1 ? OutputModeByName(args.front()) : std::nullopt;
  if (!mode) {
    Usage(".mode table|csv|tsv|json|line");
    return;
  }
  FSettings.Mode = *mode;
}

bool TSqlShell::TablesOf(const std::vector<std::string>& args,
                         std::vector<std::u16string>& tables) {
  // Exact matches are tried before ASCII case-insensitive ones. With tables "Orders" and "ORDERS",
  // the argument "ORDERS" picks "ORDERS", while "orders" picks whichever of them comes first in
  // TableNames. Names are appended to tables, and one unknown name fails the whole call before any
  // table is handled.
  const std::vector<std::u16string> all = FDatabase.TableNames();
  if (args.empty()) {
    tables = all;
    return true;
  }
  for (const std::string& arg : args) {
    const std::u16string name = FromUtf8(arg);
    const std::u16string* found = nullptr;
    for (const std::u16string& table : all) {
      if (table == name) found = &table;
    }
    for (const std::u16string& table : all) {
      if (found == nullptr && SameTextAscii(table, name)) found = &table;
    }
    if (found == nullptr) {
      Fail({"no such table: " + arg});
      return false;
    }
    tables.push_back(*found);
  }
  return true;
}

void TSqlShell::ListTables() {
  for (const std::u16string& table : FDatabase.TableNames()) FOut << ToUtf8(table) << "\n";
}

void TSqlShell::ForEachTable(const std::vector<std::string>& args,
                             const std::function<void(const TTableDescription&)>& action) {
  std::vector<std::u16string> tables;
  // An unknown table name stops the command before anything is written.
  if (!TablesOf(args, tables)) return;
  for (const std::u16string& name : tables) {
    TTableDescription table;
    TShellError error;
    // A table that cannot be described is reported, and the loop goes on with the next one.
    if (FDatabase.Describe(name, table, error)) {
      action(table);
    } else {
      Fail({ToUtf8(name) + ": " + error.Message});
    }
    // Checked after each table so a stop halts the remaining tables.
    if (FStopped) return;
  }
}

void TSqlShell::WriteSchema(const std::vector<std::string>& args, bool withRows) {
  // Writes CREATE TABLE first, then, for .dump, the rows as INSERTs through the TInsertWriter
  // sink, then CREATE INDEX. The index statements are still written when reading the rows fails.
  ForEachTable(args, [&](const TTableDescription& table) {
    FOut << CreateTableStatement(table);
    TShellError error;
    TInsertWriter rows(table, FOut);
    if (withRows && !FDatabase.ReadTable(table.Name, rows, error)) {
      Fail({ToUtf8(table.Name) + ": " + error.Message});
    }
    for (const std::string& statement : CreateIndexStatements(table)) FOut << statement;
  });
}

void TSqlShell::ListIndexes(const std::vector<std::string>& args) {
  ForEachTable(args, [&](const TTableDescription& table) {
    for (const vdb::TVdbIndexDesc& index : table.Indexes) {
      // One line per index: table.index (specification), with " UNIQUE" for unique indexes.
      FOut << ToUtf8(table.Name) << "." << ToUtf8(index.Name) << " (" << ToUtf8(index.Specification)
           << ")" << (index.Unique ? " UNIQUE" : "") << "\n";
    }
  });
}

void TSqlShell::ReadFile(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    Usage(".read FILE");
    return;
  }
  // Checked before the depth is raised, so nesting stops at exactly kMaxReadDepth files.
  if (FReadDepth == kMaxReadDepth) {
    Fail({".read goes deeper than " + std::to_string(kMaxReadDepth) + " files"});
    return;
  }
  ++FReadDepth;
  RunFile(args.front());
  --FReadDepth;
}

void TSqlShell::Import(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    Usage(".import FILE TABLE");
    return;
  }
  std::vector<std::u16string> tables;
  // The table name is resolved as in the other commands, exactly or case-insensitively, and an
  // unknown name is reported there.
  if (!TablesOf({args[1]}, tables)) return;
  int64_t rows = 0;
  TShellError error;
  if (!ImportCsv(FDatabase, args[0], tables.front(), FSettings.NullText, rows, error)) {
    Fail(error);
    return;
  }
  // The imported row count is reported like the changes of a statement.
  FWriter.Changed(rows);
}

void TSqlShell::Transaction(const std::string& command) {
  TShellError error;
  bool done = false;
  if (command == ".begin") {
    done = FDatabase.BeginTransaction(error);
  } else if (!FDatabase.InTransaction()) {
    error.Message = "no transaction is running";
  } else {
    // true commits and false rolls back.
    done = FDatabase.EndTransaction(command == ".commit", error);
  }
  if (!done) Fail(error);
}

}  // namespace kx::sqlshell
