/*
 * Maps the abstract file-system operations onto the operating system layer, first resolving each
 * name argument through ResolvePath against the stored base directory. Failed reads and writes
 * report zero bytes and leave GetLastError to give the cause. Byte-range locks use 32-bit offsets
 * and never wait, and SetFileSize only shrinks a file. A directory search keeps its OS search
 * object inside the caller's TkvFindFileRec from FindFirstFile through FindNextFile until
 * FindFileClose.
 */
#include "storage/fs/os_file_system.h"

#include "platform/os/errors.h"
#include "platform/os/exceptions.h"
#include "platform/os/file.h"
#include "platform/os/paths.h"

namespace vdb {

namespace {
// Drops the last path component: "/db/sub/" trims to "/db/sub", whose last delimiter at index 3
// gives "/db"; "/db" has its delimiter at index 0 and gives "/"; a name with no delimiter gives
// "".
std::u16string ParentDirectory(std::u16string_view dir) {
  const std::u16string trimmed = kx::ExcludeTrailingDelimiter(dir);
  const size_t slash = trimmed.rfind(kx::kPathDelimiter);
  if (slash == std::u16string::npos) return {};
  return slash == 0 ? std::u16string(u"/") : trimmed.substr(0, slash);
}

// The low 32 bits of a lock's positions, as the byte range the operating system gets.
bool LockRangeOf(int64_t startPos, int64_t endPos, uint64_t& start, uint64_t& length) {
  const uint32_t start32 = static_cast<uint32_t>(startPos);
  const uint32_t end32 = static_cast<uint32_t>(endPos);
  // A range whose 32-bit end lies before its start is rejected; equal ends give a zero-length
  // range.
  if (end32 < start32) return false;
  start = start32;
  length = end32 - start32;
  return true;
}
}  // namespace

void TkvOSFileSystem::SetBaseDirectory(std::u16string_view directory) {
  FBaseDirectory = kx::ExcludeTrailingDelimiter(directory);
}

std::u16string TkvOSFileSystem::ResolvePath(std::u16string_view name) const {
  if (name.empty()) return kx::IncludeTrailingDelimiter(FBaseDirectory);
  // A name beginning with the delimiter is absolute and bypasses the base, as does every name when
  // no base is set.
  if (FBaseDirectory.empty() || name.front() == kx::kPathDelimiter) return std::u16string(name);
  std::u16string base = FBaseDirectory;
  // Only one leading "./" is removed, and only before any "../"; each "../" then climbs one level,
  // so base "/db/sub" with "../../x.vdbt" goes to "/db", then "/", and gives "/x.vdbt".
  if (name.starts_with(u"./")) name.remove_prefix(2);
  while (name.starts_with(u"../")) {
    base = ParentDirectory(base);
    name.remove_prefix(3);
  }
  return kx::IncludeTrailingDelimiter(base) + std::u16string(name);
}

int TkvOSFileSystem::GetLastError() {
  return kx::os::LastError();
}

TkvHandle TkvOSFileSystem::CreateFile(std::u16string_view filePath) {
  return kx::os::CreateFile(ResolvePath(filePath));
}

TkvHandle TkvOSFileSystem::OpenFile(std::u16string_view filePath, uint32_t mode) {
  // Clears both sharing bits before setting the exclusive one, so a caller's shared or deny-none
  // request cannot survive beside it.
  if (FPhysicallyExclusive) mode = (mode & ~(kShareDenyNone | kShareExclusive)) | kShareExclusive;
  return kx::os::OpenFile(ResolvePath(filePath), mode);
}

TkvHandle TkvOSFileSystem::OpenOrCreateFile(std::u16string_view filePath, uint32_t mode) {
  if (FPhysicallyExclusive) mode = (mode & ~(kShareDenyNone | kShareExclusive)) | kShareExclusive;
  return kx::os::OpenOrCreateFile(ResolvePath(filePath), mode);
}

bool TkvOSFileSystem::IsSameFile(TkvHandle handle, std::u16string_view filePath) {
  return kx::os::IsSameFile(handle, ResolvePath(filePath));
}

bool TkvOSFileSystem::RemoveFileName(std::u16string_view fileName) {
  return kx::os::RemoveFileName(ResolvePath(fileName));
}

int32_t TkvOSFileSystem::FileRead(TkvHandle handle, int64_t pos, void* data, int32_t count) {
  const int64_t n = kx::os::ReadAt(handle, pos, data, count);
  // A negative result from the OS layer becomes 0, so callers see a failed read the same as
  // reading nothing; GetLastError carries the cause.
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t TkvOSFileSystem::FileWrite(TkvHandle handle, int64_t pos, const void* data, int32_t count) {
  const int64_t n = kx::os::WriteAt(handle, pos, data, count);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t TkvOSFileSystem::GetFileSize(TkvHandle handle) {
  return kx::os::FileSize(handle);
}

void TkvOSFileSystem::SetFileSize(TkvHandle handle, int64_t size) {
  const int64_t current = kx::os::FileSize(handle);
  // A size at or above the current one is ignored, so the file only shrinks; only a failed size
  // query or a failed truncation throws.
  if (current >= 0 && current <= size) return;
  if (current < 0 || !kx::os::SetEndOfFile(handle, size)) {
    throw kx::EInOutError(u"Cannot set end of of file");
  }
}

bool TkvOSFileSystem::SyncFile(TkvHandle handle) {
  return kx::os::SyncFile(handle);
}

bool TkvOSFileSystem::SyncDirectory(std::u16string_view dirPath) {
  return kx::os::SyncDirectory(dirPath);
}

void TkvOSFileSystem::CloseFile(TkvHandle handle) {
  if (IsValidHandle(handle)) kx::os::CloseFile(handle);
}

int TkvOSFileSystem::LockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool) {
  uint64_t start = 0;
  uint64_t length = 0;
  // An inverted range fails with kLockFailed combined with the invalid-parameter code, which is
  // also made the last error.
  if (!LockRangeOf(startPos, endPos, start, length)) {
    kx::os::SetLastError(kx::os::kErrorInvalidParameter);
    return kLockFailed | kx::os::kErrorInvalidParameter;
  }
  // kRefused returns 0 at once instead of waiting for the other holder.
  switch (kx::os::LockRange(handle, start, length)) {
    case kx::os::LockResult::kGranted:
      return 1;
    case kx::os::LockResult::kRefused:
      return 0;
    case kx::os::LockResult::kFailed:
      break;
  }
  // Any other failure returns kLockFailed combined with the low 15 bits of the OS error.
  return kLockFailed | (kx::os::LastError() & 0x7FFF);
}

void TkvOSFileSystem::UnlockFile(TkvHandle handle, int64_t startPos, int64_t endPos, bool) {
  uint64_t start = 0;
  uint64_t length = 0;
  if (LockRangeOf(startPos, endPos, start, length)) kx::os::UnlockRange(handle, start, length);
}

bool TkvOSFileSystem::CreateDir(std::u16string_view dirPath) {
  return kx::os::CreateDirectory(ResolvePath(dirPath));
}

bool TkvOSFileSystem::RemoveDir(std::u16string_view dirPath) {
  return kx::os::RemoveDirectory(ResolvePath(dirPath));
}

bool TkvOSFileSystem::FindFirstFile(std::u16string_view path, int attr, TkvFindFileRec& rec) {
  // Replacing rec.FindHandle drops any earlier search held in rec; the first match is then fetched
  // exactly as later ones are.
  rec.FindHandle = std::make_unique<kx::os::DirectorySearch>(ResolvePath(path));
  // Hidden, system and directory entries are excluded unless attr asks for them: attr =
  // kFaDirectory leaves only hidden and system entries excluded.
  rec.ExcludeAttr = ~attr & (kFaHidden | kFaSysFile | kFaDirectory);
  return FindNextFile(rec);
}

bool TkvOSFileSystem::FindNextFile(TkvFindFileRec& rec) {
  // With no search open, for instance after FindFileClose, there are no more entries.
  if (!rec.FindHandle) return false;
  kx::os::DirEntry entry;
  while (rec.FindHandle->Next(entry)) {
    if ((entry.attributes & rec.ExcludeAttr) != 0) continue;
    rec.Name = std::move(entry.name);
    rec.Size = entry.size;
    rec.Time = entry.modified;
    rec.Attr = entry.attributes;
    return true;
  }
  return false;
}

void TkvOSFileSystem::FindFileClose(TkvFindFileRec& rec) {
  rec.FindHandle.reset();
}

bool TkvOSFileSystem::DeleteFile(std::u16string_view fileName) {
  return kx::os::DeleteFile(ResolvePath(fileName));
}

bool TkvOSFileSystem::RenameFile(std::u16string_view oldName, std::u16string_view newName) {
  return kx::os::RenameFile(ResolvePath(oldName), ResolvePath(newName));
}

std::u16string TkvOSFileSystem::ExpandFileName(std::u16string_view fileName) {
  return kx::os::ExpandFileName(ResolvePath(fileName));
}

bool TkvOSFileSystem::ForcePath(std::u16string_view dirPath) {
  return kx::os::ForceDirectories(ResolvePath(dirPath));
}

}  // namespace vdb
