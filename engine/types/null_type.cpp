/*
 * Defines two types that store no bytes: the null type and the relation type. The null type reads
 * as null for every value, compares as not comparable with anything, converts to any type by
 * making the target null or default, and widens to the other type made nullable. The relation type
 * is not nullable and cannot convert to any type. It keeps an object pointer inside an owned
 * value, treats every reference value as null and refuses to take an object through one.
 */
#include "engine/types/null_type.h"

#include "engine/types/type_errors.h"

namespace vdb {

// ---- TVdbNullType ----

TVdbNullType::TVdbNullType(int16_t level)
    : TVdbDataType(dtUnknown, level, true, false, 0, false, u"<null type>") {}

const TVdbDataType* TVdbNullType::GetNullableType(bool) const {
  return this;
}

const TVdbDataType* TVdbNullType::GetLevelType(int16_t level) const {
  return GetNullType(level);
}

void TVdbNullType::GetDefault(TVdbDataValue& value) const {
  InitValue(value);
}

bool TVdbNullType::IsNull(const TVdbDataValue&) const {
  return true;
}

// Reference values are left as they are; only owned values are reinitialized.
void TVdbNullType::SetNull(TVdbDataValue& value) const {
  if (!value.IsReference()) InitValue(value);
}

bool TVdbNullType::CanCompareTo(const TVdbDataType&) const {
  return true;
}

TVdbCompareResult TVdbNullType::CompareTo(const TVdbDataValue&, const TVdbDataValue&,
                                          const TVdbDataType&, TStrCmpOptions) const {
  return vcrNotComparable;
}

bool TVdbNullType::CanConvertTo(const TVdbDataType&, bool) const {
  return true;
}

void TVdbNullType::ConvertTo(const TVdbDataValue&, TVdbDataValue& toValue,
                             const TVdbDataType& to) const {
  // The source value is never read; the target becomes null, or its default when it cannot be
  // null.
  to.SetNullOrDefault(toValue);
}

std::u16string TVdbNullType::ConvertToString(const TVdbDataValue&,
                                             const TVdbFormatSettings&) const {
  return {};
}

// Combining null with another type gives the nullable form of that type.
const TVdbDataType* TVdbNullType::GetSuperType(const TVdbDataType& other) const {
  return other.GetNullableType(true);
}

// ---- TVdbRelationType ----

TVdbRelationType::TVdbRelationType(int16_t level)
    : TVdbDataType(dtRelation, level, false, false, 0, false, u"Relation") {}

const TVdbDataType* TVdbRelationType::GetNullableType(bool) const {
  return this;
}

const TVdbDataType* TVdbRelationType::GetLevelType(int16_t level) const {
  return GetDataType(dtRelation, false, level);
}

void TVdbRelationType::GetDefault(TVdbDataValue& value) const {
  InitValue(value);
}

// A reference, a value tagged with another column type, or a missing object all read as null.
bool TVdbRelationType::IsNull(const TVdbDataValue& value) const {
  return value.IsReference() || value.ColumnType != dtRelation || value.Object == nullptr;
}

void TVdbRelationType::SetObject(TVdbDataValue& value, void* object) const {
  // The object lives in the value itself, so a reference cannot hold one; InitValue clears the
  // value before the pointer is set.
  if (value.IsReference()) VdbTypeError(type_error::kAssignObject);
  InitValue(value);
  value.Object = object;
}

void* TVdbRelationType::GetObject(const TVdbDataValue& value) const {
  return IsNull(value) ? nullptr : value.Object;
}

bool TVdbRelationType::CanConvertTo(const TVdbDataType&, bool) const {
  return false;
}

}  // namespace vdb
