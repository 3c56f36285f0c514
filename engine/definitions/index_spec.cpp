#include "engine/definitions/index_spec.h"

namespace vdb {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether the '}' at close ends a braced name: only blanks and an optional ":number"
// stand between it and the next comma or the end of the list.
bool EndsBracedName(std::u16string_view text, size_t close) {
  size_t i = close + 1;
  const auto skipBlanks = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skipBlanks();
  if (i < text.size() && text[i] == u':') {
    ++i;
    skipBlanks();
    const size_t digits = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    if (i == digits) return false;
    skipBlanks();
  }
  return i == text.size() || text[i] == u',';
}

// The items of a list, split at commas that lie outside brackets, quotes and braced names.
// A braced name ("${...}") is a column name as it stands, brackets, quotes and commas
// included, up to the '}' that ends it.
std::vector<std::u16string_view> SplitItems(std::u16string_view text) {
  std::vector<std::u16string_view> items;
  int depth = 0;
  char16_t quote = 0;
  bool braced = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (braced) {
      braced = !(c == u'}' && EndsBracedName(text, i));
    } else if (c == u'$' && depth == 0 && quote == 0 && i + 1 < text.size() &&
               text[i + 1] == u'{') {
      braced = true;
      ++i;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'(' || c == u'[' || c == u'{') {
      ++depth;
    } else if ((c == u')' || c == u']' || c == u'}') && depth > 0) {
      --depth;
    } else if (c == u',' && depth == 0) {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  items.push_back(text.substr(start));
  return items;
}

// Splits a trailing ":number" off text; false when there is none.
bool SplitSize(std::u16string_view& text, int32_t& size) {
  const size_t colon = text.rfind(u':');
  if (colon == std::u16string_view::npos) return false;
  int32_t value = 0;
  const std::u16string_view digits = Trim(text.substr(colon + 1));
  if (digits.empty()) return false;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
  }
  // The number is ignored; keep only what fits.
  VdbParsePositiveNumber(digits, value);
  size = value;
  text = Trim(text.substr(0, colon));
  return true;
}

TVdbIndexSpecItem ParseItem(std::u16string_view text) {
  TVdbIndexSpecItem item;
  text = Trim(text);
  item.Text = text;
  if (!text.empty() && text.front() == u'-') {
    item.Descending = true;
    text = Trim(text.substr(1));
  }
  if (text.size() >= 2 && text[0] == u'$' && text[1] == u'{') {
    item.Kind = crkBracedName;
    const size_t close = text.rfind(u'}');
    if (close == std::u16string_view::npos) {
      item.Malformed = true;
      return item;
    }
    item.Name = text.substr(2, close - 2);
    // Only ":number" may follow the closing brace.
    std::u16string_view rest = Trim(text.substr(close + 1));
    if (!rest.empty() && (rest.front() != u':' || !SplitSize(rest, item.Size) || !rest.empty())) {
      item.Malformed = true;
    }
    return item;
  }
  if (!text.empty() && text.front() == u'$') {
    item.Kind = crkDollarName;
    text = Trim(text.substr(1));
  }
  SplitSize(text, item.Size);
  item.Name = text;
  return item;
}

}  // namespace

bool VdbParsePositiveNumber(std::u16string_view text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  int32_t result = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    result = result * 10 + (c - u'0');
  }
  if (result <= 0) return false;
  value = result;
  return true;
}

bool VdbParseIndexSpec(std::u16string_view text, TVdbIndexSpec& spec) {
  spec = TVdbIndexSpec{};
  text = Trim(text);
  if (text.empty()) return false;
  if (text.front() == u'(') {
    if (text.size() < 2 || text.back() != u')') return false;
    spec.IsExpression = true;
    VdbSplitExpressionText(Trim(text.substr(1, text.size() - 2)), spec.Source, spec.Syntax);
    return true;
  }
  for (std::u16string_view itemText : SplitItems(text)) spec.Items.push_back(ParseItem(itemText));
  return true;
}

}  // namespace vdb
