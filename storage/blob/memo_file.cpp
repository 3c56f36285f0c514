/*
 * Stores and reads the 8-bit text of memo columns as chains of 256-byte blocks, on top of the
 * blocked binary file. WriteString converts every line break to one byte 13 and cuts the text at
 * its first 0 or 26 (ToStored). It then fills block payloads through BeginChain, AppendBlock and
 * EndChain, and the first payload that is not full ends the chain, its zero fill serving as the
 * terminator. ReadMemo and CalcMemoLength both walk a chain through WalkText, which reads into
 * FWorkBlock and stops at the terminator; FindChainEnd serves freeing and reads into FTempBlock
 * instead. A chain that leaves the file or loops raises 112, which Guarded turns into
 * kMemoDamaged.
 */
#include "storage/blob/memo_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vdb {

namespace {
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;
// The engine code of a failed write; Guarded negates it into kBlobWriteError for failures other
// than EVdbEngine.
constexpr int kWriteError = 3;

bool IsTerminator(uint8_t c) {
  return c == 0 || c == kCtrlZ;
}

// The first byte in [from, to) that is a or b, or to.
const uint8_t* FindEither(const uint8_t* from, const uint8_t* to, uint8_t a, uint8_t b) {
  if (from == to) return to;
  const auto* first = static_cast<const uint8_t*>(std::memchr(from, a, to - from));
  const uint8_t* end = first != nullptr ? first : to;
  // b is sought only in front of the first a, so whichever comes first is answered: for "x\n\r"
  // with a = 13 and b = 10, the search for 10 covers "x\n" and finds the 10.
  const auto* second = static_cast<const uint8_t*>(std::memchr(from, b, end - from));
  return second != nullptr ? second : end;
}

bool HasTerminator(const uint8_t* block) {
  // The payload starts after the 4-byte next pointer.
  const uint8_t* payload = block + 4;
  return std::any_of(payload, payload + TVdbMemoFile::kPayloadSize, IsTerminator);
}

// The stored form of a text: line breaks as byte 13, cut at the first terminator byte.
std::string ToStored(std::string_view text) {
  const auto* from = reinterpret_cast<const uint8_t*>(text.data());
  // Everything from the first 0 or 26 on is dropped, since a reader would take that byte as the
  // end of the text.
  const uint8_t* end = FindEither(from, from + text.size(), 0, kCtrlZ);
  // The stored form is never longer: written through a plain pointer, then cut to size.
  std::string stored(static_cast<size_t>(end - from), '\0');
  char* to = stored.data();
  for (const uint8_t* p = from; p < end; ++p) {
    // CR LF, a lone CR and a lone LF each become one byte 13: "a\n\rb" gives "a\r\rb", because the
    // LF stands alone and the CR is followed by b, not by LF.
    if (*p == kCr) {
      if (p + 1 < end && p[1] == kLf) ++p;
      *to++ = static_cast<char>(kCr);
    } else {
      *to++ = static_cast<char>(*p == kLf ? kCr : *p);
    }
  }
  stored.resize(static_cast<size_t>(to - stored.data()));
  return stored;
}
}  // namespace

TVdbMemoFile::TVdbMemoFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                           int64_t clientHdl, TVdbEncryption* encryption, int level)
    : TVdbBlockedBinaryFile(pageManager, fileSystem, clientHdl, encryption, level, true,
                            kBlockSize) {}

template <typename OnText>
void TVdbMemoFile::WalkText(int32_t blockIdx, OnText&& onText) {
  // The detector starts at the first block, so a chain that points back to it is caught at the
  // first repeat.
  TVdbLoopDetector loop(blockIdx);
  int32_t b = blockIdx;
  for (;;) {
    // Block 0 (the header), negative numbers and blocks past the last block or beyond the file all
    // count as damage and mark the file.
    if (!IsDataBlock(b)) RaiseDamaged(-kMemoDamaged);
    ReadBlock(b, FWorkBlock.data());
    const uint8_t* payload = FWorkBlock.data() + 4;
    const uint8_t* end = FindEither(payload, payload + kPayloadSize, 0, kCtrlZ);
    // The walk ends when the callback wants no more or when the block held a terminator; only a
    // payload full to its 252 bytes continues the chain.
    if (!onText(payload, static_cast<size_t>(end - payload)) || end != payload + kPayloadSize) {
      return;
    }
    // The high 4 bits of a pointer are ignored, so 2 | 0x10000000 leads to block 2, and a final -1
    // becomes 0x0FFFFFFF.
    b = FollowPointer(GetInt32(FWorkBlock.data()));
    if (loop.Visit(b)) RaiseDamaged(-kMemoDamaged);
  }
}

int32_t TVdbMemoFile::ReadString(int32_t blockIdx, std::string& s) {
  return ReadMemo(blockIdx, s, -1, false);
}

