/*
 * Keeps a position over a sequence of bytes and reads, writes, seeks and resizes it. TStream
 * builds Size, ReadAll and ReplaceAll only from the virtual Read, Write, Seek and SetSize, so any
 * subclass gets them. TMemoryStream keeps the bytes in a TBytes vector together with a position
 * that Seek may move past the end.
 */
#include "platform/data/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/data/data_errors.h"

namespace kx::data {

// Size is found by seeking to the end, because Seek returns the new position; the old position is
// then restored so that reads continue where they were.
int64_t TStream::Size() {
  const int64_t position = Position();
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

TBytes TStream::ReadAll() {
  SetPosition(0);
  // The buffer is sized from Size(), and the later resize keeps only what Read returned, which
  // covers a short read.
  TBytes bytes(static_cast<size_t>(Size()));
  const int64_t read = Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  bytes.resize(static_cast<size_t>(read));
  return bytes;
}

void TStream::ReplaceAll(std::span<const uint8_t> bytes) {
  // The content is cut to zero first so that a shorter replacement leaves none of the old tail
  // behind.
  SetSize(0);
  SetPosition(0);
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // The position can lie past the end after a Seek, so available is clamped at 0; a zero or
  // negative count copies nothing.
  const int64_t available = std::max<int64_t>(0, Size() - FPosition);
  const int64_t n = std::clamp<int64_t>(count, 0, available);
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end zero-fills the gap: with size 4 and position 10, writing 2 bytes gives
  // size 12, where bytes 4 to 9 are zero.
  if (FPosition + count > Size()) FData.resize(static_cast<size_t>(FPosition + count));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Example: with size 10, Seek(-3, soEnd) gives position 7.
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : Size();
  if (base + offset < 0) DatabaseError(u"Stream position before its start");
  FPosition = base + offset;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  // A cut that passes the position pulls the position back to the new end.
  FPosition = std::min(FPosition, Size());
}

}  // namespace kx::data
