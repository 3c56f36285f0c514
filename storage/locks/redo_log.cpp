/*
 * Keeps a per-table undo journal in one file: writers append entries (kind byte, 32-bit number,
 * body, 32-bit length trailer) either at once through Append or later through TVdbCommitFile
 * closures that a commit applies, and a rollback walks the file backwards with ReadPriorAction,
 * cutting it with PrepareCut as each action is undone. FPosition ties both sides together: while
 * writing it is the end of the file, and after ReadPriorAction it is the start of the last action
 * read, where the next step back and any cut begin. SyncLog writes the file through, and the
 * directory once per new file. Erase uses FWrittenThrough to decide whether the emptied file must
 * be synced too.
 */
#include "storage/locks/redo_log.h"

#include <array>
#include <cstring>
#include <limits>

#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/locks/base_file_names.h"

namespace vdb {

namespace {

constexpr int kReadError = 2;
constexpr int kWriteError = 3;
constexpr int64_t kPrefixSize = 5;   // kind byte and number
constexpr int64_t kTrailerSize = 4;  // the entry's length

// Builds the engine's message for code with the file name filled in, then adds the specific cause
// after a colon; it never returns.
[[noreturn]] void RaiseWithDetail(int code, const std::u16string& fileName,
                                  std::u16string_view detail) {
  throw EVdbEngine(code, VdbEngineMessage(code, {fileName}) + u": " + std::u16string(detail));
}

// Blob entries are written only for real columns, which the engine numbers from 1 in 16
// bits; any other number comes from damage and must not reach a column by truncation.
bool IsColumnNo(int32_t number) {
  return number >= 1 && number <= std::numeric_limits<int16_t>::max();
}

void AppendLE32(std::vector<uint8_t>& bytes, uint32_t value) {
  const size_t at = bytes.size();
  bytes.resize(at + 4);
  StoreLE32(bytes.data() + at, value);
}

// Appends one entry: kind, number, body, trailer.
void AppendEntry(std::vector<uint8_t>& bytes, TVdbTableActionKind kind, int32_t number,
                 const uint8_t* body, size_t bodySize) {
  bytes.push_back(kind);
  AppendLE32(bytes, static_cast<uint32_t>(number));
  bytes.insert(bytes.end(), body, body + bodySize);
  // The trailer counts the prefix and body but not itself: an insert has no body, so its entry is
  // 9 bytes with a trailer of 5, and a 6-byte record gives a 15-byte entry with a trailer of 11.
  AppendLE32(bytes, static_cast<uint32_t>(kPrefixSize + bodySize));
}

void AppendBlob(std::vector<uint8_t>& bytes, const TVdbRedoBlob& blob) {
  if (!blob.Wide) {
    AppendEntry(bytes, takBlob, blob.ColumnNo, reinterpret_cast<const uint8_t*>(blob.Bytes.data()),
                blob.Bytes.size());
    return;
  }
  // Each UTF-16 code unit becomes two little-endian bytes, so three units make a 6-byte body and a
  // trailer of 11; ReadBlob reverses this and rejects odd sizes.
  std::vector<uint8_t> text(blob.Text.size() * 2);
  for (size_t i = 0; i < blob.Text.size(); ++i) StoreLE16(text.data() + 2 * i, blob.Text[i]);
  AppendEntry(bytes, takWideMemo, blob.ColumnNo, text.data(), text.size());
}

}  // namespace

TVdbRedoLog::TVdbRedoLog(TkvFileSystem& fileSystem, std::u16string_view baseFileName,
                         int tableLevel, bool isRelTable, int32_t recordSize)
    : FFileSystem(fileSystem),
      FFileName(RedoFileNameOfBase(baseFileName, tableLevel, isRelTable)),
      FLogFile(fileSystem),
      FRecordSize(recordSize) {}

void TVdbRedoLog::NewFile() {
  if (FLogFile.Rewrite(FFileName, kModeReadWriteExclusive, lfrReadUser | lfrWriteUser) !=
      kStreamOk) {
    RaiseWithDetail(kWriteError, FFileName, u"cannot create the redo log");
  }
  // The header is the magic followed by four zero bytes, and its end at kHeaderSize is where a
  // backward walk stops.
  std::array<uint8_t, kHeaderSize> header{};
  StoreLE32(header.data(), kMagic);
  // The file was just created or truncated, so the end starts over and the directory entry counts
  // as not yet written through, which makes the next SyncLog sync the directory.
  FPosition = 0;
  FEntrySynced = false;
  Append({header.begin(), header.end()});
}

int TVdbRedoLog::Open() {
  if (FLogFile.Reset(FFileName, kModeReadWriteExclusive) != kStreamOk) return -1;
  std::array<uint8_t, kHeaderSize> header{};
  const int64_t size = FLogFile.Size();
  if (size < kHeaderSize ||
      FLogFile.ReadNBytes(0, kHeaderSize, header.data(), false) != kStreamOk ||
      LoadLE32(header.data()) != kMagic) {
    // A file that opened but has no valid header is closed again, so it is not left held for
    // exclusive use.
    FLogFile.Close();
    return -1;
  }
  // The walk starts from the file size; entries are checked only as ReadPriorAction reaches them.
  FPosition = size;
  return 0;
}

void TVdbRedoLog::Close() {
  FLogFile.Close();
  FPosition = 0;
}

void TVdbRedoLog::Erase() {
  if (FLogFile.IsOpen()) {
    FLogFile.Cut(0);
    // Once its entries were written through, the empty log is too: a log that came back
    // after a power failure would undo a transaction that had ended.
    if (FWrittenThrough) FLogFile.Sync();
  }
  Close();
  // A failed delete counts only when the file is still there, so erasing a log that is already
  // gone raises nothing.
  if (!FFileSystem.DeleteFile(FFileName) && FFileSystem.FileExists(FFileName)) {
    RaiseWithDetail(kWriteError, FFileName, u"cannot delete the redo log");
  }
}

void TVdbRedoLog::LogInsert(int32_t recordNo) {
  std::vector<uint8_t> bytes;
  AppendEntry(bytes, takInsert, recordNo, nullptr, 0);
  Append(bytes);
}

void TVdbRedoLog::LogUpdate(int32_t recordNo, std::span<const uint8_t> recBuffer,
                            const TVdbRedoBlobList& blobData) {
  LogAction(takUpdate, recordNo, recBuffer, blobData);
}

void TVdbRedoLog::LogDelete(int32_t recordNo, std::span<const uint8_t> recBuffer,
                            const TVdbRedoBlobList& blobData) {
  LogAction(takDelete, recordNo, recBuffer, blobData);
}

void TVdbRedoLog::LogAction(TVdbTableActionKind kind, int32_t recordNo,
                            std::span<const uint8_t> recBuffer, const TVdbRedoBlobList& blobData) {
  Append(ActionBytes(kind, recordNo, recBuffer, blobData));
}

std::vector<uint8_t> TVdbRedoLog::ActionBytes(TVdbTableActionKind kind, int32_t recordNo,
                                              std::span<const uint8_t> recBuffer,
                                              const TVdbRedoBlobList& blobData) {
  // Only the first FRecordSize bytes go into the entry, so a longer buffer is accepted, and a
  // shorter one raises before anything is built or written.
  if (recBuffer.size() < static_cast<size_t>(FRecordSize)) {
    RaiseWithDetail(kWriteError, FFileName, u"record buffer shorter than the record");
  }
  std::vector<uint8_t> bytes;
  AppendEntry(bytes, kind, recordNo, recBuffer.data(), FRecordSize);
  for (const TVdbRedoBlob& blob : blobData) {
    // Blobs with a column number of zero or below are dropped; the reader would reject them as
    // damage.
    if (blob.ColumnNo > 0) AppendBlob(bytes, blob);
  }
  return bytes;
}

TVdbCommitFile TVdbRedoLog::PrepareInsert(int32_t recordNo) {
  std::vector<uint8_t> bytes;
  AppendEntry(bytes, takInsert, recordNo, nullptr, 0);
  return PrepareAppend(std::move(bytes));
}

TVdbCommitFile TVdbRedoLog::PrepareUpdate(int32_t recordNo, std::span<const uint8_t> recBuffer,
                                          const TVdbRedoBlobList& blobData) {
  return PrepareAppend(ActionBytes(takUpdate, recordNo, recBuffer, blobData));
}

TVdbCommitFile TVdbRedoLog::PrepareDelete(int32_t recordNo, std::span<const uint8_t> recBuffer,
                                          const TVdbRedoBlobList& blobData) {
  return PrepareAppend(ActionBytes(takDelete, recordNo, recBuffer, blobData));
}

TVdbCommitFile TVdbRedoLog::PrepareAppend(std::vector<uint8_t> bytes) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    RaiseWithDetail(kWriteError, FFileName, u"entry too large");
  }
  TVdbCommitFile file;
  file.Name = FFileName;
  // Position and end come from FPosition now, but FPosition moves only when Apply runs, so a
  // second append prepared before the first is applied would get the same position.
  file.Position = FPosition;
  file.Size = FPosition + static_cast<int64_t>(bytes.size());
  file.Bytes = std::move(bytes);
  // The lambda holds its own copy of the bytes and both positions, so it writes the same data
  // whenever the commit applies it, and it moves FPosition only after the write succeeded.
  file.Apply = [this, position = file.Position, end = file.Size, bytes = file.Bytes] {
    if (FLogFile.WriteNBytes(position, static_cast<int32_t>(bytes.size()), bytes.data(), false) !=
        kStreamOk) {
      RaiseWithDetail(kWriteError, FFileName, u"cannot write the redo log");
    }
    FPosition = end;
  };
  file.Sync = [this] { SyncLog(); };
  return file;
}

