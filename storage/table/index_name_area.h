#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::locale {
class TCodePage;
}

namespace vdb {

// The index-name area of a table file header: a 16-bit count, then one fixed-size entry
// per name.
//   levels 5 and 6: 4502 bytes; entry i at 2 + 90 × i holds a 16-bit count of UTF-16
//                   code units and the units (at most 44); at most 50 names;
//   levels 2 to 4:  entry i at 2 + 45 × i is a short string of 44 in the table's 8-bit
//                   code page; 15 names in 677 bytes at levels 2 and 3, 50 names in
//                   2252 bytes at level 4.
// Bytes an entry does not use are written as zeros and ignored when read.

constexpr int32_t kIndexNameAreaSize = 4502;
constexpr int kMaxIndexNameLength = 44;

// The area's size at a table level (2 to 6).
int32_t IndexNameAreaSize(int level);
// The number of names the area holds at a table level.
int MaxIndexNames(int level);

// The area's bytes. Raises EVdbEngine 67 ("Number of indexes per table exceeds the
// maximum") for too many names and 176 naming a name longer than an entry holds.
std::vector<uint8_t> EncodeIndexNameArea(int level, const std::vector<std::u16string>& names,
                                         const kx::locale::TCodePage& codePage);

// The names of an area of `size` bytes. Raises EVdbEngine(134) when the count is negative or
// above the level's maximum, or an entry's length exceeds what the entry holds.
std::vector<std::u16string> DecodeIndexNameArea(int level, const uint8_t* area, size_t size,
                                                const kx::locale::TCodePage& codePage);

}  // namespace vdb
