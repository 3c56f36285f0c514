/*
 * Tests the values of the engine's data types. Values are parsed from text by each type, then
 * compared across types, sorted by collation, checked at their default, minimum and maximum,
 * stored in record buffers and matched against LIKE patterns. The type objects come from the
 * TVdbDataType getters, keyed by type code, nullability and level. A TVdbDataValue means nothing
 * without the type passed alongside it. Refused operations are checked as exact message texts
 * through MessageOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/types/binary_type.h"
#include "engine/types/date_time_text.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/guid_type.h"
#include "engine/types/null_type.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

// Nullable and level 6 unless a case needs otherwise, as the level-3 date in ValueDefaults does,
// whose minimum renders as text rather than null.
const TVdbDataType* Type(int16_t code, bool nullable = true, int16_t level = 6) {
  return TVdbDataType::GetDataType(code, nullable, level);
}

// The value starts default-constructed, so whatever ConvertFromString leaves in it is what the
// comparisons see.
TVdbDataValue FromText(const TVdbDataType& type, std::u16string_view text) {
  TVdbDataValue value;
  type.ConvertFromString(value, text);
  return value;
}

// Each case parses two texts, possibly into different types, and checks the result of the static
// Compare. The cases cover integer widening, boolean against integer, float tolerance, date
// against datetime, GUID byte order and collation-aware strings.
TEST(ValueCompare, ResultsAcrossTypes) {
  const auto* smallInt = Type(dtSmallInt);
  const auto* bigInt = Type(dtLargeInt);
  const auto* boolean = Type(dtBoolean);
  const auto* real = Type(dtFloat);
  const auto* date = Type(dtDate);
  const auto* stamp = Type(dtDateTime);
  const auto* time = Type(dtTime);
  const auto* guid = Type(dtGuid);
  const auto* character = Type(dtChar);
  // The arguments are code, nullability, length 20, collation name and level; an empty collation
  // name selects the engine collation used for plain strings elsewhere here.
  const auto* varchar = TVdbDataType::GetStringType(dtString, true, 20, u"", 6);
  const auto* varwchar = TVdbDataType::GetStringType(dtWideString, true, 20, u"", 6);
  struct Case {
    const TVdbDataType* type1;
    const char16_t* text1;
    const TVdbDataType* type2;
    const char16_t* text2;
    TVdbCompareResult expected;
  };
  // A difference in the 15th significant digit makes the float compare greater, and 0 against
  // 1E-16 is equal. "B" equals "b" but "Müller" is greater than "MULLER", so case is ignored and
  // accents are not.
  const Case cases[] = {
      {smallInt, u"-5", bigInt, u"3", vcrLess},
      {smallInt, u"", bigInt, u"3", vcrNotComparable},  // null
      {boolean, u"True", smallInt, u"1", vcrEqual},
      {real, u"1.0000000000000001", real, u"1", vcrEqual},  // 15 significant digits
      {real, u"1.00000000000001", real, u"1", vcrGreater},
      {real, u"0", real, u"1E-16", vcrEqual},
      {real, u"2.5", smallInt, u"3", vcrLess},
      {date, u"31.12.2010", stamp, u"31.12.2010_00:00", vcrEqual},
      {date, u"31.12.2010", stamp, u"31.12.2010_00:01", vcrLess},
      {time, u"12:00", time, u"11:59:59.999", vcrGreater},
      {guid, u"{00000001-0000-0000-0100-000000000000}", guid,
       u"{00000001-0000-0000-0001-000000000000}", vcrLess},  // bytes 8-9 little-endian
      {guid, u"{00000001-0000-0000-0000-000000000001}", guid,
       u"{00000001-0000-0000-0000-010000000000}", vcrGreater},  // byte 15 before byte 10
      {guid, u"{10000000-0000-0000-0000-000000000000}", guid,
       u"{0FFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", vcrGreater},
      {character, u"b", character, u"a", vcrGreater},
      {character, u"B", varchar, u"b", vcrEqual},
      {varchar, u"Müller", varwchar, u"MULLER", vcrGreater},
      {varwchar, u"", varchar, u"a", vcrNotComparable},  // "" is null in a nullable type
  };
  for (const Case& c : cases) {
    // All cases share one loop, so each failure is labelled with its two texts in UTF-8.
    SCOPED_TRACE(kx::ToUtf8(c.text1) + " / " + kx::ToUtf8(c.text2));
    const TVdbDataValue v1 = FromText(*c.type1, c.text1);
    const TVdbDataValue v2 = FromText(*c.type2, c.text2);
    EXPECT_EQ(TVdbDataType::Compare(v1, v2, *c.type1, *c.type2), c.expected);
  }
  // Unlike a null operand, which gives vcrNotComparable, a pair of types with no comparison makes
  // Compare throw, even for empty values.
  EXPECT_FALSE(TVdbDataType::CanCompare(*smallInt, *guid));
  try {
    TVdbDataType::Compare(TVdbDataValue(), TVdbDataValue(), *date, *varchar);
    ADD_FAILURE();
  } catch (const EVdbDataTypeError& e) {
    EXPECT_EQ(e.Message(), u"Cannot compare these types");
  }
}

// A named collation fixes the 8-bit column's code page and locale, and the sort order. There "cs"
// follows "c" and "ő" follows "o", giving cukor, csirke, dió, ostya, őz, zab for both the wide and
// the 8-bit type.
TEST(ValueCompare, HungarianColumnsKeepAndSortHungarianText) {
  const TVdbStringType* ansi = TVdbDataType::GetStringType(dtString, true, 30, u"Hungarian", 6);
  const TVdbStringType* wide = TVdbDataType::GetStringType(dtWideString, true, 30, u"Hungarian", 6);
  EXPECT_EQ(ansi->GetCollation().CodePage(), 1250);
  EXPECT_EQ(ansi->GetLocaleId(), 0x040Eu);

  // ő and ű survive an 8-bit column of the Hungarian collation.
  std::vector<uint8_t> column(static_cast<size_t>(ansi->GetDataSize()), 0);
  TVdbDataValue stored;
  ansi->SetReference(stored, column.data());
  ansi->SetWideString(stored, u"Őszibarack és Tűzőbors");
  EXPECT_EQ(ansi->GetWideString(stored), u"Őszibarack és Tűzőbors");
  // The first stored byte is checked directly, so the 8-bit form is really in the collation's code
  // page and not just converted back.
  EXPECT_EQ(ansi->GetAnsiString(stored).substr(0, 1), "\xD5");

  std::vector<std::u16string> words = {u"dió", u"csirke", u"cukor", u"zab", u"őz", u"ostya"};
  for (const TVdbStringType* type : {static_cast<const TVdbStringType*>(wide), ansi}) {
    std::vector<TVdbDataValue> values(words.size());
    for (size_t i = 0; i < words.size(); ++i) type->SetWideString(values[i], words[i]);
    // Indices are sorted instead of values so the words can be read off afterwards. Only vcrLess
    // counts as less, which gives std::sort a strict ordering; all six words are distinct.
    std::vector<size_t> order = {0, 1, 2, 3, 4, 5};
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return type->CompareTo(values[a], values[b], *type, 0) == vcrLess;
    });
    std::vector<std::u16string> sorted;
    for (size_t i : order) sorted.push_back(words[i]);
    EXPECT_EQ(sorted,
              (std::vector<std::u16string>{u"cukor", u"csirke", u"dió", u"ostya", u"őz", u"zab"}))
        << kx::ToUtf8(type->GetSqlName());
  }
}

// Nullable dates, times, strings and the flag enum give a null minimum, while nullable integers
// still give their numeric lowest, as the -32768 of SmallInt shows.
TEST(ValueDefaults, DefaultMinimumAndMaximum) {
  const std::u16string items[] = {u"Meta", u"Table", u"Index", u"Blob"};
  const TVdbEnumItem flagItems[] = {{u"Read", 1}, {u"Write", 2}, {u"Lock", 8}};
  // A string of one U+0000 character; wide string types render their maximum as this text.
  static const std::u16string kEmptyPrefixKey(1, u'\0');
  struct Case {
    const TVdbDataType* type;
    const char16_t* defaultText;
    const char16_t* minimumText;  // nullptr: null
    std::u16string maximumText;
  };
  const Case cases[] = {
      {Type(dtSmallInt), u"0", u"-32768", u"32767"},
      {Type(dtByte), u"0", u"0", u"255"},
      {Type(dtBoolean), u"False", u"False", u"True"},
      {Type(dtAutoInc), u"0", u"0", u"2147483647"},
      {Type(dtInteger), u"0", u"-2147483648", u"2147483647"},
      {Type(dtLargeInt), u"0", u"-9223372036854775808", u"9223372036854775807"},
      {Type(dtDate), u"01.01.0001", nullptr, u"31.12.9999"},
      {Type(dtDate, true, 3), u"01.01.0001", u"", u"31.12.9999"},
      {Type(dtTime), u"00:00:00.000", nullptr, u"23:59:59.999"},
      {TVdbDataType::GetDateTimeType(dtTime, false, 2, 6), u"00:00", u"00:00", u"23:59"},
      {Type(dtDateTime), u"01.01.0001_00:00:00.000", nullptr, u"31.12.9999_23:59:59.999"},
      {Type(dtChar), u"", nullptr, u"\x00FE"},
      {Type(dtChar, false), u"", u"", u"\x00FE"},
      {TVdbDataType::GetStringType(dtWideString, true, 10, u"", 6), u"", nullptr, kEmptyPrefixKey},
      {TVdbDataType::GetStringType(dtWideString, false, 10, u"", 6), u"", u"", kEmptyPrefixKey},
      {TVdbDataType::GetEnumType(false, false, std::span<const std::u16string>(items), 6), u"Meta",
       u"Meta", u"Blob"},
      {TVdbDataType::GetEnumType(true, true, std::span<const TVdbEnumItem>(flagItems), 6), u"Read",
       nullptr, u"Read,Write,Lock"},
  };
  for (const Case& c : cases) {
    // The level is part of the label because dtDate appears at two levels.
    SCOPED_TRACE(kx::ToUtf8(c.type->GetSqlName()) + " level " + std::to_string(c.type->GetLevel()));
    TVdbDataValue value;
    c.type->GetDefault(value);
    EXPECT_EQ(c.type->ConvertToString(value), c.defaultText);
    c.type->GetMinimum(value);
    if (c.minimumText == nullptr) {
      EXPECT_TRUE(c.type->IsNull(value));
    } else {
      EXPECT_EQ(c.type->ConvertToString(value), c.minimumText);
    }
    c.type->GetMaximum(value);
    EXPECT_EQ(c.type->ConvertToString(value), c.maximumText);
  }
  // The maximum string is the empty prefix key, greater than any string.
  const TVdbStringType* text = TVdbDataType::GetStringType(dtWideString, false, 10, u"", 6);
  TVdbDataValue maximum;
  TVdbDataValue other;
  text->GetMaximum(maximum);
  // Three U+FFFF units, the highest UTF-16 code units, must still compare below the maximum.
  text->SetWideString(other, u"\xFFFF\xFFFF\xFFFF");
  EXPECT_EQ(text->CompareTo(maximum, other, *text, 0), vcrGreater);
}

// Runs f and returns the message of the kx::Exception it raises ("" when none).
std::u16string MessageOf(const std::function<void()>& f) {
  // Only kx::Exception is caught; any other exception escapes and fails the test.
  try {
    f();
  } catch (const kx::Exception& e) {
    return e.Message();
  }
  return u"";
}

// Each operation must throw with exactly this message. A case that throws nothing yields "", which
// then fails the comparison. The ranges quoted in the messages are the type limits: SmallInt
// -32768..32767, Boolean 0..1, Link 0..2147483647.
TEST(ValueErrors, MessagesOfRefusedOperations) {
  TVdbDataValue v;
  const auto* smallInt = Type(dtSmallInt, false);
  const auto* date = Type(dtDate);
  const auto* boolean = Type(dtBoolean);
  const auto* link = Type(dtLink);
  const std::u16string names[] = {u"A", u"B"};
  const auto* enumeration =
      TVdbDataType::GetEnumType(false, false, std::span<const std::u16string>(names), 6);
  struct Case {
    std::function<void()> operation;
    const char16_t* message;
  };
  // The lambdas capture by reference, so all cases act on the one value v and the types above when
  // they run.
  const Case cases[] = {
      {[&] { smallInt->SetNull(v); }, u"\"SmallInt\" does not accept NULL values"},
      {[&] { smallInt->SetInteger(v, 40000); },
       u"Value 40000 of type SmallInt exceeds the allowed range from -32768 to 32767"},
      {[&] { boolean->SetInteger(v, 2); },
       u"Value 2 of type Boolean exceeds the allowed range from 0 to 1"},
      {[&] { link->SetInteger(v, -1); },
       u"Value -1 of type Link exceeds the allowed range from 0 to 2147483647"},
      {[&] { date->SetGuid(v, TVdbGuid{}); }, u"Cannot assign GUID."},
      {[&] { smallInt->GetDate(v); }, u"Is not a date."},
      {[&] { smallInt->GetTime(v); }, u"Is not a time."},
      {[&] { date->SetTime(v, 0); }, u"Cannot assign time."},
      {[&] { date->GetInteger(v); }, u"Is not an integer."},
      {[&] { date->SetInteger(v, 1); }, u"Cannot assign integer."},
      {[&] { date->SetDouble(v, 1); }, u"Cannot assign double."},
      {[&] { date->GetWideString(v); }, u"Is not a wide string."},
      {[&] { date->SetWideString(v, u"x"); }, u"Cannot assign Unicode string."},
      {[&] { date->SetAnsiString(v, "x"); }, u"Cannot assign ANSI string."},
      {[&] { date->GetPAnsiChar(v); }, u"Is not an ANSI string."},
      {[&] { date->SetAnsiStringRef(v, "x", 1); }, u"Cannot assign ANSI string reference."},
      {[&] { date->GetBytes(v); }, u"Is not a binary."},
      {[&] { date->SetBytes(v, {}); }, u"Cannot assign bytes."},
      {[&] { date->GetObject(v); }, u"Is not a class."},
      {[&] { date->SetObject(v, nullptr); }, u"Cannot assign object."},
      {[&] { Type(dtBlob)->ConvertToString(v); }, u"Cannot convert to string"},
      {[&] { TVdbDataType::GetNullType(6)->SetReference(v, nullptr); },
       u"Null type cannot be a reference."},
      {[&] { enumeration->SetInteger(v, 3); }, u"Enum overflow"},
      {[&] { enumeration->GetEnumName(2); }, u"Enum overflow"},
      {[&] { TVdbDataType::Calculate(dboPlus, v, v, v, *date, *Type(dtGuid), *date); },
       u"Cannot perform this operation on these data types."},
      {[&] { date->CalculateWith(duoNot, v, v, *date); },
       u"Cannot perform the operation on this data type."},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf(c.operation), c.message);
  // The refused NULL also carries a numeric engine code when caught as EVdbEngine.
  try {
    smallInt->SetNull(v);
  } catch (const EVdbEngine& e) {
    EXPECT_EQ(e.Code(), 47);
  }
}

// Covers values that borrow record bytes against values that own their data, moves,
// self-assignment, writing back into the record, and nulls.
TEST(ValueRecords, OwnershipReferencesAndNulls) {
  const TVdbStringType* text = TVdbDataType::GetStringType(dtWideString, true, 8, u"", 5);
  // Two spare bytes let the column start at offset 1 and still fit.
  std::vector<uint8_t> record(static_cast<size_t>(text->GetDataSize()) + 2, 0);
  TVdbDataValue column;
  text->SetReference(column, record.data() + 1);  // an odd address
  text->SetWideString(column, u"tészta");
  EXPECT_EQ(text->GetWideString(column), u"tészta");
  EXPECT_TRUE(column.IsReference());

  TVdbDataValue copy;
  // Assign makes copy own its text, so overwriting the column with "leves" leaves copy unchanged.
  text->Assign(copy, column);  // an owned copy
  text->SetWideString(column, u"leves");
  EXPECT_EQ(text->GetWideString(copy), u"tészta");
  // 12 bytes are six UTF-16 units, so the size counts the text held, not the declared length of 8.
  EXPECT_EQ(text->GetSize(copy), 12);

  TVdbDataValue moved = std::move(copy);
  EXPECT_TRUE(copy.IsUnset());
  EXPECT_EQ(text->GetWideString(moved), u"tészta");
  // Source and target are the same value, and the text must survive.
  text->Assign(moved, moved);  // self-assignment keeps the text
  EXPECT_EQ(text->GetWideString(moved), u"tészta");
  // The text goes into the record bytes that column refers to, so column now reads "tészta"
  // instead of "leves".
  text->CopyTo(moved, record.data() + 1);
  EXPECT_EQ(text->GetWideString(column), u"tészta");
  text->DoneValue(moved);
  EXPECT_TRUE(TVdbDataType::IsEmpty(moved));

  // Null and default.
  text->SetNullOrDefault(column);
  EXPECT_TRUE(text->IsNull(column));
  const TVdbStringType* required = TVdbDataType::GetStringType(dtWideString, false, 8, u"", 5);
  TVdbDataValue empty;
  required->SetNullOrDefault(empty);
  EXPECT_FALSE(required->IsNull(empty));
  EXPECT_EQ(required->GetWideString(empty), u"");

  // A borrowed 8-bit text is read in place.
  const TVdbStringType* ansi = TVdbDataType::GetStringType(dtString, false, 8, u"", 6);
  const char borrowed[] = "borsos";
  TVdbDataValue reference;
  // Only the pointer and the length of 6 are stored: GetPAnsiChar returns the address of borrowed
  // itself.
  ansi->SetAnsiStringRef(reference, borrowed, 6);
  EXPECT_EQ(ansi->GetPAnsiChar(reference).data(), borrowed);

  // An integer value retagged as a string does not leak or misread.
  TVdbDataValue reused;
  // The value is first an integer, then set as an 8-bit string. Asked through the integer type
  // afterwards, it reports null instead of reading the string's bytes as a number.
  Type(dtInteger)->SetInteger(reused, 7);
  ansi->SetAnsiString(reused, "hét");
  EXPECT_EQ(ansi->GetAnsiString(reused), "hét");
  EXPECT_TRUE(Type(dtInteger)->IsNull(reused));

  // A value may refer to the bytes of another value of the same layout.
  TVdbDataValue number;
  Type(dtInteger)->SetInteger(number, 5);
  TVdbDataValue alias;
  // alias refers to number's storage of the same layout, so writing 6 through alias changes number
  // from 5 to 6.
  Type(dtInteger)->SetReference(alias, number, *Type(dtInteger));
  Type(dtInteger)->SetInteger(alias, 6);
  EXPECT_EQ(Type(dtInteger)->GetInteger(number), 6);

  // Relations carry a borrowed object; the null type is always null.
  int object = 0;
  TVdbDataValue relation;
  // Only the address is stored; GetObject must hand back &object.
  Type(dtRelation)->SetObject(relation, &object);
  EXPECT_EQ(Type(dtRelation)->GetObject(relation), &object);
  TVdbDataValue nothing;
  EXPECT_TRUE(TVdbDataType::GetNullType(6)->IsNull(nothing));
}

// "%" matches any run, including an empty one, and "_" exactly one character. The pattern must
// cover the whole value, so "abc" fails on "abcd". An escape character makes the following "%"
// literal, and cases use 0 where no escape is needed.
TEST(ValueStrings, LikePatterns) {
  struct Case {
    const char16_t* collation;
    const char16_t* pattern;
    const char16_t* value;
    char16_t escape;
    bool matches;
  };
  const Case cases[] = {
      {u"", u"Bors%", u"borsos", 0, true},  // the engine collation ignores case
      {u"", u"%os", u"borsos", 0, true},
      {u"", u"b_rs", u"bors", 0, true},
      {u"", u"b_rs", u"brs", 0, false},
      {u"", u"M_ller", u"Müller", 0, true},
      {u"", u"mull%", u"Müller", 0, false},  // accents count in literal runs
      {u"", u"b%", u"b", 0, true},
      {u"", u"a%b", u"ab", 0, true},
      {u"", u"%b", u"", 0, false},
      {u"", u"a%%", u"a", 0, false},  // the rest after a "%" needs one more character
      {u"", u"10!%", u"10%", u'!', true},
      {u"", u"10!%", u"100", u'!', false},
      {u"", u"_", u"", 0, false},
      {u"", u"abc", u"abcd", 0, false},
      {u"Hungarian_CS", u"Bors%", u"borsos", 0, false},
      {u"Hungarian", u"cs%", u"Csirke", 0, true},
  };
  for (const Case& c : cases) {
    // Each case gets a non-nullable wide string type of length 20 with its own collation.
    // "Hungarian_CS" respects case, so "Bors%" fails on "borsos", while plain "Hungarian" lets
    // "cs%" match "Csirke".
    const TVdbStringType* type =
        TVdbDataType::GetStringType(dtWideString, false, 20, c.collation, 6);
    TVdbDataValue value;
    type->SetWideString(value, c.value);
    EXPECT_EQ(type->Matches(value, c.pattern, c.escape), c.matches)
        << kx::ToUtf8(c.pattern) << " / " << kx::ToUtf8(c.value);
  }
}

}  // namespace
}  // namespace vdb
