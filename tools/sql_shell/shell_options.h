#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "tools/sql_shell/result_writer.h"

namespace kx::sqlshell {

// The command line of kulinex-sql.
struct TShellOptions {
  std::filesystem::path Dir;
  bool Create = false;
  bool ReadOnly = false;
  bool Bail = false;
  bool Help = false;
  std::optional<TOutputMode> Mode;  // none: table on a terminal, tsv otherwise
  std::optional<bool> Header;
  std::optional<std::string> NullText;
  std::vector<std::string> Commands;  // each -c, in order
  std::vector<std::filesystem::path> Files;
  std::optional<std::filesystem::path> PasswordFile;
};

extern const char kShellUsage[];

// The options of the arguments after the program name, or nothing with the reason written
// to err ("kulinex-sql: ...") when they are wrong. "--name VALUE" and "--name=VALUE" are
// the same.
std::optional<TShellOptions> ParseShellOptions(std::span<const std::string> args,
                                               std::ostream& err);

}  // namespace kx::sqlshell
