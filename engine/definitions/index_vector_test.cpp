/*
 * Exercises the 50-byte index vector of TVdbSortDef: column lists and calculated definitions are
 * written with GetVectorData and read back with SetVectorData, definitions that do not fit are
 * refused with 61 or 98, and damaged vectors are refused with 98. Each entry takes five bytes: a
 * two-byte column number whose 0x8000 bit marks descending, a two-byte size and a one-byte type.
 */
#include <gtest/gtest.h>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/index_resolver.h"
#include "engine/definitions/sort_def.h"
#include "engine/types/string_type.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

using testing::TFakeFactory;

// Item i is column i with size i + 1. It is SmallInt when i is even and String otherwise, and only
// item 2 descends, so three items give a key size of 4 + 2 + 3 + 4 = 13.
std::unique_ptr<TVdbSortDef> ColumnDef(int items, bool unique) {
  auto def = std::make_unique<TVdbSortDef>(u"IX");
  for (int i = 1; i <= items; ++i) {
    def->AddItem({static_cast<int16_t>(i), static_cast<int16_t>(i + 1),
                  static_cast<int16_t>(i % 2 == 0 ? dtSmallInt : dtString), i == 2});
  }
  def->SetUnique(unique);
  def->CalcSize(3);
  return def;
}

TEST(IndexVector, ColumnListsRoundTrip) {
  struct Case {
    int items;
    bool unique;
    bool readsUnique;
  };
  // With ten items the vector has no room for the unique flag.
  const Case cases[] = {{1, true, true}, {3, false, false}, {9, true, true}, {10, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    const auto owned = ColumnDef(c.items, c.unique);
    const TVdbSortDef& def = *owned;
    const TVdbIndexVector vector = def.GetVectorData(3);
    // The entry after the last item is the terminator: its column bytes are 0, and its type byte
    // carries the unique flag 0xFF.
    if (c.items < 10) {
      const size_t end = 5 * static_cast<size_t>(c.items);
      EXPECT_EQ(vector[end], 0);
      EXPECT_EQ(vector[end + 1], 0);
      EXPECT_EQ(vector[end + 4], c.unique ? 0xFF : 0);
    }
    TVdbSortDef read(u"IX");
    read.SetVectorData(vector, nullptr, 3, nullptr);
    EXPECT_EQ(read.Items(), def.Items());
    EXPECT_EQ(read.IsUnique(), c.readsUnique);
    EXPECT_EQ(read.GetSize(), def.GetSize());
    EXPECT_FALSE(read.IsCalculated());
  }
  // The layout of one descending item: column 2 + 0x8000, size 3, type 2.
  const TVdbIndexVector two = ColumnDef(2, false)->GetVectorData(3);
  EXPECT_EQ(std::vector<uint8_t>(two.begin() + 5, two.begin() + 10),
            (std::vector<uint8_t>{0x02, 0x80, 0x03, 0x00, 0x02}));
  // An empty definition is one terminator that still carries the flag.
  EXPECT_EQ(ColumnDef(0, true)->GetVectorData(3)[4], 0xFF);
}

TEST(IndexVector, CalculatedIndexesKeepTheirSource) {
  TVdbColumnDefs columns(5);
  TVdbLastError errors;
  columns.Add(CreateColumnDef(u"NEV", TVdbDataType::GetStringType(dtString, false, 40, u"", 5), 0));
  TFakeFactory factory;
  TVdbSortDef def(u"EXPR");
  ASSERT_EQ(TVdbIndexResolver(columns, &factory).CalcIndexDefinition(u"(@NEV)", true, def, errors),
            0);
  const TVdbIndexVector vector = def.GetVectorData(5);
  // Both column bytes 0xFF mark the calculated entry. Size byte 41 is NEV's 40 characters plus
  // one, and the stored text follows as a length byte and its characters, with the "@" mark
  // included.
  EXPECT_EQ(vector[0], 0xFF);
  EXPECT_EQ(vector[1], 0xFF);
  EXPECT_EQ(vector[2], 41);
  EXPECT_EQ(vector[4], dtString);
  EXPECT_EQ(vector[5], 4);
  EXPECT_EQ(std::string(vector.begin() + 6, vector.begin() + 10), "@NEV");

  // The vector is read back with and without a factory. Only with a factory is the calculation
  // compiled, yet the source, the SQL syntax chosen by "@" and the rewritten vector stay the same.
  for (TVdbExpressionFactory* reader : {static_cast<TVdbExpressionFactory*>(&factory),
                                        static_cast<TVdbExpressionFactory*>(nullptr)}) {
    TVdbSortDef read(u"EXPR");
    read.SetVectorData(vector, reader, 5, &columns);
    EXPECT_TRUE(read.IsCalculated());
    EXPECT_EQ(read.Items(), def.Items());
    // At level 5 a calculated key is 4 bytes plus the fixed legacy part size, not plus the 41-byte
    // part.
    EXPECT_EQ(read.GetSize(), 4 + 256);
    ASSERT_NE(read.GetCalculation(), nullptr);
    EXPECT_EQ(read.GetCalculation()->IsCompiled(), reader != nullptr);
    EXPECT_EQ(read.GetCalculation()->GetSource(), u"NEV");
    EXPECT_EQ(read.GetCalculation()->GetSyntax(), tesVelmoraSQL);
    EXPECT_EQ(read.GetVectorData(5), vector);
  }
}

TEST(IndexVector, WhatDoesNotFitIsRefused) {
  TVdbColumnDefs columns(6);
  auto raised = [](auto&& call) {
    try {
      call();
    } catch (const EVdbEngine& error) {
      return error.Code();
    }
    return 0;
  };
  const auto eleven = ColumnDef(11, false);
  // Eleven items exceed the ten entries a vector holds.
  EXPECT_EQ(raised([&] { eleven->GetVectorData(4); }), 61);

  TVdbSortDef longSource(u"EXPR");
  longSource.SetCalculated(
      std::make_unique<TVdbCalculation>(std::u16string(45, u'A'), tesVelmoraPL), dtInteger, 4, 4);
  // 45 characters exceed the 44 bytes that follow the length byte. A source holding a character
  // above 0xFF is refused with the same code.
  EXPECT_EQ(raised([&] { longSource.GetVectorData(4); }), 98);
  TVdbSortDef wide(u"EXPR");
  wide.SetCalculated(std::make_unique<TVdbCalculation>(u"N\u0151", tesVelmoraPL), dtInteger, 4, 4);
  EXPECT_EQ(raised([&] { wide.GetVectorData(4); }), 98);
}

TEST(IndexVector, DamagedVectorsAreNotTrusted) {
  // A calculated entry with an empty expression; each damaged case below starts from it.
  TVdbIndexVector calculated{};
  calculated[0] = calculated[1] = 0xFF;
  calculated[2] = 4;
  calculated[4] = dtInteger;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> tooLong(calculated.begin(), calculated.end());
  tooLong[5] = 45;  // more than the 44 bytes the vector has room for
  std::vector<uint8_t> empty(calculated.begin(), calculated.end());
  std::vector<uint8_t> descendingZero(kVdbIndexVectorSize, 0);
  descendingZero[1] = 0x80;
  const Case cases[] = {
      {"shorter than 50 bytes", std::vector<uint8_t>(49, 0)},
      {"expression length past the end", tooLong},
      {"empty expression", empty},
      {"column 0 marked descending", descendingZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVdbSortDef def(u"IX");
    try {
      def.SetVectorData(c.bytes, nullptr, 3, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const EVdbEngine& error) {
      EXPECT_EQ(error.Code(), 98);
    }
  }
  // Ten full entries: exactly ten items are read and nothing beyond the 50 bytes.
  std::vector<uint8_t> full(kVdbIndexVectorSize, 0x01);
  TVdbSortDef def(u"IX");
  def.SetVectorData(full, nullptr, 3, nullptr);
  EXPECT_EQ(def.GetLevelCount(), 10);
  // With no terminator there is no byte for the unique flag, so it reads as false.
  EXPECT_FALSE(def.IsUnique());
}

}  // namespace
}  // namespace vdb
