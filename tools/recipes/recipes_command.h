#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kx {

// kulinex-recipes: recipes of a recipe database in and out as schema.org JSON-LD.
//
//   export DIR [--name NAME]... [OUT.json]
//     Writes every recipe of the database in DIR, or the named ones (each looked up by
//     its name index), as a JSON-LD document into OUT.json (whole or not at all) or to
//     out. A name no recipe has is an error, and nothing is written.
//   import DIR FILE... [--rename | --replace] [--fit] [--dry-run]
//     Reads every FILE (a JSON-LD file, a JSON array, a document with an @graph, or a
//     saved HTML page) first; a file that cannot be read is an error and nothing is
//     stored. Then imports the recipes into the database in DIR (TRecipeImport; the
//     tables are opened shared, so the program may have them open) and prints a line per
//     recipe and the summary.
//
// args are the arguments after the program name. Messages go to out and err, in
// Hungarian. Answers the exit code: 0 when every recipe was exported, or imported or
// deliberately skipped; 1 when any recipe was refused, a file or the database could not
// be read or written; 2 for wrong arguments (with the usage).
int RunRecipes(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kx
