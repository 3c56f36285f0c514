#include "storage/pages/commit_journal.h"

#include <cstring>
#include <map>
#include <random>
#include <utility>

#include "platform/os/errors.h"
#include "platform/os/paths.h"
#include "storage/crypto/libgcrypt.h"
#include "storage/fs/byte_order.h"
#include "storage/pages/page_manager_errors.h"

namespace vdb {
namespace {

// Layout of one commit, little-endian: "VJRN", the version (1 for a commit alone, 2 for one
// of a chain, which the chain's salt follows), the file count, per file its name length in
// UTF-16 units, the name and the size (64-bit); the write count, per write the file's
// index, the position (64-bit), the length and the bytes; last the CRC-32 of all before.
// The commits of a chain follow each other without a gap.
constexpr uint8_t kMagic[4] = {'V', 'J', 'R', 'N'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kChainVersion = 2;
constexpr size_t kChecksumSize = 4;
constexpr size_t kChainHeaderSize = sizeof kMagic + 4 + 4;

uint32_t NewSalt() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(1, UINT32_MAX)(generator);
}

// Writes the fields into a buffer of exactly the journal's size (EncodedSize).
class TJournalWriter {
 public:
  explicit TJournalWriter(std::vector<uint8_t>& bytes) : FBytes(bytes) {}
  void Bytes(const void* data, size_t size) {
    if (size > 0) std::memcpy(FBytes.data() + FPos, data, size);
    FPos += size;
  }
  void U32(uint32_t value) {
    StoreLE32(FBytes.data() + FPos, value);
    FPos += 4;
  }
  void I64(int64_t value) {
    StoreLE64(FBytes.data() + FPos, static_cast<uint64_t>(value));
    FPos += 8;
  }
  void Finish() { U32(VdbCrc32(std::span<const uint8_t>(FBytes.data(), FPos))); }

 private:
  std::vector<uint8_t>& FBytes;
  size_t FPos = 0;
};

size_t EncodedSize(const TVdbJournalImage& image) {
  size_t size = sizeof kMagic + 4 + (image.Salt != 0 ? 4 : 0) + 4;
  for (const TVdbJournalImage::File& file : image.Files) size += 4 + 2 * file.Name.size() + 8;
  size += 4;
  for (const TVdbJournalImage::Write& write : image.Writes) size += 4 + 8 + 4 + write.Bytes.size();
  return size + kChecksumSize;
}

// Reads the fields back; every read past the end fails the whole decode.
class TJournalReader {
 public:
  explicit TJournalReader(std::span<const uint8_t> bytes) : FBytes(bytes) {}
  bool Take(size_t size, std::span<const uint8_t>& out) {
    if (FBytes.size() - FPos < size) return false;
    out = FBytes.subspan(FPos, size);
    FPos += size;
    return true;
  }
  bool U32(uint32_t& value) {
    std::span<const uint8_t> b;
    if (!Take(4, b)) return false;
    value = LoadLE32(b.data());
    return true;
  }
  bool I64(int64_t& value) {
    std::span<const uint8_t> b;
    if (!Take(8, b)) return false;
    value = static_cast<int64_t>(LoadLE64(b.data()));
    return true;
  }
  size_t Position() const { return FPos; }

 private:
  std::span<const uint8_t> FBytes;
  size_t FPos = 0;
};

// A name that stays in the journal's directory.
bool IsPlainFileName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"/\\") == std::u16string_view::npos &&
         name.find(u'\0') == std::u16string_view::npos;
}

[[noreturn]] void RaiseJournalError(std::u16string_view fileName, std::u16string reason) {
  throw EVdbPageManager(u"Writing journal \"" + std::u16string(fileName) + u"\"",
                        std::move(reason));
}

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(TkvFileSystem& fs, std::u16string_view fileName, std::vector<uint8_t>& bytes,
                   bool& missing) {
  missing = false;
  const TkvHandle handle = fs.OpenFile(fileName, kModeReadShared);
  if (handle < 0) {
    const int error = fs.GetLastError();
    missing = error == kx::os::kErrorFileNotFound || error == kx::os::kErrorPathNotFound;
    return false;
  }
  const int64_t size = fs.GetFileSize(handle);
  bool ok = size >= 0 && size <= INT32_MAX;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = size == 0 || fs.FileRead(handle, 0, bytes.data(), static_cast<int32_t>(size)) == size;
  }
  fs.CloseFile(handle);
  return ok;
}

void RetireFile(TkvFileSystem& fs, std::u16string_view fileName) {
  static constexpr uint8_t kRetired[sizeof kMagic] = {};
  const TkvHandle handle = fs.OpenFile(fileName, kModeReadWriteShared);
  const bool retired = handle >= 0 && fs.FileWrite(handle, 0, kRetired, sizeof kRetired) ==
                                          static_cast<int32_t>(sizeof kRetired);
  fs.CloseFile(handle);
  if (!retired) RaiseJournalError(fileName, u"Cannot retire the file");
}

