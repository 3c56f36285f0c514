#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/calculation.h"

namespace vdb {

// How a key item names its column.
enum TVdbColumnRefKind : uint8_t {
  crkName = 0,        // NAME
  crkDollarName = 1,  // $NAME
  crkBracedName = 2,  // ${NAME}
};

// One item of a column-list specification: [-] reference [:size].
struct TVdbIndexSpecItem {
  std::u16string Text;  // the item as written, blanks removed at both ends
  std::u16string Name;  // the reference without "$" or "${" "}"; "" when there is none
  TVdbColumnRefKind Kind = crkName;
  bool Descending = false;
  // The number after ":" (accepted and not used: a part always takes its column's size).
  int32_t Size = 0;
  // The item is malformed beyond its name (text after "${...}" other than ":number").
  bool Malformed = false;
};

// An index specification taken apart, without reference to a table.
struct TVdbIndexSpec {
  bool IsExpression = false;
  // Expression form: the source between the parentheses without its query mark, and its
  // language (the mark selects the query language, see VdbSplitExpressionText).
  std::u16string Source;
  TVdbExpressionSyntax Syntax = tesVelmoraPL;
  // Column-list form: the items in order.
  std::vector<TVdbIndexSpecItem> Items;
};

// Splits a specification text (blanks at both ends ignored):
// - "(" source ")" is the expression form;
// - anything else is a list of items separated by "," outside brackets "(" "[" "{",
//   outside quotes ' and ", and outside braced names: "${" starts a column name that ends
//   at the first "}" followed only by blanks, an optional ":" and number, and then "," or
//   the end, so a column name may hold brackets, quotes and commas. Each item: an
//   optional "-" (descending), a column reference (NAME, $NAME, ${NAME} or a column
//   number), an optional ":" and a number.
// Answers false for a text that begins with "(" but does not end with ")" (and for an
// empty text); spec is then incomplete.
bool VdbParseIndexSpec(std::u16string_view text, TVdbIndexSpec& spec);

// Whether text is a positive whole number in decimal digits that fits 31 bits; value
// receives it.
bool VdbParsePositiveNumber(std::u16string_view text, int32_t& value);

}  // namespace vdb
