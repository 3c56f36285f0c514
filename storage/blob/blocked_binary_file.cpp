/*
 * Implements a file of fixed-size blocks over a paged client storage, where block 0 is a header
 * holding three little-endian int32 values (first free block, last block, block size) and each
 * data block starts with a pointer to the next block. Allocation through AppendBlock is bracketed
 * by BeginChain and EndChain, and AbortChain restores the saved header fields whenever Guarded
 * catches a failure. FreeChain puts a whole chain at the head of the free list. Public operations
 * go through Guarded, which turns exceptions into negative codes plus last-error state. Damage
 * found anywhere sets FDamaged, which CheckWritable refuses and Check reports next to its own walk
 * over free and used blocks.
 */
#include "storage/blob/blocked_binary_file.h"

#include <algorithm>
#include <cstring>

#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {
// Page size used to read the header before the file's block size is known; every valid
// block size holds the 12 header bytes.
constexpr int32_t kHeaderProbeSize = 256;

// Engine error codes given to MessageFor and Raise; read and write errors name the file, the
// others name the table.
constexpr int kReadError = 2;
constexpr int kWriteError = 3;
constexpr int kStorageFull = 156;

// The owner of a block as the check sees it.
enum BlockState : uint8_t { bsUnseen = 0, bsFree = 1, bsUsed = 2 };
}  // namespace

// The level becomes FVersion, which Check uses to decide whether last blocks must carry the
// chain-end mark; FBlockSize stays 0 until a header is read or a file is created.
TVdbBlockedBinaryFile::TVdbBlockedBinaryFile(TVdbPageManager& pageManager,
                                             TkvFileSystem& fileSystem, int64_t clientHdl,
                                             TVdbEncryption* encryption, int level,
                                             bool fixedBlockSize, int32_t blockSize)
    : FStorage(std::make_unique<TVdbClientStorage>(pageManager, fileSystem, clientHdl, nullptr)),
      FEncryption(encryption),
      FFixedBlockSize(fixedBlockSize),
      FNewBlockSize(blockSize),
      FBlockSize(0),
      FVersion(level) {
  // With no encryption given, a no-op one is owned here, so FEncryption is never null in the
  // methods below.
  if (FEncryption == nullptr) {
    FOwnEncryption = std::make_unique<TVdbNoEncryption>();
    FEncryption = FOwnEncryption.get();
  }
  // A value is mostly read once; the cache keeps the tables' and indexes' pages before it.
  FStorage->SetCold(true);
  // A single page site serves every block read and write, so only one block is loaded at a time.
  FPage = FStorage->CreatePageSite();
}

TVdbBlockedBinaryFile::~TVdbBlockedBinaryFile() {
  Close();
}

// Decodes little-endian regardless of host byte order; for example, bytes 01 02 00 00 give 513.
int32_t TVdbBlockedBinaryFile::GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// Inverse of GetInt32: the lowest byte goes first.
void TVdbBlockedBinaryFile::SetInt32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// --- errors -----------------------------------------------------------------------------

std::u16string TVdbBlockedBinaryFile::MessageFor(int code) const {
  // Read and write errors get the full path. Other codes get the bare file name without extension
  // as the table name, so ".../f.vdbb" becomes "f".
  const std::u16string& fileName = FStorage->Name();
  if (code == kReadError || code == kWriteError) return VdbEngineMessage(code, {fileName});
  const std::u16string table = kx::ChangeFileExt(kx::ExtractFileName(fileName), u"");
  return VdbEngineMessage(code, {table});
}

void TVdbBlockedBinaryFile::Raise(int code) const {
  throw EVdbEngine(code, MessageFor(code));
}

// The flag is set before throwing so that CheckWritable refuses later writes even after Guarded
// has caught the exception.
void TVdbBlockedBinaryFile::RaiseDamaged(int code) {
  FDamaged = true;
  Raise(code);
}

void TVdbBlockedBinaryFile::SetLastError(int code, std::u16string message) {
  FLastError = code;
  FLastErrorMessage = std::move(message);
}

// Returns the code negated, so Fail(-kBlobDamaged) returns kBlobDamaged itself.
int32_t TVdbBlockedBinaryFile::Fail(int code) {
  SetLastError(code, MessageFor(code));
  return -code;
}