// Writes the commits into their files in order, then syncs every file they name.
void ReplayInto(TkvFileSystem& fs, std::u16string_view directory,
                const std::vector<TVdbJournalImage>& chain, std::u16string_view journalName) {
  std::map<std::u16string, TkvHandle> handles;
  bool created = false;
  const auto closeAll = [&] {
    for (const auto& [name, handle] : handles) fs.CloseFile(handle);
  };
  const auto handleOf = [&](const std::u16string& name) {
    if (const auto found = handles.find(name); found != handles.end()) return found->second;
    const std::u16string path = std::u16string(directory) + name;
    TkvHandle handle = fs.OpenFile(path, kModeReadWriteShared);
    if (handle < 0) {
      handle = fs.CreateFile(path);
      created = handle >= 0;
    }
    if (handle < 0) RaiseJournalError(journalName, u"Cannot open \"" + path + u"\"");
    handles.emplace(name, handle);
    return handle;
  };
  try {
    for (const TVdbJournalImage& image : chain) {
      std::vector<TkvHandle> imageHandles;
      for (const TVdbJournalImage::File& file : image.Files) {
        imageHandles.push_back(handleOf(file.Name));
        fs.SetFileSize(imageHandles.back(), file.Size);
      }
      for (const TVdbJournalImage::Write& write : image.Writes) {
        const auto count = static_cast<int32_t>(write.Bytes.size());
        if (fs.FileWrite(imageHandles[write.FileIndex], write.Position, write.Bytes.data(),
                         count) != count) {
          RaiseJournalError(journalName,
                            u"Cannot write \"" + image.Files[write.FileIndex].Name + u"\" again");
        }
      }
    }
    for (const auto& [name, handle] : handles) {
      if (!fs.SyncFile(handle)) RaiseJournalError(journalName, u"Cannot write to disk");
    }
    if (created && !fs.SyncDirectory(directory)) {
      RaiseJournalError(journalName, u"Cannot write to disk");
    }
  } catch (const EVdbPageManager&) {
    closeAll();
    throw;
  } catch (const kx::Exception& e) {
    closeAll();
    RaiseJournalError(journalName, e.Message());
  }
  closeAll();
}

// One commit from the start of bytes; `size` tells how many bytes it took.
bool DecodeOne(std::span<const uint8_t> bytes, TVdbJournalImage& image, size_t& size) {
  image = {};
  if (bytes.size() < sizeof kMagic + 4 + kChecksumSize ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return false;
  }
  TJournalReader in(bytes);
  std::span<const uint8_t> skipped;
  uint32_t version = 0;
  uint32_t fileCount = 0;
  if (!in.Take(sizeof kMagic, skipped) || !in.U32(version) ||
      (version != kVersion && version != kChainVersion) ||
      (version == kChainVersion && (!in.U32(image.Salt) || image.Salt == 0)) ||
      !in.U32(fileCount)) {
    return false;
  }
  for (uint32_t i = 0; i < fileCount; ++i) {
    uint32_t length = 0;
    std::span<const uint8_t> name;
    TVdbJournalImage::File file;
    if (!in.U32(length) || length > 4096 || !in.Take(size_t{length} * 2, name)) return false;
    for (size_t c = 0; c < length; ++c) file.Name.push_back(LoadLE16(name.data() + 2 * c));
    if (!in.I64(file.Size) || file.Size < 0 || !IsPlainFileName(file.Name)) return false;
    // A commit names each file once; a journal that does not was never written by one.
    for (const TVdbJournalImage::File& earlier : image.Files) {
      if (earlier.Name == file.Name) return false;
    }
    image.Files.push_back(std::move(file));
  }
  uint32_t writeCount = 0;
  if (!in.U32(writeCount)) return false;
  for (uint32_t i = 0; i < writeCount; ++i) {
    TVdbJournalImage::Write write;
    uint32_t length = 0;
    if (!in.U32(write.FileIndex) || write.FileIndex >= image.Files.size() ||
        !in.I64(write.Position) || write.Position < 0 || !in.U32(length) || length > INT32_MAX ||
        write.Position > INT64_MAX - length || !in.Take(length, write.Bytes)) {
      return false;
    }
    image.Writes.push_back(write);
  }
  const size_t checked = in.Position();
  uint32_t checksum = 0;
  size = checked + kChecksumSize;
  return in.U32(checksum) && checksum == VdbCrc32(bytes.first(checked));
}

}  // namespace

TVdbCommitJournal::TVdbCommitJournal(TkvFileSystem& fileSystem, std::u16string fileName)
    : FFileSystem(fileSystem), FFileName(std::move(fileName)) {}

