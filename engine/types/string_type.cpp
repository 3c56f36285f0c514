/*
 * Stores and reads variable-length text for one-byte (code page) and two-byte (UTF-16) string and
 * memo types, both in record columns and as inline values. A column holds an optional null byte, a
 * length prefix of 1, 2 or 4 bytes and a fixed area of MaxLength characters; an inline value holds
 * a Blob buffer, owned when BlobSize > 0 and borrowed when it is 0. GetUnits is the read path and
 * StoreUnits the write path, which clamps to MaxLength and turns an empty string of a nullable
 * type into null. WideText gives either form as UTF-16 for matching, comparing and converting.
 */
#include "engine/types/string_type.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/types/type_errors.h"
#include "platform/locale/text_case.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Storage of empty, non-null inline strings (borrowed, never written).
alignas(8) uint8_t kEmptyText[8] = {};

// Example: VARCHAR(255) needs a 1-byte prefix, VARCHAR(256) a 2-byte one, and any MaxLength above
// 65535 a 4-byte one; wide types always take at least 2 bytes.
int32_t PrefixSizeOf(int16_t columnType, int32_t maxLength) {
  if (maxLength > 65535) return 4;
  if (columnType == dtString || columnType == dtMemo) return maxLength < 256 ? 1 : 2;
  return 2;
}

int32_t CharSizeOf(int16_t columnType) {
  return columnType == dtWideString || columnType == dtWideMemo ? 2 : 1;
}

// Memo columns take a fixed 4 bytes in the record; other strings take prefix plus MaxLength
// characters, e.g. VARWCHAR(10) is 2 + 10 × 2 = 22 bytes before any null byte.
int32_t ValueSizeOf(int16_t columnType, int32_t maxLength) {
  if (columnType == dtMemo || columnType == dtWideMemo) return 4;
  return PrefixSizeOf(columnType, maxLength) + maxLength * CharSizeOf(columnType);
}

bool IsCharType(const TVdbDataType& type) {
  return type.GetColumnType() == dtChar;
}

// A string value's text as aligned UTF-16: in place when it already is, else copied or
// decoded into a small buffer.
class WideText {
 public:
  // A null value (no data) and an empty one both leave an empty view and differ only in FNull.
  // Wide text is viewed in place only at a 2-byte aligned address; column characters follow a null
  // byte and a prefix, so they may start at an odd address and are then copied.
  WideText(const TVdbStringType& type, const TVdbDataValue& value) {
    const TVdbStringType::TUnits units = type.GetUnits(value);
    FNull = units.Data == nullptr;
    if (FNull || units.Length == 0) return;
    const size_t length = static_cast<size_t>(units.Length);
    if (type.GetCharSize() == 2) {
      if (reinterpret_cast<uintptr_t>(units.Data) % alignof(char16_t) == 0) {
        FView = std::u16string_view(reinterpret_cast<const char16_t*>(units.Data), length);
        return;
      }
      char16_t* out = Buffer(length);
      std::memcpy(out, units.Data, length * 2);
      FView = std::u16string_view(out, length);
      return;
    }
    const TVdbCollation& collation = type.GetCollation();
    // A multi-byte code page can join several bytes into one character, so the whole run is
    // decoded at once; a single-byte code page maps each byte to one character.
    if (!collation.HasSingleByteCodePage()) {
      FHeap = collation.ToWide(std::string_view(reinterpret_cast<const char*>(units.Data), length));
      FView = FHeap;
      return;
    }
    char16_t* out = Buffer(length);
    for (size_t i = 0; i < length; ++i) out[i] = collation.ToWideChar(units.Data[i]);
    FView = std::u16string_view(out, length);
  }

  bool IsNull() const { return FNull; }
  std::u16string_view View() const { return FView; }

 private:
  // Up to 128 characters go into FLocal with no allocation; longer text goes into FHeap.
  char16_t* Buffer(size_t length) {
    if (length <= std::size(FLocal)) return FLocal;
    FHeap.resize(length);
    return FHeap.data();
  }

