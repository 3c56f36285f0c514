/*
 * Restores the recipe database from a ZIP archive in stages. Prepare checks the archive's members,
 * extracts them into a new locked folder inside the directory and opens the extracted tables.
 * Replace moves the old tables' state files, then each database file, into the folder's "old"
 * subfolder, and renames each extracted file into its place; every step is recorded in FMoves. A
 * "replacing" mark file in the folder brackets these moves, so that RecoverInterrupted, run at the
 * next start, can tell a cut-off restore from a finished one and move the "old" files back.
 * RollBack undoes FMoves in reverse, and the destructor deletes the folder unless FKeepFolder is
 * set.
 */
#include "app/backup/database_restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "app/backup/exclusive_use.h"
#include "app/schema/recipe_schema.h"
#include "platform/archive/zip_reader.h"
#include "platform/data/data_errors.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/text.h"
#include "storage/fs/table_file_names.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// Every restore folder's name starts with this prefix, and RecoverInterrupted finds leftover
// folders by it, so it must stay the leading part of kFolderPattern, whose six X's mkdtemp
// replaces with a unique suffix.
constexpr char kFolderPrefix[] = ".kulinex-restore-";
constexpr char kFolderPattern[] = ".kulinex-restore-XXXXXX";
constexpr char kOldFilesFolder[] = "old";
constexpr char kLockFile[] = "lock";
constexpr char kReplacingMark[] = "replacing";

// The default RenameFile turns the error code into a bool, so a failed rename is returned rather
// than thrown; an existing target file is replaced.
bool RenameOver(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return !error;
}

// Makes the renames in directory last through a crash.
void SyncDirectory(const fs::path& directory) {
  // O_DIRECTORY makes open fail on anything but a directory, and any failure to open is ignored,
  // so the sync is best effort.
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::u16string PathText(const fs::path& path) {
  return FromUtf8(path.string());
}

// The files that carry the state of a table's open and changing beside its files: the
// commit journal, the lock, record-move and redo files. Those of the database's own
// tables describe the files being replaced, and would be written into the restored ones
// when they are next opened.
std::vector<fs::path> StateFileNames() {
  std::vector<fs::path> names;
  // Each table contributes four names built by the storage layer's helpers from its .vdbt name,
  // whether or not those files exist; MoveStateFilesAway skips the absent ones.
  for (const std::u16string_view table : kRecipeTables) {
    const std::u16string tableFile = std::u16string(table) + u".vdbt";
    for (const std::u16string& name :
         {vdb::JournalFileName(tableFile), vdb::LockFileName(tableFile, 6, false),
          vdb::MoveFileName(tableFile, 6, false), vdb::RedoFileName(tableFile, 6, false)}) {
      names.emplace_back(ToUtf8(name));
    }
  }
  return names;
}

}  // namespace

TDatabaseRestore::TDatabaseRestore(fs::path directory, fs::path archive)
    : RenameFile(RenameOver), FDirectory(std::move(directory)), FArchive(std::move(archive)) {}

// The folder stays when it was never made (Prepare failed before MakeFolder) or when RollBack set
// FKeepFolder so that RecoverInterrupted can find the old files; removal errors are ignored.
TDatabaseRestore::~TDatabaseRestore() {
  if (FFolderLock != os::kInvalidHandle) os::CloseFile(FFolderLock);
  if (FFolder.empty() || FKeepFolder) return;
  std::error_code error;
  fs::remove_all(FFolder, error);
}

void TDatabaseRestore::Fail(TRestoreFailureKind kind, const std::u16string& reason) const {
  throw ERestoreFailure(kind, u"Cannot restore " + PathText(FArchive) + u": " + reason);
}

// Order matters: names, the member set and every member's data are checked before MakeFolder, so a
// bad archive leaves nothing in the directory. Zip errors about the file itself or a bad name
// become rfNotArchive and all others rfUnpack; CheckTablesOpen sits outside the try because it
// raises ERestoreFailure itself.
void TDatabaseRestore::Prepare() {
  try {
    const archive::TZipReader reader(PathText(FArchive));
    reader.CheckMemberNames();
    std::vector<std::u16string> names;
    for (const archive::TZipMember& member : reader.Members()) names.push_back(member.name);
    CheckMembers(names);
    reader.Test();
    MakeFolder();
    reader.ExtractAll(PathText(FFolder));
  } catch (const archive::EZipError& error) {
    const bool unreadable = error.Kind() == archive::zekNotReadable ||
                            error.Kind() == archive::zekNotArchive ||
                            error.Kind() == archive::zekBadName;
    Fail(unreadable ? rfNotArchive : rfUnpack, error.Message());
  }
  CheckTablesOpen();
}

