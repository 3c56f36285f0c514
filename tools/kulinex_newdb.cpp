// kulinex-newdb DIR [--sample | --sample-file FILE]: makes a new recipe database.
#include <iostream>
#include <string>
#include <vector>

#include "tools/newdb/newdb_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kx::RunNewDb(args, std::cout, std::cerr);
}
