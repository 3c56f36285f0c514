// Reads the input as an index file: opens it as a file of a level-6 and of a level-3 table,
// walks it both ways, searches, checks, and inserts and deletes a few items. Whatever the
// bytes, every operation must end with a result, never a crash, a hang or an access outside
// the file; a walk must never visit more items than the file can hold.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "platform/os/text.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_file.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;

// Bytes in order, the shorter first on a common prefix: a strict total order on any bytes.
class BytewiseOrder final : public vdb::TVdbItemOrder {
 public:
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    const size_t common = std::min(a.size(), b.size());
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c;
    return (a.size() > b.size()) - (a.size() < b.size());
  }
};

void Require(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "index_file_fuzz: %s\n", what);
    abort();
  }
}

// Walks from the first (or last) item; the items of a walk strictly increase (decrease), so
// there can be no more of them than the file has bytes.
void Walk(vdb::TVdbIndexFile& file, std::vector<uint8_t>& key, bool forward, size_t fileSize) {
  int32_t size = 0;
  size_t steps = 0;
  int r = forward ? file.Erster_Index(key, size) : file.Letzter_Index(key, size);
  while (r == 0) {
    Require(size >= 0 && size <= file.IndSize(), "an item larger than the index's items");
    Require(++steps <= fileSize + 1, "a walk visits more items than the file holds");
    r = forward ? file.Naechster_Index(key, size) : file.Vorheriger_Index(key, size);
  }
  Require(r == 1 || r == -1 || r == -91, "a walk ended with an unexpected result");
}

void Exercise(const std::u16string& name, int32_t version, const uint8_t* data, size_t size) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  BytewiseOrder order;
  vdb::TVdbIndexFile file(
      version, std::make_unique<vdb::TVdbClientStorage>(env.manager, env.fs, kClient, nullptr),
      name, u"I");
  file.SetCompareFunction(&order);
  if (file.Open() != 0) {
    Require(file.IsLost() || file.LastError() == 12, "a failed open left the index usable");
    return;
  }
  const int32_t itemSize = file.IndSize();
  Require(itemSize >= 4 && itemSize <= vdb::TVdbIndexFile::kMaxItemSize, "item size out of range");
  std::vector<uint8_t> key(static_cast<size_t>(itemSize));
  Walk(file, key, true, size);
  Walk(file, key, false, size);
  int64_t items = 0;
  int64_t wrongSort = 0;
  file.Check(items, wrongSort);
  file.Preload();

  // Items made of the input's own bytes, so that they meet the items the file holds.
  const size_t itemBytes = file.TreeKind() == vdb::itkBTree ? static_cast<size_t>(itemSize)
                                                            : std::min<size_t>(itemSize, 24);
  for (size_t i = 0; i < 8; ++i) {
    std::vector<uint8_t> item(itemBytes, static_cast<uint8_t>(i));
    const size_t from = size == 0 ? 0 : (i * 97) % size;
    std::memcpy(item.data(), data + from, std::min(item.size(), size - from));
    int32_t keySize = static_cast<int32_t>(item.size());
    std::copy(item.begin(), item.end(), key.begin());
    file.Suche_Index(key, keySize);
    int64_t sequenceNo = 0;
    file.CalcItemSequenceNo(item, sequenceNo);
    if (file.Add_Index(item) == 0) {
      keySize = static_cast<int32_t>(item.size());
      std::copy(item.begin(), item.end(), key.begin());
      file.Naechster_Index(key, keySize);
    }
    if (i % 2 == 0) file.Loesche_Index(item);
  }
  Walk(file, key, true, size + 8 * itemBytes);
  file.Undo();
  file.Close(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  const std::filesystem::path path = env.dir / "T!I.vdbi";
  WriteInput(path, data, size);
  const std::u16string name = kx::FromUtf8(path.string());
  Exercise(name, 6, data, size);
  Exercise(name, 3, data, size);
  return 0;
}
