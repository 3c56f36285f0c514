// Reads the input as a table's lock file and record-move file and runs one session through
// them. Layout: a flag byte (bit 0: write the lock file, bit 1: write the move file, bit 2:
// another session is alive), the lock file's length (16-bit) and the move file's length
// (8-bit), both cut to what the input holds, the two files' bytes, then the bytes that drive
// the session.
//
// With another session alive, that session logs in first and the lock file's bytes are then
// written over the file it uses, so that its entry, whatever the input says it holds, is a
// live one: the session under test may then be refused locks, but every call must end with
// an answer or a documented error, and no wait may go on for ever.
//
// Otherwise the session is the only one alive, so every entry the file lists is a dead
// session's: logging in must succeed (a file without the right tag and version is taken
// over, since no live program holds it), remove the dead entries (OnHijack once when there
// was one), and from then on every table lock, record lock and exclusive use must be granted at
// once and no move of another session be read. Nothing may raise after login, nothing may
// wait, and after logout both files are gone and a second session logs in and takes the
// write lock at once.
//
// With KX_FUZZ_SEEDS set to a directory, inputs holding valid lock files are written there.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/fs/os_file_system.h"
#include "storage/locks/lock_file.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;

constexpr int kHeaderSize = 30;
constexpr int kEntrySize = 56;
constexpr uint32_t kTag = 0x834BCF55;
constexpr uint16_t kVersion = 7;
constexpr int kPrefixSize = 4;
constexpr uint8_t kWriteLockFile = 1;
constexpr uint8_t kWriteMoveFile = 2;
constexpr uint8_t kOtherAlive = 4;

using kx::fuzz::Require;

// Any engine error other than the ones the lock file documents is a fault.
void RequireDocumentedCode(const vdb::EVdbEngine& e) {
  const int code = e.Code();
  Require(code == 106 || code == 107 || code == 109 || code == 110 || code == 115 || code == 185,
          "an undocumented engine error");
}

// The bytes that drive the session; 0 once they run out.
class TControl {
 public:
  TControl(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  int32_t Int32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

struct TInput {
  bool HasLockFile = false;
  bool HasMoveFile = false;
  bool OtherAlive = false;
  std::vector<uint8_t> LockFile;
  std::vector<uint8_t> MoveFile;
  TControl Control{nullptr, 0};
};

TInput SplitInput(const uint8_t* data, size_t size) {
  TInput input;
  if (size < kPrefixSize) return input;
  input.HasLockFile = (data[0] & kWriteLockFile) != 0;
  input.HasMoveFile = (data[0] & kWriteMoveFile) != 0;
  input.OtherAlive = (data[0] & kOtherAlive) != 0;
  size_t pos = kPrefixSize;
  const size_t lockSize = std::min<size_t>(vdb::LoadLE16(data + 1), size - pos);
  input.LockFile.assign(data + pos, data + pos + lockSize);
  pos += lockSize;
  const size_t moveSize = std::min<size_t>(data[3], size - pos);
  input.MoveFile.assign(data + pos, data + pos + moveSize);
  pos += moveSize;
  input.Control = TControl(data + pos, size - pos);
  return input;
}

std::filesystem::path LockPath() {
  return Env().dir / "T.vdbl";
}
std::filesystem::path MovePath() {
  return Env().dir / "T.vdbv";
}
std::u16string BaseName() {
  return kx::FromUtf8((Env().dir / "T").string());
}

void PlaceFile(const std::filesystem::path& path, bool present, const std::vector<uint8_t>& bytes) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (present) WriteInput(path, bytes.data(), bytes.size());
}

// A lock file of another version is taken over without looking at its entries.
bool IsCompatible(const TInput& input) {
  return input.LockFile.size() >= kHeaderSize && vdb::LoadLE32(input.LockFile.data()) == kTag &&
         vdb::LoadLE16(input.LockFile.data() + 4) == kVersion;
}

// Whether the entries the header counts and the file holds name any session.
bool ListsDeadSessions(const TInput& input) {
  if (!input.HasLockFile || !IsCompatible(input)) return false;
  const size_t complete = (input.LockFile.size() - kHeaderSize) / kEntrySize;
  const size_t items = std::min<size_t>(vdb::LoadLE16(input.LockFile.data() + 26), complete);
  for (size_t i = 0; i < items; ++i) {
    if (vdb::LoadLE64(input.LockFile.data() + kHeaderSize + kEntrySize * i) != 0) return true;
  }
  return false;
}

std::u16string SessionName(TControl& control) {
  std::u16string name;
  for (int length = control.Byte() % 48; length > 0; --length) {
    name.push_back(static_cast<char16_t>(control.Byte() << 8 | control.Byte()));
  }
  return name;
}

vdb::TVdbTableLockType LockOf(uint8_t byte) {
  return static_cast<vdb::TVdbTableLockType>(1 + byte % 3);
}

void CheckLockInfo(vdb::TVdbLockFile& session) {
  vdb::TVdbTableUsage usage;
  session.GetLockInfo(usage);
  const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(LockPath()));
  Require(kHeaderSize + int64_t{kEntrySize} * usage.ItemCount <= fileSize,
          "more entries than the file holds");
  Require(usage.Sessions.size() == static_cast<size_t>(usage.ItemCount), "entries miscounted");
  Require(usage.SessionCount == 1, "dead sessions still counted");
  Require(usage.ReadLocks == 0 && usage.UpgradeLocks == 0 && usage.WriteLocks == 0 &&
              usage.LockWaiters == 0 && usage.WriteWaiters == 0,
          "locks of dead sessions still counted");
  int inUse = 0;
  for (const vdb::TVdbSessionUsage& entry : usage.Sessions) {
    if (!entry.InUse) continue;
    ++inUse;
    Require(entry.Id == session.SessionId() && entry.Lock == 0 && entry.EditRecNo == 0,
            "an entry other than the own one in use");
  }
  Require(inUse == 1, "the own entry is missing");
}

