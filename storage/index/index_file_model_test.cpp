// Random inserts, deletes, searches and walks through the index file against a sorted model,
// with the file closed and reopened between phases and the whole tree read back from its
// bytes and checked after every batch.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/bplus_tree_test_support.h"
#include "storage/index/index_file.h"
#include "storage/index/index_test_support.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using index_testing::Bytes;
using index_testing::KeyPart;
using index_testing::Model;
using index_testing::ModelLess;
using index_testing::PartValue;
using index_testing::TestKeyOrder;

// Client number under which the page manager registers the storage of every file this fixture
// makes.
constexpr int64_t kClient = 1;
// Full tree checks run after every kBatch operations within a phase, not only at phase ends.
constexpr int kBatch = 60;

// One parameter set: the file version, whether the order has variable-size items (which selects
// the B+-tree at version 6), the page size passed to NewStorage, the key parts and the random
// seed.
struct Case {
  const char* name;
  int32_t version;
  bool varSize;
  int32_t pageSize;
  std::vector<KeyPart> parts;
  uint32_t seed;
};

// Phases: how many operations, and the share of inserts and deletes among them (percent).
struct Phase {
  int operations;
  int inserts;
  int deletes;
};
// Rolls above inserts + deletes split into 8 points of searches, 8 of neighbour steps and the rest
// first/last. For {1500, 75, 5}, rolls 0-74 insert, 75-79 delete, 80-87 search, 88-95 step and
// 96-99 go to an end.
constexpr Phase kPhases[] = {{1500, 75, 5}, {1000, 35, 35}, {1500, 10, 70}, {800, 60, 20}};

class IndexFileModelTest : public ::testing::TestWithParam<Case> {
 protected:
  // The initializers depend on declaration order. fs_ needs dir_, model_ keeps a pointer to
  // order_, and buffer_ is sized by order_.MaxSize(), so all of them come after the members they
  // use.
  IndexFileModelTest()
      : fs_(dir_.Dir16()),
        order_(GetParam().parts, GetParam().varSize),
        model_(ModelLess{&order_}),
        random_(GetParam().seed),
        buffer_(static_cast<size_t>(order_.MaxSize())) {
    // The client is registered before any file is made, because every MakeFile storage is bound to
    // kClient.
    manager_.RegisterClient(kClient, 40960);
  }

  // Each call builds a new file object over the same path with a fresh client storage, so Reopen
  // really reads the file back instead of reusing state.
  std::unique_ptr<TVdbIndexFile> MakeFile() {
    auto file = std::make_unique<TVdbIndexFile>(
        GetParam().version, std::make_unique<TVdbClientStorage>(manager_, fs_, kClient, nullptr),
        dir_.File16("T!NAME.vdbi"), u"NAME");
    file->SetCompareFunction(&order_);
    return file;
  }

  void Create() {
    file_ = MakeFile();
    // The definition must be set before NewStorage, which lays the file out for it.
    ASSERT_EQ(file_->SetIndexDefinition(order_.Definition()), 0);
    ASSERT_EQ(file_->NewStorage(GetParam().version, GetParam().pageSize), 0)
        << kx::ToUtf8(file_->LastErrorReason());
  }

  void Reopen() {
    // Close(true) has to succeed before the replacement object opens the same file.
    ASSERT_EQ(file_->Close(true), 0);
    file_ = MakeFile();
    ASSERT_EQ(file_->Open(), 0) << kx::ToUtf8(file_->LastErrorReason());
  }

  // Both bounds are inclusive, so Uniform(0, 1) is a fair coin.
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Small value ranges, so that many keys share their parts and differ only by record number,
  // and strings longer than their part, so that keys share a prefix.
  std::string RandomKey() {
    // With string lengths 0 to size + 2, letters 'a' and 'b', integers -6 to 6 and record numbers
    // 1 to 300, collisions and shared prefixes are frequent.
    std::vector<PartValue> values;
    for (const KeyPart& part : GetParam().parts) {
      if (part.isString) {
        std::string text(static_cast<size_t>(Uniform(0, part.size + 2)), 'a');
        for (char& c : text) c = static_cast<char>('a' + Uniform(0, 1));
        values.emplace_back(text);
      } else {
        values.emplace_back(Uniform(-6, 6));
      }
    }
    return order_.Key(Uniform(1, 300), values);
  }

  std::string Existing() {
    // Picks a uniformly random stored key by walking the set. The model must not be empty, or the
    // upper bound is -1.
    return *std::next(model_.begin(), Uniform(0, static_cast<int>(model_.size()) - 1));
  }

  // Half of the probes hit a stored key when there is one; the rest are random keys that may or
  // may not be stored.
  std::string Probe() { return !model_.empty() && Uniform(0, 1) == 0 ? Existing() : RandomKey(); }

