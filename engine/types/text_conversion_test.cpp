/*
 * Checks text conversion both ways for dates, times, time stamps, integers, booleans, floats,
 * Char, GUIDs and enumerations. Each type parses a case's text with ConvertFromString and prints
 * it back with ConvertToString. Accepted cases compare the printed text. Rejected cases compare
 * the exact error message and check what is left in the target value. Float, enumeration and
 * empty-text cases also cover a custom decimal separator, conversion from an integer value, and
 * the nullable and non-nullable behaviour of empty input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/types/date_time_text.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

// Nullable by default and always at level 6, so every case sees the same kind of type unless it
// asks for a non-nullable one.
const TVdbDataType* Type(int16_t code, bool nullable = true) {
  return TVdbDataType::GetDataType(code, nullable, 6);
}

// Leap years follow the century rule (2000 valid, 1900 not). Two-digit years below 30 land in 20xx
// and others in 19xx. The slash form reads month first. A year of 0000 or five digits, trailing
// text, or a trailing space is rejected.
TEST(TextConversion, Dates) {
  struct Case {
    const char16_t* text;
    const char16_t* result;  // nullptr: rejected
  };
  const Case cases[] = {
      {u"29.02.2000", u"29.02.2000"},
      {u"29.02.1900", nullptr},
      {u"29.02.2024", u"29.02.2024"},
      {u"1.2.29", u"01.02.2029"},
      {u"1.2.30", u"01.02.1930"},
      {u"1.2.0029", u"01.02.0029"},
      {u"2/1/2020", u"01.02.2020"},
      {u"2020-02-01", u"01.02.2020"},
      {u"31.04.2020", nullptr},
      {u"31.05.2020", u"31.05.2020"},
      {u"0.1.2020", nullptr},
      {u"1.13.2020", nullptr},
      {u"1.1.10000", nullptr},
      {u"1.1.2020x", nullptr},
      {u"1.1.2020 ", nullptr},
      {u"1.1", nullptr},
      {u"2020", nullptr},
      {u"1.1.0000", nullptr},
  };
  const TVdbDataType* date = Type(dtDate);
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.text));
    TVdbDataValue value;
    // A known starting date lets a rejected text be shown to leave the value unchanged.
    date->SetDate(value, VdbPackDate(1999, 9, 9));
    if (c.result != nullptr) {
      date->ConvertFromString(value, c.text);
      EXPECT_EQ(date->ConvertToString(value), c.result);
      continue;
    }
    // A rejected text must throw EVdbConvertError; reaching ADD_FAILURE means the text was
    // accepted.
    try {
      date->ConvertFromString(value, c.text);
      ADD_FAILURE();
    } catch (const EVdbConvertError& e) {
      EXPECT_EQ(e.Message(), u"\"" + std::u16string(c.text) + u"\" is not a valid date");
    }
    EXPECT_EQ(date->ConvertToString(value), u"09.09.1999");  // untouched
  }
}

TEST(TextConversion, TimesAndTimeStamps) {
  struct Case {
    int16_t code;
    int16_t precision;
    const char16_t* text;
    const char16_t* result;  // nullptr: rejected
  };
  // Precision 1 prints hours only, 2 adds minutes, 3 seconds and 4 milliseconds. Digits after "."
  // are a millisecond count, so ".5" gives 005. AM/PM needs a space and an hour from 1 to 12, and
  // "12:00 AM" is midnight. 24:00 is allowed only with zero minutes and seconds. A time stamp with
  // no date part gets 01.01.0001.
  const Case cases[] = {
      {dtTime, 4, u"7", u"07:00:00.000"},
      {dtTime, 4, u"12:30:15.5", u"12:30:15.005"},  // digits after "." are milliseconds
      {dtTime, 4, u"12:30:15.500", u"12:30:15.500"},
      {dtTime, 4, u"24:00", u"24:00:00.000"},
      {dtTime, 4, u"24:00:01", nullptr},
      {dtTime, 4, u"23:60", nullptr},
      {dtTime, 4, u"12:00 AM", u"00:00:00.000"},
      {dtTime, 4, u"12:30 pm", u"12:30:00.000"},
      {dtTime, 4, u"1:05:09 PM", u"13:05:09.000"},
      {dtTime, 4, u"13:00 PM", nullptr},
      {dtTime, 4, u"0:00 AM", nullptr},
      {dtTime, 4, u"12:00 XM", nullptr},
      {dtTime, 4, u"12:00AM", nullptr},
      {dtTime, 4, u"12:", nullptr},
      {dtTime, 4, u"1.5", nullptr},
      {dtTime, 1, u"13:45", u"13"},
      {dtTime, 2, u"13:45:59", u"13:45"},
      {dtTime, 3, u"13:45:59.999", u"13:45:59"},
      {dtDateTime, 4, u"31.12.2010_14:30", u"31.12.2010_14:30:00.000"},
      {dtDateTime, 4, u"31.12.2010 2:30 PM", u"31.12.2010_14:30:00.000"},
      {dtDateTime, 4, u"14:30", u"01.01.0001_14:30:00.000"},
      {dtDateTime, 4, u"31.12.2010", u"31.12.2010_00:00:00.000"},
      {dtDateTime, 4, u"31.12.2010_25:00", nullptr},
      {dtDateTime, 4, u"31.13.2010_10:00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.text));
    // Each case builds its own nullable level-6 type from its code and precision.
    const TVdbDataType* type = TVdbDataType::GetDateTimeType(c.code, true, c.precision, 6);
    TVdbDataValue value;
    if (c.result != nullptr) {
      type->ConvertFromString(value, c.text);
      EXPECT_EQ(type->ConvertToString(value), c.result);
      continue;
    }
    try {
      type->ConvertFromString(value, c.text);
      ADD_FAILURE();
    } catch (const EVdbConvertError& e) {
      const std::u16string what = c.code == dtTime ? u"time" : u"time stamp";
      EXPECT_EQ(e.Message(), u"\"" + std::u16string(c.text) + u"\" is not a valid " + what);
    }
    // A failed parse must leave the fresh value empty rather than partly filled.
    EXPECT_TRUE(TVdbDataType::IsEmpty(value));
  }
}

// One loop covers both outcomes: an accepted parse needs a result and a thrown error needs an
// expected message.
TEST(TextConversion, NumbersBooleansAndFloats) {
  struct Case {
    const TVdbDataType* type;
    const char16_t* text;
    const char16_t* result;  // the text read back; nullptr with error set
    const char16_t* error;
  };
  const TVdbDataType* real = Type(dtFloat);
  // Floats print up to 15 significant digits. The 16-digit input therefore turns into exponent
  // form, rounded to 1.23456789012346E15. Very small values also switch to exponent form: 0.00001
  // stays, 0.0000015 becomes 1.5E-6. With the default format a comma, an overflow, "nan" or a
  // missing mantissa is rejected.
  const Case cases[] = {
      {Type(dtInteger), u" -42 ", u"-42", nullptr},
      {Type(dtLargeInt), u"9223372036854775807", u"9223372036854775807", nullptr},
      {Type(dtSmallInt), u"70000", nullptr,
       u"Value 70000 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {Type(dtLargeInt), u"99999999999999999999", nullptr,
       u"Value 99999999999999999999 of type BigInt exceeds the allowed range from "
       u"-9223372036854775808 to 9223372036854775807"},
      {Type(dtInteger), u"4x", nullptr, u"\"4x\" is not a valid integer value"},
      {Type(dtBoolean), u"true", u"True", nullptr},
      {Type(dtBoolean), u"FALSE", u"False", nullptr},
      {Type(dtBoolean), u"Igen", nullptr,
       u"Value Igen of type Boolean exceeds the allowed range from 0 to 1"},
      {real, u"3.14", u"3.14", nullptr},
      {real, u"-2.5e3", u"-2500", nullptr},
      {real, u"1E20", u"1E20", nullptr},
      {real, u"123456789012345", u"123456789012345", nullptr},
      {real, u"1234567890123456", u"1.23456789012346E15", nullptr},
      {real, u"0.00001", u"0.00001", nullptr},
      {real, u"0.0000015", u"1.5E-6", nullptr},
      {real, u".5", u"0.5", nullptr},
      {real, u"0.1", u"0.1", nullptr},
      {real, u"1,5", nullptr, u"Invalid double: \"1,5\""},
      {real, u"1e999", nullptr, u"Invalid double: \"1e999\""},
      {real, u"nan", nullptr, u"Invalid double: \"nan\""},
      {real, u"1.", u"1", nullptr},
      {real, u"e5", nullptr, u"Invalid double: \"e5\""},
      {Type(dtChar), u"ő", u"o", nullptr},  // the engine's code page has no ő
      {Type(dtChar), u"ab", nullptr, u"String too long"},
      {Type(dtGuid), u"{0A1b2C3d-4E5f-6071-8293-A4B5C6D7E8F9}",
       u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", nullptr},
      {Type(dtGuid), u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", nullptr,
       u"\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\" is not a valid GUID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.text));
    TVdbDataValue value;
    try {
      c.type->ConvertFromString(value, c.text);
      // A case meant to fail that parses without error stops here.
      ASSERT_NE(c.result, nullptr);
      EXPECT_EQ(c.type->ConvertToString(value), c.result);
    } catch (const kx::Exception& e) {
      ASSERT_NE(c.error, nullptr) << kx::ToUtf8(e.Message());
      EXPECT_EQ(e.Message(), c.error);
      EXPECT_TRUE(TVdbDataType::IsEmpty(value));
    }
  }
  // The session's decimal separator.
  const TVdbFormatSettings comma{u','};
  TVdbDataValue value;
  real->ConvertFromString(value, u"1,5", comma);
  EXPECT_EQ(real->ConvertToString(value, comma), u"1,5");
  EXPECT_EQ(real->ConvertToString(value), u"1.5");
}

// Enumeration values count from 1 in name order, so "Index" is 3. FindEnumValue ignores case, so
// "blob" finds 4.
TEST(TextConversion, EnumerationsAndEmptyText) {
  const std::u16string names[] = {u"Meta", u"Table", u"Index", u"Blob"};
  const TVdbEnumType* objects =
      TVdbDataType::GetEnumType(true, false, std::span<const std::u16string>(names), 6);
  TVdbDataValue value;
  objects->ConvertFromString(value, u"Index");
  EXPECT_EQ(objects->GetInteger(value), 3);
  EXPECT_EQ(objects->ConvertToString(value), u"Index");
  EXPECT_EQ(objects->FindEnumValue(u"blob"), 4);
  EXPECT_EQ(objects->FindEnumName(2), u"Table");
  EXPECT_FALSE(objects->HasEnumName(u"View"));
  try {
    objects->ConvertFromString(value, u"View");
    ADD_FAILURE();
  } catch (const EVdbConvertError& e) {
    EXPECT_EQ(e.Message(), u"\"View\" is not a valid enumeration value for <enumeration>.");
  }
  TVdbDataValue number;
  Type(dtInteger)->SetInteger(number, 9);
  try {
    // Integer 9 lies outside 1..4. It fails with the same message as text input and leaves the
    // target as it was.
    TVdbDataType::Convert(number, value, *Type(dtInteger), *objects, false);
    ADD_FAILURE();
  } catch (const EVdbConvertError& e) {
    EXPECT_EQ(e.Message(), u"\"9\" is not a valid enumeration value for <enumeration>.");
  }
  EXPECT_EQ(objects->ConvertToString(value), u"Index");  // untouched
  // CalcEnumNames quotes each name and joins the names with the separator. CalcDefaultEnumNames
  // numbers generated names from Enum1 to EnumN.
  EXPECT_EQ(TVdbEnumType::CalcEnumNames(names, u',', u'"'),
            u"\"Meta\",\"Table\",\"Index\",\"Blob\"");
  EXPECT_EQ(TVdbEnumType::CalcDefaultEnumNames(3, u';', 0), u"Enum1;Enum2;Enum3");

  // An empty text is null, or the default when the type is not nullable.
  for (const TVdbDataType* type : {Type(dtInteger), Type(dtDate), Type(dtFloat), Type(dtGuid),
                                   static_cast<const TVdbDataType*>(objects)}) {
    TVdbDataValue v;
    type->ConvertFromString(v, u"");
    EXPECT_TRUE(type->IsNull(v)) << kx::ToUtf8(type->GetSqlName());
    const TVdbDataType* required = type->GetNullableType(false);
    required->ConvertFromString(v, u"");
    TVdbDataValue expected;
    required->GetDefault(expected);
    EXPECT_EQ(required->CompareTo(v, expected, *required, 0), vcrEqual)
        << kx::ToUtf8(type->GetSqlName());
  }
}

}  // namespace
}  // namespace vdb
