/*
 * Checks field behaviour against an in-memory dataset. It covers how written values of each kind
 * are converted or refused, how reads convert to other kinds, and which events run around values
 * and texts. It also covers how calculated fields follow their record, how fields the program adds
 * are bound by name on Open, and how memo and blob fields store their data. The two helpers build
 * TDateTime values and readable traces for the table-driven cases.
 */
#include <gtest/gtest.h>

#include "platform/data/blob_fields.h"
#include "platform/data/memory_dataset_test_support.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/string_fields.h"
#include "platform/data/text_conversions.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

using testing::TMemoryDataSet;

// An out-of-range part is reported as a failure of the running test rather than aborting it.
TDateTime Moment(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  TDateTime date, time;
  EXPECT_TRUE(TryEncodeDate(y, m, d, date));
  EXPECT_TRUE(TryEncodeTime(h, n, s, 0, time));
  return CombineDateTime(date, time);
}

std::string Utf8(const TFieldValue& value) {
  if (const auto* s = std::get_if<std::u16string>(&value)) return ToUtf8(*s);
  // Only text inputs appear in the trace as they are; any other value is shown just as null or
  // value.
  return IsNullValue(value) ? "null" : "value";
}

TEST(Fields, ValuesConvertToTheFieldsKindOrAreRefused) {
  TMemoryDataSet table({{u"S", ftString, 5},
                        {u"G", ftGuid, 38},
                        {u"SI", ftSmallint},
                        {u"I", ftInteger},
                        {u"WD", ftWord},
                        {u"B", ftByte},
                        {u"L", ftLargeint},
                        {u"F", ftFloat},
                        {u"BO", ftBoolean},
                        {u"D", ftDate},
                        {u"T", ftTime},
                        {u"DT", ftDateTime},
                        {u"W", ftWideString, 10}});
  table.Open();
  // Append starts a new record, which the cases then write field by field.
  table.Append();
  struct Case {
    const char16_t* field;
    TFieldValue input;
    TFieldValue stored;  // null with an error: refused
    const char16_t* text;
    const char16_t* error = nullptr;
  };
  const std::u16string guid = u"{01234567-89AB-CDEF-0123-456789abcdef}";
  // Expected texts use a comma as decimal separator and year.month.day. for dates, the formats
  // these conversions produce here. Examples: text longer than Size 5 keeps its first 5
  // characters; 2.6 into an integer field rounds to 3; an empty string clears GUID, integer and
  // boolean fields to null; 40000 into Smallint is refused with the range -32768 to 32767; a
  // date-time written into a date field keeps only the date.
  const Case cases[] = {
      {u"S", u"Gulyásleves", u"Gulyá", u"Gulyá"},
      {u"S", int64_t{42}, u"42", u"42"},
      {u"S", 1.5, u"1,5", u"1,5"},
      {u"S", true, u"True", u"True"},
      {u"S", u"", u"", u""},
      {u"W", u"Hús", u"Hús", u"Hús"},
      {u"G", guid, guid, guid.c_str()},
      {u"G", u"", {}, u""},
      {u"G", u"{0123}", {}, u"", u"'{0123}' is not a valid GUID for field 'G'"},
      {u"I", u" 123 ", int64_t{123}, u"123"},
      {u"I", 2.6, int64_t{3}, u"3"},
      {u"I", u"", {}, u""},
      {u"I", u"12a", {}, u"", u"'12a' is not a valid integer value for field 'I'"},
      {u"I", true, {}, u"", u"Cannot access field 'I' as type Integer"},
      {u"SI",
       int64_t{40000},
       {},
       u"",
       u"40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {u"WD",
       int64_t{-1},
       {},
       u"",
       u"-1 is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
      {u"B", int64_t{255}, int64_t{255}, u"255"},
      {u"B",
       int64_t{256},
       {},
       u"",
       u"256 is not a valid value for field 'B'. The allowed range is 0 to 255"},
      {u"L", u"9223372036854775807", INT64_MAX, u"9223372036854775807"},
      {u"F", u"12,5", 12.5, u"12,5"},
      {u"F", int64_t{3}, 3.0, u"3"},
      {u"F", u"x", {}, u"", u"'x' is not a valid floating point value for field 'F'"},
      {u"BO", u"true", true, u"True"},
      {u"BO", u" False", false, u"False"},
      {u"BO", u"", {}, u""},
      {u"BO", u"igen", {}, u"", u"'igen' is not a valid boolean value for field 'BO'"},
      {u"D", u"2024.03.05.", Moment(2024, 3, 5), u"2024.03.05."},
      {u"D", Moment(2024, 3, 5, 13, 30), Moment(2024, 3, 5), u"2024.03.05."},
      {u"D", u"2024.02.30.", {}, u"", u"'2024.02.30.' is not a valid date for field 'D'"},
      {u"T", u"14:05", TimeOf(Moment(1899, 12, 30, 14, 5)), u"14:05:00"},
      {u"T", u"14", TimeOf(Moment(1899, 12, 30, 14)), u"14:00:00"},
      {u"DT", u"2024.03.05. 14:05:09", Moment(2024, 3, 5, 14, 5, 9), u"2024.03.05. 14:05:09"},
      {u"DT", int64_t{1}, {}, u"", u"Cannot access field 'DT' as type DateTime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.field) + " <- " + Utf8(c.input));
    TField& field = table.FieldByName(c.field);
    // Clearing first lets IsNull after a refused value prove that the refusal stored nothing.
    field.Clear();
    if (c.error != nullptr) {
      try {
        field.SetValue(c.input);
        // Reached only when SetValue returned without raising.
        ADD_FAILURE() << "accepted";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(ToUtf8(e.Message()), ToUtf8(c.error));
      }
      // A refused value leaves the field null, the state Clear left it in.
      EXPECT_TRUE(field.IsNull());
      continue;
    }
    field.SetValue(c.input);
    // For cases whose stored value is {} this compares against std::monostate, that is, null.
    EXPECT_EQ(field.Value(), c.stored);
    EXPECT_EQ(ToUtf8(field.AsString()), ToUtf8(c.text));
  }
}

TEST(Fields, ReadingAsAnotherKind) {
  TMemoryDataSet table({{u"S", ftString, 20},
                        {u"I", ftInteger},
                        {u"L", ftLargeint},
                        {u"F", ftFloat},
                        {u"DT", ftDateTime},
                        {u"BO", ftBoolean}});
  table.Open();
  table.Append();
  EXPECT_EQ(table.FieldByName(u"I").AsInteger(), 0);  // null reads as 0, "", false
  EXPECT_EQ(table.FieldByName(u"S").AsString(), u"");
  EXPECT_FALSE(table.FieldByName(u"BO").AsBoolean());
  table.FieldByName(u"S").SetAsString(u"42");
  EXPECT_EQ(table.FieldByName(u"S").AsInteger(), 42);
  EXPECT_EQ(table.FieldByName(u"S").AsFloat(), 42.0);
  table.FieldByName(u"S").SetAsString(u"True");
  EXPECT_TRUE(table.FieldByName(u"S").AsBoolean());
  // AsInteger on a string field parses its text, so the text True cannot be read as an integer.
  EXPECT_THROW(table.FieldByName(u"S").AsInteger(), EDatabaseError);
  table.FieldByName(u"I").SetAsInteger(7);
  EXPECT_EQ(table.FieldByName(u"I").AsFloat(), 7.0);
  EXPECT_EQ(table.FieldByName(u"I").AsLargeInt(), 7);
  // An integer field refuses to be read as a boolean instead of mapping zero and non-zero.
  EXPECT_THROW(table.FieldByName(u"I").AsBoolean(), EDatabaseError);
  table.FieldByName(u"L").SetAsLargeInt(int64_t{1} << 40);
  // 2 to the 40th does not fit the 32-bit result of AsInteger, so reading it raises instead of
  // truncating.
  EXPECT_THROW(table.FieldByName(u"L").AsInteger(), EDatabaseError);
  table.FieldByName(u"F").SetAsFloat(2.25);
  // Reading 2.25 as an integer gives 2, while the same float reads as a date-time of the same
  // number.
  EXPECT_EQ(table.FieldByName(u"F").AsInteger(), 2);
  EXPECT_EQ(table.FieldByName(u"F").AsDateTime(), TDateTime{2.25});
  table.FieldByName(u"DT").SetAsFloat(1.5);
  // Date-time 0 is 1899.12.30. here, so 1.5 is one and a half days later: noon on the 31st.
  EXPECT_EQ(table.FieldByName(u"DT").AsString(), u"1899.12.31. 12:00:00");
  EXPECT_EQ(table.FieldByName(u"DT").AsFloat(), 1.5);
}

TEST(Fields, EventsAroundValuesAndTexts) {
  TMemoryDataSet table({{u"NEV", ftString, 40}, {u"ELKNF", ftInteger}});
  table.AddRow({std::u16string(u"Leves"), int64_t{3}});
  table.Open();
  TField& level = table.FieldByName(u"ELKNF");
  std::vector<std::u16string> changes;
  // OnValidate sees the proposed value before it is stored; raising from it keeps the old value 3.
  level.OnValidate = [](TField&, const TFieldValue& value) {
    if (std::get<int64_t>(value) > 5) DatabaseError(u"1 to 5");
  };
  // OnChange runs after the value is stored, so it reads the new text.
  level.OnChange = [&](TField& f) { changes.push_back(f.AsString()); };
  // Only the display text is replaced; Text(), asked with display false, keeps the plain value.
  level.OnGetText = [](TField& f, std::u16string& text, bool display) {
    if (display) text = u"fok " + f.AsString();
  };
  table.Edit();
  // 6 fails validation, so OnChange does not run and changes stays empty until the 4 below.
  EXPECT_THROW(level.SetAsInteger(6), EDatabaseError);
  EXPECT_EQ(level.AsInteger(), 3);
  level.SetText(u"4");
  EXPECT_EQ(changes, std::vector<std::u16string>{u"4"});
  EXPECT_EQ(level.Text(), u"4");
  EXPECT_EQ(level.DisplayText(), u"fok 4");
  // With OnSetText set, SetText hands the text over to it: the text ** becomes the integer 2, its
  // length.
  level.OnSetText = [](TField& f, std::u16string_view text) {
    f.SetAsInteger(static_cast<int32_t>(text.size()));
  };
  level.SetText(u"**");
  EXPECT_EQ(level.AsInteger(), 2);
  // Integer fields are right-justified, and a string field's display width equals its Size of 40.
  EXPECT_EQ(level.Alignment(), taRightJustify);
  EXPECT_EQ(table.FieldByName(u"NEV").DisplayWidth(), 40);
}

TEST(Fields, CalculatedFieldsFollowTheirRecord) {
  TMemoryDataSet table({{u"NEV", ftString, 40}, {u"ENERG", ftInteger}});
  table.AddRow({std::u16string(u"Leves"), int64_t{100}});
  table.AddRow({std::u16string(u"Pörkölt"), int64_t{600}});
  // The data fields are created by the program here; Open binds them to the definitions of the
  // same name.
  table.AddField(std::make_unique<TStringField>(40)).SetFieldName(u"NEV");
  table.AddField(std::make_unique<TIntegerField>()).SetFieldName(u"ENERG");
  TField& label = table.AddField(std::make_unique<TStringField>(10));
  label.SetFieldName(u"LABEL");
  label.SetFieldKind(fkCalculated);
  TField& kilo = table.AddField(std::make_unique<TFloatField>());
  kilo.SetFieldName(u"KJ");
  kilo.SetFieldKind(fkCalculated);
  // OnCalcFields runs for each record reached and again when a data field changes while editing.
  table.OnCalcFields = [&](TDataSet& data) {
    label.SetAsString(data.FieldByName(u"NEV").AsString() + u"!");
    // With ENERG null, kilo is not set and reads as null, so calculated fields start each
    // calculation empty.
    if (!data.FieldByName(u"ENERG").IsNull())
      kilo.SetAsFloat(data.FieldByName(u"ENERG").AsInteger() * 4.2);
  };
  table.Open();
  EXPECT_EQ(label.AsString(), u"Leves!");
  EXPECT_EQ(kilo.AsFloat(), 420.0);
  table.Next();
  EXPECT_EQ(label.AsString(), u"Pörkölt!");  // at most 10 characters kept
  // A calculated field cannot be written from outside while the dataset is browsing.
  EXPECT_THROW(label.SetAsString(u"x"), EDatabaseError);
  table.Edit();
  table.FieldByName(u"NEV").SetAsString(u"Pörköltecske");
  // The calculated text is cut to the label's Size 10, so only the first 10 characters remain.
  EXPECT_EQ(label.AsString(), u"Pörköltecs");
  table.FieldByName(u"ENERG").Clear();
  EXPECT_TRUE(kilo.IsNull());
  table.Cancel();
  // Cancel brings back ENERG 600, and recalculating gives 600 * 4.2 = 2520.
  EXPECT_EQ(kilo.AsFloat(), 2520.0);

  table.Close();
  // Close keeps the four program-added fields but clears their values.
  EXPECT_EQ(table.FieldCount(), 4);  // the program's own fields stay
  EXPECT_TRUE(label.IsNull());
}

TEST(Fields, TheProgramsFieldsAreBoundByName) {
  TMemoryDataSet table({{u"NEV", ftString, 40}, {u"ENERG", ftInteger}});
  table.SetName(u"tbl_Recept");
  // This field has no matching definition, so Open fails with the dataset's name in front of the
  // message and the dataset stays closed.
  table.AddField(std::make_unique<TStringField>(40)).SetFieldName(u"HIANYZO");
  try {
    table.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"tbl_Recept: Field 'HIANYZO' not found");
  }
  EXPECT_FALSE(table.Active());

  TMemoryDataSet typed({{u"ENERG", ftInteger}});
  // The field's class must match the definition's type; a string field over an integer column is
  // refused.
  typed.AddField(std::make_unique<TStringField>(40)).SetFieldName(u"ENERG");
  try {
    typed.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Type mismatch for field 'ENERG', expecting: String actual: Integer");
  }
  // A failed Open must not leave any record buffers allocated.
  EXPECT_EQ(typed.LiveBuffers(), 0);

  TMemoryDataSet blobCalc({{u"ENERG", ftInteger}});
  TField& memo = blobCalc.AddField(std::make_unique<TMemoField>());
  memo.SetFieldName(u"M");
  // A blob field cannot be calculated, so Open refuses this memo.
  memo.SetFieldKind(fkCalculated);
  EXPECT_THROW(blobCalc.Open(), EDatabaseError);

  TMemoryDataSet open({{u"ENERG", ftInteger}});
  open.Open();
  // While the dataset is open, fields can be neither added nor renamed.
  EXPECT_THROW(open.AddField(std::make_unique<TIntegerField>()), EDatabaseError);
  EXPECT_THROW(open.FieldByName(u"ENERG").SetFieldName(u"X"), EDatabaseError);
}

TEST(Fields, MemoWideMemoAndBlobGoThroughStreams) {
  TMemoryDataSet table(
      {{u"LEIRAS", ftMemo}, {u"WIDE", ftWideMemo}, {u"KEP", ftBlob}, {u"ID", ftInteger}});
  table.Open();
  auto& leiras = dynamic_cast<TMemoField&>(table.FieldByName(u"LEIRAS"));
  auto& kep = dynamic_cast<TBlobField&>(table.FieldByName(u"KEP"));
  // The code page decides how the memo's text is turned into the bytes stored in the row.
  leiras.SetCodePage(1250);
  EXPECT_TRUE(leiras.IsBlob());
  EXPECT_THROW(leiras.SetAsString(u"x"), EDatabaseError);  // browse state

  table.Append();
  leiras.SetAsString(u"Főzés\r\nKész");
  table.FieldByName(u"WIDE").SetAsString(u"ő€");
  kep.SetAsBytes({0, 1, 255});
  EXPECT_TRUE(table.Modified());
  table.Post();
  // Memo and wide memo values are stored in the row as TBytes, while AsString reads them back as
  // text.
  const auto& row = table.Rows().back().Values;
  EXPECT_EQ(row[0],
            TFieldValue(TBytes{'F', 0xF5, 'z', 0xE9, 's', '\r', '\n', 'K', 0xE9, 's', 'z'}));
  EXPECT_EQ(row[1], TFieldValue(TBytes{0x51, 0x01, 0xAC, 0x20}));
  EXPECT_EQ(leiras.AsString(), u"Főzés\r\nKész");
  EXPECT_EQ(table.FieldByName(u"WIDE").AsString(), u"ő€");
  // A blob's AsString gives each byte as one character.
  EXPECT_EQ(kep.AsString(), std::u16string({0, 1, 255}));
  EXPECT_EQ(kep.DisplayText(), u"(BLOB)");
  EXPECT_EQ(kep.BlobSize(), 3);

  table.Edit();
  {
    // The block ends the stream's life before DataChanged tells the field that its data changed
    // through the stream.
    std::unique_ptr<TStream> stream = table.CreateBlobStream(kep, bmReadWrite);
    stream->Seek(0, soEnd);
    const uint8_t more = 7;
    stream->Write(&more, 1);
  }
  kep.DataChanged();
  EXPECT_TRUE(table.Modified());
  // Clearing a memo makes it null, and the null survives Post.
  leiras.Clear();
  EXPECT_TRUE(leiras.IsNull());
  table.Post();
  EXPECT_EQ(kep.AsBytes(), (TBytes{0, 1, 255, 7}));
  EXPECT_TRUE(leiras.IsNull());
  // A blob stream is refused for a field that is not a blob.
  EXPECT_THROW(table.CreateBlobStream(table.FieldByName(u"ID"), bmRead), EDatabaseError);
  EXPECT_THROW(kep.SetAsString(u"ő"), EDatabaseError);
}

}  // namespace
}  // namespace kx::data