// Engine errors keep their own code and message, while any other std::exception becomes otherCode.
// In both cases an open chain is aborted first, so the header fields in memory match what was last
// written.
int32_t TVdbBlockedBinaryFile::Guarded(int otherCode, const std::function<int32_t()>& op,
                                       bool markDamaged) {
  try {
    return op();
  } catch (const EVdbEngine& e) {
    AbortChain();
    SetLastError(e.Code(), e.Message());
    return -e.Code();
  } catch (const std::exception&) {
    AbortChain();
    if (markDamaged) FDamaged = true;
    return Fail(otherCode);
  }
}

int32_t TVdbBlockedBinaryFile::CheckWritable() {
  if (!IsOpen() || FStorage->ReadOnly()) return Fail(kWriteError);
  // A zero block size means the header was unusable, so nothing may be written until Empty resets
  // it.
  if (FDamaged || FBlockSize == 0) return Fail(-kBlobDamaged);
  return 0;
}

// --- blocks -----------------------------------------------------------------------------

int64_t TVdbBlockedBinaryFile::DataBlockCount() {
  if (FBlockSize == 0 || !IsOpen()) return 0;
  // Clamps the header's last block to the pages that exist: a last block of 10 in a file of 4
  // pages yields 3, and a negative last block yields 0.
  return std::max<int64_t>(0, std::min<int64_t>(FLastBlock, FStorage->PageCount() - 1));
}

bool TVdbBlockedBinaryFile::IsDataBlock(int64_t b) {
  // Block 0 is the header and never counts; a block must lie within both the header's last block
  // and the pages the storage holds.
  return FBlockSize > 0 && b >= 1 && b <= FLastBlock && b < FStorage->PageCount();
}

// Storage failures become a read error. Decryption runs outside the try, so its own exceptions
// pass through unchanged.
void TVdbBlockedBinaryFile::ReadBlock(int32_t b, uint8_t* buffer) {
  try {
    FPage->LoadPage(b);
    FPage->CopyTo(0, buffer, 0, FBlockSize);
  } catch (const std::exception&) {
    Raise(kReadError);
  }
  FEncryption->DecryptBlock(buffer, FBlockSize);
}

// Encrypts in place for the write, then decrypts again on both paths, so the caller's buffer is
// plaintext afterwards whether or not the write failed.
void TVdbBlockedBinaryFile::WriteBlock(int32_t b, uint8_t* buffer) {
  FEncryption->EncryptBlock(buffer, FBlockSize);
  try {
    FPage->InitPage(b);
    FPage->CopyFrom(buffer, 0, 0, FBlockSize);
  } catch (const std::exception&) {
    FEncryption->DecryptBlock(buffer, FBlockSize);
    Raise(kWriteError);
  }
  FEncryption->DecryptBlock(buffer, FBlockSize);
}

// --- header -----------------------------------------------------------------------------

void TVdbBlockedBinaryFile::ApplyBlockSize(int32_t blockSize) {
  // Must run before any block is read or written at a new size, because the work buffers and the
  // page size have to agree with FBlockSize.
  FStorage->SetPageSize(blockSize);
  FBlockSize = blockSize;
  FWorkBlock.assign(static_cast<size_t>(blockSize), 0);
  FTempBlock.assign(static_cast<size_t>(blockSize), 0);
}

void TVdbBlockedBinaryFile::ReadHeader() {
  FPage->LoadPage(0);
  FNextBlock = FPage->ReadInt32(0);
  FLastBlock = FPage->ReadInt32(4);
  const int32_t stored = FPage->ReadInt32(8);
  int32_t blockSize = 0;
  // The header is first read at the probe size, and the page size is reset only when the stored
  // size differs.
  if (AcceptBlockSize(stored, blockSize)) {
    if (blockSize != FBlockSize) ApplyBlockSize(blockSize);
  } else {
    FBlockSize = 0;
    FDamaged = true;
  }
  // A first free block of 0 would hand out the header as a data block, a negative last
  // block would make appends write at block 0 or below, and no block can lie beyond the
  // numbers a pointer can carry.
  const int64_t blocks = FStorage->PageCount();
  // A negative first free block passes here; AppendBlock and FreeChain treat a negative value, or
  // one beyond the last block, as an empty free list.
  if (FNextBlock > blocks || FNextBlock == 0 || FLastBlock < 0 || FLastBlock > kMaxBlobBlockNo) {
    FDamaged = true;
  }
}

void TVdbBlockedBinaryFile::WriteHeader(bool wholeBlock) {
  try {
    FPage->InitPage(0);
    // New and emptied files get the whole header block zeroed; otherwise only the 12 header bytes
    // are written.
    if (wholeBlock) {
      const std::vector<uint8_t> zeros(static_cast<size_t>(FBlockSize), 0);
      FPage->CopyFrom(zeros.data(), 0, 0, FBlockSize);
    }
    FPage->WriteInt32(0, FNextBlock);
    FPage->WriteInt32(4, FLastBlock);
    FPage->WriteInt32(8, FBlockSize);
  } catch (const std::exception&) {
    Raise(kWriteError);
  }
}

