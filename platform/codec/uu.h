#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/exceptions.h"

namespace kx::codec {

// UU encoding, line by line. A line is a length character followed by four characters
// for every three bytes of data (the last group padded with zero bytes); each character
// stands for six bits as 32 + value, except zero, which is written as a backquote so that
// no line carries trailing spaces. Lines carry no line end: the caller adds its own.

// The most bytes one line holds.
constexpr std::size_t kUUBytesPerLine = 45;

// A line that cannot be decoded: a character outside the alphabet, or fewer characters
// than the length character announces.
class EUUDecodeError : public Exception {
 public:
  using Exception::Exception;
};

// Encodes up to kUUBytesPerLine bytes as one line; the empty input gives "`".
// Raises std::length_error for longer input.
std::string UUEncodeLine(std::string_view bytes);

// Encodes any number of bytes as lines of kUUBytesPerLine bytes each, the last one
// shorter; the empty input gives no line.
std::vector<std::string> UUEncodeLines(std::string_view bytes);

// Decodes one line made by UUEncodeLine or by another encoder (a space is taken for zero
// as well as a backquote; characters after the announced data are ignored, as is a
// trailing CR or LF). Raises EUUDecodeError for a damaged line.
std::string UUDecodeLine(std::string_view line);

}  // namespace kx::codec
