/*
 * Builds and compares index keys: a 4-byte record number followed by one image per key part. Parts
 * are laid out at fixed sizes, or, when FVariableSize is set, trimmed to what each part actually
 * holds. The constructor turns each TVdbKeyPart into a Part with its null placement, sizes, string
 * capacity and collation. BuildKey writes parts through WritePart, while KeyLength and Compare
 * walk a key with ReadPart, which must mirror WritePart's layout. Compare goes part by part and
 * falls back to the record number.
 */
#include "engine/types/index_key.h"

#include <algorithm>

#include "engine/types/guid_type.h"
#include "engine/types/string_type.h"

namespace vdb {

namespace {

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Any NaN sorts after every number and equals another NaN: NaN against 1.0 gives 1, and NaN
// against NaN gives 0.
int OrderDoubles(double a, double b) {
  const bool aNan = a != a;
  const bool bNan = b != b;
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? 1 : -1);
  return Order(a, b);
}

// UTF-16 characters of a key, which may lie at an odd address, as an aligned view.
class AlignedWide {
 public:
  // Aligned data is viewed in place. Otherwise it is copied into the 128-character local buffer,
  // or into the heap string for longer text, and the view then points into this object, so it is
  // valid only while this object lives and stays uncopied.
  AlignedWide(const uint8_t* data, int32_t length) {
    const size_t count = static_cast<size_t>(length);
    if (reinterpret_cast<uintptr_t>(data) % alignof(char16_t) == 0) {
      FView = std::u16string_view(reinterpret_cast<const char16_t*>(data), count);
      return;
    }
    char16_t* out = FLocal;
    if (count > std::size(FLocal)) {
      FHeap.resize(count);
      out = FHeap.data();
    }
    if (count > 0) std::memcpy(out, data, count * 2);
    FView = std::u16string_view(out, count);
  }
  std::u16string_view View() const { return FView; }

 private:
  char16_t FLocal[128];
  std::u16string FHeap;
  std::u16string_view FView;
};

}  // namespace

TVdbKeyLayout::TVdbKeyLayout(std::vector<TVdbKeyPart> parts, bool variableSize)
    : FVariableSize(variableSize) {
  for (const TVdbKeyPart& source : parts) {
    Part part;
    part.descending = source.Descending;
    if (source.DataType == nullptr) {
      part.code = kVdbRecordNoKeyPart;
      part.size = part.valueSize = 4;
      FParts.push_back(part);
      FMaxKeySize += part.size;
      continue;
    }
    const TVdbDataType& type = *source.DataType;
    part.code = type.GetColumnType();
    if (type.GetHasNullByte()) {
      const int16_t level = type.GetLevel();
      // Level 6 and higher put the null byte first. Levels 4 and 5 put it last and read it as
      // null. Lower levels keep it last only as a tie-breaking byte, which WritePart zeroes.
      part.nullMode = level >= 6   ? NullMode::kFirst
                      : level >= 4 ? NullMode::kLast
                                   : NullMode::kLastZero;
    }
    const int32_t nullBytes = type.GetHasNullByte() ? 1 : 0;
    part.isString = part.code == dtString || part.code == dtWideString;
    if (part.isString) {
      const auto& stringType = static_cast<const TVdbStringType&>(type);
      part.charSize = stringType.GetCharSize();
      part.prefixSize = stringType.GetLengthPrefixSize();
      part.columnMaxLength = stringType.GetMaxLength();
      // A positive source Size can shrink a string part below the column's data size, but never
      // below the null byte plus the length prefix. Capacity counts the characters that fit after
      // those: for a wide string with a null byte, prefix 2 and size 40, (40 - 1 - 2) / 2 = 18
      // characters, or fewer if the column is shorter.
      part.size = source.Size > 0 ? std::min(source.Size, type.GetDataSize()) : type.GetDataSize();
      part.size = std::max(part.size, nullBytes + part.prefixSize);
      part.capacity =
          std::min(part.columnMaxLength, (part.size - nullBytes - part.prefixSize) / part.charSize);
      part.collation =
          source.EngineCollation ? &TVdbCollation::Engine() : &stringType.GetCollation();
    } else {
      part.size = type.GetDataSize();
      part.valueSize = part.size - nullBytes;
    }
    FParts.push_back(part);
    FMaxKeySize += part.size;
  }
}

