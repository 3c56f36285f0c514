/*
 * Implements the blob, memo and wide memo fields on top of the dataset's blob stream. ReadValue
 * and StoreValue move the whole content as bytes. The virtual BytesToValue and ValueToBytes turn
 * those bytes into the field's value: raw bytes for TBlobField, code-page text for TMemoField and
 * little-endian UTF-16 for TWideMemoField. Coerce and FormatValue differ with the kind of value
 * each class holds.
 */
#include "platform/data/blob_fields.h"

#include "platform/data/data_errors.h"
#include "platform/data/dataset.h"
#include "platform/locale/code_page.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

const locale::TCodePage& CodePageOf(uint16_t number) {
  const locale::TCodePage* page = locale::TCodePage::Find(number);
  // An unknown page number falls back to the entry found for 0.
  if (page == nullptr) page = locale::TCodePage::Find(0);
  return *page;
}

}  // namespace

TBytes TBlobField::AsBytes() const {
  TDataSet* dataSet = DataSet();
  // Without an active dataset the content reads as empty, which ReadValue turns into null.
  if (dataSet == nullptr || !dataSet->Active()) return {};
  // CreateBlobStream takes a non-const field, hence the const_cast in this const reader.
  return dataSet->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead)->ReadAll();
}

int64_t TBlobField::BlobSize() const {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr || !dataSet->Active()) return 0;
  return dataSet->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead)->Size();
}

TFieldValue TBlobField::ReadValue() const {
  TBytes bytes = AsBytes();
  if (bytes.empty()) return {};
  return BytesToValue(std::move(bytes));
}

void TBlobField::StoreValue(const TFieldValue& value) {
  // A null value is stored as empty content, which reads back as null.
  const TBytes bytes = IsNullValue(value) ? TBytes() : ValueToBytes(value);
  // Writing requires the field to belong to a dataset, because DataSet() is used here without a
  // check.
  DataSet()->CreateBlobStream(*this, bmWrite)->ReplaceAll(bytes);
  DataChanged();
}

TFieldValue TBlobField::Coerce(const TFieldValue& value) const {
  if (IsNullValue(value) || std::holds_alternative<TBytes>(value)) return value;
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    TBytes bytes;
    bytes.reserve(s->size());
    for (char16_t c : *s) {
      // Each character becomes one byte: é (U+00E9) becomes byte 0xE9, while ő (U+0151) raises
      // through AccessError.
      if (c > 0xFF) AccessError(u"Blob");
      bytes.push_back(static_cast<uint8_t>(c));
    }
    return TFieldValue{std::move(bytes)};
  }
  AccessError(u"Blob");
}

std::u16string TBlobField::FormatValue(const TFieldValue& value, bool displayText) const {
  const TBytes& bytes = std::get<TBytes>(value);
  if (displayText) return u"(BLOB)";
  // Each byte widens to one character, the inverse of Coerce.
  return std::u16string(bytes.begin(), bytes.end());
}

TFieldValue TBlobField::BytesToValue(TBytes bytes) const {
  return TFieldValue{std::move(bytes)};
}

TBytes TBlobField::ValueToBytes(const TFieldValue& value) const {
  return std::get<TBytes>(value);
}

TFieldValue TMemoField::Coerce(const TFieldValue& value) const {
  if (IsNullValue(value)) return value;
  // Bytes are read as text in the field's code page; any other value is converted to its text.
  if (std::holds_alternative<TBytes>(value)) return BytesToValue(std::get<TBytes>(value));
  return TFieldValue{AnyValueToText(value)};
}

std::u16string TMemoField::FormatValue(const TFieldValue& value, bool) const {
  return std::get<std::u16string>(value);
}

TFieldValue TMemoField::BytesToValue(TBytes bytes) const {
  return TFieldValue{CodePageOf(FCodePage).ToUnicode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
}

TBytes TMemoField::ValueToBytes(const TFieldValue& value) const {
  const std::string bytes = CodePageOf(FCodePage).FromUnicode(std::get<std::u16string>(value));
  return TBytes(bytes.begin(), bytes.end());
}

// Two bytes form one character, low byte first, so {0x51, 0x01} gives U+0151. Because the length
// is halved, a final odd byte is left out.
TFieldValue TWideMemoField::BytesToValue(TBytes bytes) const {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return TFieldValue{std::move(text)};
}

TBytes TWideMemoField::ValueToBytes(const TFieldValue& value) const {
  const std::u16string& text = std::get<std::u16string>(value);
  TBytes bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    // Low byte first, so U+0151 is written as 0x51, 0x01.
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

}  // namespace kx::data
