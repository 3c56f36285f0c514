#include "platform/locale/code_page.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/uset.h>

#include <cstdio>
#include <map>
#include <vector>

namespace kx::locale {

namespace {

constexpr uint8_t kDefaultByte = '?';

struct CodePageCache {
  std::mutex lock;
  std::map<uint16_t, std::unique_ptr<TCodePage>> pages;  // guarded by lock; null = no converter
};

CodePageCache& Cache() {
  static CodePageCache cache;
  return cache;
}

// The single character a converter gives for one byte, or -1 when the byte is undefined.
int32_t DecodeByte(UConverter* converter, uint8_t byte) {
  UChar out[4];
  const char* source = reinterpret_cast<const char*>(&byte);
  UChar* target = out;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  ucnv_toUnicode(converter, &target, out + 4, &source, source + 1, nullptr, true, &status);
  if (U_FAILURE(status) || target - out != 1) return -1;
  return out[0];
}

// The single byte a converter gives for one character, or -1.
int32_t EncodeChar(UConverter* converter, UChar32 c) {
  UChar in[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(in, length, c);
  char out[8];
  const UChar* source = in;
  char* target = out;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(converter);
  ucnv_fromUnicode(converter, &target, out + 8, &source, in + length, nullptr, true, &status);
  if (U_FAILURE(status) || target - out != 1) return -1;
  return static_cast<uint8_t>(out[0]);
}

}  // namespace

const TCodePage* TCodePage::Find(uint16_t codePage) {
  if (codePage == 0) codePage = 1252;
  CodePageCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto found = cache.pages.find(codePage);
  if (found != cache.pages.end()) return found->second.get();
  char name[32];
  std::snprintf(name, sizeof name, "windows-%u", static_cast<unsigned>(codePage));
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  std::unique_ptr<TCodePage> page;
  if (U_SUCCESS(status) && converter != nullptr) {
    page.reset(new TCodePage(codePage, converter));
  } else if (converter != nullptr) {
    ucnv_close(converter);
  }
  return cache.pages.emplace(codePage, std::move(page)).first->second.get();
}

TCodePage::TCodePage(uint16_t number, UConverter* converter)
    : FNumber(number), FConverter(converter) {
  FSingleByte = ucnv_getMaxCharSize(converter) == 1;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFallback(converter, true);
  ucnv_setSubstChars(converter, "?", 1, &status);
  if (FSingleByte) BuildToUnicodeTable();
}

TCodePage::~TCodePage() {
  ucnv_close(FConverter);
}

void TCodePage::BuildToUnicodeTable() {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(FConverter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(FConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (int byte = 0; byte < 256; ++byte) {
    const int32_t c = DecodeByte(FConverter, static_cast<uint8_t>(byte));
    // An undefined byte stands for the C1 control (or ASCII character) of its number.
    FToUnicode[byte] = static_cast<char16_t>(c < 0 ? byte : c);
  }
}

const uint8_t* TCodePage::FromUnicodeTable() const {
  std::call_once(FFromUnicodeBuilt, [this] { BuildFromUnicodeTable(); });
  return FFromUnicode.get();
}

void TCodePage::BuildFromUnicodeTable() const {
  std::lock_guard<std::mutex> guard(FConverterLock);
  auto table = std::make_unique<uint8_t[]>(0x10000);
  std::vector<bool> mapped(0x10000, false);
  for (int byte = 0; byte < 256; ++byte) {
    if (!mapped[FToUnicode[byte]]) {
      table[FToUnicode[byte]] = static_cast<uint8_t>(byte);
      mapped[FToUnicode[byte]] = true;
    }
  }

  // ICU's one-way fallbacks of the page.
  USet* set = uset_openEmpty();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_getUnicodeSet(FConverter, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
  if (U_SUCCESS(status)) {
    const int32_t ranges = uset_getItemCount(set);
    for (int32_t i = 0; i < ranges; ++i) {
      UChar32 start = 0;
      UChar32 end = 0;
      UErrorCode itemStatus = U_ZERO_ERROR;
      if (uset_getItem(set, i, &start, &end, nullptr, 0, &itemStatus) != 0) continue;
      for (UChar32 c = start; c <= end && c < 0x10000; ++c) {
        if (mapped[c]) continue;
        const int32_t byte = EncodeChar(FConverter, c);
        if (byte < 0) continue;
        table[c] = static_cast<uint8_t>(byte);
        mapped[c] = true;
      }
    }
  }
  uset_close(set);

  // Anything else: the base letter of its canonical decomposition, else "?".
  status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  for (UChar32 c = 0; c < 0x10000; ++c) {
    if (mapped[c]) continue;
    uint8_t byte = kDefaultByte;
    icu::UnicodeString decomposition;
    if (U_SUCCESS(status) && !U16_IS_SURROGATE(c) && nfd->getDecomposition(c, decomposition)) {
      const UChar32 base = decomposition.char32At(0);
      if (base >= 0 && base < 0x10000 && mapped[base]) byte = table[base];
    }
    table[c] = byte;
  }
  FFromUnicode = std::move(table);
}

std::u16string TCodePage::ToUnicode(std::string_view bytes) const {
  std::u16string out;
  if (FSingleByte) {
    out.resize(bytes.size());
    // Plain pointers: stores through the string's own would make the compiler reload them.
    char16_t* to = out.data();
    const auto* from = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); ++i) to[i] = FToUnicode[from[i]];
    return out;
  }
  if (bytes.empty()) return out;
  out.resize(bytes.size() + 1);
  std::lock_guard<std::mutex> guard(FConverterLock);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(FConverter);
  const int32_t length = ucnv_toUChars(FConverter, out.data(), static_cast<int32_t>(out.size()),
                                       bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

std::string TCodePage::FromUnicode(std::u16string_view text) const {
  std::string out;
  if (FSingleByte) {
    const uint8_t* table = FromUnicodeTable();
    // Never longer than the text: written through a plain pointer, then cut to size.
    out.resize(text.size());
    char* to = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
        *to++ = static_cast<char>(kDefaultByte);
        ++i;
      } else {
        *to++ = static_cast<char>(table[c]);
      }
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
  }
  if (text.empty()) return out;
  out.resize(text.size() * 4 + 4);
  std::lock_guard<std::mutex> guard(FConverterLock);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(FConverter);
  const int32_t length = ucnv_fromUChars(FConverter, out.data(), static_cast<int32_t>(out.size()),
                                         text.data(), static_cast<int32_t>(text.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

}  // namespace kx::locale
