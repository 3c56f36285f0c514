#pragma once

#include <cstdint>

#include "platform/data/field.h"

namespace kx::data {

// Whole numbers; each class holds the range of its type and refuses values outside it
// ("%s is not a valid value for field '%s'. The allowed range is %s to %s"). Text is read
// as a decimal number with an optional sign; floats are rounded to the nearest integer.
class TIntegerField : public TField {
 public:
  TIntegerField() : TIntegerField(ftInteger, INT32_MIN, INT32_MAX) {}

  int64_t MinValue() const { return FMinValue; }
  int64_t MaxValue() const { return FMaxValue; }

 protected:
  TIntegerField(TFieldType type, int64_t minValue, int64_t maxValue)
      : TField(type, 0), FMinValue(minValue), FMaxValue(maxValue) {}

  TFieldValue Coerce(const TFieldValue& value) const override;
  std::u16string FormatValue(const TFieldValue& value, bool displayText) const override;
  TAlignment DefaultAlignment() const override { return taRightJustify; }
  bool ToBoolean(const TFieldValue& value) const override;
  TDateTime ToDateTime(const TFieldValue& value) const override;

 private:
  const int64_t FMinValue;
  const int64_t FMaxValue;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(ftSmallint, INT16_MIN, INT16_MAX) {}

 protected:
  int DefaultDisplayWidth() const override { return 6; }
};

class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(ftWord, 0, UINT16_MAX) {}

 protected:
  int DefaultDisplayWidth() const override { return 5; }
};

class TByteField : public TIntegerField {
 public:
  TByteField() : TIntegerField(ftByte, 0, UINT8_MAX) {}

 protected:
  int DefaultDisplayWidth() const override { return 3; }
};

// Numbered by the table; components usually make it read-only.
class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(ftAutoInc, INT32_MIN, INT32_MAX) {}
};

class TLargeintField : public TIntegerField {
 public:
  TLargeintField() : TIntegerField(ftLargeint, INT64_MIN, INT64_MAX) {}

 protected:
  int DefaultDisplayWidth() const override { return 15; }
};

// Double-precision numbers (ftFloat; also made for ftCurrency and ftBCD definitions).
// Written as text with up to Precision significant digits and the default decimal
// separator; read from text with that separator or a point. Infinities and NaN are refused.
class TFloatField : public TField {
 public:
  explicit TFloatField(TFieldType type = ftFloat) : TField(type, 0) {}

  int Precision() const { return FPrecision; }
  void SetPrecision(int precision) {
    FPrecision = precision < 1 || precision > 17 ? 15 : precision;
  }

 protected:
  TFieldValue Coerce(const TFieldValue& value) const override;
  std::u16string FormatValue(const TFieldValue& value, bool displayText) const override;
  TAlignment DefaultAlignment() const override { return taRightJustify; }
  bool ToBoolean(const TFieldValue& value) const override;

 private:
  int FPrecision = 15;
};

// True or false. Its texts are DisplayValues, "True;False" by default; reading text
// compares with them (and with "true"/"false") ignoring case; an empty text is null.
class TBooleanField : public TField {
 public:
  TBooleanField() : TField(ftBoolean, 0) {}

  // "yes-text;no-text".
  std::u16string DisplayValues() const { return FTrueText + u";" + FFalseText; }
  void SetDisplayValues(std::u16string_view values);

 protected:
  TFieldValue Coerce(const TFieldValue& value) const override;
  std::u16string FormatValue(const TFieldValue& value, bool displayText) const override;
  int DefaultDisplayWidth() const override { return 5; }
  bool ToBoolean(const TFieldValue& value) const override;

 private:
  std::u16string FTrueText = u"True";
  std::u16string FFalseText = u"False";
};

}  // namespace kx::data