TVdbCommitJournal::~TVdbCommitJournal() {
  Close();
}

std::vector<uint8_t> TVdbCommitJournal::Encode(const TVdbJournalImage& image) {
  std::vector<uint8_t> bytes;
  EncodeInto(image, bytes);
  return bytes;
}

void TVdbCommitJournal::EncodeInto(const TVdbJournalImage& image, std::vector<uint8_t>& bytes) {
  bytes.resize(EncodedSize(image));
  TJournalWriter out(bytes);
  out.Bytes(kMagic, sizeof kMagic);
  out.U32(image.Salt != 0 ? kChainVersion : kVersion);
  if (image.Salt != 0) out.U32(image.Salt);
  out.U32(static_cast<uint32_t>(image.Files.size()));
  for (const TVdbJournalImage::File& file : image.Files) {
    out.U32(static_cast<uint32_t>(file.Name.size()));
    for (const char16_t c : file.Name) {
      uint8_t b[2];
      StoreLE16(b, c);
      out.Bytes(b, sizeof b);
    }
    out.I64(file.Size);
  }
  out.U32(static_cast<uint32_t>(image.Writes.size()));
  for (const TVdbJournalImage::Write& write : image.Writes) {
    out.U32(write.FileIndex);
    out.I64(write.Position);
    out.U32(static_cast<uint32_t>(write.Bytes.size()));
    out.Bytes(write.Bytes.data(), write.Bytes.size());
  }
  out.Finish();
}

bool TVdbCommitJournal::Decode(std::span<const uint8_t> bytes, TVdbJournalImage& image) {
  size_t size = 0;
  return DecodeOne(bytes, image, size);
}

std::vector<TVdbJournalImage> TVdbCommitJournal::DecodeChain(std::span<const uint8_t> bytes) {
  std::vector<TVdbJournalImage> chain;
  TVdbJournalImage image;
  size_t size = 0;
  size_t at = 0;
  while (DecodeOne(bytes.subspan(at), image, size) &&
         (chain.empty() || (image.Salt != 0 && image.Salt == chain.front().Salt))) {
    chain.push_back(std::move(image));
    at += size;
    if (chain.front().Salt == 0) break;
  }
  return chain;
}

void TVdbCommitJournal::OpenFile() {
  if (FHandle >= 0) return;
  FHandle = FFileSystem.OpenFile(FFileName, kModeReadWriteShared);
  if (FHandle < 0) {
    // A created file is held exclusively; the table's other users must reach it too.
    const TkvHandle created = FFileSystem.CreateFile(FFileName);
    if (created >= 0) FFileSystem.CloseFile(created);
    FHandle = FFileSystem.OpenFile(FFileName, kModeReadWriteShared);
  }
  if (FHandle < 0) RaiseJournalError(FFileName, u"Cannot create the file");
  FEntrySynced = false;
}

bool TVdbCommitJournal::SyncEntry() {
  if (!FEntrySynced) FEntrySynced = FFileSystem.SyncDirectory(kx::ExtractFilePath(FFileName));
  return FEntrySynced;
}

void TVdbCommitJournal::Write(const TVdbJournalImage& image, bool writeThrough) {
  OpenFile();
  if (EncodedSize(image) > INT32_MAX) RaiseJournalError(FFileName, u"The change is too large");
  // The buffer is kept from commit to commit, so that it grows only with the largest one.
  EncodeInto(image, FBytes);
  const auto count = static_cast<int32_t>(FBytes.size());
  // From here on the journal may hold a complete commit whose files are not written yet.
  FPending = true;
  if (FFileSystem.FileWrite(FHandle, 0, FBytes.data(), count) != count ||
      (writeThrough && (!FFileSystem.SyncFile(FHandle) || !SyncEntry()))) {
    // Nothing was acted on. A partly written journal is retired; if even that fails, its
    // checksum cannot hold over the torn write, and an untouched one holds the last commit,
    // which its files have already.
    Clear();
    FPending = false;
    RaiseJournalError(FFileName, u"Cannot write the file");
  }
}

void TVdbCommitJournal::Append(TVdbJournalImage& image) {
  OpenFile();
  if (FChainEnd > 0 && !ChainIntact()) FChainEnd = 0;
  if (FChainEnd == 0) FSalt = NewSalt();
  image.Salt = FSalt;
  if (EncodedSize(image) > INT32_MAX) RaiseJournalError(FFileName, u"The change is too large");
  EncodeInto(image, FBytes);
  const auto count = static_cast<int32_t>(FBytes.size());
  if (FChainEnd + count > FReserved) Reserve(FChainEnd + count);
  FPending = true;
  if (FFileSystem.FileWrite(FHandle, FChainEnd, FBytes.data(), count) != count ||
      !FFileSystem.SyncFile(FHandle) || !SyncEntry()) {
    // Nothing was acted on: the commit is cut off the chain (a new chain is retired whole).
    static constexpr uint8_t kRetired[sizeof kMagic] = {};
    FFileSystem.FileWrite(FHandle, FChainEnd, kRetired, sizeof kRetired);
    FPending = false;
    RaiseJournalError(FFileName, u"Cannot write the file");
  }
  FAppendedEnd = FChainEnd + count;
}

