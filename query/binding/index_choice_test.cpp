// Choosing an index for a condition: which index serves it, and that the bounded range
// holds every record the condition accepts.
#include <gtest/gtest.h>

#include <algorithm>

#include "query/binding/expression_test_support.h"

namespace vdb {
namespace {

using namespace std::string_view_literals;

using testing::RecNos;

class IndexChoiceTest : public testing::RecipeFixture {
 protected:
  // The records of index indexNo between the keys that pass the condition, in record order.
  RecNos InRange(int indexNo, const std::vector<uint8_t>& lower, const std::vector<uint8_t>& upper,
                 TVdbSqlCondition* condition = nullptr) {
    EXPECT_EQ(FAccessor->SetAccess(tatIndex, indexNo), 0);
    EXPECT_EQ(FAccessor->SetRange(lower, upper), 0);
    RecNos found;
    for (int32_t r = FAccessor->First(); r > 0; r = FAccessor->Next()) {
      if (condition == nullptr || condition->Evaluate() == tvTrue) found.push_back(r);
    }
    std::sort(found.begin(), found.end());
    FAccessor->ClearRange();
    EXPECT_EQ(FAccessor->SetAccess(tatRecordNo), 0);
    return found;
  }
};

TEST_F(IndexChoiceTest, AnEqualityOnJalapaIsServedByTheJalapaIndexAndBoundedToItsValue) {
  const std::unique_ptr<TVdbSqlCondition> condition = Prepared(u"JALAPA='Hús'");
  std::vector<uint8_t> lower;
  std::vector<uint8_t> upper;
  const int indexNo = condition->FindBestIndexAndBounds(FSlot, lower, upper);
  ASSERT_EQ(indexNo, FTable->FindIndex(u"JALAPA"));
  EXPECT_FALSE(condition->BestIndexReverse());
  EXPECT_EQ(TVdbKeyLayout::RecordNo(lower.data()), 1);
  EXPECT_EQ(TVdbKeyLayout::RecordNo(upper.data()), 2147483647);
  // Both keys hold JALAPA = 'Hús': the range is the three records with that value (the
  // collation does not tell "hús" from "Hús") and nothing else.
  EXPECT_EQ(InRange(indexNo, lower, upper), (RecNos{1, 4, 5}));
}

struct ChoiceCase {
  std::u16string_view condition;
  const char16_t* index;  // nullptr: a scan in record-number order
};

const std::u16string kLongNulBound = u"JALAPA >= '" + std::u16string(60, u'\0') + u"A'";

const ChoiceCase kChoices[] = {
    {u"NEV = 'Lecsó'", u"NEV"},
    {u"'Hús' = JALAPA", u"JALAPA"},
    {u"NOT JALAPA <> 'Hús'", u"JALAPA"},
    {u"JALAPA >= 'Hús'", u"JALAPA"},
    {u"JALAPA < 'P'", u"JALAPA"},
    {u"NOT JALAPA >= 'P'", u"JALAPA"},
    {u"JALAPA >= 'G' AND JALAPA <= 'I'", u"JALAPA"},
    {u"JALAPA BETWEEN 'A' AND 'H'", u"JALAPA"},
    {u"KOD LIKE 'a%'", u"KOD"},
    {u"KOD = 'a*'", u"KOD"},
    {u"KOD LIKE 'a_c'", u"KOD"},
    {u"KOD LIKE 'x!*%' ESCAPE '!'", u"KOD"},
    {u"KOD LIKE ''", u"KOD"},
    // NUL characters, which comparisons pass by, do not make the range empty, also where
    // the column's width leaves nothing else of the bound.
    {u"JALAPA >= '\0\0A'"sv, u"JALAPA"},
    {kLongNulBound, u"JALAPA"},
    // Under a system locale's collation a text does not always begin with the letters it
    // begins with ("Gulyás" holds the Hungarian letter "ly", not "l"): no prefix range.
    {u"NEV LIKE 'Gul%'", nullptr},
    {u"NEV = 'Gul*'", nullptr},
    {u"(JALAPA = 'Hús' AND ELKIDO > 1)", u"JALAPA"},
    {u"ELKIDO > 1 AND (JALAPA = 'Hús' AND NAP IS NULL)", u"JALAPA"},
    {u"JALAPA = 'Hús' AND NEV > 'A'", u"JALAPA"},
    {u"JALAPA>='Hús' and ETELTIP='Leves'", nullptr},
    {u"JALAPA = 'Hús' OR NEV = 'Lecsó'", nullptr},
    {u"NEV LIKE '%leves'", nullptr},
    {u"NOT JALAPA LIKE 'H%'", nullptr},
    {u"JALAPA <> 'Hús'", nullptr},
    {u"JALAPA IS NULL", nullptr},
    {u"ELKIDO = 90", nullptr},
    {u"NOT (JALAPA = 'Hús' AND ELKIDO > 1)", nullptr},
};

TEST_F(IndexChoiceTest, ChoosesTheIndexThatServesTheConditionAndItsRangeMissesNothing) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(kx::ToUtf8(c.condition));
    const std::unique_ptr<TVdbSqlCondition> condition =
        Prepared(std::u16string(c.condition), tpoUseJokers);
    std::vector<uint8_t> lower;
    std::vector<uint8_t> upper;
    const int indexNo = condition->FindBestIndexAndBounds(FSlot, lower, upper);
    EXPECT_EQ(indexNo, c.index != nullptr ? FTable->FindIndex(c.index) : -1);
    if (indexNo >= 0) {
      EXPECT_EQ(InRange(indexNo, lower, upper, condition.get()), Matching(*condition));
    }
  }
}

TEST_F(IndexChoiceTest, ARangeWithBothEndsIsNarrowerThanEitherEnd) {
  const std::unique_ptr<TVdbSqlCondition> condition = Prepared(u"JALAPA >= 'G' AND JALAPA <= 'I'");
  std::vector<uint8_t> lower;
  std::vector<uint8_t> upper;
  const int indexNo = condition->FindBestIndexAndBounds(FSlot, lower, upper);
  ASSERT_GE(indexNo, 0);
  // Gyümölcs and the three Hús; Ízek sorts after I, Alma before G.
  EXPECT_EQ(InRange(indexNo, lower, upper), (RecNos{1, 4, 5, 9}));
}

}  // namespace
}  // namespace vdb
