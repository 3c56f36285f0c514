/*
 * Cuts SQL text into statements at semicolons found in code, outside strings, quoted names,
 * brackets and comments. SqlLexStep classifies one step at a time and keeps the lexing state in
 * mode; TSqlSplitter feeds it text appended piece by piece, resuming at FScanned, and when final
 * is false a step that needs the next character returns length 0 and waits for more.
 */
#include "tools/sql_shell/sql_splitter.h"

#include "query/tokens/sql_scanner.h"

namespace kx::sqlshell {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool ContinuesNumber(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u':';
}

// Inside a quoted item closed by `close`, where two of them stand for one.
TSqlLexStep QuotedStep(std::u16string_view text, size_t i, TSqlLexMode& mode, bool final,
                       char16_t close) {
  // A closing character at the end of text that is not final waits, since the next one could
  // double it: 'it''s' stays one string.
  if (text[i] != close) return {1, true};
  if (i + 1 >= text.size() && !final) return {};
  if (i + 1 < text.size() && text[i + 1] == close) return {2, true};
  mode = slmCode;
  return {1, true};
}

}  // namespace

TSqlLexStep SqlLexStep(std::u16string_view text, size_t i, TSqlLexMode& mode, bool final) {
  const char16_t c = text[i];
  const bool atEnd = i + 1 >= text.size();
  const char16_t next = atEnd ? u'\0' : text[i + 1];
  switch (mode) {
    case slmWord:
      if (vdb::TSqlScanner::IsWordChar(c)) return {1, true};
      // A character that ends a word or number falls through and is classified afresh in code
      // mode, so in A; the ; still terminates.
      break;
    case slmNumber:
      if (ContinuesNumber(c)) return {1, true};
      break;
    case slmString:
      return QuotedStep(text, i, mode, final, u'\'');
    case slmDoubleQuoted:
      return QuotedStep(text, i, mode, final, u'"');
    case slmBracketed:
      if (c == u']') mode = slmCode;
      return {1, true};
    case slmLineComment:
      if (c == u'\n') mode = slmCode;
      return {1, false};
    case slmBlockComment:
      if (c != u'*') return {1, false};
      if (atEnd && !final) return {};
      if (next == u'/') {
        mode = slmCode;
        return {2, false};
      }
      return {1, false};
    case slmCode:
      break;
  }
  mode = slmCode;
  // A - or / at the end of unfinished text waits, as the next character decides whether a comment
  // starts.
  if (c == u'-' || c == u'/') {
    if (atEnd && !final) return {};
    if (next == u'-' || (c == u'/' && next == u'/')) {
      mode = slmLineComment;
      return {2, false};
    }
    if (c == u'/' && next == u'*') {
      mode = slmBlockComment;
      return {2, false};
    }
    return {1, true};
  }
  // $ and : start words, so a parameter like :b is one word.
  if (vdb::TSqlScanner::IsWordStart(c) || c == u'$' || c == u':') {
    mode = slmWord;
  } else if (c >= u'0' && c <= u'9') {
    mode = slmNumber;
  } else if (c == u'\'') {
    mode = slmString;
  } else if (c == u'"') {
    mode = slmDoubleQuoted;
  } else if (c == u'[') {
    mode = slmBracketed;
  } else if (c == u';') {
    return {1, false, true};
  }
  return {1, !IsBlank(c)};
}

void TSqlSplitter::Append(std::u16string_view text) {
  FText.append(text);
  Scan(false);
}

std::vector<std::u16string> TSqlSplitter::Take(bool rest) {
  if (rest) {
    Scan(true);
    // Final scanning settles any waiting step, and text after the last semicolon becomes a
    // statement only if it held code.
    if (FPendingCode) FStatements.push_back(TrimSql(std::u16string_view(FText).substr(FStart)));
  }
  std::vector<std::u16string> statements = std::move(FStatements);
  // Clear empties everything, including any text after the last semicolon when rest is false.
  Clear();
  return statements;
}

void TSqlSplitter::Clear() {
  FText.clear();
  FScanned = 0;
  FStart = 0;
  FMode = slmCode;
  FPendingCode = false;
  FStatements.clear();
}

void TSqlSplitter::Scan(bool final) {
  while (FScanned < FText.size()) {
    const TSqlLexStep step = SqlLexStep(FText, FScanned, FMode, final);
    if (step.Length == 0) return;
    if (step.Terminator) {
      EndStatement(FScanned);
    } else if (step.Code) {
      FPendingCode = true;
    }
    FScanned += step.Length;
  }
}

void TSqlSplitter::EndStatement(size_t semicolon) {
  // A statement with no code, such as ;; or a lone comment, is dropped.
  if (FPendingCode) {
    FStatements.push_back(TrimSql(std::u16string_view(FText).substr(FStart, semicolon - FStart)));
  }
  FStart = semicolon + 1;
  FPendingCode = false;
}

std::u16string TrimSql(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

}  // namespace kx::sqlshell
