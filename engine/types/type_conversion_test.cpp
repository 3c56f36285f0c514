/*
 * Table-driven tests of the value conversions, super types, binary operators and unary operators
 * of the data types. Each case builds its types through the helpers below, parses the operands
 * from text with ConvertFromString, runs the operation and compares either the text from
 * ConvertToString or the message of the kx::Exception thrown. In the tables a null result field
 * means an error is expected. The tests also check that the type-level query (CanConvert,
 * GetSuperType, GetResultDataType) agrees with what the value-level operation does.
 */
#include <gtest/gtest.h>

#include "engine/types/date_time_type.h"
#include "engine/types/float_type.h"
#include "engine/types/null_type.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

// All test types come from the shared registry at level 6, so equal arguments give the same
// pointer, which SuperTypes relies on when it compares pointers.
const TVdbDataType* Type(int16_t code, bool nullable = true) {
  return TVdbDataType::GetDataType(code, nullable, 6);
}
// Builds a nullable string type, wide unless code says otherwise, with the given maximum length
// and collation name; a length outside the kind's range makes GetStringType raise an engine error
// instead.
const TVdbDataType* Text(int32_t length, std::u16string_view collation = u"",
                         int16_t code = dtWideString) {
  return TVdbDataType::GetStringType(code, true, length, collation, 6);
}

// Parses text through the type's own parser, so a malformed operand fails here rather than inside
// the conversion or calculation under test.
TVdbDataValue FromText(const TVdbDataType& type, std::u16string_view text) {
  TVdbDataValue value;
  type.ConvertFromString(value, text);
  return value;
}

