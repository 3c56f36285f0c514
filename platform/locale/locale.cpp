#include "platform/locale/locale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/locale/primary_shortcut.h"
#include "platform/os/exceptions.h"
#include "platform/os/format.h"
#include "platform/os/text.h"

namespace kx::locale {

namespace {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::u16string ToUtf16(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

// ICU's locale data: identifiers of every locale it has data for, and the English names of
// their languages. Names with a region come separately (DisplayNames), since making them
// for every locale takes milliseconds that a program looking up "Hungarian" need not spend.
struct LocaleIndex {
  std::map<std::string, std::string> byLanguageName;  // lower-case English name -> language
  std::set<std::string> available;                    // ICU ids
  std::set<std::string> languages;                    // language codes
  std::set<std::string> countries;                    // ISO 3166 codes
};

// Calls visit with the identifier of every available locale, language-only locales first,
// so that a name found twice maps to what the first visit gave ("hungarian" names "hu", not
// "hu_HU"). The C interface hands out the identifiers without making a Locale of each.
template <typename Visit>
void ForEachAvailableLocale(Visit&& visit) {
  const int32_t count = uloc_countAvailable();
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < count; ++i) {
      const char* id = uloc_getAvailable(i);
      char country[ULOC_COUNTRY_CAPACITY] = {};
      char script[ULOC_SCRIPT_CAPACITY] = {};
      UErrorCode status = U_ZERO_ERROR;
      uloc_getCountry(id, country, sizeof country, &status);
      uloc_getScript(id, script, sizeof script, &status);
      const bool languageOnly = country[0] == 0 && script[0] == 0;
      if (languageOnly == (pass == 0)) visit(id);
    }
  }
}

std::string LanguageOf(const char* id) {
  char language[ULOC_LANG_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(id, language, sizeof language, &status);
  return language;
}

// The lower-case English name of a locale's language, or with `full` of the locale.
std::string EnglishName(const char* id, bool full) {
  UChar name[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      full
          ? uloc_getDisplayName(id, "en", name, static_cast<int32_t>(std::size(name)), &status)
          : uloc_getDisplayLanguage(id, "en", name, static_cast<int32_t>(std::size(name)), &status);
  if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(name))) return {};
  return AsciiLower(ToUtf8(std::u16string_view(name, static_cast<size_t>(length))));
}

const LocaleIndex& Index() {
  static const LocaleIndex index = [] {
    LocaleIndex result;
    ForEachAvailableLocale([&](const char* id) {
      result.available.insert(id);
      // Each language is named once.
      const std::string language = LanguageOf(id);
      if (result.languages.insert(language).second) {
        result.byLanguageName.emplace(EnglishName(id, false), language);
      }
    });
    for (const char* const* country = uloc_getISOCountries(); *country != nullptr; ++country) {
      result.countries.insert(*country);
    }
    return result;
  }();
  return index;
}

// Lower-case English display names of every available locale ("hungarian (hungary)") and
// their languages, mapped to ICU ids; made on first use.
const std::map<std::string, std::string>& DisplayNames() {
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> result;
    ForEachAvailableLocale([&](const char* id) {
      result.emplace(EnglishName(id, false), LanguageOf(id));
      result.emplace(EnglishName(id, true), id);
    });
    return result;
  }();
  return names;
}

// Whether text can only be a display name, not a locale identifier.
bool IsDisplayNameOnly(std::string_view text) {
  for (char c : text) {
    const bool identifier = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!identifier) return true;
  }
  return false;
}

struct LocaleCache {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<TLocale>> byIcuName;  // guarded by lock
};

LocaleCache& Cache() {
  static LocaleCache cache;
  return cache;
}

bool IsSpecificId(uint32_t id) {
  const uint32_t sublanguage = id >> 10;
  return id != 0 && sublanguage >= 1 && sublanguage < 0x1E;  // 0x1E and 0x1F mark neutral forms
}

