#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/table/table_description.h"

namespace vdb {

class TVdbDataFile;
class TVdbPageManager;
class TkvFileSystem;

// The first 32-bit value of a table file: a heap table file, or a record store kept in a
// B+-tree.
constexpr uint32_t kHeapDataFileMagic = 0xFF57AA64;
constexpr uint32_t kBPlusDataFileMagic = 0x01315BE2;

// The record store a table's data file uses.
enum TVdbDataFileKind : uint8_t {
  dfkHeap = 0,   // TVdbHeapDataFile: records in a dense array
  dfkBPlus = 1,  // TVdbBPlusDataFile: records in a B+-tree keyed by their record id
};

// The kind a new table gets: the B+-tree store when the level is 6 or more, the first
// column is a RecordId column named "_XXX" (letter case aside) and the record size is at
// most 16384; the heap file otherwise.
TVdbDataFileKind DataFileKindForNewTable(int level, const TVdbTableDescription& description);

// The kind an existing file has, by its first 32-bit value (little-endian): the B+-tree
// magic 01315BE2 means the B+-tree store, anything else the heap file (whose own open
// then checks its magic).
TVdbDataFileKind DataFileKindOfFirstWord(uint32_t firstWord);

// Reads the first 32-bit value of an existing table file through the page manager
// (joining the storage when it is open already; the file is opened read-only, exclusively
// when `exclusive`, and closed again) and answers its kind. A file shorter than 4 bytes
// reads as zeros. Returns 0, -37 when the file does not exist, -1 when it cannot be
// opened (sharing conflict, access denied), or -2 when it cannot be read.
int32_t ReadDataFileKind(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                         std::u16string_view fileName, bool exclusive, TVdbDataFileKind& kind);

// A closed data file object of `kind` for fileName: a TVdbHeapDataFile or a
// TVdbBPlusDataFile.
std::unique_ptr<TVdbDataFile> MakeDataFile(TVdbDataFileKind kind, TVdbPageManager& pageManager,
                                           TkvFileSystem& fileSystem, int64_t clientHdl,
                                           std::u16string fileName);

// The closed data file object a new table of `level` with `description` gets (see
// DataFileKindForNewTable); its NewFile creates the file.
std::unique_ptr<TVdbDataFile> MakeDataFileForNewTable(int level,
                                                      const TVdbTableDescription& description,
                                                      TVdbPageManager& pageManager,
                                                      TkvFileSystem& fileSystem, int64_t clientHdl,
                                                      std::u16string fileName);

// Sets `file` to a closed data file object of the kind the existing file has (see
// ReadDataFileKind); its Open opens the file. Returns 0, or the error of ReadDataFileKind
// with `file` left as it was.
int32_t MakeDataFileForExistingFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                                    int64_t clientHdl, const std::u16string& fileName,
                                    bool exclusive, std::unique_ptr<TVdbDataFile>& file);

}  // namespace vdb
