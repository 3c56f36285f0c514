#pragma once

#include <cstdint>
#include <string>

namespace vdb {

// The table lock a session holds or waits for.
enum TVdbTableLockType : uint8_t {
  tltNone = 0,
  tltRead = 1,
  tltUpgrade = 2,
  tltWrite = 3,
};

// The header of a lock file: 30 bytes at offset 0, little-endian, no padding.
//   0 Tag (u32)          4 Version (u16)       6 ChangeCount (i64)   14 IndexCount (u16)
//  16 ReadLocks (u16)   18 UpgradeLocks (u16) 20 WriteLocks (u16)   22 LockWaiters (u16)
//  24 WriteWaiters (u16) 26 ItemCount (u16)   28 SessionCount (u16)
// Bytes 0 to 3 double as the lock file's mutex.
struct TVdbTableLockData {
  static constexpr int kSize = 30;
  static constexpr uint32_t kTag = 0x834BCF55;
  static constexpr uint16_t kVersion = 7;

  uint32_t Tag = 0;
  uint16_t Version = 0;
  int64_t ChangeCount = 0;  // raised whenever an upgrade or write lock is given back
  uint16_t IndexCount = 0;
  uint16_t ReadLocks = 0;
  uint16_t UpgradeLocks = 0;  // 0 or 1
  uint16_t WriteLocks = 0;    // 0 or 1
  uint16_t LockWaiters = 0;
  uint16_t WriteWaiters = 0;
  uint16_t ItemCount = 0;  // session entries in the file, used or free
  uint16_t SessionCount = 0;

  // A header as a new lock file starts with: tag and version, every count 0.
  static TVdbTableLockData Fresh();
  bool IsCompatible() const { return Tag == kTag && Version == kVersion; }
  void Load(const uint8_t* bytes);
  void Store(uint8_t* bytes) const;
  bool SameCounts(const TVdbTableLockData& other) const;
};

// One session's entry: 56 bytes at 30 + 56 * index.
//   0 Id (i64, 0 = free entry)   8 Name (length byte + 40 bytes, 8-bit)
//  49 TableLock   50 DesiredLock   51 EditRecNo (i32)   55 VitalSign
// The owner keeps a byte-range lock on the vital-sign byte while it is logged in, which
// also keeps every other handle from reading or writing it; so after login an entry is
// only ever read and written in its first kLiveSize bytes.
struct TVdbSessionLockData {
  static constexpr int kSize = 56;
  static constexpr int kLiveSize = 55;
  static constexpr int kVitalSignOffset = 55;
  static constexpr int kMaxNameLength = 40;
  static constexpr uint8_t kAlive = 255;

  int64_t Id = 0;
  std::string Name;  // 8-bit (code page 1252), at most kMaxNameLength bytes
  uint8_t TableLock = tltNone;
  uint8_t DesiredLock = tltNone;
  int32_t EditRecNo = 0;
  uint8_t VitalSign = 0;

  bool InUse() const { return Id != 0; }
  // Reads the first kLiveSize bytes; VitalSign is left as it is.
  void Load(const uint8_t* bytes);
  // Writes all kSize bytes; a name longer than kMaxNameLength is cut.
  void Store(uint8_t* bytes) const;
};

}  // namespace vdb
