/*
 * Turns database values into display cells, each a kind plus UTF-8 text, and turns hex text back
 * into bytes. For even-length hex, BlobCell and ParseHex are inverses.
 */
#include "tools/sql_shell/cell_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/os/text.h"

namespace kx::sqlshell {

namespace {

constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr int64_t kMillisecondsPerMinute = 60 * kMillisecondsPerSecond;
constexpr int64_t kMillisecondsPerHour = 60 * kMillisecondsPerMinute;

// The packed date holds the day in its low five bits, the month in the next four and the year
// above those: 2*512 + 3*32 + 4 = 1124 prints as 0002-03-04.
std::string DatePart(int32_t packedDate) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", packedDate / 512, (packedDate / 32) % 16,
                packedDate % 32);
  return text;
}

// Hours are not wrapped at 24, and milliseconds appear only when nonzero: 3723004 gives
// 01:02:03.004, and 3723000 gives 01:02:03.
std::string TimePart(int64_t milliseconds) {
  char text[32];
  const int64_t fraction = milliseconds % kMillisecondsPerSecond;
  const int length =
      std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld",
                    static_cast<long long>(milliseconds / kMillisecondsPerHour),
                    static_cast<long long>(milliseconds / kMillisecondsPerMinute % 60),
                    static_cast<long long>(milliseconds / kMillisecondsPerSecond % 60));
  if (fraction != 0) {
    // The fraction is written right after the seconds, into what is left of the buffer.
    std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ".%03lld",
                  static_cast<long long>(fraction));
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TCell IntegerCell(int64_t value) {
  return {ckNumber, std::to_string(value)};
}

// NaN and the infinities get fixed words. Other values use to_chars's shortest form that reads
// back as the same double, and a failed conversion gives empty text.
TCell FloatCell(double value) {
  if (std::isnan(value)) return {ckNumber, "nan"};
  if (std::isinf(value)) return {ckNumber, value < 0 ? "-inf" : "inf"};
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return {ckNumber, std::string(text, error == std::errc() ? end : text)};
}

TCell BooleanCell(bool value) {
  return {ckBoolean, value ? "true" : "false"};
}

TCell DateCell(int32_t packedDate) {
  return {ckDate, DatePart(packedDate)};
}

TCell TimeCell(int64_t milliseconds) {
  return {ckTime, TimePart(milliseconds)};
}

TCell TimeStampCell(int32_t packedDate, int64_t milliseconds) {
  return {ckTimeStamp, DatePart(packedDate) + "T" + TimePart(milliseconds)};
}

// Two lowercase digits per byte, high nibble first: the bytes 0x0A, 0xFF give 0aff.
TCell BlobCell(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return {ckBlob, std::move(text)};
}

TCell TextCell(std::u16string_view text) {
  return {ckText, ToUtf8(text)};
}

// An odd length fails before bytes is touched. A bad digit fails with bytes holding the pairs read
// before it. Letters in either case are accepted, so AB gives the byte 0xAB.
bool ParseHex(std::string_view text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

}  // namespace kx::sqlshell
