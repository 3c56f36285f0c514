#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/data/date_time.h"

namespace kx::data {

// The kinds of value a field definition or a field can hold. Field objects exist for the
// kinds in the right-hand comments; the others can be described by field definitions only
// (a component reports them when it maps its own types), and get no field object.
enum TFieldType : uint8_t {
  ftUnknown,
  ftString,         // TStringField: text of at most Size characters
  ftFixedChar,      // TStringField
  ftWideString,     // TWideStringField
  ftFixedWideChar,  // TWideStringField
  ftSmallint,       // TSmallintField: signed 16-bit
  ftInteger,        // TIntegerField: signed 32-bit
  ftWord,           // TWordField: unsigned 16-bit
  ftByte,           // TByteField: unsigned 8-bit
  ftLargeint,       // TLargeintField: signed 64-bit
  ftAutoInc,        // TAutoIncField: signed 32-bit numbered by the table
  ftBoolean,        // TBooleanField
  ftFloat,          // TFloatField: double
  ftCurrency,
  ftBCD,
  ftDate,      // TDateField
  ftTime,      // TTimeField
  ftDateTime,  // TDateTimeField
  ftMemo,      // TMemoField: 8-bit text in a code page
  ftFmtMemo,
  ftWideMemo,  // TWideMemoField: UTF-16 text
  ftBlob,      // TBlobField: bytes
  ftGraphic,
  ftTypedBinary,
  ftBytes,
  ftVarBytes,
  ftGuid,  // TGuidField: text "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", Size 38
};

// English name of a field type for messages ("String", "Integer", "DateTime").
std::u16string_view FieldTypeName(TFieldType type);
bool IsBlobFieldType(TFieldType type);

using TBytes = std::vector<uint8_t>;

// A field's value as fields and datasets exchange it: null (std::monostate) or one of
// the alternatives below. Which alternative a field type uses:
//   text, wide text, GUID                    std::u16string
//   every integer type and auto-increment   int64_t
//   boolean                                  bool
//   float, currency, BCD                     double
//   date, time, date-time                    TDateTime
//   memo and wide memo (Value only)          std::u16string
//   blob (Value only)                        TBytes
using TFieldValue =
    std::variant<std::monostate, bool, int64_t, double, TDateTime, std::u16string, TBytes>;

inline bool IsNullValue(const TFieldValue& value) {
  return std::holds_alternative<std::monostate>(value);
}

}  // namespace kx::data
