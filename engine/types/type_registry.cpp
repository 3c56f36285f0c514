// The process-wide registry of data types: the class-level factories of TVdbDataType.
// One mutex serialises lookups and insertions; types are created under it (string types
// resolve their collation there, which takes only the collation cache's own lock).

#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/types/binary_type.h"
#include "engine/types/char_type.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/guid_type.h"
#include "engine/types/integer_type.h"
#include "engine/types/null_type.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Holds every type the factories below create, each owned by a unique_ptr, so the raw pointers
// handed out stay valid while the map grows and rehashes; nothing in this file removes an entry.
struct Registry {
  std::mutex lock;
  // Key: the type's kind and parameters as text. Guarded by lock.
  std::unordered_map<std::u16string, std::unique_ptr<TVdbDataType>> types;
};

Registry& TheRegistry() {
  // A function-local static is built on first use, and under C++11 rules that initialisation is
  // thread-safe.
  static Registry registry;
  return registry;
}

int16_t NormalLevel(int16_t level) {
  // A level outside kVdbMinLevel to kVdbMaxLevel falls back to kVdbMaxLevel instead of failing, so
  // every factory keys and builds with a valid level.
  return level < kVdbMinLevel || level > kVdbMaxLevel ? kVdbMaxLevel : level;
}

// The registered type under key, made by make() when missing.
template <typename T, typename Make>
const T* Lookup(std::u16string key, Make make) {
  Registry& registry = TheRegistry();
  // make() runs while the lock is held, so threads asking for one new key create it once; if
  // make() throws, as GetStringType does for an unknown collation, nothing is stored and the guard
  // releases the lock. The static_cast relies on each key being used for one concrete type only.
  std::lock_guard<std::mutex> guard(registry.lock);
  auto found = registry.types.find(key);
  if (found != registry.types.end()) return static_cast<const T*>(found->second.get());
  std::unique_ptr<T> created = make();
  const T* result = created.get();
  registry.types.emplace(std::move(key), std::move(created));
  return result;
}

std::u16string Key(int16_t code, int16_t level, bool nullable) {
  // Key prefix code|level|nullable, so level 6 and nullable give "<code>|6|1"; factories append
  // their further parameters after another bar.
  return kx::Format(u"%d|%d|%d", {code, level, nullable ? 1 : 0});
}

}  // namespace

const TVdbDataType* TVdbDataType::GetDataType(int16_t columnType, bool nullable, int16_t level) {
  level = NormalLevel(level);
  // Nullability is folded before keying, so a request that cannot be nullable at this level shares
  // the non-null object; the registry test shows AutoInc not nullable at level 6 and Char not at
  // level 3.
  nullable = nullable && MayBeNullable(columnType, level);
  switch (columnType) {
    case dtChar:
      return Lookup<TVdbCharType>(Key(columnType, level, nullable),
                                  [&] { return std::make_unique<TVdbCharType>(level, nullable); });
    case dtSmallInt:
    case dtByte:
    case dtBoolean:
    case dtAutoInc:
    case dtLink:
    case dtInteger:
    case dtLargeInt:
      return Lookup<TVdbIntegerType>(Key(columnType, level, nullable), [&] {
        return std::make_unique<TVdbIntegerType>(columnType, level, nullable);
      });
    case dtFloat:
      return GetFloatType(dtFloat, nullable, 2, level);
    case dtDate:
    case dtTime:
    case dtDateTime:
      // Date, Time and DateTime columns ask for precision 4 here.
      return GetDateTimeType(columnType, nullable, 4, level);
    case dtMemo:
    case dtWideMemo:
      return GetStringType(columnType, nullable, TVdbStringType::kUnlimited, u"", level);
    case dtBlob:
      return GetBinaryType(dtBlob, nullable, TVdbBinaryType::kUnlimited, level);
    case dtFixedBinary:
      return GetBinaryType(dtFixedBinary, nullable, 1, level);
    case dtRelation:
      // A relation is keyed and built as not nullable whatever nullable says.
      return Lookup<TVdbRelationType>(Key(columnType, level, false),
                                      [&] { return std::make_unique<TVdbRelationType>(level); });
    case dtGuid:
      return Lookup<TVdbGuidType>(Key(columnType, level, nullable),
                                  [&] { return std::make_unique<TVdbGuidType>(level, nullable); });
    case dtUnknown:
      return GetNullType(level);
    default:
      return nullptr;  // 1, 8 and 18 need parameters; 14, 15 and others do not exist
  }
}

