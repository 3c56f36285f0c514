#pragma once

#include <string>
#include <string_view>

namespace kx {

// Path text with "/" as the delimiter.
constexpr char16_t kPathDelimiter = u'/';

std::u16string IncludeTrailingDelimiter(std::u16string_view path);
// Drops one trailing delimiter, except from the root "/".
std::u16string ExcludeTrailingDelimiter(std::u16string_view path);
// The name after the last delimiter.
std::u16string ExtractFileName(std::u16string_view path);
// The directory part with its trailing delimiter ("" for a bare name).
std::u16string ExtractFilePath(std::u16string_view path);
// The extension of the name with its dot ("" when the name has none).
std::u16string ExtractFileExt(std::u16string_view path);
// The path with its extension replaced (or added, when it has none).
std::u16string ChangeFileExt(std::u16string_view path, std::u16string_view extension);

}  // namespace kx
