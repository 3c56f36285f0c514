#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "query/tokens/sql_errors.h"
#include "query/tokens/sql_token.h"

namespace vdb {

// One token: its type, its text (a word as written, a string or name without its quotes,
// a parameter without its colon) and the position of its first character (from 1).
struct TSqlToken {
  TSqlTokenType Type = sttEnd;
  std::u16string Text;
  int Pos = 1;
};

// The tokenizer of the query language: reads a text of 16-bit characters token by token.
//
// Blanks (space, tab, line feed, carriage return) and comments ("--" or "//" to the next
// line feed, "/*" to the next "*/") separate tokens. A word starts with a letter A-Z,
// a-z or one of ÄÖÜäöü and goes on over letters, digits, "ß", "-" and "_" (so a-b is one
// word); a number goes on over digits, "_", "." and ":" (and the user's decimal
// separator when local formats are allowed), then an optional exponent, and must not be
// followed by a word character. Errors raise ESqlParser: 45 for a character not allowed
// where it stands, 56 for a quoted item without its closing quote.
class TSqlScanner {
 public:
  // Where the scanner stands, for going back to a token read before.
  struct TState {
    size_t Next = 0;
    TSqlToken Token;
    int ParameterCount = 0;
  };

  explicit TSqlScanner(std::u16string text);

  // With local formats, decimalChar also continues a number (and is read as the decimal
  // point).
  void SetLocalFormats(bool allow, char16_t decimalChar);
  bool AllowLocalFormats() const { return FAllowLocalFormats; }
  char16_t DecimalChar() const { return FDecimalChar; }
  // In the compatible mode "?" is a positional parameter and ":" is refused.
  void SetOdbcCompatible(bool value) { FOdbcCompatible = value; }
  bool OdbcCompatible() const { return FOdbcCompatible; }

  const std::u16string& Text() const { return FText; }
  // Back to the start of the text, with the first token read.
  void Restart();
  // Reads the next token.
  void NextToken();
  const TSqlToken& Token() const { return FToken; }
  TSqlTokenType Type() const { return FToken.Type; }
  int ParameterCount() const { return FParameterCount; }

  TState SaveState() const { return {FNext, FToken, FParameterCount}; }
  void RestoreState(const TState& state);

  // Raises error 56: `expected` expected but the current token found (its text, or
  // "<end of statement>"), at the current token.
  [[noreturn]] void Unexpected(std::u16string_view expected) const;
  // Raises ESqlParser code (message filled with args) at position pos of the text.
  [[noreturn]] void RaiseAt(int pos, int code,
                            std::initializer_list<kx::FormatArg> args = {}) const;

  static bool IsWordStart(char16_t c);
  static bool IsWordChar(char16_t c);

 private:
  char16_t At(size_t i) const { return i < FText.size() ? FText[i] : u'\0'; }
  bool AtEnd(size_t i) const { return i >= FText.size(); }
  void SkipBlanksAndComments();
  void ReadWord();
  void ReadNumber();
  // A quoted item from FNext (after its opening quote) up to `close`; doubling the closing
  // character stands for one when `doubled`.
  std::u16string ReadQuoted(char16_t close, bool doubled);
  void ReadParameter();
  void ReadSymbol();
  void Set(TSqlTokenType type, size_t start, std::u16string text);

  const std::u16string FText;
  bool FAllowLocalFormats = false;
  char16_t FDecimalChar = u'.';
  bool FOdbcCompatible = false;
  size_t FNext = 0;
  TSqlToken FToken;
  int FParameterCount = 0;
};

}  // namespace vdb
