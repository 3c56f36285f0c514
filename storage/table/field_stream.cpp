/*
 * Reads and writes little-endian fields for header and description parsing. A reader works either
 * over an in-memory buffer or over a positioned range served by a fetch callback, and checks every
 * read against Remaining before it moves the position. Any shortfall raises the reader's own error
 * code. A writer appends fields to a growing byte vector and raises kInvalidParameter, naming its
 * subject, for text too long for its length field. ShortString has the same fixed width in both
 * directions.
 */
#include "storage/table/field_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "storage/errors/engine_error.h"

namespace vdb {

namespace {
constexpr int kInvalidParameter = 49;
}  // namespace

// --- reader -----------------------------------------------------------------------------

TVdbFieldReader::TVdbFieldReader(const uint8_t* data, size_t size, int errorCode)
    : FData(data), FLimit(static_cast<int64_t>(size)), FPosition(0), FErrorCode(errorCode) {}

// The fetch form reads nothing in advance; each read calls FFetch for the bytes at the current
// position.
TVdbFieldReader::TVdbFieldReader(int64_t start, int64_t limit, TFetch fetch, int errorCode)
    : FFetch(std::move(fetch)), FLimit(limit), FPosition(start), FErrorCode(errorCode) {}

void TVdbFieldReader::Fail() const {
  VdbRaise(FErrorCode);
}

// Negative counts fail as well, so a bad length read from a file cannot move the position
// backwards.
void TVdbFieldReader::Require(int64_t count) const {
  if (count < 0 || count > Remaining()) Fail();
}

void TVdbFieldReader::Skip(int64_t count) {
  Require(count);
  FPosition += count;
}

void TVdbFieldReader::Bytes(uint8_t* dest, int64_t count) {
  Require(count);
  if (count == 0) return;
  if (FData != nullptr) {
    std::memcpy(dest, FData + FPosition, static_cast<size_t>(count));
  } else {
    // File transfers are made in pieces a 32-bit count can carry.
    int64_t done = 0;
    // For example, 3000000000 bytes are fetched as 2147483647 and then 852516353.
    while (done < count) {
      const auto piece = static_cast<int32_t>(
          std::min<int64_t>(count - done, std::numeric_limits<int32_t>::max()));
      FFetch(FPosition + done, dest + done, piece);
      done += piece;
    }
  }
  FPosition += count;
}

std::vector<uint8_t> TVdbFieldReader::Bytes(int64_t count) {
  Require(count);
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  Bytes(bytes.data(), count);
  return bytes;
}

uint8_t TVdbFieldReader::U8() {
  uint8_t value = 0;
  Bytes(&value, 1);
  return value;
}

uint16_t TVdbFieldReader::U16() {
  uint8_t b[2];
  Bytes(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t TVdbFieldReader::U32() {
  uint8_t b[4];
  Bytes(b, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::u16string TVdbFieldReader::WideString() {
  return WideChars(U16());
}

std::u16string TVdbFieldReader::WideChars(uint16_t count) {
  // The size is checked before the vector is allocated, so a count larger than the data fails
  // without allocating first.
  Require(2 * static_cast<int64_t>(count));
  std::vector<uint8_t> bytes = Bytes(2 * static_cast<int64_t>(count));
  std::u16string text(count, u'\0');
  for (size_t i = 0; i < count; ++i) {
    // Each UTF-16 unit is built from two bytes, with the low byte first.
    text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return text;
}

std::string TVdbFieldReader::CountedString() {
  const uint16_t count = U16();
  Require(count);
  std::string text(count, '\0');
  Bytes(reinterpret_cast<uint8_t*>(text.data()), count);
  return text;
}

std::string TVdbFieldReader::ShortString(int maxLength) {
  // The field always takes 1 + maxLength bytes, and the whole field is checked before the length
  // byte is consumed.
  Require(1 + static_cast<int64_t>(maxLength));
  const uint8_t length = U8();
  if (length > maxLength) Fail();
  std::string text(static_cast<size_t>(maxLength), '\0');
  Bytes(reinterpret_cast<uint8_t*>(text.data()), maxLength);
  // With maxLength 10 and a length byte of 3, the reader consumes 11 bytes and returns 3
  // characters.
  text.resize(length);
  return text;
}

// --- writer -----------------------------------------------------------------------------

void TVdbFieldWriter::Fail() const {
  VdbRaise(kInvalidParameter, {FSubject});
}

void TVdbFieldWriter::U16(uint16_t value) {
  FData.push_back(static_cast<uint8_t>(value));
  FData.push_back(static_cast<uint8_t>(value >> 8));
}

void TVdbFieldWriter::U32(uint32_t value) {
  for (int i = 0; i < 4; ++i) FData.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void TVdbFieldWriter::Bytes(const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  FData.insert(FData.end(), bytes, bytes + count);
}

void TVdbFieldWriter::WideString(std::u16string_view text) {
  // The count is written as 16 bits, so text of up to 65535 units fits. Each unit is then written
  // low byte first.
  if (text.size() > std::numeric_limits<uint16_t>::max()) Fail();
  U16(static_cast<uint16_t>(text.size()));
  for (const char16_t c : text) U16(c);
}

void TVdbFieldWriter::CountedString(std::string_view text) {
  if (text.size() > std::numeric_limits<uint16_t>::max()) Fail();
  U16(static_cast<uint16_t>(text.size()));
  Bytes(text.data(), text.size());
}

void TVdbFieldWriter::ShortString(std::string_view text, int maxLength) {
  if (text.size() > static_cast<size_t>(maxLength)) Fail();
  U8(static_cast<uint8_t>(text.size()));
  Bytes(text.data(), text.size());
  // Zero padding keeps the field at 1 + maxLength bytes, as the reader expects. For example, "abc"
  // with 10 is written as the byte 3, three characters and seven zeros.
  Zeros(static_cast<size_t>(maxLength) - text.size());
}

}  // namespace vdb
