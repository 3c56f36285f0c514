// Random inserts, deletes, searches and walks against a std::set model, with the file closed
// and reopened between phases and the whole tree checked after every batch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/bplus_tree.h"
#include "storage/index/bplus_tree_test_support.h"
#include "storage/index/item_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using bplus_testing::Bytes;
using bplus_testing::TreeChecker;

// Plain byte order, shorter first on a common prefix: lets items be 0 to 3 bytes long.
class BytewiseOrder final : public TVdbItemOrder {
 public:
  // Compares the common prefix with memcmp, skipped when either side is empty; on a tie the
  // shorter item comes first, the size difference folded to -1, 0 or 1. Example: {1} against {1,
  // 0} ties on one byte, then 1 < 2 gives -1. The empty item sorts before every other.
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    const size_t common = std::min(a.size(), b.size());
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c;
    return (a.size() > b.size()) - (a.size() < b.size());
  }
};

// Makes the model order items exactly as the tree does, so items equal under the order (in the
// record-id order, the same id with any payload) are one entry, as they are one item in the tree.
struct ModelLess {
  const TVdbItemOrder* order;
  bool operator()(const std::string& a, const std::string& b) const {
    return order->Compare(Bytes(a), Bytes(b)) < 0;
  }
};

// One tree configuration: page size, header offset in page 0, first tree page (pages before it
// stay the owner's), which order (record ids or bytewise) and the generator seed, which makes each
// run repeat exactly.
struct Case {
  const char* name;
  int32_t pageSize;
  int32_t offset;
  int64_t firstPage;
  bool int32Order;
  uint32_t seed;
};

class BPlusTreeModelTest : public ::testing::TestWithParam<Case> {
 protected:
  // Members initialise in declaration order, which this relies on: dir_ before fs_ uses it,
  // bytewise_ before order_ binds to it, and order_ before model_ takes its address.
  BPlusTreeModelTest()
      : fs_(dir_.Dir16()),
        order_(GetParam().int32Order
                   ? static_cast<const TVdbItemOrder&>(TVdbSignedInt32Order::Instance())
                   : bytewise_),
        model_(ModelLess{&order_}),
        random_(GetParam().seed) {
    // Client 1 is the client id OpenStorage gives every storage.
    manager_.RegisterClient(1, 40960);
  }

  // Sets the page size before creating or opening the file; the tree is only constructed, so the
  // caller still runs New or Open on it.
  void OpenStorage(bool create) {
    storage_ = std::make_unique<TVdbClientStorage>(manager_, fs_, 1, nullptr);
    storage_->SetPageSize(GetParam().pageSize);
    if (create) {
      storage_->NewStorage(u"model.vdbi");
    } else {
      storage_->Open(u"model.vdbi", false, false);
    }
    tree_ = std::make_unique<TVdbBPlusTree>(*storage_, GetParam().offset, GetParam().firstPage);
  }

  // Flushes so that the header and pages reach the file, drops the tree before the storage it
  // refers to, then reads the tree back from the file, so each phase starts from what was written.
  void Reopen() {
    tree_->Flush();
    tree_.reset();
    storage_.reset();
    OpenStorage(false);
    tree_->Open(order_);
  }

  // Both bounds are inclusive.
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Sizes from tiny to the largest the page takes; ids from a small range so that inserts
  // meet equal items and deletes find their targets.
  std::string RandomItem() {
    // Half the items are short, four in ten reach a quarter of the limit and one in ten lies
    // within 24 bytes of it, e.g. 223 to 247 bytes for 512-byte pages. Bytes 0 to 2 give bytewise
    // items long common prefixes. With the record-id order the first four bytes become an id of
    // 801 possible values, so equal ids with different payloads meet often; minSize keeps room for
    // the id.
    const int maxSize = TVdbBPlusTree::MaxItemSizeFor(GetParam().pageSize);
    const int minSize = GetParam().int32Order ? 4 : 0;
    const int kind = Uniform(0, 9);
    const int size = kind < 5   ? Uniform(minSize, minSize + 6)
                     : kind < 9 ? Uniform(minSize, maxSize / 4)
                                : Uniform(maxSize - 24, maxSize);
    std::string item(size, '\0');
    for (char& c : item) c = static_cast<char>(Uniform(0, 2));
    if (GetParam().int32Order) {
      const int32_t id = Uniform(-400, 400);
      std::memcpy(item.data(), &id, 4);
    }
    return item;
  }

