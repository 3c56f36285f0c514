/*
 * Exercises TVdbBTree over a real file in a temporary directory, checking results both through the
 * tree's own calls and by reading the page bytes directly. NewTree must run first in each test or
 * case: it creates fresh storage and a new tree for a version, page size and key size, and Insert,
 * Delete, Header, Decode and Sound all work on what it set up. Header and Decode read page 0 and
 * tree pages from the storage without going through the tree, so they show what the file holds.
 * Sound passes the expected keys, in order, to the shared checker, which reads the same file.
 */
#include "storage/index/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_test_support.h"
#include "storage/index/item_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"
#include "storage/pages/page_site.h"

namespace vdb {
namespace {

using index_testing::BTreeChecker;
using index_testing::BTreeHeader;
using index_testing::Bytes;
using index_testing::Le16;
using index_testing::Le32;
using index_testing::PageBytes;
using index_testing::ReadBTreeHeader;

constexpr int64_t kClient = 1;

// A key of `size` bytes ordered by the id in its first four bytes.
std::string Key(int32_t id, int32_t size) {
  std::string key(static_cast<size_t>(size), 'k');
  std::memcpy(key.data(), &id, 4);
  return key;
}

int32_t IdOf(const std::string& key) {
  return TVdbSignedInt32Order::Key(Bytes(key));
}

class BTreeTest : public ::testing::Test {
 protected:
  BTreeTest() : fs_(dir_.Dir16()) { manager_.RegisterClient(kClient, 40960); }

  // The old tree holds a reference to the storage that is replaced below, so it is dropped first.
  TVdbBTree& NewTree(int32_t version, int32_t pageSize, int32_t keySize) {
    tree_.reset();
    version_ = version;
    keySize_ = keySize;
    // The header lies at byte 6 of page 0 in the wide layout and at byte 0 in the narrow one.
    // Header and the direct page-0 writes of the page-limit test use the same offsets.
    offset_ = TVdbBTree::IsNarrow(version) ? 0 : 6;
    storage_ = std::make_unique<TVdbClientStorage>(manager_, fs_, kClient, nullptr);
    storage_->SetPageSize(pageSize);
    storage_->NewStorage(u"tree.vdbi");
    tree_ = std::make_unique<TVdbBTree>(*storage_, offset_, version, keySize);
    tree_->New(pageSize, order_);
    return *tree_;
  }

  void Insert(int32_t id) { ASSERT_TRUE(tree_->Insert(Bytes(Key(id, keySize_)))) << id; }
  void Delete(int32_t id) { ASSERT_TRUE(tree_->Delete(Bytes(Key(id, keySize_)))) << id; }

  BTreeHeader Header() {
    return ReadBTreeHeader(*storage_, offset_, TVdbBTree::IsNarrow(version_));
  }

  // The ids of a page's items and its children, decoded from the bytes.
  struct Page {
    std::vector<int32_t> ids;
    std::vector<uint32_t> children;
  };
  // Reads the page in the layout the version selects: the leftmost child at 0, the count at the
  // page-number size, then items of key size plus page-number size. children[0] is the leftmost
  // child and children[k] the child right of item k - 1, so children always has one more entry
  // than ids.
  Page Decode(int64_t pageNo) {
    const std::vector<uint8_t> b = PageBytes(*storage_, pageNo);
    const bool narrow = TVdbBTree::IsNarrow(version_);
    const uint32_t ptr = narrow ? 2 : 4;
    const uint32_t itemSize = static_cast<uint32_t>(keySize_) + ptr;
    auto pageNoAt = [&](const uint8_t* p) { return narrow ? Le16(p) : Le32(p); };
    Page page;
    page.children.push_back(pageNoAt(b.data()));
    for (uint32_t i = 0; i < Le16(b.data() + ptr); ++i) {
      const uint8_t* item = b.data() + ptr + 2 + i * itemSize;
      page.children.push_back(pageNoAt(item));
      page.ids.push_back(static_cast<int32_t>(Le32(item + ptr)));
    }
    return page;
  }

  std::vector<std::string> Keys(const std::vector<int32_t>& ids) const {
    std::vector<std::string> keys;
    for (int32_t id : ids) keys.push_back(Key(id, keySize_));
    return keys;
  }