void TVdbCommitJournal::Reserve(int64_t end) {
  const int64_t size = FFileSystem.GetFileSize(FHandle);
  // What lies beyond the chain is dead; the chain itself is never overwritten.
  if (size < FChainEnd) return;
  if (size >= end) {
    FReserved = size;
    return;
  }
  const int64_t target = (end + kReserveStep - 1) / kReserveStep * kReserveStep;
  const std::vector<uint8_t> zeros(static_cast<size_t>(target - size));
  const auto count = static_cast<int32_t>(zeros.size());
  // A failure leaves the space to the commit's own write.
  if (FFileSystem.FileWrite(FHandle, size, zeros.data(), count) == count) FReserved = target;
}

bool TVdbCommitJournal::ChainIntact() {
  uint8_t header[kChainHeaderSize] = {};
  return FFileSystem.FileRead(FHandle, 0, header, sizeof header) == sizeof header &&
         std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
         LoadLE32(header + sizeof kMagic) == kChainVersion &&
         LoadLE32(header + sizeof kMagic + 4) == FSalt;
}

void TVdbCommitJournal::Retire() {
  if (FChainEnd == 0 || FHandle < 0) return;
  static constexpr uint8_t kRetired[sizeof kMagic] = {};
  if (FFileSystem.FileWrite(FHandle, 0, kRetired, sizeof kRetired) != sizeof kRetired) {
    RaiseJournalError(FFileName, u"Cannot retire the file");
  }
  FChainEnd = 0;
}

void TVdbCommitJournal::Clear() {
  if (FHandle < 0) return;
  if (FAppendedEnd > 0) {
    // The commit stays in the chain until the chain's files are synced.
    FChainEnd = std::exchange(FAppendedEnd, 0);
    FPending = false;
    return;
  }
  // Zeroing the magic retires the journal; the file keeps its size, so that the next commit
  // writes into space the file already has instead of growing it again.
  static constexpr uint8_t kRetired[sizeof kMagic] = {};
  if (FFileSystem.FileWrite(FHandle, 0, kRetired, sizeof kRetired) == sizeof kRetired) {
    FPending = false;
  }
  // Otherwise it stays pending: the journal holds the last commit, whose files were written.
}

void TVdbCommitJournal::Close() {
  if (FHandle < 0) return;
  FFileSystem.CloseFile(FHandle);
  FHandle = kInvalidFileHandle;
  if (!FPending && FChainEnd == 0) FFileSystem.DeleteFile(FFileName);
}

bool TVdbCommitJournal::MayHoldCommit() {
  if (FHandle < 0) return MayNeedRecovery(FFileSystem, FFileName);
  if (FChainEnd > 0 && !FPending && ChainIntact()) return false;
  uint8_t magic[sizeof kMagic] = {};
  return FFileSystem.FileRead(FHandle, 0, magic, sizeof magic) == sizeof magic &&
         std::memcmp(magic, kMagic, sizeof kMagic) == 0;
}

bool TVdbCommitJournal::MayNeedRecovery(TkvFileSystem& fileSystem, std::u16string_view fileName) {
  const TkvHandle handle = fileSystem.OpenFile(fileName, kModeReadShared);
  if (handle < 0) return false;
  uint8_t magic[sizeof kMagic] = {};
  const bool started = fileSystem.FileRead(handle, 0, magic, sizeof magic) == sizeof magic &&
                       std::memcmp(magic, kMagic, sizeof kMagic) == 0;
  fileSystem.CloseFile(handle);
  return started;
}

bool TVdbCommitJournal::Recover(TkvFileSystem& fileSystem, std::u16string_view fileName) {
  std::vector<uint8_t> bytes;
  bool missing = false;
  if (!ReadWholeFile(fileSystem, fileName, bytes, missing)) {
    if (missing) return false;
    RaiseJournalError(fileName, u"Cannot read the file");
  }
  const std::vector<TVdbJournalImage> chain = DecodeChain(bytes);
  const bool complete = !chain.empty();
  if (complete) ReplayInto(fileSystem, kx::ExtractFilePath(fileName), chain, fileName);
  // Written back, or never acted on: either way the journal has served. It is retired
  // first: other programs may hold it open, so that it cannot be removed, and replaying
  // it again later would overwrite what was committed since.
  if (complete) RetireFile(fileSystem, fileName);
  fileSystem.DeleteFile(fileName);
  return complete;
}

}  // namespace vdb
