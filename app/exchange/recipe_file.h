#pragma once

// Files of recipes: reading one to import and writing an export.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/exchange/html_jsonld.h"
#include "app/exchange/recipe_jsonld.h"

namespace kx {

// The largest file of recipes that is read (an export of some ten thousand recipes).
inline constexpr std::uintmax_t kMaxRecipeFileSize = std::uintmax_t{16} << 20;

// The recipes of a file to import: a JSON-LD document (a Recipe, an array of them, a
// document with an @graph, ReadJsonLdRecipes) or a saved web page (HTML) whose
// <script type="application/ld+json"> blocks hold them, told apart by their first
// character. Raises EExchangeInput, naming the file, when it cannot be read, is larger
// than kMaxRecipeFileSize, is not UTF-8 text (a byte order mark is allowed), is neither
// JSON nor HTML, is JSON that is not well formed or is nested too deeply, or holds no
// Recipe (a page's blocks that are not well formed are then named in the message; beside
// a Recipe they are passed over).
std::vector<TRecipeCandidate> ReadRecipeFile(const std::filesystem::path& file,
                                             const THtmlLimits& htmlLimits = {});

// The same for a file's bytes; source names the file in messages and candidates.
std::vector<TRecipeCandidate> ReadRecipeText(std::string_view bytes, std::u16string_view source,
                                             const THtmlLimits& htmlLimits = {});

// Writes text into file whole or not at all: into a new file beside it, renamed over it
// when complete. Raises EExchangeOutput, with the reason, when it cannot.
void WriteWholeFile(const std::filesystem::path& file, std::string_view text);

}  // namespace kx
