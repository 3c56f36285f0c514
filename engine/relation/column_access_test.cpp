/*
 * Checks TVdbColumnAccess against one table that holds a column of each kind, built per test by
 * MakeColumns at level 6, with a zero-filled record buffer of the table's record size. The enum
 * gives each column its 1-based number in the order the requests are added. Tests cover typed
 * round trips and null isolation, defaults of columns without null, truncation, code-page storage,
 * the text-entry rules, typed conversions, and the error codes with every record byte unchanged.
 * The RoundTrip and ErrorOf helpers let each table of cases run through one loop.
 */
#include "engine/relation/column_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/definitions/column_validation.h"
#include "engine/definitions/definition_errors.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/types/date_time_text.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Column numbers of the table below.
enum : int {
  // The values must follow the order of the requests array in MakeColumns, since each Add takes
  // the next number. kColumnCount equals the last one, so kColumnCount + 1 (23) is the first
  // missing number.
  kChar = 1,
  kText,
  kWide,
  kSmallInt,
  kByte,
  kBoolean,
  kInteger,
  kBigInt,
  kFloat,
  kDate,
  kTime,
  kStamp,
  kEnum,
  kGuid,
  kLink,
  kId,
  kMemo,
  kBlob,
  kWideMemo,
  kFixedSmallInt,  // not nullable
  kFixedDate,      // not nullable
  kFixedText,      // not nullable
  kColumnCount = kFixedText,
};

// Adds coNullable; the ID column and the last three columns are left without it so that undefined
// stores their default.
TVdbColumnRequest Nullable(TVdbColumnRequest request) {
  request.Options |= coNullable;
  return request;
}

// One column of every kind at level 6, text columns with the Hungarian collation
// (code page 1250).
TVdbColumnDefs MakeColumns() {
  // Length 12 is the length TextIsCutToTheColumnsLength expects text to be cut to.
  TVdbColumnRequest hungarian = StringColumn(u"S", 12);
  hungarian.CollationName = u"Hungarian";
  TVdbColumnRequest wide = StringColumn(u"W", 12, dtWideString);
  wide.CollationName = u"Hungarian";
  TVdbColumnRequest time = Column(u"T", dtTime);
  time.Precision = 4;
  TVdbColumnRequest enumeration = Column(u"E", dtEnum);
  // Three names: stored code 2 reads back as the second name, 3 is a valid item, and 9 has none.
  enumeration.EnumNames = {u"Leves", u"Főétel", u"Desszert"};
  TVdbColumnRequest link = Column(u"L", dtLink);
  link.LinkedTable = u"Recept";
  const TVdbColumnRequest requests[] = {
      Nullable(Column(u"CH", dtChar)),
      Nullable(hungarian),
      Nullable(wide),
      Nullable(Column(u"SI", dtSmallInt)),
      Nullable(Column(u"BY", dtByte)),
      Nullable(Column(u"BO", dtBoolean)),
      Nullable(Column(u"I", dtInteger)),
      Nullable(Column(u"BI", dtLargeInt)),
      Nullable(Column(u"F", dtFloat)),
      Nullable(Column(u"D", dtDate)),
      Nullable(time),
      Nullable(Column(u"TS", dtDateTime)),
      Nullable(enumeration),
      Nullable(Column(u"G", dtGuid)),
      Nullable(link),
      Column(u"ID", dtAutoInc),
      Nullable(Column(u"M", dtMemo)),
      Nullable(Column(u"BL", dtBlob)),
      Nullable(Column(u"WM", dtWideMemo)),
      Column(u"NSI", dtSmallInt),
      Column(u"ND", dtDate),
      StringColumn(u"NS", 12),
  };
  TVdbColumnDefs columns(6);
  TVdbLastError errors;
  for (const TVdbColumnRequest& request : requests) {
    std::unique_ptr<TVdbColumnDef> column;
    // EXPECT rather than ASSERT, so a failing request is reported with the engine's message while
    // the loop goes on.
    EXPECT_EQ(VdbCreateColumn(columns, request, errors, column), 0) << kx::ToUtf8(errors.Message());
    columns.Add(std::move(column));
  }
  return columns;
}

