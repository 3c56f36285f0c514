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

// The table description of levels 5 and 6 as bytes, before padding and encryption:
//   check string     word-prefixed wide string of 40 letters a-z with "v", "d", "b" at
//                    indexes 7, 24 and 37
//   password field   word-prefixed: the scrambled password, padded with zero units to 40
//                    (16-bit units at level 6; at level 5 each unit holds one scrambled
//                    byte of the password in the table's code page)
//   collation        word-prefixed
//   capacity         signed 32-bit, then 32 reserved bits
//   record size      16-bit, then 16 reserved bits
//   record-id index  word-prefixed specification; when not empty, one byte UniqueIdInfo
//   user types       level 6 only: 16-bit count, then name, type code, super type code
//   columns          16-bit count (1 to 1000), then one descriptor per column: type code
//                    (8-bit), name, options (32-bit), size (16-bit), calculation ("@" in
//                    front of one in the query dialect), and by type: collation and
//                    maximum length (String, WideString), scale (Float), collation (Memo,
//                    WideMemo), value names joined by code 10 (Enum), linked table (Link,
//                    Relation), precision (Time)
//   candidate keys   16-bit count, then primary flag (8-bit), name, column list
//   checks           16-bit count, then name, condition, an empty string
//   foreign keys     16-bit count, then name, child columns, parent table, parent
//                    columns, update action (8-bit), delete action (8-bit)
// All strings are word-prefixed wide strings.

constexpr int kCheckStringLength = 40;
constexpr int kMaxColumnCount = 1000;

// 40 random letters a to z with "v", "d" and "b" at indexes 7, 24 and 37.
std::u16string NewCheckString();
bool IsValidCheckString(std::u16string_view text);

// The description bytes for a table of `level` (5 or 6) whose cryptor reports `password`.
// tableName names the table in errors. Raises EVdbEngine when the description cannot be
// stored: 59 for a column count outside 1 to 1000 or a record size above 65535, 143 for a
// record size of 0, 49 for a capacity below 1 or a text or list too long for its count,
// 64 for a record-id index without a RecordId column, 117 for user types at level 5 and
// for skipped old columns (which only levels 2 to 4 hold).
std::vector<uint8_t> EncodeTableDescription(int level, const TVdbTableDescription& description,
                                            std::u16string_view password,
                                            const kx::locale::TCodePage& codePage,
                                            std::u16string_view tableName);

// Parses `size` decrypted description bytes of a table of `level` (5 or 6), never
// reading past them. Raises EVdbEngine(38) when the check string is damaged or the
// password field does not hold `password`, both found before any column is read, and
// EVdbEngine(134) when a field runs past the end, the column count lies outside 1 to
// 1000, the capacity or record size is not positive, the record size differs from the
// sum of the column sizes, or a record-id index is named without a RecordId column.
// A Link column's linked table "@" reads back as tableName. A calculation reads back
// without its "@"; an empty one reads back as in the query dialect.
TVdbTableDescription DecodeTableDescription(int level, const uint8_t* data, size_t size,
                                            std::u16string_view password,
                                            const kx::locale::TCodePage& codePage,
                                            std::u16string_view tableName);

// The byte offset of the first RecordId column in a record, or -1 when there is none.
int64_t RecordIdPosition(const TVdbTableDescription& description);

}  // namespace vdb