TEST(TypeConversion, BetweenTypes) {
  struct Case {
    const TVdbDataType* from;
    const char16_t* text;
    const TVdbDataType* to;
    // Selects an explicit conversion (a cast); some pairs, such as wide text to Date, convert only
    // this way.
    bool explicitly;
    const char16_t* result;  // nullptr: error
    // Expected exception message; texts containing "->" name a type pair with no conversion at
    // all, the others a value the target cannot hold.
    const char16_t* error;
  };
  // Float to integer rounds halfway cases to even (2.5 to 2, 3.5 to 4, -2.5 to -2) and other
  // fractions to nearest (2.6 to 3), and any nonzero number becomes True. Wide text reaches Date
  // only when explicitly is set, and then "x" fails as an invalid date. Converting to an ANSI
  // string with no collation name turns Ő into O, while the Hungarian one keeps it.
  const Case cases[] = {
      {Type(dtFloat), u"2.5", Type(dtInteger), false, u"2", nullptr},  // halfway to even
      {Type(dtFloat), u"3.5", Type(dtInteger), false, u"4", nullptr},
      {Type(dtFloat), u"-2.5", Type(dtInteger), false, u"-2", nullptr},
      {Type(dtFloat), u"2.6", Type(dtSmallInt), false, u"3", nullptr},
      {Type(dtFloat), u"0.2", Type(dtBoolean), false, u"True", nullptr},
      {Type(dtInteger), u"-7", Type(dtBoolean), false, u"True", nullptr},
      {Type(dtLargeInt), u"42", Type(dtByte), false, u"42", nullptr},
      // Out of range is an error, never a wrapped number.
      {Type(dtInteger), u"70000", Type(dtSmallInt), false, nullptr,
       u"Value 70000 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {Type(dtInteger), u"256", Type(dtByte), false, nullptr,
       u"Value 256 of type Byte exceeds the allowed range from 0 to 255"},
      {Type(dtFloat), u"1E19", Type(dtLargeInt), false, nullptr,
       u"Value 1E19 of type BigInt exceeds the allowed range from -9223372036854775808 to "
       u"9223372036854775807"},
      {Type(dtSmallInt), u"42", Text(10), false, u"42", nullptr},
      {Type(dtFloat), u"0.5", Text(10, u"", dtString), false, u"0.5", nullptr},
      {Type(dtDate), u"31.12.2010", Text(5), false, u"31.12", nullptr},  // cut to MaxLength
      {Type(dtDate), u"31.12.2010", Type(dtDateTime), false, u"31.12.2010_00:00:00.000", nullptr},
      {Type(dtDateTime), u"31.12.2010_14:30", Type(dtDate), false, u"31.12.2010", nullptr},
      {Type(dtDateTime), u"31.12.2010_14:30", Type(dtTime), false, u"14:30:00.000", nullptr},
      {Type(dtTime), u"14:30", Type(dtDate), false, nullptr, u"Time->Date"},
      {Text(10), u"31.12.2010", Type(dtDate), false, nullptr, u"VARWCHAR(10)->Date"},
      {Text(10), u"31.12.2010", Type(dtDate), true, u"31.12.2010", nullptr},
      {Text(10), u"x", Type(dtDate), true, nullptr, u"\"x\" is not a valid date"},
      {Text(10), u"12", Type(dtInteger), true, u"12", nullptr},
      {Text(10), u"ab", Type(dtChar), false, nullptr, u"String too long"},
      {Type(dtGuid), u"{00000000-0000-0000-0000-000000000001}", Type(dtSmallInt), true, nullptr,
       u"Guid->SmallInt"},
      {Text(20, u"Hungarian", dtString), u"Őrölt bors", Text(20), false, u"Őrölt bors", nullptr},
      {Text(20), u"Őrölt bors", Text(20, u"Hungarian", dtString), false, u"Őrölt bors", nullptr},
      {Text(20), u"Őrölt bors", Text(20, u"", dtString), false, u"Orölt bors", nullptr},
  };
  for (const Case& c : cases) {
    // The trace names source type, text and target, so a failing row can be found in the table.
    SCOPED_TRACE(kx::ToUtf8(c.from->GetSqlName()) + " " + kx::ToUtf8(c.text) + " -> " +
                 kx::ToUtf8(c.to->GetSqlName()));
    const TVdbDataValue from = FromText(*c.from, c.text);
    TVdbDataValue to;
    // CanConvert must be true for every successful row and for value errors such as range, invalid
    // date or "String too long", and false only for rows whose error reads "From->To".
    EXPECT_EQ(TVdbDataType::CanConvert(*c.from, *c.to, c.explicitly),
              c.result != nullptr ||
                  std::u16string_view(c.error).find(u"->") == std::u16string_view::npos);
    try {
      TVdbDataType::Convert(from, to, *c.from, *c.to, c.explicitly);
      // Reaching here on a row that expects an error fails it, since the conversion should have
      // thrown.
      ASSERT_NE(c.result, nullptr);
      EXPECT_EQ(c.to->ConvertToString(to), c.result);
    } catch (const kx::Exception& e) {
      ASSERT_NE(c.error, nullptr) << kx::ToUtf8(e.Message());
      EXPECT_EQ(e.Message(), c.error);
      // A failed conversion must leave the target empty rather than partly written.
      EXPECT_TRUE(TVdbDataType::IsEmpty(to));
    }
  }
  // Null converts to null, or to the default of a type that is not nullable.
  TVdbDataValue null;
  TVdbDataValue to;
  // A default-constructed value converted from the null type into a nullable SmallInt must come
  // out null.
  TVdbDataType::Convert(null, to, *TVdbDataType::GetNullType(6), *Type(dtSmallInt), false);
  EXPECT_TRUE(Type(dtSmallInt)->IsNull(to));
  // The same target is reused; converting null into a Date that is not nullable stores that type's
  // default, which renders as 01.01.0001.
  TVdbDataType::Convert(null, to, *Type(dtDate), *Type(dtDate, false), false);
  EXPECT_EQ(Type(dtDate, false)->ConvertToString(to), u"01.01.0001");
}

