#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "storage/table/data_file.h"

namespace vdb {

class TVdbBPlusTree;

// A table file whose records live in a B+-tree keyed by their record id: the first column is
// a 4-byte RecordId, and a record's number is its id, which never changes. Records are
// visited in id order; a delete leaves no gap to fill (CanDelete).
//
// Page 0 (level 6, little-endian):
//   0     magic 01315BE2
//   4     level, signed 16-bit (6)
//   6     next record id, signed 32-bit
//   10    encryption code (8-bit, as in the heap table file)
//   11    the tree header, 22 bytes (bplus_tree.h)
//   33    index-name area, 4502 bytes (index_name_area.h)
//   4535  description length L, signed 32-bit
//   4539  description (table_description_format.h), L bytes encrypted as one block; it
//         ends at the multiple of 8192 that leaves more than 8192 bytes of zero padding
// The tree's pages follow the description: its first page is the first whole page after
// byte 4539 + L, so no tree page overlaps the description, and the tree's page count covers
// the whole file, which a flush cuts to it.
//
// Tree items are the records as stored: the id (bytes 0-3) stays plain because the tree
// orders by it, and bytes 4 to the record size are encrypted as one block with the table's
// encryption. The pages are 4096 bytes, or the smallest power of two up to 65536 whose tree
// takes a record of the record size.
//
// A failure inside a tree change may leave the tree's pages partly changed; the caller then
// throws the unflushed changes away with Undo, as for any failed record operation.
class TVdbBPlusDataFile final : public TVdbDataFile {
 public:
  static constexpr int64_t kTreeHeaderPosition = 11;
  // The version the tree is asked for its page size with.
  static constexpr int32_t kTreeVersion = 9999;

  TVdbBPlusDataFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                    std::u16string fileName);
  ~TVdbBPlusDataFile() override;

  bool CanDelete() override { return true; }
  // The tree's page count times its page size: the bytes of the header, the description and
  // the tree's pages. The file holds them in whole 8192-byte tiles.
  int64_t StorageSize() override;
  // The tree's item count. Should the tree header be unreadable, the count last known, with
  // the error recorded.
  int32_t RecordCount() override;
  int64_t IndexNamePosition() const override;
  int32_t IndexNameAreaSize() const override;
  // The item count in the tree header.
  int64_t RecordCountPosition() const override;
  int64_t NextRecordIdPosition() const override;

  // Opens the file and fills `description`. Fails, leaving the file closed, with
  // kDataFileCorrupt when page 0 does not start with the magic, the level is not 6, the
  // tree header or the description is damaged, or the first column is not a 4-byte
  // RecordId column; with kDataFileBadKey when the cryptor cannot be initialised for the
  // stored method or the check string or password do not match; -37 when the file does not
  // exist, -1 when it cannot be opened, kDataFileReadError when it cannot be read.
  int32_t Open(bool readOnly, bool exclusive, TkvCryptor& cryptor,
               TVdbTableDescription& description) override;
  // Creates the file for a level-6 table whose first column is a 4-byte RecordId column,
  // with the index names set with SetIndexNames and the next record id set with
  // SetNextRecordId, and flushes it. Fails, creating nothing, with -117 below level 6,
  // kDataFileCorrupt above, -64 when the first column is not a 4-byte RecordId column,
  // -59 for records larger than the largest tree page takes, -117 or -186 for the cryptor
  // as the heap file does, -72 when the file exists and the description errors of
  // EncodeTableDescription; with kDataFileWriteError when the file cannot be created or
  // written, after which the half-written file is deleted.
  int32_t NewFile(int level, TkvCryptor& cryptor, const TVdbTableDescription& description) override;
  void Close() override;
  // Empties the tree; the file is cut to the description's pages.
  int32_t Clear() override;
  int32_t Truncate() override { return 0; }
  // Writes the changed pages and cuts the file to the tree's page count.
  int32_t Flush() override;
  // Both drop the tree's loaded pages and reread its header.
  int32_t Undo() override;
  int32_t Invalidate() override;
  bool CanAppend() override;
  // Navigation by id. GetNextRecordNo answers the smallest id above recNo (0 gives the
  // first), GetPrevRecordNo the largest id below it, whether or not recNo itself is there.
  // kDataFileRecordNotFound when there is none, also for a negative recNo;
  // kDataFileCorrupt when the tree holds an id below 1, which no record number can name,
  // and when a damaged tree answers an id that does not lie beyond recNo in the walk's
  // direction (so that a walk always ends).
  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recNo) override;
  int32_t GetPrevRecordNo(int32_t recNo) override;
  int32_t GetLastRecordNo() override;
  // Reads the record with id recNo; -19 when there is none, kDataFileCorrupt when its item
  // is not a record's size.
  int32_t ReadRecord(int32_t recNo, uint8_t* buffer) override;
  // Replaces the record with id recNo: the old item is deleted and the new one inserted.
  // kDataFileWriteError for recNo below 1, -19 when there is no such record, and -157,
  // changing nothing, when the buffer holds another id (a record keeps its number).
  int32_t WriteRecord(int32_t recNo, uint8_t* buffer) override;
  // Inserts the record under the id in its first 4 bytes and answers that id. -43 for an id
  // below 1 (it could not serve as a record number), -30 when a record with the id exists,
  // -171 when the store is full.
  int32_t InsertRecord(uint8_t* buffer) override;
  // Deletes the record with id recNo; no other record moves, so `moved` stays empty. -19
  // when there is none.
  int32_t DeleteRecord(int32_t recNo, TVdbRecordMove& moved) override;
  // The three changes answer kDataFileCorrupt, leaving the page unchanged, when the leaf
  // they would change holds its records out of id order: changing it could move other
  // records where no search finds them. A merge of pages that the check refuses only
  // after merging is left to Undo.

  // The tree's page size and first page; 0 while closed.
  int32_t TreePageSize() const { return FTreePageSize; }
  int64_t FirstTreePageNo() const { return FFirstTreePageNo; }

 private:
  // Runs op like Guarded, also turning a damaged tree (EVdbTree) into kDataFileCorrupt with
  // the tree's account of the damage, and any other failure into -otherCode.
  int32_t TreeGuarded(int otherCode, const std::function<void()>& op);
  void WriteNewHeader(const std::vector<uint8_t>& description, int32_t descriptionLength);
  // Takes the record size from the description, which must start with a 4-byte RecordId
  // column; raises EVdbEngine(code) otherwise.
  void ApplyDescription(const TVdbTableDescription& description, int code);
  // The first tree page for a description of that padded length.
  static int64_t FirstTreePageFor(int32_t descriptionLength, int32_t pageSize);
  // Copies `record` into FTempItem with bytes 4 onward encrypted.
  void StoreForm(const uint8_t* record);
  // Runs a tree search that leaves the item found in FKeyOut and answers its id,
  // kDataFileRecordNotFound, or the failure; kDataFileCorrupt for an id outside
  // [lowest, highest].
  int32_t Navigate(const std::function<int()>& find, int32_t lowest = 1,
                   int32_t highest = std::numeric_limits<int32_t>::max());

  std::unique_ptr<TVdbBPlusTree> FTree;
  int32_t FTreePageSize = 0;
  int64_t FFirstTreePageNo = 0;
  std::u16string FIdColumnName;
  std::vector<uint8_t> FTempItem;  // one record as the tree holds it
  uint8_t FKeyOut[4] = {};         // the id of an item navigation found
};

}  // namespace vdb