// --- lifecycle --------------------------------------------------------------------------

int32_t TVdbBlockedBinaryFile::NewFile(std::u16string_view name, bool exclusive) {
  // The page size must be set before NewStorage creates the file. A first free block of 1 above a
  // last block of 0 is the empty-list form that AppendBlock expects.
  Close();
  const int32_t result = Guarded(kWriteError, [&] {
    int32_t blockSize = 0;
    if (!AcceptBlockSize(FNewBlockSize, blockSize)) Raise(kWriteError);
    FStorage->SetPageSize(blockSize);
    FStorage->NewStorage(name, exclusive);
    ApplyBlockSize(blockSize);
    FNextBlock = 1;
    FLastBlock = 0;
    FDamaged = false;
    WriteHeader(true);
    FStorage->Flush();
    return 0;
  });
  if (result < 0) Close();
  return result;
}

// A header found damaged still opens with result 0: FDamaged records it, and reads and Check can
// go on.
int32_t TVdbBlockedBinaryFile::Open(std::u16string_view name, bool readOnly, bool exclusive) {
  Close();
  FDamaged = false;
  FBlockSize = 0;
  const int32_t result = Guarded(kReadError, [&] {
    FStorage->SetPageSize(kHeaderProbeSize);
    FStorage->Open(name, readOnly, exclusive);
    ReadHeader();
    return 0;
  });
  if (result < 0) Close();
  return result;
}

void TVdbBlockedBinaryFile::Close() {
  FPage->UnloadPage();
  FStorage->Close();
}

int32_t TVdbBlockedBinaryFile::Flush() {
  if (!IsOpen()) return 0;
  return Guarded(kWriteError, [&] {
    FStorage->Flush();
    return 0;
  });
}

// The storage rolls back first, and the header is then re-read so that the cached fields match the
// restored pages.
int32_t TVdbBlockedBinaryFile::Undo() {
  if (!IsOpen()) return 0;
  return Guarded(kReadError, [&] {
    FStorage->Undo();
    ReadHeader();
    return 0;
  });
}

// Cached pages are dropped so that the re-read header reflects changes made to the file elsewhere.
int32_t TVdbBlockedBinaryFile::Update() {
  if (!IsOpen()) return 0;
  return Guarded(kReadError, [&] {
    FStorage->Invalidate();
    ReadHeader();
    return 0;
  });
}

int32_t TVdbBlockedBinaryFile::UpdateDir() {
  if (!IsOpen()) return 0;
  return Guarded(kWriteError, [&] {
    FStorage->UpdateDir();
    return 0;
  });
}

// Truncates to the header block alone and clears the damage flag, even when the stored block size
// was unusable.
int32_t TVdbBlockedBinaryFile::Empty() {
  if (!IsOpen() || FStorage->ReadOnly()) return Fail(kWriteError);
  return Guarded(kWriteError, [&] {
    if (FBlockSize == 0) {
      // The header's block size was unusable: start again with the size of a new file.
      int32_t blockSize = 0;
      if (!AcceptBlockSize(FNewBlockSize, blockSize)) Raise(kWriteError);
      ApplyBlockSize(blockSize);
    }
    // The loaded page is released before the page count shrinks beneath it.
    FPage->UnloadPage();
    FStorage->SetPageCount(1);
    FNextBlock = 1;
    FLastBlock = 0;
    WriteHeader(true);
    FDamaged = false;
    return 0;
  });
}

// --- writing chains ---------------------------------------------------------------------

void TVdbBlockedBinaryFile::BeginChain() {
  FSavedNextBlock = FNextBlock;
  FSavedLastBlock = FLastBlock;
  FChainFreeBlocks.clear();
  FInChain = true;
}

void TVdbBlockedBinaryFile::EndChain() {
  WriteHeader(false);
  FInChain = false;
  FChainFreeBlocks.clear();
}

// Blocks taken from the free list keep their old next pointer unless final, so with the
// header fields restored the free list is whole again; appended blocks lie beyond the
// restored last block and are simply written over later.
void TVdbBlockedBinaryFile::AbortChain() {
  if (!FInChain) return;
  FInChain = false;
  FChainFreeBlocks.clear();
  FLastBlock = FSavedLastBlock;
  // After damage the free list is abandoned: a first free block of last + 1 marks it empty, so
  // later allocations only append.
  FNextBlock = FDamaged ? FLastBlock + 1 : FSavedNextBlock;
}