TEST(TypeConversion, SuperTypes) {
  struct Case {
    const TVdbDataType* a;
    const TVdbDataType* b;
    // nullptr means the pair has no common type.
    const TVdbDataType* expected;
  };
  // The super type is nullable when either side is, so Byte with non-null SmallInt gives nullable
  // SmallInt, while two non-null types stay non-null. Strings take the longer length and the wide
  // kind, two strings of 16000 and 20000 characters end as a wide memo, and Integer with Date or
  // Guid with text have none.
  const Case cases[] = {
      {Type(dtByte), Type(dtSmallInt, false), Type(dtSmallInt)},
      {Type(dtBoolean, false), Type(dtByte, false), Type(dtByte, false)},
      {Type(dtSmallInt), Type(dtLargeInt), Type(dtLargeInt)},
      {Type(dtAutoInc, false), Type(dtInteger, false), Type(dtInteger, false)},
      {Type(dtInteger), Type(dtFloat), Type(dtFloat)},
      {Type(dtDate), Type(dtDateTime), Type(dtDateTime)},
      {TVdbDataType::GetDateTimeType(dtTime, false, 2, 6), Type(dtTime, false),
       Type(dtTime, false)},
      {Text(10, u"", dtString), Text(30), Text(30)},
      {Text(10), Type(dtChar), Text(10)},
      {Text(16000), Text(20000, u"", dtString), Type(dtWideMemo)},
      {Type(dtInteger, false), TVdbDataType::GetNullType(6), Type(dtInteger)},
      {Type(dtInteger), Type(dtDate), nullptr},
      {Type(dtGuid), Text(10), nullptr},
      {Type(dtGuid, false), Type(dtGuid), Type(dtGuid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.a->GetSqlName()) + " + " + kx::ToUtf8(c.b->GetSqlName()));
    EXPECT_EQ(TVdbDataType::GetSuperType(*c.a, *c.b), c.expected);
    // Both argument orders are checked, so GetSuperType must be symmetric.
    EXPECT_EQ(TVdbDataType::GetSuperType(*c.b, *c.a), c.expected);
  }
}