  ::testing::AssertionResult Sound(const std::vector<int32_t>& ids) {
    BTreeChecker checker(*storage_, offset_, version_, order_);
    return checker.Check(Keys(ids));
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
  const TVdbSignedInt32Order& order_ = TVdbSignedInt32Order::Instance();
  std::unique_ptr<TVdbClientStorage> storage_;
  std::unique_ptr<TVdbBTree> tree_;
  int32_t version_ = 6;
  int32_t keySize_ = 0;
  int32_t offset_ = 6;
};

TEST_F(BTreeTest, FullRootSplitsIntoTwoHalvesUnderANewRootAtPageOne) {
  // 4096-byte pages and 20-byte keys: tree items of 24 bytes, order 85.
  NewTree(6, 4096, 20);
  const BTreeHeader empty = Header();
  EXPECT_EQ(empty.pageSize, 4096u);
  EXPECT_EQ(empty.keySize, 20u);
  EXPECT_EQ(empty.itemSize, 24u);
  // (4096 - 6) / 24 rounds down to 170 items a page, and the order is half of that.
  EXPECT_EQ(empty.order, 85u);
  EXPECT_EQ(empty.capacity, 170u);
  EXPECT_EQ(empty.height, 0u);
  EXPECT_EQ(empty.pageCount, 0u);

  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 170; ++id) {
    Insert(id);
    ids.push_back(id);
  }
  EXPECT_EQ(Header().height, 1u);
  EXPECT_EQ(Header().pageCount, 1u);

