/*
 * Splits and rewrites "/"-delimited paths purely as text, without touching the file system.
 * ExtractFileExt and ChangeFileExt share ExtensionDot, which counts a dot only when it lies in the
 * last name, so a dot in a directory name never starts an extension.
 */
#include "platform/os/paths.h"

namespace kx {

namespace {
// Position of the extension's dot in the last name of path, or npos.
size_t ExtensionDot(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  const size_t slash = path.rfind(kPathDelimiter);
  if (dot == std::u16string_view::npos) return dot;
  // For "/db.d/Recept" the last dot is at 3 and the last slash at 5, so the path has no extension.
  if (slash != std::u16string_view::npos && dot < slash) return std::u16string_view::npos;
  return dot;
}
}  // namespace

std::u16string IncludeTrailingDelimiter(std::u16string_view path) {
  std::u16string out(path);
  // An empty path becomes "/".
  if (out.empty() || out.back() != kPathDelimiter) out += kPathDelimiter;
  return out;
}

std::u16string ExcludeTrailingDelimiter(std::u16string_view path) {
  std::u16string out(path);
  // The size check keeps the root "/" intact.
  if (out.size() > 1 && out.back() == kPathDelimiter) out.pop_back();
  return out;
}

std::u16string ExtractFileName(std::u16string_view path) {
  const size_t slash = path.rfind(kPathDelimiter);
  // A path ending in "/" yields an empty name.
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string ExtractFilePath(std::u16string_view path) {
  const size_t slash = path.rfind(kPathDelimiter);
  return slash == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(path.substr(0, slash + 1));
}

std::u16string ExtractFileExt(std::u16string_view path) {
  const size_t dot = ExtensionDot(path);
  return dot == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(dot));
}

std::u16string ChangeFileExt(std::u16string_view path, std::u16string_view extension) {
  const size_t dot = ExtensionDot(path);
  std::u16string out(dot == std::u16string_view::npos ? path : path.substr(0, dot));
  return out.append(extension);
}

}  // namespace kx