// Maps a column's stored size to type parameters for the kinds whose size matters; every other
// code ignores size and goes to the first overload.
const TVdbDataType* TVdbDataType::GetDataType(int16_t columnType, bool nullable, int32_t size,
                                              int16_t level) {
  level = NormalLevel(level);
  // Whether a null byte is counted in the stored size, so it can be subtracted below.
  const bool nullByte = HasNullByteFor(columnType, nullable, level);
  switch (columnType) {
    case dtString:
    case dtWideString:
      return GetStringType(columnType, nullable,
                           TVdbStringType::CalcMaxLength(columnType, nullable, level, size), u"",
                           level);
    case dtTime:
      // Only a payload of exactly 2 bytes selects precision 2; nullable Time at level 6 with size
      // 3 has a null byte, 3 - 1 = 2, so precision 2, and any other size gives 4.
      return GetDateTimeType(dtTime, nullable, size - (nullByte ? 1 : 0) == 2 ? 2 : 4, level);
    case dtFixedBinary:
      // Four bytes plus any null byte are subtracted, so size 21 for a non-null column gives a
      // 17-byte binary; a result below 1 or above kMaxFixedLength makes GetBinaryType return
      // nullptr.
      return GetBinaryType(dtFixedBinary, nullable, size - 4 - (nullByte ? 1 : 0), level);
    default:
      return GetDataType(columnType, nullable, level);
  }
}

const TVdbStringType* TVdbDataType::GetStringType(int16_t columnType, bool nullable,
                                                  int32_t maxLength,
                                                  std::u16string_view collationName,
                                                  int16_t level) {
  level = NormalLevel(level);
  // Nullability is folded before validation and keying, so the key holds the effective flag.
  nullable = nullable && MayBeNullable(columnType, level);
  switch (columnType) {
    case dtString:
      // An out-of-range length raises engine error 189 with the length and both bounds, whereas an
      // unsupported code returns nullptr.
      if (maxLength < 1 || maxLength > TVdbStringType::kMaxAnsiLength) {
        VdbRaise(189, {maxLength, 1, TVdbStringType::kMaxAnsiLength});
      }
      break;
    case dtWideString:
      if (maxLength < 1 || maxLength > TVdbStringType::kMaxWideLength) {
        VdbRaise(189, {maxLength, 1, TVdbStringType::kMaxWideLength});
      }
      break;
    case dtMemo:
    case dtWideMemo:
      // Memo lengths are discarded, so any requested length, even 0, maps to the same unlimited
      // type.
      maxLength = TVdbStringType::kUnlimited;
      break;
    default:
      return nullptr;
  }
  // Key is code|level|nullable|maxLength| followed by the collation name as given, so differently
  // spelled names give distinct objects.
  std::u16string key = Key(columnType, level, nullable) + kx::Format(u"|%d|", {maxLength});
  key += collationName;
  return Lookup<TVdbStringType>(std::move(key), [&]() -> std::unique_ptr<TVdbStringType> {
    // The collation is resolved only when the type is first created; an unknown name throws here
    // (engine error 138 in the registry test), leaving no entry.
    const TVdbCollation& collation = TVdbCollation::Get(collationName);
    // ANSI string and memo use the ANSI class, wide string and wide memo the wide class.
    if (columnType == dtString || columnType == dtMemo) {
      return std::make_unique<TVdbAnsiStringType>(columnType, level, nullable, maxLength,
                                                  collation);
    }
    return std::make_unique<TVdbWideStringType>(columnType, level, nullable, maxLength, collation);
  });
}

const TVdbFloatType* TVdbDataType::GetFloatType(int16_t columnType, bool nullable, int16_t scale,
                                                int16_t level) {
  // Only dtFloat is accepted; the scale is part of the key, so scales 2 and 3 give separate types.
  if (columnType != dtFloat) return nullptr;
  level = NormalLevel(level);
  nullable = nullable && MayBeNullable(columnType, level);
  return Lookup<TVdbFloatType>(Key(columnType, level, nullable) + kx::Format(u"|%d", {scale}), [&] {
    return std::make_unique<TVdbFloatType>(level, nullable, scale);
  });
}

