/*
 * Tests TVdbBPlusTree over real files in a temporary directory, mostly with the signed 32-bit
 * record-id order and items built by Item. NewTree gives each case a fresh storage and tree, and
 * Header, DecodePage and PageBytes read page 0 and tree pages raw, so the header, splits, merges
 * and free list are checked byte for byte; WritePage damages pages the same way. Items walks the
 * tree through its own navigation and has TreeChecker verify the pages against the result, and
 * Leaves adds the leaves' page order; both work on the current storage_, so they follow NewTree.
 * Second tree objects, a second page cache and reopening cover sharing, Undo and Update.
 */
#include "storage/index/bplus_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/bplus_tree_test_support.h"
#include "storage/index/item_order.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"
#include "storage/pages/page_site.h"

namespace vdb {
namespace {

using bplus_testing::Bytes;
using bplus_testing::DecodePage;
using bplus_testing::RawHeader;
using bplus_testing::ReadHeader;
using bplus_testing::TreeChecker;

// The one client id, registered with manager_ in the fixture and given to every storage NewTree
// makes.
constexpr int64_t kClient = 1;

// An item for the record-id order: the id, then `size - 4` bytes of `fill`.
std::string Item(int32_t id, int32_t size = 4, char fill = 'x') {
  // size must be at least 4: the id is copied over the first four bytes, the part the order
  // compares; the rest is payload the order ignores.
  std::string item(size, fill);
  std::memcpy(item.data(), &id, 4);
  return item;
}

// Reads the id back the way the order does.
int32_t IdOf(const std::string& item) {
  return TVdbSignedInt32Order::Key(Bytes(item));
}

class BPlusTreeTest : public ::testing::Test {
 protected:
  BPlusTreeTest() : fs_(dir_.Dir16()) { manager_.RegisterClient(kClient, 40960); }

  // Drops the old tree first because it refers to the storage about to be replaced; storage and
  // tree get the same page size (New refuses a mismatch), and offset_ and firstPage_ are kept for
  // Header and the checkers.
  TVdbBPlusTree& NewTree(int32_t pageSize, int32_t offset = 6, int64_t firstPage = 1) {
    tree_.reset();
    offset_ = offset;
    firstPage_ = firstPage;
    storage_ = std::make_unique<TVdbClientStorage>(manager_, fs_, kClient, nullptr);
    storage_->SetPageSize(pageSize);
    storage_->NewStorage(u"tree.vdbi");
    tree_ = std::make_unique<TVdbBPlusTree>(*storage_, offset, firstPage);
    tree_->New(pageSize, order_);
    return *tree_;
  }

  // Ids first..last, each item `size` bytes.
  void InsertRange(int32_t first, int32_t last, int32_t size) {
    // ASSERT_TRUE inside a helper only leaves the helper, so callers wrap InsertRange in
    // ASSERT_NO_FATAL_FAILURE.
    for (int32_t id = first; id <= last; ++id) ASSERT_TRUE(tree_->Insert(Bytes(Item(id, size))));
  }

  // Straight from page 0 at the tree's offset, without the tree.
  RawHeader Header() { return ReadHeader(*storage_, offset_); }

  // The items the tree holds, read from its pages; fails the test when the tree is unsound.
  std::vector<std::string> Items() {
    TreeChecker checker(*storage_, offset_, firstPage_, order_);
    std::vector<std::string> items;
    int32_t size = 0;
    // Every step passes the item just answered, so the walk goes on from the remembered leaf; a
    // failed check is only an EXPECT, so the caller still gets the list.
    for (int r = tree_->FindFirst(Out(), size); r == frFound;
         r = tree_->FindNext(Bytes(items.back()), Out(), size)) {
      items.emplace_back(buffer_, size);
    }
    EXPECT_TRUE(checker.Check(items));
    return items;
  }

  // Items runs its own check first; this checker then checks the same list again and reports the
  // leaf page numbers in key order.
  std::vector<uint32_t> Leaves() {
    TreeChecker checker(*storage_, offset_, firstPage_, order_);
    EXPECT_TRUE(checker.Check(Items()));
    return checker.Leaves();
  }

  // 65536 bytes, more than MaxItemSize for the largest page size (32759), so navigation never cuts
  // an answer here.
  std::span<uint8_t> Out() { return {reinterpret_cast<uint8_t*>(buffer_), sizeof buffer_}; }
  std::string Found(int32_t size) const { return std::string(buffer_, size); }

  void WritePage(int64_t pageNo, int32_t offset, const std::vector<uint8_t>& bytes) {
    // Writes through the storage's cached copy of the page, past the tree, so the tree's later
    // reads of that page see the bytes.
    storage_->ReadPage(pageNo)->CopyFrom(bytes.data(), 0, offset,
                                         static_cast<int32_t>(bytes.size()));
  }

