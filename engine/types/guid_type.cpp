/*
 * Builds the 16-byte GUID column type: it stores and loads a TVdbGuid field by field at
 * FValueOffset, orders stored GUIDs, and converts to and from braced hexadecimal text.
 * CompareStored is the ordering that both CompareTo and index keys use, so CompareTo first writes
 * both values into stored form. Null values read as the zero GUID, and empty text becomes null or
 * default. CanConvertFrom admits strings only for explicit conversions.
 */
#include "engine/types/guid_type.h"

#include "engine/types/type_errors.h"

namespace vdb {

namespace {

// Fields go at offsets 0, 4, 6 and 8, the same positions LoadGuid and CompareStored read.
void StoreGuid(uint8_t* p, const TVdbGuid& guid) {
  VdbStore(p, guid.Data1);
  VdbStore(p + 4, guid.Data2);
  VdbStore(p + 6, guid.Data3);
  std::memcpy(p + 8, guid.Data4, 8);
}

TVdbGuid LoadGuid(const uint8_t* p) {
  TVdbGuid guid;
  guid.Data1 = VdbLoad<uint32_t>(p);
  guid.Data2 = VdbLoad<uint16_t>(p + 4);
  guid.Data3 = VdbLoad<uint16_t>(p + 6);
  std::memcpy(guid.Data4, p + 8, 8);
  return guid;
}

// Returns -1 for anything that is not a hexadecimal digit, and FromText treats that as failure.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

TVdbGuidType::TVdbGuidType(int16_t level, bool nullable)
    : TVdbDataType(dtGuid, level, nullable, HasNullByteFor(dtGuid, nullable, level), 16, level >= 6,
                   u"Guid") {}

// Compares Data1, Data2 and Data3 as unsigned numbers, then bytes 8-9 loaded as one 16-bit number,
// then bytes 15 down to 10 one at a time. The first difference decides, so byte 10 matters only
// when everything else is equal.
int TVdbGuidType::CompareStored(const uint8_t* a, const uint8_t* b) {
  if (int order = Order(VdbLoad<uint32_t>(a), VdbLoad<uint32_t>(b))) return order;
  if (int order = Order(VdbLoad<uint16_t>(a + 4), VdbLoad<uint16_t>(b + 4))) return order;
  if (int order = Order(VdbLoad<uint16_t>(a + 6), VdbLoad<uint16_t>(b + 6))) return order;
  if (int order = Order(VdbLoad<uint16_t>(a + 8), VdbLoad<uint16_t>(b + 8))) return order;
  for (int i = 15; i >= 10; --i) {
    if (int order = Order(a[i], b[i])) return order;
  }
  return 0;
}

// Prints uppercase hex at fixed widths, with Data4[0..1] as the fourth group and Data4[2..7] as
// the fifth, which is exactly the shape FromText accepts.
std::u16string TVdbGuidType::ToText(const TVdbGuid& guid) {
  return kx::Format(
      u"{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}",
      {guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
       guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]});
}

bool TVdbGuidType::FromText(std::u16string_view text, TVdbGuid& guid) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  // Byte groups of 4, 2, 2, 2 and 6 match the text's 8-4-4-4-12 digits. A hyphen must follow every
  // group except the last, which ends at position 37, the closing brace already checked.
  uint8_t bytes[16];
  size_t pos = 1;
  int byte = 0;
  for (int group : {4, 2, 2, 2, 6}) {
    for (int i = 0; i < group; ++i, ++byte, pos += 2) {
      const int high = HexDigit(text[pos]);
      const int low = HexDigit(text[pos + 1]);
      if (high < 0 || low < 0) return false;
      bytes[byte] = static_cast<uint8_t>(high * 16 + low);
    }
    if (byte < 16) {
      if (text[pos] != u'-') return false;
      ++pos;
    }
  }
  // Text digits run most significant first, so "{00000001-0002-...}" yields Data1 = 1 and Data2 =
  // 2.
  guid.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
               bytes[3];
  guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, 8);
  return true;
}

