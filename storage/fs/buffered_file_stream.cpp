/*
 * A file stream that serves reads from one buffer of whole kilobytes and writes straight through
 * to the file. FPosition is the logical position, and FBuffer holds FBufferLength bytes read from
 * file offset FBufferStart. A read refills the buffer at FPosition whenever that position lies
 * outside the buffered range. Writes and seeks empty the buffer so that later reads cannot return
 * stale bytes.
 */
#include "storage/fs/buffered_file_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/os/errors.h"
#include "platform/os/exceptions.h"
#include "platform/os/format.h"

namespace vdb {

namespace {
constexpr uint32_t kCreateHighByte = 0xFF00;

std::u16string SystemMessage() {
  return kx::os::ErrorMessage(kx::os::LastError());
}
}  // namespace

TkvBufferedFileStream::TkvBufferedFileStream(std::u16string_view fileName, uint32_t mode,
                                             int bufferSizeKB)
    : FBuffer(static_cast<size_t>(std::max(bufferSizeKB, 1)) * 1024) {
  // A mode with both bits of 0xFF00 set asks for creation. Its low byte gives the sharing mode,
  // and 0xFF means exclusive.
  if ((mode & kCreateHighByte) == kCreateHighByte) {
    const uint32_t low = mode & 0xFF;
    FHandle = kx::os::CreateFile(fileName, low == 0xFF ? kx::os::kShareExclusive : low);
    if (FHandle < 0) {
      throw kx::EFCreateError(kx::Format(u"Cannot create file stream %s: %s.",
                                         {kx::os::ExpandFileName(fileName), SystemMessage()}));
    }
    // Returns so that the open path below is not taken as well.
    return;
  }
  FHandle = kx::os::OpenFile(fileName, mode);
  if (FHandle < 0) {
    throw kx::EFOpenError(kx::Format(u"Cannot open file stream %s: %s.",
                                     {kx::os::ExpandFileName(fileName), SystemMessage()}));
  }
}

TkvBufferedFileStream::~TkvBufferedFileStream() {
  kx::os::CloseFile(FHandle);
}

void TkvBufferedFileStream::DropBuffer() {
  FBufferStart = FPosition;
  FBufferLength = 0;
}

int32_t TkvBufferedFileStream::Read(void* buffer, int32_t count) {
  auto* out = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const int64_t offset = FPosition - FBufferStart;
    // A negative offset means the position lies before the buffer; an offset at or past
    // FBufferLength means it lies after it.
    if (offset < 0 || offset >= static_cast<int64_t>(FBufferLength)) {
      DropBuffer();
      const int64_t n = kx::os::ReadAt(FHandle, FPosition, FBuffer.data(), FBuffer.size());
      // End of file or a failed read stops the loop, and the bytes copied so far are returned.
      if (n <= 0) break;
      FBufferLength = static_cast<size_t>(n);
      continue;
    }
    const size_t available = FBufferLength - static_cast<size_t>(offset);
    // With the buffer at 0..4095, position 4000 and count 200, the first copy takes 96 bytes; then
    // the buffer is refilled at 4096.
    const size_t take = std::min(available, static_cast<size_t>(count - done));
    std::memcpy(out + done, FBuffer.data() + offset, take);
    done += static_cast<int32_t>(take);
    FPosition += static_cast<int64_t>(take);
  }
  return done;
}

int32_t TkvBufferedFileStream::Write(const void* buffer, int32_t count) {
  DropBuffer();
  const int64_t n = kx::os::WriteAt(FHandle, FPosition, buffer, count);
  // A failed or empty write reports 0 and leaves the position unchanged.
  if (n <= 0) return 0;
  FPosition += n;
  FBufferStart = FPosition;
  return static_cast<int32_t>(n);
}

int64_t TkvBufferedFileStream::Seek(int64_t offset, SeekOrigin origin) {
  // Asking for the current position keeps the buffer, so a tell does not force a reread.
  if (origin == kFromCurrent && offset == 0) return FPosition;
  int64_t target = offset;
  if (origin == kFromCurrent) target += FPosition;
  if (origin == kFromEnd) target += Size();
  // A target before the start of the file leaves FPosition as it was and returns -1.
  if (target < 0) {
    DropBuffer();
    return -1;
  }
  FPosition = target;
  DropBuffer();
  return FPosition;
}

}  // namespace vdb
