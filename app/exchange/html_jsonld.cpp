#include "app/exchange/html_jsonld.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <unordered_map>

#include "app/exchange/exchange_errors.h"
#include "platform/os/format.h"

namespace kx {

namespace {

// The memory of one parse. The parser allocates through it, so that a parse that passes
// its limits can be abandoned at any allocation (by a jump back to where it began, over
// the parser's own C frames only) and everything it holds freed at once. For the same
// reason the parser's tree is never destroyed by the parser, whose destruction recurses
// as deep as the tree.
class TParseArena {
 public:
  TParseArena(size_t memory, std::chrono::milliseconds time)
      : FMemory(memory), FDeadline(std::chrono::steady_clock::now() + time) {}
  ~TParseArena() {
    for (const auto& [block, size] : FBlocks) std::free(block);
  }
  TParseArena(const TParseArena&) = delete;
  TParseArena& operator=(const TParseArena&) = delete;

  GumboOptions Options() {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Allocate;
    options.deallocator = &Deallocate;
    options.userdata = this;
    return options;
  }

  std::jmp_buf Abort;

 private:
  static constexpr unsigned kClockEvery = 256;

  static void* Allocate(void* userdata, size_t size) {
    auto& arena = *static_cast<TParseArena*>(userdata);
    arena.FBytes += size;
    const bool late =
        ++arena.FCalls % kClockEvery == 0 && std::chrono::steady_clock::now() > arena.FDeadline;
    void* const block = arena.FBytes > arena.FMemory || late ? nullptr : std::malloc(size);
    if (block == nullptr) std::longjmp(arena.Abort, 1);
    arena.FBlocks.emplace(block, size);
    return block;
  }

  static void Deallocate(void* userdata, void* block) {
    auto& arena = *static_cast<TParseArena*>(userdata);
    const auto it = arena.FBlocks.find(block);
    if (it == arena.FBlocks.end()) return;
    arena.FBytes -= it->second;
    arena.FBlocks.erase(it);
    std::free(block);
  }

  const size_t FMemory;
  const std::chrono::steady_clock::time_point FDeadline;
  size_t FBytes = 0;
  unsigned FCalls = 0;
  std::unordered_map<void*, size_t> FBlocks;
};

// Parses html in arena; nullptr when the parse passed the arena's limits. Holds nothing
// that needs destroying, as the parse may be left by a jump.
GumboOutput* Parse(TParseArena& arena, const GumboOptions& options, std::string_view html) {
  if (setjmp(arena.Abort) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

// The media type of a script's type attribute: lower case, without parameters and spaces.
std::string MediaType(const char* type) {
  std::string text(type);
  text = text.substr(0, text.find(';'));
  std::erase_if(text, [](unsigned char ch) { return std::isspace(ch) != 0; });
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

bool IsJsonLdScript(const GumboNode& node) {
  if (node.type != GUMBO_NODE_ELEMENT || node.v.element.tag != GUMBO_TAG_SCRIPT) return false;
  const GumboAttribute* type = gumbo_get_attribute(&node.v.element.attributes, "type");
  return type != nullptr && MediaType(type->value) == "application/ld+json";
}

std::string TextOf(const GumboNode& script) {
  std::string text;
  const GumboVector& children = script.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
        child->type == GUMBO_NODE_WHITESPACE) {
      text += child->v.text.text;
    }
  }
  return text;
}

// The children of a node that has any, in document order.
const GumboVector* ChildrenOf(const GumboNode& node) {
  switch (node.type) {
    case GUMBO_NODE_DOCUMENT:
      return &node.v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node.v.element.children;
    default:
      return nullptr;
  }
}

}  // namespace

std::vector<std::string> JsonLdBlocks(std::string_view html, std::u16string_view source,
                                      const THtmlLimits& limits) {
  TParseArena arena(limits.baseMemory + limits.memoryPerByte * html.size(), limits.time);
  const GumboOptions options = arena.Options();
  const GumboOutput* const output = Parse(arena, options, html);
  if (output == nullptr) {
    throw EExchangeInput(
        Format(u"%s: a weblap szerkezete túl bonyolult (túl mélyen egymásba ágyazott elemek), nem "
               u"dolgozható fel",
               {source}));
  }
  // A walk with a stack of its own: the tree may be deep.
  std::vector<std::string> blocks;
  std::vector<const GumboNode*> pending = {output->document};
  while (!pending.empty()) {
    const GumboNode* const node = pending.back();
    pending.pop_back();
    if (IsJsonLdScript(*node)) {
      blocks.push_back(TextOf(*node));
      continue;
    }
    if (const GumboVector* children = ChildrenOf(*node)) {
      for (unsigned i = children->length; i > 0; --i) {
        pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
      }
    }
  }
  return blocks;
}

}  // namespace kx