const TVdbDataType* TVdbGuidType::GetNullableType(bool nullable) const {
  return GetDataType(dtGuid, nullable, FLevel);
}

const TVdbDataType* TVdbGuidType::GetLevelType(int16_t level) const {
  return GetDataType(dtGuid, FNullable, level);
}

void TVdbGuidType::GetMaximum(TVdbDataValue& value) const {
  TVdbGuid all;
  all.Data1 = 0xFFFFFFFF;
  all.Data2 = all.Data3 = 0xFFFF;
  std::memset(all.Data4, 0xFF, 8);
  SetGuid(value, all);
}

void TVdbGuidType::GetMinimum(TVdbDataValue& value) const {
  // Null is the minimum only for nullable types at level 4 or higher; in every other case the zero
  // GUID is the minimum.
  if (FNullable && FLevel >= 4) {
    SetNull(value);
  } else {
    SetGuid(value, TVdbGuid{});
  }
}

void TVdbGuidType::SetGuid(TVdbDataValue& value, const TVdbGuid& v) const {
  uint8_t* layout = PrepareLayout(value);
  StoreGuid(layout + FValueOffset, v);
  MarkAssigned(layout);
}

TVdbGuid TVdbGuidType::GetGuid(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  return LayoutIsNull(layout) ? TVdbGuid{} : LoadGuid(layout + FValueOffset);
}

bool TVdbGuidType::CanCompareTo(const TVdbDataType& other) const {
  return other.GetColumnType() == dtGuid || other.GetColumnType() == dtUnknown;
}

TVdbCompareResult TVdbGuidType::CompareTo(const TVdbDataValue& thisValue,
                                          const TVdbDataValue& otherValue,
                                          const TVdbDataType& other, TStrCmpOptions) const {
  // An incompatible type raises instead of returning a result; a null on either side yields
  // vcrNotComparable rather than an order.
  if (!CanCompareTo(other)) VdbTypeError(type_error::kCannotCompare);
  if (IsNull(thisValue) || other.IsNull(otherValue)) return vcrNotComparable;
  uint8_t a[16];
  uint8_t b[16];
  // Both values are rewritten in stored form so that this order matches what CompareStored gives
  // for the same GUIDs inside index keys.
  StoreGuid(a, GetGuid(thisValue));
  StoreGuid(b, other.GetGuid(otherValue));
  const int order = CompareStored(a, b);
  return order < 0 ? vcrLess : (order > 0 ? vcrGreater : vcrEqual);
}

bool TVdbGuidType::CanConvertFrom(const TVdbDataType& from, bool explicitly) const {
  return from.GetColumnType() == dtGuid || from.GetColumnType() == dtUnknown ||
         (explicitly && from.IsStringType());
}

void TVdbGuidType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                               const TVdbDataType& from) const {
  // Null sources become null or default; strings are parsed by ConvertFromString, GUIDs are
  // copied, and anything else goes to the base class.
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
  } else if (from.IsStringType()) {
    ConvertFromString(thisValue, from.GetWideString(fromValue));
  } else if (from.GetColumnType() == dtGuid) {
    SetGuid(thisValue, from.GetGuid(fromValue));
  } else {
    TVdbDataType::ConvertFrom(thisValue, fromValue, from);
  }
}

std::u16string TVdbGuidType::ConvertToString(const TVdbDataValue& value,
                                             const TVdbFormatSettings&) const {
  return IsNull(value) ? std::u16string() : ToText(GetGuid(value));
}

void TVdbGuidType::ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                     const TVdbFormatSettings&) const {
  // Only empty text is null or default; any other text must be the exact braced form, or an
  // EVdbConvertError is raised.
  if (text.empty()) {
    SetNullOrDefault(value);
    return;
  }
  TVdbGuid guid;
  if (!FromText(text, guid)) VdbConvertError(u"\"%s\" is not a valid GUID", {text});
  SetGuid(value, guid);
}

}  // namespace vdb
