/*
 * Closes and reopens the data module's tables around a backup or restore, appends log records to
 * tbl_M_Naplo and makes the backup archive. BackUpDatabase holds the database's files in exclusive
 * use and refuses an archive path that is itself a database file. It then adds each file of
 * kRecipeDatabaseFiles in turn with progress callbacks and turns exceptions into a TBackupFailure.
 * Closing and opening both use the one order from TablesInArchivingOrder.
 */
#include "app/backup/archive_operations.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "app/backup/exclusive_use.h"
#include "app/schema/recipe_schema.h"
#include "platform/archive/zip_writer.h"
#include "platform/data/text_conversions.h"
#include "platform/os/file.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "platform/widgets/qt_text.h"

namespace kx {

namespace {

// One list serves both closing and opening, so the two orders cannot drift apart.
std::array<dataset::TVdbTable*, 7> TablesInArchivingOrder(TDataModule2& data) {
  return {&data.tbl_T_Eteltip,     &data.tbl_T_Jalapa, &data.tbl_Recept, &data.tbl_Recept_hv,
          &data.tbl_Recept_hv_tmp, &data.tbl_Config,   &data.tbl_M_Naplo};
}

// Whether path names one of the database's own files: emptying it to write the archive
// there would destroy the table it belongs to.
bool IsDatabaseFile(const std::u16string& directory, const std::u16string& path) {
  const std::filesystem::path target(os::NativePath(path));
  for (const std::u16string_view name : kRecipeDatabaseFiles) {
    std::error_code error;
    const std::filesystem::path file(
        os::NativePath(IncludeTrailingDelimiter(directory) + std::u16string(name)));
    // Comparing by equivalence rather than by text catches the same file reached through another
    // spelling of its path. A target that does not exist yet compares as not equivalent.
    if (std::filesystem::equivalent(target, file, error)) return true;
  }
  return false;
}

}  // namespace

void CloseForArchiving(TDataModule2& data) {
  for (dataset::TVdbTable* table : TablesInArchivingOrder(data)) table->Close();
  // The database is disconnected only after every table is closed; OpenAfterArchiving reverses
  // this by connecting before opening the tables.
  data.VdbDatabase1.Close();
}

void OpenAfterArchiving(TDataModule2& data) {
  data.VdbDatabase1.Open();
  for (dataset::TVdbTable* table : TablesInArchivingOrder(data)) table->Open();
}

std::u16string LogMomentText(const QDateTime& moment) {
  const QDate day = moment.date();
  const QTime time = moment.time();
  data::TDateTime date, clock;
  data::TryEncodeDate(day.year(), day.month(), day.day(), date);
  // Milliseconds are passed as 0, so a moment of 14:05:09.750 is logged as 14:05:09.
  data::TryEncodeTime(time.hour(), time.minute(), time.second(), 0, clock);
  return data::DateToStr(date) + u" " + data::TimeToStr(clock);
}

void AppendLogRecord(TDataModule2& data, const QString& operation, const QString& archivePath,
                     const QString& result) {
  std::error_code error;
  // The size is read with an error code, so a missing archive logs 0 instead of raising.
  const auto size = std::filesystem::file_size(os::NativePath(widgets::ToU16(archivePath)), error);
  dataset::TVdbTable& log = data.tbl_M_Naplo;
  // Insert starts the new record and Post stores it; the fields set in between go into that
  // record.
  log.Insert();
  log.FieldByName(schema::kDAT).SetAsString(LogMomentText(QDateTime::currentDateTime()));
  log.FieldByName(schema::kMUC).SetAsString(widgets::ToU16(operation));
  log.FieldByName(schema::kCFALL).SetAsString(widgets::ToU16(archivePath));
  log.FieldByName(schema::kMERET).SetAsLargeInt(error ? 0 : static_cast<int64_t>(size));
  log.FieldByName(schema::kVEDELEM).SetAsBoolean(false);
  log.FieldByName(schema::kEREDM).SetAsString(widgets::ToU16(result));
  log.Post();
}

TBackupResult BackUpDatabase(const std::u16string& directory, const std::u16string& archivePath,
                             const TBackupProgress& beforeFile, const TBackupProgress& afterFile) {
  TBackupResult result;
  try {
    // The exclusive use lasts for the whole try block up to writer.Close, and it raises
    // EDatabaseInUse when another program has a table open.
    const TExclusiveUse exclusive(directory);
    // Checked before the writer exists, so a database file is never opened as the archive; this
    // case is reported as bfCreate.
    if (IsDatabaseFile(directory, archivePath)) {
      result.failure = bfCreate;
      return result;
    }
    archive::TZipWriter writer(archivePath);
    const std::u16string folder = IncludeTrailingDelimiter(directory);
    for (const std::u16string_view name : kRecipeDatabaseFiles) {
      // For the first file beforeFile gets 0 and afterFile gets 1. When an exception stops the
      // loop, result.count keeps the number of files added so far.
      beforeFile(name, result.count);
      writer.AddFile(folder + std::u16string(name), name);
      afterFile(name, ++result.count);
    }
    writer.Close();  // reads and compresses the files: still under exclusive use
  } catch (const EDatabaseInUse&) {
    result.failure = bfInUse;
  } catch (const archive::EZipError& error) {
    // The ZIP error's kind picks the failure: zekCreate gives bfCreate, zekOpen gives bfOpen, and
    // any other kind gives bfAdd.
    result.failure = error.Kind() == archive::zekCreate ? bfCreate
                     : error.Kind() == archive::zekOpen ? bfOpen
                                                        : bfAdd;
  } catch (const data::EDatabaseError&) {
    result.failure = bfAdd;  // the database's directory cannot be opened to hold its tables
  }
  return result;
}

}  // namespace kx
