/*
 * Reads and writes the values of a table's blob file as chains of fixed-size blocks, on top of the
 * block layer of TVdbBlockedBinaryFile. A write frees the old chain first, then fills the shared
 * work block one block at a time between BeginChain and EndChain. A read checks the first block's
 * length against the file, follows the next pointer at byte 0 of each block and rejects any block
 * met twice. Every read goes through GuardedRead, which turns any engine error into the damaged
 * code. The protected overrides let the base class size chains by their stored length when it
 * frees or checks them.
 */
#include "storage/blob/blob_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "storage/errors/engine_error.h"

namespace vdb {

namespace {
constexpr int kDamaged = -kBlobDamaged;
constexpr int kWriteError = 3;
constexpr int kStorageFull = -kBlobStorageFull;
constexpr int32_t kLengthOffset = 4;
constexpr int32_t kFirstDataOffset = 8;
// Byte 0 of every block holds the next block number. The first block also holds the length at byte
// 4, so its data starts 4 bytes later.
constexpr int32_t kDataOffset = 4;
// Bytes reserved ahead of a read; the rest grows as the chain delivers it, so a damaged
// length never allocates more than the chain really holds.
constexpr size_t kReadReserve = 1 << 20;
}  // namespace

TVdbBlobFile::TVdbBlobFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                           int64_t clientHdl, TVdbEncryption* encryption, int level,
                           int32_t newBlockSize)
    : TVdbBlockedBinaryFile(pageManager, fileSystem, clientHdl, encryption, level, false,
                            newBlockSize) {}

// Up to 8192 the size must divide 8192, which only the powers of two from 16 do (8192 % 1000 =
// 192, so 1000 fails). Above 8192 it must be a multiple of 8192 up to 65536, so 16384 passes and
// 65768 fails.
bool TVdbBlobFile::IsValidBlockSize(int32_t blockSize) {
  if (blockSize >= 16 && blockSize <= 8192) return 8192 % blockSize == 0;
  return blockSize > 8192 && blockSize <= 65536 && blockSize % 8192 == 0;
}

bool TVdbBlobFile::AcceptBlockSize(int32_t stored, int32_t& blockSize) const {
  // A header that stores 0 reads as 4096, and that size is then checked like any other.
  blockSize = stored == 0 ? 4096 : stored;
  return IsValidBlockSize(blockSize);
}

// With 512-byte blocks, first = 504 and further = 508: length 505 gives 1 + (1 + 507) / 508 = 2
// blocks, and 1013 gives 1 + (509 + 507) / 508 = 3. A length of 0 still gives 1, the block that
// holds the length.
int64_t TVdbBlobFile::BlocksFor(int64_t length) const {
  const int64_t first = FBlockSize - kFirstDataOffset;
  const int64_t further = FBlockSize - kDataOffset;
  if (length <= first) return 1;
  return 1 + (length - first + further - 1) / further;
}

int32_t TVdbBlobFile::ReadFirstBlock(int32_t blockIdx, uint8_t* buffer) {
  // The index is checked before ReadBlock sees it. The length bound after the read is what limits
  // how far ReadString walks.
  if (!IsDataBlock(blockIdx)) RaiseDamaged(kDamaged);
  ReadBlock(blockIdx, buffer);
  const int32_t length = GetInt32(buffer + kLengthOffset);
  if (length < 0 || BlocksFor(length) > DataBlockCount()) RaiseDamaged(kDamaged);
  return length;
}

int32_t TVdbBlobFile::GuardedRead(const std::function<int32_t()>& op) {
  // A closed file answers a read error without marking anything damaged.
  if (!IsOpen()) return Fail(-kBlobReadError);
  return Guarded(
      kDamaged,
      [&] {
        try {
          return op();
        } catch (const EVdbEngine& e) {
          // An engine error with any other code is raised again as the damaged code. One that
          // already has that code is passed on unchanged.
          if (e.Code() != kDamaged) RaiseDamaged(kDamaged);
          throw;
        }
      },
      true);
}

int32_t TVdbBlobFile::ReadString(int32_t blockIdx, std::string& s) {
  s.clear();
  // Block 0 means no value only while the file is open. On a closed file it goes on to
  // GuardedRead, which answers the read error.
  if (blockIdx == 0 && IsOpen()) return 0;
  const int32_t result = GuardedRead([&] {
    uint8_t* block = FWorkBlock.data();
    const int32_t length = ReadFirstBlock(blockIdx, block);
    const auto total = static_cast<size_t>(length);
    // The reserve is capped at kReadReserve, so a length of 2^31 - 1 that still passes
    // ReadFirstBlock reserves at most 1 MiB up front.
    s.reserve(std::min(total, kReadReserve));
    std::vector<int32_t> visited{blockIdx};
    int32_t offset = kFirstDataOffset;
    for (;;) {
      // Each block gives the rest of its data area or what is still missing, whichever is less. A
      // stored length of 0 appends nothing and breaks at once.
      const size_t count =
          std::min<size_t>(static_cast<size_t>(FBlockSize - offset), total - s.size());
      s.append(reinterpret_cast<const char*>(block + offset), count);
      if (s.size() == total) break;
      // The length was checked against the file's blocks, so the walk ends in time even
      // when the chain loops; the loop is found once the blocks are known.
      const int32_t next = GetInt32(block);
      if (!IsDataBlock(next)) RaiseDamaged(kDamaged);
      visited.push_back(next);
      ReadBlock(next, block);
      offset = kDataOffset;
    }
    // Sorting brings equal block numbers together. For the chain 1 -> 2 -> 1 with a 3-block
    // length, visited is 1, 2, 1, sorted 1, 1, 2, and the pair is found.
    std::sort(visited.begin(), visited.end());
    if (std::adjacent_find(visited.begin(), visited.end()) != visited.end()) RaiseDamaged(kDamaged);
    return 0;
  });
  // No partial data is ever handed back after a failure.
  if (result < 0) s.clear();
  return result;
}