  kx::testing::TempDir dir_;
  TkvOSFileSystem fs_;
  TVdbPageManager manager_;
  const TVdbSignedInt32Order& order_ = TVdbSignedInt32Order::Instance();
  std::unique_ptr<TVdbClientStorage> storage_;
  std::unique_ptr<TVdbBPlusTree> tree_;
  int32_t offset_ = 6;
  int64_t firstPage_ = 1;
  char buffer_[65536];
};

TEST_F(BPlusTreeTest, HeaderAndFirstLeafFollowTheFileLayout) {
  struct Case {
    const char* name;
    int32_t pageSize;
    int32_t offset;
  };
  // The two header offsets and page sizes the index file and the data file use.
  for (const Case& c : {Case{"index file", 4096, 6}, Case{"data file", 8192, 11}}) {
    SCOPED_TRACE(c.name);
    NewTree(c.pageSize, c.offset);
    tree_->Flush();
    EXPECT_EQ(dir_.ReadBytes("tree.vdbi").size(), 8192u);
    RawHeader h = Header();
    // A new tree owns no page yet: only page 0 counts, and height and root are 0.
    EXPECT_EQ(h.pageCount, 1u);
    EXPECT_EQ(h.height, 0u);
    EXPECT_EQ(h.root, 0u);
    EXPECT_EQ(h.freePage, 0u);
    EXPECT_EQ(h.pageSize, static_cast<uint32_t>(c.pageSize));
    EXPECT_EQ(h.itemCount, 0);
    // The bytes before the header are the owner's.
    storage_->ReadPage(0)->WriteInt32(0, 0x1234567);

    const std::string item = Item(7, 10, 'k');
    ASSERT_TRUE(tree_->Insert(Bytes(item)));
    h = Header();
    // The first item appends page 1 as the root leaf: two pages, height 1.
    EXPECT_EQ(h.pageCount, 2u);
    EXPECT_EQ(h.height, 1u);
    EXPECT_EQ(h.root, 1u);
    EXPECT_EQ(h.itemCount, 1);
    const std::vector<uint8_t> leaf = bplus_testing::PageBytes(*storage_, 1);
    // Leaf layout: previous and next links at bytes 0 and 4, both 0 for a lone leaf, entries from
    // byte 8, the entry count in the last two bytes and slot 1 just below it holding the entry's
    // end, 8 + 10 = 18.
    EXPECT_EQ(bplus_testing::Le32(leaf.data()), 0u);      // previous leaf
    EXPECT_EQ(bplus_testing::Le32(leaf.data() + 4), 0u);  // next leaf
    EXPECT_EQ(bplus_testing::Le16(leaf.data() + c.pageSize - 2), 1u);
    EXPECT_EQ(bplus_testing::Le16(leaf.data() + c.pageSize - 4), 8u + 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(leaf.data()) + 8, 10), item);
    tree_->Flush();
    EXPECT_EQ(dir_.ReadBytes("tree.vdbi").size(), c.pageSize == 8192 ? 16384u : 8192u);

    // Deleting the last item frees the root leaf, the last page: the file is cut.
    ASSERT_TRUE(tree_->Delete(Bytes(item)));
    h = Header();
    EXPECT_EQ(h.pageCount, 1u);
    EXPECT_EQ(h.height, 0u);
    EXPECT_EQ(h.root, 0u);
    EXPECT_EQ(h.freePage, 0u);
    EXPECT_EQ(h.itemCount, 0);
    tree_->Flush();
    EXPECT_EQ(dir_.ReadBytes("tree.vdbi").size(), 8192u);
    EXPECT_EQ(storage_->ReadPage(0)->ReadInt32(0), 0x1234567);
  }
}

TEST_F(BPlusTreeTest, FirstSplitMakesAnInnerRootAndLinksTheLeaves) {
  NewTree(512);
  // 60-byte items: a 512-byte leaf holds 8 of them (8 + 8 * 62 + 2 = 506).
  ASSERT_NO_FATAL_FAILURE(InsertRange(1, 8, 60));
  ASSERT_EQ(tree_->Height(), 1);
  // The ninth item overflows the full leaf.
  ASSERT_TRUE(tree_->Insert(Bytes(Item(9, 60))));
  // The new root is appended before the right half.
  const RawHeader h = Header();
  EXPECT_EQ(h.height, 2u);
  EXPECT_EQ(h.root, 2u);
  // Page 0, left leaf 1, root 2 and right half 3.
  EXPECT_EQ(h.pageCount, 4u);
  const bplus_testing::RawPage root = DecodePage(*storage_, 2, false);
  ASSERT_EQ(root.error, "");
  EXPECT_EQ(root.leftmost, 1u);
  ASSERT_EQ(root.keys.size(), 1u);
  const bplus_testing::RawPage left = DecodePage(*storage_, 1, true);
  const bplus_testing::RawPage right = DecodePage(*storage_, 3, true);
  // children[0] is the leftmost child, page 1; the right half hangs at children[1].
  EXPECT_EQ(root.children[1], 3u);
  // The separator is the order's part of the right half's first item: its record id.
  EXPECT_EQ(root.keys[0], right.keys[0].substr(0, 4));
  EXPECT_EQ(left.keys.size() + right.keys.size(), 9u);
  // Nine equal entries split 4 and 5, the most even halves that fit.
  EXPECT_EQ(left.keys.size(), 4u);
  // The halves link to each other and to nothing beyond.
  EXPECT_EQ(left.next, 3u);
  EXPECT_EQ(right.prev, 1u);
  EXPECT_EQ(left.prev, 0u);
  EXPECT_EQ(right.next, 0u);
  EXPECT_EQ(Items().size(), 9u);
}

TEST_F(BPlusTreeTest, NavigationAtTheEndsAndAcrossLeaves) {
  NewTree(512);
  int32_t size = -1;
  const std::string probe = Item(5);
  // Empty tree.
  EXPECT_EQ(tree_->FindFirst(Out(), size), frNone);
  EXPECT_EQ(tree_->FindLast(Out(), size), frNone);
  EXPECT_EQ(tree_->Find(Bytes(probe), Out(), size), frNone);
  EXPECT_EQ(tree_->FindNext(Bytes(probe), Out(), size), frNotInTree);
  EXPECT_EQ(tree_->FindPrev(Bytes(probe), Out(), size), frNotInTree);
  // Nothing lies below any probe of an empty tree, so its rank is 1.
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(probe)), 1);

  // A single item.
  const std::string only = Item(5, 9, 'o');
  ASSERT_TRUE(tree_->Insert(Bytes(only)));
  ASSERT_EQ(tree_->FindFirst(Out(), size), frFound);
  EXPECT_EQ(Found(size), only);
  ASSERT_EQ(tree_->FindLast(Out(), size), frFound);
  EXPECT_EQ(Found(size), only);
  EXPECT_EQ(tree_->FindNext(Bytes(only), Out(), size), frNone);
  EXPECT_EQ(tree_->FindPrev(Bytes(only), Out(), size), frNone);
  // An item that is not stored gives frNotInTree even though a larger one follows.
  EXPECT_EQ(tree_->FindNext(Bytes(Item(4)), Out(), size), frNotInTree);
  // Find answers the first item not below the probe: -100 finds 5, while 6 finds none.
  ASSERT_EQ(tree_->Find(Bytes(Item(-100)), Out(), size), frFound);
  EXPECT_EQ(Found(size), only);
  EXPECT_EQ(tree_->Find(Bytes(Item(6)), Out(), size), frNone);
  // The probe only needs the order's part: another payload finds the stored item.
  ASSERT_EQ(tree_->Find(Bytes(Item(5, 4)), Out(), size), frFound);
  EXPECT_EQ(Found(size), only);
  // A short buffer gets a cut copy and learns the full size.
  std::vector<uint8_t> small(3, 0);
  ASSERT_EQ(tree_->FindFirst(small, size), frFound);
  EXPECT_EQ(size, 9);
  EXPECT_EQ(std::string(small.begin(), small.end()), only.substr(0, 3));

  // Many leaves: every step crosses correctly, also from and to the leaf edges.
  ASSERT_TRUE(tree_->Delete(Bytes(only)));
  // 50-byte entries take 52 bytes with their slot, so a 512-byte leaf holds (512 - 10) / 52 = 9 of
  // them and 40 items need several leaves.
  for (int32_t id = 10; id <= 400; id += 10) ASSERT_TRUE(tree_->Insert(Bytes(Item(id, 50))));
  ASSERT_GE(tree_->Height(), 2);
  const std::vector<uint32_t> leaves = Leaves();
  ASSERT_GE(leaves.size(), 3u);
  // For each pair of neighbouring leaves, steps from the last item of one to the first of the next
  // and back.
  for (size_t i = 0; i + 1 < leaves.size(); ++i) {
    const bplus_testing::RawPage leaf = DecodePage(*storage_, leaves[i], true);
    const bplus_testing::RawPage next = DecodePage(*storage_, leaves[i + 1], true);
    ASSERT_EQ(tree_->FindNext(Bytes(leaf.keys.back()), Out(), size), frFound);
    EXPECT_EQ(Found(size), next.keys.front());
    ASSERT_EQ(tree_->FindPrev(Bytes(next.keys.front()), Out(), size), frFound);
    EXPECT_EQ(Found(size), leaf.keys.back());
    // Find between the two leaves lands on the next leaf's first item.
    ASSERT_EQ(tree_->Find(Bytes(Item(IdOf(leaf.keys.back()) + 1)), Out(), size), frFound);
    EXPECT_EQ(Found(size), next.keys.front());
  }
  EXPECT_EQ(tree_->FindNext(Bytes(Item(400)), Out(), size), frNone);
  EXPECT_EQ(tree_->FindPrev(Bytes(Item(10)), Out(), size), frNone);
  EXPECT_EQ(tree_->Find(Bytes(Item(401)), Out(), size), frNone);
  // 15 lies between stored items but is not one of them.
  EXPECT_EQ(tree_->FindNext(Bytes(Item(15)), Out(), size), frNotInTree);
  EXPECT_EQ(tree_->FindPrev(Bytes(Item(15)), Out(), size), frNotInTree);
  // The result may overwrite the item it was asked about.
  const std::string start = Item(200);
  std::vector<uint8_t> key(start.begin(), start.end());
  key.resize(50);
  // The probe is a four-byte view of key's own start while the answer goes into key, so the tree
  // must be done with the probe before it writes; 200 is followed by 210.
  ASSERT_EQ(tree_->FindNext(std::span<const uint8_t>(key.data(), 4), key, size), frFound);
  EXPECT_EQ(IdOf(std::string(key.begin(), key.end())), 210);
  // Exact ranks while the file is small.
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Item(10))), 1);
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Item(205))), 21);
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Item(400))), 40);
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Item(999))), 41);
}

