/*
 * Validates column, table and index names against the table level. At every level, each character
 * code must lie between 32 and 255. Below level 4, names must also start with a letter and use
 * only the legacy alphabet. Table names reuse the column check after an optional tilde, and index
 * names also reject the reserved prefixes with error 176.
 */
#include "engine/definitions/identifiers.h"

#include "platform/os/text.h"

namespace vdb {

namespace {

bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Ä Ö Ü ä ö ü ß
bool IsUmlaut(char16_t c) {
  return c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC || c == 0xDF;
}

bool IsLegacyNameChar(char16_t c) {
  return IsAsciiLetter(c) || IsUmlaut(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' ||
         c == u'@';
}

bool StartsWithAscii(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && kx::SameTextAscii(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool VdbIsValidColumnName(std::u16string_view name, int16_t level) {
  if (name.empty() || name.size() > kVdbMaxIdentifierLength) return false;
  for (char16_t c : name) {
    // Applies at every level, so a character above 255 is refused even from level 4.
    if (c < 32 || c > 255) return false;
  }
  if (level >= 4) return true;
  if (!IsAsciiLetter(name[0]) && !IsUmlaut(name[0])) return false;
  for (char16_t c : name.substr(1)) {
    if (!IsLegacyNameChar(c)) return false;
  }
  return true;
}

bool VdbIsValidTableName(std::u16string_view name, int16_t level) {
  // From level 4 the table name is not checked at all, not even for length.
  if (level >= 4) return true;
  // Strips one tilde only, so "~~A" still fails below level 4.
  if (!name.empty() && name.front() == u'~') name.remove_prefix(1);
  return VdbIsValidColumnName(name, level);
}

int VdbCheckUserIndexName(std::u16string_view name, int16_t level, TVdbErrorSink& errors) {
  if (!VdbIsValidColumnName(name, level) || StartsWithAscii(name, u"sys") ||
      StartsWithAscii(name, u"tmpIdx")) {
    return VdbReportError(errors, 176, {name});
  }
  return 0;
}

}  // namespace vdb
