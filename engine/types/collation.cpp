/*
 * Implements the engine collation and the cache of named collations. A MappedReader turns one
 * string into a stream of mapped characters: the caret, ß, accent folding through kFold and case.
 * EngineCompare and EnginePrefixCompare walk two readers side by side, and the public VdbEngine*
 * wrappers instantiate them for 8-bit and UTF-16 text. TVdbCollation::Find parses a name into a
 * locale and options once, under a mutex, and keeps the object in a static map that nothing here
 * erases, so returned references stay valid. Compare strips the trailing-zero prefix-key marker
 * and routes to the engine routines or to the system locale, widening 8-bit text first when a
 * locale is used.
 */
#include "engine/types/collation.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/locale/code_page.h"
#include "platform/locale/locale.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Accent folding of codes 128-255 (Windows-1252 positions); unlisted codes stay.
constexpr std::array<uint8_t, 128> MakeFoldTable() {
  // Index is code minus 128; every entry starts as its own code, so set() only overrides the
  // listed ranges and all other high codes read unchanged.
  std::array<uint8_t, 128> table{};
  for (int c = 128; c < 256; ++c) table[c - 128] = static_cast<uint8_t>(c);
  auto set = [&table](int from, int to, char target) {
    for (int c = from; c <= to; ++c) table[c - 128] = static_cast<uint8_t>(target);
  };
  set(138, 138, 'S');
  set(140, 140, 'O');
  set(154, 154, 's');
  set(156, 156, 'o');
  set(159, 159, 'Y');
  set(192, 198, 'A');
  set(199, 199, 'C');
  set(200, 203, 'E');
  set(204, 207, 'I');
  set(208, 208, 'D');
  set(209, 209, 'N');
  set(210, 214, 'O');
  set(216, 216, 'O');
  set(217, 220, 'U');
  set(221, 221, 'Y');
  set(223, 223, 's');
  set(224, 230, 'a');
  set(231, 231, 'c');
  set(232, 235, 'e');
  set(236, 239, 'i');
  set(240, 240, 'd');
  set(241, 241, 'n');
  set(242, 246, 'o');
  set(248, 248, 'o');
  set(249, 252, 'u');
  set(253, 253, 'y');
  set(255, 255, 'y');
  return table;
}

// Built at compile time; MappedReader reads it only for codes 128..255, so the index never leaves
// 0..127.
constexpr std::array<uint8_t, 128> kFold = MakeFoldTable();

// Reads one string under the engine collation, one mapped character at a time.
template <typename Ch>
class MappedReader {
 public:
  // The reader keeps only a pointer and length, so the text must outlive it; the sensitivity flags
  // are resolved once here, with a caller's "insensitive" bits already winning.
  MappedReader(const Ch* text, int32_t length, TStrCmpOptions options)
      : FText(text),
        FLength(length),
        FCaseSensitive(VdbCaseSensitive(options)),
        FAccentSensitive(VdbAccentSensitive(options)),
        FLigatureSensitive((options & scoLigatureSensitive) != 0) {}

