#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdb {

// The names of every file of a table. Other programs that share a database directory
// find a table's files by these names, so they are part of the stored format.
//
// `level` is the table's format generation, 1 to 6: level 6 uses the ".vdb?" names,
// levels 4 and 5 the older ones, and levels 1 to 3 the oldest index naming.
// `dir` is the directory of the table file with its trailing delimiter ("" for none),
// `table` the table's base name (TableBaseName).

constexpr int kCurrentTableLevel = 6;

// The kinds of index a name can denote.
enum TVdbIndexKind : uint8_t {
  tikUnknown = 0,
  tikUser = 1,
  tikTemporary = 2,
  tikAdl = 3,  // maintained by the engine: record id, id and link column indexes
  tikConstraint = 4,
};

// The file name without directory and without ".dat" or ".vdbt" (compared regardless of
// letter case); any other extension stays part of the base name.
std::u16string TableBaseName(std::u16string_view fileName);

// The extension a new table name without one gets: ".vdbt" at level 6 and above,
// ".rel" for a relation table below that, ".dat" otherwise.
std::u16string DefaultTableExtension(int level, bool isRelationTable);

std::u16string TableFileName(std::u16string_view dir, std::u16string_view table, int level);
// The table that holds a link or relation column's relation.
std::u16string RelationTableFileName(std::u16string_view dir, std::u16string_view table,
                                     std::u16string_view column, int level);
// The file of a user or system index.
std::u16string IndexFileName(std::u16string_view dir, std::u16string_view table,
                             std::u16string_view index, int level);
// "" at levels 1 to 3, which have no full-text indexes.
std::u16string FullTextIndexFileName(std::u16string_view dir, std::u16string_view table,
                                     std::u16string_view index, int level);

// The memo, blob, lock, record-move and redo files lie beside the table file and carry
// its name with another extension. Relation tables below level 6 have their own lock,
// move and redo extensions.
std::u16string MemoFileName(std::u16string_view tableFileName, int level);
std::u16string BlobFileName(std::u16string_view tableFileName, int level);
std::u16string LockFileName(std::u16string_view tableFileName, int level, bool isRelationTable);
std::u16string MoveFileName(std::u16string_view tableFileName, int level, bool isRelationTable);
std::u16string RedoFileName(std::u16string_view tableFileName, int level, bool isRelationTable);
// The commit journal through which a table writes each change to all of its files at once,
// named by the table file's extension: ".vdbj" beside a level-6 table, ".rjn" beside an
// older relation table (".rel"), ".jrn" beside any other.
std::u16string JournalFileName(std::u16string_view tableFileName);

// The base that the lock, move and redo names are made from: the table's physical
// directory and name, or, in a single-file database, the directory, the database file's
// name without extension, "!" and the table.
std::u16string LockFileBase(std::u16string_view physicalDir, std::u16string_view table,
                            std::u16string_view singleFileDatabase = {});

// System index names at levels 4 and above.
inline constexpr std::u16string_view kSysIndexRecordId = u"sys_Inr";
inline constexpr std::u16string_view kSysIndexId = u"sys_Id";
inline constexpr std::u16string_view kSysIndexPrimary = u"sys_Primary";
inline constexpr std::u16string_view kSysUniquePrefix = u"sys_Unique";
inline constexpr std::u16string_view kSysForeignKeyPrefix = u"sys_FK";
// "sys_In1" to "sys_In9", the index of link column n.
std::u16string SysLinkIndexName(int n);

// The same roles at levels 1 to 3 are files named after the first 40 characters of the
// table's full name, with these extensions (".in1" to ".in9" for link columns).
inline constexpr std::u16string_view kLegacyRecordIdIndexExt = u".inr";
inline constexpr std::u16string_view kLegacyIdIndexExt = u".id";
std::u16string LegacySystemIndexFileName(std::u16string_view tableFullName,
                                         std::u16string_view extension);
std::u16string LegacyLinkIndexExt(int n);

// What kind of index a name denotes at a level.
TVdbIndexKind GetIndexKind(std::u16string_view indexName, int level);

// The name of temporary index `number`: "tmp%.3d" at levels 4 and above, the table's
// file name and ".$%.2d" below.
std::u16string TemporaryIndexName(int number, int level, std::u16string_view tableFileName);

}  // namespace vdb