const TVdbEnumType* TVdbDataType::GetEnumType(bool nullable, bool flags,
                                              std::span<const std::u16string> names,
                                              int16_t level) {
  std::vector<TVdbEnumItem> items;
  // Values follow name order from 1: three names get 1, 2, 3, or 1, 2, 4 with flags. A ninth flag
  // name gets 256, which the other overload rejects with kEnumOverflow.
  int32_t value = 1;
  for (const std::u16string& name : names) {
    items.push_back({name, value});
    value = flags ? value * 2 : value + 1;
  }
  return GetEnumType(nullable, flags, std::span<const TVdbEnumItem>(items), level);
}

const TVdbEnumType* TVdbDataType::GetEnumType(bool nullable, bool flags,
                                              std::span<const TVdbEnumItem> items, int16_t level) {
  level = NormalLevel(level);
  nullable = nullable && MayBeNullable(dtEnum, level);
  // The key records the flags choice and every value and name in order, so the same names
  // reordered or renumbered make a different type.
  std::u16string key = Key(dtEnum, level, nullable) + (flags ? u"|f" : u"|n");
  for (const TVdbEnumItem& item : items) {
    // Checked while building the key, before the lock is taken; each value must lie in 0 to 255.
    if (item.Value < 0 || item.Value > 255) VdbTypeError(type_error::kEnumOverflow);
    key += kx::Format(u"|%d=", {item.Value});
    key += item.Name;
    key.push_back(u'\x1F');  // no name holds this separator's meaning
  }
  // The items are copied into the new type, because the span only refers to the caller's storage.
  return Lookup<TVdbEnumType>(std::move(key), [&] {
    return std::make_unique<TVdbEnumType>(level, nullable, flags,
                                          std::vector<TVdbEnumItem>(items.begin(), items.end()));
  });
}

const TVdbDateTimeType* TVdbDataType::GetDateTimeType(int16_t columnType, bool nullable,
                                                      int16_t precision, int16_t level) {
  level = NormalLevel(level);
  // The null-byte flag is derived from kind, nullability and level here; the five-argument
  // overload lets a caller pass it directly.
  return GetDateTimeType(columnType, nullable, precision,
                         HasNullByteFor(columnType, nullable, level), level);
}

const TVdbDateTimeType* TVdbDataType::GetDateTimeType(int16_t columnType, bool nullable,
                                                      int16_t precision, bool hasNullByte,
                                                      int16_t level) {
  if (columnType != dtDate && columnType != dtTime && columnType != dtDateTime) return nullptr;
  level = NormalLevel(level);
  nullable = nullable && MayBeNullable(columnType, level);
  // Only Time keeps a requested precision, and only within 1 to 4; Date, DateTime and out-of-range
  // requests all use 4 and so share one object.
  if (columnType != dtTime || precision < 1 || precision > 4) precision = 4;
  // A null byte is kept only for a nullable Time, so the flag never splits Date or DateTime types.
  hasNullByte = columnType == dtTime && nullable && hasNullByte;
  return Lookup<TVdbDateTimeType>(
      Key(columnType, level, nullable) + kx::Format(u"|%d|%d", {precision, hasNullByte ? 1 : 0}),
      [&] {
        return std::make_unique<TVdbDateTimeType>(columnType, level, nullable, precision,
                                                  hasNullByte);
      });
}

const TVdbBinaryType* TVdbDataType::GetBinaryType(int16_t columnType, bool nullable,
                                                  int32_t maxSize, int16_t level) {
  // Blobs ignore maxSize; a fixed binary needs 1 to kMaxFixedLength bytes, and any other size or
  // code returns nullptr.
  if (columnType == dtBlob) {
    maxSize = TVdbBinaryType::kUnlimited;
  } else if (columnType != dtFixedBinary || maxSize < 1 ||
             maxSize > TVdbBinaryType::kMaxFixedLength) {
    return nullptr;
  }
  level = NormalLevel(level);
  nullable = nullable && MayBeNullable(columnType, level);
  return Lookup<TVdbBinaryType>(
      Key(columnType, level, nullable) + kx::Format(u"|%d", {maxSize}),
      [&] { return std::make_unique<TVdbBinaryType>(columnType, level, nullable, maxSize); });
}

const TVdbNullType* TVdbDataType::GetNullType(int16_t level) {
  level = NormalLevel(level);
  // One null type per level, keyed as a nullable dtUnknown.
  return Lookup<TVdbNullType>(Key(dtUnknown, level, true),
                              [&] { return std::make_unique<TVdbNullType>(level); });
}

}  // namespace vdb
