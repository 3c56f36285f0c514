/*
 * Implements the column definitions. The base class keeps a shared registry data type, its data
 * size and the option bits in step. The subclasses, one per group of type codes, add their own
 * fields to the stored descriptor, and a factory picks the subclass from the type code. Every
 * change of type goes through SetDataType, which rewrites Size, coNullable and coNullByte from the
 * type, so callers never set those two bits. SaveToStored and LoadFromStored run the base part
 * first and then the subclass fields, and Clone copies through the protected copy constructor.
 */
#include "engine/definitions/column_def.h"

#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/string_type.h"
#include "storage/table/table_description.h"

namespace vdb {

// The enum values are the bits written to table files, so each one must equal its storage
// constant; a mismatch stops the build instead of writing wrong bits.
static_assert(coCalculated == kColumnOptionCalculated);
static_assert(coUncompiled == kColumnOptionUncompiled);
static_assert(coOnAppendOnly == kColumnOptionOnAppendOnly);
static_assert(coNullByte == kColumnOptionNullByte);
static_assert(coNullable == kColumnOptionNullable);
static_assert(coNoLinkIndex == kColumnOptionNoLinkIndex);

namespace {
// These are the two bits derived from the data type; every setter masks them out of caller input,
// and only SetDataType sets them.
constexpr uint32_t kTypeBits = coNullable | coNullByte;
}  // namespace

bool MayBeNullable(int16_t columnType, int16_t level) {
  return TVdbDataType::MayBeNullable(columnType, level);
}

// ---- TVdbColumnDef ----

TVdbColumnDef::TVdbColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options)
    : TVdbNamedDef(std::move(name)), FDataType(dataType), FOptions(options & ~kTypeBits) {
  // The initializer has already stripped the type bits, and this call sets Size and sets the bits
  // again from the type. For example, options 0x29 become 0x01 and then 0x29 again for a nullable
  // type with a null byte, but stay 0x01 for a non-nullable one. dataType is dereferenced here, so
  // it must not be nullptr.
  SetDataType(dataType);
}

TVdbColumnDef::~TVdbColumnDef() = default;

// The calculation is cloned so the copy owns its own; the data type pointer is shared, as registry
// types are never owned.
TVdbColumnDef::TVdbColumnDef(const TVdbColumnDef& other)
    : TVdbNamedDef(other),
      FCalculation(other.FCalculation ? other.FCalculation->Clone() : nullptr),
      FDataType(other.FDataType),
      FSize(other.FSize),
      FOptions(other.FOptions),
      FPosition(other.FPosition),
      FBaseRltnIdx(other.FBaseRltnIdx),
      FBaseFieldNo(other.FBaseFieldNo),
      FGapBefore(other.FGapBefore),
      FLegacyRange(other.FLegacyRange) {}

std::unique_ptr<TVdbColumnDef> TVdbColumnDef::Clone() const {
  // Uses new because std::make_unique cannot reach the protected copy constructor.
  return std::unique_ptr<TVdbColumnDef>(new TVdbColumnDef(*this));
}

void TVdbColumnDef::SetDataType(const TVdbDataType* dataType) {
  FDataType = dataType;
  // The data size is narrowed to int16_t and becomes the column's share of the record.
  FSize = static_cast<int16_t>(dataType->GetDataSize());
  FOptions &= ~kTypeBits;
  if (dataType->GetNullable()) FOptions |= coNullable;
  if (dataType->GetHasNullByte()) FOptions |= coNullByte;
}

void TVdbColumnDef::SetTableLevel(int16_t level) {
  // The type at the new level may lose nullability, and Size and the null bits follow it through
  // SetDataType.
  SetDataType(FDataType->GetLevelType(level));
}

void TVdbColumnDef::SetNullable(bool value, int16_t level) {
  const TVdbDataType* type = FDataType->GetLevelType(level);
  // The level sibling is taken first, so the nullability rule is checked against the type code at
  // the target level. A request for false always gives the non-nullable type, and a request for
  // true is dropped where MayBeNullable refuses it.
  SetDataType(type->GetNullableType(value && MayBeNullable(type->GetColumnType(), level)));
}

void TVdbColumnDef::SetOptions(uint32_t options) {
  // The type bits keep their current values and the rest comes from the caller. For example,
  // FOptions 0x28 with options 0x25 gives 0x05 | 0x28 = 0x2D.
  FOptions = (options & ~kTypeBits) | (FOptions & kTypeBits);
}

TVdbCalculationPurposes TVdbColumnDef::GetCalculationPurposes() const {
  // Without an expression the purpose is empty, whatever the option bits say; otherwise exactly
  // one purpose bit is returned, never a combination.
  if (FCalculation == nullptr) return 0;
  if ((FOptions & coCalculated) == 0) return clpInitialization;
  return (FOptions & coOnAppendOnly) != 0 ? clpAppending : clpUpdating;
}