  // The next mapped character, or false at the end.
  bool Next(uint32_t& out) {
    // Second half of a ß expanded to "ss": it is emitted without consuming input, so FPos already
    // points past the ß.
    if (FSecondS) {
      FSecondS = false;
      out = FCaseSensitive ? 's' : 'S';
      return true;
    }
    if (FPos >= FLength) return false;
    const int32_t pos = FPos++;
    uint32_t c = Unit(FText[pos]);
    // The caret maps to a space before any other rule, so "^abc" and " abc" compare equal.
    if (c == '^') {
      c = ' ';
    } else if (c == 223 && !FLigatureSensitive) {
      c = 's';
      FSecondS = true;
    } else if (c == 127) {
      c = kHighest;
    } else if (c >= 128 && c <= 255) {
      const uint32_t folded = kFold[c - 128];
      // Only the first folded position is kept, and only when accent-sensitive; it is an input
      // index, not a count of mapped characters, so after a ß expansion the two sides' indexes can
      // differ.
      if (folded != c && FAccentSensitive && FAccentPos < 0) FAccentPos = pos;
      c = folded;
    }
    // Applied after folding, so a folded accented letter is upper-cased too; nothing outside a-z
    // changes case.
    if (!FCaseSensitive && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    out = c;
    return true;
  }

  // -1 means no accent seen, or the last one was forgotten by EngineCompare.
  int32_t AccentPos() const { return FAccentPos; }
  void ForgetAccent() { FAccentPos = -1; }

 private:
  static constexpr uint32_t kHighest = sizeof(Ch) == 1 ? 0xFF : 0xFFFF;
  static uint32_t Unit(Ch c) { return static_cast<std::make_unsigned_t<Ch>>(c); }

  const Ch* const FText;
  const int32_t FLength;
  const bool FCaseSensitive;
  const bool FAccentSensitive;
  const bool FLigatureSensitive;
  int32_t FPos = 0;
  bool FSecondS = false;
  int32_t FAccentPos = -1;
};

// Walks both readers in step. The first unequal mapped pair decides; otherwise the longer string
// is greater; otherwise the remembered accent positions decide. Example "eé" against "ée": letters
// tie (E,E then E,E); left remembers 1, right 0, so p<q fails and the answer is -1, the earlier
// accent being greater.
template <typename Ch>
int EngineCompare(const Ch* a, int32_t aLength, const Ch* b, int32_t bLength,
                  TStrCmpOptions options) {
  MappedReader<Ch> left(a, aLength, options);
  MappedReader<Ch> right(b, bLength, options);
  for (;;) {
    uint32_t x = 0;
    uint32_t y = 0;
    const bool hasX = left.Next(x);
    const bool hasY = right.Next(y);
    // One side ended: the side that still had a character is greater; both ended means fall
    // through to the accent rule.
    if (!hasX || !hasY) {
      if (hasX) return 1;
      if (hasY) return -1;
      break;
    }
    if (x != y) return x < y ? -1 : 1;
    // Accents at the same input position cancel, so both readers may record a later accent;
    // "MÜLLER" and "Müller" end up equal this way.
    if (left.AccentPos() >= 0 && left.AccentPos() == right.AccentPos()) {
      left.ForgetAccent();
      right.ForgetAccent();
    }
  }
  const int32_t p = left.AccentPos();
  const int32_t q = right.AccentPos();
  // Both -1 (no accent or all cancelled) or the same position: equal.
  if (p == q) return 0;
  // Only the other string kept an accent, so this one is less.
  if (p < 0) return -1;
  if (q < 0) return 1;
  return p < q ? 1 : -1;
}

// Accents never count here because the option is forced on. An empty prefix returns 0 for any
// text; a text that ends first returns 1, the prefix being greater.
template <typename Ch>
int EnginePrefixCompare(const Ch* prefix, int32_t prefixLength, const Ch* text, int32_t textLength,
                        TStrCmpOptions options) {
  options |= scoAccentInsensitive;
  MappedReader<Ch> left(prefix, prefixLength, options);
  MappedReader<Ch> right(text, textLength, options);
  uint32_t x = 0;
  while (left.Next(x)) {
    uint32_t y = 0;
    if (!right.Next(y)) return 1;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Splits off a collation-name suffix such as "_CI" (case-insensitive match).
bool TakeSuffix(std::u16string_view& name, std::u16string_view suffix) {
  // Case-insensitive match of the tail; on success the view shrinks so the next suffix test looks
  // at what is left.
  if (name.size() < suffix.size()) return false;
  if (!kx::SameTextAscii(name.substr(name.size() - suffix.size()), suffix)) return false;
  name.remove_suffix(suffix.size());
  return true;
}

struct CollationCache {
  std::mutex lock;
  // Keyed by the exact name given, compared case-sensitively, so "" and "Velmora", or differently
  // cased locale names, get separate but equivalent entries.
  std::map<std::u16string, std::unique_ptr<TVdbCollation>, std::less<>> byName;  // guarded
};

CollationCache& Cache() {
  // Function-local static: created on first use with thread-safe initialization, so the mutex
  // exists before any Find locks it.
  static CollationCache cache;
  return cache;
}

// A small buffer for 8-bit text widened for a system locale; no allocation for short text.
class WideBuffer {
 public:
  // Widens each byte through the collation's single-byte code page; up to 256 bytes use FLocal,
  // longer text a heap buffer. The view points into this object, so it is valid only while the
  // buffer lives.
  WideBuffer(std::string_view bytes, const TVdbCollation& collation) {
    char16_t* out = FLocal;
    if (bytes.size() > std::size(FLocal)) {
      FHeap.resize(bytes.size());
      out = FHeap.data();
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      out[i] = collation.ToWideChar(static_cast<uint8_t>(bytes[i]));
    }
    FView = std::u16string_view(out, bytes.size());
  }
  std::u16string_view View() const { return FView; }

 private:
  char16_t FLocal[256];
  std::vector<char16_t> FHeap;
  std::u16string_view FView;
};

// The converter of a code page; one ICU lacks falls back to the engine's.
const kx::locale::TCodePage* PageOf(uint16_t codePage) {
  // Falls back to the engine code page's converter, so FPage is non-null whenever that page is
  // found.
  const kx::locale::TCodePage* page = kx::locale::TCodePage::Find(codePage);
  return page != nullptr ? page : kx::locale::TCodePage::Find(kVdbEngineCodePage);
}

}  // namespace

int VdbEngineCompare(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength,
                     TStrCmpOptions options) {
  return EngineCompare(a, aLength, b, bLength, options);
}

int VdbEngineCompare(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                     TStrCmpOptions options) {
  return EngineCompare(a, aLength, b, bLength, options);
}

int VdbEnginePrefixCompare(const uint8_t* prefix, int32_t prefixLength, const uint8_t* text,
                           int32_t textLength, TStrCmpOptions options) {
  return EnginePrefixCompare(prefix, prefixLength, text, textLength, options);
}

int VdbEnginePrefixCompare(const char16_t* prefix, int32_t prefixLength, const char16_t* text,
                           int32_t textLength, TStrCmpOptions options) {
  return EnginePrefixCompare(prefix, prefixLength, text, textLength, options);
}

// FPage is initialized from FCodePage, which relies on FCodePage being declared before FPage.
TVdbCollation::TVdbCollation(std::u16string name, const kx::locale::TLocale* locale,
                             TStrCmpOptions options)
    : FName(std::move(name)),
      FLocale(locale),
      FLocaleId(locale != nullptr ? locale->Id() : kVdbEngineLocaleId),
      FOptions(options),
      FCodePage(locale != nullptr ? locale->CodePage() : kVdbEngineCodePage),
      FPage(PageOf(FCodePage)) {}

const TVdbCollation& TVdbCollation::Engine() {
  // Goes through the cache under the empty name, so repeated calls return the same object.
  return Get(u"");
}

const TVdbCollation& TVdbCollation::Get(std::u16string_view name) {
  const TVdbCollation* collation = Find(name);
  if (collation == nullptr) VdbRaise(138, {name});
  return *collation;
}

// The whole lookup, parse and creation happen under the lock, so two threads asking for a new name
// get one shared object. A name that resolves to no locale returns nullptr before emplace and is
// not cached.
const TVdbCollation* TVdbCollation::Find(std::u16string_view name) {
  CollationCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto found = cache.byName.find(name);
  if (found != cache.byName.end()) return found->second.get();

  const kx::locale::TLocale* locale = nullptr;
  // Engine defaults: ligature- and accent-sensitive, case-insensitive. The engine name takes no
  // suffixes: "Velmora_CS" is passed on to the locale lookup.
  TStrCmpOptions options = scoLigatureSensitive | scoAccentSensitive;
  if (!name.empty() && !kx::SameTextAscii(name, kVdbEngineCollationName)) {
    std::u16string_view rest = name;
    // System locales start accent-sensitive and without ligature sensitivity, and ß goes to the
    // locale.
    options = scoAccentSensitive;
    // The accent suffix is taken first because it must be the last one in the name;
    // "Hungarian_CS_AS" parses, while "Hungarian_AS_CI" leaves "Hungarian_AS" for the locale
    // lookup.
    if (TakeSuffix(rest, u"_AS")) {
      options |= scoAccentSensitive;
    } else if (TakeSuffix(rest, u"_AI")) {
      options &= static_cast<TStrCmpOptions>(~scoAccentSensitive);
    }
    if (TakeSuffix(rest, u"_CS")) {
      options |= scoCaseSensitive;
    } else {
      TakeSuffix(rest, u"_CI");
    }
    locale = kx::locale::TLocale::Find(rest);
    if (locale == nullptr) return nullptr;
  }
  std::unique_ptr<TVdbCollation> created(new TVdbCollation(std::u16string(name), locale, options));
  return cache.byName.emplace(std::u16string(name), std::move(created)).first->second.get();
}

std::u16string TVdbCollation::DisplayName() const {
  return FLocale != nullptr ? FLocale->DisplayName() : std::u16string(kVdbEngineCollationName);
}

std::u16string TVdbCollation::ToWide(std::string_view bytes) const {
  return FPage->ToUnicode(bytes);
}

void TVdbCollation::ToWide(std::string_view bytes, std::u16string& out) const {
  FPage->ToUnicode(bytes, out);
}

std::string TVdbCollation::ToAnsi(std::u16string_view text) const {
  return FPage->FromUnicode(text);
}

char16_t TVdbCollation::ToWideChar(uint8_t byte) const {
  return FPage->ByteToChar(byte);
}

bool TVdbCollation::HasSingleByteCodePage() const {
  return FPage->IsSingleByte();
}

// Engine collation uses the engine rules with all options. A locale only gets the case and accent
// flags; the ligature bit is not passed on.
int TVdbCollation::CompareOrdinary(std::u16string_view a, std::u16string_view b,
                                   TStrCmpOptions options) const {
  if (FLocale == nullptr) {
    return VdbEngineCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()), options);
  }
  kx::locale::TCompareFlags flags = 0;
  if (!VdbCaseSensitive(options)) flags |= kx::locale::cfIgnoreCase;
  if (!VdbAccentSensitive(options)) flags |= kx::locale::cfIgnoreNonSpace;
  return FLocale->Compare(a, b, flags);
}

