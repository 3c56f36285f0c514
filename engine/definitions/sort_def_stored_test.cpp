/*
 * Tests that index definitions survive their stored forms: the index-file record written by
 * ToIndexDefinition and read by AssignIndexDefinition, for both a calculated and a column
 * definition, and the 50-byte vector with its 8-bit expression text. It also tests that
 * GetVectorData refuses items the vector cannot hold, and that a SetVectorData which raises leaves
 * the definition as it was. RaisedCode turns an EVdbEngine into its code so that the tests can
 * compare codes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/index_resolver.h"
#include "engine/definitions/sort_def.h"
#include "engine/types/string_type.h"
#include "storage/errors/engine_error.h"
#include "storage/index/index_definition.h"

namespace vdb {
namespace {

using testing::TFakeFactory;

// Answers the code of the EVdbEngine the call raises, or 0 when the call returns normally; other
// exceptions pass through.
int RaisedCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const EVdbEngine& error) {
    return error.Code();
  }
  return 0;
}

TEST(StoredSortDef, FileDefinitionsRoundTripBothKinds) {
  TVdbColumnDefs columns(5);
  columns.Add(CreateColumnDef(u"NEV", TVdbDataType::GetStringType(dtString, false, 40, u"", 5), 0));
  TFakeFactory factory;
  TVdbLastError errors;
  TVdbSortDef calculated(u"EXPR");
  // The calculated definition comes from the resolver over the text "(@NEV)", so its calculation
  // is made by the fake factory; the column definition below is built by hand.
  ASSERT_EQ(
      TVdbIndexResolver(columns, &factory).CalcIndexDefinition(u"(@NEV)", true, calculated, errors),
      0);
  TVdbSortDef plain(u"IX");
  // A part of 41 bytes is the 40-character String column under the String rule (characters = bytes
  // - 1).
  plain.AddItem({1, 41, dtString, true});
  plain.SetUnique(true);
  plain.SetVarSize(true);
  // FSize becomes 4 + 41 = 45.
  plain.CalcSize(6);

  for (const TVdbSortDef* def : {&calculated, &plain}) {
    SCOPED_TRACE(def->IsCalculated() ? "calculated" : "columns");
    const TVdbIndexDefinition stored = def->ToIndexDefinition(5);
    TVdbSortDef read(def->GetName());
    read.AssignIndexDefinition(stored, &factory, 5, &columns);
    EXPECT_EQ(read.IsCalculated(), def->IsCalculated());
    EXPECT_EQ(read.IsUnique(), def->IsUnique());
    EXPECT_EQ(read.IsVarSize(), def->IsVarSize());
    EXPECT_EQ(read.Items(), def->Items());
    // Writing the read definition again must give the same record, so flags, items, size and
    // expression text all came back.
    EXPECT_EQ(read.ToIndexDefinition(5), stored);
  }
  // The stored text is the expression without its surrounding parentheses.
  EXPECT_EQ(calculated.ToIndexDefinition(5).Source, u"@NEV");
}

// The expression text is 8-bit in code page 1252, which holds more than Latin-1.
TEST(StoredSortDef, ExpressionTextUsesTheEngineCodePage) {
  TVdbSortDef def(u"EXPR");
  def.SetCalculated(std::make_unique<TVdbCalculation>(u"\u20AC\u0160", tesVelmoraPL), dtInteger, 4,
                    4);
  const TVdbIndexVector vector = def.GetVectorData(4);
  // Byte 5 is the text's length: two characters take one byte each.
  EXPECT_EQ(vector[5], 2);
  EXPECT_EQ(vector[6], 0x80);
  EXPECT_EQ(vector[7], 0x8A);
  TVdbIndexDefinition stored;
  // Reading the vector back turns the 8-bit text into the same UTF-16 string.
  ASSERT_TRUE(VdbReadIndexVector(vector, stored));
  EXPECT_EQ(stored.Source, u"\u20AC\u0160");
}

TEST(StoredSortDef, VectorsThatCannotBeTrustedChangeNothing) {
  // An item whose column number would end the list or set the descending bit.
  for (const int16_t columnNo : {int16_t{0}, int16_t{-1}}) {
    TVdbSortDef def(u"IX");
    def.AddItem({columnNo, 4, dtInteger, false});
    EXPECT_EQ(RaisedCode([&] { def.GetVectorData(3); }), 98);
  }
  TVdbSortDef written(u"IX");
  written.AddItem({1, 4, dtInteger, false});
  TVdbIndexVector vector = written.GetVectorData(3);
  vector[9] = 1;  // any flag byte but 0 is unique
  TVdbSortDef read(u"IX");
  // With no factory and no columns nothing is compiled.
  read.SetVectorData(vector, nullptr, 3, nullptr);
  EXPECT_TRUE(read.IsUnique());

  TVdbIndexVector damaged{};
  damaged[0] = damaged[1] = 0xFF;
  damaged[2] = 0xFF;
  damaged[3] = 0xFF;  // a part size beyond 16-bit signed
  damaged[5] = 1;
  damaged[6] = 'X';
  // The read fails, so `read` keeps its earlier item and its unique flag.
  EXPECT_EQ(RaisedCode([&] { read.SetVectorData(damaged, nullptr, 3, nullptr); }), 98);
  EXPECT_EQ(read.Items(), written.Items());
  EXPECT_TRUE(read.IsUnique());
}

}  // namespace
}  // namespace vdb
