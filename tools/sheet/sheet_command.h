#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kx {

// kulinex-sheet DIR NAME OUT.pdf: writes the printed sheet of the recipe named NAME in the
// recipe database of directory DIR into the PDF file OUT.pdf, as the program prints it.
// The name is looked up in the recipes' name index (exactly, letter case included); the
// ingredients are those of the recipe in the order the program shows them. The database
// is only read. The file appears whole or not at all.
//
// args are the arguments after the program name. Reports to out on success and to err
// on failure, in Hungarian. Answers the exit code: 0 written; 1 a missing directory,
// table or recipe, a database error or a file that cannot be written; 2 wrong arguments
// (with the usage). Needs a QGuiApplication (the PDF writer's fonts).
int RunSheet(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kx
