#pragma once

#include "platform/data/field.h"

namespace kx::data {

// Text (ftString, ftFixedChar). Size is the most characters; a longer text keeps its first
// Size characters. Other kinds written to it are stored as their text (numbers in the
// default format settings, booleans "True"/"False", moments as DateTimeToStr). An empty
// text is stored as it is, not as null.
class TStringField : public TField {
 public:
  explicit TStringField(int size = 20, TFieldType type = ftString);

 protected:
  TFieldValue Coerce(const TFieldValue& value) const override;
  std::u16string FormatValue(const TFieldValue& value, bool displayText) const override;
  int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 20; }
};

// UTF-16 text (ftWideString, ftFixedWideChar); the same rules as text.
class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(int size = 20, TFieldType type = ftWideString)
      : TStringField(size, type) {}
};

// A GUID as text "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hexadecimal digits), size 38. An
// empty text is null; any other text must have that form ("'%s' is not a valid GUID for
// field '%s'").
class TGuidField : public TStringField {
 public:
  TGuidField() : TStringField(38, ftGuid) {}

 protected:
  TFieldValue Coerce(const TFieldValue& value) const override;
};

}  // namespace kx::data