  // Item 171 overflows the 170-item leaf. Of the 171 items, the 86th (id 86) moves up, leaving 85
  // on each side, so the root holds only 86 and the right page starts at 87.
  Insert(171);
  ids.push_back(171);
  EXPECT_EQ(Header().height, 2u);
  EXPECT_EQ(Header().pageCount, 3u);
  const Page root = Decode(1);
  ASSERT_EQ(root.ids, std::vector<int32_t>{86});
  // The split's right page came first (page 2); the old root's left half moved to page 3.
  EXPECT_EQ(root.children, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(Decode(3).ids.size(), 85u);
  EXPECT_EQ(Decode(2).ids.front(), 87);
  EXPECT_TRUE(Sound(ids));
}

TEST_F(BTreeTest, SplitMovesTheMiddleOfTheFullPageAndTheNewItemUp) {
  // 256-byte pages and 56-byte keys: order 2, so a full leaf holds 10, 20, 30, 40.
  struct Case {
    int32_t insert;
    int32_t up;
    std::vector<int32_t> left, right;
  };
  // In every case the five items, sorted, send their third to the root and keep two on each side.
  // For example, inserting 35 gives 10, 20, 30, 35, 40, so 30 goes up.
  const Case cases[] = {
      {5, 20, {5, 10}, {30, 40}},    // position 0 < n: item n moves up
      {15, 20, {10, 15}, {30, 40}},  // position 1 < n
      {25, 25, {10, 20}, {30, 40}},  // position n: the new item itself moves up
      {35, 30, {10, 20}, {35, 40}},  // position 3 > n: item n + 1 moves up
      {45, 30, {10, 20}, {40, 45}},  // position 4 > n
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert);
    NewTree(6, 256, 56);
    // (256 - 6) / 60 gives 4 items a page, so the order is 2.
    ASSERT_EQ(tree_->Order(), 2);
    for (int32_t id : {10, 20, 30, 40}) Insert(id);
    Insert(c.insert);
    const Page root = Decode(1);
    ASSERT_EQ(root.ids, std::vector<int32_t>{c.up});
    EXPECT_EQ(Decode(root.children[0]).ids, c.left);
    EXPECT_EQ(Decode(root.children[1]).ids, c.right);
    std::vector<int32_t> all = {10, 20, 30, 40, c.insert};
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(Sound(all));
  }
}

TEST_F(BTreeTest, DeletingEverythingLeavesAnEmptyRootAndKeepsThePagesForReuse) {
  struct Case {
    int32_t version;
    bool reusesPages;  // version 2 keeps no free list
  };
  // Version 3 pages have a 4-byte page header and 58-byte items, so (256 - 4) / 58 also gives 4
  // items and order 2.
  for (const Case& c : {Case{6, true}, Case{3, true}, Case{2, false}}) {
    SCOPED_TRACE(c.version);
    NewTree(c.version, 256, 56);
    std::vector<int32_t> ids(400);
    for (int32_t i = 0; i < 400; ++i) ids[static_cast<size_t>(i)] = i + 1;
    for (int32_t id : ids) Insert(id);
    tree_->Flush();
    const uint32_t pages = Header().pageCount;
    const int64_t fileSize = storage_->Size();
    // 400 items in pages of at most four items need at least four levels, so the deletions below
    // reach pages on several levels.
    ASSERT_GE(Header().height, 4u);

    // The fixed seed keeps the deletion order the same on every run.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    for (int32_t id : ids) Delete(id);
    tree_->Flush();
    EXPECT_EQ(Header().height, 1u);
    EXPECT_TRUE(Decode(1).ids.empty());
    // Deleted pages stay counted, and the flush does not cut them from the file.
    EXPECT_EQ(Header().pageCount, pages);
    EXPECT_EQ(storage_->Size(), fileSize);
    EXPECT_TRUE(Sound({}));

    // The reinsert uses the same ascending order as the first time, so it makes the same splits
    // and needs the same number of pages. With a free list those pages come from the freed ones;
    // version 2 has to append new pages.
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) Insert(id);
    EXPECT_TRUE(Sound(ids));
    if (c.reusesPages) {
      EXPECT_EQ(Header().pageCount, pages);
    } else {
      EXPECT_GT(Header().pageCount, pages);
    }
  }
}

TEST_F(BTreeTest, RefusesToGrowBeyondTheLastPageNumberTheLayoutHolds) {
  struct Case {
    int32_t version;
    int32_t pageCountAt;  // the page count's place in page 0
    int64_t lastPage;
  };
  for (const Case& c :
       {Case{6, 6 + 10, TVdbBTree::kMaxPageCount}, Case{3, 8, TVdbBTree::kLegacyMaxPageCount}}) {
    SCOPED_TRACE(c.version);
    NewTree(c.version, 256, 56);
    for (int32_t id : {10, 20, 30, 40}) Insert(id);
    // Claim that every page number is taken; the full root cannot split.
    auto header = storage_->ReadPage(0);
    if (TVdbBTree::IsNarrow(c.version)) {
      header->WriteInt16(c.pageCountAt, static_cast<int16_t>(c.lastPage));
    } else {
      header->WriteInt32(c.pageCountAt, static_cast<int32_t>(c.lastPage));
    }
    // Releases the handle on page 0 before the tree works on that page.
    header.reset();
    try {
      // The root already holds four items at order 2, so a fifth forces a split, and the split
      // needs page numbers beyond the claimed last one.
      tree_->Insert(Bytes(Key(50, keySize_)));
      ADD_FAILURE() << "the insert went through";
    } catch (const EVdbEngine& e) {
      EXPECT_EQ(e.Code(), 171);
      EXPECT_NE(e.Message().find(u"tree.vdbi"), std::u16string::npos);
    }
  }
}

TEST_F(BTreeTest, UndoReturnsToTheLastFlushAndNavigationSeesOnlyThat) {
  // (256 - 6) / 24 gives 10 items a page, order 5, so 60 items span several pages.
  NewTree(6, 256, 20);
  std::vector<int32_t> flushed;
  for (int32_t id = 1; id <= 60; ++id) {
    Insert(id * 2);
    flushed.push_back(id * 2);
  }
  tree_->Flush();
  for (int32_t id = 1; id <= 60; ++id) Insert(id * 2 + 1);
  for (int32_t id = 1; id <= 30; ++id) Delete(id * 2);
  // Undo discards every insert and delete made since the flush.
  tree_->Undo();
  EXPECT_TRUE(Sound(flushed));
  std::vector<uint8_t> out(20);
  int32_t size = 0;
  // 61 is not in the tree, yet Find reports frFound and hands back 62, the next flushed item.
  ASSERT_EQ(tree_->Find(Bytes(Key(61, 20)), out, size), frFound);
  EXPECT_EQ(IdOf(std::string(out.begin(), out.end())), 62);
  ASSERT_EQ(tree_->FindNext(Bytes(Key(62, 20)), out, size), frFound);
  EXPECT_EQ(IdOf(std::string(out.begin(), out.end())), 64);
  // 63 was inserted after the flush and then undone. FindNext needs its item to be in the tree, so
  // it reports frNotInTree.
  EXPECT_EQ(tree_->FindNext(Bytes(Key(63, 20)), out, size), frNotInTree);
}

TEST_F(BTreeTest, SequenceNumbersOfSmallTreesAreExactRanks) {
  NewTree(6, 256, 56);
  for (int32_t id = 1; id <= 300; ++id) Insert(id * 10);
  // Every page but the root holds at least two of the 300 items, so the tree has at most 151
  // pages. That is far below 1000, so the ranks are exact.
  ASSERT_GE(tree_->Height(), 3);
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Key(10, 56))), 1);
  // 1505 falls between the 150th item, 1500, and 1510, so its rank is 151, the place it would
  // take. 9999 lies after all 300 items, which gives 301.
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Key(1505, 56))), 151);
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Key(9999, 56))), 301);
}

}  // namespace
}  // namespace vdb
