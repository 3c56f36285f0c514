// kulinex-sql [OPTION]... DIR: a command-line SQL shell over a database directory.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/sql_shell/shell_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kx::sqlshell::RunSqlShell(args, std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1,
                                   isatty(STDOUT_FILENO) == 1);
}
