#pragma once

// The JSON-LD blocks of a saved web page, found by an HTML5 parser.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// What parsing one page may take. The parser needs time that grows with the square of
// how deeply elements are nested, so a page of a few tens of thousands of unclosed
// elements would keep it busy for minutes: such a page is refused instead.
struct THtmlLimits {
  std::chrono::milliseconds time{10'000};
  // Memory besides the page itself, and per byte of the page.
  size_t baseMemory = size_t{64} << 20;
  size_t memoryPerByte = 32;
};

// The texts of the page's <script type="application/ld+json"> elements (the type's letter
// case, spaces and parameters aside), in document order, as an HTML5 parser builds the
// document from html (UTF-8). Raises EExchangeInput, naming source, when parsing passes
// the limits.
std::vector<std::string> JsonLdBlocks(std::string_view html, std::u16string_view source,
                                      const THtmlLimits& limits = {});

}  // namespace kx
