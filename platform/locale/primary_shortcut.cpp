#include "platform/locale/primary_shortcut.h"

#include <unicode/coll.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace kx::locale {

namespace {

// Every ASCII character that appears in a string or code point of set, except in a string
// of one character followed only by units from U+0300 up (the Hungarian "o" with a
// combining double acute): Compare leaves a character followed by such a unit to the
// collator.
void MarkAscii(const icu::UnicodeSet& set, std::array<bool, 128>& marked) {
  for (icu::UnicodeSetIterator it(set); it.next();) {
    if (it.isString()) {
      const icu::UnicodeString& text = it.getString();
      bool marksOnly = text.length() >= 2;
      for (int32_t i = 1; i < text.length() && marksOnly; ++i) marksOnly = text.charAt(i) >= 0x300;
      if (marksOnly) continue;
      for (int32_t i = 0; i < text.length(); ++i) {
        if (text.charAt(i) < 128) marked[text.charAt(i)] = true;
      }
    } else if (it.getCodepoint() < 128) {
      marked[static_cast<size_t>(it.getCodepoint())] = true;
    }
  }
}

// The index of the first unit in which a and b differ, or the shorter length when one
// begins with the other. Four units at a time: texts in an index often share long
// beginnings.
size_t FirstDifference(std::u16string_view a, std::u16string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= common; i += 4) {
      uint64_t x = 0;
      uint64_t y = 0;
      std::memcpy(&x, a.data() + i, sizeof x);
      std::memcpy(&y, b.data() + i, sizeof y);
      if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y)) / 16;
    }
  }
  while (i < common && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

const std::string_view TPrimaryShortcut::kRootJoinedAscii = "4Ll";

TPrimaryShortcut::TPrimaryShortcut(const icu::Collator& collator) {
  UErrorCode status = U_ZERO_ERROR;
  if (collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
      collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF || U_FAILURE(status)) {
    return;
  }
  // The tailoring's contractions, prefix mappings and changed characters, and the few
  // ASCII characters the root collation joins with others.
  std::array<bool, 128> excluded{};
  const std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
  if (U_FAILURE(status) || !tailored) return;
  MarkAscii(*tailored, excluded);
  for (const char c : kRootJoinedAscii) excluded[static_cast<size_t>(c)] = true;

  std::vector<uint8_t> key(64);
  for (char16_t c = 0; c < 128; ++c) {
    if (excluded[c]) continue;
    const int32_t length = collator.getSortKey(&c, 1, key.data(), static_cast<int32_t>(key.size()));
    if (length <= 0 || length > static_cast<int32_t>(key.size())) continue;
    // The primary weight: the bytes before the first level separator (1).
    const auto end = std::find(key.begin(), key.begin() + length, uint8_t{1});
    const auto bytes = static_cast<size_t>(end - key.begin());
    if (bytes == 0 || bytes > 7) continue;  // ignorable, or too long for the table
    uint64_t weight = 0;
    for (size_t i = 0; i < 8; ++i) weight = weight << 8 | (i < bytes ? key[i] : 0);
    FPrimary[c] = weight;
  }
}

int TPrimaryShortcut::Compare(std::u16string_view a, std::u16string_view b) const {
  const size_t i = FirstDifference(a, b);
  if (i == a.size() || i == b.size() || a[i] >= 128 || b[i] >= 128) return 0;
  const uint64_t x = FPrimary[a[i]];
  const uint64_t y = FPrimary[b[i]];
  if (x == 0 || y == 0 || x == y) return 0;
  // A combining mark after either could join it into another character.
  if ((i + 1 < a.size() && a[i + 1] >= 0x300) || (i + 1 < b.size() && b[i + 1] >= 0x300)) {
    return 0;
  }
  return x < y ? -1 : 1;
}

}  // namespace kx::locale
