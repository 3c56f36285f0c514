#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/blob/blob_file.h"
#include "storage/blob/memo_file.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb::testing {

// A directory with its own page manager for the memo and blob file tests, and helpers
// that change a closed file's bytes behind the engine's back.
class BlobFileTest : public ::testing::Test {
 protected:
  static constexpr int64_t kClient = 1;

  BlobFileTest() : fs_(dir_.Dir16()) { manager_.RegisterClient(kClient, 40960); }

  std::unique_ptr<TVdbMemoFile> Memo(int level = 6, TVdbEncryption* encryption = nullptr) {
    return std::make_unique<TVdbMemoFile>(manager_, fs_, kClient, encryption, level);
  }
  std::unique_ptr<TVdbBlobFile> Blob(int level = 6, int32_t blockSize = 512,
                                     TVdbEncryption* encryption = nullptr) {
    return std::make_unique<TVdbBlobFile>(manager_, fs_, kClient, encryption, level, blockSize);
  }

  std::u16string Name(const std::string& name) const { return dir_.File16(name); }
  std::vector<uint8_t> Bytes(const std::string& name) const { return dir_.ReadBytes(name); }

  // Overwrites bytes of a file that no engine object holds open.
  void Patch(const std::string& name, int64_t offset, const std::vector<uint8_t>& bytes) const {
    std::fstream file(dir_.Path() / name, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open());
    file.seekp(offset);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
  }
  void PatchInt32(const std::string& name, int64_t offset, int32_t value) const {
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i)
      bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    Patch(name, offset, bytes);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream file(dir_.Path() / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  static int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  }

  // Bytes that differ from block to block, so a misplaced block shows.
  static std::string Pattern(size_t size, uint32_t seed = 1) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    return s;
  }
  // Printable text without line breaks or terminators.
  static std::string Text(size_t size) {
    std::string s(size, 'a');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
};

}  // namespace vdb::testing
