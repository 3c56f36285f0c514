#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace kx::sqlshell {

// kulinex-sql [OPTION]... DIR: SQL statements and dot commands on a directory database
// (kShellUsage lists the options; the README's section on the shell is the contract).
//
// args are the arguments after the program name; in is standard input, read when it is
// no terminal (inputIsTerminal false) and no -c or --file is given, or interactively
// through the terminal otherwise; outputIsTerminal chooses the default output mode
// (table on a terminal, tsv otherwise). Answers the exit status: 0 when every statement
// and command succeeded, 1 when one failed or the database could not be opened, 2 for
// wrong arguments.
int RunSqlShell(std::span<const std::string> args, std::istream& in, std::ostream& out,
                std::ostream& err, bool inputIsTerminal, bool outputIsTerminal);

}  // namespace kx::sqlshell
