#pragma once

#include "platform/data/field.h"

namespace kx::data {

// A moment (ftDateTime). Text is written with DateTimeToStr and read with TryStrToDateTime
// under the default format settings; an empty text is null; a float is taken as a
// TDateTime value.
class TDateTimeField : public TField {
 public:
  TDateTimeField() : TDateTimeField(ftDateTime) {}

 protected:
  explicit TDateTimeField(TFieldType type) : TField(type, 0) {}

  TFieldValue Coerce(const TFieldValue& value) const override;
  std::u16string FormatValue(const TFieldValue& value, bool displayText) const override;
  int DefaultDisplayWidth() const override { return 20; }
  bool ToBoolean(const TFieldValue& value) const override;
};

// A day (ftDate): any time of day written to it is dropped; text as DateToStr.
class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(ftDate) {}

 protected:
  int DefaultDisplayWidth() const override { return 12; }
};

// A time of day (ftTime): the day written with it is dropped; text as TimeToStr.
class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(ftTime) {}

 protected:
  int DefaultDisplayWidth() const override { return 10; }
};

}  // namespace kx::data
