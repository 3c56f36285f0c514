#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::locale {
class TLocale;
class TCodePage;
}  // namespace kx::locale

namespace vdb {

// Options of a string comparison. A collation has its own (the first three); a caller
// may add more for one comparison, and the "insensitive" ones then win over the
// collation's "sensitive" ones (a case-insensitive search on a case-sensitive column).
enum TStrCmpOption : uint8_t {
  scoCaseSensitive = 0x01,
  scoAccentSensitive = 0x02,
  scoLigatureSensitive = 0x04,  // "ß" is a letter of its own, not "ss"
  scoCaseInsensitive = 0x08,
  scoAccentInsensitive = 0x10,
};
using TStrCmpOptions = uint8_t;

constexpr bool VdbCaseSensitive(TStrCmpOptions o) {
  return (o & scoCaseSensitive) != 0 && (o & scoCaseInsensitive) == 0;
}
constexpr bool VdbAccentSensitive(TStrCmpOptions o) {
  return (o & scoAccentSensitive) != 0 && (o & scoAccentInsensitive) == 0;
}

// Name, locale identifier and code page of the engine's own collation.
inline constexpr char16_t kVdbEngineCollationName[] = u"Velmora";
constexpr uint32_t kVdbEngineLocaleId = 0x200;
constexpr uint16_t kVdbEngineCodePage = 1252;

// The engine collation on counted strings, 8-bit (Windows-1252 positions) and UTF-16,
// with the same rules: "^" reads as a space; "ß" reads as "ss" unless ligature-sensitive;
// code 127 sorts after everything; 128-255 fold through the accent table (é to e, ...)
// and, when accent-sensitive, the first folded position of each string is remembered;
// without case sensitivity a-z read as A-Z (no other character changes case). The first
// differing character decides, then the length, then the accent rule: equal first accent
// positions are forgotten, and otherwise the string whose accent comes first is greater.
// Answers negative, 0 or positive. No prefix-key handling.
int VdbEngineCompare(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength,
                     TStrCmpOptions options);
int VdbEngineCompare(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                     TStrCmpOptions options);
// Compares a prefix with the start of a text under the engine collation, accents not
// counting: 0 when the text begins with the prefix, else the order of the first
// difference, a text that ends first being less (the answer is then positive).
int VdbEnginePrefixCompare(const uint8_t* prefix, int32_t prefixLength, const uint8_t* text,
                           int32_t textLength, TStrCmpOptions options);
int VdbEnginePrefixCompare(const char16_t* prefix, int32_t prefixLength, const char16_t* text,
                           int32_t textLength, TStrCmpOptions options);

// A collation: how the strings of a string type sort, and the code page of its 8-bit text.
// Made from a collation name once, then shared and never changed; thread-safe.
//
// "" and "Velmora" name the engine collation (locale 0x200, code page 1252,
// ligature- and accent-sensitive, case-insensitive). Any other name is a system locale
// name (see kx::locale::TLocale::Find) with optional suffixes read from its end:
// "_AS"/"_AI" (accent-sensitive, the default / insensitive), then "_CS"/"_CI"
// (case-sensitive / insensitive, the default); suffixes match case-insensitively.
class TVdbCollation {
 public:
  // The engine collation under the empty name.
  static const TVdbCollation& Engine();
  // The collation of a name, created on first use. Raises EVdbEngine 138
  // 'Collation "%s" does not exist' when the name resolves to no system locale.
  static const TVdbCollation& Get(std::u16string_view name);
  // The collation of a name, or nullptr instead of error 138.
  static const TVdbCollation* Find(std::u16string_view name);

  TVdbCollation(const TVdbCollation&) = delete;
  TVdbCollation& operator=(const TVdbCollation&) = delete;

  // The name as it was given ("" for the default).
  const std::u16string& Name() const { return FName; }
  uint32_t LocaleId() const { return FLocaleId; }
  TStrCmpOptions Options() const { return FOptions; }
  uint16_t CodePage() const { return FCodePage; }
  bool IsEngine() const { return FLocale == nullptr; }
  // "Velmora" or the English name of the locale's language.
  std::u16string DisplayName() const;

  // Compares two counted strings, negative, 0 or positive, with the collation's options
  // and extra added. A string whose last character is 0 is a prefix key: it sorts right
  // after every string that begins with it (the prefix compared without accents); two
  // prefix keys compare as ordinary strings. System locales raise kx::Exception
  // "Locale %d (%s) is not supported on this computer." when ICU cannot collate them.
  int Compare(std::u16string_view a, std::u16string_view b, TStrCmpOptions extra = 0) const;
  // The same on 8-bit strings in the collation's code page.
  int Compare(std::string_view a, std::string_view b, TStrCmpOptions extra = 0) const;

  // Conversions between the collation's code page and UTF-16.
  std::u16string ToWide(std::string_view bytes) const;
  // The same into out, whose memory it reuses.
  void ToWide(std::string_view bytes, std::u16string& out) const;
  std::string ToAnsi(std::u16string_view text) const;
  // One byte's character; only for single-byte code pages.
  char16_t ToWideChar(uint8_t byte) const;
  bool HasSingleByteCodePage() const;

 private:
  TVdbCollation(std::u16string name, const kx::locale::TLocale* locale, TStrCmpOptions options);
  int CompareOrdinary(std::u16string_view a, std::u16string_view b, TStrCmpOptions options) const;
  int ComparePrefix(std::u16string_view prefix, std::u16string_view text,
                    TStrCmpOptions options) const;

  const std::u16string FName;
  const kx::locale::TLocale* const FLocale;  // nullptr for the engine collation
  const uint32_t FLocaleId;
  const TStrCmpOptions FOptions;
  const uint16_t FCodePage;
  const kx::locale::TCodePage* const FPage;
};

}  // namespace vdb
