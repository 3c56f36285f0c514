/*
 * Turns libzip error codes and archive errors into UTF-16 text, and builds and raises the
 * EZipError messages that the reader and the writer share.
 */
#include "platform/archive/zip_support.h"

#include <zip.h>

#include "platform/os/text.h"

namespace kx::archive {

std::u16string LibraryErrorText(int code) {
  zip_error_t error;
  // A zip_error_t is built only to get the text for the code; the text is copied before
  // zip_error_fini releases it.
  zip_error_init_with_code(&error, code);
  std::u16string text = FromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

std::u16string ArchiveErrorText(zip* archive) {
  return FromUtf8(zip_strerror(archive));
}

void ThrowZipError(TZipErrorKind kind, std::u16string_view what, std::u16string_view path,
                   std::u16string_view reason) {
  std::u16string message = std::u16string(what) + u" " + std::u16string(path);
  if (!reason.empty()) message += u": " + std::u16string(reason);
  throw EZipError(kind, std::move(message));
}

}  // namespace kx::archive