void RunTableLocks(vdb::TVdbLockFile& session, TControl& control) {
  const vdb::TVdbTableLockType first = LockOf(control.Byte());
  Require(session.LockTable(vdb::tltNone, first, true), "a table lock of the only session refused");
  vdb::TVdbTableLockType held = first;
  const vdb::TVdbTableLockType second = LockOf(control.Byte());
  if (second > held) {
    Require(session.LockTable(held, second, true), "raising the only session's lock refused");
    held = second;
  } else {
    Require(!session.LockTable(held, second, true), "a lock that does not raise granted");
  }
  session.UnlockTable(held, vdb::tltNone);
  Require(session.TableLock() == vdb::tltNone, "the table lock stays after unlocking");
  Require(!session.CheckUpdate(), "the session's own change reported as another's");
}

void RunRecordLocks(vdb::TVdbLockFile& session, TControl& control) {
  const int32_t recordNo = control.Int32();
  Require(session.LockRecord(recordNo) == (recordNo > 0), "a record lock answered wrongly");
  Require(session.GetLockedRecord() == (recordNo > 0 ? recordNo : 0), "the record lock is lost");
  session.UnlockRecord(recordNo);
  Require(session.GetLockedRecord() == 0, "the record lock stays after unlocking");
}

void RunRecordMoves(vdb::TVdbLockFile& session, TControl& control) {
  int32_t from = 0;
  int32_t to = 0;
  Require(!session.ReadRecordMove(from, to), "a move from before the login read");
  const int64_t before = static_cast<int64_t>(std::filesystem::file_size(MovePath()));
  session.AddRecordMove(control.Int32(), control.Int32());
  const int64_t after = static_cast<int64_t>(std::filesystem::file_size(MovePath()));
  Require(after == before - before % 8 + 8 || (before % 8 != 0 && after == before),
          "a move not appended as one pair");
  Require(!session.ReadRecordMove(from, to), "the session read its own move");
}

void RunExclusive(vdb::TVdbLockFile& session) {
  Require(session.LockExclusive(vdb::tltNone), "exclusive use of the only session refused");
  Require(session.TableLock() == vdb::tltWrite, "exclusive use without the write lock");
  session.UnlockExclusive();
}

