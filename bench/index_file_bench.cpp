// The index of recipe names: 100,000 keys (record number and name) inserted into a new index
// file, 100,000 exact searches in random order, and one walk through the whole index. Each runs
// on the fixed-size B-tree (argument kind 0) and on the B+-tree of variable-size keys (kind 1),
// the file a level-6 table keeps for a name index.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_file.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace {

// The client id registered with the page manager and passed to the client storage, so both refer
// to the same client.
constexpr int64_t kClient = 1;
constexpr int kNameSize = 41;  // a length byte and 40 characters
// A 4-byte record number followed by the 41-byte name, 45 bytes in all.
constexpr int kItemSize = 4 + kNameSize;

// Keys of a record number followed by a name (length byte, characters), ordered by name and
// then by record number.
class NameOrder final : public vdb::TVdbItemOrder {
 public:
  // Compares the names byte by byte over their common length. If that prefix is equal, the shorter
  // name sorts first. Equal names are ordered by record number. For example, "Lecso 12" and "Lecso
  // 120" agree over 8 bytes, so the 8-byte name comes first.
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    const std::span<const uint8_t> x = Name(a);
    const std::span<const uint8_t> y = Name(b);
    const size_t common = std::min(x.size(), y.size());
    // An empty common length skips memcmp, so empty spans never have their data pointer passed.
    int c = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
    if (c == 0) c = (x.size() > y.size()) - (x.size() < y.size());
    if (c != 0) return c;
    int32_t ra = 0;
    int32_t rb = 0;
    // The record number is read in native byte order, as RecipeKeys wrote it. A key shorter than 4
    // bytes fills only its first bytes, and the rest stay 0.
    std::memcpy(&ra, a.data(), std::min<size_t>(4, a.size()));
    std::memcpy(&rb, b.data(), std::min<size_t>(4, b.size()));
    return (ra > rb) - (ra < rb);
  }

 private:
  // Byte 4 holds the name length, clamped to the bytes present after offset 5. Zero padding in
  // fixed-size keys lies past that length and is never compared. A key shorter than 5 bytes has an
  // empty name.
  static std::span<const uint8_t> Name(std::span<const uint8_t> key) {
    if (key.size() < 5) return {};
    return key.subspan(5, std::min<size_t>(key[4], key.size() - 5));
  }
};

// Recipe names made of a dish, a way of cooking and a number: many share their first words.
std::vector<std::string> RecipeKeys(int count, bool varSize) {
  // Nine dishes, five ways (one empty) and numbers 0 to 4999 make 225,000 possible names. With
  // 100,000 draws some names repeat, and Compare orders those by record number.
  static const char* const kDishes[] = {"Paprikas csirke", "Gulyasleves",    "Toltott kaposzta",
                                        "Lecso",           "Rakott krumpli", "Palacsinta",
                                        "Halaszle",        "Somloi galuska", "Fozelek"};
  static const char* const kWays[] = {"", " nagymama modra", " gyorsan", " kemenceben",
                                      " bograccsal"};
  // A fixed seed gives every benchmark and both index kinds the same keys.
  std::mt19937 random(2024);
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int32_t recNo = 1; recNo <= count; ++recNo) {
    std::string name = std::string(kDishes[random() % std::size(kDishes)]) +
                       kWays[random() % std::size(kWays)] + " " + std::to_string(random() % 5000);
    // Caps the name at 40 characters so its length fits the length byte and the 45-byte fixed
    // item.
    name.resize(std::min<size_t>(name.size(), kNameSize - 1));
    std::string key(4, '\0');
    std::memcpy(key.data(), &recNo, 4);
    key.push_back(static_cast<char>(name.size()));
    key += name;
    // Fixed-size keys are zero-padded to kItemSize. Variable-size keys keep 5 bytes plus the name.
    if (!varSize) key.resize(kItemSize, '\0');
    keys.push_back(std::move(key));
  }
  return keys;
}