  // FView may point into FLocal or FHeap, so a view taken from a WideText stays valid only while
  // that object lives.
  char16_t FLocal[128];
  std::u16string FHeap;
  std::u16string_view FView;
  bool FNull = true;
};

// A null value gives an empty view, the same as an empty string.
std::string_view AsBytes(const TVdbStringType::TUnits& units) {
  return units.Data == nullptr ? std::string_view()
                               : std::string_view(reinterpret_cast<const char*>(units.Data),
                                                  static_cast<size_t>(units.Length));
}

}  // namespace

// ---- TVdbStringType ----

TVdbStringType::TVdbStringType(int16_t columnType, int16_t level, bool nullable, int32_t maxLength,
                               const TVdbCollation& collation, std::u16string sqlName)
    : TVdbDataType(columnType, level, nullable, HasNullByteFor(columnType, nullable, level),
                   ValueSizeOf(columnType, maxLength), level >= 6 || maxLength == kUnlimited,
                   std::move(sqlName)),
      FMaxLength(maxLength),
      FCollationName(collation.Name()),
      FLocaleId(collation.LocaleId()),
      FStrCmpOptions(collation.Options()),
      FCollation(collation),
      FCharSize(CharSizeOf(columnType)),
      FPrefixSize(PrefixSizeOf(columnType, maxLength)) {}

// Inverts ValueSizeOf after taking off any null byte. Examples: size 257, nullable at level 6,
// leaves 256, minus a 1-byte prefix gives 255; size 259 gives 258 − 2 = 256; a VARWCHAR of size 23
// gives (22 − 2) / 2 = 10.
int32_t TVdbStringType::CalcMaxLength(int16_t columnType, bool nullable, int16_t level,
                                      int32_t size) {
  if (columnType == dtMemo || columnType == dtWideMemo) return kUnlimited;
  const int32_t rest = size - (HasNullByteFor(columnType, nullable, level) ? 1 : 0);
  if (columnType == dtWideString) return (rest - 2) / 2;
  return rest - (rest <= 256 ? 1 : 2);
}

bool TVdbStringType::IsSupportedCollation(std::u16string_view collationName) {
  return TVdbCollation::Find(collationName) != nullptr;
}

// True only for an inline value whose column type has this type's character width, so its Blob
// bytes can be read or reused as this type's units; a wide value is never read as one-byte text or
// the reverse.
bool TVdbStringType::HoldsOwnWidth(const TVdbDataValue& value) const {
  if (value.IsReference()) return false;
  if (FCharSize == 1) return value.ColumnType == dtString || value.ColumnType == dtMemo;
  return value.ColumnType == dtWideString || value.ColumnType == dtWideMemo;
}

// Null data means null. A column reads as null when its null byte is 0, and its stored length is
// clamped to MaxLength so a damaged prefix cannot read past the column. A memo column holds no
// text in place and gives no units; an inline value of the other width, or one without a buffer,
// reads as null as well.
TVdbStringType::TUnits TVdbStringType::GetUnits(const TVdbDataValue& value) const {
  if (value.IsReference()) {
    if (IsMemo()) return {};
    const uint8_t* column = value.Reference;
    if (FNullOffset >= 0 && column[FNullOffset] == 0) return {};
    const uint32_t stored = VdbReadLengthPrefix(column + FValueOffset, FPrefixSize);
    const int32_t length = static_cast<int32_t>(std::min<uint32_t>(stored, FMaxLength));
    return {column + FValueOffset + FPrefixSize, length};
  }
  if (!HoldsOwnWidth(value) || value.Blob.Blob == nullptr) return {};
  return {value.Blob.Blob, std::max(value.Blob.BlobLength, 0)};
}

