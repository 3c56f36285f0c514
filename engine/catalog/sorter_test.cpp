/*
 * Tests stable ordering, a nested sort inside a running one, the error on exhaustion, rewinding,
 * and the round trip of texts.
 */
#include "engine/catalog/sorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdb {
namespace {

// Compares only the first byte, so that elements with equal keys reveal stability.
bool ByFirstByte(std::span<const uint8_t> a, std::span<const uint8_t> b, TVdbRelation*) {
  return a[0] < b[0];
}

std::vector<uint8_t> TakeAll(TVdbSorter& sorter) {
  std::vector<uint8_t> firsts;
  // Four bytes hold every element used here, which are one or two bytes long.
  uint8_t element[4] = {};
  while (!sorter.SortEmpty()) {
    EXPECT_GT(sorter.FromSort(element), 0);
    firsts.push_back(element[0]);
  }
  return firsts;
}

TEST(Sorter, SortsStablyAndSortsNestInsideEachOther) {
  TVdbSorter sorter;
  sorter.InitSort();
  for (const uint8_t key : {3, 1, 2, 1}) {
    // The second byte is the hand-in index, so the keys 3, 1, 2, 1 get 0, 1, 2, 3, and {1,1} sorts
    // first.
    const uint8_t element[2] = {key, static_cast<uint8_t>(sorter.Count())};
    sorter.ToSort(element);
  }
  sorter.SortStart(ByFirstByte);
  uint8_t element[2] = {};
  ASSERT_EQ(sorter.FromSort(element), 2);
  EXPECT_EQ(element[0], 1);
  EXPECT_EQ(element[1], 1);  // the first 1 handed in comes first

  // A sort started while the outer one hands out its elements leaves it where it was.
  sorter.InitSort();
  for (const uint8_t key : {9, 7, 8}) sorter.ToSort(std::span<const uint8_t>(&key, 1));
  sorter.SortStart(ByFirstByte);
  EXPECT_EQ(TakeAll(sorter), (std::vector<uint8_t>{7, 8, 9}));
  // Depth is 2 because both InitSort calls pushed.
  EXPECT_EQ(sorter.Depth(), 2u);
  sorter.ExitSort();

  // The outer sort resumes after its first element, which was already taken.
  EXPECT_EQ(TakeAll(sorter), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(sorter.FromSort(element), -1);
  EXPECT_TRUE(sorter.SortError());
  sorter.ToStart();
  // ToStart rewinds, so all four elements come out again.
  EXPECT_EQ(TakeAll(sorter).size(), 4u);
  sorter.ExitSort();
  EXPECT_EQ(sorter.Depth(), 0u);
}

TEST(Sorter, TextsComeBackAsTheyWentIn) {
  TVdbSorter sorter;
  sorter.InitSort();
  sorter.WStrToSort(u"Gulyásleves");
  // An empty text is stored as just its two-byte length.
  sorter.WStrToSort(u"");
  std::u16string text;
  ASSERT_TRUE(sorter.WStrFromSort(text));
  EXPECT_EQ(text, u"Gulyásleves");
  ASSERT_TRUE(sorter.WStrFromSort(text));
  EXPECT_EQ(text, u"");
  EXPECT_FALSE(sorter.WStrFromSort(text));
  sorter.ExitSort();
}

}  // namespace
}  // namespace vdb