TEST_F(BPlusTreeTest, AWalkSeesWhatAnotherTreeObjectOrAnUndoChangedMeanwhile) {
  NewTree(512);
  for (int32_t id = 10; id <= 400; id += 10) ASSERT_TRUE(tree_->Insert(Bytes(Item(id, 50))));
  tree_->Flush();
  // A second tree object over the same storage and page cache, its header at the same offset 6.
  TVdbBPlusTree other(*storage_, 6);
  other.Open(order_);
  int32_t size = 0;
  std::vector<int32_t> walked;
  // Found makes a copy of the answer, so the probe never shares buffer_ with the output.
  const auto step = [&] {
    if (tree_->FindNext(Bytes(Found(size)), Out(), size) != frFound) return false;
    walked.push_back(IdOf(Found(size)));
    return true;
  };
  ASSERT_EQ(tree_->FindFirst(Out(), size), frFound);
  ASSERT_TRUE(step());  // 20
  // The other object's insert changes the storage, so the walk from 20 descends again and finds 25
  // instead of going on from its old place.
  ASSERT_TRUE(other.Insert(Bytes(Item(25, 50))));
  ASSERT_TRUE(step());  // 25
  // 30 goes while the walk stands on 25, so the next answer is 40.
  ASSERT_TRUE(other.Delete(Bytes(Item(30, 50))));
  ASSERT_TRUE(step());  // 40
  ASSERT_TRUE(step());  // 50
  // Undo returns the storage to the flush before the walk: 25 is gone and 30 back, and the walk
  // from 50 still finds 60.
  tree_->Undo();        // 25 goes, 30 comes back
  ASSERT_TRUE(step());  // 60
  EXPECT_EQ(walked, (std::vector<int32_t>{20, 25, 40, 50, 60}));
  // Backwards from the far end, across every leaf.
  ASSERT_EQ(tree_->FindLast(Out(), size), frFound);
  int32_t count = 1;
  int32_t lowest = IdOf(Found(size));
  while (tree_->FindPrev(Bytes(Found(size)), Out(), size) == frFound) {
    EXPECT_LT(IdOf(Found(size)), lowest);
    lowest = IdOf(Found(size));
    ++count;
  }
  EXPECT_EQ(count, 40);
  EXPECT_EQ(lowest, 10);
}

