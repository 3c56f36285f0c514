/*
 * Tests the 50-byte index vector in four ways. Definitions that fit must read back equal, and the
 * bytes of parts, terminator and computed source must match exact values. A ten-part definition
 * loses its unique flag. Definitions that do not fit must be refused.
 */
#include "storage/index/index_definition.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vdb {
namespace {

// Builds parts on columns 1 upward, with every second part descending and sizes 4, 5, 6 and so on.
// ItemSize is set the way the reader computes it, 4 plus the part sizes, so a read-back definition
// can compare equal.
TVdbIndexDefinition Plain(int parts, bool unique) {
  TVdbIndexDefinition def;
  def.IsUnique = unique;
  def.ItemSize = 4;
  for (int i = 0; i < parts; ++i) {
    def.Parts.push_back(
        {static_cast<uint16_t>(i + 1), i % 2 == 1, static_cast<uint16_t>(4 + i), 16});
    def.ItemSize += 4 + i;
  }
  return def;
}

TVdbIndexDefinition Computed(std::u16string source) {
  TVdbIndexDefinition def;
  def.IsCalculated = true;
  def.ResultType = 1;
  def.ResultSize = 41;
  def.Source = std::move(source);
  // 4 plus the result size of 41, as the reader computes it.
  def.ItemSize = 45;
  return def;
}

TEST(IndexVectorTest, DefinitionsThatFitRoundTrip) {
  struct Case {
    const char* name;
    TVdbIndexDefinition def;
  };
  const Case cases[] = {
      {"three parts, unique", Plain(3, true)},
      {"nine parts leave room for the terminator", Plain(9, false)},
      {"computed, 44 characters", Computed(std::u16string(44, u'x'))},
      {"computed, Latin-1 text", Computed(u"UPPER(N\u00C9V)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<uint8_t, kVdbIndexVectorSize> vector{};
    ASSERT_TRUE(VdbWriteIndexVector(c.def, vector));
    TVdbIndexDefinition read;
    ASSERT_TRUE(VdbReadIndexVector(vector, read));
    EXPECT_EQ(read, c.def);
  }
}

TEST(IndexVectorTest, LayoutOfPartsTerminatorAndComputedSource) {
  std::array<uint8_t, kVdbIndexVectorSize> vector{};
  ASSERT_TRUE(VdbWriteIndexVector(Plain(2, true), vector));
  // Column 1 has size 4 and type 16. Column 2 has bit 0x8000 set, giving bytes 2, 0x80, with size
  // 5. Then comes the terminator entry, whose last byte holds the unique flag 0xFF.
  const std::array<uint8_t, 15> head = {1, 0, 4, 0, 16, 2, 0x80, 5, 0, 16, 0, 0, 0, 0, 0xFF};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), vector.begin()));

  ASSERT_TRUE(VdbWriteIndexVector(Computed(u"AB"), vector));
  // The 0xFFFF mark, result size 41, type 1, source length 2 and the two characters. The trailing
  // 0 comes from the zero fill.
  const std::array<uint8_t, 9> computed = {0xFF, 0xFF, 41, 0, 1, 2, 'A', 'B', 0};
  EXPECT_TRUE(std::equal(computed.begin(), computed.end(), vector.begin()));
}

TEST(IndexVectorTest, TenPartsHaveNoTerminatorAndReadBackNotUnique) {
  std::array<uint8_t, kVdbIndexVectorSize> vector{};
  // All ten entries are parts, so there is no terminator to carry the unique flag, and it reads
  // back false.
  ASSERT_TRUE(VdbWriteIndexVector(Plain(10, true), vector));
  TVdbIndexDefinition read;
  ASSERT_TRUE(VdbReadIndexVector(vector, read));
  EXPECT_EQ(read.Parts.size(), 10u);
  EXPECT_FALSE(read.IsUnique);
}

TEST(IndexVectorTest, DefinitionsThatDoNotFitAreRefused) {
  std::array<uint8_t, kVdbIndexVectorSize> vector{};
  // Eleven parts exceed ten, 45 characters exceed 44, and U+0150 has no byte in code page 1252.
  EXPECT_FALSE(VdbWriteIndexVector(Plain(11, false), vector));
  EXPECT_FALSE(VdbWriteIndexVector(Computed(std::u16string(45, u'x')), vector));
  EXPECT_FALSE(VdbWriteIndexVector(Computed(u"\u0150"), vector));
}

}  // namespace
}  // namespace vdb
