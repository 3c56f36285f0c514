#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kx::sqlshell {

// What a value is, as the output modes and the SQL literals of .dump tell values apart.
enum TCellKind : uint8_t {
  ckNull,
  ckText,  // texts, memos, enumeration names, GUIDs
  ckNumber,
  ckBoolean,
  ckDate,
  ckTime,
  ckTimeStamp,
  ckBlob,
};

// One value of a result row in the shell's text form (UTF-8): numbers in the C locale
// (integers without a fraction, floats in the shortest form that reads back to the same
// value), "true"/"false", dates "2026-12-14", times "14:30:00" and time stamps
// "2026-12-14T14:30:00" (".250" only for milliseconds other than zero), blobs in lower-case
// hex, texts whole.
struct TCell {
  TCellKind Kind = ckNull;
  std::string Text;

  friend bool operator==(const TCell&, const TCell&) = default;
};

// A result column: its name as the engine gives it, and whether its values are numbers.
struct TResultColumn {
  std::string Name;
  bool Numeric = false;
};

TCell IntegerCell(int64_t value);
TCell FloatCell(double value);
TCell BooleanCell(bool value);
// A packed date (year * 512 + month * 32 + day).
TCell DateCell(int32_t packedDate);
TCell TimeCell(int64_t milliseconds);
TCell TimeStampCell(int32_t packedDate, int64_t milliseconds);
TCell BlobCell(std::span<const uint8_t> bytes);
TCell TextCell(std::u16string_view text);

// The bytes of a hex text (either letter case); false for anything else.
bool ParseHex(std::string_view text, std::vector<uint8_t>& bytes);

}  // namespace kx::sqlshell
