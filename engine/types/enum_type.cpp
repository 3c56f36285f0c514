/*
 * Implements an enumeration column type whose items pair a name with a numeric value and whose
 * value is stored in one byte. Names are matched without regard to ASCII case by a linear search,
 * and lookups by position check bounds and raise a type error. When the type is a flag set, a
 * value may be any combination of item values, text may list several comma-separated names, and
 * formatting joins the names of the bits that are set. Comparison and numeric conversion treat the
 * byte as a number, and nullable and level variants come from the shared GetEnumType factory with
 * the same items.
 */
#include "engine/types/enum_type.h"

#include <algorithm>

#include "engine/types/type_errors.h"
#include "platform/os/text.h"

namespace vdb {

namespace {

// The comma-joined names become FName; e.g. items Red and Green give "Red,Green".
std::u16string ItemNames(const std::vector<TVdbEnumItem>& items) {
  std::u16string names;
  for (const TVdbEnumItem& item : items) {
    if (!names.empty()) names.push_back(u',');
    names += item.Name;
  }
  return names;
}

}  // namespace

TVdbEnumType::TVdbEnumType(int16_t level, bool nullable, bool flags,
                           std::vector<TVdbEnumItem> items)
    : TVdbDataType(dtEnum, level, nullable, false, 1, false, u"<enumeration>"),
      FName(ItemNames(items)),
      FFlags(flags),
      FEnumItems(std::move(items)) {}

// When values repeat, the first item with that value wins; no match gives an empty string.
std::u16string TVdbEnumType::FindEnumName(int32_t value) const {
  for (const TVdbEnumItem& item : FEnumItems) {
    if (item.Value == value) return item.Name;
  }
  return {};
}

bool TVdbEnumType::TryFindEnumValue(std::u16string_view name, int32_t& value) const {
  for (const TVdbEnumItem& item : FEnumItems) {
    // The first match wins, so names that differ only in case resolve to the earlier item.
    if (kx::SameTextAscii(item.Name, name)) {
      value = item.Value;
      return true;
    }
  }
  return false;
}

int32_t TVdbEnumType::FindEnumValue(std::u16string_view name) const {
  int32_t value = 0;
  if (!TryFindEnumValue(name, value)) {
    VdbConvertError(u"\"%s\" is not a valid enumeration value for %s.", {name, FSqlName});
  }
  return value;
}

bool TVdbEnumType::HasEnumName(std::u16string_view name) const {
  int32_t value = 0;
  return TryFindEnumValue(name, value);
}

const std::u16string& TVdbEnumType::GetEnumName(int32_t index) const {
  // index is a position in the item list, not an item value.
  if (index < 0 || index >= GetEnumCount()) VdbTypeError(type_error::kEnumOverflow);
  return FEnumItems[static_cast<size_t>(index)].Name;
}

int32_t TVdbEnumType::GetEnumValue(int32_t index) const {
  if (index < 0 || index >= GetEnumCount()) VdbTypeError(type_error::kEnumOverflow);
  return FEnumItems[static_cast<size_t>(index)].Value;
}

std::u16string TVdbEnumType::CalcEnumNames(std::span<const std::u16string> names,
                                           char16_t separator, char16_t quote) {
  std::u16string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(separator);
    // A zero quote means no quoting; e.g. {"A", "B"} with ',' and '"' gives "A","B" with the
    // quotes.
    if (quote != 0) out.push_back(quote);
    out += names[i];
    if (quote != 0) out.push_back(quote);
  }
  return out;
}

std::u16string TVdbEnumType::CalcDefaultEnumNames(int32_t count, char16_t separator,
                                                  char16_t quote) {
  std::vector<std::u16string> names;
  // Names run from Enum1 to Enum<count>; a count of zero or less gives an empty string.
  for (int32_t i = 1; i <= count; ++i) names.push_back(kx::Format(u"Enum%d", {i}));
  return CalcEnumNames(names, separator, quote);
}

const TVdbDataType* TVdbEnumType::GetNullableType(bool nullable) const {
  return GetEnumType(nullable, FFlags, std::span<const TVdbEnumItem>(FEnumItems), FLevel);
}

