#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/sql_shell/shell_database.h"

namespace kx::sqlshell {

// Imports a CSV file into a table: its first line names the columns (in any order, a
// subset of the table's), each further record is one row. The values are read in the
// shell's own text forms (those the output modes write); a field equal to the NULL text
// (empty by default) is NULL. Every row goes in one transaction: a record that cannot be
// read or stored names its line in the error, and nothing is imported. Refused while a
// transaction of the session runs. The number of rows imported in `rows`.
bool ImportCsv(TShellDatabase& database, const std::filesystem::path& file,
               std::u16string_view table, const std::optional<std::string>& nullText, int64_t& rows,
               TShellError& error);

}  // namespace kx::sqlshell
