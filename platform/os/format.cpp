/*
 * Expands printf-style placeholders in UTF-16 text using typed arguments. Format copies plain
 * text, turns "%%" into "%", and hands each other "%" to ParseSpec. When a placeholder parses and
 * an argument is left, Render picks the output by the argument's kind; otherwise the text is
 * copied back unchanged. Numbers are printed by rebuilding a narrow printf specification for
 * snprintf and widening each resulting byte to a char16_t, while texts are cut and padded directly
 * by PadText.
 */
#include "platform/os/format.h"

#include <cstdio>
#include <string>

namespace kx {

namespace {

// Width and precision stay -1 when the placeholder does not give them, and NarrowSpec then leaves
// them out.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conversion = 0;
};

bool IsFlag(char16_t c) {
  return c == u'-' || c == u'0' || c == u'+' || c == u' ' || c == u'#';
}
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

int ReadNumber(std::u16string_view text, size_t& pos) {
  int value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    // Digits beyond 100000 are still consumed but no longer added, which caps width and precision
    // and keeps value from overflowing.
    if (value < 100000) value = value * 10 + (text[pos] - u'0');
    ++pos;
  }
  return value;
}

// Parses the placeholder starting after '%'; false when it is not one we know.
bool ParseSpec(std::u16string_view text, size_t& pos, Spec& spec) {
  while (pos < text.size() && IsFlag(text[pos])) spec.flags += static_cast<char>(text[pos++]);
  if (pos < text.size() && IsDigit(text[pos])) spec.width = ReadNumber(text, pos);
  if (pos < text.size() && text[pos] == u'.') {
    ++pos;
    spec.precision = ReadNumber(text, pos);
  }
  if (pos >= text.size()) return false;
  const char16_t c = text[pos];
  // No length modifier is accepted, so "%ld" fails here at the 'l'.
  if (std::u16string_view(u"sdiuxXfeEgGc").find(c) == std::u16string_view::npos) return false;
  spec.conversion = static_cast<char>(c);
  ++pos;
  return true;
}

std::string NarrowSpec(const Spec& spec, const char* length, char conversion) {
  std::string out = "%" + spec.flags;
  if (spec.width >= 0) out += std::to_string(spec.width);
  if (spec.precision >= 0) out += "." + std::to_string(spec.precision);
  return out + length + conversion;
}

template <typename T>
std::u16string PrintNumber(const std::string& narrow, T value) {
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, narrow.c_str(), value);
  std::u16string out;
  // snprintf returns the length it would have written, so the copy stops at the buffer's last
  // usable byte. A negative result copies nothing.
  for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i) {
    out += static_cast<char16_t>(static_cast<unsigned char>(buffer[i]));
  }
  return out;
}

std::u16string PadText(std::u16string text, const Spec& spec) {
  // Precision cuts the text: "%.2s" of "abc" gives "ab".
  if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
    text.resize(spec.precision);
  }
  if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width)) {
    const std::u16string fill(spec.width - text.size(), u' ');
    // Only the '-' flag pads on the right. Text is always padded with spaces, whatever the '0'
    // flag says.
    text = spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
  }
  return text;
}

std::u16string RenderInteger(const Spec& spec, int64_t value, bool isSigned) {
  const char c = spec.conversion;
  if (c == 'f' || c == 'e' || c == 'E' || c == 'g' || c == 'G') {
    return PrintNumber(NarrowSpec(spec, "", c), static_cast<double>(value));
  }
  // %c of a number emits one code unit holding the value's low 16 bits.
  if (c == 'c') return PadText(std::u16string(1, static_cast<char16_t>(value)), spec);
  if (c == 's')
    return RenderInteger(Spec{spec.flags, spec.width, -1, isSigned ? 'd' : 'u'}, value, isSigned);
  if (isSigned && (c == 'd' || c == 'i')) {
    return PrintNumber(NarrowSpec(spec, "ll", 'd'), static_cast<long long>(value));
  }
  // An unsigned argument under %d or %i prints with %llu, so a value of 2^63 or more never shows
  // as negative.
  const char conversion = (c == 'd' || c == 'i') ? 'u' : c;
  return PrintNumber(NarrowSpec(spec, "ll", conversion),
                     static_cast<unsigned long long>(static_cast<uint64_t>(value)));
}

std::u16string Render(const Spec& spec, const FormatArg& arg) {
  switch (arg.GetKind()) {
    case FormatArg::Kind::kText:
      return PadText(std::u16string(arg.Text()), spec);
    case FormatArg::Kind::kFloat: {
      const char c = spec.conversion;
      const bool floating = c == 'f' || c == 'e' || c == 'E' || c == 'g' || c == 'G';
      // A float under an integer or text conversion prints with %g.
      return PrintNumber(NarrowSpec(spec, "", floating ? c : 'g'), arg.Float());
    }
    case FormatArg::Kind::kUnsigned:
      // Signed() only reinterprets the stored bits, and RenderInteger turns them back into
      // uint64_t, so no unsigned value is lost.
      return RenderInteger(spec, arg.Signed(), false);
    case FormatArg::Kind::kSigned:
      break;
  }
  return RenderInteger(spec, arg.Signed(), true);
}

}  // namespace

std::u16string Format(std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string out;
  out.reserve(format.size() + 16 * args.size());
  auto next = args.begin();
  size_t pos = 0;
  while (pos < format.size()) {
    const char16_t c = format[pos];
    if (c != u'%') {
      out += c;
      ++pos;
      continue;
    }
    // "%%" is checked before parsing, so it never takes an argument. A lone '%' at the end fails
    // to parse and is copied as written.
    if (pos + 1 < format.size() && format[pos + 1] == u'%') {
      out += u'%';
      pos += 2;
      continue;
    }
    const size_t start = pos++;
    Spec spec;
    // On failure the text from '%' up to where parsing stopped is copied and no argument is used.
    // For "%q%d" with 1, parsing stops at 'q', so "%" is copied, then 'q' as plain text, and "%d"
    // takes the 1.
    if (!ParseSpec(format, pos, spec) || next == args.end()) {
      out.append(format.substr(start, pos - start));
      continue;
    }
    out += Render(spec, *next++);
  }
  return out;
}

}  // namespace kx