// Views the string's bytes without copying, so the span is valid only while the string lives
// unchanged.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A fresh index file in a directory of its own.
class BenchIndex {
 public:
  // The comma expression runs Reset before the file system is built on the directory, which
  // deletes any earlier index and recreates the directory. This works because FPath is declared,
  // and so constructed, before FFs.
  explicit BenchIndex(bool varSize)
      : FPath(std::filesystem::temp_directory_path() / "kulinex-bench-index"),
        FFs((Reset(FPath), kx::FromUtf8(FPath.string()))) {
    // The client must be registered before a client storage for it is created.
    FManager.RegisterClient(kClient, 65536);
    FFile = std::make_unique<vdb::TVdbIndexFile>(
        6, std::make_unique<vdb::TVdbClientStorage>(FManager, FFs, kClient, nullptr),
        kx::FromUtf8((FPath / "Recept!NEV.vdbi").string()), u"NEV");
    // FOrder is declared before FFile, so the comparer outlives the index file that points to it.
    FFile->SetCompareFunction(&FOrder);
    vdb::TVdbIndexDefinition def;
    def.IsVarSize = varSize;
    def.Parts.push_back({2, false, kNameSize, 1});
    // ItemSize is the full 45 bytes for both kinds, and it sets the search buffers' size below.
    def.ItemSize = kItemSize;
    // The definition must be set before NewStorage. A nonzero result from either throws.
    if (FFile->SetIndexDefinition(def) != 0 || FFile->NewStorage(6, 0) != 0) {
      throw std::runtime_error("cannot create the index file");
    }
  }
  // Destroys the index file before the directory holding it is removed.
  ~BenchIndex() {
    FFile.reset();
    std::filesystem::remove_all(FPath);
  }

  vdb::TVdbIndexFile& File() { return *FFile; }

  // Adds keys in record-number order, not name order. Any nonzero result throws, and Flush runs
  // once after the last key.
  void Fill(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      if (FFile->Add_Index(Bytes(key)) != 0) throw std::runtime_error("insert failed");
    }
    if (FFile->Flush() != 0) throw std::runtime_error("flush failed");
  }

 private:
  static void Reset(const std::filesystem::path& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }

  std::filesystem::path FPath;
  vdb::TkvOSFileSystem FFs;
  vdb::TVdbPageManager FManager;
  NameOrder FOrder;
  std::unique_ptr<vdb::TVdbIndexFile> FFile;
};

// Each iteration builds, fills and destroys a whole index, including the directory reset, so setup
// and teardown are in the timing. Key generation is not.
void BM_InsertRecipeNames(benchmark::State& state) {
  const bool varSize = state.range(0) == 1;
  const std::vector<std::string> keys = RecipeKeys(static_cast<int>(state.range(1)), varSize);
  for (auto _ : state) {
    BenchIndex index(varSize);
    index.Fill(keys);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_InsertRecipeNames)
    ->ArgNames({"kind", "keys"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond);

// The index is filled once outside the timing, then searched for every key in a shuffled order.
// Seed 7 makes that order the same on every run.
void BM_ExactSearches(benchmark::State& state) {
  const bool varSize = state.range(0) == 1;
  std::vector<std::string> keys = RecipeKeys(static_cast<int>(state.range(1)), varSize);
  BenchIndex index(varSize);
  index.Fill(keys);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  std::vector<uint8_t> buffer(kItemSize);
  for (auto _ : state) {
    for (const std::string& key : keys) {
      // Only the first key.size() bytes are overwritten. For variable-size keys, the buffer's tail
      // keeps bytes from earlier, longer keys.
      std::copy(key.begin(), key.end(), buffer.begin());
      int32_t size = static_cast<int32_t>(key.size());
      // size goes in as the key length and comes back as the found item's size. A hit needs result
      // 0 and an unchanged size.
      if (index.File().Suche_Index(buffer, size) != 0 || size != static_cast<int32_t>(key.size())) {
        state.SkipWithError("a key was not found");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_ExactSearches)
    ->ArgNames({"kind", "keys"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond);

void BM_FullWalk(benchmark::State& state) {
  const bool varSize = state.range(0) == 1;
  BenchIndex index(varSize);
  index.Fill(RecipeKeys(static_cast<int>(state.range(1)), varSize));
  std::vector<uint8_t> buffer(kItemSize);
  for (auto _ : state) {
    int64_t items = 0;
    int32_t size = 0;
    // Erster_Index and Naechster_Index return 0 while an item was read, and any other value ends
    // the walk.
    for (int r = index.File().Erster_Index(buffer, size); r == 0;
         r = index.File().Naechster_Index(buffer, size)) {
      ++items;
    }
    // The count must equal the number of keys inserted, otherwise the run is marked as an error.
    if (items != state.range(1)) state.SkipWithError("the walk missed items");
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_FullWalk)
    ->ArgNames({"kind", "keys"})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
