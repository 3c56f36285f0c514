#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::sqlshell {

// One record of CSV text and the line it starts on (from 1).
struct TCsvRecord {
  std::vector<std::string> Fields;
  int Line = 0;
};

// Reads CSV text (RFC 4180): fields separated by ",", records by CR LF or LF; a field in
// double quotes may hold commas, line breaks and quotes (doubled). A UTF-8 byte order mark
// at the start is skipped; the line break after the last record is optional. False, with
// the line and the reason in error, for a quote left open or text after a closing quote.
bool ReadCsv(std::string_view text, std::vector<TCsvRecord>& records, std::string& error);

}  // namespace kx::sqlshell
