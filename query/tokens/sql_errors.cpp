/*
 * Turns a 1-based position in statement text into its row, column and line, and builds the parser
 * exceptions that carry that place along with the engine code and the formatted message.
 */
#include "query/tokens/sql_errors.h"

#include <algorithm>

namespace vdb {

// A pos below 1 counts as 1, and a pos past the end counts as the end. For text "a", line feed,
// "bc" and pos 4: start is 3, one line feed lies before it, so row 2, column 2, line "bc".
TSqlTextPlace SqlTextPlace(std::u16string_view text, int pos) {
  const size_t start = std::min(static_cast<size_t>(std::max(pos, 1) - 1), text.size());
  TSqlTextPlace place;
  size_t lineStart = 0;
  for (size_t i = 0; i < start; ++i) {
    if (text[i] == u'\n') {
      ++place.Row;
      lineStart = i + 1;
    }
  }
  place.Column = static_cast<int>(start - lineStart) + 1;
  size_t lineEnd = lineStart;
  while (lineEnd < text.size() && text[lineEnd] != u'\r' && text[lineEnd] != u'\n') ++lineEnd;
  place.Line = std::u16string(text.substr(lineStart, lineEnd - lineStart));
  return place;
}

ESqlParser::ESqlParser(int code, std::u16string message, TSqlTextPlace place)
    : EVdbEngine(code, std::move(message)), FPlace(std::move(place)) {}

// The message of code 56 is filled with the expected text first and the found text second.
EVdbSqlUnexpectedToken::EVdbSqlUnexpectedToken(std::u16string_view expected, std::u16string found,
                                               TSqlTextPlace place)
    : ESqlParser(56, VdbEngineMessage(56, {expected, found}), std::move(place)),
      FFound(std::move(found)) {}

void SqlRaise(std::u16string_view text, int pos, int code,
              std::initializer_list<kx::FormatArg> args) {
  throw ESqlParser(code, VdbEngineMessage(code, args), SqlTextPlace(text, pos));
}

}  // namespace vdb
