#pragma once

#include <string>

struct zip;

// Helpers shared by the archive reader and writer; not part of the folder's interface.
namespace kx::archive {

// The library's text for an error code.
std::u16string LibraryErrorText(int code);
// The library's text for the last error of an open archive.
std::u16string ArchiveErrorText(zip* archive);

}  // namespace kx::archive