void TVdbRedoLog::SyncLog() {
  // A log made by this transaction must also keep its place in the directory: without it a
  // power failure would leave nothing to undo the transaction's changes with.
  if (!FLogFile.Sync() ||
      (!FEntrySynced && !FFileSystem.SyncDirectory(kx::ExtractFilePath(FFileName)))) {
    RaiseWithDetail(kWriteError, FFileName, u"cannot write the redo log to disk");
  }
  // Both flags are set only after a successful sync; FEntrySynced stays set until NewFile makes a
  // new file, so the directory is synced once per file.
  FEntrySynced = true;
  FWrittenThrough = true;
}

TVdbCommitFile TVdbRedoLog::PrepareCut() {
  TVdbCommitFile file;
  file.Name = FFileName;
  // After ReadPriorAction, FPosition is the start of the last action read, so the cut drops that
  // action and everything after it; Size equals Position because nothing is added.
  file.Position = FPosition;
  file.Size = FPosition;
  file.Apply = [this, size = file.Size] {
    if (FLogFile.Cut(size) != kStreamOk) {
      RaiseWithDetail(kWriteError, FFileName, u"cannot cut the redo log");
    }
  };
  file.Sync = [this] { SyncLog(); };
  return file;
}

// Writes the bytes at the end in one piece.
void TVdbRedoLog::Append(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    RaiseWithDetail(kWriteError, FFileName, u"entry too large");
  }
  const auto count = static_cast<int32_t>(bytes.size());
  // The write goes at FPosition, the current end, which advances only after success, so a failed
  // write leaves the end where it was.
  if (FLogFile.WriteNBytes(FPosition, count, bytes.data(), false) != kStreamOk) {
    RaiseWithDetail(kWriteError, FFileName, u"cannot write the redo log");
  }
  FPosition += count;
}

