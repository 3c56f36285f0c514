/*
 * Tests that the type registry hands out one shared object for each distinct set of parameters,
 * routes column codes and stored sizes to the right factories, folds nullability by level, raises
 * engine errors for bad string parameters, and stays consistent when threads create types
 * concurrently. Identity is checked by comparing pointers, which works because the registry keeps
 * every type it creates.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/types/binary_type.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/null_type.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

// A mix of requests: every factory, several parameters.
std::vector<const TVdbDataType*> RequestMix() {
  // The enum names are passed in this order, which the enum key records.
  const std::u16string names[] = {u"Leves", u"Főétel", u"Desszert"};
  return {
      TVdbDataType::GetDataType(dtSmallInt, true, 6),
      TVdbDataType::GetDataType(dtInteger, false, 5),
      TVdbDataType::GetDataType(dtGuid, true, 6),
      TVdbDataType::GetStringType(dtWideString, true, 40, u"Hungarian", 6),
      TVdbDataType::GetStringType(dtString, false, 25, u"", 6),
      TVdbDataType::GetFloatType(dtFloat, true, 3, 6),
      TVdbDataType::GetEnumType(true, false, std::span<const std::u16string>(names), 6),
      TVdbDataType::GetDateTimeType(dtTime, true, 2, 6),
      TVdbDataType::GetBinaryType(dtFixedBinary, true, 16, 6),
      TVdbDataType::GetNullType(6),
  };
}

TEST(TypeRegistry, SameParametersGiveTheSameObject) {
  const std::vector<const TVdbDataType*> first = RequestMix();
  // Two calls must return the same pointers in the same order, not merely equal types.
  EXPECT_EQ(RequestMix(), first);
  for (const TVdbDataType* type : first) {
    ASSERT_NE(type, nullptr);
    // Asking a type for its own nullability or level must return the type itself.
    EXPECT_EQ(type->GetNullableType(type->GetNullable()), type) << kx::ToUtf8(type->GetSqlName());
    EXPECT_EQ(type->GetLevelType(type->GetLevel()), type);
  }
  // Any differing parameter gives another object, and the siblings lead back.
  const TVdbDataType* smallInt = first[0];
  // Each sibling is a distinct object, and asking it back for the original parameters returns the
  // first pointer.
  EXPECT_NE(smallInt->GetNullableType(false), smallInt);
  EXPECT_EQ(smallInt->GetNullableType(false)->GetNullableType(true), smallInt);
  EXPECT_EQ(smallInt->GetLevelType(5)->GetLevelType(6), smallInt);
  // Collation name, length and scale each take part in the key, so changing one gives another
  // object.
  EXPECT_NE(TVdbDataType::GetStringType(dtWideString, true, 40, u"Hungarian_CS", 6), first[3]);
  EXPECT_NE(TVdbDataType::GetStringType(dtWideString, true, 41, u"Hungarian", 6), first[3]);
  EXPECT_NE(TVdbDataType::GetFloatType(dtFloat, true, 2, 6), first[5]);
  // first[7] got its null-byte flag derived at level 6, so an explicit false must give a different
  // object.
  EXPECT_NE(TVdbDataType::GetDateTimeType(dtTime, true, 2, false, 6), first[7]);
}

TEST(TypeRegistry, GetDataTypeRoutesCodesToTheirFactories) {
  for (int16_t code : {int16_t{dtString}, int16_t{dtEnum}, int16_t{dtWideString}, int16_t{14},
                       int16_t{15}, int16_t{23}, int16_t{-2}}) {
    // Codes that need parameters (string, enum, wide string) and codes that do not exist all give
    // nullptr from the overload without size.
    EXPECT_EQ(TVdbDataType::GetDataType(code, true, 6), nullptr) << code;
  }
  EXPECT_EQ(TVdbDataType::GetDataType(dtTime, true, 6),
            TVdbDataType::GetDateTimeType(dtTime, true, 4, 6));
  // Memo lengths are ignored, so length 1 still gives the unlimited type.
  EXPECT_EQ(TVdbDataType::GetDataType(dtWideMemo, true, 6),
            TVdbDataType::GetStringType(dtWideMemo, true, 1, u"", 6));
  EXPECT_EQ(static_cast<const TVdbStringType*>(TVdbDataType::GetDataType(dtMemo, true, 6))
                ->GetMaxLength(),
            TVdbStringType::kUnlimited);
  // Blob sizes are ignored too, so 0 is accepted.
  EXPECT_EQ(TVdbDataType::GetDataType(dtBlob, true, 6),
            TVdbDataType::GetBinaryType(dtBlob, true, 0, 6));
  // A stored size of 21 for a non-null fixed binary leaves 17 data bytes after the four
  // subtracted.
  EXPECT_EQ(TVdbDataType::GetDataType(dtFixedBinary, false, 21, 6),
            TVdbDataType::GetBinaryType(dtFixedBinary, false, 17, 6));
  // Size 3 for nullable Time leaves 2 bytes after its null byte, hence precision 2.
  EXPECT_EQ(TVdbDataType::GetDataType(dtTime, true, 3, 6),
            TVdbDataType::GetDateTimeType(dtTime, true, 2, 6));
  // Columns that cannot be nullable at their level are not.
  EXPECT_FALSE(TVdbDataType::GetDataType(dtChar, true, 3)->GetNullable());
  // Wide-string nullability depends on level: off at 3, on at 4.
  EXPECT_FALSE(TVdbDataType::GetStringType(dtWideString, true, 5, u"", 3)->GetNullable());
  EXPECT_TRUE(TVdbDataType::GetStringType(dtWideString, true, 5, u"", 4)->GetNullable());
  EXPECT_FALSE(TVdbDataType::GetDataType(dtAutoInc, true, 6)->GetNullable());
  EXPECT_TRUE(TVdbDataType::GetDataType(dtInteger, true, 3)->GetNullable());
}

TEST(TypeRegistry, InvalidParametersRaiseEngineErrors) {
  struct Case {
    int16_t code;
    int32_t maxLength;
    const char16_t* collation;
    int error;
    const char16_t* message;
  };
  // Lengths just past either bound fail with 189, and an unknown collation fails with 138 even for
  // a memo, whose length 0 is otherwise accepted.
  const Case cases[] = {
      {dtString, 0, u"", 189,
       u"String type has a length of 0, which is outside the allowed range of 1 to 32764"},
      {dtString, 32765, u"", 189,
       u"String type has a length of 32765, which is outside the allowed range of 1 to 32764"},
      {dtWideString, 16383, u"", 189,
       u"String type has a length of 16383, which is outside the allowed range of 1 to 16382"},
      {dtWideString, 10, u"Klingon_CI", 138, u"Collation \"Klingon_CI\" does not exist"},
      {dtMemo, 0, u"Hungarian_AS_CI", 138, u"Collation \"Hungarian_AS_CI\" does not exist"},
  };
  for (const Case& c : cases) {
    try {
      TVdbDataType::GetStringType(c.code, true, c.maxLength, c.collation, 6);
      // Any return, even nullptr, fails the row, since every row must throw.
      ADD_FAILURE() << "no error for " << c.maxLength;
    } catch (const EVdbEngine& e) {
      EXPECT_EQ(e.Code(), c.error);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(TypeRegistry, ThreadsRequestingTypesShareOneObjectEach) {
  constexpr int kThreads = 8;
  std::vector<std::vector<const TVdbDataType*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      for (int round = 0; round < 50; ++round) {
        // Fresh parameters per round, so that threads race to create the same types.
        const int32_t length = 100 + round;
        // A new ANSI string type with the German collation per round, which every thread requests
        // at the same length.
        seen[t].push_back(TVdbDataType::GetStringType(dtString, true, length, u"German", 6));
        for (const TVdbDataType* type : RequestMix()) seen[t].push_back(type);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Every thread must have received identical pointers in the same order, so each key was created
  // once.
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
}  // namespace vdb