uint32_t TVdbColumnDef::GetLocaleId() const {
  // The cast is made only after IsStringType confirms the type, and other types answer 0.
  return FDataType->IsStringType() ? static_cast<const TVdbStringType*>(FDataType)->GetLocaleId()
                                   : 0;
}

TStrCmpOptions TVdbColumnDef::GetStrCmpOptions() const {
  return FDataType->IsStringType()
             ? static_cast<const TVdbStringType*>(FDataType)->GetStrCmpOptions()
             : TStrCmpOptions{0};
}

void TVdbColumnDef::SaveToStored(TVdbStoredColumn& stored) const {
  stored.ColumnType = static_cast<uint8_t>(GetColumnType());
  stored.Name = GetName();
  stored.Options = FOptions;
  stored.Size = static_cast<uint16_t>(FSize);
  stored.LegacyRange = FLegacyRange;
  // The calculation fields are reset first, so a reused descriptor keeps no stale expression text;
  // with no expression the dialect flag stays true.
  stored.Calculation.clear();
  stored.CalculationInQueryDialect = true;
  if (FCalculation != nullptr) {
    stored.Calculation = FCalculation->GetSource();
    stored.CalculationInQueryDialect = FCalculation->GetSyntax() == tesVelmoraSQL;
  }
}

void TVdbColumnDef::LoadFromStored(const TVdbStoredColumn& stored) {
  // Only the legacy range is read here, because the type, name and options were fixed when the
  // definition was made.
  FLegacyRange = stored.LegacyRange;
}

// ---- TVdbTextColumnDef ----

TVdbTextColumnDef::TVdbTextColumnDef(std::u16string name, const TVdbDataType* dataType,
                                     uint32_t options, std::u16string collationName)
    : TVdbColumnDef(std::move(name), dataType, options), FCollationName(std::move(collationName)) {}

std::unique_ptr<TVdbColumnDef> TVdbTextColumnDef::Clone() const {
  return std::unique_ptr<TVdbColumnDef>(new TVdbTextColumnDef(*this));
}

int32_t TVdbTextColumnDef::GetMaxLength() const {
  const TVdbDataType* type = GetDataType();
  // A type that is not a string type answers 1.
  return type->IsStringType() ? static_cast<const TVdbStringType*>(type)->GetMaxLength() : 1;
}

void TVdbTextColumnDef::SaveToStored(TVdbStoredColumn& stored) const {
  TVdbColumnDef::SaveToStored(stored);
  stored.CollationName = FCollationName;
  const int16_t code = GetColumnType();
  // Only String and WideString store a length; Char and the memo types store 0.
  stored.MaxLength =
      code == dtString || code == dtWideString ? static_cast<uint16_t>(GetMaxLength()) : 0;
}

void TVdbTextColumnDef::LoadFromStored(const TVdbStoredColumn& stored) {
  TVdbColumnDef::LoadFromStored(stored);
  FCollationName = stored.CollationName;
}

// ---- TVdbNumberColumnDef ----

TVdbNumberColumnDef::TVdbNumberColumnDef(std::u16string name, const TVdbDataType* dataType,
                                         uint32_t options)
    : TVdbColumnDef(std::move(name), dataType, options) {}

std::unique_ptr<TVdbColumnDef> TVdbNumberColumnDef::Clone() const {
  return std::unique_ptr<TVdbColumnDef>(new TVdbNumberColumnDef(*this));
}

int16_t TVdbNumberColumnDef::GetScale() const {
  // The static_cast relies on the factory, which makes this class only for dtFloat types.
  return static_cast<const TVdbFloatType*>(GetDataType())->GetScale();
}

void TVdbNumberColumnDef::SetScale(int16_t scale) {
  const TVdbDataType* type = GetDataType();
  // The registry type is rebuilt with the current nullability and level and only the scale
  // changed, so SetDataType refreshes Size and the bits.
  SetDataType(TVdbDataType::GetFloatType(dtFloat, type->GetNullable(), scale, type->GetLevel()));
}

void TVdbNumberColumnDef::SaveToStored(TVdbStoredColumn& stored) const {
  TVdbColumnDef::SaveToStored(stored);
  stored.Scale = static_cast<uint8_t>(GetScale());
}

// ---- TVdbTimeColumnDef ----

TVdbTimeColumnDef::TVdbTimeColumnDef(std::u16string name, const TVdbDataType* dataType,
                                     uint32_t options)
    : TVdbColumnDef(std::move(name), dataType, options) {}

std::unique_ptr<TVdbColumnDef> TVdbTimeColumnDef::Clone() const {
  return std::unique_ptr<TVdbColumnDef>(new TVdbTimeColumnDef(*this));
}

int16_t TVdbTimeColumnDef::GetPrecision() const {
  // The static_cast relies on the factory, which makes this class only for dtTime types.
  return static_cast<const TVdbDateTimeType*>(GetDataType())->GetPrecision();
}