void TVdbStringType::StoreUnits(TVdbDataValue& value, const void* units, int32_t length,
                                bool borrow) const {
  // Example: 40 characters into VARCHAR(20) keep 20; a negative length becomes 0, and 0 in a
  // nullable type becomes null.
  length = std::clamp(length, 0, FMaxLength);
  if (length == 0 && FNullable) {
    SetNull(value);
    return;
  }
  const size_t bytes = static_cast<size_t>(length) * static_cast<size_t>(FCharSize);
  if (value.IsReference()) {
    if (IsMemo()) VdbTypeError(type_error::kNotImplemented);
    uint8_t* column = value.Reference;
    uint8_t* chars = column + FValueOffset + FPrefixSize;
    // memmove because the source may lie inside this same column; zeroing the rest of the
    // character area keeps old text out of the unused places.
    if (bytes > 0) std::memmove(chars, units, bytes);
    std::memset(chars + bytes, 0, static_cast<size_t>(FMaxLength) * FCharSize - bytes);
    VdbWriteLengthPrefix(column + FValueOffset, FPrefixSize, static_cast<uint32_t>(length));
    MarkAssigned(column);
    return;
  }
  // Marks a source inside the value's own buffer: borrowing it would point at memory that Release
  // frees, so such a source goes to the copy paths below.
  const bool intoOwnBuffer = HoldsOwnWidth(value) && value.Blob.BlobSize > 0 &&
                             units >= value.Blob.Blob &&
                             units < value.Blob.Blob + value.Blob.BlobSize;
  // Empty and borrowed text take no allocation: the value points at kEmptyText or the caller's
  // units with BlobSize 0, so it owns nothing and the caller's memory must outlive it. kEmptyText
  // keeps the data non-null, so an empty value does not read as null.
  if (bytes == 0 || (borrow && !intoOwnBuffer)) {
    value.Release();
    value.ColumnType = FColumnType;
    value.Blob = {bytes == 0 ? kEmptyText : static_cast<uint8_t*>(const_cast<void*>(units)), length,
                  0};
    return;
  }
  // An owned buffer of the same width that is large enough is reused; memmove lets the source
  // overlap it.
  if (HoldsOwnWidth(value) && value.Blob.BlobSize >= static_cast<int32_t>(bytes)) {
    std::memmove(value.Blob.Blob, units, bytes);
    value.ColumnType = FColumnType;
    value.Blob.BlobLength = length;
    return;
  }
  // The new buffer is filled before Release, so a source lying inside the old buffer is still
  // readable while it is copied.
  auto* buffer = static_cast<uint8_t*>(std::malloc(bytes));
  if (buffer == nullptr) throw std::bad_alloc();
  std::memcpy(buffer, units, bytes);
  value.Release();
  value.ColumnType = FColumnType;
  value.Blob = {buffer, length, static_cast<int32_t>(bytes)};
}

void TVdbStringType::StoreWide(TVdbDataValue& value, std::u16string_view text) const {
  if (FCharSize == 2) {
    StoreUnits(value, text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), kUnlimited)));
    return;
  }
  // At most MaxLength characters are encoded, then characters are dropped one at a time until the
  // bytes fit; e.g. in VARCHAR(3) three characters of two bytes each shrink to one character of 2
  // bytes.
  size_t take = std::min<size_t>(text.size(), static_cast<size_t>(FMaxLength));
  std::string bytes = FCollation.ToAnsi(text.substr(0, take));
  // Multi-byte code pages may need more bytes than characters.
  while (bytes.size() > static_cast<size_t>(FMaxLength) && take > 0) {
    --take;
    bytes = FCollation.ToAnsi(text.substr(0, take));
  }
  StoreUnits(value, bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t TVdbStringType::GetLength(const TVdbDataValue& value) const {
  return GetUnits(value).Length;
}

void TVdbStringType::SetLength(TVdbDataValue& value, int32_t length) const {
  // The length is clamped to 0..MaxLength, or 0..0x3FFFFFFF for unlimited types; longer text is
  // cut and shorter text padded with zero characters. The bytes go through a separate buffer
  // because StoreUnits overwrites the value they are read from.
  length = std::clamp(length, 0, FMaxLength == kUnlimited ? 0x3FFFFFFF : FMaxLength);
  const TUnits units = GetUnits(value);
  std::vector<uint8_t> buffer(static_cast<size_t>(length) * FCharSize, 0);
  const size_t keep = static_cast<size_t>(std::min(length, units.Length)) * FCharSize;
  if (keep > 0) std::memcpy(buffer.data(), units.Data, keep);
  StoreUnits(value, buffer.data(), length);
}

// Appends one zero character, unless the value already holds MaxLength characters.
void TVdbStringType::GetMaximumFill(TVdbDataValue& value) const {
  const TUnits units = GetUnits(value);
  if (units.Length >= FMaxLength) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(units.Length + 1) * FCharSize, 0);
  if (units.Length > 0) {
    std::memcpy(buffer.data(), units.Data, static_cast<size_t>(units.Length) * FCharSize);
  }
  StoreUnits(value, buffer.data(), units.Length + 1);
}