// Returns the number of the block written. Only the first four bytes of FWorkBlock are set here;
// the rest is written as it stands.
int32_t TVdbBlockedBinaryFile::AppendBlock(bool final) {
  uint8_t* work = FWorkBlock.data();
  if (FNextBlock > kMaxBlobBlockNo) Raise(kStorageFull);
  if (FNextBlock < 0 || FNextBlock > FLastBlock) {
    // Empty free list: append, pointing at the block the next append gets.
    if (FLastBlock >= kMaxBlobBlockNo) Raise(kStorageFull);
    const int32_t block = FLastBlock + 1;
    // A header whose last block lies beyond the end of the file would make the append leave
    // a gap of blocks that were never written, and grow the file by as much.
    if (block > FStorage->PageCount()) RaiseDamaged(-kBlobDamaged);
    // Each appended block points at last + 1, which is both the next append's block and the
    // empty-list mark.
    SetInt32(work, final ? kBlobChainEnd : block + 1);
    WriteBlock(block, work);
    FLastBlock = block;
    FNextBlock = block + 1;
    return block;
  }
  const int32_t block = FNextBlock;
  // A block already taken in this chain means the free list loops back on itself.
  bool broken = !IsDataBlock(block) || FChainFreeBlocks.contains(block);
  int32_t oldNext = 0;
  if (!broken) {
    ReadBlock(block, FTempBlock.data());
    oldNext = GetInt32(FTempBlock.data());
    // A valid free pointer lies in 1..last + 1, where last + 1 is the end of the list.
    broken = oldNext <= 0 || oldNext > FLastBlock + 1;
  }
  if (broken) {
    // The list is emptied before raising, so the broken list is not followed again.
    FNextBlock = FLastBlock + 1;
    RaiseDamaged(-kBlobDamaged);
  }
  FChainFreeBlocks.insert(block);
  SetInt32(work, final ? kBlobChainEnd : oldNext);
  WriteBlock(block, work);
  FNextBlock = oldNext;
  return block;
}

// --- freeing chains ---------------------------------------------------------------------

int32_t TVdbBlockedBinaryFile::FindChainEnd(int32_t firstBlock) {
  // Returns the chain's last block. A block outside the data blocks, or one visited twice, raises
  // damage.
  TVdbLoopDetector loop(firstBlock);
  int32_t b = firstBlock;
  for (;;) {
    if (!IsDataBlock(b)) RaiseDamaged(ChainDamageCode());
    ReadBlock(b, FTempBlock.data());
    const int32_t next = GetInt32(FTempBlock.data());
    if (next == kBlobChainEnd) return b;
    b = FollowPointer(next);
    if (loop.Visit(b)) RaiseDamaged(ChainDamageCode());
  }
}

// Only the chain's last block is rewritten. For a free list 7→9 and a chain 3→4, block 4 now
// points to 7 and the header's first free block becomes 3.
void TVdbBlockedBinaryFile::FreeChain(int32_t firstBlock) {
  if (!IsDataBlock(firstBlock)) RaiseDamaged(ChainDamageCode());
  const int32_t last = FindChainEnd(firstBlock);
  // An empty list is always joined as last block + 1, the end mark the allocation expects.
  const bool listEmpty = FNextBlock < 0 || FNextBlock > FLastBlock;
  SetInt32(FTempBlock.data(), listEmpty ? FLastBlock + 1 : FNextBlock);
  WriteBlock(last, FTempBlock.data());
  FNextBlock = firstBlock;
  // The header is written at once, so the freed chain is reachable from the stored free list.
  WriteHeader(false);
}

// --- other operations -------------------------------------------------------------------

int32_t TVdbBlockedBinaryFile::CopyFrom(TVdbBlockedBinaryFile& other, int32_t blockIdx) {
  std::string value;
  const int32_t read = other.ReadString(blockIdx, value);
  if (read < 0) {
    // The other file's error is copied, so LastError describes why this copy failed.
    SetLastError(other.LastError(), other.LastErrorMessage());
    return read;
  }
  return WriteString(0, value);
}

