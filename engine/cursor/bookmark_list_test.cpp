/*
 * Tests the bookmark list through its public methods. It covers empty slots left by deletion and
 * how trailing ones are dropped, a table of operations each applied to a fresh list {5, 2, 8, 2},
 * and how storage grows and shrinks. Results are compared as live entries only, so empty slots
 * show only through Size, Count and positions.
 */
#include "engine/cursor/bookmark_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace vdb {
namespace {

std::vector<int32_t> Entries(const TVdbBookmarkList& list) {
  std::vector<int32_t> entries;
  list.WriteTo(entries);
  return entries;
}

TVdbBookmarkList ListOf(std::initializer_list<int32_t> recNos) {
  TVdbBookmarkList list;
  // Append rejects numbers of 0 or less, so they never reach the list.
  for (const int32_t recNo : recNos) list.Append(recNo);
  return list;
}

TEST(BookmarkList, DeletedEntriesLeaveEmptySlotsUntilCompressedAndTrailingOnesGoAtOnce) {
  TVdbBookmarkList list = ListOf({7, 3, 9, 5});
  EXPECT_EQ(list.Append(0), -1);
  EXPECT_TRUE(list.Delete(3));
  EXPECT_FALSE(list.Delete(3));
  EXPECT_EQ(list.Find(9), 2);  // positions of the others do not shift
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Size(), 4);
  EXPECT_EQ(list.FindNext(0), 2);
  EXPECT_EQ(list.FindPrev(2), 0);
  // Slot 1 is empty, so the second live entry, 9, is at position 2.
  EXPECT_EQ(list.FindSequence(2), 2);
  EXPECT_EQ(list.SequenceOf(3), 3);
  EXPECT_EQ(list.Find(0), -1);

  EXPECT_TRUE(list.DeleteAt(3));
  EXPECT_TRUE(list.DeleteAt(2));
  // After these deletes, slots 1 to 3 are all empty. All three are dropped, leaving only the 7 in
  // slot 0.
  EXPECT_EQ(list.Size(), 1);  // the empty slots at the end went with them
  EXPECT_EQ(list.FindLast(), 0);

  list = ListOf({4, 8, 6});
  list.SetItem(1, 0);
  // SetItem(1, 0) already emptied slot 1, so deleting it again fails.
  EXPECT_FALSE(list.DeleteAt(1));
  list.Compress();
  EXPECT_EQ(Entries(list), (std::vector<int32_t>{4, 6}));
  EXPECT_EQ(list.Size(), 2);
}

TEST(BookmarkList, OperationsOnTheLiveEntries) {
  struct Case {
    const char* name;
    void (*change)(TVdbBookmarkList&);
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"insert in front", [](TVdbBookmarkList& l) { l.InsertAt(0, 11); }, {11, 5, 2, 8, 2}},
      {"insert at the end",
       [](TVdbBookmarkList& l) { l.InsertAt(l.Size(), 11); },
       {5, 2, 8, 2, 11}},
      {"sort", [](TVdbBookmarkList& l) { l.Sort(); }, {2, 2, 5, 8}},
      {"sort over a gap",
       [](TVdbBookmarkList& l) {
         l.Delete(5);
         // Deleting 5 empties slot 0. Sort compresses first, so the gap does not sort in as a
         // zero.
         l.Sort();
       },
       {2, 2, 8}},
      {"flip with a gap in front",
       [](TVdbBookmarkList& l) {
         l.DeleteAt(0);
         // Flip turns {0, 2, 8, 2} into {2, 8, 2, 0}, and the trailing empty slot is then dropped.
         l.Flip();
       },
       {2, 8, 2}},
      {"set an item", [](TVdbBookmarkList& l) { l.SetItem(2, 12); }, {5, 2, 12, 2}},
      {"clear", [](TVdbBookmarkList& l) { l.Clear(); }, {}},
      {"intersect with bits 2 and 8 (bytes 0x82, 0x00)",
       [](TVdbBookmarkList& l) {
         const uint8_t bits[] = {0x82, 0x00};
         // Byte 0x82 sets bits 1 and 7, which stand for records 2 and 8. So 5 is dropped and both
         // 2s stay.
         l.IntersectWithBitArray(bits);
       },
       {2, 8, 2}},
      {"intersect with too few bits",
       [](TVdbBookmarkList& l) {
         const uint8_t bits[] = {0xFF};
         // Only bits 0 to 4 count, so record 8 (bit 7) is dropped even though its bit is set.
         l.IntersectWithBitArray(bits, 5);
       },
       {5, 2, 2}},
      {"copy from bits",
       [](TVdbBookmarkList& l) {
         const uint8_t bits[] = {0x05, 0x80};
         // Bits 0 and 2 of byte 0 give records 1 and 3. Bit 7 of byte 1 is bit 15, which gives
         // record 16.
         l.CopyFromBitArray(bits);
       },
       {1, 3, 16}},
      {"copy from another list",
       [](TVdbBookmarkList& l) {
         l.CopyFrom(ListOf({4, 1}));
       },
       {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbBookmarkList list = ListOf({5, 2, 8, 2});
    c.change(list);
    EXPECT_EQ(Entries(list), c.expected);
    EXPECT_EQ(list.Count(), static_cast<int32_t>(c.expected.size()));
    if (list.Size() > 0) {
      // Checks the invariant that the last used slot holds a live entry after every operation.
      EXPECT_NE(list.GetItem(list.Size() - 1), 0);
    }
  }
}

TEST(BookmarkList, StorageStartsAt1024SlotsAndDoubles) {
  TVdbBookmarkList list;
  EXPECT_EQ(list.Capacity(), 0);
  for (int32_t recNo = 1; recNo <= 1025; ++recNo) list.Append(recNo);
  // The 1025th append outgrows the first 1024 slots and doubles the storage.
  EXPECT_EQ(list.Capacity(), 2048);
  EXPECT_EQ(list.FindSequence(1025), 1024);
  // Position 2000 lies within the capacity but past Size, so it reads as empty.
  EXPECT_EQ(list.GetItem(2000), 0);
  list.Shrink();
  EXPECT_EQ(list.Capacity(), 1025);
  EXPECT_EQ(list.Append(2000), 1025);
  // After Shrink the capacity is 1025, so growth doubles that to 2050 rather than returning to a
  // power of two.
  EXPECT_EQ(list.Capacity(), 2050);
}

}  // namespace
}  // namespace vdb