TEST_F(BPlusTreeTest, EqualInsertAndMissingDeleteChangeNothing) {
  NewTree(512);
  ASSERT_NO_FATAL_FAILURE(InsertRange(1, 30, 40));
  tree_->Flush();
  // The file's bytes before the refused changes.
  const std::vector<uint8_t> before = dir_.ReadBytes("tree.vdbi");
  // Same record id, other payload: the same item under the order.
  EXPECT_FALSE(tree_->Insert(Bytes(Item(17, 90, 'z'))));
  // Ids 31 and -5 are not stored.
  EXPECT_FALSE(tree_->Delete(Bytes(Item(31))));
  EXPECT_FALSE(tree_->Delete(Bytes(Item(-5))));
  tree_->Flush();
  // Refused inserts and deletes leave every byte of the file, header included, as it was.
  EXPECT_EQ(dir_.ReadBytes("tree.vdbi"), before);
  int32_t size = 0;
  ASSERT_EQ(tree_->Find(Bytes(Item(17)), Out(), size), frFound);
  // The stored item keeps its 40-byte payload.
  EXPECT_EQ(Found(size), Item(17, 40));
  // Deleting from an empty tree.
  NewTree(512);
  EXPECT_FALSE(tree_->Delete(Bytes(Item(1))));
  // Deleting from an empty tree allocates no page.
  EXPECT_EQ(Header().pageCount, 1u);
}

TEST_F(BPlusTreeTest, ItemsUpToTheLimitFitAndLargerOnesAreRefused) {
  for (int32_t pageSize : {512, 4096, 65536}) {
    SCOPED_TRACE(pageSize);
    NewTree(pageSize);
    const int32_t max = tree_->MaxItemSize();
    // 512, 4096 and 65536 give 247, 2039 and 32759.
    EXPECT_EQ(max, pageSize / 2 - 9);
    try {
      tree_->Insert(Bytes(Item(1, max + 1)));
      ADD_FAILURE() << "a too large item was stored";
    } catch (const EVdbEngine& e) {
      // Engine error 11; the page count shows nothing was allocated.
      EXPECT_EQ(e.Code(), 11);
    }
    EXPECT_EQ(Header().pageCount, 1u);
    // Largest items in every order of arrival, which makes inner pages of two entries.
    for (int32_t id : {50, 10, 30, 20, 40, 60, 5, 35, 25, 45, 15, 55}) {
      // The fill byte is the id, so the payloads differ.
      ASSERT_TRUE(tree_->Insert(Bytes(Item(id, max, static_cast<char>(id)))));
    }
    EXPECT_EQ(Items().size(), 12u);
    // 11 of the 12 are deleted, the whole tree checked after each; the last item is left in a root
    // leaf, height 1.
    for (int32_t id : {30, 5, 60, 20, 45, 10, 55, 15, 35, 25, 40}) {
      ASSERT_TRUE(tree_->Delete(Bytes(Item(id))));
      Items();
    }
    EXPECT_EQ(tree_->Height(), 1);
  }
}

TEST_F(BPlusTreeTest, OnlyALeafBelowThirtyPercentMerges) {
  NewTree(1024);
  // 48-byte items: 20 fit a leaf (8 + 20 * 50 + 2); the 21st splits it into pages 1 and 3.
  ASSERT_NO_FATAL_FAILURE(InsertRange(100, 120, 48));
  ASSERT_EQ(Leaves(), (std::vector<uint32_t>{1, 3}));
  // Leaf 1 is left with items of 200, 88, 8 and 52 bytes, then loses the last two:
  //   (8 + 348 + 8 + 2) * 100 / 1024 = 35, (8 + 296 + 6 + 2) * 100 / 1024 = 30: no merge;
  //   (8 + 288 + 4 + 2) * 100 / 1024 = 29: leaf 3 merges into leaf 1.
  const bplus_testing::RawPage first = DecodePage(*storage_, 1, true);
  const int32_t sizes[] = {200, 88, 8, 52};
  // Ids 1 to 4 sort before 100, so they all go into leaf 1.
  for (int32_t id = 1; id <= 4; ++id) ASSERT_TRUE(tree_->Insert(Bytes(Item(id, sizes[id - 1]))));
  // first.keys was read before those inserts, so this deletes only leaf 1's original items and
  // keeps ids 1 to 4.
  for (const std::string& key : first.keys) ASSERT_TRUE(tree_->Delete(Bytes(key)));
  EXPECT_EQ(DecodePage(*storage_, 1, true).fill, 35);
  EXPECT_EQ(Leaves(), (std::vector<uint32_t>{1, 3}));
  ASSERT_TRUE(tree_->Delete(Bytes(Item(4))));
  EXPECT_EQ(DecodePage(*storage_, 1, true).fill, 30);
  EXPECT_EQ(Leaves(), (std::vector<uint32_t>{1, 3}));
  // The merge leaves the root without a separator, so it goes too; both were the file's last
  // pages, so the file shrinks.
  ASSERT_TRUE(tree_->Delete(Bytes(Item(3))));
  const RawHeader h = Header();
  EXPECT_EQ(h.height, 1u);
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.pageCount, 2u);
  EXPECT_EQ(h.freePage, 0u);
  // 21 + 4 items, less leaf 1's originals and ids 4 and 3, leave 2 + 21 - first.keys.size().
  EXPECT_EQ(Items().size(), 2u + 21u - first.keys.size());
}

