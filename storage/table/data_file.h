#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/fs/file_system.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"
#include "storage/pages/page_site.h"
#include "storage/table/table_description.h"

namespace kx::locale {
class TCodePage;
}

namespace vdb {

class TkvCryptor;

// Results of the data file operations besides 0: the negated engine error codes.
constexpr int32_t kDataFileReadError = -2;        // the file cannot be read
constexpr int32_t kDataFileWriteError = -3;       // the file cannot be created or written
constexpr int32_t kDataFileBadKey = -38;          // missing or wrong key, damaged check string
constexpr int32_t kDataFileOldVersion = -124;     // not a table file (or one of level 1)
constexpr int32_t kDataFileCorrupt = -134;        // level above 6, or a damaged header
constexpr int32_t kDataFileRecordNotFound = -19;  // no such record, or none past either end

// What a delete did to the numbers of the records that remain. A store that keeps its
// record numbers dense fills the gap with its last record: the record numbered FromRecNo
// is numbered ToRecNo from then on. Both are 0 when no record changed its number.
struct TVdbRecordMove {
  int32_t FromRecNo = 0;
  int32_t ToRecNo = 0;

  bool Moved() const { return FromRecNo != 0; }
  bool operator==(const TVdbRecordMove&) const = default;
};

// The file that holds a table's header, description and records. Two record stores
// implement it: the heap table file and a store kept in a B+-tree.
//
// The file is read and written as a byte stream through a page site of its own client
// storage: every transfer is split at page boundaries. The storage has no cryptor: the
// description and the records are encrypted here, block by block, with the table's cryptor,
// which the file borrows from NewFile or Open until Close.
//
// States: closed (after construction and Close) and open (after a successful NewFile or
// Open). A failed NewFile or Open leaves the file closed.
//
// Results. Operations answer 0 (or a record number) on success and a negated engine error
// code on failure; they do not raise. LastError and LastErrorMessage tell the last failure,
// its message filled with the file or table name.
//
// The page manager and the file system must outlive the file. It is used by one thread at a
// time, under its table's locks.
class TVdbDataFile {
 public:
  virtual ~TVdbDataFile();
  TVdbDataFile(const TVdbDataFile&) = delete;
  TVdbDataFile& operator=(const TVdbDataFile&) = delete;

  // --- the virtual operations, in slot order ----------------------------------------------

  // Whether records can be removed one by one, leaving no hole to fill.
  virtual bool CanDelete() = 0;
  virtual bool GetIsOpen() const { return FStorage->IsOpen(); }
  // The bytes the file's content takes.
  virtual int64_t StorageSize() = 0;
  virtual int32_t RecordCount() = 0;
  // Where the index-name area starts and how long it is; where the record count and the
  // next record id lie (-1 when the file has no next record id).
  virtual int64_t IndexNamePosition() const = 0;
  virtual int32_t IndexNameAreaSize() const = 0;
  virtual int64_t RecordCountPosition() const = 0;
  virtual int64_t NextRecordIdPosition() const = 0;

