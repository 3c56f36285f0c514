#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "app/data_module/data_module2.h"

namespace kx {

// What the backup and restore windows do to the data module and the log around a run,
// and the backup itself, apart from the windows.

// The operations the log names.
inline const QString kBackupOperation = QStringLiteral("Mentés készítése");
inline const QString kRestoreOperation = QStringLiteral("Mentés visszaállítása");

// Closes the tables in the order tbl_T_Eteltip, tbl_T_Jalapa, tbl_Recept, tbl_Recept_hv,
// tbl_Recept_hv_tmp, tbl_Config, tbl_M_Naplo, then disconnects the database.
void CloseForArchiving(TDataModule2& data);
// Connects the database, then opens the tables in the order CloseForArchiving closes them.
// Raises the database error of the first step that fails.
void OpenAfterArchiving(TDataModule2& data);

// The moment of a log record as text: the short date and the long time of the program's
// format settings, separated by a space ("2024.03.15. 14:05:09").
std::u16string LogMomentText(const QDateTime& moment);

// Appends a record to tbl_M_Naplo (open): DAT the current moment, MUC operation, CFALL
// archivePath, MERET the archive file's size in bytes (0 when it does not exist), VEDELEM
// false, EREDM result. Raises the database error of the insert or post.
void AppendLogRecord(TDataModule2& data, const QString& operation, const QString& archivePath,
                     const QString& result);

// How a backup ended.
enum TBackupFailure {
  bfNone,    // every file is in the archive
  bfInUse,   // another program has a table open; the archive was not touched
  bfCreate,  // the archive file cannot be created (or would be a file of the database)
  bfOpen,    // the created file cannot be opened as an archive
  bfAdd,     // a file cannot be added, or the archive cannot be written
};

struct TBackupResult {
  int count = 0;  // files added to the archive
  TBackupFailure failure = bfNone;
};

// Called before each file is added (file, the count of files added so far) and once
// after it (file, the new count).
using TBackupProgress = std::function<void(std::u16string_view file, int count)>;

// Writes the eighteen files of the recipe database in directory, in their order, into a
// new ZIP archive at archivePath, each compressed with Deflate under its own name. The
// tables of the database are held in exclusive use (TExclusiveUse) from before the
// archive is created until it is written whole, so that no other program can change a
// table half-way through the copy; the data module's own tables must be closed. Never
// raises for the archive or the database: the failure is in the result.
TBackupResult BackUpDatabase(const std::u16string& directory, const std::u16string& archivePath,
                             const TBackupProgress& beforeFile, const TBackupProgress& afterFile);

}  // namespace kx
