/*
 * Implements the shared base of a table's data file. The byte transfers walk a page site of the
 * file's own client storage one page at a time, and can run the borrowed cryptor over the buffer.
 * Around them sit the header helpers the record stores call while creating or opening a file
 * (cryptor preparation, description padding, opening and creating the storage), the index-name
 * area and the stored next record id. Internal failures travel as EVdbEngine exceptions whose
 * message names the file or the table. The public operations go through Guarded, which records the
 * last error and answers the negated code instead. A page site exists only from a successful
 * OpenStorage or CreateStorage until Close, so both transfer methods check for it first.
 */
#include "storage/table/data_file.h"

#include <algorithm>
#include <limits>

#include "platform/locale/code_page.h"
#include "storage/crypto/cryptor.h"
#include "storage/crypto/encryption_method.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/table_file_names.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/table/index_name_area.h"

namespace vdb {

namespace {

constexpr int kCannotOpen = 1;
constexpr int kReadError = 2;
constexpr int kWriteError = 3;
constexpr int kCloseError = 10;
constexpr int kNotFound = 37;
constexpr int kBadCredentials = 38;
constexpr int kInvalidParameter = 49;
constexpr int kAlreadyExists = 72;
constexpr int kUnsupportedFeature = 117;
constexpr int kCapacityReached = 171;
constexpr int kInvalidPassword = 186;

constexpr uint8_t kEncryptionCodeMask = 0x7F;
constexpr int64_t kRecordAlignment = 8192;
constexpr int64_t kDescriptionPadding = 16384;

constexpr uint16_t kDefaultCodePage = 1252;

// Decides which name a message carries: these open, read, write, close, existence and credential
// errors report the full file name, and every other code reports the table name.
bool NamesTheFile(int code) {
  switch (code) {
    case kCannotOpen:
    case kReadError:
    case kWriteError:
    case kCloseError:
    case kNotFound:
    case kBadCredentials:
    case kAlreadyExists:
      return true;
    default:
      return false;
  }
}

// With no borrowed cryptor this answers null, and the transfers then pass the bytes through
// unencrypted.
TVdbEncryption* EncryptionOf(const TkvCryptor* cryptor) {
  return cryptor != nullptr ? cryptor->Encryption() : nullptr;
}

}  // namespace

TVdbDataFile::TVdbDataFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                           int64_t clientHdl, std::u16string fileName)
    : FStorage(std::make_unique<TVdbClientStorage>(pageManager, fileSystem, clientHdl, nullptr)),
      FFileName(std::move(fileName)),
      FCodePage(kx::locale::TCodePage::Find(kDefaultCodePage)) {}

TVdbDataFile::~TVdbDataFile() {
  // The page site is released before the storage it came from is closed.
  FPage.reset();
  FStorage->Close();
}

bool TVdbDataFile::SetCodePage(uint16_t codePage) {
  const kx::locale::TCodePage* found = kx::locale::TCodePage::Find(codePage);
  if (found == nullptr) return false;
  FCodePage = found;
  return true;
}

// --- errors -----------------------------------------------------------------------------

std::u16string TVdbDataFile::TableName() const {
  return TableBaseName(FFileName);
}

std::u16string TVdbDataFile::MessageFor(int code) const {
  // For example, kNotFound carries FFileName, while kInvalidParameter carries the name without its
  // directory and extension.
  return VdbEngineMessage(code, {NamesTheFile(code) ? FFileName : TableName()});
}

void TVdbDataFile::Raise(int code) const {
  throw EVdbEngine(code, MessageFor(code));
}

void TVdbDataFile::SetLastError(int code, std::u16string message) {
  FLastError = code;
  FLastErrorMessage = std::move(message);
}

int32_t TVdbDataFile::Fail(int code) {
  SetLastError(code, MessageFor(code));
  return -code;
}

