#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct UConverter;
struct USet;

namespace kx::locale {

// A Windows ANSI code page (874, 932, 936, 949, 950, 1250 to 1258) and the conversions
// between its bytes and UTF-16, done with ICU's converter of the same number.
//
// Single-byte pages convert through two tables built once: every byte has a character
// (a byte the page leaves undefined stands for the C1 control of the same number, so
// every byte survives a round trip), and every UTF-16 unit has a byte: its own, ICU's
// fallback, the byte of its base letter when it decomposes (ő becomes o in 1252), or "?".
// The second table is made in blocks of 256 units, each on its first use, since the whole
// of it takes milliseconds that a program converting a few names should not spend.
// Multi-byte pages convert through one ICU converter guarded by a mutex.
//
// Objects live until the process ends; all operations are thread-safe.
class TCodePage {
 public:
  // The code page with that number, created on first use; nullptr when ICU has no
  // converter for it. Code page 0 (a language without an ANSI code page) gives 1252.
  static const TCodePage* Find(uint16_t codePage);

  ~TCodePage();
  TCodePage(const TCodePage&) = delete;
  TCodePage& operator=(const TCodePage&) = delete;

  uint16_t Number() const { return FNumber; }
  bool IsSingleByte() const { return FSingleByte; }

  // The character of one byte; for single-byte pages only (other pages answer the byte
  // itself for 0..127 and U+FFFD above).
  char16_t ByteToChar(uint8_t byte) const {
    return FSingleByte ? FToUnicode[byte] : Fallback(byte);
  }
  // The byte of one UTF-16 unit; for single-byte pages only.
  uint8_t CharToByte(char16_t c) const {
    return FSingleByte ? FromUnicodeBlock(c >> 8)[c & 0xFF] : '?';
  }

  std::u16string ToUnicode(std::string_view bytes) const;
  // The same into out, whose memory it reuses.
  void ToUnicode(std::string_view bytes, std::u16string& out) const;
  // Characters the page cannot hold become their base letter or "?"; a surrogate pair
  // becomes one "?".
  std::string FromUnicode(std::u16string_view text) const;

 private:
  TCodePage(uint16_t number, UConverter* converter);
  static char16_t Fallback(uint8_t byte) { return byte < 0x80 ? byte : 0xFFFD; }
  void BuildToUnicodeTable();
  // The bytes of the UTF-16 units block * 256 to block * 256 + 255 of a single-byte page.
  const uint8_t* FromUnicodeBlock(unsigned block) const {
    const uint8_t* ready = FFromUnicodeBlocks[block].load(std::memory_order_acquire);
    return ready != nullptr ? ready : BuildFromUnicodeBlock(block);
  }
  const uint8_t* BuildFromUnicodeBlock(unsigned block) const;
  // The byte a unit has through the page itself: the first byte that stands for it, else
  // ICU's fallback; -1 for none. Needs FConverterLock.
  int32_t MappedByte(char16_t c) const;

  const uint16_t FNumber;
  bool FSingleByte = false;
  char16_t FToUnicode[256] = {};
  // Bytes 0 to 127 stand for the characters of the same number.
  bool FAsciiKept = false;
  // The units the converter maps or falls back from (single-byte pages).
  USet* FMappedSet = nullptr;
  // 256 blocks of 256 bytes; a block is published in FFromUnicodeBlocks once it is made.
  std::unique_ptr<uint8_t[]> FFromUnicode;
  mutable std::array<std::atomic<const uint8_t*>, 256> FFromUnicodeBlocks{};
  mutable std::mutex FConverterLock;
  UConverter* FConverter;  // guarded by FConverterLock after construction
};

}  // namespace kx::locale