int32_t TVdbBlobFile::CalcBlobLength(int32_t blockIdx) {
  if (blockIdx == 0 && IsOpen()) return 0;
  return GuardedRead([&] { return ReadFirstBlock(blockIdx, FWorkBlock.data()); });
}

int32_t TVdbBlobFile::ReadBlobType(int32_t blockIdx) {
  if (blockIdx == 0 && IsOpen()) return 0;
  return GuardedRead([&] {
    const uint8_t* block = FWorkBlock.data();
    // block aliases the same work block, so the two bytes are read from the first block's data at
    // byte 8.
    if (ReadFirstBlock(blockIdx, FWorkBlock.data()) < 2) return 0;
    // Low byte first: stored bytes 0x34, 0x12 give 0x1234.
    return static_cast<int32_t>(block[kFirstDataOffset] | block[kFirstDataOffset + 1] << 8);
  });
}

int32_t TVdbBlobFile::WriteString(int32_t blockIdx, std::string_view s) {
  return WriteData(blockIdx, s.data(), static_cast<int64_t>(s.size()));
}

int32_t TVdbBlobFile::WriteData(int32_t blockIdx, const void* data, int64_t size) {
  // The size must fit the signed 32-bit length field at byte 4.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return Fail(kStorageFull);
  if (const int32_t refused = CheckWritable(); refused < 0) return refused;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return Guarded(kWriteError, [&] {
    // The old chain is freed before anything is allocated, so its blocks can serve the new value;
    // rewriting block 4 hands back block 4.
    if (blockIdx > 0) FreeChain(blockIdx);
    // Size 0 frees the old value and stores none, answering 0.
    if (size == 0) return 0;
    BeginChain();
    uint8_t* block = FWorkBlock.data();
    // The length goes in once, before the loop. Later blocks start their data at byte 4, where it
    // overwrites this field in the shared buffer.
    SetInt32(block + kLengthOffset, static_cast<int32_t>(size));
    int32_t first = 0;
    int64_t pos = 0;
    int32_t offset = kFirstDataOffset;
    for (;;) {
      const auto room = static_cast<size_t>(FBlockSize - offset);
      const size_t count = static_cast<size_t>(std::min<int64_t>(FBlockSize - offset, size - pos));
      std::memcpy(block + offset, bytes + pos, count);
      // The unused tail of the final block is zeroed, so no bytes of the previous block or chain
      // remain in it.
      std::memset(block + offset + count, 0, room - count);
      pos += static_cast<int64_t>(count);
      const bool final = pos == size;
      const int32_t written = AppendBlock(final);
      // The number answered for the first AppendBlock is the chain's first block, the value
      // WriteData returns.
      if (first == 0) first = written;
      if (final) break;
      offset = kDataOffset;
    }
    EndChain();
    return first;
  });
}

int32_t TVdbBlobFile::ReadWideString(int32_t blockIdx, std::u16string& s) {
  s.clear();
  std::string bytes;
  const int32_t result = ReadString(blockIdx, bytes);
  if (result < 0) return result;
  // Halving the byte count drops a stored odd last byte.
  s.resize(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                 static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return 0;
}

int32_t TVdbBlobFile::WriteWideString(int32_t blockIdx, std::u16string_view s) {
  std::string bytes(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    // Low byte first, so u"R" is stored as 0x52, 0x00.
    bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  return WriteString(blockIdx, bytes);
}

int32_t TVdbBlobFile::FindChainEnd(int32_t firstBlock) {
  // From level 5 the base class follows the next pointers to the chain's end.
  if (FVersion >= 5) return TVdbBlockedBinaryFile::FindChainEnd(firstBlock);
  // Older files end a chain after as many blocks as its length needs.
  const int64_t blocks = BlocksFor(ReadFirstBlock(firstBlock, FTempBlock.data()));
  int32_t b = firstBlock;
  for (int64_t n = 1; n < blocks; ++n) {
    const int32_t next = GetInt32(FTempBlock.data());
    if (!IsDataBlock(next)) RaiseDamaged(kDamaged);
    b = next;
    ReadBlock(b, FTempBlock.data());
  }
  return b;
}

void TVdbBlobFile::FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) {
  // Byte 4 is read from every block, but it is a length only in a chain's first block.
  item.BlobSize = GetInt32(block + kLengthOffset);
  // Relies on NextBlockNo having been filled before this call.
  item.IsLast = item.NextBlockNo == kBlobChainEnd;
}

int64_t TVdbBlobFile::ExpectedChainBlocks(const TBlobBlockListItem& first) {
  // -1 marks a first block whose length cannot be right: negative, or needing more blocks than the
  // file has.
  if (first.BlobSize < 0) return -1;
  const int64_t blocks = BlocksFor(first.BlobSize);
  return blocks > DataBlockCount() ? -1 : blocks;
}

}  // namespace vdb