  // Half the time a stored item picked by position, otherwise a fresh random one that may or may
  // not be stored.
  std::string Probe() {
    if (!model_.empty() && Uniform(0, 1) == 0) {
      return *std::next(model_.begin(), Uniform(0, static_cast<int>(model_.size()) - 1));
    }
    return RandomItem();
  }

  // The buffer is 65536 bytes, more than any item, so size always covers the whole copy.
  std::string Out(int32_t size) const { return std::string(buffer_.data(), size); }

  // model_.find and lower_bound use the tree's order, so a probe equal to a stored item only under
  // the order counts as present, as it does in the tree.
  void CheckQuery() {
    const std::string probe = Probe();
    const auto it = model_.find(probe);
    int32_t size = 0;
    std::span<uint8_t> out(reinterpret_cast<uint8_t*>(buffer_.data()), buffer_.size());
    switch (Uniform(0, 3)) {
      case 0: {
        // Find answers the first item not below the probe, frNone when there is none.
        const auto bound = model_.lower_bound(probe);
        const int result = tree_->Find(Bytes(probe), out, size);
        ASSERT_EQ(result, bound == model_.end() ? frNone : frFound);
        if (result == frFound) {
          ASSERT_EQ(Out(size), *bound);
        }
        break;
      }
      case 1: {
        // FindNext and FindPrev require the probe to be stored (frNotInTree otherwise) and answer
        // frNone at the ends.
        const int result = tree_->FindNext(Bytes(probe), out, size);
        if (it == model_.end()) {
          ASSERT_EQ(result, frNotInTree);
        } else if (std::next(it) == model_.end()) {
          ASSERT_EQ(result, frNone);
        } else {
          ASSERT_EQ(result, frFound);
          ASSERT_EQ(Out(size), *std::next(it));
        }
        break;
      }
      case 2: {
        const int result = tree_->FindPrev(Bytes(probe), out, size);
        if (it == model_.end()) {
          ASSERT_EQ(result, frNotInTree);
        } else if (it == model_.begin()) {
          ASSERT_EQ(result, frNone);
        } else {
          ASSERT_EQ(result, frFound);
          ASSERT_EQ(Out(size), *std::prev(it));
        }
        break;
      }
      default: {
        // Ranks are exact only up to 1000 pages, so larger files skip this query. The expected
        // rank is the count of items below the probe plus one.
        if (tree_->PageCount() > 1000) break;
        const auto rank = std::distance(model_.begin(), model_.lower_bound(probe));
        ASSERT_EQ(tree_->CalcItemSequenceNo(Bytes(probe)), rank + 1);
      }
    }
  }

