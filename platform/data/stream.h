#pragma once

#include <cstdint>
#include <span>

#include "platform/data/field_types.h"

namespace kx::data {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// How a blob stream is opened: to read the content, to replace it (the stream starts
// empty), or to read and change it.
enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// A sequence of bytes with a position, as memo and blob fields are read and written.
// Failures raise (EDatabaseError or the component's error class).
class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Copies up to count bytes from the position; the number copied (fewer at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes at the position, growing the stream as needed; count.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; the new position. A position before the start raises.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // Cuts or zero-extends the stream; the position stays unless it was beyond the end.
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  // Every byte from the start.
  TBytes ReadAll();
  // Replaces the whole content.
  void ReplaceAll(std::span<const uint8_t> bytes);
};

// A stream over bytes in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(TBytes bytes) : FData(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

  const TBytes& Bytes() const { return FData; }

 private:
  TBytes FData;
  int64_t FPosition = 0;
};

}  // namespace kx::data
