#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/blob/blocked_binary_file.h"

namespace vdb {

// The blob file of a table: the bytes of its blob columns and the UTF-16 text of its wide
// memo columns, in chains of blocks of the file's block size. A chain's first block holds
// the value's length (signed 32-bit at byte 4) and data from byte 8; every further block
// holds data from byte 4. The length decides how many blocks a value takes.
//
// The block size of a new file is the session's default blob block size. An existing file
// keeps the size in its header (0 stands for 4096); a size the page files cannot hold
// (below 16, not a power of two up to 8192, not a multiple of 8192 up to 65536) marks the
// file damaged, and then nothing can be read from it.
class TVdbBlobFile : public TVdbBlockedBinaryFile {
 public:
  static constexpr int32_t kDefaultBlockSize = 512;

  // encryption: the table's encryption object (borrowed), nullptr when unencrypted.
  // level: the table level (1 to 6); below 5 a chain's end is found by its length rather
  // than by its final next pointer when it is freed. newBlockSize: the block size NewFile
  // gives the file.
  TVdbBlobFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
               TVdbEncryption* encryption, int level, int32_t newBlockSize = kDefaultBlockSize);

  // Whether a header's block size (0 already read as 4096) can be used.
  static bool IsValidBlockSize(int32_t blockSize);

  // The bytes at blockIdx. 0, or kBlobDamaged when the chain or its length does not fit the
  // file or any read fails (the file is then marked damaged). s is empty after a failure.
  int32_t ReadString(int32_t blockIdx, std::string& s) override;
  // WriteData of the bytes of s.
  int32_t WriteString(int32_t blockIdx, std::string_view s) override;

  // Frees the chain at blockIdx (when > 0) and stores `size` bytes of data as a new chain.
  // Answers its first block, 0 for size 0, or kBlobDamaged (a damaged file, a broken free
  // list or old chain), kBlobStorageFull (also for a size outside 0 to 2^31 - 1),
  // kBlobWriteError.
  int32_t WriteData(int32_t blockIdx, const void* data, int64_t size);
  // The stored length of the value at blockIdx (0 for block 0), or kBlobDamaged.
  int32_t CalcBlobLength(int32_t blockIdx);
  // The first two bytes of the value read as a little-endian 16-bit number, 0 for a value
  // shorter than 2 bytes; or kBlobDamaged.
  int32_t ReadBlobType(int32_t blockIdx);

  // A wide memo: its UTF-16 code units, two bytes each, low byte first. A stored odd last
  // byte is ignored. Results as ReadString and WriteData.
  int32_t ReadWideString(int32_t blockIdx, std::u16string& s);
  int32_t WriteWideString(int32_t blockIdx, std::u16string_view s);

 protected:
  int32_t FindChainEnd(int32_t firstBlock) override;
  void FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) override;
  int64_t ExpectedChainBlocks(const TBlobBlockListItem& first) override;
  int ChainDamageCode() const override { return -kBlobDamaged; }
  bool AcceptBlockSize(int32_t stored, int32_t& blockSize) const override;

 private:
  // The blocks a value of `length` bytes takes.
  int64_t BlocksFor(int64_t length) const;
  // Reads the first block of the chain at blockIdx into `buffer` and answers its length,
  // checked against what the file's blocks can hold. Raises EVdbEngine(113).
  int32_t ReadFirstBlock(int32_t blockIdx, uint8_t* buffer);
  // Runs a read, turning every failure into a damaged file and kBlobDamaged.
  int32_t GuardedRead(const std::function<int32_t()>& op);
};

}  // namespace vdb
