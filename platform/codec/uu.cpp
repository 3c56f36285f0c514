/*
 * Encodes and decodes single UU lines, and UUEncodeLines cuts longer input into 45-byte pieces and
 * encodes each one. Both directions pack three bytes into a 24-bit group and split it into four
 * six-bit characters, so encoding and decoding mirror each other through EncodeSixBits and
 * DecodeSixBits.
 */
#include "platform/codec/uu.h"

#include <stdexcept>

namespace kx::codec {

namespace {

char EncodeSixBits(unsigned value) {
  value &= 0x3F;
  // Only the low six bits count. For example, 3 gives '#', and 0 gives '`' instead of a space.
  return value == 0 ? '`' : static_cast<char>(' ' + value);
}

// The six-bit value of an encoded character; false outside the alphabet (space to '`').
bool DecodeSixBits(char c, unsigned& value) {
  if (c < ' ' || c > '`') return false;
  // The mask maps both space (0) and backquote (64) to zero, so lines from encoders that write
  // spaces decode too.
  value = static_cast<unsigned>(c - ' ') & 0x3F;
  return true;
}

}  // namespace

std::string UUEncodeLine(std::string_view bytes) {
  if (bytes.size() > kUUBytesPerLine) {
    throw std::length_error("a UU line holds at most 45 bytes");
  }
  std::string line;
  line.reserve(1 + (bytes.size() + 2) / 3 * 4);
  line += EncodeSixBits(static_cast<unsigned>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Bytes past the end pad the last group with zeros. For "Cat" the group is 0x436174, split
      // into 16, 54, 5 and 52 and written "0V%T" after the length character '#'.
      const unsigned byte = i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
      group = group << 8 | byte;
    }
    line += EncodeSixBits(group >> 18);
    line += EncodeSixBits(group >> 12);
    line += EncodeSixBits(group >> 6);
    line += EncodeSixBits(group);
  }
  return line;
}

std::vector<std::string> UUEncodeLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kUUBytesPerLine) {
    lines.push_back(UUEncodeLine(bytes.substr(pos, kUUBytesPerLine)));
  }
  return lines;
}

std::string UUDecodeLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  unsigned length = 0;
  if (line.empty() || !DecodeSixBits(line[0], length)) {
    throw EUUDecodeError(u"UU line without a valid length character");
  }
  // A length of 3 needs 1 + 4 = 5 characters, and a full 45 needs 61.
  const std::size_t needed = 1 + (length + 2) / 3 * 4;
  if (line.size() < needed) throw EUUDecodeError(u"UU line shorter than its length character");

  std::string bytes;
  bytes.reserve(length);
  for (std::size_t pos = 1; bytes.size() < length; pos += 4) {
    unsigned group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      unsigned value = 0;
      if (!DecodeSixBits(line[pos + k], value)) {
        throw EUUDecodeError(u"UU line with a character outside the alphabet");
      }
      group = group << 6 | value;
    }
    // Takes at most three bytes from each group and stops at the announced length, so the padding
    // bytes of the last group are dropped.
    for (int shift = 16; shift >= 0 && bytes.size() < length; shift -= 8) {
      bytes += static_cast<char>((group >> shift) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace kx::codec
