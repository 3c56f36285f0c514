#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/exceptions.h"

namespace kx {

// Why a restore was refused or failed.
enum TRestoreFailureKind {
  rfNotArchive,  // missing, unreadable or not a ZIP archive; a member that is not a plain file
                 // name; a member that is no file of the database, or a database file missing
  rfUnpack,      // a member cannot be read whole (damaged data, wrong checksum), cannot be
                 // written, the extracted tables do not open, or the files cannot be replaced
};

class ERestoreFailure : public Exception {
 public:
  ERestoreFailure(TRestoreFailureKind kind, std::u16string message)
      : Exception(std::move(message)), FKind(kind) {}
  TRestoreFailureKind Kind() const { return FKind; }

 private:
  TRestoreFailureKind FKind;
};

// Puts the eighteen files of the recipe database in a directory back from a backup
// archive so that the directory ends up holding either all the archived files or all its
// own, never a mix:
//
//   Prepare  checks the whole archive (a ZIP archive, every member a plain file name, its
//            members exactly the database's files, each readable with a correct checksum),
//            extracts it into a new folder inside the directory and opens the extracted
//            tables. Nothing of the database is touched yet.
//   Replace  moves each database file into that folder and the extracted one into its
//            place; the state files of the old tables (commit journals, lock, record-move
//            and redo files) go with the old files. A failure puts back every file
//            already moved and raises.
//   RollBack after a successful Replace, puts the database's own files back (when the
//            restored tables turn out not to open in their place).
//   Finish   forgets the database's old files.
//
// The folder goes when the object goes, except after a RollBack that failed half-way,
// when it keeps the database's old files for the next RecoverInterrupted.
//
// A restore cut off by a crash or a kill while it replaces the files leaves its folder
// marked: RecoverInterrupted, run before the database is next opened, puts the
// database's own files back. The folder is locked while its restore runs, so that a
// restore another program is running is never taken for a dead one.
//
// The data module's tables must be closed, and no other program may have them open
// (TExclusiveUse), from Replace until RollBack or Finish.
class TDatabaseRestore {
 public:
  // Renames a file over another; true on success. Tests put failures in its place.
  using TRenameFile =
      std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;

  TDatabaseRestore(std::filesystem::path directory, std::filesystem::path archive);
  ~TDatabaseRestore();
  TDatabaseRestore(const TDatabaseRestore&) = delete;
  TDatabaseRestore& operator=(const TDatabaseRestore&) = delete;

  // Raises ERestoreFailure rfNotArchive or rfUnpack.
  void Prepare();
  // Raises ERestoreFailure rfUnpack after putting the database's files back.
  void Replace();
  // Raises ERestoreFailure rfUnpack when a file cannot be put back.
  void RollBack();
  void Finish();

  // Puts back the files of every restore in directory that a crash or a kill cut off
  // while it replaced them, and removes what dead restores left. Restores that are still
  // running are left alone. Raises ERestoreFailure rfUnpack when a file cannot be put back
  // (the folder then stays).
  static void RecoverInterrupted(const std::filesystem::path& directory);

  // Used by Replace for every move; std::filesystem::rename by default.
  TRenameFile RenameFile;

 private:
  // One file of the database on its way out and the extracted one on its way in.
  struct TMove {
    std::filesystem::path name;
    bool oldMovedAway = false;  // the database's file is in the folder
    bool newInPlace = false;    // the extracted file is in the database
  };

  void CheckMembers(const std::vector<std::u16string>& names) const;
  void MakeFolder();
  void CheckTablesOpen() const;
  // Each moves files until a rename fails; false (or the last move not in place) then.
  bool MoveStateFilesAway(const std::filesystem::path& old);
  void ReplaceFiles(const std::filesystem::path& old);
  [[noreturn]] void Fail(TRestoreFailureKind kind, const std::u16string& reason) const;

  // The mark that the files are being replaced: made before the first move, removed once
  // the last is done or undone.
  void MarkReplacing();
  void UnmarkReplacing();

  const std::filesystem::path FDirectory;
  const std::filesystem::path FArchive;
  std::filesystem::path FFolder;  // the extracted files, and "old" with the database's
  std::vector<TMove> FMoves;
  bool FKeepFolder = false;
  int FFolderLock = -1;  // the folder's lock file, held while the object lives
};

}  // namespace kx
