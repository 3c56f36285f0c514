/*
 * Tests TVdbKeyLayout by building keys from real column types and checking their lengths and
 * order. Each Column owns a zeroed buffer of its type's data size and writes values into it
 * through a reference value. KeyOf hands the column buffers to BuildKey and checks that KeyLength
 * agrees with the length BuildKey returns. It then overwrites everything past that length with
 * 0xCC, so a comparison that read beyond a variable-size key would see garbage. The tests cover
 * null ordering per level, part sizes, a randomized order check against a reference comparator,
 * short string parts, doubles, prefix bounds and collations.
 */
#include "engine/types/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "engine/types/string_type.h"
#include "platform/os/text.h"

namespace vdb {
namespace {

using Bytes = std::vector<uint8_t>;

// One column of a test record: its type and its bytes.
struct Column {
  const TVdbDataType* type;
  Bytes bytes;

  // The buffer starts zeroed and sized to the column's stored layout, so BuildKey reads exactly
  // what a record would hold.
  explicit Column(const TVdbDataType* t) : type(t), bytes(static_cast<size_t>(t->GetDataSize())) {}
  // A reference value points into bytes, so every setter below writes the column's stored form in
  // place.
  TVdbDataValue Ref() {
    TVdbDataValue value;
    type->SetReference(value, bytes.data());
    return value;
  }
  void SetText(std::optional<std::u16string> text) {
    TVdbDataValue value = Ref();
    if (text) {
      type->SetWideString(value, *text);
    } else {
      type->SetNull(value);
    }
  }
  void SetNumber(std::optional<int64_t> number) {
    TVdbDataValue value = Ref();
    if (number) {
      type->SetInteger(value, *number);
    } else {
      type->SetNull(value);
    }
  }
  void SetDouble(double number) {
    TVdbDataValue value = Ref();
    type->SetDouble(value, number);
  }
};

Bytes KeyOf(const TVdbKeyLayout& layout, int32_t recordNo, std::vector<Column*> columns) {
  std::vector<const uint8_t*> pointers;
  for (Column* column : columns) pointers.push_back(column->bytes.data());
  // Starting from 0xCC rather than zero shows that BuildKey itself writes the unused rest of a
  // fixed-size key.
  Bytes key(static_cast<size_t>(layout.MaxKeySize()), 0xCC);
  const int32_t length = layout.BuildKey(recordNo, pointers, key.data());
  EXPECT_EQ(layout.KeyLength(key.data()), length);
  key.resize(static_cast<size_t>(length));
  key.resize(static_cast<size_t>(layout.MaxKeySize()), 0xCC);  // what follows is not read
  return key;
}

// Folds Compare's result to -1, 0 or 1 so it can be matched against the reference comparators.
int Sign(int order) {
  return (order > 0) - (order < 0);
}

// Runs at levels 6, 5 and 4, fixed and variable, over (nullable Integer, nullable 8-character
// string) keys.
TEST(IndexKey, NullPartsSortFirstAndTwoNullsAreEqual) {
  for (int16_t level : {6, 5, 4}) {
    for (bool variable : {false, true}) {
      SCOPED_TRACE(testing::Message() << "level " << level << (variable ? " variable" : ""));
      Column number(TVdbDataType::GetDataType(dtInteger, true, level));
      Column text(TVdbDataType::GetStringType(dtWideString, true, 8, u"", level));
      const TVdbKeyLayout layout({{number.type}, {text.type}}, variable);
      auto key = [&](int32_t recordNo, std::optional<int64_t> n, std::optional<std::u16string> t) {
        number.SetNumber(n);
        text.SetText(t);
        return KeyOf(layout, recordNo, {&number, &text});
      };
      const Bytes nulls1 = key(1, std::nullopt, std::nullopt);
      const Bytes nulls2 = key(2, std::nullopt, std::nullopt);
      const Bytes negative = key(1, -5, u"a");
      const Bytes zeroNull = key(1, 0, std::nullopt);
      const Bytes zeroText = key(1, 0, u"");  // "" is null in a nullable column
      const Bytes zeroA = key(1, 0, u"a");
      bool partsEqual = false;
      // Both parts are null and equal, so record number 1 against 2 decides; partsEqual reports
      // that only the record numbers differed.
      EXPECT_LT(layout.Compare(nulls1.data(), nulls2.data(), 0, &partsEqual), 0);
      EXPECT_TRUE(partsEqual);
      // A null number sorts before -5 even though record number 2 is above 1.
      EXPECT_LT(layout.Compare(nulls2.data(), negative.data(), 0, &partsEqual), 0);
      EXPECT_FALSE(partsEqual);
      EXPECT_LT(layout.Compare(negative.data(), zeroNull.data()), 0);
      // The empty string is stored as null, so both keys hold (0, null) with record number 1 and
      // compare equal.
      EXPECT_EQ(layout.Compare(zeroNull.data(), zeroText.data()), 0);
      EXPECT_LT(layout.Compare(zeroText.data(), zeroA.data()), 0);
    }
  }
  // Below level 4 nullness is written as 0: a null and a zero are the same key.
  Column number(TVdbDataType::GetDataType(dtInteger, true, 3));
  // At level 3 the null byte is written as 0, so a null Integer and 0 produce identical key bytes.
  const TVdbKeyLayout layout({{number.type}}, false);
  number.SetNumber(std::nullopt);
  const Bytes null = KeyOf(layout, 1, {&number});
  number.SetNumber(0);
  const Bytes zero = KeyOf(layout, 1, {&number});
  EXPECT_EQ(null, zero);
  number.SetNumber(-1);
  // The part compares as a signed number: 0 is above -1.
  EXPECT_GT(layout.Compare(zero.data(), KeyOf(layout, 1, {&number}).data()), 0);
}

TEST(IndexKey, VariableSizeStringParts) {
  struct Case {
    int16_t level;
    std::optional<std::u16string> text;
    int32_t partSize;
  };
  // Expected string part sizes for 2 wide characters (4 bytes): level 6 puts a null byte before
  // the 2-byte prefix and takes only the null byte when null; level 5 puts it after; the level 3
  // case expects only prefix and characters.
  const Case cases[] = {
      {6, std::nullopt, 1},   // the null byte only
      {6, u"ab", 1 + 2 + 4},  // null byte, prefix, used characters
      {5, std::nullopt, 2 + 1}, {5, u"ab", 2 + 4 + 1}, {3, u"ab", 2 + 4},
  };
  for (const Case& c : cases) {
    Column text(TVdbDataType::GetStringType(dtWideString, true, 10, u"", c.level));
    // A non-nullable SmallInt follows, so it adds exactly 2 bytes and shows where the string part
    // ends.
    Column after(TVdbDataType::GetDataType(dtSmallInt, false, c.level));
    const TVdbKeyLayout layout({{text.type}, {after.type}}, true);
    text.SetText(c.text);
    after.SetNumber(7);
    const Bytes key = KeyOf(layout, 9, {&text, &after});
    // 4 bytes of record number, then the string part, then the SmallInt's 2 bytes.
    EXPECT_EQ(layout.KeyLength(key.data()), 4 + c.partSize + 2) << c.level;
    EXPECT_EQ(key[static_cast<size_t>(4 + c.partSize)], 7) << c.level;  // the next part follows
    EXPECT_EQ(TVdbKeyLayout::RecordNo(key.data()), 9);
  }
}

TEST(IndexKey, KeysSortLikeTheirValues) {
  // Random rows keyed by (nullable Integer, nullable string descending); the key order
  // must equal the order of the values: null first, then by value, then record number.
  std::mt19937 random(20240315);
  const std::u16string alphabet = u"aáeéMü^ß ";
  for (int16_t level : {6, 5, 4}) {
    for (bool variable : {false, true}) {
      SCOPED_TRACE(testing::Message() << "level " << level << (variable ? " variable" : ""));
      Column number(TVdbDataType::GetDataType(dtInteger, true, level));
      Column text(TVdbDataType::GetStringType(dtWideString, true, 6, u"", level));
      const TVdbKeyLayout layout({{number.type}, {text.type, 0, true}}, variable);
      struct Row {
        std::optional<int64_t> number;
        std::optional<std::u16string> text;
        int32_t recordNo;
        Bytes key;
      };
      std::vector<Row> rows;
      // 300 random rows per configuration with a fixed seed, so a failure repeats identically.
      for (int32_t i = 1; i <= 300; ++i) {
        Row row;
        // About one number in five is null; the others lie in -3 to 3, giving many ties for the
        // text part to break.
        if (random() % 5 != 0) row.number = static_cast<int64_t>(random() % 7) - 3;
        if (random() % 5 != 0) {
          std::u16string t;
          // Strings have 0 to 6 characters, within the column size of 6, so none is cut.
          for (size_t n = random() % 7; n > 0; --n)
            t.push_back(alphabet[random() % alphabet.size()]);
          row.text = t;
        }
        number.SetNumber(row.number);
        text.SetText(row.text);
        // Record numbers below 1000 may repeat, so equal rows can compare as 0.
        row.recordNo = static_cast<int32_t>(random() % 1000);
        row.key = KeyOf(layout, row.recordNo, {&number, &text});
        rows.push_back(std::move(row));
      }
      const auto* textType = static_cast<const TVdbStringType*>(text.type);
      auto expected = [&](const Row& a, const Row& b) {
        if (a.number != b.number) {
          if (!a.number || !b.number) return !a.number ? -1 : 1;
          return *a.number < *b.number ? -1 : 1;
        }
        // An empty string counts as null, as the column stores it.
        const bool aNull = !a.text || a.text->empty();
        const bool bNull = !b.text || b.text->empty();
        // Null sorts first before the descending inversion, so a descending null sorts after every
        // value.
        if (aNull != bNull) return aNull ? 1 : -1;  // descending
        if (!aNull) {
          // The collation result is negated for the descending part.
          const int order = -textType->GetCollation().Compare(*a.text, *b.text);
          if (order != 0) return Sign(order);
        }
        // The record number is not inverted by the descending part.
        return a.recordNo < b.recordNo ? -1 : (a.recordNo > b.recordNo ? 1 : 0);
      };
      for (size_t i = 0; i < rows.size(); ++i) {
        // Only every seventh row serves as the right side, keeping the check to about 300 × 43
        // comparisons.
        for (size_t j = 0; j < rows.size(); j += 7) {
          ASSERT_EQ(Sign(layout.Compare(rows[i].key.data(), rows[j].key.data())),
                    expected(rows[i], rows[j]))
              << i << " " << j;
        }
      }
    }
  }
}

TEST(IndexKey, ShortStringPartsHoldTheColumnsFirstCharacters) {
  for (int16_t level : {6, 5}) {
    Column text(TVdbDataType::GetStringType(dtString, true, 300, u"", level));
    // A 50-byte part of a 300-character one-byte string holds a 2-byte prefix and a null byte,
    // leaving room for 47 characters at both levels.
    const TVdbKeyLayout layout({{text.type, 50}}, false);
    EXPECT_EQ(layout.MaxKeySize(), 4 + 50);
    text.SetText(std::u16string(47, u'x') + u"AAA");
    const Bytes a = KeyOf(layout, 1, {&text});
    text.SetText(std::u16string(47, u'x') + u"BBB");
    const Bytes b = KeyOf(layout, 1, {&text});
    // Character 47 is y here and x in the other two, so it falls inside the part and makes this
    // key the larger one.
    text.SetText(std::u16string(46, u'x') + u"y");
    const Bytes c = KeyOf(layout, 1, {&text});
    EXPECT_EQ(layout.Compare(a.data(), b.data()), 0) << level;  // equal in what fits
    EXPECT_LT(layout.Compare(a.data(), c.data()), 0) << level;
    // The 2-byte length is cut to the 47 characters that fit.
    EXPECT_EQ(VdbLoad<uint16_t>(a.data() + 4 + (level == 6 ? 1 : 0)), 47) << level;
    // At level 6 the null byte leads the part; at level 5 it is the part's last byte.
    EXPECT_EQ(level == 6 ? a[4] : a.back(), 1) << level;  // the null byte: first or last
  }
}

TEST(IndexKey, DoublesAreExactInKeysButTolerantInValues) {
  Column real(TVdbDataType::GetDataType(dtFloat, false, 6));
  const TVdbKeyLayout layout({{real.type}}, false);
  // The two doubles differ only in the last digit.
  const double a = 0.1234567890123456;
  const double b = 0.1234567890123457;
  real.SetDouble(a);
  const Bytes keyA = KeyOf(layout, 1, {&real});
  TVdbDataValue valueA;
  // valueA keeps a so it can be compared after the buffer is rewritten with b.
  real.type->Assign(valueA, real.Ref());
  real.SetDouble(b);
  const Bytes keyB = KeyOf(layout, 1, {&real});
  // Comparing the values reports them equal, while the keys still order a before b.
  EXPECT_EQ(real.type->CompareTo(valueA, real.Ref(), *real.type, 0), vcrEqual);
  EXPECT_LT(layout.Compare(keyA.data(), keyB.data()), 0);
}

TEST(IndexKey, PrefixKeysBoundRangesOfPartialStrings) {
  Column text(TVdbDataType::GetStringType(dtWideString, true, 10, u"", 6));
  const TVdbKeyLayout layout({{text.type}}, true);
  auto key = [&](std::u16string value, bool fill) {
    TVdbDataValue column = text.Ref();
    text.type->SetWideString(column, value);
    if (fill) static_cast<const TVdbStringType*>(text.type)->GetMaximumFill(column);
    // The upper bound takes the largest record number, so it sorts after every key whose parts
    // equal it.
    return KeyOf(layout, fill ? 2147483647 : 1, {&text});
  };
  // Every string listed below, including the longer ones, sorts under the filled "Mul" bound; the
  // strings after it sort above.
  const Bytes upper = key(u"Mul", true);
  for (const char16_t* below : {u"Mu", u"Mul", u"Müller", u"MULLER", u"Mulm"}) {
    EXPECT_LT(layout.Compare(key(below, false).data(), upper.data()), 0) << kx::ToUtf8(below);
  }
  for (const char16_t* above : {u"Mum", u"Mv", u"N"}) {
    EXPECT_GT(layout.Compare(key(above, false).data(), upper.data()), 0) << kx::ToUtf8(above);
  }
  // The type's maximum is expected to sort above a single U+FFFF character.
  TVdbDataValue maximum = text.Ref();
  text.type->GetMaximum(maximum);
  const Bytes top = KeyOf(layout, 1, {&text});
  EXPECT_GT(layout.Compare(top.data(), key(u"\xFFFF", false).data()), 0);
}

TEST(IndexKey, CollationOfTheColumnOrOfTheEngineForCalculatedKeys) {
  Column text(TVdbDataType::GetStringType(dtWideString, true, 10, u"Hungarian", 6));
  const TVdbKeyLayout column({{text.type}}, false);
  // The fourth field sets EngineCollation, so the same key bytes order by the engine collation
  // instead of the column's.
  const TVdbKeyLayout calculated({{text.type, 0, false, true}}, false);
  std::vector<Bytes> keys;
  for (const char16_t* word : {u"dió", u"csirke", u"cukor"}) {
    text.SetText(word);
    keys.push_back(KeyOf(column, 1, {&text}));
  }
  // Hungarian: cukor < csirke < dió. The engine collation: csirke < cukor < dió.
  EXPECT_LT(column.Compare(keys[2].data(), keys[1].data()), 0);
  EXPECT_LT(column.Compare(keys[1].data(), keys[0].data()), 0);
  EXPECT_LT(calculated.Compare(keys[1].data(), keys[2].data()), 0);
  EXPECT_LT(calculated.Compare(keys[2].data(), keys[0].data()), 0);

  // A caller's case-insensitive search on a case-sensitive column.
  Column exact(TVdbDataType::GetStringType(dtWideString, false, 10, u"Hungarian_CS", 6));
  const TVdbKeyLayout exactLayout({{exact.type}}, false);
  exact.SetText(u"Bors");
  const Bytes upper = KeyOf(exactLayout, 1, {&exact});
  exact.SetText(u"bors");
  const Bytes lower = KeyOf(exactLayout, 1, {&exact});
  EXPECT_NE(exactLayout.Compare(upper.data(), lower.data()), 0);
  bool partsEqual = false;
  // Adding scoCaseInsensitive on top of the case-sensitive column collation makes the two strings
  // equal; both record numbers are 1, so the result is 0 as well.
  exactLayout.Compare(upper.data(), lower.data(), scoCaseInsensitive, &partsEqual);
  EXPECT_TRUE(partsEqual);

  // The record-number part of relation tables compares as a signed number.
  const TVdbKeyLayout relation({{nullptr}}, false);
  const int32_t numbers[] = {-1, 5};
  Bytes a(8, 0);
  Bytes b(8, 0);
  VdbStore(a.data() + 4, numbers[0]);
  VdbStore(b.data() + 4, numbers[1]);
  // -1 sorts below 5, which a byte-wise unsigned comparison would reverse.
  EXPECT_LT(relation.Compare(a.data(), b.data()), 0);
  EXPECT_EQ(relation.MaxKeySize(), 8);
}

}  // namespace
}  // namespace vdb