uint32_t LocaleIdOf(const std::string& icuName) {
  uint32_t id = uloc_getLCID(icuName.c_str());
  if (IsSpecificId(id)) return id;
  char maximal[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(icuName.c_str(), maximal, sizeof maximal, &status);
  if (U_SUCCESS(status)) {
    const uint32_t full = uloc_getLCID(maximal);
    if (IsSpecificId(full)) return full;
    char language[ULOC_LANG_CAPACITY] = {};
    char country[ULOC_COUNTRY_CAPACITY] = {};
    uloc_getLanguage(maximal, language, sizeof language, &status);
    uloc_getCountry(maximal, country, sizeof country, &status);
    const std::string regional = std::string(language) + "_" + country;
    const uint32_t withRegion = uloc_getLCID(regional.c_str());
    if (IsSpecificId(withRegion)) return withRegion;
  }
  return id != 0 ? id : kCustomLocaleId;
}

// The Windows ANSI code page of a language written in a script.
uint16_t CodePageOf(const std::string& language, const std::string& script,
                    const std::string& country) {
  struct Entry {
    const char* language;
    uint16_t codePage;
  };
  static const Entry kByLanguage[] = {
      {"cs", 1250}, {"hu", 1250},  {"pl", 1250}, {"sk", 1250}, {"sl", 1250},  {"hr", 1250},
      {"ro", 1250}, {"sq", 1250},  {"bs", 1250}, {"tk", 1250}, {"ru", 1251},  {"uk", 1251},
      {"be", 1251}, {"bg", 1251},  {"mk", 1251}, {"kk", 1251}, {"ky", 1251},  {"tt", 1251},
      {"ba", 1251}, {"sah", 1251}, {"mn", 1251}, {"tg", 1251}, {"el", 1253},  {"tr", 1254},
      {"az", 1254}, {"uz", 1254},  {"he", 1255}, {"yi", 1255}, {"ar", 1256},  {"fa", 1256},
      {"ur", 1256}, {"ps", 1256},  {"sd", 1256}, {"ug", 1256}, {"ckb", 1256}, {"et", 1257},
      {"lv", 1257}, {"lt", 1257},  {"vi", 1258}, {"th", 874},  {"ja", 932},   {"ko", 949},
  };
  if (language == "zh") {
    return (script == "Hant" || country == "TW" || country == "HK" || country == "MO") ? 950 : 936;
  }
  if (language == "sr") return script == "Latn" ? 1250 : 1251;
  if (script == "Cyrl") return 1251;
  for (const Entry& entry : kByLanguage) {
    if (language == entry.language) return entry.codePage;
  }
  return script == "Latn" ? 1252 : 0;
}

// ICU fills a buffer to its last byte without a terminating NUL and only warns; a name or part
// that long designates no locale.
bool Complete(UErrorCode status) {
  return U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING;
}

// The canonical ICU identifier a name designates, or "" when it names no locale with data.
std::string CanonicalName(std::u16string_view name) {
  const LocaleIndex& index = Index();
  const std::string utf8 = ToUtf8(name);
  const std::string lower = AsciiLower(utf8);
  auto byName = index.byLanguageName.find(lower);
  if (byName != index.byLanguageName.end()) return byName->second;
  if (IsDisplayNameOnly(utf8)) {
    const std::map<std::string, std::string>& names = DisplayNames();
    auto byDisplayName = names.find(lower);
    return byDisplayName != names.end() ? byDisplayName->second : std::string();
  }
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  if (utf8.find('-') != std::string::npos) {
    int32_t parsed = 0;
    uloc_forLanguageTag(utf8.c_str(), canonical, sizeof canonical, &parsed, &status);
    if (!Complete(status) || parsed != static_cast<int32_t>(utf8.size())) return {};
  } else {
    uloc_canonicalize(utf8.c_str(), canonical, sizeof canonical, &status);
    if (!Complete(status)) return {};
  }
  const std::string result = canonical;
  if (index.available.count(result) != 0) return result;
  char language[ULOC_LANG_CAPACITY] = {};
  char country[ULOC_COUNTRY_CAPACITY] = {};
  char variant[ULOC_FULLNAME_CAPACITY] = {};
  uloc_getLanguage(canonical, language, sizeof language, &status);
  if (!Complete(status)) return {};
  uloc_getCountry(canonical, country, sizeof country, &status);
  if (!Complete(status)) return {};
  uloc_getVariant(canonical, variant, sizeof variant, &status);
  if (!Complete(status) || index.languages.count(language) == 0 || variant[0] != 0) return {};
  if (country[0] != 0 && index.countries.count(country) == 0) return {};
  return result;
}

}  // namespace