// EVdbEngine is caught first so that its own code and message survive; only other exceptions are
// recorded as otherCode.
int32_t TVdbDataFile::Guarded(int otherCode, const std::function<void()>& op) {
  try {
    op();
    return 0;
  } catch (const EVdbEngine& e) {
    SetLastError(e.Code(), e.Message());
    return -e.Code();
  } catch (const std::exception&) {
    return Fail(otherCode);
  }
}

// --- byte transfers ---------------------------------------------------------------------

void TVdbDataFile::ReadBytes(int64_t position, void* buffer, int32_t count, bool decrypt) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  // Every failure, including a load past the end of the storage, becomes kReadError so that
  // callers see one code.
  if (FPage == nullptr || position < 0 || count < 0) Raise(kReadError);
  try {
    const int32_t pageSize = FStorage->PageSize();
    int32_t done = 0;
    while (done < count) {
      const int64_t at = position + done;
      // Each piece ends at a page boundary. With a page size of 4096, position 4000 and count 200,
      // page 0 supplies 96 bytes at offset 4000 and page 1 supplies 104 bytes at offset 0.
      const auto offset = static_cast<int32_t>(at % pageSize);
      const int32_t piece = std::min(count - done, pageSize - offset);
      FPage->LoadPage(at / pageSize);
      FPage->CopyTo(offset, bytes, done, piece);
      done += piece;
    }
  } catch (const std::exception&) {
    Raise(kReadError);
  }
  // Decryption runs once over the whole buffer after all pages are copied, so the caller's block
  // boundaries must match those used when the bytes were written.
  if (decrypt) {
    if (TVdbEncryption* encryption = EncryptionOf(FCryptor)) encryption->DecryptBlock(bytes, count);
  }
}

void TVdbDataFile::WriteBytes(int64_t position, void* buffer, int32_t count, bool encrypt) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (FPage == nullptr || position < 0 || count < 0 || FStorage->ReadOnly()) Raise(kWriteError);
  TVdbEncryption* encryption = encrypt ? EncryptionOf(FCryptor) : nullptr;
  // The caller's buffer is encrypted in place. The decryption below runs even when the copy
  // failed, so the caller always gets its plain data back.
  if (encryption != nullptr) encryption->EncryptBlock(bytes, count);
  bool failed = false;
  try {
    const int32_t pageSize = FStorage->PageSize();
    int32_t done = 0;
    while (done < count) {
      const int64_t at = position + done;
      const auto offset = static_cast<int32_t>(at % pageSize);
      const int32_t piece = std::min(count - done, pageSize - offset);
      // InitPage rather than LoadPage is used here, so that writing can extend the file with new
      // pages.
      FPage->InitPage(at / pageSize);
      FPage->CopyFrom(bytes, done, offset, piece);
      done += piece;
    }
  } catch (const std::exception&) {
    failed = true;
  }
  if (encryption != nullptr) encryption->DecryptBlock(bytes, count);
  if (failed) Raise(kWriteError);
}