int TVdbCollation::ComparePrefix(std::u16string_view prefix, std::u16string_view text,
                                 TStrCmpOptions options) const {
  if (FLocale == nullptr) {
    return VdbEnginePrefixCompare(prefix.data(), static_cast<int32_t>(prefix.size()), text.data(),
                                  static_cast<int32_t>(text.size()), options);
  }
  // The locale's own prefix rule decides; the options are not passed to it.
  return FLocale->ComparePrefix(prefix, text);
}

int TVdbCollation::Compare(std::u16string_view a, std::u16string_view b,
                           TStrCmpOptions extra) const {
  const TStrCmpOptions options = FOptions | extra;
  // A trailing zero unit marks a prefix key; the marker itself is stripped before comparing.
  const bool aPrefix = !a.empty() && a.back() == 0;
  const bool bPrefix = !b.empty() && b.back() == 0;
  if (aPrefix && bPrefix) {
    return CompareOrdinary(a.substr(0, a.size() - 1), b.substr(0, b.size() - 1), options);
  }
  if (aPrefix) {
    const int order = ComparePrefix(a.substr(0, a.size() - 1), b, options);
    // Equal prefix (the text begins with it) still answers 1, so the key sorts right after every
    // string it begins. Example: "Mul\0" against "Müller": the prefix "MUL" matches the folded
    // "MUL", so 0 becomes 1.
    return order != 0 ? order : 1;
  }
  if (bPrefix) {
    const int order = ComparePrefix(b.substr(0, b.size() - 1), a, options);
    // Mirror of the case above, negated so the result still reads "a against b".
    return order != 0 ? -order : -1;
  }
  return CompareOrdinary(a, b, options);
}

