#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/fs/file_system.h"
#include "storage/fs/vdb_stream.h"
#include "storage/pages/commit_journal.h"

namespace vdb {

// The kinds of entry in a redo log.
enum TVdbTableActionKind : uint8_t {
  takInsert = 0,    // number: the inserted record; no body
  takUpdate = 1,    // number: the record; body: the record before the change
  takDelete = 2,    // number: the record; body: the deleted record
  takBlob = 3,      // number: the column; body: its former 8-bit memo or blob content
  takWideMemo = 4,  // number: the column; body: its former wide memo content, UTF-16LE
};

// The former content of one memo, blob or wide memo column of a record.
struct TVdbRedoBlob {
  int32_t ColumnNo = 0;
  bool Wide = false;    // a wide memo, held in Text; otherwise the bytes are in Bytes
  std::string Bytes;    // 8-bit memo or blob content
  std::u16string Text;  // wide memo content
};
using TVdbRedoBlobList = std::vector<TVdbRedoBlob>;

// The undo journal of a running transaction on one table, used to roll it back, also
// after the session that wrote it died.
//
// Layout: an 8-byte header (magic E0D0C0B0, then 0), then entries appended one after the
// other. An entry is a kind byte, a 32-bit number, a body and a 32-bit trailer holding the
// entry's length without the trailer (5 + body), all little-endian. The blob entries of an
// update or delete follow its entry and are written with it in one piece. Reading goes
// backwards from the end: the trailer tells where the entry starts, and the walk ends
// when it reaches the header (whose 0 reads as a trailer below 1). A trailer that leads
// anywhere but to an entry start after the header is damage.
//
// Errors are raised as EVdbEngine: 3 when the file cannot be created, written or erased,
// 2 when it cannot be read or an entry is damaged. Lengths read from the file are checked
// against the file before anything is read. The file system must outlive the object.
class TVdbRedoLog {
 public:
  static constexpr uint32_t kMagic = 0xE0D0C0B0;
  static constexpr int kHeaderSize = 8;

  // baseFileName is the table's physical directory and name without extension, as for
  // the lock file.
  TVdbRedoLog(TkvFileSystem& fileSystem, std::u16string_view baseFileName, int tableLevel,
              bool isRelTable, int32_t recordSize);
  TVdbRedoLog(const TVdbRedoLog&) = delete;
  TVdbRedoLog& operator=(const TVdbRedoLog&) = delete;

  // Creates or truncates the file, opened for exclusive use, and writes the header.
  void NewFile();
  // Opens an existing log for exclusive use, positioned at its end for ReadPriorAction:
  // 0, or -1 when it cannot be opened or is not a redo log.
  int Open();
  void Close();
  // Empties, closes and deletes the file (emptied first, so that a program that opens it
  // in between finds no actions); raises 3 when it exists and cannot be deleted.
  void Erase();

  void LogInsert(int32_t recordNo);
  // Only blobs with a positive column number are written. recBuffer holds at least the
  // record size.
  void LogUpdate(int32_t recordNo, std::span<const uint8_t> recBuffer,
                 const TVdbRedoBlobList& blobData);
  void LogDelete(int32_t recordNo, std::span<const uint8_t> recBuffer,
                 const TVdbRedoBlobList& blobData);

  // The same entries, appended by the commit of the change they undo, so that a change
  // and its entries reach the files together (or neither does). The log's end moves past
  // them when the commit applies them.
  TVdbCommitFile PrepareInsert(int32_t recordNo);
  TVdbCommitFile PrepareUpdate(int32_t recordNo, std::span<const uint8_t> recBuffer,
                               const TVdbRedoBlobList& blobData);
  TVdbCommitFile PrepareDelete(int32_t recordNo, std::span<const uint8_t> recBuffer,
                               const TVdbRedoBlobList& blobData);
  // Cuts the log at the start of the last action read, in the commit that undoes that
  // action: a rollback that stops anywhere goes on from there and never undoes one twice.
  // A commit that writes through also writes these changes of the log through to the disk
  // before it retires its journal (raising 3 when it cannot), and Erase then writes the
  // emptied log through before deleting it.
  TVdbCommitFile PrepareCut();

  // Steps back over the action before the current position and makes it the last action
  // read, with the blobs logged with it. False at the start of the log.
  bool ReadPriorAction();

  TVdbTableActionKind LastActionKind() const { return FLastActionKind; }
  int32_t LastActionRecordNo() const { return FLastActionRecordNo; }
  // The former record of an update or delete; empty for an insert.
  const std::vector<uint8_t>& LastActionRecBuffer() const { return FLastActionRecBuffer; }
  // The former column contents of an update or delete, by column number.
  const std::map<int32_t, TVdbRedoBlob>& LastActionBlobs() const { return FLastActionBlobs; }

  const std::u16string& FileName() const { return FFileName; }
  int32_t RecordSize() const { return FRecordSize; }

 private:
  void LogAction(TVdbTableActionKind kind, int32_t recordNo, std::span<const uint8_t> recBuffer,
                 const TVdbRedoBlobList& blobData);
  std::vector<uint8_t> ActionBytes(TVdbTableActionKind kind, int32_t recordNo,
                                   std::span<const uint8_t> recBuffer,
                                   const TVdbRedoBlobList& blobData);
  TVdbCommitFile PrepareAppend(std::vector<uint8_t> bytes);
  void Append(const std::vector<uint8_t>& bytes);
  void ReadAt(int64_t pos, int64_t count, void* data);
  TVdbRedoBlob ReadBlob(TVdbTableActionKind kind, int32_t columnNo, int64_t bodyPos,
                        int64_t bodySize, int64_t entryEnd);
  [[noreturn]] void RaiseDamaged(int64_t pos) const;
  void SyncLog();

  TkvFileSystem& FFileSystem;
  const std::u16string FFileName;
  TkvFileSystemVdbStream FLogFile;
  const int32_t FRecordSize;
  int64_t FPosition = 0;  // the end while writing; the start of the last action read
  bool FWrittenThrough = false;
  // Whether the log's directory entry has been written through since the log was made.
  bool FEntrySynced = false;
  TVdbTableActionKind FLastActionKind = takInsert;
  int32_t FLastActionRecordNo = 0;
  std::vector<uint8_t> FLastActionRecBuffer;
  std::map<int32_t, TVdbRedoBlob> FLastActionBlobs;
};

}  // namespace vdb