// Null never matches. Example, "%b" against "abb": % first takes nothing and "b" fails on "a"; %
// takes "a" and "b" matches, but text remains; % takes "ab" and the last "b" ends both strings, so
// it matches.
bool TVdbStringType::Matches(const TVdbDataValue& value, std::u16string_view pattern,
                             char16_t escape) const {
  const WideText text(*this, value);
  if (text.IsNull()) return false;
  const std::u16string_view subject = text.View();
  // Every item of the pattern but "%" takes a fixed number of characters, so a mismatch
  // only ever needs the last "%" to take one character more (no recursion, no exponential
  // search). The rest after a "%" is tried only where at least one character remains.
  size_t s = 0;
  size_t p = 0;
  size_t starP = std::u16string_view::npos;
  size_t starS = 0;
  std::u16string run;
  for (;;) {
    bool advanced = false;
    if (p == pattern.size()) {
      if (s == subject.size()) return true;
    } else {
      const char16_t c = pattern[p];
      const bool escaped = escape != 0 && c == escape;
      if (!escaped && c == u'%') {
        // A trailing % matches whatever remains, even nothing, so "abc" matches "abc%".
        if (p + 1 == pattern.size()) return true;
        // A % that is not last needs at least one subject character left, so "a" does not match
        // "a%b".
        if (s >= subject.size()) return false;
        starP = ++p;
        starS = s;
        continue;
      }
      if (!escaped && c == u'_') {
        if (s < subject.size()) {
          ++s;
          ++p;
          advanced = true;
        }
      } else {
        // A literal run up to the next joker; an escape character takes the next one in.
        run.clear();
        size_t q = p;
        while (q < pattern.size()) {
          const char16_t d = pattern[q];
          if (escape != 0 && d == escape) {
            // An escape character at the very end of the pattern stands for itself.
            run.push_back(q + 1 < pattern.size() ? pattern[q + 1] : d);
            q += 2;
            continue;
          }
          if (d == u'%' || d == u'_') break;
          run.push_back(d);
          ++q;
        }
        // Runs compare through the collation, so its rules decide whether characters match; a run
        // longer than the remaining subject fails without comparing.
        if (subject.size() - s >= run.size() &&
            FCollation.Compare(std::u16string_view(run), subject.substr(s, run.size())) == 0) {
          s += run.size();
          // After an escape at the last place q lies one past the end, hence the min.
          p = std::min(q, pattern.size());
          advanced = true;
        }
      }
    }
    if (advanced) continue;
    // No match here: the last "%" takes one more character, if any remain after it.
    if (starP == std::u16string_view::npos || ++starS >= subject.size()) return false;
    s = starS;
    p = starP;
  }
}