int32_t TVdbBlockedBinaryFile::CreateBlockList(std::vector<TBlobBlockListItem>& list) {
  list.clear();
  if (!IsOpen() || FBlockSize == 0) return Fail(kReadError);
  const int32_t result = Guarded(kReadError, [&] {
    const int64_t count = DataBlockCount();
    // Entry 0 stands for the header, so each list index equals its block number.
    list.assign(static_cast<size_t>(count) + 1, TBlobBlockListItem{});
    for (int64_t b = 1; b <= count; ++b) {
      ReadBlock(static_cast<int32_t>(b), FTempBlock.data());
      TBlobBlockListItem& item = list[static_cast<size_t>(b)];
      item.NextBlockNo = GetInt32(FTempBlock.data());
      FillBlockListItem(FTempBlock.data(), item);
    }
    return 0;
  });
  // On failure the caller never sees a partly filled list.
  if (result < 0) list.clear();
  return result;
}

// --- consistency check ------------------------------------------------------------------

std::vector<std::u16string> TVdbBlockedBinaryFile::Check(
    const std::vector<TVdbBlobChainRef>& chains) {
  std::vector<std::u16string> findings;
  if (FDamaged) findings.emplace_back(u"Storage file is corrupt");
  // With no usable block size, only the damage finding is returned. A closed file continues here
  // and gets "Read error" from CreateBlockList.
  if (IsOpen() && FBlockSize == 0) return findings;  // nothing can be read with no block size
  std::vector<TBlobBlockListItem> list;
  if (CreateBlockList(list) < 0) {
    findings.emplace_back(u"Read error");
    return findings;
  }
  // The header claims more blocks than the file holds.
  if (FStorage->PageCount() - 1 < FLastBlock) findings.emplace_back(u"Wrong block count");

  std::vector<uint8_t> state(list.size(), bsUnseen);
  // The free list; it ends at the first pointer that leaves the data blocks.
  const auto count = static_cast<int64_t>(list.size());
  // Stops at the first pointer outside 1..count - 1, which includes the last + 1 end mark.
  // RecordNo -1 tags a block as free in the list.
  for (int64_t b = FNextBlock; b >= 1 && b < count; b = list[static_cast<size_t>(b)].NextBlockNo) {
    uint8_t& s = state[static_cast<size_t>(b)];
    if (s == bsFree) {
      findings.emplace_back(u"Freelist contains cycles");
      break;
    }
    s = bsFree;
    list[static_cast<size_t>(b)].RecordNo = -1;
  }

  for (const TVdbBlobChainRef& chain : chains) {
    // A first block of 0 means the field holds no chain.
    if (chain.FirstBlock == 0) continue;
    const auto report = [&](std::u16string_view what) {
      const std::u16string format = u"Record %d, field %s - " + std::u16string(what);
      // Without a field name, the field number fills the %s slot.
      if (chain.FieldName.empty()) {
        findings.push_back(kx::Format(format, {chain.RecordNo, chain.FieldNo}));
      } else {
        findings.push_back(kx::Format(format, {chain.RecordNo, chain.FieldName}));
      }
    };
    int64_t b = chain.FirstBlock;
    if (b < 1 || b >= count) {
      report(u"Points to non-existing block.");
      continue;
    }
    const int64_t expected = ExpectedChainBlocks(list[static_cast<size_t>(b)]);
    // A negative expected count rejects the chain at once; a count of 0 leaves the end to the
    // block's IsLast flag.
    if (expected < 0) {
      report(u"Invalid block in chain.");
      continue;
    }
    // Every block is claimed once, so the walk ends after at most count steps.
    for (int64_t n = 1;; ++n) {
      TBlobBlockListItem& item = list[static_cast<size_t>(b)];
      uint8_t& s = state[static_cast<size_t>(b)];
      if (s == bsFree) {
        report(u"Chain contains unused block.");
        break;
      }
      if (s == bsUsed) {
        report(u"Block is used twice.");
        break;
      }
      s = bsUsed;
      item.RecordNo = chain.RecordNo;
      item.FieldNo = chain.FieldNo;
      const bool last = expected > 0 ? n == expected : item.IsLast;
      if (last) {
        // From level 5 on, the last block must also carry the chain-end mark.
        if (FVersion >= 5 && item.NextBlockNo != kBlobChainEnd) report(u"Invalid block in chain.");
        break;
      }
      b = FollowPointer(item.NextBlockNo);
      if (b < 1 || b >= count) {
        report(u"Invalid block in chain.");
        break;
      }
    }
  }

  // Only the first unclaimed block is reported, however many there are.
  for (size_t b = 1; b < state.size(); ++b) {
    if (state[b] == bsUnseen) {
      findings.emplace_back(u"Unused block not in freelist");
      break;
    }
  }
  return findings;
}

}  // namespace vdb
