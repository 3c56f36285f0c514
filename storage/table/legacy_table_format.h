#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/table/table_description.h"

namespace kx::locale {
class TCodePage;
}

namespace vdb {

class TkvCryptor;
class TVdbFieldReader;

// The table file of levels 2 to 4: magic and level word at 0, then one unpadded stream up
// to the first record, whose records follow at once. Its text is 8-bit in the table's code
// page unless marked wide; "short string of n" is a length byte and exactly n bytes,
// "counted" a 16-bit length and the bytes.
//
//   language code          short string of 3 (levels 3 and 4), kept as the collation name
//   record count           signed 32-bit, at 6 (level 2) or 10 (levels 3 and 4)
//   record size            16-bit
//   column count           16-bit, bit 15 ignored, 1 to 1000
//   capacity               signed 32-bit, level 4 only (levels 2 and 3 read 10000000)
//   index-name area        see index_name_area.h
//   column descriptors     46 bytes (level 2), 54 bytes (level 3) or variable (level 4)
//   password field         short string of 10, scrambled with 8-bit characters
//   check string           level 4: 40 wide letters, unit 7 the record size and unit 31
//                          the column count, its 80 bytes encrypted as one block
//   enum value names       short strings of 20, per Enum column and value
//   calculations           levels 2 and 3: a short string of 255 per column with option
//                          bit 0; level 4: a count, then column number and wide source
//   ranges                 16 kept bytes per column with option bit 1
//   keys, checks, foreign  level 4 only
//   keys
//   record-id indication   with a RecordId column: 50-byte index vector, next record id
//
// Reading decisions:
//  - Columns of the old types 14 and 15 are not returned; their bytes are kept as the
//    next column's SkippedBytesBefore (or the description's SkippedTrailingBytes), and
//    writing stores them again as unnamed type-14 columns.
//  - An old option nibble (levels 2 and 3, and level-4 options without bit 7) keeps bits
//    0 to 2; its bit 3 becomes bit 6 for RecordId and Link columns, and otherwise the
//    nullable bit (with the null-byte bit where the type has a null byte) when the type may
//    be nullable at the level.
//  - The maximum length of String and WideString columns, which these levels do not store,
//    is derived from the column size; a calculation is in the procedural dialect.
//  - The collation name is the language code as stored (level 2: empty).

// The position of the record count and of the index-name area at a level (2 to 4).
int64_t LegacyRecordCountPosition(int level);
int64_t LegacyIndexNamePosition(int level);

// The capacity that levels 2 and 3 report.
constexpr int32_t kLegacyCapacity = 10000000;

// What the stream holds besides the description.
struct TVdbLegacyHeader {
  int32_t RecordCount = 0;
  int32_t NextRecordId = 0;
  int64_t RecordsStart = 0;  // the position after the stream
};

// Reads the stream of a level `level` file from offset 6 (reader positioned there; its
// limit is the file's end). Decides the encryption method from the password field, sets
// it on the cryptor and initialises it. Skips the index-name area (read separately).
// Raises EVdbEngine: 134 for a field past the end of the file, a column count outside
// 1 to 1000, a capacity, record size or record count that is not sound, or descriptors
// that do not add up to the record size; 38 when the cryptor cannot be initialised, the
// password does not match the cryptor's key, or (level 4) the check string disagrees.
TVdbTableDescription ReadLegacyTable(int level, TVdbFieldReader& reader, TkvCryptor& cryptor,
                                     const kx::locale::TCodePage& codePage,
                                     TVdbLegacyHeader& header);

// The whole stream of a new file from offset 0. The cryptor must be initialised. Raises
// EVdbEngine: 59, 143, 49, 117 as for the newer levels, and 117 for what these levels cannot
// hold (types above 15 or sizes above 256 at level 2, default values below level 4,
// constraints below level 4, more than 15 enumeration values or names above 20 bytes, a
// language code above 3 bytes), 173 for a column name too long for its descriptor, 75 for
// a calculation above 255 bytes below level 4, and 186 when the password field would be
// empty for classic encryption.
std::vector<uint8_t> WriteLegacyTable(int level, const TVdbTableDescription& description,
                                      const TkvCryptor& cryptor,
                                      const std::vector<std::u16string>& indexNames,
                                      int32_t recordCount, int32_t nextRecordId,
                                      const kx::locale::TCodePage& codePage,
                                      std::u16string_view tableName);

}  // namespace vdb
