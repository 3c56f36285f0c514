#pragma once

#include <cstdint>

#include "platform/data/field.h"

namespace kx::data {

// Bytes of any length (ftBlob; also made for ftGraphic and ftTypedBinary definitions),
// read and written through the dataset's blob stream (TDataSet::CreateBlobStream). An
// empty content is null. Its value is TBytes; as text each byte is one character
// (U+0000..U+00FF) and writing a text with other characters raises. Its display text is
// "(BLOB)".
class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType type = ftBlob) : TField(type, 0) {}

  TBytes AsBytes() const;
  void SetAsBytes(const TBytes& bytes) { SetValue(TFieldValue{bytes}); }
  // The length of the content in bytes.
  int64_t BlobSize() const;

 protected:
  TFieldValue ReadValue() const override;
  void StoreValue(const TFieldValue& value) override;
  TFieldValue Coerce(const TFieldValue& value) const override;
  std::u16string FormatValue(const TFieldValue& value, bool displayText) const override;
  // The content's bytes as the field's value (not empty), and the bytes to store for a value
  // of the field's kind.
  virtual TFieldValue BytesToValue(TBytes bytes) const;
  virtual TBytes ValueToBytes(const TFieldValue& value) const;
};

// Text kept as 8-bit bytes in a code page (ftMemo, ftFmtMemo). Its value and AsString are
// the text; the stream carries the bytes in CodePage() (characters the page lacks become
// their base letter or "?"). The component sets the code page of its column.
class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TFieldType type = ftMemo) : TBlobField(type) {}

  // A Windows ANSI code page number (platform/locale TCodePage); 0 means 1252.
  uint16_t CodePage() const { return FCodePage; }
  void SetCodePage(uint16_t codePage) { FCodePage = codePage; }

 protected:
  TFieldValue Coerce(const TFieldValue& value) const override;
  std::u16string FormatValue(const TFieldValue& value, bool displayText) const override;
  TFieldValue BytesToValue(TBytes bytes) const override;
  TBytes ValueToBytes(const TFieldValue& value) const override;

 private:
  uint16_t FCodePage = 0;
};

// UTF-16 text (ftWideMemo); the stream carries it little-endian, two bytes a character.
class TWideMemoField : public TMemoField {
 public:
  TWideMemoField() : TMemoField(ftWideMemo) {}

 protected:
  TFieldValue BytesToValue(TBytes bytes) const override;
  TBytes ValueToBytes(const TFieldValue& value) const override;
};

}  // namespace kx::data
