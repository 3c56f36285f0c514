/*
 * Keeps a table's records as items of a B+-tree keyed by a 4-byte signed record id. The file's
 * head holds a magic number, the format level, the next record id, an encryption code, the tree
 * header, the index name area and the encoded table description. NewFile and Open set up the
 * storage, the cryptor and the tree, and on failure undo whatever they built; Close drops the tree
 * before the base storage. Record operations run through TreeGuarded, which turns tree errors into
 * corrupt-file engine errors, and each record is stored with everything after its id encrypted, so
 * the tree can still order items by plain ids.
 */
#include "storage/table/bplus_data_file.h"

#include <cstring>
#include <limits>
#include <span>

#include "storage/crypto/cryptor.h"
#include "storage/crypto/encryption.h"
#include "storage/crypto/encryption_method.h"
#include "storage/errors/engine_error.h"
#include "storage/index/bplus_tree.h"
#include "storage/index/item_order.h"
#include "storage/table/data_file_kind.h"
#include "storage/table/index_name_area.h"
#include "storage/table/table_description_format.h"

namespace vdb {

namespace {

constexpr int kReadError = 2;
constexpr int kWriteError = 3;
constexpr int kRecordNotFound = 19;
constexpr int kNotUnique = 30;
constexpr int kOutOfRange = 43;
constexpr int kRecordTooLarge = 59;
constexpr int kNoRecordId = 64;
constexpr int kUnsupportedFeature = 117;
constexpr int kCorrupt = 134;
constexpr int kIdModified = 157;
constexpr int kCapacityReached = 171;

// The only format level this file kind writes or opens. Head layout: a 4-byte magic at 0, the
// level as 2 bytes at 4, the next record id as 4 bytes at 6, the encryption code as 1 byte at 10,
// and the tree header at kTreeHeaderPosition.
constexpr int kLevel = 6;
constexpr int64_t kLevelPosition = 4;
constexpr int64_t kNextRecordIdPosition = 6;
constexpr int64_t kEncryptionCodePosition = 10;
constexpr int64_t kTreeHeaderSize = TVdbBPlusTree::kHeaderSize;
// The tree's page size and item count are read directly at fixed offsets inside its header.
constexpr int64_t kTreePageSizePosition = TVdbBPlusDataFile::kTreeHeaderPosition + 14;
constexpr int64_t kTreeItemCountPosition = TVdbBPlusDataFile::kTreeHeaderPosition + 18;
// After the tree header come the index name area, a 4-byte description length and the description
// itself.
constexpr int64_t kIndexNamePosition = TVdbBPlusDataFile::kTreeHeaderPosition + kTreeHeaderSize;
constexpr int64_t kDescriptionLengthPosition = kIndexNamePosition + kIndexNameAreaSize;
constexpr int64_t kDescriptionPosition = kDescriptionLengthPosition + 4;

constexpr int32_t kIdSize = 4;

// A power of two within the tree's limits: 4096 & 4095 is 0, while 3000 & 2999 is not.
bool IsTreePageSize(int64_t pageSize) {
  return pageSize >= TVdbBPlusTree::kMinPageSize && pageSize <= TVdbBPlusTree::kMaxPageSize &&
         (pageSize & (pageSize - 1)) == 0;
}

void PutLE(uint8_t* at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 4-byte little-endian form of an id, as it sits at the start of each item, used as a search
// key.
struct TIdKey {
  explicit TIdKey(int32_t id) { PutLE(bytes, static_cast<uint32_t>(id), kIdSize); }
  std::span<const uint8_t> Span() const { return bytes; }
  uint8_t bytes[kIdSize];
};

const TVdbItemOrder& IdOrder() {
  return TVdbSignedInt32Order::Instance();
}

}  // namespace

TVdbBPlusDataFile::TVdbBPlusDataFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                                     int64_t clientHdl, std::u16string fileName)
    : TVdbDataFile(pageManager, fileSystem, clientHdl, std::move(fileName)) {}

TVdbBPlusDataFile::~TVdbBPlusDataFile() {
  // The tree's page sites go before the storage closes.
  FTree.reset();
}

// --- positions --------------------------------------------------------------------------

int64_t TVdbBPlusDataFile::IndexNamePosition() const {
  return kIndexNamePosition;
}

int32_t TVdbBPlusDataFile::IndexNameAreaSize() const {
  return kIndexNameAreaSize;
}

int64_t TVdbBPlusDataFile::RecordCountPosition() const {
  return kTreeItemCountPosition;
}

int64_t TVdbBPlusDataFile::NextRecordIdPosition() const {
  return kNextRecordIdPosition;
}

// The tree's first page is the first one after the description ends: a description ending at byte
// 5000 with 4096-byte pages gives page 2.
int64_t TVdbBPlusDataFile::FirstTreePageFor(int32_t descriptionLength, int32_t pageSize) {
  const int64_t end = kDescriptionPosition + descriptionLength;
  return (end + pageSize - 1) / pageSize;
}

// --- errors -----------------------------------------------------------------------------

int32_t TVdbBPlusDataFile::TreeGuarded(int otherCode, const std::function<void()>& op) {
  // A closed file, having no tree, fails with the code given; tree errors become corrupt-file
  // errors; all other failures are handled by Guarded.
  return Guarded(otherCode, [&] {
    if (FTree == nullptr) Raise(otherCode);
    try {
      op();
    } catch (const EVdbTree& e) {
      throw EVdbEngine(kCorrupt, MessageFor(kCorrupt) + u": " + e.Message());
    }
  });
}

// --- creating ---------------------------------------------------------------------------

void TVdbBPlusDataFile::ApplyDescription(const TVdbTableDescription& description, int code) {
  // Records must begin with a 4-byte record id with no gap before it, since the tree orders items
  // by their first 4 bytes; code lets creating and opening report the same problem differently.
  if (description.Columns.empty() || description.Columns.front().ColumnType != sctRecordId ||
      description.Columns.front().Size != kIdSize ||
      description.Columns.front().SkippedBytesBefore != 0) {
    Raise(code);
  }
  FRecordSize = static_cast<uint16_t>(description.RecordSize());
  FRecordIdPosition = 0;
  FIdColumnName = description.Columns.front().Name;
  // FTempItem is a scratch item of one record's size, reused by StoreForm and ReadRecord.
  FTempItem.assign(FRecordSize, 0);
}

int32_t TVdbBPlusDataFile::NewFile(int level, TkvCryptor& cryptor,
                                   const TVdbTableDescription& description) {
  // The names set for the new file survive the closing of a previous one.
  std::vector<std::u16string> names = FIndexNames;
  Close();
  FIndexNames = std::move(names);
  bool created = false;
  const int32_t result = Guarded(kWriteError, [&] {
    // A newer level is treated as damage, an older one as a feature this file kind does not
    // support.
    if (level > kLevel) Raise(kCorrupt);
    if (level < kLevel) VdbRaise(kUnsupportedFeature, {TableName(), u"Records in a B+-tree"});
    const std::u16string password = PrepareNewCryptor(level, cryptor);
    FLevel = static_cast<int16_t>(level);
    ApplyDescription(description, kNoRecordId);
    // A tree not yet backed by a file serves only to work out the page size from the record size
    // and the capacity.
    const int32_t pageSize = TVdbBPlusTree(*FStorage, static_cast<int32_t>(kTreeHeaderPosition))
                                 .CalcPageSize(kTreeVersion, FRecordSize, description.Capacity);
    if (FRecordSize > TVdbBPlusTree::MaxItemSizeFor(pageSize)) Raise(kRecordTooLarge);

    // Everything is encoded before the file exists, so a description that cannot be stored
    // leaves no file behind.
    const std::vector<uint8_t> bytes =
        EncodeTableDescription(level, description, password, CodePage(), TableName());
    // The length recorded in the head is the padded one, and the tree's first page follows from
    // it.
    const int32_t length =
        PaddedDescriptionLength(kDescriptionLengthPosition, static_cast<int64_t>(bytes.size()));
    CreateStorage(pageSize);
    // From here on a failure must also remove the file.
    created = true;
    FTree = std::make_unique<TVdbBPlusTree>(*FStorage, static_cast<int32_t>(kTreeHeaderPosition),
                                            FirstTreePageFor(length, pageSize));
    FTree->SetOrderChecked(true);
    // Tree errors here become write errors instead of the corrupt-file code TreeGuarded would
    // give.
    try {
      FTree->New(pageSize, IdOrder());
      WriteNewHeader(bytes, length);
      FTree->Flush();
    } catch (const EVdbTree& e) {
      throw EVdbEngine(kWriteError, MessageFor(kWriteError) + u": " + e.Message());
    }
    FTreePageSize = pageSize;
    FFirstTreePageNo = FTree->FirstPageNo();
    // A new file holds no records.
    FFileSize = 0;
  });
  // A created file is discarded; otherwise only the page and cryptor prepared so far are dropped.
  // Either way the tree fields return to their closed values.
  if (result < 0) {
    FTree.reset();
    if (created) {
      DiscardNewFile();
    } else {
      FPage.reset();
      FCryptor = nullptr;
    }
    FTreePageSize = 0;
    FFirstTreePageNo = 0;
  }
  return result;
}

void TVdbBPlusDataFile::WriteNewHeader(const std::vector<uint8_t>& description,
                                       int32_t descriptionLength) {
  // Bytes 0 to 10, then everything after the tree header up to the description.
  uint8_t head[kTreeHeaderPosition] = {};
  PutLE(head, kBPlusDataFileMagic, 4);
  PutLE(head + kLevelPosition, static_cast<uint32_t>(FLevel), 2);
  PutLE(head + kNextRecordIdPosition, static_cast<uint32_t>(FNextRecordId), 4);
  // The encryption method is stored as a one-byte code at offset 10.
  head[kEncryptionCodePosition] = ToVdbEncryptionMethod(FCryptor->EncryptionMethod());
  WriteBytes(0, head, static_cast<int32_t>(kTreeHeaderPosition), false);

  std::vector<uint8_t> names = EncodeIndexNameArea(FLevel, FIndexNames, CodePage());
  // The name area is zero-padded up to the description, and the description length fills its last
  // 4 bytes, so both go out in one write.
  names.resize(static_cast<size_t>(kDescriptionPosition - kIndexNamePosition), 0);
  PutLE(names.data() + (kDescriptionLengthPosition - kIndexNamePosition),
        static_cast<uint32_t>(descriptionLength), 4);
  WriteBytes(kIndexNamePosition, names.data(), static_cast<int32_t>(names.size()), false);

  // The description is zero-padded to the length recorded in the head.
  std::vector<uint8_t> padded(description);
  padded.resize(static_cast<size_t>(descriptionLength), 0);
  WriteBytes(kDescriptionPosition, padded.data(), descriptionLength, true);
}

// --- opening ----------------------------------------------------------------------------

int32_t TVdbBPlusDataFile::Open(bool readOnly, bool exclusive, TkvCryptor& cryptor,
                                TVdbTableDescription& description) {
  Close();
  const int32_t result = Guarded(kReadError, [&] {
    OpenStorage(readOnly, exclusive);
    if (static_cast<uint32_t>(ReadInt32At(0)) != kBPlusDataFileMagic) Raise(kCorrupt);
    uint8_t levelBytes[2];
    ReadBytes(kLevelPosition, levelBytes, 2, false);
    // The level is two bytes, low byte first.
    const auto level = static_cast<int16_t>(levelBytes[0] | levelBytes[1] << 8);
    if (level != kLevel) Raise(kCorrupt);
    FLevel = level;
    uint8_t code = 0;
    ReadBytes(kEncryptionCodePosition, &code, 1, false);
    const std::u16string password = PrepareOpenCryptor(code, cryptor);
    FNextRecordId = ReadInt32At(kNextRecordIdPosition);
    const int32_t pageSize = ReadInt32At(kTreePageSizePosition);
    // The page size taken from the tree header is checked before it sizes anything.
    if (!IsTreePageSize(pageSize)) Raise(kCorrupt);
    // ReadIndexNames reports by return value, so its error is thrown again to leave through
    // Guarded.
    if (ReadIndexNames() < 0) throw EVdbEngine(LastError(), LastErrorMessage());

    const int32_t length = ReadInt32At(kDescriptionLengthPosition);
    // A length of 0 or less, or one reaching past the storage's end, means a damaged head.
    if (length <= 0 || kDescriptionPosition + length > FStorage->Size()) Raise(kCorrupt);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    ReadBytes(kDescriptionPosition, bytes.data(), length, true);
    TVdbTableDescription read = DecodeTableDescription(level, bytes.data(), bytes.size(), password,
                                                       CodePage(), TableName());
    ApplyDescription(read, kCorrupt);
    if (FRecordSize > TVdbBPlusTree::MaxItemSizeFor(pageSize)) Raise(kCorrupt);

    // The page is unloaded before the page size changes, since AttachLocked derives a page's tile
    // position from the current size.
    FPage->UnloadPage();
    FStorage->SetPageSize(pageSize);
    FTree = std::make_unique<TVdbBPlusTree>(*FStorage, static_cast<int32_t>(kTreeHeaderPosition),
                                            FirstTreePageFor(length, pageSize));
    FTree->SetOrderChecked(true);
    try {
      FTree->Open(IdOrder());
      // The record count is taken from the tree's item count.
      FFileSize = static_cast<int32_t>(FTree->ItemCount());
    } catch (const EVdbTree& e) {
      throw EVdbEngine(kCorrupt, MessageFor(kCorrupt) + u": " + e.Message());
    }
    FTreePageSize = pageSize;
    FFirstTreePageNo = FTree->FirstPageNo();
    // The caller's description is replaced only once every step has succeeded.
    description = std::move(read);
  });
  if (result < 0) {
    const int16_t level = FLevel;
    Close();
    FLevel = level;  // kept, so that a caller can tell which format refused
  }
  return result;
}

void TVdbBPlusDataFile::Close() {
  // The tree is reset before the storage closes, in the same order as the destructor.
  FTree.reset();
  TVdbDataFile::Close();
  FTreePageSize = 0;
  FFirstTreePageNo = 0;
  FTempItem.clear();
}

// --- the storage ------------------------------------------------------------------------

int64_t TVdbBPlusDataFile::StorageSize() {
  // A closed file reports 0 instead of an error.
  if (FTree == nullptr) return 0;
  int64_t size = 0;
  TreeGuarded(kReadError, [&] { size = FTree->Size(); });
  return size;
}

int32_t TVdbBPlusDataFile::RecordCount() {
  if (FTree == nullptr) return 0;
  // Refreshes the cached count; if reading fails, the last known count is returned.
  TreeGuarded(kReadError, [&] { FFileSize = static_cast<int32_t>(FTree->ItemCount()); });
  return FFileSize;
}

int32_t TVdbBPlusDataFile::Flush() {
  return TreeGuarded(kWriteError, [&] { FTree->Flush(); });
}

int32_t TVdbBPlusDataFile::Undo() {
  return TreeGuarded(kReadError, [&] {
    FTree->Undo();
    FFileSize = static_cast<int32_t>(FTree->ItemCount());
  });
}

int32_t TVdbBPlusDataFile::Invalidate() {
  return TreeGuarded(kReadError, [&] {
    // After the tree's Update the cached count is taken again from the tree.
    FTree->Update();
    FFileSize = static_cast<int32_t>(FTree->ItemCount());
  });
}

int32_t TVdbBPlusDataFile::Clear() {
  return TreeGuarded(kWriteError, [&] {
    FTree->Clear();
    FFileSize = 0;
  });
}

// --- records ----------------------------------------------------------------------------

bool TVdbBPlusDataFile::CanAppend() {
  // The record count is an int32, so it cannot grow past that type's maximum.
  return RecordCount() < std::numeric_limits<int32_t>::max();
}

int32_t TVdbBPlusDataFile::Navigate(const std::function<int()>& find, int32_t lowest,
                                    int32_t highest) {
  // Finding nothing yields kDataFileRecordNotFound; an error yields Guarded's negative result.
  int32_t id = kDataFileRecordNotFound;
  const int32_t result = TreeGuarded(kReadError, [&] {
    if (find() != frFound) return;
    id = TVdbSignedInt32Order::Key(FKeyOut);
    // Record numbers are positive, and a walk must move: an id outside the range asked for
    // comes from a damaged tree (an item out of order or stored twice), and handing it on
    // could send a walk round in a circle.
    if (id < lowest || id > highest) Raise(kCorrupt);
  });
  return result < 0 ? result : id;
}

int32_t TVdbBPlusDataFile::GetFirstRecordNo() {
  int32_t size = 0;
  return Navigate([&] { return FTree->FindFirst(FKeyOut, size); });
}

int32_t TVdbBPlusDataFile::GetLastRecordNo() {
  int32_t size = 0;
  return Navigate([&] { return FTree->FindLast(FKeyOut, size); });
}

int32_t TVdbBPlusDataFile::GetNextRecordNo(int32_t recNo) {
  // Refusing INT32_MAX keeps recNo + 1 from overflowing. Find returns the first item at or after
  // the key: with records 3, 7 and 9, the record after 3 searches for 4 and finds 7, and lowest is
  // 4, so the walk must move forward.
  if (recNo < 0 || recNo == std::numeric_limits<int32_t>::max()) return kDataFileRecordNotFound;
  const TIdKey key(recNo + 1);
  int32_t size = 0;
  return Navigate([&] { return FTree->Find(key.Span(), FKeyOut, size); }, recNo + 1);
}

int32_t TVdbBPlusDataFile::GetPrevRecordNo(int32_t recNo) {
  // Ids start at 1, so nothing lies before 1. With records 3, 7 and 9, the record before 7 finds 7
  // and steps back to 3; before 10, Find fails and the last, 9, is taken; the range 1 to recNo - 1
  // rejects anything not strictly earlier.
  if (recNo <= 1) return kDataFileRecordNotFound;
  const TIdKey key(recNo);
  int32_t size = 0;
  return Navigate(
      [&] {
        // The first record at or after recNo, then the one before it; the last when none is.
        if (FTree->Find(key.Span(), FKeyOut, size) != frFound) {
          return FTree->FindLast(FKeyOut, size);
        }
        return FTree->FindPrev(FKeyOut, FKeyOut, size);
      },
      1, recNo - 1);
}

// Only the bytes after the id are encrypted, so the stored item still sorts by its plain id.
void TVdbBPlusDataFile::StoreForm(const uint8_t* record) {
  std::memcpy(FTempItem.data(), record, FRecordSize);
  if (TVdbEncryption* encryption = FCryptor != nullptr ? FCryptor->Encryption() : nullptr) {
    encryption->EncryptBlock(FTempItem.data() + kIdSize, FRecordSize - kIdSize);
  }
}

int32_t TVdbBPlusDataFile::ReadRecord(int32_t recNo, uint8_t* buffer) {
  if (recNo < 1) return Fail(kRecordNotFound);
  bool found = false;
  const int32_t result = TreeGuarded(kReadError, [&] {
    const TIdKey key(recNo);
    int32_t size = 0;
    // Find returns the first item at or after the key, so an item with a different id means recNo
    // is absent.
    if (FTree->Find(key.Span(), FTempItem, size) != frFound) return;
    if (TVdbSignedInt32Order::Key(FTempItem) != recNo) return;
    // Each item must be exactly one record long.
    if (size != FRecordSize) Raise(kCorrupt);
    if (TVdbEncryption* encryption = FCryptor->Encryption()) {
      encryption->DecryptBlock(FTempItem.data() + kIdSize, FRecordSize - kIdSize);
    }
    std::memcpy(buffer, FTempItem.data(), FRecordSize);
    found = true;
  });
  if (result < 0) return result;
  return found ? 0 : Fail(kRecordNotFound);
}

int32_t TVdbBPlusDataFile::WriteRecord(int32_t recNo, uint8_t* buffer) {
  if (recNo < 1) return Fail(kWriteError);
  // The id inside the record must match recNo, since it is the item's key in the tree.
  if (TVdbSignedInt32Order::Key({buffer, kIdSize}) != recNo) return Fail(kIdModified);
  bool found = true;
  const int32_t result = TreeGuarded(kWriteError, [&] {
    const TIdKey key(recNo);
    // Delete then insert: a missing record inserts nothing and is reported as not found.
    if (!FTree->Delete(key.Span())) {
      found = false;
      return;
    }
    StoreForm(buffer);
    // The slot the old item left is free, so the new one always goes in.
    if (!FTree->Insert(FTempItem)) Raise(kCorrupt);
  });
  if (result < 0) return result;
  return found ? 0 : Fail(kRecordNotFound);
}

int32_t TVdbBPlusDataFile::InsertRecord(uint8_t* buffer) {
  if (!CanAppend()) return Fail(kCapacityReached);
  // The id comes from the record itself; ids below 1 are out of range, and a duplicate is reported
  // as a uniqueness violation naming the id column.
  const int32_t id = TVdbSignedInt32Order::Key({buffer, kIdSize});
  const int32_t result = TreeGuarded(kWriteError, [&] {
    if (id < 1) VdbRaise(kOutOfRange, {id});
    StoreForm(buffer);
    if (!FTree->Insert(FTempItem)) VdbRaise(kNotUnique, {FIdColumnName});
    ++FFileSize;
  });
  // Success returns the new record's id.
  return result < 0 ? result : id;
}

int32_t TVdbBPlusDataFile::DeleteRecord(int32_t recNo, TVdbRecordMove& moved) {
  // moved is reset and never filled in here.
  moved = TVdbRecordMove{};
  if (recNo < 1) return Fail(kRecordNotFound);
  bool found = false;
  const int32_t result = TreeGuarded(kWriteError, [&] {
    const TIdKey key(recNo);
    found = FTree->Delete(key.Span());
    // The cached count drops only when an item was really removed.
    if (found) --FFileSize;
  });
  if (result < 0) return result;
  return found ? 0 : Fail(kRecordNotFound);
}

}  // namespace vdb