void TVdbRedoLog::ReadAt(int64_t pos, int64_t count, void* data) {
  // The stream reads with a 32-bit count, so larger counts are reported as read errors at pos just
  // like failed reads.
  if (count > std::numeric_limits<int32_t>::max() ||
      FLogFile.ReadNBytes(pos, static_cast<int32_t>(count), data, false) != kStreamOk) {
    RaiseWithDetail(kReadError, FFileName, kx::Format(u"cannot read at %d", {pos}));
  }
}

void TVdbRedoLog::RaiseDamaged(int64_t pos) const {
  RaiseWithDetail(kReadError, FFileName, kx::Format(u"damaged entry before position %d", {pos}));
}

// Reads the body of a blob or wide memo entry that ends at entryEnd.
TVdbRedoBlob TVdbRedoLog::ReadBlob(TVdbTableActionKind kind, int32_t columnNo, int64_t bodyPos,
                                   int64_t bodySize, int64_t entryEnd) {
  TVdbRedoBlob blob;
  blob.ColumnNo = columnNo;
  blob.Wide = kind == takWideMemo;
  if (!blob.Wide) {
    blob.Bytes.resize(bodySize);
    ReadAt(bodyPos, bodySize, blob.Bytes.data());
    return blob;
  }
  // A wide memo body must be whole pairs of bytes, so an odd size is reported as damage at the
  // entry's end.
  if (bodySize % 2 != 0) RaiseDamaged(entryEnd);
  std::vector<uint8_t> body(bodySize);
  ReadAt(bodyPos, bodySize, body.data());
  blob.Text.resize(bodySize / 2);
  for (size_t i = 0; i < blob.Text.size(); ++i) blob.Text[i] = LoadLE16(&body[2 * i]);
  return blob;
}

