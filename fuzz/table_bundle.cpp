/*
 * Converts between a table bundle and its byte string. PackBundle writes the options byte, then
 * each file's length byte, name, little-endian size and content, and ends with a zero byte.
 * UnpackBundle reads the same layout back, cutting each name and content to the bytes left in the
 * input.
 */
#include "fuzz/table_bundle.h"

#include <algorithm>
#include <string_view>

#include "storage/fs/byte_order.h"

namespace kx::fuzz {
namespace {

bool IsPlainFileName(std::string_view name) {
  // "." and ".." consist only of allowed characters, so they must be rejected here first.
  if (name.empty() || name == "." || name == "..") return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_!$~.-").find(c) != std::string_view::npos;
  });
}

}  // namespace

std::vector<uint8_t> PackBundle(const TTableBundle& bundle) {
  std::vector<uint8_t> bytes = {bundle.Options};
  for (const TBundleFile& file : bundle.Files) {
    bytes.push_back(static_cast<uint8_t>(file.Name.size()));
    bytes.insert(bytes.end(), file.Name.begin(), file.Name.end());
    uint8_t size[4];
    vdb::StoreLE32(size, static_cast<uint32_t>(file.Content.size()));
    bytes.insert(bytes.end(), size, size + 4);
    bytes.insert(bytes.end(), file.Content.begin(), file.Content.end());
  }
  bytes.push_back(0);
  return bytes;
}

TTableBundle UnpackBundle(const uint8_t* data, size_t size) {
  TTableBundle bundle;
  if (size == 0) return bundle;
  bundle.Options = data[0];
  size_t pos = 1;
  while (pos < size && data[pos] != 0) {
    // With size 10, pos 8 and a length byte of 5, only one name byte remains, so nameLength is 1.
    const size_t nameLength = std::min<size_t>(data[pos], size - pos - 1);
    std::string name(reinterpret_cast<const char*>(data + pos + 1), nameLength);
    pos += 1 + nameLength;
    uint8_t sizeBytes[4] = {};
    // Size bytes past the end stay zero, so a cut size reads as a smaller value.
    std::copy(data + pos, data + std::min(pos + 4, size), sizeBytes);
    pos = std::min(pos + 4, size);
    // pos is kept at or below size, so size - pos cannot wrap.
    const size_t length = std::min<size_t>(vdb::LoadLE32(sizeBytes), size - pos);
    std::vector<uint8_t> content(data + pos, data + pos + length);
    pos += length;
    const bool taken = std::ranges::any_of(
        bundle.Files, [&](const TBundleFile& file) { return file.Name == name; });
    // A dropped entry's bytes are still consumed, so reading goes on with the next entry.
    if (IsPlainFileName(name) && !taken) bundle.Files.push_back({name, std::move(content)});
  }
  return bundle;
}

}  // namespace kx::fuzz