  // Opens the existing file and reads its header and description into `description`.
  // Sets the cryptor's method from the file and initialises it; the cryptor's key must be
  // set. The cryptor is borrowed until Close. On failure the file is closed again.
  virtual int32_t Open(bool readOnly, bool exclusive, TkvCryptor& cryptor,
                       TVdbTableDescription& description) = 0;
  // Creates the file for a table of `level` with the cryptor's method and key, the index
  // names set with SetIndexNames and the next record id set with SetNextRecordId, and
  // writes it to the disk. A half-written file is deleted again.
  virtual int32_t NewFile(int level, TkvCryptor& cryptor,
                          const TVdbTableDescription& description) = 0;
  // Clears the index names, frees the page site and closes the storage. Unflushed changes
  // are lost.
  virtual void Close();
  // Removes every record. 0 or a negative result.
  virtual int32_t Clear() = 0;
  virtual int32_t Truncate() = 0;
  // Writes the changed pages to the file. 0 or kDataFileWriteError.
  virtual int32_t Flush();
  // Throws away the unflushed changes. 0 or a negative result.
  virtual int32_t Undo();
  // Throws away every cached page after another program changed the file. 0 or a negative
  // result.
  virtual int32_t Invalidate();
  // Writes the file through to the disk. 0 or kDataFileWriteError.
  virtual int32_t UpdateDir();
  // Whether one more record can be appended.
  virtual bool CanAppend() = 0;
  // Record navigation; kDataFileRecordNotFound when there is no such record. Next and
  // previous take any number from 0, also one whose record has gone: the next answers the
  // first record after it, the previous the last record before it.
  virtual int32_t GetFirstRecordNo() = 0;
  virtual int32_t GetNextRecordNo(int32_t recNo) = 0;
  virtual int32_t GetPrevRecordNo(int32_t recNo) = 0;
  virtual int32_t GetLastRecordNo() = 0;
  // Record transfers of RecordSize bytes; the buffer holds plain data before and after.
  virtual int32_t ReadRecord(int32_t recNo, uint8_t* buffer) = 0;
  virtual int32_t WriteRecord(int32_t recNo, uint8_t* buffer) = 0;
  // The new record's number, or a negative result.
  virtual int32_t InsertRecord(uint8_t* buffer) = 0;
  // Removes record recNo. `moved` receives the renumbering the delete caused (none when
  // CanDelete): the caller carries it into its indexes and cursors and publishes it to the
  // other programs that share the table. On failure `moved` is empty.
  virtual int32_t DeleteRecord(int32_t recNo, TVdbRecordMove& moved) = 0;
  // Reads the index-name area into IndexNames. 0, kDataFileReadError, or kDataFileCorrupt
  // when its count or an entry's length is out of range.
  virtual int32_t ReadIndexNames();
  // Writes IndexNames into the index-name area. 0, kDataFileWriteError, -67 for more names
  // than the area holds, or -176 for a name longer than an entry holds.
  virtual int32_t WriteIndexNames();
  // Removes name indexNo (from 1) from IndexNames only; the area changes with the next
  // WriteIndexNames. A number outside the list changes nothing.
  virtual void DeleteIndexName(int indexNo);

  // The number of the record that DeleteRecord(recNo) will move into recNo, or 0 when none
  // will: the last record of a store without CanDelete, when recNo is an earlier record.
  // A caller that keeps indexes re-keys that record before the delete.
  int32_t RecordMovedByDelete(int32_t recNo);

  // --- record ids ------------------------------------------------------------------------

  // The next record id stored in the file (the in-memory one when the file keeps none).
  // 0 or kDataFileReadError.
  int32_t ReadNextRecordId(int32_t& recordId);
  // Stores the next record id. 0 or kDataFileWriteError.
  int32_t WriteNextRecordId(int32_t recordId);
  // Hands out the stored next id and stores it plus one. 0, a read or write error, or -171
  // when the ids are used up (the stored id is the largest 32-bit value).
  int32_t ObtainNewRecordId(int32_t& recordId);
  // Takes back the id handed out last: stores recordId as the next id when the stored one
  // is recordId + 1, and otherwise changes nothing. 0 or a read or write error.
  int32_t RevokeRecordId(int32_t recordId);
  // Sets the next record id in memory only; NewFile writes it.
  void SetNextRecordId(int32_t recordId) { FNextRecordId = recordId; }
  int32_t NextRecordId() const { return FNextRecordId; }

  // --- properties ------------------------------------------------------------------------

  bool IsOpen() const { return GetIsOpen(); }
  // The table level: 2 to 6 once known, -1 before.
  int16_t Version() const { return FLevel; }
  const std::u16string& FileName() const { return FFileName; }
  TkvFileSystem& FileSystem() const { return FStorage->FileSystem(); }
  TVdbClientStorage& Storage() const { return *FStorage; }
  uint16_t RecordSize() const { return FRecordSize; }
  // The byte position of the RecordId column in a record, -1 without one.
  int64_t RecordIdPosition() const { return FRecordIdPosition; }
  const std::vector<std::u16string>& IndexNames() const { return FIndexNames; }
  void SetIndexNames(std::vector<std::u16string> names) { FIndexNames = std::move(names); }
  // The code page of the 8-bit text of levels 2 to 5 (column names, keys and the index-name
  // area below level 5, the password at level 5): Windows-1252 unless set. False, changing
  // nothing, for a code page that is not available.
  bool SetCodePage(uint16_t codePage);
  const kx::locale::TCodePage& CodePage() const { return *FCodePage; }