class ColumnAccess : public ::testing::Test {
 protected:
  // Members initialize in declaration order: FAccess borrows FColumns and FRecord is sized from
  // it, so FColumns must stay declared first.
  const TVdbColumnDefs FColumns = MakeColumns();
  const TVdbColumnAccess FAccess{FColumns};
  std::vector<uint8_t> FRecord =
      std::vector<uint8_t>(static_cast<size_t>(FColumns.GetRecordSize()), 0);
  uint8_t* Record() { return FRecord.data(); }

  // Ignores the getter's answer: a null column gives an empty text because Get resets the
  // out-parameter.
  std::u16string Text(int columnNo) {
    std::u16string text;
    FAccess.GetAsStringW(Record(), columnNo, text);
    return text;
  }
};

// Raises the engine error of op and answers its code and message.
template <typename Op>
std::pair<int, std::u16string> ErrorOf(Op op) {
  try {
    op();
  } catch (const EVdbEngine& e) {
    return {e.Code(), e.Message()};
  }
  // Reached only when op returns normally; the failure is recorded and {0, empty} answered.
  // Exceptions other than EVdbEngine propagate out of the loop.
  ADD_FAILURE() << "no engine error";
  return {0, u""};
}

const TVdbGuid kGuidValue{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

// A typed setter and getter of one column with the value they exchange.
struct RoundTrip {
  int columnNo;
  std::function<void(uint8_t*, bool undefined)> set;
  // Reads the column and checks what the getter gives; answers whether it was not null.
  std::function<bool(const uint8_t*)> get;
};

// T comes from the getter alone, because type_identity_t keeps value out of deduction. A literal
// such as int16_t{-1234} therefore matches the getter's out type, while In may differ, as
// std::string_view does for SetAnsiString. Both lambdas hold the accessor by reference, so it must
// outlive the cases, and hold value by copy.
template <typename T, typename In>
RoundTrip Of(const TVdbColumnAccess& a, int columnNo,
             void (TVdbColumnAccess::*set)(uint8_t*, int, In, bool) const,
             bool (TVdbColumnAccess::*get)(const uint8_t*, int, T&) const,
             std::type_identity_t<T> value) {
  return {columnNo,
          [&a, columnNo, set, value](uint8_t* r, bool u) { (a.*set)(r, columnNo, value, u); },
          [&a, columnNo, get, value](const uint8_t* r) {
            // read starts at value, so a getter that left its out-parameter untouched on null
            // would fail the T{} comparison.
            T read = value;
            const bool assigned = (a.*get)(r, columnNo, read);
            EXPECT_EQ(read, assigned ? value : T{});
            return assigned;
          }};
}

// Every column is set before any is read, then each is cleared in turn while every later column
// must still read its value, so overlapping positions or a clear that writes past its column show
// up. The BigInt value 9007199254740993 is 2^53 + 1, which a double cannot hold, so a path through
// floating point would change it. The Integer value is the lowest int32.
TEST_F(ColumnAccess, EveryKindOfColumnKeepsItsValueAndItsNullApartFromTheOthers) {
  using A = TVdbColumnAccess;
  const A& a = FAccess;
  const std::vector<RoundTrip> cases = {
      Of(a, kChar, &A::SetAnsiString, &A::GetAnsiString, std::string("x")),
      Of(a, kText, &A::SetWideString, &A::GetWideString, std::u16string(u"tűz")),
      Of(a, kWide, &A::SetWideString, &A::GetWideString, std::u16string(u"ő")),
      Of(a, kSmallInt, &A::SetInt16, &A::GetInt16, int16_t{-1234}),
      Of(a, kByte, &A::SetUInt8, &A::GetUInt8, uint8_t{200}),
      Of(a, kBoolean, &A::SetBoolean, &A::GetBoolean, true),
      Of(a, kInteger, &A::SetInt32, &A::GetInt32, int32_t{-2147483647 - 1}),
      Of(a, kBigInt, &A::SetInt64, &A::GetInt64, int64_t{9007199254740993}),
      Of(a, kFloat, &A::SetDouble, &A::GetDouble, -0.125),
      Of(a, kDate, &A::SetTimeStamp, &A::GetTimeStamp, TVdbTimeStamp{VdbPackDate(2024, 2, 29), 0}),
      Of(a, kTime, &A::SetTicks, &A::GetTicks, int64_t{12345678 * kVdbTicksPerMillisecond}),
      Of(a, kStamp, &A::SetTimeStamp, &A::GetTimeStamp, TVdbTimeStamp{kVdbMaxDate, 1}),
      Of(a, kEnum, &A::SetUInt8, &A::GetUInt8, uint8_t{3}),
      Of(a, kGuid, &A::SetGuid, &A::GetGuid, kGuidValue),
      Of(a, kLink, &A::SetLink, &A::GetLink, int32_t{77}),
      Of(a, kMemo, &A::SetBlockIdx, &A::GetBlockIdx, int32_t{5}),
      Of(a, kBlob, &A::SetBlockIdx, &A::GetBlockIdx, int32_t{6}),
      Of(a, kWideMemo, &A::SetBlockIdx, &A::GetBlockIdx, int32_t{7}),
  };
  // Set the columns in order with undefined false, each writing only its own bytes.
  for (const RoundTrip& c : cases) c.set(Record(), false);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "column " << cases[i].columnNo);
    EXPECT_TRUE(cases[i].get(Record()));
  }
  // Clearing one column at a time leaves every later one as it was.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "column " << cases[i].columnNo);
    cases[i].set(Record(), true);
    EXPECT_FALSE(cases[i].get(Record()));
    for (size_t j = i + 1; j < cases.size(); ++j) EXPECT_TRUE(cases[j].get(Record()));
  }
}