void TDatabaseRestore::CheckMembers(const std::vector<std::u16string>& names) const {
  // Compared as sets, so member order is free and a repeated name counts once; a database file
  // missing or any one extra member makes the sets differ.
  const std::set<std::u16string> members(names.begin(), names.end());
  const std::set<std::u16string> files(kRecipeDatabaseFiles.begin(), kRecipeDatabaseFiles.end());
  if (members != files) Fail(rfNotArchive, u"the archive does not hold the database's files");
}

void TDatabaseRestore::MakeFolder() {
  std::string pattern = (FDirectory / kFolderPattern).string();
  // mkdtemp rewrites the X's inside the buffer, so FFolder is read back from pattern only after it
  // succeeds.
  if (mkdtemp(pattern.data()) == nullptr) {
    Fail(rfUnpack, u"cannot make a folder in " + PathText(FDirectory));
  }
  FFolder = pattern;
  // The handle stays open until the destructor; RecoverInterrupted opens this file exclusively and
  // takes a sharing violation as a restore still running.
  FFolderLock = os::CreateFile(PathText(FFolder / kLockFile));
  if (FFolderLock == os::kInvalidHandle) Fail(rfUnpack, u"cannot lock " + PathText(FFolder));
}

void TDatabaseRestore::CheckTablesOpen() const {
  try {
    const TExclusiveUse tables(PathText(FFolder));
    // TExclusiveUse silently leaves out tables that fail to open, so a count below kRecipeTables
    // is the only sign of a damaged extracted table; the tables are closed again when the object
    // leaves the try.
    if (tables.HeldTableCount() != static_cast<int>(kRecipeTables.size())) {
      Fail(rfUnpack, u"a table of the archive does not open");
    }
  } catch (const EDatabaseInUse& error) {
    Fail(rfUnpack, error.Message());
  } catch (const data::EDatabaseError& error) {
    Fail(rfUnpack, error.Message());
  }
}

void TDatabaseRestore::Replace() {
  const fs::path old = FFolder / kOldFilesFolder;
  std::error_code error;
  fs::create_directory(old, error);
  if (error) Fail(rfUnpack, u"cannot make " + PathText(old));
  // The mark is synced before the first move and removed only after the directory sync that makes
  // the last move durable; a crash in between leaves it for RecoverInterrupted. State files go
  // first so no journal of the old tables is left beside the new files.
  MarkReplacing();
  if (MoveStateFilesAway(old)) ReplaceFiles(old);
  // Success means the last recorded move has its new file in place; otherwise every move is undone
  // and the message names the file whose move stopped the loop.
  if (!FMoves.empty() && FMoves.back().newInPlace) {
    SyncDirectory(FDirectory);
    UnmarkReplacing();
    return;
  }
  const std::u16string failed = PathText(FMoves.back().name);
  RollBack();
  Fail(rfUnpack, u"cannot replace " + failed);
}

bool TDatabaseRestore::MoveStateFilesAway(const fs::path& old) {
  for (const fs::path& name : StateFileNames()) {
    std::error_code error;
    if (!fs::exists(FDirectory / name, error)) continue;
    // The move is recorded before its rename so RollBack sees it; a failed rename leaves both
    // flags false, which fails Replace's last-move test.
    TMove& move = FMoves.emplace_back(TMove{name});
    move.oldMovedAway = RenameFile(FDirectory / name, old / name);
    if (!move.oldMovedAway) return false;
  }
  return true;
}

