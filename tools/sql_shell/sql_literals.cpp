/*
 * Writes names and values as literals of the engine's SQL dialect and swaps hex blob literals for
 * named parameters. ReplaceBlobLiterals walks the statement with the splitter's lexer in final
 * mode, so an X'..' inside strings, quoted names or comments is not touched.
 */
#include "tools/sql_shell/sql_literals.h"

#include <algorithm>

#include "platform/os/text.h"
#include "query/tokens/sql_scanner.h"
#include "query/tokens/sql_token.h"
#include "tools/sql_shell/sql_splitter.h"

namespace kx::sqlshell {

namespace {

// A keyword is not plain, so SqlName quotes it; an empty name is quoted too, giving "".
bool IsPlainName(std::u16string_view name) {
  if (name.empty() || !vdb::TSqlScanner::IsWordStart(name.front())) return false;
  if (!std::all_of(name.begin(), name.end(), vdb::TSqlScanner::IsWordChar)) return false;
  return vdb::SqlKeywordToken(name) == vdb::sttIdentifier;
}

std::string Quoted(std::string_view text, char quote) {
  std::string quoted(1, quote);
  for (const char c : text) {
    if (c == quote) quoted += quote;
    quoted += c;
  }
  return quoted + quote;
}

}  // namespace

bool ReplaceBlobLiterals(std::u16string& statement, std::vector<TBlobParameter>& blobs,
                         std::string& error) {
  blobs.clear();
  TSqlLexMode mode = slmCode;
  size_t wordStart = 0;
  size_t literalStart = std::u16string::npos;  // the X of the literal being read
  for (size_t i = 0; i < statement.size();) {
    const TSqlLexMode before = mode;
    const TSqlLexStep step = SqlLexStep(statement, i, mode, true);
    // A literal starts only where a one-letter word X or x meets a quote; in AX'00' the word
    // starts at A, so i is not wordStart + 1 and nothing is replaced.
    if (before != slmWord && mode == slmWord) wordStart = i;
    if (before == slmWord && mode == slmString && i == wordStart + 1 &&
        (statement[wordStart] == u'X' || statement[wordStart] == u'x')) {
      literalStart = wordStart;
    }
    i += step.Length;
    // From here on i is just past a literal's closing quote: for X'0a1b' at 0, i is 7 and the
    // digits are the 4 units from 2.
    if (literalStart == std::u16string::npos || before != slmString || mode == slmString) continue;
    // The literal ends before i with its closing quote.
    const std::u16string_view digits =
        std::u16string_view(statement).substr(literalStart + 2, i - literalStart - 3);
    TBlobParameter& blob = blobs.emplace_back();
    // Names count from 1 in the order the literals appear.
    blob.Name = u"X" + FromUtf8(std::to_string(blobs.size()));
    if (!ParseHex(ToUtf8(digits), blob.Bytes)) {
      error = "not a blob of hex digits: X'" + ToUtf8(digits) + "'";
      return false;
    }
    std::u16string parameter = u":" + blob.Name;
    const size_t length = i - literalStart;
    // The padding keeps later offsets in place only when the parameter is not longer: X'' has 3
    // units, :X10 has 4 and shifts the rest by one.
    if (parameter.size() < length) parameter.resize(length, u' ');
    statement.replace(literalStart, length, parameter);
    i = literalStart + parameter.size();
    literalStart = std::u16string::npos;
  }
  return true;
}

std::string SqlName(std::u16string_view name) {
  return IsPlainName(name) ? ToUtf8(name) : Quoted(ToUtf8(name), '"');
}

std::string SqlString(std::string_view text) {
  return Quoted(text, '\'');
}

std::string SqlLiteral(const TCell& cell) {
  switch (cell.Kind) {
    case ckNull:
      return "NULL";
    case ckNumber:
      return cell.Text;
    case ckBoolean:
      return cell.Text == "true" ? "TRUE" : "FALSE";
    case ckDate:
      return "DATE " + SqlString(cell.Text);
    case ckTime:
      return "TIME " + SqlString(cell.Text);
    case ckTimeStamp: {
      std::string text = cell.Text;
      std::replace(text.begin(), text.end(), 'T', ' ');
      return "TIMESTAMP " + SqlString(text);
    }
    case ckBlob:
      return "X" + SqlString(cell.Text);
    case ckText:
      break;
  }
  return SqlString(cell.Text);
}

}  // namespace kx::sqlshell
