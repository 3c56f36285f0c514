/*
 * Chooses the record store for a table's data file and constructs the matching closed TVdbDataFile
 * subclass. For a new table the choice rests on the level, the first column and the record size.
 * For an existing file it rests on the first 32-bit word, which ReadDataFileKind reads through a
 * temporary client storage that it opens and closes itself before the data file object exists. The
 * caller then calls Open or NewFile on the object it gets.
 */
#include "storage/table/data_file_kind.h"

#include "platform/os/text.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/pages/page_site.h"
#include "storage/table/bplus_data_file.h"
#include "storage/table/heap_data_file.h"

namespace vdb {

namespace {
constexpr int kBPlusFirstLevel = 6;
constexpr int32_t kBPlusMaxRecordSize = 16384;
constexpr std::u16string_view kBPlusFirstColumnName = u"_XXX";
}  // namespace

TVdbDataFileKind DataFileKindForNewTable(int level, const TVdbTableDescription& description) {
  // A table with no columns, or one below level 6, always gets the heap file.
  if (level < kBPlusFirstLevel || description.Columns.empty()) return dfkHeap;
  const TVdbStoredColumn& first = description.Columns.front();
  // All three tests must hold. For example, a level 6 table whose first RecordId column has a
  // different name stays a heap file.
  const bool bPlus = first.ColumnType == sctRecordId &&
                     description.RecordSize() <= kBPlusMaxRecordSize &&
                     kx::SameTextAscii(first.Name, kBPlusFirstColumnName);
  return bPlus ? dfkBPlus : dfkHeap;
}

TVdbDataFileKind DataFileKindOfFirstWord(uint32_t firstWord) {
  return firstWord == kBPlusDataFileMagic ? dfkBPlus : dfkHeap;
}

int32_t ReadDataFileKind(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                         std::u16string_view fileName, bool exclusive, TVdbDataFileKind& kind) {
  // This storage has no cryptor, so the first word is read as stored.
  TVdbClientStorage storage(pageManager, fileSystem, clientHdl, nullptr);
  try {
    storage.Open(fileName, true, exclusive);
  } catch (const EVdbPMStorageNotFound&) {
    // These results mirror the negated not-found and cannot-open codes of the data file.
    return -37;
  } catch (const std::exception&) {
    return -1;
  }
  int32_t result = 0;
  try {
    const std::unique_ptr<TVdbStoragePageSite> page = storage.CreatePageSite();
    uint32_t firstWord = 0;
    // An empty storage leaves firstWord at 0, which selects the heap file.
    if (storage.PageCount() > 0) {
      page->LoadPage(0);
      firstWord = static_cast<uint32_t>(page->ReadInt32(0));
    }
    kind = DataFileKindOfFirstWord(firstWord);
  } catch (const std::exception&) {
    result = -2;
  }
  // The storage is closed after a read failure as well, so the file is released before any data
  // file object opens it.
  storage.Close();
  return result;
}

std::unique_ptr<TVdbDataFile> MakeDataFile(TVdbDataFileKind kind, TVdbPageManager& pageManager,
                                           TkvFileSystem& fileSystem, int64_t clientHdl,
                                           std::u16string fileName) {
  if (kind == dfkBPlus) {
    return std::make_unique<TVdbBPlusDataFile>(pageManager, fileSystem, clientHdl,
                                               std::move(fileName));
  }
  return std::make_unique<TVdbHeapDataFile>(pageManager, fileSystem, clientHdl,
                                            std::move(fileName));
}

std::unique_ptr<TVdbDataFile> MakeDataFileForNewTable(int level,
                                                      const TVdbTableDescription& description,
                                                      TVdbPageManager& pageManager,
                                                      TkvFileSystem& fileSystem, int64_t clientHdl,
                                                      std::u16string fileName) {
  return MakeDataFile(DataFileKindForNewTable(level, description), pageManager, fileSystem,
                      clientHdl, std::move(fileName));
}

int32_t MakeDataFileForExistingFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                                    int64_t clientHdl, const std::u16string& fileName,
                                    bool exclusive, std::unique_ptr<TVdbDataFile>& file) {
  TVdbDataFileKind kind = dfkHeap;
  const int32_t result =
      ReadDataFileKind(pageManager, fileSystem, clientHdl, fileName, exclusive, kind);
  if (result < 0) return result;
  // `file` is replaced only after the kind was read; on any error above it is left untouched.
  file = MakeDataFile(kind, pageManager, fileSystem, clientHdl, fileName);
  return 0;
}

}  // namespace vdb
