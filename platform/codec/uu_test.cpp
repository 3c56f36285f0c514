/*
 * Tests the UU codec against Python's binascii.a2b_uu when python3 can be run. It also tests the
 * codec on its own for line shape, splitting into lines, round trips and damaged input.
 */
#include "platform/codec/uu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace kx::codec {
namespace {

bool PythonAvailable() {
  // Any nonzero result, including a shell that cannot find python3, makes the Python test skip
  // instead of fail.
  return std::system("python3 -c pass >/dev/null 2>&1") == 0;
}

// Decodes each line with Python's binascii.a2b_uu, a decoder that shares no code with
// ours. Answers one decoded text per line; a line Python refuses fails the test.
std::vector<std::string> DecodeWithPython(const std::vector<std::string>& lines) {
  testing::TempDir dir;
  {
    std::ofstream out(dir.Path() / "lines.txt", std::ios::binary);
    // Lines are joined with CRLF, and the script splits on that and drops the empty piece after
    // the last terminator, so each input line yields one output line.
    for (const std::string& line : lines) out << line << "\r\n";
  }
  {
    std::ofstream out(dir.Path() / "decode.py");
    out << "import binascii, sys\n"
           "with open(sys.argv[1], 'rb') as f:\n"
           "    for line in f.read().split(b'\\r\\n')[:-1]:\n"
           "        print(binascii.a2b_uu(line).hex())\n";
  }
  const std::string command = "python3 '" + (dir.Path() / "decode.py").string() + "' '" +
                              (dir.Path() / "lines.txt").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start python3";
    return {};
  }
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // When a2b_uu raises, the script exits nonzero, and pclose reports that.
  EXPECT_EQ(pclose(pipe), 0) << "python3 refused a line";

  std::vector<std::string> decoded;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string hex = output.substr(start, end - start);
    std::string bytes;
    // Python prints each decoded line as hex, two digits per byte; an empty line gives an empty
    // string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    decoded.push_back(bytes);
  }
  return decoded;
}

std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(UUTest, LinesDecodeWithAStandardDecoder) {
  const std::vector<std::string> texts = {
      "",
      "K",
      "Ku",
      "Kul",
      std::string(44, 'x'),
      "PROGRAM NAME    : Kulinex, a register of food recipes!",  // cut to 45 bytes below
      "Étel recept nyilvántartó program – ő",
      std::string(45, '\0'),
      "PROXY USING     : 0",
  };
  std::vector<std::string> plain;
  // Each text is cut to at most 45 bytes so it fits one line. The accented text is cut by bytes
  // and may end inside a UTF-8 sequence, which the codec treats as plain bytes.
  for (const std::string& text : texts) plain.push_back(text.substr(0, kUUBytesPerLine));
  const std::string all = AllByteValues();
  // The 256 byte values give five lines of 45 bytes and one of 31.
  for (size_t pos = 0; pos < all.size(); pos += kUUBytesPerLine) {
    plain.push_back(all.substr(pos, kUUBytesPerLine));
  }
  ASSERT_EQ(plain[5].size(), 45u);

  // The skip comes after the inputs are built, so the size assertion still runs where Python is
  // missing.
  if (!PythonAvailable()) GTEST_SKIP() << "python3 is not available to decode the lines";
  std::vector<std::string> lines;
  for (const std::string& text : plain) lines.push_back(UUEncodeLine(text));
  EXPECT_EQ(DecodeWithPython(lines), plain);
}

TEST(UUTest, LineShapeUsesBackquoteForZero) {
  EXPECT_EQ(UUEncodeLine(""), "`");
  EXPECT_EQ(UUEncodeLine("Cat"), "#0V%T");
  // One byte pads its group to four characters; the zero bits become backquotes.
  EXPECT_EQ(UUEncodeLine(std::string(1, '\0')), "!````");
  const std::string full = UUEncodeLine(std::string(45, 'a'));
  // 45 bytes are 15 groups, so 1 + 15 * 4 = 61 characters, and the length 45 is written as 32 +
  // 45, which is 'M'.
  EXPECT_EQ(full.size(), 61u);
  EXPECT_EQ(full[0], 'M');
  // No space in any encoded line shows that zero is always written as a backquote.
  for (const std::string& line : UUEncodeLines(AllByteValues())) {
    EXPECT_EQ(line.find(' '), std::string::npos) << line;
  }
}

TEST(UUTest, LongInputIsSplitIntoLinesAndRoundTrips) {
  const std::string text = AllByteValues() + "tail";
  const std::vector<std::string> lines = UUEncodeLines(text);
  ASSERT_EQ(lines.size(), 6u);  // 260 bytes: five full lines and one of 35
  std::string back;
  for (const std::string& line : lines) back += UUDecodeLine(line);
  EXPECT_EQ(back, text);
  EXPECT_TRUE(UUEncodeLines("").empty());
  EXPECT_THROW(UUEncodeLine(std::string(46, 'a')), std::length_error);
}

TEST(UUTest, DecoderAcceptsOtherEncodersAndRefusesDamage) {
  EXPECT_EQ(UUDecodeLine("#0V%T\r\n"), "Cat");
  // '!' announces one byte, and the four spaces are four zero values.
  EXPECT_EQ(UUDecodeLine("!    "), std::string(1, '\0'));  // spaces for zero
  // The double quote announces two bytes, so the third byte of the group, 't', is dropped.
  EXPECT_EQ(UUDecodeLine("\"0V%T"), "Ca");                 // data past the length ignored

  struct Case {
    const char* name;
    std::string line;
  };
  // '~' lies above '`'; "#0V%" announces three bytes but has only four of the five characters
  // needed; 'v' lies above '`'.
  const Case damaged[] = {
      {"empty", ""},
      {"length outside the alphabet", "~0V%T"},
      {"shorter than announced", "#0V%"},
      {"character outside the alphabet", "#0v%T"},
  };
  for (const Case& c : damaged) {
    EXPECT_THROW(UUDecodeLine(c.line), EUUDecodeError) << c.name;
  }
}

}  // namespace
}  // namespace kx::codec
