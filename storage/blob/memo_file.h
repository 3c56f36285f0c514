#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/blob/blocked_binary_file.h"

namespace vdb {

// The memo file of a table: the 8-bit text of its memo columns in chains of 256-byte
// blocks. Each block carries 252 text bytes after its next pointer. A text ends at the
// first byte 0 or 26 in a block; a block without one is full and the chain goes on, so a
// text whose length is a multiple of 252 takes one more block for its terminator. A line
// break is stored as the single byte 13.
//
// Texts are bytes of the table's 8-bit code page; converting from and to UTF-16 is the
// caller's business.
class TVdbMemoFile : public TVdbBlockedBinaryFile {
 public:
  static constexpr int32_t kBlockSize = 256;
  static constexpr int32_t kPayloadSize = kBlockSize - 4;

  // encryption: the table's encryption object (borrowed), nullptr when unencrypted.
  // level: the table level (1 to 6); below 5 a chain's end is found by its terminator
  // rather than by its final next pointer when it is freed.
  TVdbMemoFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
               TVdbEncryption* encryption, int level);

  // The text at blockIdx with line breaks as carriage return and line feed: ReadMemo
  // without limit.
  int32_t ReadString(int32_t blockIdx, std::string& s) override;
  // Stores text s: a carriage return with a line feed, a lone carriage return and a lone
  // line feed each become one byte 13. The text ends at its first byte 0 or 26, which could
  // not be read back. Answers the first block, 0 for an empty text, or kBlobDamaged (a
  // damaged file or free list; a broken old chain gives kMemoDamaged), kBlobStorageFull,
  // kBlobWriteError.
  int32_t WriteString(int32_t blockIdx, std::string_view s) override;

  // The text at blockIdx into memo: each byte 13 becomes a carriage return and line feed
  // (a space when suppressCrLf), each byte 10 a space. At most maxLen characters are
  // produced (no limit when maxLen < 0); a line break that would not fit whole ends the
  // text. 0, or kMemoDamaged when the chain leaves the file or loops (the file is then
  // marked damaged), or kBlobReadError. memo is empty after a failure.
  int32_t ReadMemo(int32_t blockIdx, std::string& memo, int32_t maxLen, bool suppressCrLf);
  // The length an unlimited ReadMemo without suppressCrLf would produce, or a negative
  // result as ReadMemo's.
  int32_t CalcMemoLength(int32_t blockIdx);

 protected:
  int32_t FindChainEnd(int32_t firstBlock) override;
  void FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) override;
  int64_t ExpectedChainBlocks(const TBlobBlockListItem&) override { return 0; }
  // Only the low 28 bits of a memo block's next pointer count.
  int32_t FollowPointer(int32_t next) const override { return next & kMaxBlobBlockNo; }
  int ChainDamageCode() const override { return -kMemoDamaged; }
  // The memo file always uses 256-byte blocks, whatever its header says.
  bool AcceptBlockSize(int32_t, int32_t& blockSize) const override {
    blockSize = kBlockSize;
    return true;
  }

 private:
  // Calls onText(bytes, count) with the text bytes of each block of the chain at blockIdx
  // (those before the terminator) until the block with the terminator or until onText
  // answers false. Raises EVdbEngine(112) when the chain leaves the file or loops.
  template <typename OnText>
  void WalkText(int32_t blockIdx, OnText&& onText);
};

}  // namespace vdb
