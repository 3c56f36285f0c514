#pragma once

// The input of a target that opens a whole table: the table's files (table file, index
// files, memo and blob files, a journal) and an options byte, packed into one byte string.
//
// Layout: the options byte, then one entry per file: a length byte n (0 ends the list), n
// bytes of the file's name, a 32-bit little-endian size s and s bytes of content. A name or
// content that runs past the input is cut to what is there. The first file is the table
// file; the others are found by the table through their names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::fuzz {

struct TBundleFile {
  std::string Name;
  std::vector<uint8_t> Content;
};

struct TTableBundle {
  uint8_t Options = 0;
  std::vector<TBundleFile> Files;
};

std::vector<uint8_t> PackBundle(const TTableBundle& bundle);

// Unpacks an input; names that could lead out of a directory or are not plain file names
// (empty, "." or "..", a character other than letters, digits and "_!$~.-") are dropped
// with their file, and so is a second file of a name already taken.
TTableBundle UnpackBundle(const uint8_t* data, size_t size);

}  // namespace kx::fuzz