// A nullable type's default is null. Otherwise a column gets length 0 (a memo column a zero 4-byte
// reference), and an inline value points at kEmptyText so that it stays non-null.
void TVdbStringType::GetDefault(TVdbDataValue& value) const {
  if (FNullable) {  // the empty string of a nullable type is null
    SetNull(value);
    return;
  }
  if (value.IsReference()) {
    if (IsMemo()) {
      VdbStore(value.Reference, int32_t{0});
      return;
    }
    VdbWriteLengthPrefix(value.Reference + FValueOffset, FPrefixSize, 0);
    MarkAssigned(value.Reference);
    return;
  }
  value.Release();
  value.ColumnType = FColumnType;
  value.Blob = {kEmptyText, 0, 0};
}

// The maximum is one zero character; for one-byte types StoreUnits reads the first byte of the
// array, which is also 0.
void TVdbStringType::GetMaximum(TVdbDataValue& value) const {
  const char16_t zero[1] = {0};
  StoreUnits(value, zero, 1);
}

// The minimum is the default: empty, or null in a nullable type.
void TVdbStringType::GetMinimum(TVdbDataValue& value) const {
  GetDefault(value);
}

// Size in bytes, two per character for wide types.
int32_t TVdbStringType::GetSize(const TVdbDataValue& value) const {
  return GetLength(value) * FCharSize;
}

// A memo column holds a 4-byte reference, copied raw between columns; an inline memo value can go
// into a memo column only when it is null. Other values read the source's units and store them
// through StoreUnits, which clamps them to this type's MaxLength.
void TVdbStringType::Assign(TVdbDataValue& dest, const TVdbDataValue& source) const {
  if (IsMemo() && dest.IsReference()) {
    if (source.IsReference()) {
      std::memmove(dest.Reference, source.Reference, 4);
    } else if (IsNull(source)) {
      SetNull(dest);
    } else {
      VdbTypeError(type_error::kNotImplemented);
    }
    return;
  }
  const TUnits units = GetUnits(source);
  if (units.Data == nullptr) {
    SetNullOrDefault(dest);
    return;
  }
  StoreUnits(dest, units.Data, units.Length);
}

// A zero memo reference is null; any other value is null when it has no data, or when it is empty
// in a nullable type.
bool TVdbStringType::IsNull(const TVdbDataValue& value) const {
  if (value.IsReference() && IsMemo()) return VdbLoad<int32_t>(value.Reference) == 0;
  const TUnits units = GetUnits(value);
  return units.Data == nullptr || (FNullable && units.Length == 0);
}

// Only the null byte and the length prefix are cleared; the character area keeps its old bytes
// behind the zero length. An inline value drops its buffer and keeps only its column type.
void TVdbStringType::SetNull(TVdbDataValue& value) const {
  CheckNullable();
  if (value.IsReference()) {
    if (IsMemo()) {
      VdbStore(value.Reference, int32_t{0});
      return;
    }
    if (FNullOffset >= 0) value.Reference[FNullOffset] = 0;
    VdbWriteLengthPrefix(value.Reference + FValueOffset, FPrefixSize, 0);
    return;
  }
  value.Release();
  value.ColumnType = FColumnType;
}

// One-byte types take the bytes as they are; wide types decode them with the collation first.
void TVdbStringType::SetAnsiString(TVdbDataValue& value, std::string_view text) const {
  if (FCharSize == 1) {
    StoreUnits(value, text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), kUnlimited)));
  } else {
    StoreWide(value, FCollation.ToWide(text));
  }
}

// Null and empty values both give an empty string.
std::string TVdbStringType::GetAnsiString(const TVdbDataValue& value) const {
  if (FCharSize == 1) return std::string(AsBytes(GetUnits(value)));
  return FCollation.ToAnsi(WideText(*this, value).View());
}

void TVdbStringType::SetWideString(TVdbDataValue& value, std::u16string_view text) const {
  StoreWide(value, text);
}

std::u16string TVdbStringType::GetWideString(const TVdbDataValue& value) const {
  return std::u16string(WideText(*this, value).View());
}

// Besides strings, Char columns and the null type can be compared; any other type makes CompareTo
// raise an error.
bool TVdbStringType::CanCompareTo(const TVdbDataType& other) const {
  return other.IsStringType() || IsCharType(other) || other.GetColumnType() == dtUnknown;
}