TEST_F(BPlusTreeTest, AnUnderfullLeafMergesLeftWhenItsRightNeighbourIsFull) {
  NewTree(1024);
  // 48-byte items (20 fit a leaf): ids 10 to 310 make leaves of 10, 10 and 11 items; nine
  // more fill the third leaf.
  for (int32_t id = 10; id <= 310; id += 10) ASSERT_TRUE(tree_->Insert(Bytes(Item(id, 48))));
  for (int32_t id = 211; id <= 219; ++id) ASSERT_TRUE(tree_->Insert(Bytes(Item(id, 48))));
  const std::vector<uint32_t> leaves = Leaves();
  ASSERT_EQ(leaves.size(), 3u);
  ASSERT_EQ(DecodePage(*storage_, leaves[2], true).keys.size(), 20u);
  // Five items left in the middle leaf: 25 % full, too many for the right neighbour.
  for (int32_t id = 110; id <= 150; id += 10) ASSERT_TRUE(tree_->Delete(Bytes(Item(id))));
  // The middle leaf merged into its left neighbour and its page left the tree.
  EXPECT_EQ(Leaves(), (std::vector<uint32_t>{leaves[0], leaves[2]}));
  // 10 items from the left leaf and the 5 left in the middle one.
  EXPECT_EQ(DecodePage(*storage_, leaves[0], true).keys.size(), 15u);
}

TEST_F(BPlusTreeTest, FreedMiddlePageGoesOnTheFreeListAndSplitsStillAppend) {
  NewTree(512);
  // 100-byte entries take 102 bytes with their slot: (512 - 10) / 102 = 4 per leaf.
  ASSERT_NO_FATAL_FAILURE(InsertRange(1, 40, 100));
  const std::vector<uint32_t> leaves = Leaves();
  ASSERT_GE(leaves.size(), 4u);
  const uint32_t pageCount = Header().pageCount;
  // The third leaf is not the last page, so freeing it cannot cut the file.
  ASSERT_NE(leaves[2], pageCount - 1);
  // Emptying the second leaf merges the third into it.
  const bplus_testing::RawPage second = DecodePage(*storage_, leaves[1], true);
  for (const std::string& key : second.keys) {
    ASSERT_TRUE(tree_->Delete(Bytes(key)));
    // Stops at the first freed page, the one the merge gives up.
    if (Header().freePage != 0) break;
  }
  RawHeader h = Header();
  // The merge keeps the left leaf and frees the right one, leaves[2]; the page count stays.
  EXPECT_EQ(h.freePage, leaves[2]);
  EXPECT_EQ(h.pageCount, pageCount);
  // The freed page's link to the next free page is 0: it is the only one.
  EXPECT_EQ(bplus_testing::Le32(bplus_testing::PageBytes(*storage_, leaves[2]).data()), 0u);
  // The next page made is appended although a page is free.
  for (int32_t id = 1000; Header().pageCount == pageCount; ++id) {
    ASSERT_TRUE(tree_->Insert(Bytes(Item(id, 100))));
  }
  h = Header();
  // The file grew by one page and the free page is still listed: it was not taken.
  EXPECT_EQ(h.pageCount, pageCount + 1);
  EXPECT_EQ(h.freePage, leaves[2]);
  Items();
}

TEST_F(BPlusTreeTest, ClearEmptiesTheTreeAndCutsTheFile) {
  // 8192-byte pages, header at 11, tree pages from 3: pages 1 and 2 belong to the owner.
  NewTree(8192, 11, 3);
  ASSERT_NO_FATAL_FAILURE(InsertRange(1, 200, 100));
  ASSERT_TRUE(tree_->Delete(Bytes(Item(50))));
  tree_->Flush();
  tree_->Clear();
  const RawHeader h = Header();
  // Clear puts the page count back to the first page, 3, with nothing else left.
  EXPECT_EQ(h.pageCount, 3u);
  EXPECT_EQ(h.height, 0u);
  EXPECT_EQ(h.root, 0u);
  EXPECT_EQ(h.freePage, 0u);
  EXPECT_EQ(h.itemCount, 0);
  // A flush also cuts pages beyond the tree that the storage grew by.
  storage_->NewPage(6)->WriteInt32(0, 1);
  tree_->Flush();
  // Three pages of 8192 bytes remain.
  EXPECT_EQ(dir_.ReadBytes("tree.vdbi").size(), 3u * 8192);
  // Pages 1 and 2 stay the owner's.
  ASSERT_TRUE(tree_->Insert(Bytes(Item(1))));
  // The first page made after Clear is the first tree page, 3.
  EXPECT_EQ(Header().root, 3u);
  EXPECT_EQ(Items().size(), 1u);
}

