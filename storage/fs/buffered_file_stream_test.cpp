/*
 * Exercises the read-buffered stream over real temporary files. The tests cover buffer refills and
 * seeks, writes made between buffered reads, and the exceptions raised when a file cannot be
 * opened or created.
 */
#include "storage/fs/buffered_file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/exceptions.h"
#include "platform/testing/temp_dir.h"

namespace vdb {
namespace {

// A high byte of 255 creates the file, and a low byte of 255 asks for exclusive sharing; 64 is
// read access with deny-none sharing, the same value as kModeReadShared.
constexpr uint32_t kCreate = 0xFF00 | 0xFF;
constexpr uint32_t kOpenRead = 64;

std::string Numbers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(BufferedFileStream, ReadsAcrossBufferRefillsAndSeeks) {
  kx::testing::TempDir dir;
  const std::u16string name = dir.File16("export.txt");
  // 10 one-digit, 90 two-digit, 900 three-digit and 1000 four-digit numbers, each followed by a
  // newline, make 20 + 270 + 3600 + 5000 = 8890 bytes, about nine refills of a 1 KiB buffer.
  const std::string text = Numbers(2000);  // several 1 KiB buffers
  {
    TkvBufferedFileStream out(name, kCreate, 1);
    ASSERT_EQ(out.Write(text.data(), static_cast<int32_t>(text.size())),
              static_cast<int32_t>(text.size()));
  }
  TkvBufferedFileStream in(name, kOpenRead, 1);
  std::string back(text.size() + 100, '\0');
  // Odd-sized reads cross the buffer boundaries.
  int32_t total = 0;
  while (int32_t n = in.Read(back.data() + total, 333)) total += n;
  // 333-byte reads take 26 full chunks (8658 bytes) and then the last 232; the next Read returns
  // 0, which ends the loop.
  EXPECT_EQ(back.substr(0, total), text);

  char c = 0;
  EXPECT_EQ(in.Seek(5, TkvBufferedFileStream::kFromBeginning), 5);
  ASSERT_EQ(in.Read(&c, 1), 1);
  EXPECT_EQ(c, text[5]);
  // One byte was read at position 5, so a zero move from the current position reports 6.
  EXPECT_EQ(in.Seek(0, TkvBufferedFileStream::kFromCurrent), 6);
  // The file holds 8890 bytes, so one before the end is 8889, where the final newline sits.
  EXPECT_EQ(in.Seek(-1, TkvBufferedFileStream::kFromEnd), static_cast<int64_t>(text.size()) - 1);
  ASSERT_EQ(in.Read(&c, 1), 1);
  EXPECT_EQ(c, '\n');
  EXPECT_EQ(in.Seek(-100, TkvBufferedFileStream::kFromBeginning), -1);
  // Reading the final newline left the position at 8890; the refused seek did not move it.
  EXPECT_EQ(in.Position(), static_cast<int64_t>(text.size()));
}

TEST(BufferedFileStream, WritesGoToTheFileAtThePosition) {
  kx::testing::TempDir dir;
  const std::u16string name = dir.File16("x.txt");
  // Creates the file with sharing 66, which is read-write access with deny-none sharing.
  TkvBufferedFileStream stream(name, 0xFF00 | 66, 64);
  stream.Write("abcdef", 6);
  stream.Seek(0, TkvBufferedFileStream::kFromBeginning);
  char two[2];
  ASSERT_EQ(stream.Read(two, 2), 2);
  // The earlier Read buffered the whole six bytes; this write goes straight to the file at
  // position 2.
  stream.Write("XY", 2);
  stream.Seek(0, TkvBufferedFileStream::kFromBeginning);
  char all[6];
  ASSERT_EQ(stream.Read(all, 6), 6);
  // The re-read must show the write, not the bytes that were buffered before it.
  EXPECT_EQ(std::string(all, 6), "abXYef");
  // A read-only stream refuses writes with 0.
  TkvBufferedFileStream reader(name, kOpenRead, 64);
  EXPECT_EQ(reader.Write("q", 1), 0);
}

TEST(BufferedFileStream, FailuresRaiseWithTheSystemMessage) {
  kx::testing::TempDir dir;
  const std::u16string missing = dir.File16("missing.txt");
  try {
    TkvBufferedFileStream stream(missing, kOpenRead, 64);
    FAIL();
  } catch (const kx::EFOpenError& e) {
    // The system text ends with its own period, so the format's trailing period doubles it.
    EXPECT_EQ(e.Message(), u"Cannot open file stream " + missing +
                               u": The system cannot find the file specified..");
  }
  // The directory part of the path does not exist, so creating the file fails.
  EXPECT_THROW(TkvBufferedFileStream(dir.File16("no/dir/x.txt"), kCreate, 64), kx::EFCreateError);
}

}  // namespace
}  // namespace vdb
