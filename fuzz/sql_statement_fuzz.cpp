// Reads the input (UTF-8) as a text of SQL statements, the way a statement is given its
// text: every statement is parsed and optimised in turn.
//
// A text must parse or fail with a parser error whose row and column lie inside the text;
// it must never crash, hang or raise anything else. Every statement that parsed is equal
// to its copy, and the copy renders the same SQL text.
//
// The seed corpus is fuzz/sql_seeds.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_environment.h"
#include "platform/os/text.h"
#include "query/parser/sql_parser.h"
#include "query/tokens/sql_errors.h"

namespace {

using namespace vdb;

using kx::fuzz::Require;

// Whether row and column name a place of the text: a row that exists, and a column no
// further than one past the end of that row.
bool InsideText(const std::u16string& text, int row, int column) {
  if (row < 1 || column < 1) return false;
  size_t start = 0;
  for (int r = 1; r < row; ++r) {
    const size_t feed = text.find(u'\n', start);
    if (feed == std::u16string::npos) return false;
    start = feed + 1;
  }
  const size_t end = std::min(text.find(u'\n', start), text.size());
  return static_cast<size_t>(column - 1) <= end - start;
}

void CheckCommand(TVdbSqlCommand& command) {
  command.Optimize();
  const std::u16string text = command.SqlText();
  std::unique_ptr<TVdbSqlCommand> copy = command.Clone();
  Require(copy->IsSyntacticallyEqual(command), "a copy differs from its statement");
  Require(command.IsSyntacticallyEqual(*copy), "a statement differs from its copy");
  Require(copy->SqlText() == text, "a copy renders another text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::u16string text =
      kx::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  TSqlParser parser(text);
  try {
    for (auto command = parser.ParseFirstStatement(); command;
         command = parser.ParseNextStatement()) {
      CheckCommand(*command);
    }
  } catch (const ESqlParser& error) {
    Require(InsideText(text, error.Row(), error.Column()), "an error placed outside the text");
  }
  return 0;
}
