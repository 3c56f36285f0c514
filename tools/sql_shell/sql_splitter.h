#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::sqlshell {

// Where a reading of SQL text stands, read the way the engine's scanner reads it: a ";"
// ends a statement only outside strings ('...'), quoted names ("..." and [...]) and
// comments ("--" and "//" to the end of the line, "/*" to "*/"); "--" inside a word
// (a-b--c) belongs to the word.
enum TSqlLexMode : uint8_t {
  slmCode,
  slmWord,    // a name, keyword, "$name" or ":parameter": "-" goes on with it
  slmNumber,  // digits, "_", ".", ":"
  slmString,
  slmDoubleQuoted,
  slmBracketed,
  slmLineComment,
  slmBlockComment,
};

// One step of the reading at text[i]: how many characters it took (two for "--", "//",
// "/*", "*/" and a doubled quote), whether they belong to a token (not to blanks or
// comments) and whether they are a ";" that ends a statement. The mode is carried from step
// to step. Length 0: the character cannot be told without the next one, which the text
// does not hold yet (more may follow unless `final`).
struct TSqlLexStep {
  size_t Length = 0;
  bool Code = false;
  bool Terminator = false;
};
TSqlLexStep SqlLexStep(std::u16string_view text, size_t i, TSqlLexMode& mode, bool final);

// Collects input and cuts it into statements at the ";" that end them.
//
// A statement is the text between two such ";" (or the start and the first), with the
// blanks around it removed; a piece of nothing but blanks and comments is no statement.
// The input read so far is complete when it ends with such a ";" and nothing but blanks
// and comments after it (no string, quoted name or block comment left open).
class TSqlSplitter {
 public:
  void Append(std::u16string_view text);
  // Whether the text so far holds anything beyond blanks and comments.
  bool HasCode() const { return !FStatements.empty() || FPendingCode; }
  // Whether the text so far ends with a complete statement (see above).
  bool Complete() const { return !FPendingCode && Settled(); }
  // The statements ended so far; with `rest`, also what follows the last ";" when it holds
  // code (the end of the input ends it). The splitter is empty afterwards.
  std::vector<std::u16string> Take(bool rest);
  void Clear();

 private:
  bool Settled() const {
    return FMode == slmCode || FMode == slmWord || FMode == slmNumber || FMode == slmLineComment;
  }
  void Scan(bool final);
  void EndStatement(size_t semicolon);

  std::u16string FText;
  size_t FScanned = 0;  // FText is read up to here
  size_t FStart = 0;    // where the statement being read starts
  TSqlLexMode FMode = slmCode;
  bool FPendingCode = false;  // the statement being read holds code
  std::vector<std::u16string> FStatements;
};

// The text without blanks at either end.
std::u16string TrimSql(std::u16string_view text);

}  // namespace kx::sqlshell
