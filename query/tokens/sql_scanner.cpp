/*
 * Splits statement text into tokens one at a time. NextToken skips blanks and comments, then picks
 * a reader by the first character and stores the result in FToken with its 1-based position. FNext
 * is the index of the next unread character. Restart and RestoreState reset FNext together with
 * the token and the count used to name ? parameters. Every error is raised as an ESqlParser that
 * carries the place in the text.
 */
#include "query/tokens/sql_scanner.h"

#include "platform/os/format.h"

namespace vdb {

namespace {

bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool IsUmlaut(char16_t c) {
  return c == u'Ä' || c == u'Ö' || c == u'Ü' || c == u'ä' || c == u'ö' || c == u'ü';
}
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

}  // namespace

bool TSqlScanner::IsWordStart(char16_t c) {
  return IsAsciiLetter(c) || IsUmlaut(c);
}

// A word can't start with a digit, ß, '-' or '_', but these may continue one, so a-b and even a--b
// are read as a single word.
bool TSqlScanner::IsWordChar(char16_t c) {
  return IsWordStart(c) || IsDigit(c) || c == u'ß' || c == u'-' || c == u'_';
}

TSqlScanner::TSqlScanner(std::u16string text) : FText(std::move(text)) {}

void TSqlScanner::SetLocalFormats(bool allow, char16_t decimalChar) {
  FAllowLocalFormats = allow;
  FDecimalChar = decimalChar;
}

// The constructor reads no token. This reads the first one and restarts the ? numbering, so the
// next ? is Param1 again.
void TSqlScanner::Restart() {
  FNext = 0;
  FParameterCount = 0;
  NextToken();
}

// Reading continues from the saved position with the saved token current. Later ? parameters are
// numbered on from the saved count.
void TSqlScanner::RestoreState(const TState& state) {
  FNext = state.Next;
  FToken = state.Token;
  FParameterCount = state.ParameterCount;
}

// At the end of the text, the found text is the end-of-statement marker rather than the token's
// text.
void TSqlScanner::Unexpected(std::u16string_view expected) const {
  std::u16string found = FToken.Type == sttEnd ? std::u16string(kSqlEndOfStatement) : FToken.Text;
  throw EVdbSqlUnexpectedToken(expected, std::move(found), SqlTextPlace(FText, FToken.Pos));
}

void TSqlScanner::RaiseAt(int pos, int code, std::initializer_list<kx::FormatArg> args) const {
  SqlRaise(FText, pos, code, args);
}

void TSqlScanner::Set(TSqlTokenType type, size_t start, std::u16string text) {
  FToken.Type = type;
  FToken.Pos = static_cast<int>(start) + 1;
  FToken.Text = std::move(text);
}

void TSqlScanner::SkipBlanksAndComments() {
  for (;;) {
    while (!AtEnd(FNext) && IsBlank(FText[FNext])) ++FNext;
    const char16_t c = At(FNext);
    const char16_t d = At(FNext + 1);
    // A line comment stops before its line feed, which the next round skips as a blank. The loop
    // repeats so that blanks and comments may alternate.
    if ((c == u'-' && d == u'-') || (c == u'/' && d == u'/')) {
      while (!AtEnd(FNext) && FText[FNext] != u'\n') ++FNext;
    } else if (c == u'/' && d == u'*') {
      const size_t close = FText.find(u"*/", FNext + 2);
      // An unclosed block comment runs to the end of the text.
      FNext = close == std::u16string::npos ? FText.size() : close + 2;
    } else {
      return;
    }
  }
}

void TSqlScanner::NextToken() {
  SkipBlanksAndComments();
  const size_t start = FNext;
  // At the end, the token is the end-of-statement marker, and every further call gives it again.
  if (AtEnd(start)) {
    Set(sttEnd, start, kSqlEndOfStatement);
    return;
  }
  const char16_t c = FText[start];
  if (IsWordStart(c)) {
    ReadWord();
  } else if (IsDigit(c)) {
    ReadNumber();
  } else if (c == u'\'') {
    ++FNext;
    std::u16string text = ReadQuoted(u'\'', true);
    Set(sttString, start, std::move(text));
  } else if (c == u'"') {
    ++FNext;
    std::u16string text = ReadQuoted(u'"', true);
    Set(sttReference, start, std::move(text));
  } else if (c == u'[') {
    ++FNext;
    std::u16string text = ReadQuoted(u']', false);
    Set(sttReference, start, std::move(text));
  } else if (c == u'$') {
    ++FNext;
    while (!AtEnd(FNext) && IsWordChar(FText[FNext])) ++FNext;
    Set(sttReference, start, FText.substr(start + 1, FNext - start - 1));
  } else if (c == u':' || c == u'?') {
    ReadParameter();
  } else {
    ReadSymbol();
  }
}

void TSqlScanner::ReadWord() {
  const size_t start = FNext;
  while (!AtEnd(FNext) && IsWordChar(FText[FNext])) ++FNext;
  std::u16string word = FText.substr(start, FNext - start);
  const TSqlTokenType type = SqlKeywordToken(word);
  Set(type, start, std::move(word));
}

void TSqlScanner::ReadNumber() {
  const size_t start = FNext;
  auto continues = [&](char16_t c) {
    // Digits, '_', '.' and ':' continue a number, so 12:30 and 1.5.2020 are each read as one
    // token; the local decimal char does too, when local formats are allowed.
    return IsDigit(c) || c == u'_' || c == u'.' || c == u':' ||
           (FAllowLocalFormats && c == FDecimalChar);
  };
  while (!AtEnd(FNext) && continues(FText[FNext])) ++FNext;
  if (FText[FNext - 1] == u',') --FNext;  // a comma after a number separates, it is not a decimal
  const char16_t e = At(FNext);
  // The exponent is taken only when a digit follows (after an optional sign): "1e5" is one number,
  // but for "1e" the 'e' is then rejected below.
  if (e == u'E' || e == u'e') {
    size_t digits = FNext + 1;
    if (At(digits) == u'+' || At(digits) == u'-') ++digits;
    if (IsDigit(At(digits))) {
      FNext = digits;
      while (IsDigit(At(FNext))) ++FNext;
    }
  }
  // A number directly followed by a word char, as in 2x, raises 45 naming that char at its own
  // position.
  if (!AtEnd(FNext) && IsWordChar(FText[FNext])) {
    RaiseAt(static_cast<int>(FNext) + 1, 45, {std::u16string(1, FText[FNext])});
  }
  Set(sttNumber, start, FText.substr(start, FNext - start));
}

std::u16string TSqlScanner::ReadQuoted(char16_t close, bool doubled) {
  std::u16string text;
  for (;;) {
    // An unclosed quote moves the token to just past the end of the text, so the error names the
    // missing closing char there.
    if (AtEnd(FNext)) {
      FToken.Type = sttEnd;
      FToken.Pos = static_cast<int>(FText.size()) + 1;
      Unexpected(std::u16string(1, close));
    }
    const char16_t c = FText[FNext++];
    if (c != close) {
      text.push_back(c);
    } else if (doubled && At(FNext) == close) {
      text.push_back(c);
      ++FNext;
    } else {
      return text;
    }
  }
}

void TSqlScanner::ReadParameter() {
  const size_t start = FNext;
  const char16_t c = FText[FNext++];
  // A ? parameter is allowed only when ODBC compatible. Each one is named by its count: the first
  // is Param1, the second Param2.
  if (c == u'?') {
    if (!FOdbcCompatible) RaiseAt(static_cast<int>(start) + 1, 45, {u"?"});
    ++FParameterCount;
    Set(sttParameter, start, kx::Format(u"Param%d", {FParameterCount}));
    return;
  }
  // A named parameter must not be ODBC compatible and needs a word start right after the colon.
  // Its text is the name without the colon.
  if (FOdbcCompatible) RaiseAt(static_cast<int>(start) + 1, 45, {u":"});
  if (AtEnd(FNext)) RaiseAt(static_cast<int>(start) + 1, 45, {u":"});
  if (!IsWordStart(FText[FNext])) {
    RaiseAt(static_cast<int>(FNext) + 1, 45, {std::u16string(1, FText[FNext])});
  }
  while (!AtEnd(FNext) && IsWordChar(FText[FNext])) ++FNext;
  Set(sttParameter, start, FText.substr(start + 1, FNext - start - 1));
}

void TSqlScanner::ReadSymbol() {
  const size_t start = FNext;
  const char16_t c = FText[FNext++];
  const char16_t d = At(FNext);
  auto two = [&](TSqlTokenType type) {
    ++FNext;
    Set(type, start, FText.substr(start, 2));
  };
  auto one = [&](TSqlTokenType type) { Set(type, start, std::u16string(1, c)); };
  switch (c) {
    case u'!':
      return d == u'=' ? two(sttNotEqual) : one(sttExclamation);
    case u'<':
      if (d == u'=') return two(sttLessOrEqual);
      if (d == u'>') return two(sttNotEqual);
      return one(sttLess);
    case u'>':
      return d == u'=' ? two(sttGreaterOrEqual) : one(sttGreater);
    case u'=':
      return one(sttEqual);
    case u'%':
      return one(sttMod);
    case u'(':
      return one(sttLeftParen);
    case u')':
      return one(sttRightParen);
    case u'*':
      return one(sttAsterisk);
    case u'+':
      return one(sttPlus);
    case u',':
      return one(sttComma);
    case u'.':
      return one(sttPeriod);
    case u';':
      return one(sttSemicolon);
    case u'-':
      return one(sttMinus);
    case u'/':
      return one(sttSlash);
    case u'|':
      // "||" is given the plus token, so it joins operands as '+' does; a single '|' falls through
      // to the error.
      if (d == u'|') return two(sttPlus);
      break;
    default:
      break;
  }
  // Any character that starts no token raises 45 naming that character.
  RaiseAt(static_cast<int>(start) + 1, 45, {std::u16string(1, c)});
}

}  // namespace vdb