// Everything after a login: the session is alone, so nothing may be refused or raise.
void RunSession(vdb::TVdbLockFile& session, TControl& control) {
  CheckLockInfo(session);
  // A new session has seen no change yet.
  Require(session.CheckUpdate() == (session.TableChangeCount() > 0), "a change misreported");
  session.SetSessionChangeCount(session.TableChangeCount());
  RunTableLocks(session, control);
  RunRecordLocks(session, control);
  RunRecordMoves(session, control);
  if (control.Byte() % 2 == 0) RunExclusive(session);
  session.LogOut();
  Require(!std::filesystem::exists(LockPath()), "the last logout left the lock file");
  Require(!std::filesystem::exists(MovePath()), "the last logout left the move file");
}

// Runs op; an engine error must be one the lock file documents.
template <typename Op>
void Documented(Op&& op) {
  try {
    op();
  } catch (const vdb::EVdbEngine& e) {
    RequireDocumentedCode(e);
  }
}

// Beside a live session whose entry the input wrote: anything may be refused, nothing may
// fail undocumented or wait for ever.
void RunBesideOther(vdb::TVdbLockFile& session, TControl& control) {
  Documented([&] {
    vdb::TVdbTableUsage usage;
    session.GetLockInfo(usage);
    const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(LockPath()));
    Require(kHeaderSize + int64_t{kEntrySize} * usage.ItemCount <= fileSize,
            "more entries than the file holds");
  });
  Documented([&] { session.CheckUpdate(); });
  const vdb::TVdbTableLockType lock = LockOf(control.Byte());
  bool locked = false;
  Documented([&] { locked = session.LockTable(vdb::tltNone, lock, control.Byte() % 2 == 0); });
  if (locked) Documented([&] { session.UnlockTable(lock, vdb::tltNone); });
  const int32_t recordNo = control.Int32();
  bool recordLocked = false;
  Documented([&] { recordLocked = session.LockRecord(recordNo); });
  if (recordLocked) Documented([&] { session.UnlockRecord(recordNo); });
  Documented([&] {
    int32_t from = 0;
    int32_t to = 0;
    const auto moves = static_cast<int64_t>(std::filesystem::file_size(MovePath())) / 8;
    for (int64_t n = 0; session.ReadRecordMove(from, to); ++n) {
      Require(n <= moves, "more moves read than the move file holds");
    }
  });
  Documented([&] {
    if (session.LockExclusive(vdb::tltNone)) session.UnlockExclusive();
  });
  Documented([&] { session.LogOut(); });
}

// Logs another session in and writes the input's lock file over the file it uses (in place,
// so that its byte-range locks stay); false when it cannot log in.
bool LogInOther(vdb::TVdbLockFile& other, const TInput& input) {
  other.SetSessionId(99);
  other.SetSessionName(u"Other");
  other.SetLockRetries(1);
  try {
    other.LogIn(BaseName(), 6, false);
  } catch (const vdb::EVdbEngine& e) {
    RequireDocumentedCode(e);
    return false;
  }
  if (input.HasLockFile) {
    std::fstream file(LockPath(), std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(input.LockFile.data()),
               static_cast<std::streamsize>(input.LockFile.size()));
    file.close();
    std::filesystem::resize_file(LockPath(), input.LockFile.size());
  }
  return true;
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::filesystem::file_size(path)));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Require(file != nullptr && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size(),
          "no seed");
  std::fclose(file);
  return bytes;
}

// A second session must find no byte-range lock left by the first: it logs in and takes the
// write lock at once.
void CheckSecondSession() {
  vdb::TkvOSFileSystem fs(kx::FromUtf8(Env().dir.string()));
  vdb::TVdbLockFile second(fs);
  second.SetSessionId(2);
  second.SetLockRetries(1);
  try {
    second.LogIn(BaseName(), 6, false);
  } catch (const vdb::EVdbEngine& e) {
    RequireDocumentedCode(e);
    Require(false, "a second login failed");
  }
  Require(second.LockTable(vdb::tltNone, vdb::tltWrite, true), "the first session left a lock");
  second.UnlockTable(vdb::tltWrite, vdb::tltNone);
  second.LogOut();
  Require(!std::filesystem::exists(LockPath()), "the last logout left the lock file");
}

