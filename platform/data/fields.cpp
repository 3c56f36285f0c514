/*
 * Keeps a dataset's fields in an owning vector and builds the standard field object for a column
 * type. Each field's FIndex mirrors its position: Add sets it from the current count before
 * storing, and RemoveIf renumbers every remaining field, so indices run 0 to Count()-1 without
 * gaps. Lookup by name is linear, ignores ASCII case and returns the first match.
 */
#include "platform/data/fields.h"

#include <algorithm>

#include "platform/data/blob_fields.h"
#include "platform/data/date_time_fields.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/string_fields.h"
#include "platform/os/text.h"

namespace kx::data {

TField* TFields::Find(std::u16string_view name) const {
  for (const auto& field : FItems) {
    if (SameTextAscii(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

void TFields::Add(std::unique_ptr<TField> field) {
  // Count() is taken before push_back: with two fields stored, the new one gets index 2.
  field->FIndex = Count();
  FItems.push_back(std::move(field));
}

void TFields::RemoveIf(bool (*predicate)(const TField&)) {
  std::erase_if(FItems, [predicate](const std::unique_ptr<TField>& f) { return predicate(*f); });
  // Erasing shifts the later fields down, so every remaining field is renumbered. Removing index 1
  // of three moves the old index 2 to 1.
  for (int i = 0; i < Count(); ++i) FItems[i]->FIndex = i;
}

std::unique_ptr<TField> CreateStandardField(TFieldType type, int size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return std::make_unique<TStringField>(size, type);
    case ftWideString:
    case ftFixedWideChar:
      return std::make_unique<TWideStringField>(size, type);
    case ftGuid:
      return std::make_unique<TGuidField>();
    case ftSmallint:
      return std::make_unique<TSmallintField>();
    case ftInteger:
      return std::make_unique<TIntegerField>();
    case ftWord:
      return std::make_unique<TWordField>();
    case ftByte:
      return std::make_unique<TByteField>();
    case ftLargeint:
      return std::make_unique<TLargeintField>();
    case ftAutoInc:
      return std::make_unique<TAutoIncField>();
    case ftBoolean:
      return std::make_unique<TBooleanField>();
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      // Float, currency and BCD share one class; the type is passed on so that class can serve all
      // three.
      return std::make_unique<TFloatField>(type);
    case ftDate:
      return std::make_unique<TDateField>();
    case ftTime:
      return std::make_unique<TTimeField>();
    case ftDateTime:
      return std::make_unique<TDateTimeField>();
    case ftMemo:
    case ftFmtMemo:
      return std::make_unique<TMemoField>(type);
    case ftWideMemo:
      return std::make_unique<TWideMemoField>();
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      return std::make_unique<TBlobField>(type);
    case ftUnknown:
    case ftBytes:
    case ftVarBytes:
      // These types have no field class and fall through to nullptr, which callers have to check
      // before use.
      break;
  }
  return nullptr;
}

}  // namespace kx::data