TVdbKeyLayout::PartView TVdbKeyLayout::ReadPart(const Part& part, const uint8_t* p) const {
  PartView view;
  if (!part.isString) {
    view.size = part.size;
    view.value = part.nullMode == NullMode::kFirst ? p + 1 : p;
    switch (part.nullMode) {
      case NullMode::kFirst:
        view.null = p[0] == 0;
        break;
      case NullMode::kLast:
        view.null = p[part.valueSize] == 0;
        break;
      case NullMode::kLastZero:
        view.trailing = p[part.valueSize];
        break;
      case NullMode::kNone:
        break;
    }
    return view;
  }
  const uint8_t* q = p;
  if (part.nullMode == NullMode::kFirst) {
    view.null = p[0] == 0;
    // A null kFirst string in a variable-size key is just its null byte, matching what WritePart
    // writes.
    if (view.null && FVariableSize) {
      view.size = 1;
      return view;
    }
    q = p + 1;
  }
  // The stored length is clipped to the part's capacity, which is the most characters WritePart
  // can have put there.
  view.length = static_cast<int32_t>(std::min<uint32_t>(VdbReadLengthPrefix(q, part.prefixSize),
                                                        static_cast<uint32_t>(part.capacity)));
  view.value = q + part.prefixSize;
  const int32_t used = view.length * part.charSize;
  if (!FVariableSize) {
    view.size = part.size;
    if (part.nullMode == NullMode::kLast) view.null = p[part.size - 1] == 0;
  } else {
    // In variable-size keys a part ends after its used characters plus, for kLast, the trailing
    // null byte; for example, prefix 1, 5 narrow characters and kLast give 1 + 5 + 1 = 7 bytes.
    view.size = static_cast<int32_t>(view.value - p) + used;
    if (part.nullMode == NullMode::kLast) {
      view.null = view.value[used] == 0;
      ++view.size;
    }
  }
  if (view.null) view.length = 0;
  return view;
}

int32_t TVdbKeyLayout::WritePart(const Part& part, const uint8_t* column, uint8_t* p) const {
  if (!part.isString) {
    // Non-string parts copy the whole fixed column image, null byte included, and kLastZero's
    // trailing byte is cleared in the key.
    std::memcpy(p, column, static_cast<size_t>(part.size));
    if (part.nullMode == NullMode::kLastZero) p[part.valueSize] = 0;
    return part.size;
  }
  // The column: [null byte, level 6] [prefix] [characters] [null byte, below level 6].
  const bool first = part.nullMode == NullMode::kFirst;
  const int32_t columnChars = part.columnMaxLength * part.charSize;
  const uint8_t* columnValue = column + (first ? 1 : 0);
  bool null = false;
  if (first) null = column[0] == 0;
  if (part.nullMode == NullMode::kLast) null = columnValue[part.prefixSize + columnChars] == 0;
  const int32_t stored =
      static_cast<int32_t>(std::min<uint32_t>(VdbReadLengthPrefix(columnValue, part.prefixSize),
                                              static_cast<uint32_t>(part.columnMaxLength)));
  // Long text is cut to the part's capacity, and the prefix written below holds this cut count
  // rather than the column's length.
  const int32_t count = null ? 0 : std::min(stored, part.capacity);
  const int32_t used = count * part.charSize;

  if (FVariableSize && first && null) {
    p[0] = 0;
    return 1;
  }
  const int32_t size = FVariableSize ? (first ? 1 : 0) + part.prefixSize + used +
                                           (part.nullMode == NullMode::kLast ? 1 : 0)
                                     : part.size;
  // Zeroing the whole part first leaves unused characters and padding as zeros, so fixed-size keys
  // with equal text have equal bytes.
  std::memset(p, 0, static_cast<size_t>(size));
  uint8_t* q = p;
  if (first) *q++ = null ? 0 : 1;
  VdbWriteLengthPrefix(q, part.prefixSize, static_cast<uint32_t>(count));
  if (used > 0)
    std::memcpy(q + part.prefixSize, columnValue + part.prefixSize, static_cast<size_t>(used));
  if (part.nullMode == NullMode::kLast) p[size - 1] = null ? 0 : 1;
  return size;
}

int32_t TVdbKeyLayout::BuildKey(int32_t recordNo, std::span<const uint8_t* const> columns,
                                uint8_t* key) const {
  // Clearing FMaxKeySize bytes leaves zero any part with no column given, because the loop stops
  // at the shorter of parts and columns.
  std::memset(key, 0, static_cast<size_t>(FMaxKeySize));
  SetRecordNo(key, recordNo);
  int32_t offset = 4;
  for (size_t i = 0; i < FParts.size() && i < columns.size(); ++i) {
    offset += WritePart(FParts[i], columns[i], key + offset);
  }
  return FVariableSize ? offset : FMaxKeySize;
}

int32_t TVdbKeyLayout::KeyLength(const uint8_t* key) const {
  if (!FVariableSize) return FMaxKeySize;
  int32_t offset = 4;
  // Variable-size parts have no stored offsets, so the length comes from reading every part in
  // turn.
  for (const Part& part : FParts) offset += ReadPart(part, key + offset).size;
  return offset;
}