void WriteSeed(const char* dir, const char* name, const std::vector<uint8_t>& lockFile,
               const std::vector<uint8_t>& moveFile, const std::vector<uint8_t>& control,
               uint8_t flags = kWriteLockFile | kWriteMoveFile) {
  std::vector<uint8_t> seed(kPrefixSize);
  seed[0] = flags;
  vdb::StoreLE16(&seed[1], static_cast<uint16_t>(lockFile.size()));
  seed[3] = static_cast<uint8_t>(moveFile.size());
  seed.insert(seed.end(), lockFile.begin(), lockFile.end());
  seed.insert(seed.end(), moveFile.begin(), moveFile.end());
  seed.insert(seed.end(), control.begin(), control.end());
  WriteInput(std::filesystem::path(dir) / name, seed.data(), seed.size());
}

// Lock files as live sessions leave them: one entry, and two entries holding locks.
void WriteSeeds(const char* dir) {
  const std::vector<uint8_t> control = {3, 0, 'A', 0, 'b', 1, 2, 0, 0, 0,
                                        5, 0, 0,   0, 9,   0, 0, 0, 2, 0};
  vdb::TVdbLockFile a(Env().fs);
  a.SetSessionId(11);
  a.SetSessionName(u"Anna");
  a.LogIn(BaseName(), 6, false);
  WriteSeed(dir, "seed-0", ReadFileBytes(LockPath()), {}, control);

  vdb::TkvOSFileSystem otherFs(kx::FromUtf8(Env().dir.string()));
  vdb::TVdbLockFile b(otherFs);
  b.SetSessionId(12);
  b.SetSessionName(u"Béla");
  b.LogIn(BaseName(), 6, false);
  Require(a.LockTable(vdb::tltNone, vdb::tltRead, true), "no seed lock");
  Require(b.LockTable(vdb::tltNone, vdb::tltUpgrade, true), "no seed lock");
  Require(b.LockRecord(4), "no seed record lock");
  a.AddRecordMove(10, 3);
  b.AddRecordMove(9, 2);
  WriteSeed(dir, "seed-1", ReadFileBytes(LockPath()), ReadFileBytes(MovePath()), control);
  WriteSeed(dir, "seed-2", ReadFileBytes(LockPath()), ReadFileBytes(MovePath()), control,
            kWriteLockFile | kWriteMoveFile | kOtherAlive);
  a.LogOut();
  b.LogOut();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = getenv("KX_FUZZ_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput input = SplitInput(data, size);
  PlaceFile(LockPath(), input.HasLockFile, input.LockFile);
  PlaceFile(MovePath(), input.HasMoveFile, input.MoveFile);
  TControl& control = input.Control;

  vdb::TkvOSFileSystem otherFs(kx::FromUtf8(Env().dir.string()));
  vdb::TVdbLockFile other(otherFs);
  const bool otherAlive = input.OtherAlive && LogInOther(other, input);
  vdb::TVdbLockFile session(Env().fs);
  const int64_t id = control.Byte();
  session.SetSessionId(id);
  session.SetSessionName(SessionName(control));
  session.SetLockRetries(1);
  int hijacks = 0;
  session.SetOnHijack([&] { ++hijacks; });
  try {
    session.LogIn(BaseName(), 6, false);
  } catch (const vdb::EVdbEngine& e) {
    RequireDocumentedCode(e);
    if (!otherAlive) Require(e.Code() == 107 && id == 0, "a login failed for another reason");
  }
  if (otherAlive) {
    if (session.IsLoggedIn()) RunBesideOther(session, control);
    Documented([&] { other.LogOut(); });
    return 0;
  }
  Require(session.IsLoggedIn() == (id != 0), "a login answered wrongly");
  if (session.IsLoggedIn()) {
    Require(hijacks == (ListsDeadSessions(input) ? 1 : 0), "dead sessions reported wrongly");
    RunSession(session, control);
  }
  CheckSecondSession();
  return 0;
}