// Two one-byte values of the same code page compare their bytes directly, skipping decoding; every
// other pair compares as UTF-16. This type's collation decides in each case, with the caller's
// options, and a null side gives not comparable.
TVdbCompareResult TVdbStringType::CompareTo(const TVdbDataValue& thisValue,
                                            const TVdbDataValue& otherValue,
                                            const TVdbDataType& other,
                                            TStrCmpOptions options) const {
  if (!CanCompareTo(other)) VdbTypeError(type_error::kCannotCompare);
  if (IsNull(thisValue) || other.IsNull(otherValue)) return vcrNotComparable;
  int order = 0;
  if (other.IsStringType()) {
    const auto& otherString = static_cast<const TVdbStringType&>(other);
    if (FCharSize == 1 && otherString.FCharSize == 1 &&
        FCollation.CodePage() == otherString.FCollation.CodePage()) {
      order = FCollation.Compare(AsBytes(GetUnits(thisValue)),
                                 AsBytes(otherString.GetUnits(otherValue)), options);
    } else {
      const WideText a(*this, thisValue);
      const WideText b(otherString, otherValue);
      order = FCollation.Compare(a.View(), b.View(), options);
    }
  } else {
    const WideText a(*this, thisValue);
    order =
        FCollation.Compare(a.View(), std::u16string_view(other.GetWideString(otherValue)), options);
  }
  return order < 0 ? vcrLess : (order > 0 ? vcrGreater : vcrEqual);
}

// Implicitly only to text (strings and Char); explicitly to any type except blob, fixed binary,
// relation and the null type.
bool TVdbStringType::CanConvertTo(const TVdbDataType& to, bool explicitly) const {
  if (to.IsStringType() || IsCharType(to)) return true;
  const int16_t code = to.GetColumnType();
  return explicitly && code != dtBlob && code != dtFixedBinary && code != dtRelation &&
         code != dtUnknown;
}

// Any source but blob, fixed binary and relation, whether or not the cast is explicit.
bool TVdbStringType::CanConvertFrom(const TVdbDataType& from, bool) const {
  const int16_t code = from.GetColumnType();
  return code != dtBlob && code != dtFixedBinary && code != dtRelation;
}

// A string target converts through its own ConvertFrom, so code pages are handled there; other
// targets parse this value's text.
void TVdbStringType::ConvertTo(const TVdbDataValue& thisValue, TVdbDataValue& toValue,
                               const TVdbDataType& to) const {
  if (to.IsStringType()) {
    to.ConvertFrom(toValue, thisValue, *this);
  } else {
    to.ConvertFromString(toValue, GetWideString(thisValue));
  }
}

// One-byte pairs of the same code page copy their bytes unchanged, other strings go through
// UTF-16, and any other non-null type is stored as its ConvertToString text, cut to MaxLength.
void TVdbStringType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                                 const TVdbDataType& from) const {
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
  } else if (from.IsStringType()) {
    const auto& fromString = static_cast<const TVdbStringType&>(from);
    if (FCharSize == 1 && fromString.FCharSize == 1 &&
        FCollation.CodePage() == fromString.FCollation.CodePage()) {
      const TUnits units = fromString.GetUnits(fromValue);
      StoreUnits(thisValue, units.Data, units.Length);
    } else {
      StoreWide(thisValue, WideText(fromString, fromValue).View());
    }
  } else if (from.GetColumnType() == dtUnknown) {
    SetNullOrDefault(thisValue);
  } else {
    StoreWide(thisValue, from.ConvertToString(fromValue));
  }
}

std::u16string TVdbStringType::ConvertToString(const TVdbDataValue& value,
                                               const TVdbFormatSettings&) const {
  return GetWideString(value);
}

// Empty text goes to SetNullOrDefault instead of being stored.
void TVdbStringType::ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                       const TVdbFormatSettings&) const {
  if (text.empty()) {
    SetNullOrDefault(value);
  } else {
    StoreWide(value, text);
  }
}

