#include "storage/blob/memo_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vdb {

namespace {
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;
constexpr int kWriteError = 3;

bool IsTerminator(uint8_t c) {
  return c == 0 || c == kCtrlZ;
}

bool HasTerminator(const uint8_t* block) {
  const uint8_t* payload = block + 4;
  return std::any_of(payload, payload + TVdbMemoFile::kPayloadSize, IsTerminator);
}

// The stored form of a text: line breaks as byte 13, cut at the first terminator byte.
std::string ToStored(std::string_view text) {
  std::string stored;
  stored.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (IsTerminator(c)) break;
    if (c == kCr) {
      stored.push_back(static_cast<char>(kCr));
      if (i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) == kLf) ++i;
    } else if (c == kLf) {
      stored.push_back(static_cast<char>(kCr));
    } else {
      stored.push_back(static_cast<char>(c));
    }
  }
  return stored;
}
}  // namespace

TVdbMemoFile::TVdbMemoFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem,
                           int64_t clientHdl, TVdbEncryption* encryption, int level)
    : TVdbBlockedBinaryFile(pageManager, fileSystem, clientHdl, encryption, level, true,
                            kBlockSize) {}

template <typename OnByte>
void TVdbMemoFile::WalkText(int32_t blockIdx, OnByte&& onByte) {
  TVdbLoopDetector loop(blockIdx);
  int32_t b = blockIdx;
  for (;;) {
    if (!IsDataBlock(b)) RaiseDamaged(-kMemoDamaged);
    ReadBlock(b, FWorkBlock.data());
    for (int32_t i = 4; i < kBlockSize; ++i) {
      const uint8_t c = FWorkBlock[static_cast<size_t>(i)];
      if (IsTerminator(c) || !onByte(c)) return;
    }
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
  if (blockIdx == 0 || maxLen == 0) return 0;
  const auto limit = static_cast<size_t>(maxLen);
  const int32_t result = Guarded(-kBlobReadError, [&] {
    WalkText(blockIdx, [&](uint8_t c) {
      if (c == kCr && !suppressCrLf) {
        if (maxLen >= 0 && memo.size() + 2 > limit) return false;
        memo += "\r\n";
      } else {
        memo.push_back(c == kCr || c == kLf ? ' ' : static_cast<char>(c));
      }
      return maxLen < 0 || memo.size() < limit;
    });
    return 0;
  });
  if (result < 0) memo.clear();
  return result;
}

int32_t TVdbMemoFile::CalcMemoLength(int32_t blockIdx) {
  if (!IsOpen()) return Fail(-kBlobReadError);
  if (blockIdx == 0) return 0;
  return Guarded(-kBlobReadError, [&] {
    int64_t length = 0;
    WalkText(blockIdx, [&](uint8_t c) {
      length += c == kCr ? 2 : 1;
      return true;
    });
    return static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
  });
}

int32_t TVdbMemoFile::WriteString(int32_t blockIdx, std::string_view s) {
  if (const int32_t refused = CheckWritable(); refused < 0) return refused;
  const std::string stored = ToStored(s);
  return Guarded(kWriteError, [&] {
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
  if (FVersion >= 5) return TVdbBlockedBinaryFile::FindChainEnd(firstBlock);
  // Older files end a chain at the block that holds the terminator.
  TVdbLoopDetector loop(firstBlock);
  int32_t b = firstBlock;
  for (;;) {
    if (!IsDataBlock(b)) RaiseDamaged(-kMemoDamaged);
    ReadBlock(b, FTempBlock.data());
    if (HasTerminator(FTempBlock.data())) return b;
    b = FollowPointer(GetInt32(FTempBlock.data()));
    if (loop.Visit(b)) RaiseDamaged(-kMemoDamaged);
  }
}

void TVdbMemoFile::FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) {
  item.IsLast = HasTerminator(block);
}

}  // namespace vdb
