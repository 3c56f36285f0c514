// Index files that once made the fuzz target fail, opened and worked on the way the target
// does. Each must end every operation with a result and no sanitizer report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_file.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

// Client number under which the page manager registers the storage that every opened file uses.
constexpr int64_t kClient = 1;

// Turns each pair of hex digits into one byte. A lone last digit is dropped by the loop condition,
// and std::stoi throws on a pair that is not hex.
std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Orders items as unsigned bytes over their common length, then puts the shorter first. For "ab"
// against "abc", memcmp over two bytes gives 0, then (2 > 3) - (2 < 3) gives -1.
class BytewiseOrder final : public TVdbItemOrder {
 public:
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    const size_t common = std::min(a.size(), b.size());
    // memcmp is skipped when either side is empty, because an empty span's data pointer may be
    // null and memcmp does not allow null even with a count of zero.
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c;
    // Equal prefixes fall back to the sizes, so the result is -1, 0 or 1 here and zero only for
    // identical items.
    return (a.size() > b.size()) - (a.size() < b.size());
  }
};

struct Case {
  const char* name;
  const char* hex;
};

const Case kCases[] = {
    // A computed definition whose source is empty.
    {"EmptyComputedSource",
     "af37e50004000001000008000c000100010000000a00140001000000000000000000000100010000008800000000"
     "000000000000000000000000000000004e0b00000000000000000000550c000000000000000000005c0d000000"
     "00000000000000630e000000000000000000006a0f000000005cb95c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5c"
     "5c5c5c5c5c5c5c5c5c5c5c5c000000000000000000000000000000000000000000000000000000000000000000000"
     "0"
     "0000000000000000be1b00000000000000000000"},
};

TEST(IndexFileFuzzRegressionTest, InputsThatOnceFailedEndWithResults) {
  // Every case and both versions reuse one directory, file system, page manager and order; only
  // the file on disk and the index file object change.
  kx::testing::TempDir dir;
  TkvOSFileSystem fs(dir.Dir16());
  TVdbPageManager manager;
  manager.RegisterClient(kClient, 40960);
  BytewiseOrder order;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = FromHex(c.hex);
    {
      // The stream closes at the end of this block, so all bytes are on disk before the index file
      // reads them.
      std::ofstream out(dir.Path() / "T!I.vdbi", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    // The same bytes are opened once as version 6 and once as version 3, each time through a fresh
    // file object and client storage.
    for (int32_t version : {6, 3}) {
      TVdbIndexFile file(version,
                         std::make_unique<TVdbClientStorage>(manager, fs, kClient, nullptr),
                         dir.File16("T!I.vdbi"), u"I");
      file.SetCompareFunction(&order);
      // An input that cannot be opened must leave the file marked lost, and nothing more is tried
      // on it.
      if (file.Open() != 0) {
        EXPECT_TRUE(file.IsLost());
        continue;
      }
      // The key buffer gets IndSize bytes, as the file reports for the item size it read.
      std::vector<uint8_t> key(static_cast<size_t>(file.IndSize()));
      int32_t size = 0;
      int steps = 0;
      // The walk ends on any nonzero result. The step cap turns a cycle in damaged pages into a
      // failed expectation instead of a hang.
      for (int r = file.Erster_Index(key, size); r == 0 && steps < 10000; ++steps) {
        r = file.Naechster_Index(key, size);
      }
      EXPECT_LT(steps, 10000);
      int64_t items = 0;
      int64_t wrongSort = 0;
      // Check's result is not asserted; it only has to come back.
      file.Check(items, wrongSort);
      std::vector<uint8_t> item(key.size(), 0x5C);
      // The deletion is expected to succeed only when the insert reported 0.
      if (file.Add_Index(item) == 0) {
        EXPECT_EQ(file.Loesche_Index(item), 0);
      }
      file.Close(false);
    }
  }
}

}  // namespace
}  // namespace vdb
