#include "platform/locale/code_page.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdio>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  if (FMappedSet != nullptr) uset_close(FMappedSet);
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
  FAsciiKept = true;
  for (int byte = 0; byte < 128; ++byte) FAsciiKept = FAsciiKept && FToUnicode[byte] == byte;
  // ICU's one-way fallbacks of the page, for the table to bytes.
  FMappedSet = uset_openEmpty();
  status = U_ZERO_ERROR;
  ucnv_getUnicodeSet(FConverter, FMappedSet, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
  if (U_FAILURE(status)) {
    uset_close(FMappedSet);
    FMappedSet = nullptr;
  }
  FFromUnicode = std::make_unique<uint8_t[]>(0x10000);
}

int32_t TCodePage::MappedByte(char16_t c) const {
  for (int byte = 0; byte < 256; ++byte) {
    if (FToUnicode[byte] == c) return byte;
  }
  if (FMappedSet == nullptr || U16_IS_SURROGATE(c) || !uset_contains(FMappedSet, c)) return -1;
  return EncodeChar(FConverter, c);
}

const uint8_t* TCodePage::BuildFromUnicodeBlock(unsigned block) const {
  std::lock_guard<std::mutex> guard(FConverterLock);
  if (const uint8_t* ready = FFromUnicodeBlocks[block].load(std::memory_order_acquire)) {
    return ready;
  }
  uint8_t* table = FFromUnicode.get() + block * 256;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  for (unsigned low = 0; low < 256; ++low) {
    const auto c = static_cast<char16_t>(block * 256 + low);
    int32_t byte = MappedByte(c);
    // Anything else: the base letter of its canonical decomposition, else "?".
    icu::UnicodeString decomposition;
    if (byte < 0 && U_SUCCESS(status) && !U16_IS_SURROGATE(c) &&
        nfd->getDecomposition(c, decomposition)) {
      const UChar32 base = decomposition.char32At(0);
      if (base >= 0 && base < 0x10000) byte = MappedByte(static_cast<char16_t>(base));
    }
    table[low] = static_cast<uint8_t>(byte < 0 ? kDefaultByte : byte);
  }
  FFromUnicodeBlocks[block].store(table, std::memory_order_release);
  return table;
}

std::u16string TCodePage::ToUnicode(std::string_view bytes) const {
  std::u16string out;
  ToUnicode(bytes, out);
  return out;
}

void TCodePage::ToUnicode(std::string_view bytes, std::u16string& out) const {
  if (FSingleByte) {
    out.resize(bytes.size());
    // Plain pointers: stores through the string's own would make the compiler reload them.
    char16_t* to = out.data();
    const auto* from = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t count = bytes.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Where the page keeps ASCII, 16 bytes at a time are widened as they are, and only the
    // bytes from 128 up go through the table.
    if (FAsciiKept) {
      const __m128i zero = _mm_setzero_si128();
      for (; i + 16 <= count; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(chunk, zero));
        for (auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk)); high != 0;
             high &= high - 1) {
          const size_t k = i + static_cast<size_t>(__builtin_ctz(high));
          to[k] = FToUnicode[from[k]];
        }
      }
    }
#endif
    for (; i < count; ++i) to[i] = FToUnicode[from[i]];
    return;
  }
  out.clear();
  if (bytes.empty()) return;
  out.resize(bytes.size() + 1);
  std::lock_guard<std::mutex> guard(FConverterLock);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(FConverter);
  const int32_t length = ucnv_toUChars(FConverter, out.data(), static_cast<int32_t>(out.size()),
                                       bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
}

std::string TCodePage::FromUnicode(std::u16string_view text) const {
  std::string out;
  if (FSingleByte) {
    // Never longer than the text: written through a plain pointer, then cut to size.
    out.resize(text.size());
    char* to = out.data();
    unsigned block = 0;
    const uint8_t* table = FromUnicodeBlock(0);
    size_t i = 0;
    while (i < text.size()) {
      // Eight units at a time where the page keeps ASCII: narrowed as they are, then the
      // ones from 128 up through the tables; a group with a surrogate goes one by one.
      const size_t end = std::min(text.size(), i + 8);
#if defined(__SSE2__)
      if (FAsciiKept && end == i + 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i zero = _mm_setzero_si128();
        const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<int16_t>(0xFF80)));
        const __m128i surrogate =
            _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<int16_t>(0xF800))),
                            _mm_set1_epi16(static_cast<int16_t>(0xD800)));
        if (_mm_movemask_epi8(surrogate) == 0) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
          // The mask has two bits a unit: the even ones name the units from 128 up.
          for (auto wide =
                   static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero))) & 0x5555u;
               wide != 0; wide &= wide - 1) {
            const char16_t c = text[i + static_cast<size_t>(__builtin_ctz(wide)) / 2];
            if (c >> 8 != block) {
              block = c >> 8;
              table = FromUnicodeBlock(block);
            }
            to[__builtin_ctz(wide) / 2] = static_cast<char>(table[c & 0xFF]);
          }
          to += 8;
          i = end;
          continue;
        }
      }
#endif
      for (; i < end; ++i) {
        const char16_t c = text[i];
        if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
          *to++ = static_cast<char>(kDefaultByte);
          ++i;  // a pair that crosses end moves end on by one
          continue;
        }
        if (c >> 8 != block) {
          block = c >> 8;
          table = FromUnicodeBlock(block);
        }
        *to++ = static_cast<char>(table[c & 0xFF]);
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