TEST(TypeConversion, Calculations) {
  struct Case {
    TVdbDataBinaryOperator op;
    const TVdbDataType* a;
    const char16_t* textA;
    const TVdbDataType* b;
    const char16_t* textB;
    const TVdbDataType* resultType;  // nullptr: no result type
    const char16_t* result;          // nullptr: error
    const char16_t* error;
  };
  // SmallInt plus SmallInt yields Integer, so 30000 + 30000 fits; dboDivide on integers gives
  // Float 3.5, whereas dboDiv and dboMod truncate toward zero (-7 div 2 is -3, remainder -1). Date
  // plus an integer adds days across the 2024 leap day, date minus date counts days, and DateTimes
  // 36 hours apart differ by Float 1.5. Concatenation adds lengths, a Char counting one, and is
  // wide if either side is.
  const Case cases[] = {
      {dboPlus, Type(dtSmallInt), u"30000", Type(dtSmallInt), u"30000", Type(dtInteger), u"60000",
       nullptr},
      {dboMinus, Type(dtInteger), u"5", Type(dtLargeInt), u"7", Type(dtLargeInt), u"-2", nullptr},
      {dboMultiply, Type(dtInteger), u"3", Type(dtFloat), u"0.5", Type(dtFloat), u"1.5", nullptr},
      {dboDivide, Type(dtInteger), u"7", Type(dtInteger), u"2", Type(dtFloat), u"3.5", nullptr},
      {dboDiv, Type(dtInteger), u"-7", Type(dtInteger), u"2", Type(dtInteger), u"-3", nullptr},
      {dboMod, Type(dtInteger), u"-7", Type(dtInteger), u"2", Type(dtInteger), u"-1", nullptr},
      {dboDiv, Type(dtInteger), u"1", Type(dtInteger), u"0", Type(dtInteger), nullptr,
       u"Division by zero"},
      {dboMod, Type(dtFloat), u"1", Type(dtInteger), u"0", nullptr, nullptr, nullptr},
      {dboAnd, Type(dtBoolean), u"True", Type(dtBoolean), u"False", Type(dtBoolean), u"False",
       nullptr},
      {dboOr, Type(dtInteger), u"12", Type(dtInteger), u"3", Type(dtInteger), u"15", nullptr},
      {dboMultiply, Type(dtInteger), u"2000000000", Type(dtInteger), u"2", Type(dtInteger), nullptr,
       u"Value 4000000000 of type Integer exceeds the allowed range from -2147483648 to "
       u"2147483647"},
      {dboPlus, Type(dtLargeInt), u"9223372036854775807", Type(dtInteger), u"1", Type(dtLargeInt),
       nullptr,
       u"Value 9.22337203685478E18 of type BigInt exceeds the allowed range from "
       u"-9223372036854775808 to 9223372036854775807"},
      {dboPlus, Type(dtInteger), u"", Type(dtInteger), u"1", Type(dtInteger), u"", nullptr},
      {dboPlus, Type(dtDate), u"28.02.2024", Type(dtInteger), u"2", Type(dtDate), u"01.03.2024",
       nullptr},
      {dboPlus, Type(dtInteger), u"1", Type(dtDate), u"31.12.2023", Type(dtDate), u"01.01.2024",
       nullptr},
      {dboMinus, Type(dtDate), u"01.03.2024", Type(dtDate), u"28.02.2024", Type(dtInteger), u"2",
       nullptr},
      {dboMinus, Type(dtInteger), u"1", Type(dtDate), u"31.12.2023", nullptr, nullptr, nullptr},
      {dboMinus, Type(dtDate), u"01.01.0001", Type(dtInteger), u"1", Type(dtDate), nullptr,
       u"Value 0 of type Date exceeds the allowed range from 01.01.0001 to 31.12.9999"},
      {dboMinus, Type(dtDateTime), u"02.01.2024_18:00", Type(dtDateTime), u"01.01.2024_06:00",
       Type(dtFloat), u"1.5", nullptr},
      {dboPlus, Text(5, u"", dtString), u"Sült ", Text(6), u"csirke", Text(11), u"Sült csirke",
       nullptr},
      {dboPlus, Text(5, u"", dtString), u"Bors", Type(dtChar), u"!", Text(6, u"", dtString),
       u"Bors!", nullptr},
      {dboPlus, Type(dtChar), u"[", Text(5), u"só]", Text(6), u"[só]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.textA) + " op " + kx::ToUtf8(c.textB));
    // The result type is checked first; rows expecting nullptr stop here, such as Float mod
    // Integer or Integer minus Date, which have no operator.
    EXPECT_EQ(TVdbDataType::GetResultDataType(c.op, *c.a, *c.b), c.resultType);
    if (c.resultType == nullptr) continue;
    // The Integer row with empty text expects the sum to render as empty text too.
    const TVdbDataValue a = FromText(*c.a, c.textA);
    const TVdbDataValue b = FromText(*c.b, c.textB);
    TVdbDataValue result;
    try {
      // Calculate takes both operand types and the result type; in the BigInt overflow row the
      // message shows the out-of-range sum in floating-point notation.
      TVdbDataType::Calculate(c.op, a, b, result, *c.a, *c.b, *c.resultType);
      ASSERT_NE(c.result, nullptr);
      EXPECT_EQ(c.resultType->ConvertToString(result), c.result);
    } catch (const kx::Exception& e) {
      ASSERT_NE(c.error, nullptr) << kx::ToUtf8(e.Message());
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST(TypeConversion, UnaryOperators) {
  struct Case {
    TVdbDataUnaryOperator op;
    const TVdbDataType* type;
    const char16_t* text;
    const char16_t* result;  // nullptr: no result type
  };
  // Negating SmallInt -32768 gives 32768, so the unary result type is wider than the operand;
  // duoNot is bitwise on a Byte (5 becomes 250) and logical on Boolean. Case mapping follows the
  // type's collation, including Hungarian ő to Ő.
  const Case cases[] = {
      {duoMinus, Type(dtSmallInt), u"-32768", u"32768"},
      {duoMinus, Type(dtFloat), u"1.5", u"-1.5"},
      {duoNot, Type(dtBoolean), u"False", u"True"},
      {duoNot, Type(dtByte), u"5", u"250"},
      {duoInc, Type(dtInteger), u"41", u"42"},
      {duoMinus, Type(dtBoolean), u"True", nullptr},
      {duoStringUpper, Text(20, u"Hungarian"), u"őszibarack", u"ŐSZIBARACK"},
      {duoStringLower, Text(20, u"", dtString), u"SÓ ÉS BORS", u"só és bors"},
      {duoStringUpper, Type(dtInteger), u"1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.text));
    // Here GetResultDataType is a member taking only the operator, and its null-ness must match
    // whether the row expects a result.
    const TVdbDataType* resultType = c.type->GetResultDataType(c.op);
    ASSERT_EQ(resultType != nullptr, c.result != nullptr);
    if (resultType == nullptr) continue;
    TVdbDataValue result;
    // The result is written as resultType, which may differ from the operand's type.
    c.type->CalculateWith(c.op, FromText(*c.type, c.text), result, *resultType);
    EXPECT_EQ(resultType->ConvertToString(result), c.result);
  }
}

}  // namespace
}  // namespace vdb