  std::span<uint8_t> Buffer() { return buffer_; }
  // Reads back the first size bytes of the shared buffer, which navigation calls fill with the key
  // they found.
  std::string Found(int32_t size) const {
    return std::string(buffer_.begin(), buffer_.begin() + size);
  }

  // A navigation from `from`, compared with the model's answer (nullptr: nothing there).
  void ExpectNavigation(const char* what, int result, int32_t size, const std::string* expected,
                        int notFound) {
    // A null expected means the model has nothing there, and the file must answer with the given
    // not-found code instead of 0.
    if (expected == nullptr) {
      ASSERT_EQ(result, notFound) << what;
    } else {
      ASSERT_EQ(result, 0) << what << ": " << kx::ToUtf8(file_->LastErrorReason());
      ASSERT_EQ(Found(size), *expected) << what;
    }
  }

  void Load(const std::string& key, int32_t& size) {
    // The buffer holds MaxSize bytes, so any generated key fits.
    std::copy(key.begin(), key.end(), buffer_.begin());
    size = static_cast<int32_t>(key.size());
  }

  void RandomOperation(const Phase& phase) {
    const int roll = Uniform(0, 99);
    int32_t size = 0;
    if (roll < phase.inserts) {
      // One insert in ten repeats a stored key, to check that duplicates are reported with 1 and
      // leave the tree unchanged.
      const std::string key = Uniform(0, 9) == 0 && !model_.empty() ? Existing() : RandomKey();
      const bool present = model_.count(key) != 0;
      ASSERT_EQ(file_->Add_Index(Bytes(key)), present ? 1 : 0)
          << kx::ToUtf8(file_->LastErrorReason());
      // For a duplicate, inserting into the set changes nothing, matching the file.
      model_.insert(key);
    } else if (roll < phase.inserts + phase.deletes) {
      const std::string key = Probe();
      const bool present = model_.erase(key) != 0;
      // Deletion answers 0 for a removed key and 1 for a key that was not there.
      ASSERT_EQ(file_->Loesche_Index(Bytes(key)), present ? 0 : 1)
          << kx::ToUtf8(file_->LastErrorReason());
    } else if (roll < phase.inserts + phase.deletes + 8) {
      const std::string key = Probe();
      // The search must land on the model's lower bound, the first stored key not less than the
      // probe.
      const auto it = model_.lower_bound(key);
      Load(key, size);
      const int result = file_->Suche_Index(Buffer(), size);
      ExpectNavigation("Suche", result, size, it == model_.end() ? nullptr : &*it, 1);
      int64_t sequenceNo = 0;
      ASSERT_EQ(file_->CalcItemSequenceNo(Bytes(key), sequenceNo), 0);
      // The sequence number is 1-based. A probe past every key gets size + 1, and a probe before
      // the first key gets 1.
      ASSERT_EQ(sequenceNo, std::distance(model_.begin(), it) + 1);
    } else if (roll < phase.inserts + phase.deletes + 16) {
      const std::string key = Probe();
      const auto it = model_.find(key);
      const bool forward = Uniform(0, 1) == 0;
      Load(key, size);
      const int result = forward ? file_->Naechster_Index(Buffer(), size)
                                 : file_->Vorheriger_Index(Buffer(), size);
      // Stepping from a key that is not stored answers -1 and must leave the buffer untouched.
      if (it == model_.end()) {
        ASSERT_EQ(result, -1);
        ASSERT_EQ(Found(size), key) << "the key is left as it was";
        return;
      }
      const std::string* expected = nullptr;
      // From a stored key, the expected neighbour is the next or previous set element. At the ends
      // it stays null, so the file must answer 1.
      if (forward && std::next(it) != model_.end()) expected = &*std::next(it);
      if (!forward && it != model_.begin()) expected = &*std::prev(it);
      ExpectNavigation(forward ? "Naechster" : "Vorheriger", result, size, expected, 1);
    } else {
      const bool first = Uniform(0, 1) == 0;
      const int result =
          first ? file_->Erster_Index(Buffer(), size) : file_->Letzter_Index(Buffer(), size);
      // On an empty model, both ends expect 1.
      const std::string* expected = model_.empty() ? nullptr
                                    : first        ? &*model_.begin()
                                                   : &*model_.rbegin();
      ExpectNavigation(first ? "Erster" : "Letzter", result, size, expected, 1);
    }
  }

