/*
 * Decides whether a name is one plain file name: not empty, not "." or "..", without separators,
 * colons or control characters.
 */
#include "platform/archive/zip_error.h"

namespace kx::archive {

bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (const char16_t c : name) {
    if (c < u' ' || c == u'\x7F' || c == u'/' || c == u'\\' || c == u':') return false;
  }
  return true;
}

}  // namespace kx::archive
