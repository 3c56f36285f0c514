#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace kx {

// One argument of Format: a whole number, a floating-point number or a text. It only
// refers to a text it is given, which lives until the end of the Format call.
class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kFloat, kText };

  template <typename T>
  requires std::is_integral_v<T> FormatArg(T value)  // NOLINT(google-explicit-constructor)
      : FKind(std::is_signed_v<T> ? Kind::kSigned : Kind::kUnsigned),
        FInteger(static_cast<uint64_t>(value)) {}
  FormatArg(double value) : FKind(Kind::kFloat), FFloat(value) {}             // NOLINT
  FormatArg(std::u16string_view text) : FKind(Kind::kText), FText(text) {}    // NOLINT
  FormatArg(const std::u16string& text) : FKind(Kind::kText), FText(text) {}  // NOLINT
  FormatArg(const char16_t* text) : FKind(Kind::kText), FText(text) {}        // NOLINT

  Kind GetKind() const { return FKind; }
  int64_t Signed() const { return static_cast<int64_t>(FInteger); }
  uint64_t Unsigned() const { return FInteger; }
  double Float() const { return FFloat; }
  std::u16string_view Text() const { return FText; }

 private:
  Kind FKind;
  uint64_t FInteger = 0;
  double FFloat = 0;
  std::u16string_view FText;
};

// printf-style formatting of the engine's and the program's messages.
// Understands %s %d %i %u %x %X %f %e %g %c and %%, with the flags "-", "0", "+", " ",
// a width and a precision ("%.3d" pads a number to three digits, "%.10s" cuts a text).
// A number given for %s is written in decimal and a text given for %d is inserted as it
// is; a placeholder without an argument stays in the result unchanged. Never throws.
std::u16string Format(std::u16string_view format, std::initializer_list<FormatArg> args = {});

}  // namespace kx