TEST_F(BPlusTreeTest, UndoUpdateAndReopenSeeTheFlushedState) {
  NewTree(1024);
  ASSERT_NO_FATAL_FAILURE(InsertRange(1, 100, 30));
  tree_->Flush();
  ASSERT_NO_FATAL_FAILURE(InsertRange(101, 150, 30));
  ASSERT_TRUE(tree_->Delete(Bytes(Item(5))));
  // Undo drops everything since the flush: ids 101 to 150 go and 5 comes back.
  tree_->Undo();
  EXPECT_EQ(tree_->ItemCount(), 100);
  EXPECT_EQ(Items().size(), 100u);

  // Another program (its own page cache) changes the file.
  TVdbPageManager otherManager;
  otherManager.RegisterClient(kClient, 40960);
  TVdbClientStorage otherStorage(otherManager, fs_, kClient, nullptr);
  otherStorage.SetPageSize(1024);
  otherStorage.Open(u"tree.vdbi", false, false);
  {
    TVdbBPlusTree other(otherStorage, 6);
    other.Open(order_);
    for (int32_t id = 200; id < 300; ++id) ASSERT_TRUE(other.Insert(Bytes(Item(id, 30))));
    // Only the flush puts the other cache's changes into the file.
    other.Flush();
  }
  int32_t size = 0;
  // tree_'s cache still holds the old pages, so it keeps seeing 100 items.
  EXPECT_EQ(tree_->ItemCount(), 100);
  // Update rereads the header and pages the file now holds.
  tree_->Update();
  EXPECT_EQ(tree_->ItemCount(), 200);
  EXPECT_EQ(tree_->Find(Bytes(Item(250)), Out(), size), frFound);
  EXPECT_EQ(Items().size(), 200u);

  // Reopening reads the same tree back.
  tree_.reset();
  otherStorage.Close();
  storage_->Close();
  storage_->Open(u"tree.vdbi", false, false);
  tree_ = std::make_unique<TVdbBPlusTree>(*storage_, 6);
  tree_->Open(order_);
  EXPECT_EQ(Items().size(), 200u);
}

TEST_F(BPlusTreeTest, CheckCountsItemsAndMisorderedPlaces) {
  NewTree(512);
  ASSERT_NO_FATAL_FAILURE(InsertRange(1, 60, 20));
  int64_t count = 0;
  int64_t wrong = -1;
  tree_->Check(count, wrong);
  EXPECT_EQ(count, 60);
  EXPECT_EQ(wrong, 0);
  // Swap the ids of two neighbouring items in a leaf: one place out of order.
  const uint32_t leaf = Leaves()[1];
  const int32_t a = IdOf(DecodePage(*storage_, leaf, true).keys[1]);
  auto site = storage_->ReadPage(leaf);
  // The 20-byte entries lie back to back from byte 8, so entry 1 starts at 28 and entry 2 at 48;
  // ids 1 to 60 are consecutive, so writing a + 1 and a swaps the ids of keys[1] and keys[2].
  site->WriteInt32(8 + 20, a + 1);
  site->WriteInt32(8 + 40, a);
  tree_->Check(count, wrong);
  // The count stays 60: Check counts every item, in order or not.
  EXPECT_EQ(count, 60);
  EXPECT_EQ(wrong, 1);
  // Equal neighbours are out of order too.
  site->WriteInt32(8 + 40, a + 1);
  tree_->Check(count, wrong);
  EXPECT_EQ(wrong, 1);
}

