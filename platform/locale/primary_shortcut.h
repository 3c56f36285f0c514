#pragma once

#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <string_view>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace kx::locale {

// A shortcut for comparing two texts through a collator: when the texts first differ in
// two ASCII characters whose primary weights differ, and nothing around them can change
// those weights, the primary level, and so the whole comparison, is decided by the two
// characters alone.
//
// An ASCII character takes part only when neither the collator's tailoring nor the root
// collation puts it in a contraction, a prefix mapping or an expansion (so no neighbour can
// join it, as in the Hungarian "cs" or "dzs", and it sorts as its one primary weight), and
// when that weight is not ignorable. The character after it must be below U+0300: no
// combining mark that normalisation could join to it. A collator that makes variable
// characters ignorable or sorts digits by their numeric value gets no shortcut at all.
//
// Built from a collator whose attributes no longer change (about a millisecond, most of it
// ICU's tailored set); then immutable and usable from any thread.
class TPrimaryShortcut {
 public:
  explicit TPrimaryShortcut(const icu::Collator& collator);

  // Negative or positive when the shortcut decides the order of a and b exactly as the
  // collator would; 0 when it cannot tell (the collator must then decide).
  int Compare(std::u16string_view a, std::u16string_view b) const;

  // The ASCII characters that the root collation puts in a contraction or expansion
  // ("l·"). Tailorings add theirs through their tailored set; the root's own are known
  // here, since listing them from ICU takes tens of milliseconds.
  static const std::string_view kRootJoinedAscii;

 private:
  // The primary weight bytes of an ASCII character as its sort key writes them, zero
  // padded; 0 for a character the shortcut leaves to the collator.
  std::array<uint64_t, 128> FPrimary{};
};

}  // namespace kx::locale