  int LastError() const { return FLastError; }
  const std::u16string& LastErrorMessage() const { return FLastErrorMessage; }

 protected:
  // clientHdl: the session's page-manager client. fileName: the table file, as the file
  // system resolves it.
  TVdbDataFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
               std::u16string fileName);

  // Reads count bytes at position through the page site, page by page; with `decrypt` the
  // whole buffer is then decrypted as one block. Raises EVdbEngine(2) on failure, also for
  // bytes past the end of the storage.
  void ReadBytes(int64_t position, void* buffer, int32_t count, bool decrypt);
  // Writes count bytes at position page by page, creating pages past the end; with
  // `encrypt` the buffer is encrypted in place first and decrypted again afterwards.
  // Raises EVdbEngine(3) on failure and for a read-only file.
  void WriteBytes(int64_t position, void* buffer, int32_t count, bool encrypt);
  int32_t ReadInt32At(int64_t position);
  void WriteInt32At(int64_t position, int32_t value);

  // Runs op, turning an EVdbEngine into its negated code and any other failure into
  // -otherCode, each recorded as the last error. 0 when op completes.
  int32_t Guarded(int otherCode, const std::function<void()>& op);
  // Records a failure and answers its negated code.
  int32_t Fail(int code);
  // Raises EVdbEngine with code and its message for this file.
  [[noreturn]] void Raise(int code) const;
  // The message of code for this file: the file name for file errors, the table name for
  // the others.
  std::u16string MessageFor(int code) const;
  // The table's name: the file name without directory and table-file extension.
  std::u16string TableName() const;

  // Checks the cryptor's method against the level and initialises the cryptor for a new
  // file, which then borrows it; answers the password the description stores. Raises
  // EVdbEngine 117 for a method the level does not allow and 186 when the cryptor cannot
  // be initialised.
  std::u16string PrepareNewCryptor(int level, TkvCryptor& cryptor);
  // Sets the cryptor's method from the encryption code stored in a header (its low seven
  // bits) and initialises it, which then the file borrows; answers the password. Raises
  // EVdbEngine(38) when the cryptor cannot be initialised.
  std::u16string PrepareOpenCryptor(uint8_t storedCode, TkvCryptor& cryptor);
  // The length a description of descriptionSize bytes is padded to when its length field
  // lies at lengthPosition: the records (or the pages after the description) start at the
  // multiple of 8192 that leaves more than 8192 bytes of zero padding. Raises EVdbEngine(49)
  // for a length beyond 32 bits.
  int32_t PaddedDescriptionLength(int64_t lengthPosition, int64_t descriptionSize) const;

  // Opens the storage (page size: the tile size) and a page site. Raises EVdbEngine 37
  // when the file does not exist and 1 when it cannot be opened.
  void OpenStorage(bool readOnly, bool exclusive);
  // Creates the storage with the given page size and a page site. Raises EVdbEngine 72
  // when the file exists and 3 when it cannot be created (leaving no file behind).
  void CreateStorage(int32_t pageSize);
  // After a failed creation: throws the changes away, closes and deletes the file.
  void DiscardNewFile();

  std::unique_ptr<TVdbClientStorage> FStorage;
  std::unique_ptr<TVdbStoragePageSite> FPage;
  const std::u16string FFileName;
  TkvCryptor* FCryptor = nullptr;  // borrowed from NewFile or Open until Close
  int16_t FLevel = -1;
  std::vector<std::u16string> FIndexNames;
  int32_t FNextRecordId = 1;
  int32_t FFileSize = 0;  // the record count
  uint16_t FRecordSize = 0;
  int64_t FRecordIdPosition = -1;

 private:
  void SetLastError(int code, std::u16string message);

  const kx::locale::TCodePage* FCodePage;
  int FLastError = 0;
  std::u16string FLastErrorMessage;
};

}  // namespace vdb
