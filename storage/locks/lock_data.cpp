/*
 * Converts the lock-file header and session entries between structs and fixed little-endian byte
 * layouts, with matching offsets in Load and Store. Session Load reads only the live bytes and
 * never touches the vital-sign byte, which the owner keeps locked. Session Store fills all 56
 * bytes.
 */
#include "storage/locks/lock_data.h"

#include <algorithm>
#include <cstring>

#include "storage/fs/byte_order.h"

namespace vdb {

TVdbTableLockData TVdbTableLockData::Fresh() {
  TVdbTableLockData data;
  data.Tag = kTag;
  data.Version = kVersion;
  return data;
}

void TVdbTableLockData::Load(const uint8_t* bytes) {
  Tag = LoadLE32(bytes);
  Version = LoadLE16(bytes + 4);
  ChangeCount = static_cast<int64_t>(LoadLE64(bytes + 6));
  IndexCount = LoadLE16(bytes + 14);
  ReadLocks = LoadLE16(bytes + 16);
  UpgradeLocks = LoadLE16(bytes + 18);
  WriteLocks = LoadLE16(bytes + 20);
  LockWaiters = LoadLE16(bytes + 22);
  WriteWaiters = LoadLE16(bytes + 24);
  ItemCount = LoadLE16(bytes + 26);
  SessionCount = LoadLE16(bytes + 28);
}

void TVdbTableLockData::Store(uint8_t* bytes) const {
  StoreLE32(bytes, Tag);
  StoreLE16(bytes + 4, Version);
  StoreLE64(bytes + 6, static_cast<uint64_t>(ChangeCount));
  StoreLE16(bytes + 14, IndexCount);
  StoreLE16(bytes + 16, ReadLocks);
  StoreLE16(bytes + 18, UpgradeLocks);
  StoreLE16(bytes + 20, WriteLocks);
  StoreLE16(bytes + 22, LockWaiters);
  StoreLE16(bytes + 24, WriteWaiters);
  StoreLE16(bytes + 26, ItemCount);
  StoreLE16(bytes + 28, SessionCount);
}

// Compares only the lock, waiter and session counts, which a recount can change. Tag, Version,
// ChangeCount, IndexCount and ItemCount are ignored.
bool TVdbTableLockData::SameCounts(const TVdbTableLockData& other) const {
  return ReadLocks == other.ReadLocks && UpgradeLocks == other.UpgradeLocks &&
         WriteLocks == other.WriteLocks && LockWaiters == other.LockWaiters &&
         WriteWaiters == other.WriteWaiters && SessionCount == other.SessionCount;
}

void TVdbSessionLockData::Load(const uint8_t* bytes) {
  Id = static_cast<int64_t>(LoadLE64(bytes));
  // A damaged length byte is clamped so the read stays inside the 40 name bytes: a length of 200
  // reads 40 bytes.
  const size_t nameLength = std::min<size_t>(bytes[8], kMaxNameLength);
  Name.assign(reinterpret_cast<const char*>(bytes + 9), nameLength);
  TableLock = bytes[49];
  DesiredLock = bytes[50];
  EditRecNo = static_cast<int32_t>(LoadLE32(bytes + 51));
}

void TVdbSessionLockData::Store(uint8_t* bytes) const {
  // Zeroing first pads short names, so "ab" is stored as 2, then "ab", then 38 zero bytes.
  std::memset(bytes, 0, kSize);
  StoreLE64(bytes, static_cast<uint64_t>(Id));
  const size_t nameLength = std::min<size_t>(Name.size(), kMaxNameLength);
  bytes[8] = static_cast<uint8_t>(nameLength);
  std::memcpy(bytes + 9, Name.data(), nameLength);
  bytes[49] = TableLock;
  bytes[50] = DesiredLock;
  StoreLE32(bytes + 51, static_cast<uint32_t>(EditRecNo));
  bytes[kVitalSignOffset] = VitalSign;
}

}  // namespace vdb