int TVdbCollation::Compare(std::string_view a, std::string_view b, TStrCmpOptions extra) const {
  if (FLocale != nullptr) {
    // Multi-byte code pages convert whole strings, because bytes don't map one-to-one to
    // characters there; single-byte pages widen byte by byte into stack buffers.
    if (!FPage->IsSingleByte()) return Compare(ToWide(a), ToWide(b), extra);
    const WideBuffer wideA(a, *this);
    const WideBuffer wideB(b, *this);
    return Compare(wideA.View(), wideB.View(), extra);
  }
  // Engine collation: bytes compared directly by the engine rules, folded by 1252 positions, with
  // the same zero-byte prefix-key handling as the wide overload.
  const TStrCmpOptions options = FOptions | extra;
  const auto* pa = reinterpret_cast<const uint8_t*>(a.data());
  const auto* pb = reinterpret_cast<const uint8_t*>(b.data());
  const int32_t la = static_cast<int32_t>(a.size());
  const int32_t lb = static_cast<int32_t>(b.size());
  const bool aPrefix = la > 0 && pa[la - 1] == 0;
  const bool bPrefix = lb > 0 && pb[lb - 1] == 0;
  if (aPrefix && bPrefix) return VdbEngineCompare(pa, la - 1, pb, lb - 1, options);
  if (aPrefix) {
    const int order = VdbEnginePrefixCompare(pa, la - 1, pb, lb, options);
    return order != 0 ? order : 1;
  }
  if (bPrefix) {
    const int order = VdbEnginePrefixCompare(pb, lb - 1, pa, la, options);
    return order != 0 ? -order : -1;
  }
  return VdbEngineCompare(pa, la, pb, lb, options);
}

}  // namespace vdb
