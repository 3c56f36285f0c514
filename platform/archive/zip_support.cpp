#include "platform/archive/zip_support.h"

#include <zip.h>

#include "platform/os/text.h"

namespace kx::archive {

std::u16string LibraryErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::u16string text = FromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

std::u16string ArchiveErrorText(zip* archive) {
  return FromUtf8(zip_strerror(archive));
}

}  // namespace kx::archive