void TDatabaseRestore::ReplaceFiles(const fs::path& old) {
  std::error_code error;
  for (const std::u16string_view name : kRecipeDatabaseFiles) {
    TMove& move = FMoves.emplace_back(TMove{fs::path(ToUtf8(name))});
    const fs::path current = FDirectory / move.name;
    const bool exists = fs::exists(current, error);
    // A database file absent from the directory is not an error: the extracted one is just moved
    // in, and RollBack then only deletes it. If the old file exists but cannot be moved, the loop
    // stops with both flags false.
    move.oldMovedAway = exists && RenameFile(current, old / move.name);
    if (exists && !move.oldMovedAway) break;
    move.newInPlace = RenameFile(FFolder / move.name, current);
    if (!move.newInPlace) break;
  }
}

void TDatabaseRestore::RollBack() {
  const fs::path old = FFolder / kOldFilesFolder;
  // Backwards, each move undone with the plain rename: a put-back is the repair.
  for (auto it = FMoves.rbegin(); it != FMoves.rend(); ++it) {
    const fs::path current = FDirectory / it->name;
    std::error_code error;
    // A moved-away file is renamed back over whatever now holds its place; one with only
    // newInPlace had no old copy, so the new file is deleted.
    if (it->oldMovedAway) {
      fs::rename(old / it->name, current, error);
    } else if (it->newInPlace) {
      fs::remove(current, error);
    }
    // On the first failure the remaining moves stay recorded and the folder is kept, so the
    // destructor does not delete the old files.
    if (error) {
      FKeepFolder = true;
      Fail(rfUnpack,
           u"cannot put back " + PathText(current) + u", the old file is in " + PathText(old));
    }
    // Clearing the flags of undone moves lets a repeated RollBack after a failure pass over them
    // without acting.
    it->oldMovedAway = it->newInPlace = false;
  }
  FMoves.clear();
  SyncDirectory(FDirectory);
  UnmarkReplacing();
}

void TDatabaseRestore::MarkReplacing() {
  const os::FileHandle mark = os::CreateFile(PathText(FFolder / kReplacingMark));
  // The mark counts only once it is synced; the folder is synced as well so its entry survives a
  // crash.
  const bool made = mark != os::kInvalidHandle && os::SyncFile(mark);
  if (mark != os::kInvalidHandle) os::CloseFile(mark);
  if (!made) Fail(rfUnpack, u"cannot mark " + PathText(FFolder));
  SyncDirectory(FFolder);
}

void TDatabaseRestore::UnmarkReplacing() {
  std::error_code error;
  fs::remove(FFolder / kReplacingMark, error);
  SyncDirectory(FFolder);
}

void TDatabaseRestore::RecoverInterrupted(const fs::path& directory) {
  std::error_code error;
  std::vector<fs::path> folders;
  // Folders are collected first and handled afterwards so that removing them does not disturb the
  // iteration; an unreadable directory yields no entries.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    if (entry.is_directory(error) && entry.path().filename().string().starts_with(kFolderPrefix)) {
      folders.push_back(entry.path());
    }
  }
  for (const fs::path& folder : folders) {
    // A running restore holds its lock file; one that died holds nothing.
    const os::FileHandle lock =
        os::OpenFile(PathText(folder / kLockFile), os::kAccessRead | os::kShareExclusive);
    // Any other failure to open, such as a lock file that was never created, counts as a dead
    // restore.
    if (lock == os::kInvalidHandle && os::LastError() == os::kErrorSharingViolation) continue;
    if (lock != os::kInvalidHandle) os::CloseFile(lock);
    // Without the mark, the dead restore had not started replacing or had finished or undone it,
    // so its folder is only removed.
    if (fs::exists(folder / kReplacingMark, error)) {
      // Cut off half-way: every file in "old" goes back, over the restored one.
      std::vector<fs::path> oldFiles;
      for (const fs::directory_entry& file :
           fs::directory_iterator(folder / kOldFilesFolder, error)) {
        oldFiles.push_back(file.path());
      }
      for (const fs::path& file : oldFiles) {
        std::error_code moved;
        // The first failed rename raises before remove_all, so the folder and its remaining old
        // files stay for the next start.
        fs::rename(file, directory / file.filename(), moved);
        if (moved) throw ERestoreFailure(rfUnpack, u"Cannot put back " + PathText(file));
      }
      SyncDirectory(directory);
    }
    fs::remove_all(folder, error);
  }
}

// With no moves recorded, a later RollBack has nothing to undo, and the destructor removes the old
// files along with the folder.
void TDatabaseRestore::Finish() {
  FMoves.clear();
}

}  // namespace kx