void TVdbTimeColumnDef::SaveToStored(TVdbStoredColumn& stored) const {
  TVdbColumnDef::SaveToStored(stored);
  stored.Precision = static_cast<uint8_t>(GetPrecision());
}

// ---- TVdbEnumColumnDef ----

TVdbEnumColumnDef::TVdbEnumColumnDef(std::u16string name, const TVdbDataType* dataType,
                                     uint32_t options)
    : TVdbColumnDef(std::move(name), dataType, options) {}

std::unique_ptr<TVdbColumnDef> TVdbEnumColumnDef::Clone() const {
  return std::unique_ptr<TVdbColumnDef>(new TVdbEnumColumnDef(*this));
}

const std::vector<TVdbEnumItem>& TVdbEnumColumnDef::GetItems() const {
  return static_cast<const TVdbEnumType*>(GetDataType())->GetEnumItems();
}

std::vector<std::u16string> TVdbEnumColumnDef::GetItemNames() const {
  std::vector<std::u16string> names;
  // The names come out in the enumeration type's item order.
  for (const TVdbEnumItem& item : GetItems()) names.push_back(item.Name);
  return names;
}

void TVdbEnumColumnDef::SaveToStored(TVdbStoredColumn& stored) const {
  TVdbColumnDef::SaveToStored(stored);
  stored.EnumNames = GetItemNames();
}

// ---- TVdbRecordIdColumnDef ----

TVdbRecordIdColumnDef::TVdbRecordIdColumnDef(std::u16string name, const TVdbDataType* dataType,
                                             uint32_t options)
    : TVdbColumnDef(std::move(name), dataType, options) {}

std::unique_ptr<TVdbColumnDef> TVdbRecordIdColumnDef::Clone() const {
  return std::unique_ptr<TVdbColumnDef>(new TVdbRecordIdColumnDef(*this));
}

// ---- TVdbAdlColumnDef ----

TVdbAdlColumnDef::TVdbAdlColumnDef(std::u16string name, const TVdbDataType* dataType,
                                   uint32_t options, std::u16string linkedTable)
    : TVdbColumnDef(std::move(name), dataType, options), FLinkedTable(std::move(linkedTable)) {}

std::unique_ptr<TVdbColumnDef> TVdbAdlColumnDef::Clone() const {
  return std::unique_ptr<TVdbColumnDef>(new TVdbAdlColumnDef(*this));
}

void TVdbAdlColumnDef::SaveToStored(TVdbStoredColumn& stored) const {
  TVdbColumnDef::SaveToStored(stored);
  // Only the table name is stored; Resolution is neither saved nor loaded.
  stored.LinkedTable = FLinkedTable;
}

void TVdbAdlColumnDef::LoadFromStored(const TVdbStoredColumn& stored) {
  TVdbColumnDef::LoadFromStored(stored);
  FLinkedTable = stored.LinkedTable;
}

// ---- Factories ----

std::unique_ptr<TVdbColumnDef> CreateColumnDef(std::u16string name, const TVdbDataType* dataType,
                                               uint32_t options) {
  // The collation is empty; the factory passes it only to text columns.
  return CreateStringColumnDef(std::move(name), dataType, options, {});
}

std::unique_ptr<TVdbColumnDef> CreateStringColumnDef(std::u16string name,
                                                     const TVdbDataType* dataType, uint32_t options,
                                                     std::u16string collationName) {
  // A nullptr type answers nullptr before any dereference.
  if (dataType == nullptr) return nullptr;
  switch (dataType->GetColumnType()) {
    case dtChar:
    case dtString:
    case dtMemo:
    case dtWideString:
    case dtWideMemo:
      return std::make_unique<TVdbTextColumnDef>(std::move(name), dataType, options,
                                                 std::move(collationName));
    case dtFloat:
      return std::make_unique<TVdbNumberColumnDef>(std::move(name), dataType, options);
    case dtTime:
      return std::make_unique<TVdbTimeColumnDef>(std::move(name), dataType, options);
    case dtEnum:
      return std::make_unique<TVdbEnumColumnDef>(std::move(name), dataType, options);
    case dtAutoInc:
      return std::make_unique<TVdbRecordIdColumnDef>(std::move(name), dataType, options);
    case dtLink:
    case dtRelation:
      return std::make_unique<TVdbAdlColumnDef>(std::move(name), dataType, options);
    case dtSmallInt:
    case dtByte:
    case dtBoolean:
    case dtDate:
    case dtBlob:
    case dtInteger:
    case dtDateTime:
    case dtLargeInt:
    case dtGuid:
      // The remaining listed codes carry nothing beyond the base fields.
      return std::make_unique<TVdbColumnDef>(std::move(name), dataType, options);
    default:
      return nullptr;  // 14, 15, fixed binary and above, the null type
  }
}

}  // namespace vdb
