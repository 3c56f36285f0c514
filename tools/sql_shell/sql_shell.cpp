/*
 * Drives the shell: lines from a TLineSource go either to a dot command or into a TSqlSplitter,
 * and each complete statement runs against the TShellDatabase, with results going to the
 * TResultWriter. Every failure here passes through Fail, which prints the message and a caret
 * line, marks the run as failed and, under bail, sets FStopped, which Run's loops check between
 * statements.
 */
#include "tools/sql_shell/sql_shell.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "platform/os/text.h"
#include "tools/sql_shell/sql_literals.h"
#include "tools/sql_shell/sql_splitter.h"

namespace kx::sqlshell {

namespace {

bool IsDotCommand(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '.';
}

// The first word of a statement (after blanks and comments), upper-cased, and the one
// after it.
std::vector<std::u16string> LeadingWords(std::u16string_view text, size_t count) {
  std::vector<std::u16string> words;
  TSqlLexMode mode = slmCode;
  // Looping while the count is at most count lets the last wanted word finish: the loop stops only
  // once word count+1 has begun, and that one-letter stub is cut below; blanks and comments give
  // non-code steps and are skipped.
  for (size_t i = 0; i < text.size() && words.size() <= count;) {
    const TSqlLexMode before = mode;
    const TSqlLexStep step = SqlLexStep(text, i, mode, true);
    if (mode == slmWord) {
      if (before != slmWord) words.emplace_back();
      words.back() += text[i];
    } else if (step.Code && mode != slmWord && before != slmWord) {
      // A string, a quoted name or punctuation that does not just end a word stops the search, so
      // SELECT 'x' gives only SELECT.
      break;  // something other than a word
    }
    i += step.Length;
  }
  for (std::u16string& word : words) word = AsciiUpper(word);
  if (words.size() > count) words.resize(count);
  return words;
}

// Whether a statement changes rows (INSERT, UPDATE, DELETE), whose count the shell reports.
bool ChangesRows(std::u16string_view statement) {
  const std::vector<std::u16string> words = LeadingWords(statement, 2);
  if (words.empty()) return false;
  if (words[0] == u"INSERT" || words[0] == u"DELETE") return true;
  // UPDATE INDEX and UPDATE FULLTEXTINDEX are not row changes; a bare UPDATE still counts.
  return words[0] == u"UPDATE" &&
         (words.size() < 2 || (words[1] != u"INDEX" && words[1] != u"FULLTEXTINDEX"));
}

// The line `row` (from 1) of a text, without its line break.
std::u16string LineOf(std::u16string_view text, int row) {
  size_t start = 0;
  for (int i = 1; i < row; ++i) {
    const size_t next = text.find(u'\n', start);
    // A row past the last line gives an empty line; row 1 or below gives the first.
    if (next == std::u16string_view::npos) return {};
    start = next + 1;
  }
  size_t end = text.find_first_of(u"\r\n", start);
  if (end == std::u16string_view::npos) end = text.size();
  return std::u16string(text.substr(start, end - start));
}

}  // namespace

// FWriter is built from the member FSettings, not the argument; FSettings is declared before
// FWriter and so is constructed first, which reordering those members would break.
TSqlShell::TSqlShell(TShellDatabase& database, const TOutputSettings& settings, bool bail,
                     std::ostream& out, std::ostream& err)
    : FDatabase(database),
      FSettings(settings),
      FWriter(FSettings, out),
      FOut(out),
      FErr(err),
      FBail(bail) {}

void TSqlShell::Run(TLineSource& source, bool interactive) {
  TSqlSplitter splitter;
  std::string line;
  while (!FStopped) {
    // The second argument tells the source whether a statement is still open, which the terminal
    // shows by its continuation prompt.
    const TLineResult read = source.Read(line, !splitter.Complete());
    if (read == lrEnd) break;
    // An interrupt (Ctrl-C on the terminal) drops the whole open statement, and reading goes on.
    if (read == lrInterrupted) {
      splitter.Clear();
      continue;
    }
    // A line starting with a dot is a dot command only between statements; inside an open one it
    // is SQL text.
    if (splitter.Complete() && IsDotCommand(line)) {
      splitter.Clear();
      RunDotCommand(line);
      continue;
    }
    // The line comes without its break; adding one ends a line comment and keeps adjacent lines'
    // words apart.
    splitter.Append(FromUtf8(line) + u"\n");
    if (!splitter.Complete()) continue;
    for (const std::u16string& statement : splitter.Take(false)) {
      if (FStopped) break;
      RunStatement(statement);
    }
  }
  if (FStopped || interactive) return;
  for (const std::u16string& statement : splitter.Take(true)) {
    if (FStopped) break;
    RunStatement(statement);
  }
}

void TSqlShell::RunText(const std::string& text) {
  std::istringstream in(text);
  TStreamLineSource source(in);
  Run(source);
}

void TSqlShell::RunFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Fail({"cannot open " + file.string()});
    return;
  }
  TStreamLineSource source(in);
  Run(source);
}

void TSqlShell::RunStatement(const std::u16string& statement) {
  std::u16string text = statement;
  std::vector<TBlobParameter> blobs;
  std::string reason;
  if (!ReplaceBlobLiterals(text, blobs, reason)) {
    Fail({reason});
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  TShellDatabase::TOutcome outcome;
  TShellError error;
  bool done = false;
  try {
    done = FDatabase.Run(text, blobs, FWriter, outcome, error);
  } catch (const std::exception& exception) {
    error = {exception.what()};
  }
  // Fail gets the statement as typed, not the text with parameters, so the caret line shows the
  // user's own text; the writer abandons its result first.
  if (!done) {
    FWriter.Abandon();
    Fail(error, &statement);
  } else if (!outcome.Query && ChangesRows(statement)) {
    FWriter.Changed(outcome.Changed);
  }
  if (FTimer) {
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    char text[64];
    std::snprintf(text, sizeof text, "Time: %.3f ms\n", elapsed.count());
    FOut << text;
  }
  FOut.flush();
}

void TSqlShell::Fail(const TShellError& error, const std::u16string* statement) {
  FErr << "Error: " << error.Message << "\n";
  if (statement != nullptr && error.Row > 0) {
    const std::u16string line = LineOf(*statement, error.Row);
    const std::string prefix = "LINE " + std::to_string(error.Row) + ": ";
    std::string caret(prefix.size(), ' ');
    // Under the place: a tab where the line has one, so that the caret lines up.
    for (size_t i = 0; i + 1 < static_cast<size_t>(error.Column) && i < line.size(); ++i) {
      if (line[i] >= 0xDC00 && line[i] <= 0xDFFF) continue;  // second half of a pair
      caret += line[i] == u'\t' ? '\t' : ' ';
    }
    FErr << prefix << ToUtf8(line) << "\n" << caret << "^\n";
  }
  FErr.flush();
  FFailed = true;
  if (FBail) FStopped = true;
}

}  // namespace kx::sqlshell