int32_t TVdbMemoFile::ReadMemo(int32_t blockIdx, std::string& memo, int32_t maxLen,
                               bool suppressCrLf) {
  memo.clear();
  if (!IsOpen()) return Fail(-kBlobReadError);
  // blockIdx 0 stands for an empty value and maxLen 0 asks for nothing; neither reads a block.
  if (blockIdx == 0 || maxLen == 0) return 0;
  // With npos, every room check below passes, since limit - memo.size() stays huge.
  const size_t limit = maxLen < 0 ? std::string::npos : static_cast<size_t>(maxLen);
  const int32_t result = Guarded(-kBlobReadError, [&] {
    // Runs of plain bytes are appended whole; only line breaks are handled one by one.
    WalkText(blockIdx, [&](const uint8_t* text, size_t count) {
      size_t i = 0;
      while (i < count) {
        const uint8_t* brk = FindEither(text + i, text + count, kCr, kLf);
        const size_t run = static_cast<size_t>(brk - (text + i));
        // A run that reaches the limit is cut to the room left and ends the walk; a break right
        // after it is dropped.
        if (run >= limit - memo.size()) {
          memo.append(reinterpret_cast<const char*>(text + i), limit - memo.size());
          return false;
        }
        memo.append(reinterpret_cast<const char*>(text + i), run);
        i += run;
        if (i == count) break;
        if (text[i] == kCr && !suppressCrLf) {
          // A CR LF pair is never split: with maxLen 3, "ab" gets no break because 2 + 2 > 3.
          if (memo.size() + 2 > limit) return false;
          memo += "\r\n";
        } else {
          // A stored LF, or any break when suppressCrLf is set, costs one character.
          memo.push_back(' ');
        }
        ++i;
        if (memo.size() >= limit) return false;
      }
      return true;
    });
    return 0;
  });
  // A failure part-way through must not leave partial text behind.
  if (result < 0) memo.clear();
  return result;
}

int32_t TVdbMemoFile::CalcMemoLength(int32_t blockIdx) {
  if (!IsOpen()) return Fail(-kBlobReadError);
  if (blockIdx == 0) return 0;
  return Guarded(-kBlobReadError, [&] {
    int64_t length = 0;
    WalkText(blockIdx, [&](const uint8_t* text, size_t count) {
      // Each byte 13 reads as two characters and every other byte as one, matching ReadMemo
      // without a limit and without suppressCrLf.
      length += static_cast<int64_t>(count + std::count(text, text + count, kCr));
      return true;
    });
    // The sum is kept in 64 bits and clamped, so a very long chain cannot wrap into a negative,
    // error-like result.
    return static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
  });
}

int32_t TVdbMemoFile::WriteString(int32_t blockIdx, std::string_view s) {
  // The refusal comes before the text is converted, so a damaged or read-only file does no work.
  if (const int32_t refused = CheckWritable(); refused < 0) return refused;
  const std::string stored = ToStored(s);
  return Guarded(kWriteError, [&] {
    // The old chain is freed first, which puts its blocks at the front of the free list where the
    // new chain takes them; an empty text only frees.
    if (blockIdx > 0) FreeChain(blockIdx);
    if (stored.empty()) return 0;
    BeginChain();
    int32_t first = 0;
    size_t pos = 0;
    for (;;) {
      const size_t count = std::min<size_t>(kPayloadSize, stored.size() - pos);
      uint8_t* payload = FWorkBlock.data() + 4;
      std::memcpy(payload, stored.data() + pos, count);
      std::memset(payload + count, 0, kPayloadSize - count);  // the terminator and after
      pos += count;
      // A full payload has no room for the terminator, which then takes one more block.
      const bool final = count < static_cast<size_t>(kPayloadSize);
      const int32_t block = AppendBlock(final);
      if (first == 0) first = block;
      if (final) break;
    }
    EndChain();
    return first;
  });
}

int32_t TVdbMemoFile::FindChainEnd(int32_t firstBlock) {
  // From level 5 on, the base class follows the next pointers to the final -1.
  if (FVersion >= 5) return TVdbBlockedBinaryFile::FindChainEnd(firstBlock);
  // Older files end a chain at the block that holds the terminator.
  TVdbLoopDetector loop(firstBlock);
  int32_t b = firstBlock;
  for (;;) {
    if (!IsDataBlock(b)) RaiseDamaged(-kMemoDamaged);
    ReadBlock(b, FTempBlock.data());
    // The block holding a 0 or 26 ends the chain whatever its next pointer says, so an old chain
    // whose final pointer is not -1 can still be freed.
    if (HasTerminator(FTempBlock.data())) return b;
    b = FollowPointer(GetInt32(FTempBlock.data()));
    if (loop.Visit(b)) RaiseDamaged(-kMemoDamaged);
  }
}

void TVdbMemoFile::FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) {
  // Only the terminator marks a memo block as last; BlobSize stays 0.
  item.IsLast = HasTerminator(block);
}

}  // namespace vdb
