#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/format.h"

namespace vdb {

// Small helpers of the statement trees: copying, comparing and rendering owned children.

// Both absent, or both present and syntactically equal.
template <typename T>
bool SqlSameNode(const T* a, const T* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->IsSyntacticallyEqual(*b);
}

template <typename T>
bool SqlSameNodes(const std::vector<std::unique_ptr<T>>& a,
                  const std::vector<std::unique_ptr<T>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SqlSameNode(a[i].get(), b[i].get())) return false;
  }
  return true;
}

// A copy of the node (Clone), or none.
template <typename T>
auto SqlCloneNode(const std::unique_ptr<T>& node) -> decltype(node->Clone()) {
  return node ? node->Clone() : nullptr;
}

template <typename T>
std::vector<std::unique_ptr<T>> SqlCloneNodes(const std::vector<std::unique_ptr<T>>& nodes) {
  std::vector<std::unique_ptr<T>> copies;
  copies.reserve(nodes.size());
  for (const auto& node : nodes) copies.push_back(node ? node->Clone() : nullptr);
  return copies;
}

// The texts of the items joined with ", ".
template <typename Items, typename Text>
std::u16string SqlJoinTexts(const Items& items, Text&& text) {
  std::u16string joined;
  bool first = true;
  for (const auto& item : items) {
    if (!first) joined += u", ";
    joined += text(item);
    first = false;
  }
  return joined;
}

// A name as SQL text renders it: "[" name "]".
inline std::u16string SqlBracketName(std::u16string_view name) {
  return u"[" + std::u16string(name) + u"]";
}

// A whole number in decimal digits.
inline std::u16string SqlNumberText(long long value) {
  return kx::Format(u"%d", {value});
}

}  // namespace vdb
