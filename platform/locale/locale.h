#pragma once

#include <unicode/uversion.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace kx::locale {

// Flags of a locale-aware comparison.
enum TCompareFlag : uint32_t {
  cfIgnoreCase = 1,      // "a" equals "A"
  cfIgnoreNonSpace = 2,  // "á" equals "a" (non-spacing marks do not count)
};
using TCompareFlags = uint32_t;

// Locale identifier of locales that have no Windows-style number of their own.
constexpr uint32_t kCustomLocaleId = 0x1000;

// A system locale: a language (and possibly a script and a region) that ICU has data for.
// It supplies the locale-aware string comparison, the English name and the ANSI code page.
//
// Objects are created on first request, never change and live until the process ends;
// every operation may be called from any thread.
class TLocale {
 public:
  // The locale a name designates, or nullptr. Accepted forms: an English language name
  // ("Hungarian", "german"; ASCII letters match case-insensitively), an English display
  // name with a region ("Hungarian (Hungary)"), or a locale identifier in ICU or BCP 47
  // form ("hu", "hu_HU", "hu-HU"). The language must be one ICU has locale data for.
  static const TLocale* Find(std::u16string_view name);
  // The locale with that Windows-style identifier (0x040E Hungarian), or nullptr.
  static const TLocale* FromId(uint32_t localeId);

  ~TLocale();
  TLocale(const TLocale&) = delete;
  TLocale& operator=(const TLocale&) = delete;

  // Windows-style locale identifier of the language in its main region (0x040E for
  // Hungarian); kCustomLocaleId when the locale has none.
  uint32_t Id() const { return FId; }
  // ICU's canonical identifier ("hu", "sr_Latn").
  const std::string& IcuName() const { return FIcuName; }
  // The English name of the language ("Hungarian").
  const std::u16string& DisplayName() const { return FDisplayName; }
  // The Windows ANSI code page of the language (1250 Hungarian, 1252 Western European);
  // 0 for languages written only in Unicode.
  uint16_t CodePage() const { return FCodePage; }

  // Compares two counted strings by the locale's collation: negative, 0 or positive.
  // No flags compares at the tertiary strength (accents and case count);
  // cfIgnoreCase at the secondary strength; cfIgnoreNonSpace at the primary strength
  // with the case level on; both at the primary strength. Raises kx::Exception
  // "Locale %d (%s) is not supported on this computer." when ICU cannot make a collator.
  int Compare(std::u16string_view a, std::u16string_view b, TCompareFlags flags) const;
  // Compares only the base letters of a prefix with the start of a text, as an upper
  // search bound needs: 0 when the text begins with the prefix (it may be longer),
  // otherwise the order of the first differing base letter, where a text that ends
  // before the prefix is less. Raises as Compare does.
  int ComparePrefix(std::u16string_view prefix, std::u16string_view text) const;

 private:
  TLocale(uint32_t id, std::string icuName, std::u16string displayName, uint16_t codePage);
  // A collator with the shortcut for its comparisons.
  struct TSorting;
  const TSorting& Sorting(TCompareFlags flags) const;
  const icu::Collator& Collator(TCompareFlags flags) const;

  const uint32_t FId;
  const std::string FIcuName;
  const std::u16string FDisplayName;
  const uint16_t FCodePage;
  mutable std::mutex FCreateLock;  // serialises the creation of collators
  // One collator per flag combination, created on first use, then only read (ICU's
  // const compare operations are thread-safe).
  mutable std::atomic<const TSorting*> FSortings[4] = {};
};

}  // namespace kx::locale