namespace {

// The string type that holds length characters, wide or not: a memo when it is one
// already or when the length passes the limit.
const TVdbStringType* StringTypeFor(bool wide, bool memo, int64_t length, bool nullable,
                                    std::u16string_view collation, int16_t level) {
  const int32_t limit = wide ? TVdbStringType::kMaxWideLength : TVdbStringType::kMaxAnsiLength;
  if (length > limit) memo = true;
  const int16_t code = memo ? (wide ? dtWideMemo : dtMemo) : (wide ? dtWideString : dtString);
  return TVdbDataType::GetStringType(
      code, nullable, static_cast<int32_t>(std::max<int64_t>(length, 1)), collation, level);
}

// A Char counts as one character.
int64_t LengthOf(const TVdbDataType& type) {
  if (type.IsStringType()) return static_cast<const TVdbStringType&>(type).GetMaxLength();
  return 1;  // Char
}

}  // namespace

// Wide wins over one-byte and memo over fixed length; the length is the larger one and the
// collation is this type's. Example: VARCHAR(10) with VARWCHAR(20) gives VARWCHAR(20), and
// VARCHAR(5) with a Char stays VARCHAR(5).
const TVdbDataType* TVdbStringType::GetSuperType(const TVdbDataType& other) const {
  if (&other == this) return this;
  if (other.GetColumnType() == dtUnknown) return GetNullableType(true);
  if (!other.IsStringType() && !IsCharType(other)) return nullptr;
  const bool otherWide =
      other.IsStringType() && static_cast<const TVdbStringType&>(other).GetCharSize() == 2;
  const bool otherMemo = other.IsStringType() && static_cast<const TVdbStringType&>(other).IsMemo();
  return StringTypeFor(FCharSize == 2 || otherWide, IsMemo() || otherMemo,
                       std::max<int64_t>(FMaxLength, LengthOf(other)),
                       FNullable || other.GetNullable(), FCollationName,
                       std::max(FLevel, other.GetLevel()));
}

// Only UPPER and LOWER are supported, and both keep the type.
const TVdbDataType* TVdbStringType::GetResultDataType(TVdbDataUnaryOperator op) const {
  return op == duoStringUpper || op == duoStringLower ? this : nullptr;
}

const TVdbDataType* TVdbStringType::GetResultDataTypeWith(TVdbDataBinaryOperator op,
                                                          const TVdbDataType& other, bool) const {
  // Only + between text types. The length is the sum, e.g. VARCHAR(10) + VARCHAR(20) gives
  // VARCHAR(30); a sum above the limit, or a memo operand, gives an unlimited memo.
  if (op != dboPlus || (!other.IsStringType() && !IsCharType(other))) return nullptr;
  const bool otherWide =
      other.IsStringType() && static_cast<const TVdbStringType&>(other).GetCharSize() == 2;
  const bool otherMemo = other.IsStringType() && static_cast<const TVdbStringType&>(other).IsMemo();
  const bool memo = IsMemo() || otherMemo;
  const int64_t length = memo ? TVdbStringType::kUnlimited : int64_t{FMaxLength} + LengthOf(other);
  return StringTypeFor(FCharSize == 2 || otherWide, memo, length, FNullable || other.GetNullable(),
                       FCollationName, std::max(FLevel, other.GetLevel()));
}

