#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kx {

// kulinex-newdb DIR [--sample | --sample-file FILE]: makes a new recipe database in DIR
// (created when missing), empty or filled with the sample recipes, read from beside the
// executable (--sample) or from FILE. A directory that holds any file of the database is
// refused and left as it was.
//
// args are the arguments after the program name. Reports to out on success and to err
// on failure, in Hungarian. Answers the exit code: 0 made, 1 refused or failed, 2 wrong
// arguments (with the usage).
int RunNewDb(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kx