int TVdbKeyLayout::CompareValues(const Part& part, const PartView& a, const PartView& b,
                                 TStrCmpOptions options) const {
  const uint8_t* x = a.value;
  const uint8_t* y = b.value;
  switch (part.code) {
    case dtChar:
    case dtByte:
    case dtBoolean:
    case dtEnum:
      return Order(x[0], y[0]);
    case dtSmallInt:
      return Order(VdbLoad<int16_t>(x), VdbLoad<int16_t>(y));
    case dtTime:
      if (part.valueSize == 2) return Order(VdbLoad<int16_t>(x), VdbLoad<int16_t>(y));
      return Order(VdbLoad<int32_t>(x), VdbLoad<int32_t>(y));
    case dtDate:
    case dtAutoInc:
    case dtLink:
    case dtInteger:
    case kVdbRecordNoKeyPart:
      return Order(VdbLoad<int32_t>(x), VdbLoad<int32_t>(y));
    case dtDateTime:
      if (int order = Order(VdbLoad<int32_t>(x), VdbLoad<int32_t>(y))) return order;
      return Order(VdbLoad<int32_t>(x + 4), VdbLoad<int32_t>(y + 4));
    case dtLargeInt:
      return Order(VdbLoad<int64_t>(x), VdbLoad<int64_t>(y));
    case dtFloat:
      return OrderDoubles(VdbLoad<double>(x), VdbLoad<double>(y));
    case dtGuid:
      return TVdbGuidType::CompareStored(x, y);
    case dtString:
      // Identical text is equal under every collation; only differing text needs one.
      if (a.length == b.length && std::memcmp(x, y, static_cast<size_t>(a.length)) == 0) return 0;
      return part.collation->Compare(
          std::string_view(reinterpret_cast<const char*>(x), static_cast<size_t>(a.length)),
          std::string_view(reinterpret_cast<const char*>(y), static_cast<size_t>(b.length)),
          options);
    case dtWideString: {
      if (a.length == b.length && std::memcmp(x, y, 2 * static_cast<size_t>(a.length)) == 0) {
        return 0;
      }
      // Wide text can sit at an odd offset in the key, so it is viewed through AlignedWide before
      // the collation reads it as char16_t.
      const AlignedWide left(x, a.length);
      const AlignedWide right(y, b.length);
      return part.collation->Compare(left.View(), right.View(), options);
    }
    case dtFixedBinary: {
      // Fixed binary holds a 4-byte length followed by the bytes. Lengths are clamped to
      // 0..valueSize-4, the common prefix is compared byte by byte, and a shorter value that
      // matches it sorts first.
      const int32_t capacity = part.valueSize - 4;
      const int32_t la = std::clamp(VdbLoad<int32_t>(x), 0, capacity);
      const int32_t lb = std::clamp(VdbLoad<int32_t>(y), 0, capacity);
      const int order = std::memcmp(x + 4, y + 4, static_cast<size_t>(std::min(la, lb)));
      return order != 0 ? (order < 0 ? -1 : 1) : Order(la, lb);
    }
    default:
      return 0;  // memo, blob, relation and wide memo parts are not indexable
  }
}

int TVdbKeyLayout::Compare(const uint8_t* a, const uint8_t* b, TStrCmpOptions options,
                           bool* partsEqual) const {
  const uint8_t* pa = a + 4;
  const uint8_t* pb = b + 4;
  for (const Part& part : FParts) {
    const PartView va = ReadPart(part, pa);
    const PartView vb = ReadPart(part, pb);
    int order = 0;
    const bool nullOrders = part.nullMode == NullMode::kFirst || part.nullMode == NullMode::kLast;
    // With kFirst or kLast, a null sorts before any value and two nulls are equal; kLastZero and
    // kNone parts always compare their values.
    if (nullOrders && (va.null || vb.null)) {
      order = va.null == vb.null ? 0 : (va.null ? -1 : 1);
    } else {
      order = CompareValues(part, va, vb, options);
      if (order == 0 && part.nullMode == NullMode::kLastZero)
        order = Order(va.trailing, vb.trailing);
    }
    if (order != 0) {
      if (partsEqual != nullptr) *partsEqual = false;
      // Descending reverses only this part's order, so nulls come after values in a descending
      // part.
      return part.descending ? -order : order;
    }
    // Each side advances by its own part size, and in variable-size keys those sizes can differ.
    pa += va.size;
    pb += vb.size;
  }
  if (partsEqual != nullptr) *partsEqual = true;
  // When all parts are equal, record numbers decide in ascending order, and descending parts never
  // reverse this step.
  return Order(RecordNo(a), RecordNo(b));
}

}  // namespace vdb
