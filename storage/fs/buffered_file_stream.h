#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file.h"

namespace vdb {

// A read-buffered stream over an operating-system file, for sequential text import and
// export. Reads are served from a buffer refilled whole from the file; writes go straight
// to the file. The stream owns its file and closes it when destroyed.
class TkvBufferedFileStream {
 public:
  enum SeekOrigin { kFromBeginning = 0, kFromCurrent = 1, kFromEnd = 2 };

  // A mode whose high byte is 255 creates the file (with exclusive sharing when the low
  // byte is 255, otherwise with the low byte's sharing); any other mode opens it.
  // Raises kx::EFCreateError ("Cannot create file stream %s: %s.") or kx::EFOpenError
  // ("Cannot open file stream %s: %s.").
  TkvBufferedFileStream(std::u16string_view fileName, uint32_t mode, int bufferSizeKB);
  ~TkvBufferedFileStream();
  TkvBufferedFileStream(const TkvBufferedFileStream&) = delete;
  TkvBufferedFileStream& operator=(const TkvBufferedFileStream&) = delete;

  // Up to count bytes from the current position; fewer only at the end of the file.
  int32_t Read(void* buffer, int32_t count);
  // Writes at the current position; 0 when the operating system fails.
  int32_t Write(const void* buffer, int32_t count);
  // The new position, or -1 when it would fall before the start (the position then stays).
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Position() const { return FPosition; }
  int64_t Size() const { return kx::os::FileSize(FHandle); }

 private:
  void DropBuffer();

  kx::os::FileHandle FHandle = kx::os::kInvalidHandle;
  std::vector<char> FBuffer;
  int64_t FPosition = 0;     // the stream's position
  int64_t FBufferStart = 0;  // file position of FBuffer[0]
  size_t FBufferLength = 0;  // valid bytes in FBuffer
};

}  // namespace vdb