// A RecordId cleared with undefined reads 0 and still answers true. Columns without null take 0,
// the date 01.01.0001 and the empty text, each also answering true.
TEST_F(ColumnAccess, RecordIdsAndColumnsWithoutNullTakeTheirDefaultWhenUndefined) {
  FAccess.SetRecordId(Record(), kId, 41);
  int32_t id = 0;
  EXPECT_TRUE(FAccess.GetRecordId(Record(), kId, id));
  EXPECT_EQ(id, 41);
  FAccess.SetRecordId(Record(), kId, 41, true);
  EXPECT_TRUE(FAccess.GetRecordId(Record(), kId, id));
  EXPECT_EQ(id, 0);

  FAccess.SetInt16(Record(), kFixedSmallInt, 5, true);
  int16_t number = 9;
  EXPECT_TRUE(FAccess.GetInt16(Record(), kFixedSmallInt, number));
  EXPECT_EQ(number, 0);
  FAccess.SetTimeStamp(Record(), kFixedDate, {}, true);
  // The date default is checked through its text form rather than a TVdbTimeStamp comparison.
  EXPECT_EQ(Text(kFixedDate), u"01.01.0001");
  FAccess.SetWideString(Record(), kFixedText, u"x", true);
  std::u16string text = u"?";
  EXPECT_TRUE(FAccess.GetWideString(Record(), kFixedText, text));
  EXPECT_EQ(text, u"");
}

// Columns of length 12 keep the first 12 characters, counted as characters rather than bytes:
// "árvíztűrő tü" for both the 8-bit and the wide column. Char keeps only "x" of "xyz".
TEST_F(ColumnAccess, TextIsCutToTheColumnsLength) {
  FAccess.SetAsStringW(Record(), kText, u"árvíztűrő tükörfúrógép");
  FAccess.SetAsStringW(Record(), kWide, u"árvíztűrő tükörfúrógép");
  FAccess.SetAsStringA(Record(), kChar, "xyz");
  FAccess.SetAnsiString(Record(), kFixedText, "0123456789abcdef");
  EXPECT_EQ(Text(kText), u"árvíztűrő tü");
  EXPECT_EQ(Text(kWide), u"árvíztűrő tü");
  EXPECT_EQ(Text(kChar), u"x");
  EXPECT_EQ(Text(kFixedText), u"0123456789ab");
}