bool TVdbRedoLog::ReadPriorAction() {
  // FPosition below the header means Open did not succeed or Close has run, so there is nothing to
  // walk.
  if (FPosition < kHeaderSize) RaiseWithDetail(kReadError, FFileName, u"the redo log is not open");
  // Blob entries follow their action in the file, so a backward walk meets them first; they are
  // gathered here until their action is reached.
  std::map<int32_t, TVdbRedoBlob> blobs;
  int64_t pos = FPosition;
  for (;;) {
    if (pos == kHeaderSize) {
      // The start of the log; blobs without their action before it mean a damaged log.
      if (!blobs.empty()) RaiseDamaged(pos);
      return false;
    }
    // A trailer below 1 anywhere but at the header is damage too: entries would be left
    // undone.
    std::array<uint8_t, kPrefixSize> prefix{};
    // The four bytes before pos are the previous entry's trailer; the prefix array is reused
    // because it is large enough.
    ReadAt(pos - kTrailerSize, kTrailerSize, prefix.data());
    // Passing through int32_t makes a trailer with its top bit set negative, so 0x80000000 gives a
    // length below kPrefixSize and is damage, not a huge jump.
    const int64_t length = static_cast<int32_t>(LoadLE32(prefix.data()));
    // For a log ending at 74 whose last entry is a delete of a 6-byte record, the trailer reads 11
    // and start is 74 - 4 - 11 = 59; a start below 8 would reach into the header.
    const int64_t start = pos - kTrailerSize - length;
    if (length < kPrefixSize || start < kHeaderSize) RaiseDamaged(pos);
    ReadAt(start, kPrefixSize, prefix.data());
    const auto kind = static_cast<TVdbTableActionKind>(prefix[0]);
    const auto number = static_cast<int32_t>(LoadLE32(prefix.data() + 1));
    const int64_t bodySize = length - kPrefixSize;
    switch (kind) {
      case takBlob:
      case takWideMemo:
        if (!IsColumnNo(number)) RaiseDamaged(pos);
        // A second entry for the same column replaces the one read before it, so the entry nearest
        // its action wins.
        blobs.insert_or_assign(number, ReadBlob(kind, number, start + kPrefixSize, bodySize, pos));
        pos = start;
        continue;
      case takInsert:
        // An insert carries neither a body nor blobs, so pending blobs mean they belong to no
        // update or delete.
        if (bodySize != 0 || !blobs.empty()) RaiseDamaged(pos);
        FLastActionRecBuffer.clear();
        break;
      case takUpdate:
      case takDelete: {
        // The body must be exactly the record size this object was made with; a log read with
        // another record size counts as damage.
        if (bodySize != FRecordSize) RaiseDamaged(pos);
        std::vector<uint8_t> record(bodySize);
        ReadAt(start + kPrefixSize, bodySize, record.data());
        FLastActionRecBuffer = std::move(record);
        break;
      }
      default:
        RaiseDamaged(pos);
    }
    // State changes only here, after the action and its blobs were read and checked, so an
    // exception on the way leaves FPosition and the last action as they were.
    FPosition = start;
    FLastActionKind = kind;
    FLastActionRecordNo = number;
    FLastActionBlobs = std::move(blobs);
    return true;
  }
}

}  // namespace vdb
