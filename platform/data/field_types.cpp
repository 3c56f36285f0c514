/*
 * Gives the English name used in messages for each field type, and tells which types count as blob
 * types.
 */
#include "platform/data/field_types.h"

namespace kx::data {

std::u16string_view FieldTypeName(TFieldType type) {
  switch (type) {
    case ftString:
      return u"String";
    case ftFixedChar:
      return u"FixedChar";
    case ftWideString:
      return u"WideString";
    case ftFixedWideChar:
      return u"FixedWideChar";
    case ftSmallint:
      return u"Smallint";
    case ftInteger:
      return u"Integer";
    case ftWord:
      return u"Word";
    case ftByte:
      return u"Byte";
    case ftLargeint:
      return u"Largeint";
    case ftAutoInc:
      return u"AutoInc";
    case ftBoolean:
      return u"Boolean";
    case ftFloat:
      return u"Float";
    case ftCurrency:
      return u"Currency";
    case ftBCD:
      return u"BCD";
    case ftDate:
      return u"Date";
    case ftTime:
      return u"Time";
    case ftDateTime:
      return u"DateTime";
    case ftMemo:
      return u"Memo";
    case ftFmtMemo:
      return u"FmtMemo";
    case ftWideMemo:
      return u"WideMemo";
    case ftBlob:
      return u"Blob";
    case ftGraphic:
      return u"Graphic";
    case ftTypedBinary:
      return u"TypedBinary";
    case ftBytes:
      return u"Bytes";
    case ftVarBytes:
      return u"VarBytes";
    case ftGuid:
      return u"Guid";
    // ftUnknown leaves the switch and reaches the shared return. A value outside the enumerators
    // does the same, so both give Unknown.
    case ftUnknown:
      break;
  }
  return u"Unknown";
}

// Six types count as blobs: the three memo kinds plus ftBlob, ftGraphic and ftTypedBinary. ftBytes
// and ftVarBytes do not.
bool IsBlobFieldType(TFieldType type) {
  switch (type) {
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      return true;
    default:
      return false;
  }
}

}  // namespace kx::data