const TVdbDataType* TVdbEnumType::GetLevelType(int16_t level) const {
  return GetEnumType(FNullable, FFlags, std::span<const TVdbEnumItem>(FEnumItems), level);
}

int32_t TVdbEnumType::AllFlags() const {
  int32_t all = 0;
  // The OR of every item value serves as the mask of allowed bits in flag mode.
  for (const TVdbEnumItem& item : FEnumItems) all |= item.Value;
  return all;
}

bool TVdbEnumType::IsValidValue(int64_t v) const {
  // Only values that fit the single stored byte pass. In flag mode any subset of the item bits is
  // accepted; e.g. items 1, 2 and 8 accept 11 but not 4. Otherwise the value must equal one item's
  // value.
  if (v < 0 || v > 255) return false;
  if (FFlags) return (v & ~int64_t{AllFlags()}) == 0;
  return std::any_of(FEnumItems.begin(), FEnumItems.end(),
                     [v](const TVdbEnumItem& item) { return item.Value == v; });
}

void TVdbEnumType::StoreByte(TVdbDataValue& value, int64_t v) const {
  PrepareLayout(value)[0] = static_cast<uint8_t>(v);
}

void TVdbEnumType::GetDefault(TVdbDataValue& value) const {
  const bool hasZero = std::any_of(FEnumItems.begin(), FEnumItems.end(),
                                   [](const TVdbEnumItem& item) { return item.Value == 0; });
  // Zero is chosen when some item has value 0 or there are no items; otherwise the first item's
  // value is used.
  StoreByte(value, hasZero || FEnumItems.empty() ? 0 : FEnumItems.front().Value);
}

void TVdbEnumType::GetMaximum(TVdbDataValue& value) const {
  int32_t maximum = 0;
  for (const TVdbEnumItem& item : FEnumItems) maximum = std::max(maximum, item.Value);
  // Flag sets use all item bits combined and plain enums the largest item value; with no items
  // both give 0.
  StoreByte(value, FFlags ? AllFlags() : maximum);
}

void TVdbEnumType::GetMinimum(TVdbDataValue& value) const {
  if (FNullable && FLevel >= 4) {
    SetNull(value);
    return;
  }
  // Starting from the first item keeps the minimum from being 0 when every item value is positive.
  int32_t minimum = FEnumItems.empty() ? 0 : FEnumItems.front().Value;
  for (const TVdbEnumItem& item : FEnumItems) minimum = std::min(minimum, item.Value);
  StoreByte(value, minimum);
}

bool TVdbEnumType::IsNull(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  // A missing layout or a zero byte is null; the constructor passes false for a separate null
  // byte.
  return layout == nullptr || layout[0] == 0;
}

void TVdbEnumType::SetInteger(TVdbDataValue& value, int64_t v) const {
  // For a nullable type 0 means null and skips validation; for a non-nullable type 0 must be a
  // valid value.
  if (v == 0 && FNullable) {
    SetNull(value);
    return;
  }
  if (!IsValidValue(v)) VdbTypeError(type_error::kEnumOverflow);
  StoreByte(value, v);
}

int64_t TVdbEnumType::GetInteger(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  // A missing layout reads as 0, the same as a zero byte.
  return layout == nullptr ? 0 : layout[0];
}

double TVdbEnumType::GetDouble(const TVdbDataValue& value) const {
  return static_cast<double>(GetInteger(value));
}

bool TVdbEnumType::CanCompareTo(const TVdbDataType& other) const {
  // Comparison is allowed only against numbers; names are never compared as text.
  return other.IsNumericType() || other.GetColumnType() == dtUnknown;
}

TVdbCompareResult TVdbEnumType::CompareTo(const TVdbDataValue& thisValue,
                                          const TVdbDataValue& otherValue,
                                          const TVdbDataType& other, TStrCmpOptions) const {
  if (!CanCompareTo(other)) VdbTypeError(type_error::kCannotCompare);
  if (IsNull(thisValue) || other.IsNull(otherValue)) return vcrNotComparable;
  const double a = GetDouble(thisValue);
  const double b = other.GetDouble(otherValue);
  // Both sides are compared as doubles, so an enum can meet a Float value by its byte.
  return a < b ? vcrLess : (a > b ? vcrGreater : vcrEqual);
}

