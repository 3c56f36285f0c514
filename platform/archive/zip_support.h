#pragma once

#include <string>
#include <string_view>

#include "platform/archive/zip_error.h"

struct zip;

// Helpers shared by the archive reader and writer; not part of the folder's interface.
namespace kx::archive {

// The library's text for an error code.
std::u16string LibraryErrorText(int code);
// The library's text for the last error of an open archive.
std::u16string ArchiveErrorText(zip* archive);

// Raises EZipError with the message "<what> <path>: <reason>" (without ": <reason>" when
// there is no reason).
[[noreturn]] void ThrowZipError(TZipErrorKind kind, std::u16string_view what,
                                std::u16string_view path, std::u16string_view reason);

}  // namespace kx::archive