TEST_F(ColumnAccess, HungarianTextIsStoredInTheColumnsCodePage) {
  // á é ő ű in Windows-1250.
  const std::string bytes = "\xE1\xE9\xF5\xFB";
  FAccess.SetAsStringW(Record(), kText, u"áéőű");
  // At is zero-based, hence kText - 1, while the accessors take 1-based numbers.
  const uint8_t* column = Record() + FColumns.At(kText - 1).GetPosition();
  // Six bytes are compared: two leading bytes of the stored form, then the four text bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(column), 6), "\x01\x04" + bytes);
  std::string ansi;
  EXPECT_TRUE(FAccess.GetAsStringA(Record(), kText, ansi));
  EXPECT_EQ(ansi, bytes);

  // 8-bit text in the code page reaches a wide column as the same letters.
  FAccess.SetAsStringA(Record(), kWide, bytes);
  EXPECT_EQ(Text(kWide), u"áéőű");
  // The two remaining bytes overwrite the longer text, which then reads as just "őű".
  FAccess.SetAsStringA(Record(), kText, bytes.substr(2));
  EXPECT_EQ(Text(kText), u"őű");
}

// Each text goes in through SetAsStringW and is compared by its text form. Then the column is
// emptied and the same text goes in through SetAsStringA as UTF-8, which matches the 8-bit form
// only because the texts are ASCII.
TEST_F(ColumnAccess, TextIntoColumns) {
  struct Case {
    int columnNo;
    const char16_t* text;
    const char16_t* stored;  // the column's text form afterwards
  };
  // Worked values: "2.5" and "-2.5" round to the even 2 and -2, while "3.5" rounds to 4. "254.7"
  // rounds to 255, the Byte maximum. "1e12" is clamped to 2147483647 before rounding. "12:00" is
  // not later than noon and keeps 01.02.2020, while one millisecond later gives 02.02.2020.
  const Case cases[] = {
      // Integers: read as a number, rounded halfway to even, limited to 32 bits.
      {kSmallInt, u"2.5", u"2"},
      {kSmallInt, u"3.5", u"4"},
      {kSmallInt, u"-2.5", u"-2"},
      {kByte, u"254.7", u"255"},
      {kInteger, u"1e12", u"2147483647"},
      {kInteger, u"-1e12", u"-2147483647"},
      {kLink, u"12", u"12"},
      {kBigInt, u"9007199254740993", u"9007199254740993"},
      {kFloat, u"3.25", u"3.25"},
      // Boolean: exactly "True" or "Ja".
      {kBoolean, u"True", u"True"},
      {kBoolean, u"Ja", u"True"},
      {kBoolean, u"true", u"False"},
      {kBoolean, u"JA", u"False"},
      {kBoolean, u"1", u"False"},
      // Dates: a time after noon moves the date to the next day.
      {kDate, u"01.02.2020", u"01.02.2020"},
      {kDate, u"01.02.2020 12:00", u"01.02.2020"},
      {kDate, u"01.02.2020 12:00:00.001", u"02.02.2020"},
      {kDate, u"31.12.2020_18:00", u"01.01.2021"},
      {kTime, u"13:45:10", u"13:45:10.000"},
      {kTime, u"2020-01-02 07:08", u"07:08:00.000"},
      {kStamp, u"01.02.2020_13:45", u"01.02.2020_13:45:00.000"},
      // Enumerations: a control character is the item's value, other text its name.
      {kEnum, u"\x02", u"Főétel"},
      {kEnum, u"Desszert", u"Desszert"},
      {kGuid, u"{01234567-89AB-CDEF-0102-030405060708}", u"{01234567-89AB-CDEF-0102-030405060708}"},
      // An absent text is null (the columns hold values of the rows above).
      {kInteger, u"", u""},
      {kDate, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.text));
    FAccess.SetAsStringW(Record(), c.columnNo, c.text);
    EXPECT_EQ(Text(c.columnNo), c.stored);
    // The 8-bit entry follows the same rules (the texts are ASCII).
    FAccess.SetAsStringW(Record(), c.columnNo, u"");
    FAccess.SetAsStringA(Record(), c.columnNo, kx::ToUtf8(c.text));
    EXPECT_EQ(Text(c.columnNo), c.stored);
  }
}