int32_t TVdbDataFile::ReadInt32At(int64_t position) {
  uint8_t b[4];
  ReadBytes(position, b, 4, false);
  // The four bytes are assembled little-endian whatever the host byte order is.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

void TVdbDataFile::WriteInt32At(int64_t position, int32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  WriteBytes(position, b, 4, false);
}

// --- header parts shared by the record stores -------------------------------------------

std::u16string TVdbDataFile::PrepareNewCryptor(int level, TkvCryptor& cryptor) {
  // A non-empty result names the words the level forbids for this method, and they go into the
  // unsupported-feature message.
  const std::u16string_view words = DisallowedEncryptionWords(cryptor.EncryptionMethod(), level);
  if (!words.empty()) VdbRaise(kUnsupportedFeature, {TableName(), words});
  std::u16string password;
  try {
    if (!cryptor.Initialize()) Raise(kInvalidPassword);
    password = cryptor.Password();
  } catch (const EVdbEngine&) {
    throw;
  } catch (const std::exception&) {
    Raise(kInvalidPassword);
  }
  // The cryptor is borrowed only after it initialised, so a failure leaves FCryptor as it was.
  FCryptor = &cryptor;
  return password;
}

std::u16string TVdbDataFile::PrepareOpenCryptor(uint8_t storedCode, TkvCryptor& cryptor) {
  // Only the low seven bits of the stored code select the method; the top bit is ignored here.
  cryptor.SetEncryptionMethod(StoredCodeToKvEncryptionMethod(storedCode & kEncryptionCodeMask));
  std::u16string password;
  try {
    if (!cryptor.Initialize()) Raise(kBadCredentials);
    password = cryptor.Password();
  } catch (const EVdbEngine&) {
    throw;
  } catch (const std::exception&) {
    Raise(kBadCredentials);
  }
  FCryptor = &cryptor;
  return password;
}

int32_t TVdbDataFile::PaddedDescriptionLength(int64_t lengthPosition,
                                              int64_t descriptionSize) const {
  // The description begins after its 4-byte length field. With lengthPosition 100 and size 1000 it
  // starts at 104 and ends at 1104. Then (1104 + 16384) / 8192 = 2 gives an end of 16384 and a
  // padded length of 16280, which leaves 15280 zero bytes.
  const int64_t descriptionStart = lengthPosition + 4;
  const int64_t end =
      kRecordAlignment *
      ((descriptionStart + descriptionSize + kDescriptionPadding) / kRecordAlignment);
  const int64_t length = end - descriptionStart;
  if (length > std::numeric_limits<int32_t>::max()) VdbRaise(kInvalidParameter, {TableName()});
  return static_cast<int32_t>(length);
}

int32_t TVdbDataFile::RecordMovedByDelete(int32_t recNo) {
  // When the store can delete records in place, nothing is renumbered.
  if (CanDelete()) return 0;
  const int32_t count = RecordCount();
  // With 10 records, deleting record 3 moves record 10 into its place, so the answer is 10.
  // Deleting record 10, or a number outside 1..9, moves nothing.
  return recNo >= 1 && recNo < count ? count : 0;
}

// --- storage ----------------------------------------------------------------------------

void TVdbDataFile::OpenStorage(bool readOnly, bool exclusive) {
  // The page size must be set before Open; an existing file is always opened with the tile size.
  FStorage->SetPageSize(kTileSize);
  try {
    FStorage->Open(FFileName, readOnly, exclusive);
  } catch (const EVdbPMStorageNotFound&) {
    Raise(kNotFound);
  } catch (const std::exception&) {
    Raise(kCannotOpen);
  }
  FPage = FStorage->CreatePageSite();
}

void TVdbDataFile::CreateStorage(int32_t pageSize) {
  // Checking for the file first means the deletion in the handler below can only remove a file
  // that this call created.
  if (FStorage->FileSystem().FileExists(FFileName)) Raise(kAlreadyExists);
  try {
    FStorage->SetPageSize(pageSize);
    FStorage->NewStorage(FFileName);
  } catch (const std::exception&) {
    // The file did not exist before: whatever the failed creation left goes.
    FStorage->FileSystem().DeleteFile(FFileName);
    Raise(kWriteError);
  }
  FPage = FStorage->CreatePageSite();
}

void TVdbDataFile::DiscardNewFile() {
  FPage.reset();
  if (FStorage->IsOpen()) {
    try {
      // An Undo failure is swallowed so that the close and the deletion still run.
      FStorage->Undo();
    } catch (const std::exception&) {
      // the storage is closed below whatever it holds
    }
    FStorage->Close();
  }
  FStorage->FileSystem().DeleteFile(FFileName);
  FCryptor = nullptr;
}

void TVdbDataFile::Close() {
  FIndexNames.clear();
  FPage.reset();
  FStorage->Close();
  FCryptor = nullptr;
  // The cached record count is reset so that a reopen starts from the header.
  FFileSize = 0;
}

int32_t TVdbDataFile::Flush() {
  return Guarded(kWriteError, [&] {
    // The closed check raises inside Guarded, so it is recorded as the last error like any storage
    // failure.
    if (!IsOpen()) Raise(kWriteError);
    FStorage->Flush();
  });
}

int32_t TVdbDataFile::Undo() {
  return Guarded(kReadError, [&] {
    if (!IsOpen()) Raise(kReadError);
    FStorage->Undo();
  });
}

int32_t TVdbDataFile::Invalidate() {
  return Guarded(kReadError, [&] {
    if (!IsOpen()) Raise(kReadError);
    FStorage->Invalidate();
  });
}

int32_t TVdbDataFile::UpdateDir() {
  return Guarded(kWriteError, [&] {
    if (!IsOpen()) Raise(kWriteError);
    FStorage->UpdateDir();
  });
}

// --- index names ------------------------------------------------------------------------

int32_t TVdbDataFile::ReadIndexNames() {
  return Guarded(kReadError, [&] {
    // The subclass decides the size and position of the area; how it is decoded depends on the
    // level and the current code page.
    std::vector<uint8_t> area(static_cast<size_t>(IndexNameAreaSize()));
    ReadBytes(IndexNamePosition(), area.data(), static_cast<int32_t>(area.size()), false);
    FIndexNames = DecodeIndexNameArea(FLevel, area.data(), area.size(), *FCodePage);
  });
}

int32_t TVdbDataFile::WriteIndexNames() {
  return Guarded(kWriteError, [&] {
    std::vector<uint8_t> area = EncodeIndexNameArea(FLevel, FIndexNames, *FCodePage);
    WriteBytes(IndexNamePosition(), area.data(), static_cast<int32_t>(area.size()), false);
  });
}

void TVdbDataFile::DeleteIndexName(int indexNo) {
  // The index is 1-based, so with three names only 1 to 3 remove anything.
  if (indexNo < 1 || static_cast<size_t>(indexNo) > FIndexNames.size()) return;
  FIndexNames.erase(FIndexNames.begin() + (indexNo - 1));
}

// --- record ids -------------------------------------------------------------------------

int32_t TVdbDataFile::ReadNextRecordId(int32_t& recordId) {
  return Guarded(kReadError, [&] {
    const int64_t position = NextRecordIdPosition();
    // A negative position means the file keeps no id, so the in-memory value is used as it stands.
    if (position >= 0) FNextRecordId = ReadInt32At(position);
    recordId = FNextRecordId;
  });
}

int32_t TVdbDataFile::WriteNextRecordId(int32_t recordId) {
  return Guarded(kWriteError, [&] {
    const int64_t position = NextRecordIdPosition();
    if (position >= 0) WriteInt32At(position, recordId);
    // The in-memory copy is updated only after the file write succeeded, because a throw skips
    // this line.
    FNextRecordId = recordId;
  });
}

int32_t TVdbDataFile::ObtainNewRecordId(int32_t& recordId) {
  int32_t next = 0;
  int32_t result = ReadNextRecordId(next);
  if (result < 0) return result;
  // Stopping at the largest value keeps next + 1 from overflowing.
  if (next == std::numeric_limits<int32_t>::max()) return Fail(kCapacityReached);
  result = WriteNextRecordId(next + 1);
  // For example, a stored 5 hands out 5 and stores 6. The output is set only after the write
  // succeeded.
  if (result == 0) recordId = next;
  return result;
}

int32_t TVdbDataFile::RevokeRecordId(int32_t recordId) {
  int32_t next = 0;
  const int32_t result = ReadNextRecordId(next);
  if (result < 0) return result;
  // The comparison is made in 64 bits so that recordId + 1 cannot overflow. For example, a stored
  // 6 with recordId 5 stores 5 again, and any other stored value changes nothing.
  if (static_cast<int64_t>(next) != static_cast<int64_t>(recordId) + 1) return 0;
  return WriteNextRecordId(recordId);
}

}  // namespace vdb