  // The structure, then both walks, then Check.
  void CheckWhole() {
    // Each walk passes back the item just answered, the case where the tree goes on from its
    // remembered leaf; the size bound stops a looping leaf chain from running forever.
    const std::vector<std::string> expected(model_.begin(), model_.end());
    ASSERT_TRUE(checker_->Check(expected));
    std::span<uint8_t> out(reinterpret_cast<uint8_t*>(buffer_.data()), buffer_.size());
    int32_t size = 0;
    std::vector<std::string> forward;
    for (int r = tree_->FindFirst(out, size); r == frFound;
         r = tree_->FindNext(Bytes(forward.back()), out, size)) {
      forward.push_back(Out(size));
      ASSERT_LE(forward.size(), expected.size());
    }
    ASSERT_EQ(forward, expected);
    std::vector<std::string> backward;
    for (int r = tree_->FindLast(out, size); r == frFound;
         r = tree_->FindPrev(Bytes(backward.back()), out, size)) {
      backward.push_back(Out(size));
      ASSERT_LE(backward.size(), expected.size());
    }
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(backward, expected);
    // Starting at -1 makes sure Check writes both counts.
    int64_t count = -1;
    int64_t wrong = -1;
    tree_->Check(count, wrong);
    ASSERT_EQ(count, static_cast<int64_t>(expected.size()));
    ASSERT_EQ(wrong, 0);
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
  BytewiseOrder bytewise_;
  const TVdbItemOrder& order_;
  std::set<std::string, ModelLess> model_;
  std::mt19937 random_;
  std::vector<char> buffer_ = std::vector<char>(65536);
  std::unique_ptr<TVdbClientStorage> storage_;
  std::unique_ptr<TVdbBPlusTree> tree_;
  std::unique_ptr<TreeChecker> checker_;
};

TEST_P(BPlusTreeModelTest, RandomOperationsAgreeWithTheModel) {
  const Case& c = GetParam();
  OpenStorage(true);
  tree_->New(c.pageSize, order_);
  // Growing and shrinking phases; the last one empties the tree.
  struct Phase {
    int operations;
    int insertPercent;
    int deletePercent;
  };
  // Each phase gives insert and delete percentages, the rest being queries; the last one, with no
  // operation count, deletes a random stored item per step until the model is empty.
  const Phase phases[] = {{1500, 70, 15}, {1200, 30, 55}, {1500, 60, 25},
                          {1200, 25, 60}, {800, 50, 35},  {0, 0, 100}};
  for (const Phase& phase : phases) {
    // Every phase, the first included, begins by reopening the file, and the checker is rebuilt
    // because Reopen replaced storage_.
    Reopen();
    checker_ = std::make_unique<TreeChecker>(*storage_, c.offset, c.firstPage, order_);
    ASSERT_NO_FATAL_FAILURE(CheckWhole());
    // 4 * size + 1 steps are more than the deletes the last phase needs, so its empty-model break
    // always ends it.
    const int operations = phase.operations > 0 ? phase.operations : 4 * int(model_.size()) + 1;
    for (int n = 1; n <= operations; ++n) {
      // Drawn in every step, the last phase included, where it goes unused.
      const int choice = Uniform(0, 99);
      if (phase.operations == 0) {
        if (model_.empty()) break;
        const std::string item = *std::next(model_.begin(), Uniform(0, int(model_.size()) - 1));
        ASSERT_TRUE(tree_->Delete(Bytes(item)));
        model_.erase(item);
      } else if (choice < phase.insertPercent) {
        const std::string item = RandomItem();
        // The tree must store exactly the items the model takes as new.
        const bool stored = model_.insert(item).second;
        ASSERT_EQ(tree_->Insert(Bytes(item)), stored);
      } else if (choice < phase.insertPercent + phase.deletePercent) {
        const std::string item = Probe();
        const bool present = model_.erase(item) > 0;
        ASSERT_EQ(tree_->Delete(Bytes(item)), present);
      } else {
        ASSERT_NO_FATAL_FAILURE(CheckQuery());
      }
      // SCOPED_TRACE puts the step number into any failure the full check reports.
      if (n % 250 == 0) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(CheckWhole());
      }
    }
    ASSERT_NO_FATAL_FAILURE(CheckWhole());
  }
  // After the last phase the tree must be empty again: height 0 and no items.
  EXPECT_EQ(tree_->Height(), 0);
  EXPECT_EQ(tree_->ItemCount(), 0);
}

// Offsets 6 and 11 place the header differently in page 0, first page 3 leaves pages 1 and 2 to
// the owner, and the name function labels each instance by Case::name.
INSTANTIATE_TEST_SUITE_P(Trees, BPlusTreeModelTest,
                         ::testing::Values(Case{"SmallPagesRecordIds", 512, 11, 1, true, 1001},
                                           Case{"DefaultPagesBytewise", 4096, 6, 1, false, 2002},
                                           Case{"ReservedPagesBytewise", 1024, 6, 3, false, 3003},
                                           Case{"LargePagesRecordIds", 16384, 11, 1, true, 4004}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vdb