TEST_F(BPlusTreeTest, DamagedDataIsReportedAndNeverFollowed) {
  enum Op {
    opFindFirst,
    opFindLast,
    opFind,
    opFindNext,
    opFindPrev,
    opRank,
    opCheck,
    opInsert,
    opDelete,
    opCount
  };
  struct Case {
    const char* name;
    // Damages the tree, given its root page and first leaf.
    std::function<void(uint32_t root, uint32_t leaf)> damage;
    Op mustNotice;
    TVdbTreeError expected;
  };
  constexpr int32_t kPageSize = 512;
  // Writes a 16-bit little-endian value at byte `at` of a page.
  const auto word = [this](uint32_t pageNo, int32_t at, uint16_t value) {
    WritePage(pageNo, at, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
  };
  // Overwrites the leaf's entry count in its last two bytes.
  const auto count = [=](uint16_t value) {
    return [=](uint32_t, uint32_t leaf) { word(leaf, kPageSize - 2, value); };
  };
  // Slot k (from 1) of the first leaf or of the root.
  const auto slot = [=](int k, uint16_t value, bool inRoot) {
    return [=](uint32_t root, uint32_t leaf) {
      // Slot k lies 2k bytes below the count, at pageSize - 2 - 2k.
      word(inRoot ? root : leaf, kPageSize - 2 - 2 * k, value);
    };
  };
  // Sets the root's leftmost child, a 32-bit number at byte 0 written as two halves; no value
  // points the root at itself.
  const auto leftmostChild = [=](std::optional<uint32_t> pageNo) {
    return [=](uint32_t root, uint32_t) {
      const uint32_t target = pageNo.value_or(root);
      word(root, 0, static_cast<uint16_t>(target));
      word(root, 2, static_cast<uint16_t>(target >> 16));
    };
  };
  const auto header = [=](int32_t at, uint16_t value) {
    // Header fields at 6 + at in page 0 (the tree's offset is 6): 6 is the root, 14 the page size;
    // only the low 16 bits change.
    return [=](uint32_t, uint32_t) { word(0, 6 + at, value); };
  };
  // The end of the leaf's second last entry moves past the last one: only entries the
  // binary search for the first item never reads are out of order.
  const auto slotOffThePath = [this, word](uint32_t, uint32_t leaf) {
    const bplus_testing::RawPage page = DecodePage(*storage_, leaf, true);
    const int32_t c = static_cast<int32_t>(page.keys.size());
    ASSERT_GE(c, 8);
    // The second last slot, at pageSize - 2 - 2 * (c - 1), gets an end past the last entry's.
    word(leaf, kPageSize - 2 - 2 * (c - 1), static_cast<uint16_t>(page.usedEnd + 2));
  };
  // Each case damages one thing and names the operation that has to notice it and the error it has
  // to raise; header(6, 0) zeroes the root while the height stays 3, and leftmostChild(0) points
  // at the owner's page 0.
  const Case cases[] = {
      {"leaf count beyond the page", count(0xFFFF), opFindFirst, teOutsidePage},
      {"leaf count running into the entries", count(250), opFindFirst, teOutsidePage},
      {"leaf slot past the page end", slot(1, kPageSize, false), opFindFirst, teOutsidePage},
      {"leaf slot inside the header", slot(1, 3, false), opFindFirst, teOutsidePage},
      {"leaf slots run backwards", slot(2, 9, false), opFindNext, teOutsidePage},
      {"leaf slot off the search path", slotOffThePath, opDelete, teOutsidePage},
      {"inner entry shorter than a child number", slot(1, 6, true), opFind, teOutsidePage},
      {"child page beyond the file", leftmostChild(9999), opFindFirst, tePageNotRead},
      {"child page is the owner's page 0", leftmostChild(0), opFindFirst, tePageNotRead},
      {"child page is the root itself", leftmostChild(std::nullopt), opFindFirst, teOutsidePage},
      {"header root beyond the page count", header(6, 500), opFindFirst, tePageNotRead},
      {"header page size of no use", header(14, 1000), opFindFirst, teInvalidPageSize},
      {"header height without a root", header(6, 0), opFindFirst, teOutsidePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewTree(kPageSize);
    // 600 items of 30 bytes give three levels, so the root and the level below it are inner pages.
    ASSERT_NO_FATAL_FAILURE(InsertRange(1, 600, 30));
    ASSERT_EQ(tree_->Height(), 3);
    const uint32_t root = Header().root;
    const uint32_t leaf = Leaves().front();
    // Wrapped because slotOffThePath asserts inside.
    ASSERT_NO_FATAL_FAILURE(c.damage(root, leaf));

    const std::string first = Item(1);
    int32_t size = 0;
    int64_t n = 0;
    int64_t m = 0;
    // Indexed by Op; FindPrev starts from id 2, which has id 1 before it.
    const std::function<void()> operations[opCount] = {
        [&] { tree_->FindFirst(Out(), size); },
        [&] { tree_->FindLast(Out(), size); },
        [&] { tree_->Find(Bytes(first), Out(), size); },
        [&] { tree_->FindNext(Bytes(first), Out(), size); },
        [&] { tree_->FindPrev(Bytes(Item(2)), Out(), size); },
        [&] { tree_->CalcItemSequenceNo(Bytes(first)); },
        [&] { tree_->Check(n, m); },
        [&] { tree_->Insert(Bytes(Item(1000, 30))); },
        [&] { tree_->Delete(Bytes(first)); },
    };
    try {
      // The named operation has to raise EVdbTree with the expected code, and TreeError() then
      // reports that code.
      operations[c.mustNotice]();
      ADD_FAILURE() << "the damage went unnoticed";
    } catch (const EVdbTree& e) {
      EXPECT_EQ(e.Code(), c.expected) << e.what();
      EXPECT_EQ(tree_->TreeError(), c.expected);
    }
    // Every other operation ends too, well or with the tree's error; anything else escapes
    // and fails the test.
    for (const std::function<void()>& operation : operations) {
      try {
        operation();
      } catch (const EVdbTree& e) {
        EXPECT_EQ(e.Code(), c.expected) << e.what();
      }
    }
    tree_.reset();
  }
}

TEST_F(BPlusTreeTest, PageSizesTheTreeCannotUseAreRefused) {
  struct Case {
    const char* name;
    int32_t storagePageSize;
    int32_t treePageSize;
    int32_t offset;
  };
  // 128 is below kMinPageSize, 131072 above kMaxPageSize, the third asks for another size than the
  // storage's, and the fourth puts the 22-byte header at 500 in a 512-byte page 0.
  const Case cases[] = {
      {"smaller than 256 bytes", 128, 128, 6},
      {"slot offsets would overflow", 131072, 131072, 6},
      {"storage works with another size", 4096, 8192, 6},
      {"header does not fit page 0", 512, 512, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.reset();
    storage_ = std::make_unique<TVdbClientStorage>(manager_, fs_, kClient, nullptr);
    storage_->SetPageSize(c.storagePageSize);
    storage_->NewStorage(u"sizes.vdbi");
    TVdbBPlusTree tree(*storage_, c.offset);
    try {
      tree.New(c.treePageSize, order_);
      ADD_FAILURE() << "created";
    } catch (const EVdbTree& e) {
      EXPECT_EQ(e.Code(), teInvalidPageSize);
    }
    // A refused New leaves the tree closed.
    EXPECT_FALSE(tree.IsOpen());
  }

  // An owner opens with its first page size and switches to the tree's afterwards.
  NewTree(512);
  ASSERT_NO_FATAL_FAILURE(InsertRange(1, 50, 20));
  tree_->Flush();
  tree_.reset();
  storage_->Close();
  // Opens with 4096-byte pages while the tree's are 512.
  storage_->SetPageSize(4096);
  storage_->Open(u"tree.vdbi", false, false);
  tree_ = std::make_unique<TVdbBPlusTree>(*storage_, 6);
  // Open reads the header and succeeds; PageSize() gives the tree's size.
  tree_->Open(order_);
  EXPECT_EQ(tree_->PageSize(), 512);
  int32_t size = 0;
  // Page work raises until the storage switches to the tree's page size.
  EXPECT_THROW(tree_->FindFirst(Out(), size), EVdbTree);
  storage_->SetPageSize(tree_->PageSize());
  EXPECT_EQ(Items().size(), 50u);
}

TEST_F(BPlusTreeTest, SequenceNumbersOfLargeFilesAreEstimated) {
  NewTree(512);
  // Item 2r has rank r; 200-byte items fill pages fast, up to just past 1000 pages.
  for (int32_t id = 1; tree_->PageCount() <= 1000; ++id) {
    ASSERT_TRUE(tree_->Insert(Bytes(Item(id * 2, 200))));
  }
  const int64_t count = tree_->ItemCount();
  for (int64_t rank : {int64_t{1}, count / 4, count / 2, count - 3}) {
    const int64_t estimate = tree_->CalcItemSequenceNo(Bytes(Item(static_cast<int32_t>(rank * 2))));
    // Each estimate must lie within 5 % of the item count of the true rank.
    EXPECT_NEAR(estimate, rank, count / 20.0) << rank;
  }
  // A probe above every item still gets count + 1.
  EXPECT_EQ(tree_->CalcItemSequenceNo(Bytes(Item(INT32_MAX))), count + 1);
}

TEST_F(BPlusTreeTest, InterfaceBasics) {
  TVdbBPlusTree& tree = NewTree(4096);
  EXPECT_EQ(tree.Version(), 6);
  EXPECT_EQ(tree.HeaderSize(), 22);
  EXPECT_EQ(tree.Offset(), 6);
  // A 4-byte item takes 6 bytes with its slot, and a leaf keeps 10 bytes for its two links and its
  // count: 4086 / 6 = 681.
  EXPECT_EQ(tree.CalcCapacity(), (4096 - 10) / 6);
  struct SizeCase {
    int32_t maxKeySize;
    int32_t pageSize;
  };
  for (const SizeCase& c :
       {SizeCase{100, 4096}, SizeCase{2039, 4096}, SizeCase{2040, 8192}, SizeCase{40000, 65536}}) {
    // 2039 is MaxItemSizeFor(4096), 2040 needs 8192, and 40000 stops at kMaxPageSize though it
    // exceeds even that page's limit.
    EXPECT_EQ(tree.CalcPageSize(6, c.maxKeySize, 0), c.pageSize) << c.maxKeySize;
  }
  // BulkInsert stores what the source hands over and counts only new items.
  const std::vector<std::string> source = {Item(3), Item(1), Item(3, 8), Item(2)};
  size_t next = 0;
  EXPECT_EQ(tree.BulkInsert([&](std::span<const uint8_t>& item) {
    if (next == source.size()) return false;
    item = Bytes(source[next++]);
    return true;
  }),
            3);
  EXPECT_EQ(tree.ItemCount(), 3);
  // Page 0 and one leaf.
  EXPECT_EQ(tree.Size(), 2 * 4096);
  tree.Preload();
  // A clone over another client of the file opens the same tree.
  TVdbClientStorage sibling(manager_, fs_, 2, nullptr);
  sibling.Open(u"tree.vdbi", false, false);
  // The clone comes closed and needs Open.
  const std::unique_ptr<TVdbTreeBase> clone = tree.Clone(sibling);
  clone->Open(order_);
  EXPECT_EQ(clone->ItemCount(), 3);
  int32_t size = 0;
  EXPECT_EQ(clone->FindLast(Out(), size), frFound);
  // The stored 4-byte Item(3) comes back, not the refused 8-byte one.
  EXPECT_EQ(Found(size), Item(3));
  clone->Close();
  tree.Close();
  // Once closed, the tree's operations raise EVdbTree.
  EXPECT_THROW(tree.ItemCount(), EVdbTree);
}

TEST(SignedInt32OrderTest, OrdersByTheFirstFourBytesAsASignedNumber) {
  const auto bytes = [](std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); };
  struct Case {
    const char* name;
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    int sign;
  };
  const Case cases[] = {
      {"negative before positive", bytes({0xFF, 0xFF, 0xFF, 0xFF}), bytes({1, 0, 0, 0}), -1},
      {"smallest before largest", bytes({0, 0, 0, 0x80}), bytes({0xFF, 0xFF, 0xFF, 0x7F}), -1},
      {"little-endian", bytes({0, 1, 0, 0}), bytes({0xFF, 0, 0, 0}), 1},
      {"payload does not count", bytes({5, 0, 0, 0, 9, 9}), bytes({5, 0, 0, 0, 1}), 0},
      {"short items are padded", bytes({5}), bytes({5, 0, 0, 0}), 0},
      {"empty is zero", bytes({}), bytes({0, 0, 0, 0, 7}), 0},
  };
  const TVdbSignedInt32Order& order = TVdbSignedInt32Order::Instance();
  for (const Case& c : cases) {
    const int forward = order.Compare(c.a, c.b);
    const int backward = order.Compare(c.b, c.a);
    // Only the sign counts, and swapping the arguments must flip it.
    EXPECT_EQ((forward > 0) - (forward < 0), c.sign) << c.name;
    EXPECT_EQ((backward > 0) - (backward < 0), -c.sign) << c.name;
  }
  // SeparatorSize gives the order's part: 4 bytes of a longer item, the whole of a shorter one.
  EXPECT_EQ(order.SeparatorSize(bytes({1, 2, 3, 4, 5, 6})), 4u);
  EXPECT_EQ(order.SeparatorSize(bytes({1, 2})), 2u);
}

}  // namespace
}  // namespace vdb
