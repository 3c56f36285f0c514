#pragma once

#include <cstdint>
#include <string>

#include "storage/table/data_file.h"

namespace vdb {

// The table file: a fixed header, the table description, then the records, all of the
// record size, one after the other (record n at RecordsStart + (n - 1) × record size).
//
// Levels 5 and 6:
//   0     magic FF57AA64            15    next record id, signed 32-bit
//   4     level, signed 16-bit      19    reserved (0)
//   6     encryption code (8-bit)   23    index-name area, 4502 bytes (index_name_area.h)
//   7     record count, signed 32   4525  description length L, signed 32-bit
//   11    reserved (0)              4529  description (table_description_format.h), L
//                                         bytes encrypted as one block
// The records start at 4529 + L, a multiple of 8192 with more than 8192 bytes of zero
// padding after the description. Each record is encrypted on its own.
// Levels 2 to 4: see legacy_table_format.h; they are read and written. Level 1 files are
// refused (kDataFileOldVersion), and so is the creation of one.
//
// The record count is kept in memory and written at its header position whenever it
// changes; the storage's page count then follows the records in use, so the file shrinks
// at the next flush when records were removed.
class TVdbHeapDataFile final : public TVdbDataFile {
 public:
  TVdbHeapDataFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                   std::u16string fileName);
  ~TVdbHeapDataFile() override;

  bool CanDelete() override { return false; }
  // RecordsStart + record count × record size.
  int64_t StorageSize() override;
  int32_t RecordCount() override { return FFileSize; }
  int64_t IndexNamePosition() const override;
  int32_t IndexNameAreaSize() const override;
  int64_t RecordCountPosition() const override;
  // 15 at levels 5 and 6; below, the 4 bytes before the first record when the table has a
  // RecordId column, else -1.
  int64_t NextRecordIdPosition() const override;

  // Opens the file and fills `description`. Checks, in this order: the magic (else
  // kDataFileOldVersion), the level (above 6 or below 1: kDataFileCorrupt; 1:
  // kDataFileOldVersion), that the cryptor initialises for the stored method (else
  // kDataFileBadKey), the header and index-name area, the description length against the
  // file's size, the check string and password (kDataFileBadKey, before any column is
  // read), then the description itself (kDataFileCorrupt). A record count that the file's
  // size does not cover is lowered to the whole records present and, unless read-only,
  // written back. -37 when the file does not exist, -1 when it cannot be opened,
  // kDataFileReadError when it cannot be read.
  int32_t Open(bool readOnly, bool exclusive, TkvCryptor& cryptor,
               TVdbTableDescription& description) override;
  // Creates the file (page size 4096) for level 2 to 6 and flushes it. Fails, creating
  // nothing, with -117 when the method is not allowed at the level or the level is 1,
  // -134 for a level above 6, -186 when the cryptor cannot be initialised, -72 when the
  // file exists, and the errors of EncodeTableDescription / WriteLegacyTable for a
  // description the level cannot hold; with kDataFileWriteError when the file cannot be
  // created or written, after which the half-written file is deleted.
  int32_t NewFile(int level, TkvCryptor& cryptor, const TVdbTableDescription& description) override;
  void Close() override;
  int32_t Clear() override;
  int32_t Truncate() override { return 0; }
  // Both reread the record count from the file (lowered, in memory, to the whole records
  // the file holds).
  int32_t Undo() override;
  int32_t Invalidate() override;
  // Records are numbered 1 to the record count without gaps. Navigation moves by one
  // within that range; GetNextRecordNo(0) gives the first record, and GetPrevRecordNo of a
  // number past the end gives the last.
  bool CanAppend() override;
  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recNo) override;
  int32_t GetPrevRecordNo(int32_t recNo) override;
  int32_t GetLastRecordNo() override;
  // Reads and decrypts record recNo; -19 for a number outside 1 to the count.
  int32_t ReadRecord(int32_t recNo, uint8_t* buffer) override;
  // Encrypts and writes record recNo in place; its number does not change.
  // kDataFileWriteError for a record number below 1, -19 above the count (appending is
  // InsertRecord's).
  int32_t WriteRecord(int32_t recNo, uint8_t* buffer) override;
  // Writes the record at count + 1 and stores the new count; answers the new record's
  // number. -171 when the count is at its maximum. On failure the count is unchanged.
  int32_t InsertRecord(uint8_t* buffer) override;
  // Removes record recNo: when it is not the last one, the last record is copied into its
  // place and `moved` reports the renumbering (from the old count to recNo); then the count
  // drops by one and is stored, and the file shrinks to the records in use at the next
  // flush. -19 for a number outside 1 to the count. On failure nothing has changed: the
  // gap's former bytes are written back when the count cannot be stored.
  int32_t DeleteRecord(int32_t recNo, TVdbRecordMove& moved) override;

  // The position of record 1.
  int64_t RecordsStart() const { return FFileOffset; }

 private:
  TVdbTableDescription OpenCurrent(TkvCryptor& cryptor);
  TVdbTableDescription OpenLegacy(TkvCryptor& cryptor);
  void WriteNewCurrent(const std::vector<uint8_t>& description);
  // Takes the record size and the RecordId column's position from the description.
  void ApplyDescription(const TVdbTableDescription& description);
  // Writes the record count and sets the page count to the pages that cover the records in
  // use. Raises EVdbEngine 2 or 3; the stored count is unchanged then.
  void StoreRecordCount(int32_t count);
  // Reads the record count; raises EVdbEngine 2, or 134 for a negative count.
  void ReadRecordCount();
  // Lowers a record count that the storage cannot hold to the whole records it holds, and
  // with writeBack stores it unless the file is read-only.
  void FitRecordCountToFile(bool writeBack);
  void ReadIndexNamesOrRaise();
  int64_t RecordPosition(int32_t recNo) const;

  int64_t FFileOffset = 0;
};

}  // namespace vdb
