#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vdb {

// Reads the little-endian fields of a stored byte stream in order: from memory, or from a
// file through a fetch function. Every read first checks that its bytes lie before the
// stream's limit and raises EVdbEngine(errorCode) otherwise, so a count read from a file is
// checked against what remains before anything is allocated or copied.
class TVdbFieldReader {
 public:
  // Copies count bytes of the file at position into dest; raises on failure.
  using TFetch = std::function<void(int64_t position, uint8_t* dest, int32_t count)>;

  // Over size bytes of memory, which must outlive the reader.
  TVdbFieldReader(const uint8_t* data, size_t size, int errorCode);
  // Over the bytes [start, limit) of a file.
  TVdbFieldReader(int64_t start, int64_t limit, TFetch fetch, int errorCode);
  TVdbFieldReader(const TVdbFieldReader&) = delete;
  TVdbFieldReader& operator=(const TVdbFieldReader&) = delete;

  int64_t Position() const { return FPosition; }
  int64_t Remaining() const { return FLimit - FPosition; }
  // Raises EVdbEngine(errorCode) unless count more bytes remain.
  void Require(int64_t count) const;

  void Skip(int64_t count);
  void Bytes(uint8_t* dest, int64_t count);
  std::vector<uint8_t> Bytes(int64_t count);
  uint8_t U8();
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // A word-prefixed wide string: a 16-bit count of UTF-16 code units, then the units.
  std::u16string WideString();
  // count UTF-16 code units.
  std::u16string WideChars(uint16_t count);
  // A counted string: a 16-bit count of bytes, then the bytes.
  std::string CountedString();
  // A short string of maxLength: a length byte (at most maxLength, else the stream is
  // damaged), then exactly maxLength bytes of which only the first length count.
  std::string ShortString(int maxLength);

  // Raises EVdbEngine(errorCode).
  [[noreturn]] void Fail() const;

 private:
  const uint8_t* const FData = nullptr;
  const TFetch FFetch;
  const int64_t FLimit;
  int64_t FPosition;
  const int FErrorCode;
};

// Appends little-endian fields to a growing byte buffer. A text too long for its count
// raises EVdbEngine(49, "Parameter \"%s\" has an invalid value") naming the subject set
// last (a column or key name), so that nothing is ever cut silently.
class TVdbFieldWriter {
 public:
  TVdbFieldWriter() = default;
  TVdbFieldWriter(const TVdbFieldWriter&) = delete;
  TVdbFieldWriter& operator=(const TVdbFieldWriter&) = delete;

  void SetSubject(std::u16string_view subject) { FSubject = subject; }
  // Raises the error above for the current subject.
  [[noreturn]] void Fail() const;

  void U8(uint8_t value) { FData.push_back(value); }
  void U16(uint16_t value);
  void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void Bytes(const void* data, size_t count);
  void Zeros(size_t count) { FData.resize(FData.size() + count, 0); }

  // The string forms of TVdbFieldReader. ShortString writes exactly 1 + maxLength bytes.
  void WideString(std::u16string_view text);
  void CountedString(std::string_view text);
  void ShortString(std::string_view text, int maxLength);

  size_t Size() const { return FData.size(); }
  std::vector<uint8_t>& Data() { return FData; }

 private:
  std::vector<uint8_t> FData;
  std::u16string FSubject;
};

}  // namespace vdb