  void CheckTree() {
    // The model's order is the exact item sequence the tree must hold.
    const std::vector<std::string> expected(model_.begin(), model_.end());
    TVdbClientStorage& storage = file_->Storage();
    if (file_->TreeKind() == itkBPlusTree) {
      bplus_testing::TreeChecker checker(storage, TVdbIndexFile::kTreeOffset, 1, order_);
      ASSERT_TRUE(checker.Check(expected));
      // The largest height seen over the run feeds the final depth expectation.
      maxHeight_ = std::max<int>(maxHeight_, checker.Header().height);
    } else {
      // Below version 4 the B-tree starts at offset 0 of the storage; from version 4 on it starts
      // at kTreeOffset.
      const int32_t offset = GetParam().version >= 4 ? TVdbIndexFile::kTreeOffset : 0;
      index_testing::BTreeChecker checker(storage, offset, GetParam().version, order_);
      ASSERT_TRUE(checker.Check(expected));
      maxHeight_ = std::max<int>(maxHeight_, checker.Header().height);
    }
    ASSERT_EQ(file_->ItemCount(), static_cast<int64_t>(model_.size()));
    // The outputs start at -1, so a Check that leaves them unset cannot pass as an empty,
    // well-sorted tree.
    int64_t items = -1;
    int64_t wrongSort = -1;
    ASSERT_EQ(file_->Check(items, wrongSort), 0);
    ASSERT_EQ(items, static_cast<int64_t>(model_.size()));
    ASSERT_EQ(wrongSort, 0);
  }

  void CheckWalks() {
    int32_t size = 0;
    std::vector<std::string> forward;
    for (int r = file_->Erster_Index(Buffer(), size); r == 0;
         r = file_->Naechster_Index(Buffer(), size)) {
      forward.push_back(Found(size));
    }
    ASSERT_EQ(forward, std::vector<std::string>(model_.begin(), model_.end()));
    std::vector<std::string> backward;
    for (int r = file_->Letzter_Index(Buffer(), size); r == 0;
         r = file_->Vorheriger_Index(Buffer(), size)) {
      backward.push_back(Found(size));
    }
    ASSERT_EQ(backward, std::vector<std::string>(model_.rbegin(), model_.rend()));
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
  TestKeyOrder order_;
  Model model_;
  std::mt19937 random_;
  std::vector<uint8_t> buffer_;
  std::unique_ptr<TVdbIndexFile> file_;
  int maxHeight_ = 0;
};

// Each phase ends with full walks, a close and reopen, and a check of the reopened tree, so every
// phase starts from what was written to disk.
TEST_P(IndexFileModelTest, AgreesWithSortedModelAcrossReopens) {
  ASSERT_NO_FATAL_FAILURE(Create());
  for (const Phase& phase : kPhases) {
    for (int done = 0; done < phase.operations; ++done) {
      ASSERT_NO_FATAL_FAILURE(RandomOperation(phase));
      // done + 1 makes the check fall after operations 60, 120 and so on within a phase.
      if ((done + 1) % kBatch == 0) {
        ASSERT_NO_FATAL_FAILURE(CheckTree());
      }
    }
    ASSERT_NO_FATAL_FAILURE(CheckWalks());
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ASSERT_NO_FATAL_FAILURE(CheckTree());
  }
  // Emptied, the tree keeps its root (B-tree) or drops it (B+-tree); either way it is sound.
  while (!model_.empty()) {
    // Keys are removed from smallest to largest, and each delete must report 0 because the model
    // holds the key.
    const std::string key = *model_.begin();
    model_.erase(model_.begin());
    ASSERT_EQ(file_->Loesche_Index(Bytes(key)), 0);
  }
  ASSERT_NO_FATAL_FAILURE(CheckTree());
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_NO_FATAL_FAILURE(CheckWalks());
  // A minimum height of 3 guards against parameters so small that the run never splits inner
  // pages.
  EXPECT_GE(maxHeight_, 3) << "the run should have reached inner levels below the root";
}

// A key part is {is string, descending, size in bytes}, as Prefix shows.
const KeyPart kInt{false, false, 4};
const KeyPart kDescInt{false, true, 4};
// A string part whose size is shorter than many generated strings, so stored keys keep only a
// prefix of them.
KeyPart Prefix(int size, bool descending = false) {
  return {true, descending, size};
}

// The case name becomes the test name suffix. The B+-tree cases are the ones with variable size at
// version 6.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IndexFileModelTest,
    ::testing::Values(Case{"BTreeAscendingDescendingInts", 6, false, 256, {kInt, kDescInt}, 11},
                      Case{"BTreeStringPrefix", 6, false, 512, {Prefix(5), kInt}, 12},
                      Case{"BTreeVersion4DescendingPrefix", 4, false, 256, {Prefix(4, true)}, 13},
                      Case{"LegacyBTree", 3, false, 256, {kDescInt, Prefix(5)}, 14},
                      Case{"LegacyBTreeWithoutFreeList", 2, false, 256, {kInt}, 15},
                      Case{"BPlusStringPrefix", 6, true, 256, {Prefix(9), kDescInt}, 16},
                      Case{"BPlusDescendingPrefix", 6, true, 512, {kInt, Prefix(6, true)}, 17}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vdb
