#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sql_shell/cell_value.h"

namespace kx::sqlshell {

// A blob written in a statement as X'0a1b' (hex digits in quotes right after an X), which
// the engine's dialect has no literal for: the shell runs the statement with a parameter in
// its place.
struct TBlobParameter {
  std::u16string Name;
  std::vector<uint8_t> Bytes;
};

// Replaces each X'..' of a statement (outside strings, quoted names and comments) by a
// parameter ":X1", ":X2", ..., followed by blanks up to the literal's length so that what
// follows keeps its place. False, with the reason, for an X'..' that does not hold hex
// digits in pairs.
bool ReplaceBlobLiterals(std::u16string& statement, std::vector<TBlobParameter>& blobs,
                         std::string& error);

// A name as the dialect reads it back: as it is when it is a plain word and no keyword,
// else between double quotes (inner ones doubled).
std::string SqlName(std::u16string_view name);
// A string literal: between single quotes, inner ones doubled.
std::string SqlString(std::string_view text);
// A value as a literal of the dialect: NULL, a number, TRUE or FALSE, DATE '2026-12-14',
// TIME '14:30:00', TIMESTAMP '2026-12-14 14:30:00', X'0a1b' or a string.
std::string SqlLiteral(const TCell& cell);

}  // namespace kx::sqlshell