const TLocale* TLocale::Find(std::u16string_view name) {
  if (name.empty()) return nullptr;
  const std::string icuName = CanonicalName(name);
  if (icuName.empty()) return nullptr;
  LocaleCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto found = cache.byIcuName.find(icuName);
  if (found != cache.byIcuName.end()) return found->second.get();

  const icu::Locale locale(icuName.c_str());
  icu::UnicodeString displayName;
  locale.getDisplayLanguage(icu::Locale::getEnglish(), displayName);
  char maximal[ULOC_FULLNAME_CAPACITY] = {};
  char script[ULOC_SCRIPT_CAPACITY] = {};
  char country[ULOC_COUNTRY_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(icuName.c_str(), maximal, sizeof maximal, &status);
  uloc_getScript(maximal, script, sizeof script, &status);
  uloc_getCountry(maximal, country, sizeof country, &status);
  const uint16_t codePage = CodePageOf(locale.getLanguage(), script, country);
  std::unique_ptr<TLocale> created(
      new TLocale(LocaleIdOf(icuName), icuName, ToUtf16(displayName), codePage));
  return cache.byIcuName.emplace(icuName, std::move(created)).first->second.get();
}

const TLocale* TLocale::FromId(uint32_t localeId) {
  if (localeId == 0 || localeId == kCustomLocaleId) return nullptr;
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(localeId, name, sizeof name, &status);
  if (U_FAILURE(status) || name[0] == 0) return nullptr;
  return Find(FromUtf8(name));
}

TLocale::TLocale(uint32_t id, std::string icuName, std::u16string displayName, uint16_t codePage)
    : FId(id),
      FIcuName(std::move(icuName)),
      FDisplayName(std::move(displayName)),
      FCodePage(codePage) {}

// A collator, and the shortcut for its comparisons once it has made enough of them to be
// worth the shortcut's making (a program that compares a few names never makes it).
struct TLocale::TSorting {
  static constexpr int kComparesBeforeShortcut = 1000;

  explicit TSorting(std::unique_ptr<icu::Collator> made) : collator(std::move(made)) {}
  ~TSorting() { delete shortcut.load(); }

  // The shortcut, or nullptr while there is none yet. The one caller that makes the
  // kComparesBeforeShortcut-th comparison makes it.
  const TPrimaryShortcut* Shortcut() const {
    if (const TPrimaryShortcut* ready = shortcut.load(std::memory_order_acquire)) return ready;
    if (compares.fetch_add(1, std::memory_order_relaxed) == kComparesBeforeShortcut) {
      shortcut.store(new TPrimaryShortcut(*collator), std::memory_order_release);
    }
    return nullptr;
  }

  const std::unique_ptr<icu::Collator> collator;
  mutable std::atomic<int> compares{0};
  mutable std::atomic<const TPrimaryShortcut*> shortcut{nullptr};
};

TLocale::~TLocale() {
  for (auto& sorting : FSortings) delete sorting.load();
}

const TLocale::TSorting& TLocale::Sorting(TCompareFlags flags) const {
  const unsigned slot = flags & 3u;
  if (const TSorting* ready = FSortings[slot].load(std::memory_order_acquire)) return *ready;
  std::lock_guard<std::mutex> guard(FCreateLock);
  if (const TSorting* ready = FSortings[slot].load(std::memory_order_relaxed)) return *ready;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(FIcuName.c_str()), status));
  if (U_SUCCESS(status) && collator) {
    const bool ignoreCase = (flags & cfIgnoreCase) != 0;
    const bool ignoreMarks = (flags & cfIgnoreNonSpace) != 0;
    collator->setStrength(ignoreMarks  ? icu::Collator::PRIMARY
                          : ignoreCase ? icu::Collator::SECONDARY
                                       : icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_CASE_LEVEL, ignoreMarks && !ignoreCase ? UCOL_ON : UCOL_OFF,
                           status);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  }
  if (U_FAILURE(status) || !collator) {
    throw Exception(
        Format(u"Locale %d (%s) is not supported on this computer.", {FId, FDisplayName}));
  }
  auto sorting = std::make_unique<TSorting>(std::move(collator));
  FSortings[slot].store(sorting.get(), std::memory_order_release);
  return *sorting.release();
}

const icu::Collator& TLocale::Collator(TCompareFlags flags) const {
  return *Sorting(flags).collator;
}

int TLocale::Compare(std::u16string_view a, std::u16string_view b, TCompareFlags flags) const {
  const TSorting& sorting = Sorting(flags);
  if (const TPrimaryShortcut* shortcut = sorting.Shortcut()) {
    if (const int order = shortcut->Compare(a, b)) return order;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = sorting.collator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  return static_cast<int>(result);
}

namespace {

// The primary weights of a text: its sort key up to the first level separator.
void PrimaryKey(const icu::Collator& collator, std::u16string_view text,
                std::vector<uint8_t>& key) {
  key.resize(text.size() * 4 + 16);
  int32_t length = collator.getSortKey(text.data(), static_cast<int32_t>(text.size()), key.data(),
                                       static_cast<int32_t>(key.size()));
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(length));
    length =
        collator.getSortKey(text.data(), static_cast<int32_t>(text.size()), key.data(), length);
  }
  size_t primary = 0;
  while (primary < static_cast<size_t>(length) && key[primary] > 1) ++primary;
  key.resize(primary);
}

}  // namespace

int TLocale::ComparePrefix(std::u16string_view prefix, std::u16string_view text) const {
  const icu::Collator& collator = Collator(cfIgnoreCase | cfIgnoreNonSpace);
  std::vector<uint8_t> prefixKey;
  std::vector<uint8_t> textKey;
  PrimaryKey(collator, prefix, prefixKey);
  PrimaryKey(collator, text, textKey);
  const size_t common = std::min(prefixKey.size(), textKey.size());
  const int order = common == 0 ? 0 : std::memcmp(prefixKey.data(), textKey.data(), common);
  if (order != 0) return order < 0 ? -1 : 1;
  return prefixKey.size() <= textKey.size() ? 0 : 1;
}

}  // namespace kx::locale