// Each text must raise 55 whose argument is "text -> SQL name", and must leave every record byte
// as it was. Texts that parse but do not fit land here too: "40000" exceeds SmallInt, "-1" is
// below Byte, "-3" is refused by the RecordId column, "\x09" is a value character with no ninth
// item, and 31.12.9999 13:00 would move past the last date.
TEST_F(ColumnAccess, TextThatDoesNotConvertIsNumberExpectedAndChangesNothing) {
  struct Case {
    int columnNo;
    const char16_t* text;
    const char16_t* argument;
  };
  const Case cases[] = {
      {kSmallInt, u"12x", u"12x -> SmallInt"},
      {kSmallInt, u"40000", u"40000 -> SmallInt"},
      {kByte, u"-1", u"-1 -> Byte"},
      {kId, u"-3", u"-3 -> RecordId"},
      {kFloat, u"1,5", u"1,5 -> DOUBLE"},
      {kBigInt, u"1.5", u"1.5 -> BigInt"},
      {kDate, u"31.02.2020", u"31.02.2020 -> Date"},
      {kDate, u"31.12.9999 13:00", u"31.12.9999 13:00 -> Date"},
      {kTime, u"25:00", u"25:00 -> Time"},
      {kEnum, u"\x09", u"\x09 -> <enumeration>"},
      {kEnum, u"Leves2", u"Leves2 -> <enumeration>"},
      {kGuid, u"{0123}", u"{0123} -> Guid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::ToUtf8(c.text));
    // A copy of the whole record taken before each attempt, compared after the exception.
    const std::vector<uint8_t> before = FRecord;
    try {
      FAccess.SetAsStringW(Record(), c.columnNo, c.text);
      ADD_FAILURE() << "accepted";
    } catch (const EVdbNumberExpected& e) {
      EXPECT_EQ(e.Code(), 55);
      EXPECT_EQ(e.Message(), u"Number expected");
      EXPECT_EQ(e.Argument(), c.argument);
    }
    EXPECT_EQ(FRecord, before);
  }
}

// The Integer 42 stored into the Float column reads "42", and the String "-17" is converted into
// SmallInt. Reading the never-set BigInt column answers false and leaves read null in Integer.
// PutValue with the column's own type object stores the value, and GetValue in that same type
// reads it back.
TEST_F(ColumnAccess, TypedValuesAreConvertedOrCopied) {
  const TVdbDataType* integer = TVdbDataType::GetDataType(dtInteger, true, 6);
  const TVdbDataType* varchar = TVdbDataType::GetStringType(dtString, true, 20, u"", 6);
  TVdbDataValue value;
  integer->SetInteger(value, 42);
  FAccess.SetValue(Record(), kFloat, value, *integer);
  EXPECT_EQ(Text(kFloat), u"42");
  varchar->SetAnsiString(value, "-17");
  FAccess.SetValue(Record(), kSmallInt, value, *varchar);
  EXPECT_EQ(Text(kSmallInt), u"-17");

  TVdbDataValue read;
  EXPECT_TRUE(FAccess.GetValue(Record(), kSmallInt, read, *integer));
  EXPECT_EQ(integer->GetInteger(read), -17);
  EXPECT_FALSE(FAccess.GetValue(Record(), kBigInt, read, *integer));
  EXPECT_TRUE(integer->IsNull(read));

  // In the column's own type a value is put and got as it is.
  const TVdbDataType& text = FAccess.DataType(kText);
  TVdbDataValue own;
  text.SetWideString(own, u"ízes");
  FAccess.PutValue(Record(), kText, own, text);
  TVdbDataValue copy;
  EXPECT_TRUE(FAccess.GetValue(Record(), kText, copy, text));
  EXPECT_EQ(text.GetWideString(copy), u"ízes");
}

// Every case must raise the given code and message and leave the record bytes exactly as they
// were. The messages show the direction: getters put the column type first, setters the value's
// kind.
TEST_F(ColumnAccess, WrongColumnsAndKindsAreRefusedWithoutChangingTheRecord) {
  struct Case {
    const char* what;
    std::function<void(const TVdbColumnAccess&, uint8_t*)> op;
    int code;
    const char16_t* message;
  };
  const TVdbDataType* integer = TVdbDataType::GetDataType(dtInteger, true, 6);
  const Case cases[] = {
      {"column 0", [](auto& a, uint8_t* r) { a.SetInt32(r, 0, 1); }, 83,
       u"Data field not found: 0"},
      {"column past the end",
       [](auto& a, uint8_t* r) {
         std::string s;
         a.GetAsStringA(r, kColumnCount + 1, s);
       },
       83, u"Data field not found: 23"},
      {"GUID into an integer", [](auto& a, uint8_t* r) { a.SetGuid(r, kInteger, kGuidValue); }, 44,
       u"Type mismatch: Guid->Integer"},
      {"integer from a GUID",
       [](auto& a, uint8_t* r) {
         int32_t v;
         a.GetInt32(r, kGuid, v);
       },
       44, u"Type mismatch: Guid->Integer"},
      {"text into a memo", [](auto& a, uint8_t* r) { a.SetAsStringW(r, kMemo, u"x"); }, 44,
       u"Type mismatch: String->LONGVARCHAR"},
      {"text from a blob",
       [](auto& a, uint8_t* r) {
         std::u16string s;
         a.GetWideString(r, kBlob, s);
       },
       44, u"Type mismatch: LONGVARBINARY->WideString"},
      {"a block of an integer",
       [](auto& a, uint8_t* r) {
         int32_t v;
         a.GetBlockIdx(r, kInteger, v);
       },
       44, u"Type mismatch: Integer->Block"},
      {"a link into an integer", [](auto& a, uint8_t* r) { a.SetLink(r, kInteger, 3); }, 44,
       u"Type mismatch: Link->Integer"},
      {"a time into a date", [](auto& a, uint8_t* r) { a.SetTicks(r, kDate, 0); }, 44,
       u"Type mismatch: Time->Date"},
      {"too large for the column", [](auto& a, uint8_t* r) { a.SetInt32(r, kSmallInt, 40000); }, 81,
       u"Value 40000 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {"too large for the getter",
       [](auto& a, uint8_t* r) {
         int16_t v;
         a.GetInt16(r, kInteger, v);
       },
       81, u"Value 99999 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {"no such item", [](auto& a, uint8_t* r) { a.SetUInt8(r, kEnum, 9); }, 44,
       u"Type mismatch: Byte-><enumeration>"},
      {"a value without conversion",
       [](auto& a, uint8_t* r) {
         TVdbDataValue v;
         a.DataType(kGuid).SetGuid(v, kGuidValue);
         a.SetValue(r, kInteger, v, a.DataType(kGuid));
       },
       44, u"Type mismatch: Guid->Integer"},
      {"put with another type",
       [integer](auto& a, uint8_t* r) {
         TVdbDataValue v;
         integer->SetInteger(v, 1);
         a.PutValue(r, kSmallInt, v, *integer);
       },
       44, u"Type mismatch: Integer->SmallInt"},
  };
  // Stored before the loop so the GetInt16 case finds 99999, beyond int16_t; each case's snapshot
  // already includes it.
  FAccess.SetInt32(Record(), kInteger, 99999);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> before = FRecord;
    // ErrorOf catches EVdbEngine, so a case that raises nothing is reported there with code 0.
    const auto [code, message] = ErrorOf([&] { c.op(FAccess, Record()); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(FRecord, before);
  }
}

}  // namespace
}  // namespace vdb