// thisIsLeft sets the operand order. When this, the other side and the result are all one-byte
// strings the bytes are joined directly; otherwise, a Char operand included, both sides are joined
// as UTF-16. A null string side reads as empty, so NULL + 'a' gives 'a', and the result is cut to
// the result type's MaxLength.
void TVdbStringType::CalculateWith(TVdbDataBinaryOperator op, const TVdbDataValue& thisValue,
                                   const TVdbDataValue& otherValue, const TVdbDataType& other,
                                   TVdbDataValue& result, const TVdbDataType& resultType,
                                   bool thisIsLeft) const {
  if (op != dboPlus) VdbTypeError(type_error::kNotImplemented);
  if (FCharSize == 1 && resultType.IsStringType() &&
      static_cast<const TVdbStringType&>(resultType).GetCharSize() == 1 && other.IsStringType() &&
      static_cast<const TVdbStringType&>(other).GetCharSize() == 1) {
    const std::string a = GetAnsiString(thisValue);
    const std::string b = other.GetAnsiString(otherValue);
    resultType.SetAnsiString(result, thisIsLeft ? a + b : b + a);
    return;
  }
  const std::u16string mine = GetWideString(thisValue);
  const std::u16string theirs = other.GetWideString(otherValue);
  resultType.SetWideString(result, thisIsLeft ? mine + theirs : theirs + mine);
}

void TVdbStringType::CalculateWith(TVdbDataUnaryOperator op, const TVdbDataValue& value,
                                   TVdbDataValue& result, const TVdbDataType& resultType) const {
  if (IsNull(value)) {
    resultType.SetNullOrDefault(result);
    return;
  }
  // Case mapping uses the locale routines on UTF-16, so a one-byte value is decoded and encoded
  // again.
  const std::u16string text = GetWideString(value);
  if (op == duoStringUpper) {
    resultType.SetWideString(result, kx::locale::ToUpper(text));
  } else if (op == duoStringLower) {
    resultType.SetWideString(result, kx::locale::ToLower(text));
  } else {
    VdbTypeError(type_error::kNotImplemented);
  }
}

// ---- TVdbAnsiStringType ----

TVdbAnsiStringType::TVdbAnsiStringType(int16_t columnType, int16_t level, bool nullable,
                                       int32_t maxLength, const TVdbCollation& collation)
    : TVdbStringType(columnType, level, nullable, maxLength, collation,
                     columnType == dtMemo ? std::u16string(u"LONGVARCHAR")
                     : collation.Name().empty()
                         ? kx::Format(u"VARCHAR(%d)", {maxLength})
                         : kx::Format(u"VARCHAR(%d) COLLATE %s", {maxLength, collation.Name()})) {}

// Looks up the same string type with only the nullability changed.
const TVdbDataType* TVdbAnsiStringType::GetNullableType(bool nullable) const {
  return GetStringType(FColumnType, nullable, FMaxLength, FCollationName, FLevel);
}

// Looks up the same string type with only the level changed.
const TVdbDataType* TVdbAnsiStringType::GetLevelType(int16_t level) const {
  return GetStringType(FColumnType, FNullable, FMaxLength, FCollationName, level);
}

// Borrows: the value points at text without copying, so text must stay valid while the value uses
// it; empty text and text inside the value's own buffer are stored by StoreUnits without
// borrowing.
void TVdbAnsiStringType::SetAnsiStringRef(TVdbDataValue& value, const char* text,
                                          int32_t length) const {
  StoreUnits(value, text, length, true);
}

// Points into the column or the value's buffer; a null value gives an empty view.
std::string_view TVdbAnsiStringType::GetPAnsiChar(const TVdbDataValue& value) const {
  return AsBytes(GetUnits(value));
}

// ---- TVdbWideStringType ----

TVdbWideStringType::TVdbWideStringType(int16_t columnType, int16_t level, bool nullable,
                                       int32_t maxLength, const TVdbCollation& collation)
    : TVdbStringType(columnType, level, nullable, maxLength, collation,
                     columnType == dtWideMemo ? std::u16string(u"LONGVARWCHAR")
                                              : kx::Format(u"VARWCHAR(%d)", {maxLength})) {}

const TVdbDataType* TVdbWideStringType::GetNullableType(bool nullable) const {
  return GetStringType(FColumnType, nullable, FMaxLength, FCollationName, FLevel);
}

const TVdbDataType* TVdbWideStringType::GetLevelType(int16_t level) const {
  return GetStringType(FColumnType, FNullable, FMaxLength, FCollationName, level);
}

}  // namespace vdb