bool TVdbEnumType::CanConvertTo(const TVdbDataType& to, bool) const {
  return to.IsNumericType() || to.IsStringType();
}

bool TVdbEnumType::CanConvertFrom(const TVdbDataType& from, bool explicitly) const {
  return from.IsNumericType() || from.GetColumnType() == dtUnknown ||
         (explicitly && from.IsStringType());
}

void TVdbEnumType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                               const TVdbDataType& from) const {
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
  } else if (from.IsStringType()) {
    ConvertFromString(thisValue, from.GetWideString(fromValue));
  } else if (from.IsNumericType()) {
    const double number = from.GetDouble(fromValue);
    // The number must be a whole number that IsValidValue accepts; e.g. 2.5 truncates to 2, fails
    // the equality check and raises the error.
    const int64_t v = static_cast<int64_t>(number);
    if (static_cast<double>(v) != number || !IsValidValue(v)) {
      VdbConvertError(u"\"%d\" is not a valid enumeration value for %s.", {v, FSqlName});
    }
    StoreByte(thisValue, v);
  } else {
    TVdbDataType::ConvertFrom(thisValue, fromValue, from);
  }
}

std::u16string TVdbEnumType::ConvertToString(const TVdbDataValue& value,
                                             const TVdbFormatSettings&) const {
  if (IsNull(value)) return {};
  const int32_t v = static_cast<int32_t>(GetInteger(value));
  // An exact item match is tried before splitting into flags, so a combined value that is itself
  // an item keeps that item's single name.
  for (const TVdbEnumItem& item : FEnumItems) {
    if (item.Value == v) return item.Name;
  }
  if (FFlags && (v & ~AllFlags()) == 0) {
    std::u16string names;
    for (const TVdbEnumItem& item : FEnumItems) {
      // Zero-valued items are skipped, since they would match every value; e.g. with A=1, B=2 and
      // C=4 the value 5 formats as "A,C".
      if (item.Value == 0 || (v & item.Value) != item.Value) continue;
      if (!names.empty()) names.push_back(u',');
      names += item.Name;
    }
    return names;
  }
  return kx::Format(u"%d", {v});  // a stored byte that names no item
}

void TVdbEnumType::ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                     const TVdbFormatSettings&) const {
  if (text.empty()) {
    SetNullOrDefault(value);
    return;
  }
  int32_t v = 0;
  // The whole text is tried as one name first, so an item name that contains a comma still
  // matches.
  if (TryFindEnumValue(text, v)) {
    StoreByte(value, v);
    return;
  }
  if (FFlags) {
    int32_t combined = 0;
    size_t start = 0;
    for (;;) {
      const size_t comma = text.find(u',', start);
      // Without another comma, comma is npos and substr takes the rest of the text. An empty or
      // unknown part, as in "A,,B" or a trailing comma, stops the loop and raises the error.
      const std::u16string_view name = text.substr(start, comma - start);
      int32_t flag = 0;
      if (!TryFindEnumValue(name, flag)) break;
      combined |= flag;
      if (comma == std::u16string_view::npos) {
        StoreByte(value, combined);
        return;
      }
      start = comma + 1;
    }
  }
  VdbConvertError(u"\"%s\" is not a valid enumeration value for %s.", {text, FSqlName});
}

const TVdbDataType* TVdbEnumType::GetSuperType(const TVdbDataType& other) const {
  if (other.GetColumnType() == dtEnum) {
    const auto& otherEnum = static_cast<const TVdbEnumType&>(other);
    // Two enums merge only with the same flag mode and equal item lists in the same order; the
    // result is nullable if either side is and takes the higher level.
    if (otherEnum.FFlags != FFlags || otherEnum.FEnumItems != FEnumItems) return nullptr;
    return GetNullableType(FNullable || other.GetNullable())
        ->GetLevelType(std::max(FLevel, other.GetLevel()));
  }
  // Every other kind is handled by the base class rules.
  return TVdbDataType::GetSuperType(other);
}

}  // namespace vdb
