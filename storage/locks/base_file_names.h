#pragma once

#include <string>
#include <string_view>

#include "storage/fs/table_file_names.h"

namespace vdb {

// The lock, record-move and redo files are named from a base: the table's physical
// directory and name without extension (LockFileBase). The naming helpers take a table
// file name and replace its extension, so the base gets a stand-in extension first; a dot
// inside the table name is then never taken for one.
inline std::u16string TableFileOfBase(std::u16string_view baseFileName) {
  return std::u16string(baseFileName) + u".vdbt";
}

inline std::u16string LockFileNameOfBase(std::u16string_view baseFileName, int level,
                                         bool isRelationTable) {
  return LockFileName(TableFileOfBase(baseFileName), level, isRelationTable);
}

inline std::u16string MoveFileNameOfBase(std::u16string_view baseFileName, int level,
                                         bool isRelationTable) {
  return MoveFileName(TableFileOfBase(baseFileName), level, isRelationTable);
}

inline std::u16string RedoFileNameOfBase(std::u16string_view baseFileName, int level,
                                         bool isRelationTable) {
  return RedoFileName(TableFileOfBase(baseFileName), level, isRelationTable);
}

}  // namespace vdb
