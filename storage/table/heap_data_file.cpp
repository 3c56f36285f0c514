/*
 * Implements the heap table file: creating and opening it in the current layout (levels 5 and 6)
 * or the legacy one (levels 2 to 4), then keeping its records as a gap-free array numbered from 1
 * and placed from FFileOffset on. Each public operation runs its steps inside Guarded, whose
 * negative result marks a failure; NewFile and Open then undo what was half set up. The in-memory
 * count FFileSize bounds every record number and navigation step. StoreRecordCount writes the
 * count to the header and resizes the storage's pages, and FFileSize changes only after that store
 * succeeds. Undo and Invalidate read the count back from the file.
 */
#include "storage/table/heap_data_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "storage/crypto/cryptor.h"
#include "storage/crypto/encryption_method.h"
#include "storage/errors/engine_error.h"
#include "storage/table/data_file_kind.h"
#include "storage/table/field_stream.h"
#include "storage/table/index_name_area.h"
#include "storage/table/legacy_table_format.h"
#include "storage/table/table_description_format.h"

namespace vdb {

namespace {

// Engine error numbers passed to Raise, Fail and Guarded.
constexpr int kReadError = 2;
constexpr int kWriteError = 3;
constexpr int kRecordNotFound = 19;
constexpr int kUnsupportedFeature = 117;
constexpr int kOldVersion = 124;
constexpr int kCorrupt = 134;
constexpr int kCapacityReached = 171;

// Levels 5 and up use the fixed header below, levels 2 to 4 the legacy layout, and level 1 is
// refused.
constexpr int kFirstCurrentLevel = 5;
constexpr int kMaxLevel = 6;
constexpr int kFirstLegacyLevel = 2;

// Byte offsets of the current-level header, as laid out in heap_data_file.h; the description
// starts right after its 4-byte length (4525 + 4 = 4529).
constexpr int64_t kLevelPosition = 4;
constexpr int64_t kEncryptionCodePosition = 6;
constexpr int64_t kRecordCountPosition = 7;
constexpr int64_t kNextRecordIdPosition = 15;
constexpr int64_t kIndexNamePosition = 23;
constexpr int64_t kDescriptionLengthPosition = 4525;
constexpr int64_t kDescriptionPosition = 4529;

constexpr int32_t kNewFilePageSize = 4096;

// Writes the low `size` bytes of value little-endian at `at`, so 0x0206 with size 2 gives 06 02;
// bytes must already hold at + size entries.
void PutInt(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

TVdbHeapDataFile::TVdbHeapDataFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                                   int64_t clientHdl, std::u16string fileName)
    : TVdbDataFile(pageManager, fileSystem, clientHdl, std::move(fileName)) {}

TVdbHeapDataFile::~TVdbHeapDataFile() = default;

// --- positions --------------------------------------------------------------------------

int64_t TVdbHeapDataFile::IndexNamePosition() const {
  return FLevel >= kFirstCurrentLevel ? kIndexNamePosition : LegacyIndexNamePosition(FLevel);
}

int32_t TVdbHeapDataFile::IndexNameAreaSize() const {
  return vdb::IndexNameAreaSize(FLevel);
}

int64_t TVdbHeapDataFile::RecordCountPosition() const {
  return FLevel >= kFirstCurrentLevel ? kRecordCountPosition : LegacyRecordCountPosition(FLevel);
}

int64_t TVdbHeapDataFile::NextRecordIdPosition() const {
  if (FLevel >= kFirstCurrentLevel) return kNextRecordIdPosition;
  // Below level 5 the next id is stored in the 4 bytes right before record 1, and only when the
  // description has a RecordId column.
  return FRecordIdPosition >= 0 ? FFileOffset - 4 : -1;
}

int64_t TVdbHeapDataFile::RecordPosition(int32_t recNo) const {
  // Record numbers are 1-based: with 46-byte records, record 3 lies at FFileOffset + 92.
  return FFileOffset + static_cast<int64_t>(recNo - 1) * FRecordSize;
}

int64_t TVdbHeapDataFile::StorageSize() {
  // For example, with records starting at 16384 and 3 records of 8192 bytes, this gives 16384 + 3
  // × 8192 = 40960.
  return FFileOffset + static_cast<int64_t>(FFileSize) * FRecordSize;
}

// --- creating ---------------------------------------------------------------------------

int32_t TVdbHeapDataFile::NewFile(int level, TkvCryptor& cryptor,
                                  const TVdbTableDescription& description) {
  // The names set for the new file survive the closing of a previous one.
  std::vector<std::u16string> names = FIndexNames;
  Close();
  FIndexNames = std::move(names);
  // Tells the failure path whether CreateStorage got as far as making a file that must be deleted
  // again.
  bool created = false;
  const int32_t result = Guarded(kWriteError, [&] {
    if (level == 1) VdbRaise(kUnsupportedFeature, {TableName(), u"Table level 1"});
    // Zero, negative and above-6 levels count as corrupt, while level 1 gets the
    // unsupported-feature error instead.
    if (level < 1 || level > kMaxLevel) Raise(kCorrupt);
    // The cryptor is prepared first because the password it yields goes into the encoded
    // description.
    const std::u16string password = PrepareNewCryptor(level, cryptor);
    FLevel = static_cast<int16_t>(level);

    // Everything is encoded before the file exists, so a description the level cannot hold
    // leaves no file behind.
    std::vector<uint8_t> bytes =
        level >= kFirstCurrentLevel
            ? EncodeTableDescription(level, description, password, CodePage(), TableName())
            : WriteLegacyTable(level, description, cryptor, FIndexNames, 0, FNextRecordId,
                               CodePage(), TableName());
    CreateStorage(kNewFilePageSize);
    created = true;
    if (level >= kFirstCurrentLevel) {
      WriteNewCurrent(bytes);
    } else {
      // The legacy writer's bytes hold everything before the records, so record 1 starts right
      // after them.
      WriteBytes(0, bytes.data(), static_cast<int32_t>(bytes.size()), false);
      FFileOffset = static_cast<int64_t>(bytes.size());
    }
    ApplyDescription(description);
    // Set after the layout is written, so a new file has no records and StorageSize covers only
    // the header and the description.
    FFileSize = 0;
    FStorage->Flush();
  });
  // A created file is discarded; otherwise only the page and the cryptor pointer are dropped, so
  // no half-prepared state remains.
  if (result < 0) {
    if (created) {
      DiscardNewFile();
    } else {
      FPage.reset();
      FCryptor = nullptr;
    }
  }
  return result;
}

void TVdbHeapDataFile::WriteNewCurrent(const std::vector<uint8_t>& description) {
  // Pads the length so that the records start on the boundary given in the header's layout; for
  // example, records starting at 16384 give L = 16384 - 4529 = 11855.
  const int32_t length =
      PaddedDescriptionLength(kDescriptionLengthPosition, static_cast<int64_t>(description.size()));
  const int64_t recordsStart = kDescriptionPosition + length;

  // Zero-filled so that the reserved fields at 11 and 19 stay 0.
  std::vector<uint8_t> header(static_cast<size_t>(kDescriptionPosition), 0);
  PutInt(header, 0, kHeapDataFileMagic, 4);
  PutInt(header, kLevelPosition, static_cast<uint32_t>(FLevel), 2);
  header[kEncryptionCodePosition] = ToVdbEncryptionMethod(FCryptor->EncryptionMethod());
  PutInt(header, kRecordCountPosition, 0, 4);
  PutInt(header, kNextRecordIdPosition, static_cast<uint32_t>(FNextRecordId), 4);
  const std::vector<uint8_t> area = EncodeIndexNameArea(FLevel, FIndexNames, CodePage());
  std::copy(area.begin(), area.end(), header.begin() + kIndexNamePosition);
  PutInt(header, kDescriptionLengthPosition, static_cast<uint32_t>(length), 4);
  // The header is written unencrypted (false); the padded description follows with true, so it is
  // encrypted as one block.
  WriteBytes(0, header.data(), static_cast<int32_t>(header.size()), false);

  std::vector<uint8_t> padded(description);
  // The zero padding is part of the encrypted block and counts in the stored length.
  padded.resize(static_cast<size_t>(length), 0);
  WriteBytes(kDescriptionPosition, padded.data(), static_cast<int32_t>(length), true);
  FFileOffset = recordsStart;
}

void TVdbHeapDataFile::ApplyDescription(const TVdbTableDescription& description) {
  FRecordSize = static_cast<uint16_t>(description.RecordSize());
  FRecordIdPosition = vdb::RecordIdPosition(description);
}

// --- opening ----------------------------------------------------------------------------

int32_t TVdbHeapDataFile::Open(bool readOnly, bool exclusive, TkvCryptor& cryptor,
                               TVdbTableDescription& description) {
  // Closes first so that nothing of a previously open file survives into this one.
  Close();
  const int32_t result = Guarded(kReadError, [&] {
    OpenStorage(readOnly, exclusive);
    FCryptor = &cryptor;
    if (static_cast<uint32_t>(ReadInt32At(0)) != kHeapDataFileMagic) Raise(kOldVersion);
    uint8_t levelBytes[2];
    ReadBytes(kLevelPosition, levelBytes, 2, false);
    // Assembles the signed 16-bit level from its little-endian bytes.
    const auto level = static_cast<int16_t>(levelBytes[0] | levelBytes[1] << 8);
    if (level == 1) Raise(kOldVersion);
    if (level < kFirstLegacyLevel || level > kMaxLevel) Raise(kCorrupt);
    FLevel = level;
    TVdbTableDescription read =
        level >= kFirstCurrentLevel ? OpenCurrent(cryptor) : OpenLegacy(cryptor);
    ApplyDescription(read);
    // With true, a count that is too large is lowered and also written back to the header, unless
    // the file is read-only.
    FitRecordCountToFile(true);
    // Assigned only once every check has passed, so the caller's description stays untouched on
    // failure.
    description = std::move(read);
  });
  if (result < 0) {
    const int16_t level = FLevel;
    Close();
    FLevel = level;  // kept, so that a caller can tell which format refused
  }
  return result;
}

TVdbTableDescription TVdbHeapDataFile::OpenCurrent(TkvCryptor& cryptor) {
  uint8_t code = 0;
  ReadBytes(kEncryptionCodePosition, &code, 1, false);
  // The cryptor must be ready before the encrypted description can be read.
  const std::u16string password = PrepareOpenCryptor(code, cryptor);
  ReadRecordCount();
  FNextRecordId = ReadInt32At(kNextRecordIdPosition);
  ReadIndexNamesOrRaise();

  const int32_t length = ReadInt32At(kDescriptionLengthPosition);
  // Checks the length against the file's size before the buffer is allocated, so a damaged length
  // cannot request a huge allocation.
  if (length <= 0 || kDescriptionPosition + length > FStorage->Size()) Raise(kCorrupt);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  ReadBytes(kDescriptionPosition, bytes.data(), length, true);
  TVdbTableDescription description =
      DecodeTableDescription(FLevel, bytes.data(), bytes.size(), password, CodePage(), TableName());
  FFileOffset = kDescriptionPosition + length;
  return description;
}

TVdbTableDescription TVdbHeapDataFile::OpenLegacy(TkvCryptor& cryptor) {
  // Starts after the magic and level already read, ends at the file's size, and raises kCorrupt
  // for any read past that end.
  TVdbFieldReader reader(
      kEncryptionCodePosition, FStorage->Size(),
      [this](int64_t position, uint8_t* dest, int32_t count) {
        ReadBytes(position, dest, count, false);
      },
      kCorrupt);
  TVdbLegacyHeader header;
  TVdbTableDescription description = ReadLegacyTable(FLevel, reader, cryptor, CodePage(), header);
  FFileSize = header.RecordCount;
  FFileOffset = header.RecordsStart;
  // The stored next id is taken only when the table has a RecordId column.
  if (vdb::RecordIdPosition(description) >= 0) FNextRecordId = header.NextRecordId;
  ReadIndexNamesOrRaise();
  return description;
}

void TVdbHeapDataFile::ReadIndexNamesOrRaise() {
  // ReadIndexNames reports its failure by result, so this turns it into an exception that the
  // enclosing Guarded reports.
  if (ReadIndexNames() < 0) throw EVdbEngine(LastError(), LastErrorMessage());
}

void TVdbHeapDataFile::FitRecordCountToFile(bool writeBack) {
  // For example, records starting at 16384, a file of 30000 bytes and 8192-byte records give room
  // 13616 and whole 1, so a stored count of 3 drops to 1.
  const int64_t room = FStorage->Size() - FFileOffset;
  const int64_t whole = room > 0 ? room / FRecordSize : 0;
  if (FFileSize <= whole) return;
  FFileSize = static_cast<int32_t>(whole);
  if (writeBack && !FStorage->ReadOnly()) StoreRecordCount(FFileSize);
}

// --- the record count -------------------------------------------------------------------

void TVdbHeapDataFile::ReadRecordCount() {
  FFileSize = ReadInt32At(RecordCountPosition());
  if (FFileSize < 0) Raise(kCorrupt);
}

void TVdbHeapDataFile::StoreRecordCount(int32_t count) {
  const int64_t position = RecordCountPosition();
  // The old count is kept so it can be written back if resizing the pages fails.
  const int32_t stored = ReadInt32At(position);
  WriteInt32At(position, count);
  // Rounds up to whole pages: 40960 bytes with 4096-byte pages need 10 pages, and 40961 bytes need
  // 11.
  const int64_t bytes = FFileOffset + static_cast<int64_t>(count) * FRecordSize;
  const int32_t pageSize = FStorage->PageSize();
  try {
    FStorage->SetPageCount((bytes + pageSize - 1) / pageSize);
  } catch (const std::exception&) {
    // The page of the count is in the cache now, so putting the old count back succeeds.
    WriteInt32At(position, stored);
    Raise(kWriteError);
  }
}

int32_t TVdbHeapDataFile::Undo() {
  // Runs the base undo first, then brings the count back in line with what the file now holds,
  // without writing it.
  const int32_t result = TVdbDataFile::Undo();
  if (result < 0) return result;
  return Guarded(kReadError, [&] {
    ReadRecordCount();
    FitRecordCountToFile(false);
  });
}

int32_t TVdbHeapDataFile::Invalidate() {
  const int32_t result = TVdbDataFile::Invalidate();
  if (result < 0) return result;
  return Guarded(kReadError, [&] {
    ReadRecordCount();
    FitRecordCountToFile(false);
  });
}

void TVdbHeapDataFile::Close() {
  TVdbDataFile::Close();
  FFileOffset = 0;
}

// --- records ----------------------------------------------------------------------------

bool TVdbHeapDataFile::CanAppend() {
  // Stops at the int32 maximum, so that count + 1 always fits.
  return FFileSize < std::numeric_limits<int32_t>::max();
}

int32_t TVdbHeapDataFile::GetFirstRecordNo() {
  return FFileSize > 0 ? 1 : kDataFileRecordNotFound;
}

int32_t TVdbHeapDataFile::GetLastRecordNo() {
  return FFileSize > 0 ? FFileSize : kDataFileRecordNotFound;
}

int32_t TVdbHeapDataFile::GetNextRecordNo(int32_t recNo) {
  // 0 gives record 1, so a walk can start before the first record; negative numbers and the last
  // number give not found.
  return recNo >= 0 && recNo < FFileSize ? recNo + 1 : kDataFileRecordNotFound;
}

int32_t TVdbHeapDataFile::GetPrevRecordNo(int32_t recNo) {
  // A number past the end (its record went with a delete) steps back to the last record.
  return recNo >= 2 && FFileSize > 0 ? std::min(recNo - 1, FFileSize) : kDataFileRecordNotFound;
}

int32_t TVdbHeapDataFile::ReadRecord(int32_t recNo, uint8_t* buffer) {
  // Checks the number against the in-memory count before any I/O.
  if (recNo < 1 || recNo > FFileSize) return Fail(kRecordNotFound);
  return Guarded(kReadError, [&] { ReadBytes(RecordPosition(recNo), buffer, FRecordSize, true); });
}

int32_t TVdbHeapDataFile::WriteRecord(int32_t recNo, uint8_t* buffer) {
  if (recNo < 1) return Fail(kWriteError);
  // Past the count a write would leave a hole of unwritten records; appending is
  // InsertRecord's.
  if (recNo > FFileSize) return Fail(kRecordNotFound);
  return Guarded(kWriteError,
                 [&] { WriteBytes(RecordPosition(recNo), buffer, FRecordSize, true); });
}

int32_t TVdbHeapDataFile::InsertRecord(uint8_t* buffer) {
  if (!CanAppend()) return Fail(kCapacityReached);
  // FFileSize is raised only after StoreRecordCount succeeds, so on failure the table keeps its
  // old count.
  const int32_t recNo = FFileSize + 1;
  // The bytes past the count are not a record yet: a failure before the count is stored
  // leaves the table as it was.
  const int32_t result = Guarded(kWriteError, [&] {
    WriteBytes(RecordPosition(recNo), buffer, FRecordSize, true);
    StoreRecordCount(recNo);
  });
  if (result < 0) return result;
  FFileSize = recNo;
  return recNo;
}

int32_t TVdbHeapDataFile::DeleteRecord(int32_t recNo, TVdbRecordMove& moved) {
  // Cleared first so that every failure path reports no move.
  moved = TVdbRecordMove{};
  if (recNo < 1 || recNo > FFileSize) return Fail(kRecordNotFound);
  const int32_t last = FFileSize;
  const int32_t result = Guarded(kWriteError, [&] {
    // Deleting the last record only lowers the count; SetPageCount then drops the pages no longer
    // in use.
    if (recNo == last) {
      StoreRecordCount(last - 1);
      return;
    }
    // Every record is encrypted on its own and the same way wherever it lies, so the last
    // record moves as it is stored. The gap's bytes are kept to put back should the count
    // not be stored; once both are read, the writes touch only cached pages.
    std::vector<uint8_t> lastRecord(FRecordSize);
    std::vector<uint8_t> gap(FRecordSize);
    ReadBytes(RecordPosition(last), lastRecord.data(), FRecordSize, false);
    ReadBytes(RecordPosition(recNo), gap.data(), FRecordSize, false);
    WriteBytes(RecordPosition(recNo), lastRecord.data(), FRecordSize, false);
    try {
      StoreRecordCount(last - 1);
    } catch (const EVdbEngine&) {
      WriteBytes(RecordPosition(recNo), gap.data(), FRecordSize, false);
      // Rethrows so Guarded reports the failure; FFileSize still holds the unchanged count.
      throw;
    }
  });
  if (result < 0) return result;
  FFileSize = last - 1;
  // For example, deleting record 2 of 5 reports {5, 2}: record 5 is now number 2.
  if (recNo < last) moved = TVdbRecordMove{last, recNo};
  return 0;
}

int32_t TVdbHeapDataFile::Clear() {
  const int32_t result = Guarded(kWriteError, [&] { StoreRecordCount(0); });
  // The in-memory count is reset only when the stored count was written.
  if (result == 0) FFileSize = 0;
  return result;
}

}  // namespace vdb
